// A file's SHA-256, as a script compares it with the digest its vendor publishes. The
// hashing is the system library's (sha256.h); the file is read in pieces, never whole. Any
// thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct FileDigest {
  unsigned long long size = 0;  // bytes read, the file's size
  std::string sha256;           // 64 lower-case hex digits
};

// Reads the file at `path` to its end. nullopt with the system's reason in `error` when it
// cannot be opened or read, or the library fails.
std::optional<FileDigest> DigestFile(const std::string& path, std::string& error);

// `text` as a SHA-256 in lower-case hex: 64 hex digits in any case, nothing else. nullopt
// for anything else.
std::optional<std::string> ParseSha256(std::string_view text);

}  // namespace qv
