#include "platform/file_digest.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/sha256.h"

namespace qv {
namespace {

constexpr size_t kSha256Bytes = 32;
constexpr size_t kPiece = 64 * 1024;

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

std::string Hex(const unsigned char* bytes, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

}  // namespace

std::optional<FileDigest> DigestFile(const std::string& path, std::string& error) {
  std::unique_ptr<std::FILE, CloseFile> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  Sha256 sha;
  if (!sha.Started()) {
    error = path + ": the SHA-256 could not be started";
    return std::nullopt;
  }
  FileDigest digest;
  std::array<unsigned char, kPiece> piece;
  for (;;) {
    const size_t n = std::fread(piece.data(), 1, piece.size(), file.get());
    if (n > 0 && !sha.Update(piece.data(), n)) {
      error = path + ": the SHA-256 failed";
      return std::nullopt;
    }
    digest.size += n;
    if (n < piece.size()) break;
  }
  if (std::ferror(file.get())) {
    error = path + ": " + std::strerror(errno);
    return std::nullopt;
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
