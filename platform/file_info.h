// What the file system says of a path: its kind, size and last change. No state; any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace qv {

enum class FileKind { kRegular, kDirectory, kOther };

struct FileInfo {
  FileKind kind = FileKind::kOther;
  uint64_t size = 0;
  std::time_t modified = 0;
};

// The entry at `path`, a link taken for what it leads to. On failure nullopt, with errno
// set to the reason (ENOENT for a missing one, EACCES where it may not be looked at).
std::optional<FileInfo> ReadFileInfo(const std::string& path);

}  // namespace qv
