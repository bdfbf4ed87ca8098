// The header search visits every offset of the file in ascending order and tests each
// candidate with its 70 bytes in view, so the lowest header wins. It reads the file in
// pieces of 256 KiB rather than 70 bytes at a time (the same result at the speed of plain
// reads) and never holds more than one piece. The marker search reads 1024-byte blocks.
#include "image/image_header.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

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
};

// Seven bytes as two overlapping 32-bit words (bytes 0-3 and 3-6): a key word test in two
// compares, without a call per candidate.
struct Word7 {
  uint32_t lo, hi;

  static Word7 Of(const uint8_t* p) {
    Word7 w;
    std::memcpy(&w.lo, p, 4);
    std::memcpy(&w.hi, p + 3, 4);
    return w;
  }
  bool operator==(const Word7&) const = default;
};

// Tests the positions 0 to size - 70 of `d` in ascending order. Returns the first header's
// position, or sets `*resume` to the lowest position not yet tested and returns -1.
class HeaderScanner {
 public:
  explicit HeaderScanner(const KeywordPair& keys)
      : def_(Word7::Of(keys.def.data())),
        conf_(Word7::Of(keys.conf.data())),
        two_words_(keys.conf != keys.def),
        first_def_(keys.def[0]),
        first_conf_(keys.conf[0]),
        two_firsts_(first_conf_ != first_def_) {}

  long Scan(const uint8_t* d, size_t size, size_t* resume) const {
    if (size < kHeaderSize) {
      *resume = 0;
      return -1;
    }
    const size_t last = size - kHeaderSize;  // the last position with 70 bytes in view
    // The next occurrence of each first byte, kept until the scan passes it.
    size_t next_def = Find(d, 0, last, first_def_);
    size_t next_conf = two_firsts_ ? Find(d, 0, last, first_conf_) : last + 1;
    size_t p = 0;
    while (true) {
      if (next_def < p) next_def = Find(d, p, last, first_def_);
      if (next_conf < p) next_conf = Find(d, p, last, first_conf_);
      const size_t q = std::min(next_def, next_conf);
      if (q > last) break;
      if (IsKeyword(d + q) && IsKeyword(d + q + kTrailerOffset)) {
        return static_cast<long>(q);
      }
      p = q + 1;
    }
    *resume = last + 1;
    return -1;
  }

 private:
  // The lowest position in [from, last] holding `b`, or last + 1.
  static size_t Find(const uint8_t* d, size_t from, size_t last, uint8_t b) {
    if (from > last) return last + 1;
    const void* hit = std::memchr(d + from, b, last + 1 - from);
    return hit ? static_cast<size_t>(static_cast<const uint8_t*>(hit) - d) : last + 1;
  }

  bool IsKeyword(const uint8_t* p) const {
    const Word7 w = Word7::Of(p);
    return w == def_ || (two_words_ && w == conf_);
  }

  Word7 def_, conf_;
  bool two_words_;
  uint8_t first_def_, first_conf_;
  bool two_firsts_;
};

// Finds the lowest header of an open file. The file streams through a buffer of bounded
// size; the up to 69 bytes at its end that cannot yet be tested move to its front before
// the next read, so every offset is tested once, in ascending order, with 70 bytes in view.
bool SearchHeaderInFile(int handle, const KeywordPair& keys, IdentityRecord& out) {
  std::vector<uint8_t> buf(kHeaderSize - 1 + kHeaderSearchPiece);
  const HeaderScanner scanner(keys);
  size_t valid = 0;
  while (true) {
    int n = LowRead(handle, buf.data() + valid, static_cast<unsigned>(buf.size() - valid));
    if (n <= 0) return false;  // the end, or a read error counted as the end
    valid += static_cast<size_t>(n);
    size_t resume = 0;
    long at = scanner.Scan(buf.data(), valid, &resume);
    if (at >= 0) {
      std::copy_n(&buf[static_cast<size_t>(at) + kKeywordSize], kIdentityRecordSize,
                  out.bytes.begin());
      return true;
    }
    std::memmove(buf.data(), buf.data() + resume, valid - resume);
    valid -= resume;
  }
}

bool SearchHeaderInBuffer(const uint8_t* d, size_t size, const KeywordPair& keys,
                          IdentityRecord& out) {
  size_t resume = 0;
  long at = HeaderScanner(keys).Scan(d, size, &resume);
  if (at < 0) return false;
  std::copy_n(d + at + kKeywordSize, kIdentityRecordSize, out.bytes.begin());
  return true;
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

}  // namespace

int LocateImageHeader(const std::string& path, const Keyword& configured, IdentityRecord& out) {
  const KeywordPair keys{kDefaultKeyword, configured};
  // Reading only: a read-only image is an image like any other.
  int h = LowOpen(path, kLowReadOnly);
  if (h < 0) return kHeaderOpenFailed;
  IdentityRecord found;
  bool ok;
  ok = SearchHeaderInFile(h, keys, found);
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

int FindImageHeaderInBuffer(const uint8_t* data, size_t size, const Keyword& configured,
                            IdentityRecord& out) {
  if (data == nullptr) size = 0;
  const KeywordPair keys{kDefaultKeyword, configured};
  IdentityRecord found;
  if (!SearchHeaderInBuffer(data, size, keys, found)) return kHeaderNotFound;
  out = found;
  if (out.U16(kVersion) != 0) return kHeaderFound;
  MemorySource marker_src(data, size);
  return SearchMarker(marker_src, out) ? kHeaderFound : kHeaderNotFound;
}

}  // namespace qv
