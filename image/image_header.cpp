// The header search reads through a 70-byte window: every offset is visited in ascending
// order and tested with 70 bytes in view, so the lowest header wins. The window is filled
// from a buffered source, which keeps the small reads cheap without ever holding more than
// a bounded piece of the file.
#include "image/image_header.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "image/byte_source.h"
#include "image/keyword.h"
#include "platform/low_file.h"

namespace qv {
namespace {

constexpr size_t kHeaderSize = 2 * kKeywordSize + kIdentityRecordSize;  // 70
constexpr size_t kTrailerOffset = kKeywordSize + kIdentityRecordSize;   // 63

constexpr size_t kBlockSize = 1024;
constexpr size_t kMarkerOffset = 1018;
constexpr size_t kMarkerProductId = 1010;
constexpr size_t kMarkerProtocolId = 1012;
constexpr size_t kMarkerVersion = 1014;
constexpr char kMarker[] = "aRiKoN";
constexpr size_t kMarkerSize = sizeof(kMarker) - 1;

struct KeywordPair {
  Keyword def;
  Keyword conf;

  bool Matches(const uint8_t* p) const {
    return std::memcmp(p, def.data(), kKeywordSize) == 0 ||
           std::memcmp(p, conf.data(), kKeywordSize) == 0;
  }
};

// Finds the lowest header in `src`; on success copies its record into `out`.
template <typename Source>
bool SearchHeader(Source& src, const KeywordPair& keys, IdentityRecord& out) {
  std::array<uint8_t, kHeaderSize> window;
  size_t count = 0;
  const uint8_t first_def = keys.def[0];
  const uint8_t first_conf = keys.conf[0];
  while (true) {
    size_t got = src.Read(window.data() + count, kHeaderSize - count);
    if (got == 0) return false;
    count += got;

    size_t keep_from = count;  // the whole window is passed over unless a scan stops early
    for (size_t i = 0; i < count; ++i) {
      if (window[i] != first_def && window[i] != first_conf) continue;
      if (count - i < kHeaderSize) {
        keep_from = i;
        break;
      }
      if (keys.Matches(&window[i]) && keys.Matches(&window[i + kTrailerOffset])) {
        std::copy_n(&window[i + kKeywordSize], kIdentityRecordSize, out.bytes.begin());
        return true;
      }
    }
    std::memmove(window.data(), window.data() + keep_from, count - keep_from);
    count -= keep_from;
  }
}

// Completes `rec` from the first whole 1024-byte block that ends in the marker.
template <typename Source>
bool SearchMarker(Source& src, IdentityRecord& rec) {
  std::array<uint8_t, kBlockSize> block;
  while (true) {
    size_t got = src.Read(block.data(), block.size());
    if (got < kBlockSize) return false;  // a short last block cannot hold the marker
    if (std::memcmp(&block[kMarkerOffset], kMarker, kMarkerSize) != 0) continue;
    std::copy_n(&block[kMarkerVersion], 2, rec.Bytes(kVersion));
    std::copy_n(&block[kMarkerProtocolId], 2, rec.Bytes(kProtocolId));
    std::copy_n(&block[kMarkerProductId], 2, rec.Bytes(kProductId));
    return true;
  }
}

KeywordPair CurrentKeywords() { return KeywordPair{kDefaultKeyword, ConfiguredKeyword()}; }

}  // namespace

int LocateImageHeader(const std::string& path, IdentityRecord& out) {
  const KeywordPair keys = CurrentKeywords();
  // Reading only: a read-only image is an image like any other.
  int h = LowOpen(path, kLowReadOnly);
  if (h < 0) return kHeaderOpenFailed;
  IdentityRecord found;
  bool ok;
  {
    FileSource src(h);
    ok = SearchHeader(src, keys, found);
  }
  LowClose(h);
  if (!ok) return kHeaderNotFound;
  out = found;
  if (out.U16(kVersion) != 0) return kHeaderFound;

  h = LowOpen(path, kLowReadOnly);
  if (h < 0) return kHeaderOpenFailed;
  {
    FileSource src(h);
    ok = SearchMarker(src, out);
  }
  LowClose(h);
  return ok ? kHeaderFound : kHeaderNotFound;
}

int FindImageHeaderInBuffer(const uint8_t* data, size_t size, IdentityRecord& out) {
  if (data == nullptr) size = 0;
  const KeywordPair keys = CurrentKeywords();
  MemorySource header_src(data, size);
  IdentityRecord found;
  if (!SearchHeader(header_src, keys, found)) return kHeaderNotFound;
  out = found;
  if (out.U16(kVersion) != 0) return kHeaderFound;
  MemorySource marker_src(data, size);
  return SearchMarker(marker_src, out) ? kHeaderFound : kHeaderNotFound;
}

}  // namespace qv
