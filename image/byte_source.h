// Sources of bytes for the header and marker searches: an open file read through a buffer
// of bounded size, or bytes already in memory.
//
// Both give Read(dst, want) -> count (0 at the end or on an error), the one call the
// searches need. A FileSource asks the file for large pieces so that the searches' small
// reads cost no system call each; what they see is the same byte stream. Single-threaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// The header search reads the file in pieces of this size, behind the up to 69 bytes it
// carries over; its first read therefore ends at file offset kHeaderSearchPiece + 69.
constexpr size_t kHeaderSearchPiece = 256 * 1024;

class FileSource {
 public:
  static constexpr size_t kBufferSize = 64 * 1024;

  // `handle` stays owned by the caller.
  explicit FileSource(int handle) : handle_(handle), buffer_(kBufferSize) {}

  // Up to `want` bytes into `dst`; 0 at the end of the file or on a read error.
  size_t Read(uint8_t* dst, size_t want);

  // Up to `want` bytes that stay valid until the next call, without copying; the view is
  // empty at the end of the file or on a read error.
  const uint8_t* Peek(size_t want, size_t* got);

 private:
  bool Refill();

  int handle_;
  std::vector<uint8_t> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool done_ = false;
};

class MemorySource {
 public:
  MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  size_t Read(uint8_t* dst, size_t want);
  const uint8_t* Peek(size_t want, size_t* got);

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace qv
