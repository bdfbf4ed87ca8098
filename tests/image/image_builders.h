// Builders of identity records and firmware image bytes for tests: a record with sensible
// defaults, the 70-byte header writer, the marker-block writer, and a scratch directory.
//
//   IdentityRecord rec = MakeRecord({{kVersion, {0x01, 0x20}}});
//   std::vector<uint8_t> img = MakeImage(rec, 4096, 100);   // header at offset 100
//   PutMarker(img, 3066, {0x11, 0x12}, {0x21, 0x22}, {0x31, 0x32});
//   TempDir dir;  std::string path = dir.Write("a.bin", img);
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image/identity_record.h"
#include "image/keyword.h"
#include "tests/support/scratch_folder.h"

namespace qv::test {

using Bytes = std::vector<uint8_t>;

// The filler of images: a byte that starts no key word used in the tests.
constexpr uint8_t kFiller = 0xA5;

// A key word from text: its bytes, padded with zero bytes to 7 (longer text is cut).
inline Keyword KeywordOf(std::string_view text) {
  Keyword k{};
  for (size_t i = 0; i < k.size() && i < text.size(); ++i) k[i] = static_cast<uint8_t>(text[i]);
  return k;
}

// A record with pidVersion 00 02, board code 01..06, version 01 20, code segment 00 10 and
// code size 00 01; then each given field's bytes, in stored order, over the defaults.
inline IdentityRecord MakeRecord(std::initializer_list<std::pair<IdField, Bytes>> fields = {}) {
  IdentityRecord r;
  auto put = [&r](IdField f, const Bytes& b) {
    for (size_t i = 0; i < f.width && i < b.size(); ++i) r.bytes[f.offset + i] = b[i];
  };
  put(kPidVersion, {0x00, 0x02});
  put(kBoardCode, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
  put(kVersion, {0x01, 0x20});
  put(kCodeSegment, {0x00, 0x10});
  put(kCodeSize, {0x00, 0x01});
  for (const auto& [f, b] : fields) {
    for (size_t i = 0; i < f.width; ++i) r.bytes[f.offset + i] = i < b.size() ? b[i] : 0;
  }
  return r;
}

// Writes `text` into idText, not zero-terminated when it fills all 12 bytes.
inline void SetIdText(IdentityRecord& r, std::string_view text) {
  for (size_t i = 0; i < kIdText.width; ++i) {
    r.bytes[kIdText.offset + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
  }
}

// The 70 header bytes: front key word, record, back key word.
inline Bytes MakeHeader(const IdentityRecord& rec, const Keyword& front = kDefaultKeyword,
                        const Keyword& back = kDefaultKeyword) {
  Bytes h(front.begin(), front.end());
  h.insert(h.end(), rec.bytes.begin(), rec.bytes.end());
  h.insert(h.end(), back.begin(), back.end());
  return h;
}

// Writes `bytes` into `image` at `offset`, growing it when needed.
inline void PutBytes(Bytes& image, size_t offset, const Bytes& bytes) {
  if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size(), kFiller);
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

inline void PutHeader(Bytes& image, size_t offset, const IdentityRecord& rec,
                      const Keyword& front = kDefaultKeyword,
                      const Keyword& back = kDefaultKeyword) {
  PutBytes(image, offset, MakeHeader(rec, front, back));
}

// `size` filler bytes with one header at `headerOffset`.
inline Bytes MakeImage(const IdentityRecord& rec, size_t size, size_t headerOffset,
                       const Keyword& front = kDefaultKeyword,
                       const Keyword& back = kDefaultKeyword) {
  Bytes image(size, kFiller);
  PutHeader(image, headerOffset, rec, front, back);
  return image;
}

// Writes "aRiKoN" at file offset `markerOffset` and the three values the marker carries in
// front of it: productId at -8, protocolId at -6, version at -4. A marker that the search
// honours lies at 1024 * n + 1018.
inline void PutMarker(Bytes& image, size_t markerOffset, const Bytes& productId,
                      const Bytes& protocolId, const Bytes& version) {
  PutBytes(image, markerOffset - 8, productId);
  PutBytes(image, markerOffset - 6, protocolId);
  PutBytes(image, markerOffset - 4, version);
  PutBytes(image, markerOffset, Bytes{'a', 'R', 'i', 'K', 'o', 'N'});
}

// A scratch directory under /tmp, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/qv_test_XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempDir() {
    // A destructor must not throw; a directory left behind is worth a line, not a failure.
    if (!RemoveScratchFolder(path_)) std::fprintf(stderr, "could not remove %s\n", path_.c_str());
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  // Writes `bytes` to the file `name` and returns its path.
  std::string Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(File(name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return File(name);
  }
  std::string WriteText(const std::string& name, std::string_view text) const {
    return Write(name, Bytes(text.begin(), text.end()));
  }

  // The file's bytes, or nullopt-like empty with `exists` false when it is missing.
  Bytes Read(const std::string& name, bool* exists = nullptr) const {
    std::ifstream in(File(name), std::ios::binary);
    if (exists) *exists = static_cast<bool>(in);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  std::string path_;
};

}  // namespace qv::test
