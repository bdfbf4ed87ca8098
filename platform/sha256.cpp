/*
 * Computes SHA-256 through OpenSSL's EVP calls, of a file read in blocks or of a string in memory,
 * and gives it as lowercase hex. Both paths start with NewContext, feed the bytes in and end in
 * Finish; an empty string stands for failure, which no real digest can be mistaken for, since even
 * empty input yields 64 digits.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

namespace qv {
namespace {

struct CtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_MD_CTX, CtxFree>;

// High half first: the byte 0xAF becomes "af".
std::string HexOf(const unsigned char* d, unsigned n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string s;
  for (unsigned i = 0; i < n; ++i) {
    s += kDigits[d[i] >> 4];
    s += kDigits[d[i] & 0xF];
  }
  return s;
}

Ctx NewContext() {
  Ctx ctx(EVP_MD_CTX_new());
  // A context that cannot be started is freed here, so callers need only test for null.
  if (ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) ctx.reset();
  return ctx;
}

std::string Finish(EVP_MD_CTX* ctx) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned n = 0;
  if (EVP_DigestFinal_ex(ctx, digest.data(), &n) != 1) return "";
  return HexOf(digest.data(), n);
}

}  // namespace

bool Sha256OfFile(const std::string& path, std::string& hex, uint64_t& size, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  Ctx ctx = NewContext();
  uint64_t total = 0;
  std::array<char, 64 * 1024> buf{};
  bool ok = ctx != nullptr;
  while (ok && in) {
    in.read(buf.data(), buf.size());
    // The last block is usually short and sets the stream's fail bit, yet its bytes count: 150000
    // bytes arrive as 65536, 65536 and 18928.
    const std::streamsize n = in.gcount();
    if (n <= 0) break;
    ok = EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n)) == 1;
    total += static_cast<uint64_t>(n);
  }
  // End of file does not set bad(); a read error does, and must not pass for a shorter file.
  if (in.bad()) {
    error = path + ": cannot be read";
    return false;
  }
  const std::string digest = ok ? Finish(ctx.get()) : "";
  if (digest.empty()) {
    error = path + ": the digest could not be computed";
    return false;
  }
  // The outputs are written only once everything has succeeded.
  hex = digest;
  size = total;
  return true;
}

std::string Sha256Hex(const std::string& bytes) {
  Ctx ctx = NewContext();
  if (!ctx || EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1) return "";
  return Finish(ctx.get());
}

}  // namespace qv
