// Paths for the wide calls of Windows, which alone take paths longer than MAX_PATH.
#pragma once

#include <string>

namespace qv {

// `path` (in the ANSI code page, as the narrow calls take it) for the wide calls: one of
// MAX_PATH or more made absolute in the long form ("\\?\C:\..." or "\\?\UNC\server\..."),
// which they take up to 32767 characters. Empty when it cannot be converted.
std::wstring WidePath(const std::string& path);

}  // namespace qv
