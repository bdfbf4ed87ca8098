#include <nettle/sha2.h>

#include "platform/sha256.h"

namespace qv {

// Nettle's digest cannot fail, and the library is small enough that loading it costs a
// program's start next to nothing.
struct Sha256::State {
  sha256_ctx ctx;
  bool finished = false;
};

Sha256::Sha256() : state_(std::make_unique<State>()) { sha256_init(&state_->ctx); }

Sha256::~Sha256() = default;

bool Sha256::Started() const { return true; }

bool Sha256::Update(const void* data, size_t n) {
  if (state_->finished) return false;
  sha256_update(&state_->ctx, n, static_cast<const uint8_t*>(data));
  return true;
}

bool Sha256::Final(Sha256Bytes& out) {
  if (state_->finished) return false;
  state_->finished = true;
  sha256_digest(&state_->ctx, static_cast<unsigned>(out.size()), out.data());
  return true;
}

}  // namespace qv
