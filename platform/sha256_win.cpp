/*
 * Computes SHA-256 through BCrypt: the constructor opens the provider and a hash, Update feeds it
 * and Final takes the digest. A null hash marks a failed start and makes the later calls return
 * false.
 */
#include <windows.h>
//
#include <bcrypt.h>

#include "platform/sha256.h"

namespace qv {

struct Sha256::State {
  BCRYPT_ALG_HANDLE alg = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // The hash was made from the provider, so it is destroyed first.
  ~State() {
    if (hash) BCryptDestroyHash(hash);
    if (alg) BCryptCloseAlgorithmProvider(alg, 0);
  }
};

namespace {
bool Ok(NTSTATUS s) { return s >= 0; }
}  // namespace

Sha256::Sha256() : state_(std::make_unique<State>()) {
  if (!Ok(BCryptOpenAlgorithmProvider(&state_->alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ||
      !Ok(BCryptCreateHash(state_->alg, &state_->hash, nullptr, 0, nullptr, 0, 0))) {
    state_->hash = nullptr;
  }
}

Sha256::~Sha256() = default;

bool Sha256::Started() const { return state_->hash != nullptr; }

bool Sha256::Update(const void* data, size_t n) {
  if (!state_->hash) return false;
  auto* p = static_cast<UCHAR*>(const_cast<void*>(data));
  while (n > 0) {
    // BCrypt takes a 32-bit length, so larger input goes in pieces of at most 1 GiB: 2.5 GiB takes
    // three calls.
    const ULONG piece = n > 0x40000000 ? 0x40000000 : static_cast<ULONG>(n);
    if (!Ok(BCryptHashData(state_->hash, p, piece, 0))) return false;
    p += piece;
    n -= piece;
  }
  return true;
}

bool Sha256::Final(Sha256Bytes& out) {
  return state_->hash && Ok(BCryptFinishHash(state_->hash, out.data(), out.size(), 0));
}

}  // namespace qv
