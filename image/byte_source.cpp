/*
 * Serves bytes from a file or from memory through Peek, which hands out a view and moves past it,
 * so peeked bytes are consumed. Read copies from such views, and the file version loops across
 * refills.
 */
#include "image/byte_source.h"

#include <algorithm>
#include <cstring>

#include "platform/low_file.h"

namespace qv {

bool FileSource::Refill() {
  // The end is remembered: after one empty or failed read the file is not asked again.
  if (done_) return false;
  int n = LowRead(handle_, buffer_.data(), static_cast<unsigned>(buffer_.size()));
  if (n <= 0) {
    // Read errors count as the end of the file.
    done_ = true;
    return false;
  }
  pos_ = 0;
  end_ = static_cast<size_t>(n);
  return true;
}

const uint8_t* FileSource::Peek(size_t want, size_t* got) {
  // Refills only an empty buffer, so with 10 bytes left a want of 69 gets 10.
  if (pos_ == end_ && !Refill()) {
    *got = 0;
    return nullptr;
  }
  *got = std::min(want, end_ - pos_);
  const uint8_t* p = buffer_.data() + pos_;
  pos_ += *got;
  return p;
}

size_t FileSource::Read(uint8_t* dst, size_t want) {
  size_t done = 0;
  while (done < want) {
    size_t got = 0;
    const uint8_t* p = Peek(want - done, &got);
    if (got == 0) break;
    std::memcpy(dst + done, p, got);
    done += got;
  }
  return done;
}

const uint8_t* MemorySource::Peek(size_t want, size_t* got) {
  *got = std::min(want, size_ - pos_);
  const uint8_t* p = data_ + pos_;
  pos_ += *got;
  return *got ? p : nullptr;
}

size_t MemorySource::Read(uint8_t* dst, size_t want) {
  size_t got = 0;
  const uint8_t* p = Peek(want, &got);
  if (got) std::memcpy(dst, p, got);
  return got;
}

}  // namespace qv
