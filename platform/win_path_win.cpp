/*
 * Converts names between the ANSI code page and UTF-16, and puts Win32 errors and file times into
 * the C library's terms. Each conversion calls the system twice: first for the size, then to fill
 * a string of that size. WidePath adds the long form's prefix and WithoutLongPrefix takes it off
 * again, so a path can pass through the wide calls and come back as a user writes it.
 */
#include <cerrno>
#include <cstdint>

#include "platform/win_path.h"

namespace qv {

std::wstring WidePath(const std::string& path) {
  const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
  if (n <= 0) return L"";
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), n);
  // The length -1 made n count the terminating null, which is dropped here.
  wide.resize(static_cast<size_t>(n - 1));
  // 12 below MAX_PATH: a folder's own limit, so that a file's name still fits after it.
  if (wide.size() < MAX_PATH - 12 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  const DWORD used = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  // The first call's size includes the null, while a successful second call returns the length
  // without it. A value of `size` or more therefore means that the path no longer fitted.
  if (used == 0 || used >= size) return wide;
  full.resize(used);
  // A network path swaps its two leading backslashes for the prefix: "\\server\share" becomes
  // "\\?\UNC\server\share".
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string NarrowName(const std::wstring& name) {
  const int n = WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return "";
  std::string narrow(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, name.c_str(), -1, narrow.data(), n, nullptr, nullptr);
  narrow.resize(static_cast<size_t>(n - 1));
  return narrow;
}

std::string Win32ErrorText(DWORD code) {
  wchar_t* text = nullptr;
  // The system allocates the text, so LocalFree must release it below. No arguments are passed, so
  // inserts such as %1 have to stay unexpanded.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string out;
  if (n > 0 && text) {
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    out.assign(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0) {
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), out.data(), bytes, nullptr,
                          nullptr);
    }
  }
  if (text) LocalFree(text);
  while (!out.empty() &&
         (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.')) {
    out.pop_back();
  }
  const std::string number = "(error " + std::to_string(code) + ")";
  return out.empty() ? number : out + " " + number;
}

std::string WithoutLongPrefix(const std::string& path) {
  // The longer prefix is tested first: the shorter one matches a network path too and would leave
  // "UNC\server".
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + path.substr(8);
  if (path.rfind("\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_INVALID_DRIVE:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
      return ENOSPC;
    default:
      return EIO;
  }
}

std::time_t UnixTime(const FILETIME& t) {
  const uint64_t units = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  constexpr uint64_t kUnitsTo1970 = 116444736000000000ULL;
  // Ten million units make a second and the division drops the rest: 25000000 units past 1970 give
  // 2.
  return static_cast<std::time_t>((units - kUnitsTo1970) / 10000000ULL);
}

}  // namespace qv
