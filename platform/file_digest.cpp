/*
 * Hashes a file piece by piece and turns the digest into text that can be compared. DigestFile
 * opens the file, feeds each piece read to one Sha256 and formats the result through Hex.
 * ParseSha256 brings a digest given as text to the same lower-case form, so the two compare as
 * plain strings.
 */
#include "platform/file_digest.h"

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/low_file.h"
#include "platform/sha256.h"

namespace qv {
namespace {

constexpr size_t kSha256Bytes = 32;
constexpr size_t kPiece = 64 * 1024;

// Closes the handle at the end of the scope, keeping the errno of what failed before.
class ScopedHandle {
 public:
  explicit ScopedHandle(int handle) : handle_(handle) {}
  ~ScopedHandle() {
    // LowClose may change errno, so the value is put back for a caller that looks at it after a
    // failure.
    const int saved = errno;
    LowClose(handle_);
    errno = saved;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  int get() const { return handle_; }

 private:
  int handle_;
};

std::string Hex(const unsigned char* bytes, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    // High half first: the byte 0xAF gives "af", 0x05 gives "05".
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

}  // namespace

std::optional<FileDigest> DigestFile(const std::string& path, std::string& error) {
  // Through the low-level calls, which take a path of any length on every system.
  const int handle = LowOpen(path, kLowReadOnly);
  if (handle < 0) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  const ScopedHandle file(handle);
  Sha256 sha;
  if (!sha.Started()) {
    error = path + ": the SHA-256 could not be started";
    return std::nullopt;
  }
  FileDigest digest;
  std::array<unsigned char, kPiece> piece;
  for (;;) {
    const int n = LowRead(file.get(), piece.data(), static_cast<unsigned>(piece.size()));
    if (n < 0) {
      error = path + ": " + std::strerror(errno);
      return std::nullopt;
    }
    // Only a read of zero bytes ends the file; a short piece is hashed and the loop goes on. An
    // empty file leaves size at 0.
    if (n == 0) break;
    if (!sha.Update(piece.data(), static_cast<size_t>(n))) {
      error = path + ": the SHA-256 failed";
      return std::nullopt;
    }
    digest.size += static_cast<uint64_t>(n);
  }
  Sha256Bytes out{};
  if (!sha.Final(out)) {
    error = path + ": the SHA-256 failed";
    return std::nullopt;
  }
  digest.sha256 = Hex(out.data(), out.size());
  return digest;
}

std::optional<std::string> ParseSha256(std::string_view text) {
  // The length is checked before the digits, so surrounding spaces or a prefix make the text fail.
  if (text.size() != 2 * kSha256Bytes) return std::nullopt;
  std::string out;
  for (char c : text) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) {
      out += c;
    } else if (c >= 'A' && c <= 'F') {
      out += static_cast<char>(c - 'A' + 'a');
    } else {
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace qv
