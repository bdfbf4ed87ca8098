// Where the program may keep files of its own when a folder it works in cannot take them:
// the user's cache folder, and the checks that decide when it is needed.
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

// Whether this process may write `path`: an existing file it may write, or a new one that
// its folder may take (a folder of mode 555 of another owner, or on a read-only mount,
// may not).
bool CanWriteFile(const std::string& path);

// The absolute path of the existing `path`, with every link, "." and ".." resolved; "" when
// it cannot be resolved.
std::string CanonicalPath(const std::string& path);

// Makes the folder `dir` with its missing parents, each new one of mode 0700. True when
// `dir` is a folder afterwards.
bool MakeDirectories(const std::string& dir);

}  // namespace qv
