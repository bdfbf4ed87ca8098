// Appending over Win32 calls: a handle with only the right to append writes every record at
// the file's end in one step, whoever else appends.
#include <windows.h>

#include "platform/append_file.h"

namespace qv {

bool AppendRecord(const std::string& path, const std::string& record, std::string& error) {
  HANDLE h = CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = path + ": cannot be opened (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  DWORD written = 0;
  const BOOL ok = WriteFile(h, record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
  const DWORD writeError = GetLastError();
  CloseHandle(h);
  if (!ok) {
    error = path + ": cannot be written (error " + std::to_string(writeError) + ")";
    return false;
  }
  if (written != record.size()) {
    error = path + ": only part of the line was written";
    return false;
  }
  return true;
}

}  // namespace qv
