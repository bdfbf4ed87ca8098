// SHA-256 over data given in pieces, by the system's library: Nettle on Linux
// (sha256_linux.cpp), the system's BCrypt on Windows (sha256_win.cpp). One object per digest;
// any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace qv {

using Sha256Bytes = std::array<uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  // False when the library could not start a digest; every later call then fails.
  bool Started() const;
  // Adds `n` bytes; false when the library fails.
  bool Update(const void* data, size_t n);
  // The digest of everything added; false when the library fails. Once only.
  bool Final(Sha256Bytes& out);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qv
