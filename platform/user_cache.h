// Where the program may keep files of its own when a folder it works in cannot take them:
// the user's cache folder, and the making of folders there. Whether a folder takes a file is
// CanReplaceFile's (replace_file.h).
//
// No state; the environment is read at every call. Thread-compatible.
#pragma once

#include <string>

namespace qv {

// On Windows both folders are the user's local application data (%LOCALAPPDATA%).
//
// The user's cache folder: $XDG_CACHE_HOME when it holds an absolute path, else
// $HOME/.cache (the account's home when HOME is unset or relative). "" when no home is
// known. The folder may not exist yet.
std::string UserCacheDir();

// The user's state folder: $XDG_STATE_HOME when it holds an absolute path, else
// $HOME/.local/state, as UserCacheDir decides the home. "" when no home is known.
std::string UserStateDir();

// The absolute path of the existing `path`, with every link, "." and ".." resolved; "" when
// it cannot be resolved.
std::string CanonicalPath(const std::string& path);

// Makes the folder `dir` with its missing parents, each new one of mode 0700. True when
// `dir` is a folder afterwards.
bool MakeDirectories(const std::string& dir);

}  // namespace qv
