// The header and marker search over any bytes: the file and buffer searches must agree with
// each other and with the plain lowest-offset rule, and nothing may read out of bounds.
//
// Input: one byte of options (bit 0: the next 7 bytes are the configured key word), then
// the image.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "image/image_header.h"
#include "image/keyword.h"
#include "tools/fuzz/fuzz_scratch.h"

namespace {

using qv::IdentityRecord;
using qv::Keyword;

bool EndMatches(const uint8_t* p, const Keyword& conf) {
  return std::memcmp(p, qv::kDefaultKeyword.data(), 7) == 0 || std::memcmp(p, conf.data(), 7) == 0;
}

// The lowest header offset by the plain rule, or -1.
long ReferenceOffset(const uint8_t* d, size_t n, const Keyword& conf) {
  for (size_t p = 0; p + 70 <= n; ++p) {
    if (EndMatches(d + p, conf) && EndMatches(d + p + 63, conf)) return static_cast<long>(p);
  }
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Keyword conf = qv::kDefaultKeyword;
  size_t skip = 1;
  if ((data[0] & 1) && size >= 8) {
    std::memcpy(conf.data(), data + 1, 7);
    skip = 8;
  }
  const uint8_t* image = data + skip;
  const size_t n = size - skip;

  IdentityRecord from_buffer, from_file;
  int buffer_code = qv::FindImageHeaderInBuffer(image, n, conf, from_buffer);
  std::string path = qv::fuzz::WriteScratch("image.bin", image, n);
  int file_code = qv::LocateImageHeader(path, conf, from_file);
  if (buffer_code != file_code || !(from_buffer == from_file)) std::abort();

  long at = ReferenceOffset(image, n, conf);
  if (at < 0) {
    if (buffer_code != qv::kHeaderNotFound || !(from_buffer == IdentityRecord{})) std::abort();
    return 0;
  }
  IdentityRecord header;
  std::memcpy(header.bytes.data(), image + at + 7, 56);
  if (header.U16(qv::kVersion) != 0) {
    if (buffer_code != qv::kHeaderFound || !(from_buffer == header)) std::abort();
  } else if (buffer_code == qv::kHeaderFound) {
    // Completed from a marker block: only the three marker fields may differ.
    for (size_t i = 0; i < 56; ++i) {
      bool marker_field = (i >= 38 && i < 40) || (i >= 42 && i < 44) || (i >= 50 && i < 52);
      if (!marker_field && from_buffer.bytes[i] != header.bytes[i]) std::abort();
    }
  }
  return 0;
}
