// The process's current directory, file search and file dates.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// The current directory, or "" when it cannot be read.
std::string GetCurrentDir();
// Changes the current directory; false on failure.
bool SetCurrentDir(const std::string& dir);
// The names (no directory part) of the regular files in `dir` whose name ends with
// `extension` compared without regard to case (".bin" finds A.BIN and b.Bin), in the order
// the directory listing gives them.
std::vector<std::string> FindFilesWithExtension(const std::string& dir,
                                                const std::string& extension);
// The name of the entry of `dir` equal to `name` without regard to case, if any (an exact
// match is preferred).
std::optional<std::string> FindNameIgnoringCase(const std::string& dir, const std::string& name);
// The file's own name in `path`: what follows the last separator ("/" on Linux; "\\", "/"
// or a drive's ':' on Windows), all of `path` when it has none.
std::string FileNamePart(const std::string& path);
// `name` in the folder `dir`, joined with this system's separator ("/"; "\\" on Windows);
// `name` alone when `dir` is empty.
std::string JoinPath(const std::string& dir, const std::string& name);
// The folder part of `path`: what comes before the last separator; "" when there is none,
// or when it is the root folder of Linux.
std::string FolderPart(const std::string& path);
// A file's last modification time, or nullopt when it cannot be read.
std::optional<std::time_t> FileModificationTime(const std::string& path);

}  // namespace qv
