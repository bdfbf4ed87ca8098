// Appending over Win32 calls: a handle with only the right to append writes every record at
// the file's end. Windows promises that only for local files, and wine not at all (it reads
// the size, then writes there), so appenders also take turns through a byte-range lock far
// past any data, which holds on shares and under wine too.
#include <windows.h>

#include "platform/append_file.h"
#include "platform/i18n.h"
#include "platform/win_path.h"

namespace qv {
namespace {

// The turn's byte: far past the end of any file, so that no reader meets it.
constexpr DWORD kTurnOffsetHigh = 0x7FFFFFFF;

std::string Failed(const std::string& path, const char* what, DWORD err) {
  return path + ": " + what + ": " + Win32ErrorText(err);
}

// True when the file of `h` is empty or ends with a line end (or cannot be read).
bool EndsLine(HANDLE h) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h, &size) || size.QuadPart == 0) return true;
  OVERLAPPED at{};
  const ULONGLONG last = static_cast<ULONGLONG>(size.QuadPart) - 1;
  at.Offset = static_cast<DWORD>(last & 0xFFFFFFFF);
  at.OffsetHigh = static_cast<DWORD>(last >> 32);
  char c = '\n';
  DWORD got = 0;
  return !ReadFile(h, &c, 1, &got, &at) || got != 1 || c == '\n';
}

}  // namespace

bool AppendRecord(const std::string& path, const std::string& record, std::string& error) {
  // Reading too, since a lock needs it; writing only at the end.
  HANDLE h = CreateFileW(WidePath(path).c_str(), FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    error = Failed(path, "cannot be opened", GetLastError());
    return false;
  }
  // The link itself was opened, never what it leads to: it is refused before any write.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    CloseHandle(h);
    error = path + ": " + Translate(N_("is not a regular file; nothing was written"));
    return false;
  }
  OVERLAPPED turn{};
  turn.OffsetHigh = kTurnOffsetHigh;
  // Where the file system keeps no locks the line is appended all the same.
  const bool locked = LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn);
  // Under the turn, so that the line end and the record go together.
  const std::string whole = EndsLine(h) ? record : "\n" + record;
  DWORD written = 0;
  // On the disk before the caller goes on: a started line may be all that tells later that
  // a device was left half-written, after a power cut that stopped the PC too.
  const BOOL ok = WriteFile(h, whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr) &&
                  FlushFileBuffers(h);
  const DWORD writeError = GetLastError();
  // At once rather than when the handle is closed, which Windows may do later.
  if (locked) UnlockFileEx(h, 0, 1, 0, &turn);
  CloseHandle(h);
  if (!ok) {
    error = Failed(path, "cannot be written", writeError);
    return false;
  }
  if (written != whole.size()) {
    error = path + ": only part of the line was written";
    return false;
  }
  return true;
}

}  // namespace qv
