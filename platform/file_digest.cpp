#include "platform/file_digest.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace qv {
namespace {

constexpr size_t kSha256Bytes = 32;
constexpr size_t kPiece = 64 * 1024;

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
struct FreeContext {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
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
  std::unique_ptr<EVP_MD_CTX, FreeContext> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
    error = path + ": the SHA-256 could not be started";
    return std::nullopt;
  }
  FileDigest digest;
  std::array<unsigned char, kPiece> piece;
  for (;;) {
    const size_t n = std::fread(piece.data(), 1, piece.size(), file.get());
    if (n > 0 && EVP_DigestUpdate(ctx.get(), piece.data(), n) != 1) {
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
  std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out.data(), &length) != 1 || length != kSha256Bytes) {
    error = path + ": the SHA-256 failed";
    return std::nullopt;
  }
  digest.sha256 = Hex(out.data(), length);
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
