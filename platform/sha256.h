// The SHA-256 digest of a file, through the system's crypto library.
//
// No state; any thread.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Reads the whole file at `path` and gives its digest as 64 lower-case hex digits and its
// size in bytes. False with `error` set ("PATH: WHY") when it cannot be opened or read;
// `hex` and `size` are then untouched.
bool Sha256OfFile(const std::string& path, std::string& hex, uint64_t& size, std::string& error);

// The digest of `bytes` as 64 lower-case hex digits.
std::string Sha256Hex(const std::string& bytes);

}  // namespace qv
