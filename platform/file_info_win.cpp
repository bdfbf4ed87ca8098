/*
 * Fills a FileInfo from one attribute query, without opening the file, and turns a Win32 failure
 * into an errno.
 */
#include <windows.h>

#include <cerrno>

#include "platform/file_info.h"
#include "platform/win_path.h"

namespace qv {

std::optional<FileInfo> ReadFileInfo(const std::string& path) {
  const std::wstring wide = WidePath(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (wide.empty() || !GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
    errno = ErrnoOf(GetLastError());
    return std::nullopt;
  }
  FileInfo info;
  const DWORD a = data.dwFileAttributes;
  // The directory bit is tested first, so it wins over the device bit.
  info.kind = (a & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::kDirectory
              : (a & FILE_ATTRIBUTE_DEVICE)  ? FileKind::kOther
                                             : FileKind::kRegular;
  // Widened before the shift, which a 32-bit value could not take: high 1 and low 5 give
  // 4294967297 + 4 = 4294967301.
  info.size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info.modified = UnixTime(data.ftLastWriteTime);
  return info;
}

}  // namespace qv
