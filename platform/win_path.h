// Paths for the wide calls of Windows, which alone take paths longer than MAX_PATH, and what
// the file calls of this folder share. Windows builds only; no state.
#pragma once

#include <windows.h>

#include <ctime>
#include <string>

namespace qv {

// `path` (in the ANSI code page, as the narrow calls take it) for the wide calls: one of
// MAX_PATH or more made absolute in the long form ("\\?\C:\..." or "\\?\UNC\server\..."),
// which they take up to 32767 characters. Empty when it cannot be converted.
std::wstring WidePath(const std::string& path);

// A name given by a wide call in the ANSI code page; "" when it cannot be converted.
std::string NarrowName(const std::wstring& name);

// `path` without the long form's "\\?\" (or "\\?\UNC\") that no user writes.
std::string WithoutLongPrefix(const std::string& path);

// The system's text for the Win32 error `code` in the user's language (FormatMessageW), as
// UTF-8 without its line end, the number after it: "Zugriff verweigert (error 5)".
std::string Win32ErrorText(DWORD code);

// The C library's errno for a Win32 error of a file call (EIO for the unknown ones).
int ErrnoOf(DWORD error);

// Seconds since 1970 from the system's 100-nanosecond units since 1601.
std::time_t UnixTime(const FILETIME& t);

}  // namespace qv
