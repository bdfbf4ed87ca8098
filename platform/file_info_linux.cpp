/*
 * Answers from a single stat call, which follows links; a failure leaves its errno for the caller.
 */
#include <sys/stat.h>

#include "platform/file_info.h"

namespace qv {

std::optional<FileInfo> ReadFileInfo(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  FileInfo info;
  // Sockets, pipes and device nodes all end up as kOther.
  info.kind = S_ISREG(st.st_mode)   ? FileKind::kRegular
              : S_ISDIR(st.st_mode) ? FileKind::kDirectory
                                    : FileKind::kOther;
  info.size = static_cast<uint64_t>(st.st_size);
  info.modified = st.st_mtime;
  return info;
}

}  // namespace qv
