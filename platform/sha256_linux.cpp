#include <openssl/evp.h>

#include "platform/sha256.h"

namespace qv {

struct Sha256::State {
  EVP_MD_CTX* ctx = nullptr;
  ~State() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ctx = EVP_MD_CTX_new();
  if (state_->ctx && EVP_DigestInit_ex(state_->ctx, EVP_sha256(), nullptr) != 1) {
    EVP_MD_CTX_free(state_->ctx);
    state_->ctx = nullptr;
  }
}

Sha256::~Sha256() = default;

bool Sha256::Started() const { return state_->ctx != nullptr; }

bool Sha256::Update(const void* data, size_t n) {
  return state_->ctx && EVP_DigestUpdate(state_->ctx, data, n) == 1;
}

bool Sha256::Final(Sha256Bytes& out) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!state_->ctx || EVP_DigestFinal_ex(state_->ctx, md, &length) != 1 || length != out.size()) {
    return false;
  }
  for (size_t i = 0; i < out.size(); ++i) out[i] = md[i];
  return true;
}

}  // namespace qv
