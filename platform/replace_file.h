// Replacing a file whole: the bytes go to a new file beside the target, which is then renamed
// over it, so that a link planted at the target is replaced and never followed, and a crash
// leaves the old file or the new one, never part of one.
//
// No state; any thread. Two replacements of one file at once leave one of them whole.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv {

enum class FileAccess {
  kShared,   // as the umask allows (0666 & ~umask); on Windows as the folder's security gives
  kPrivate,  // the owner alone (0600); on Windows a protected list that names the owner alone
  kGroup,    // the owner and the folder's group (0660, whatever the umask); on Windows kShared
};

// Writes `bytes` to a new file of a name no other file has, in the folder of `path`, made
// only when nothing is there under that name and never through a link; writes all of it,
// flushes it to the disk and renames it to `path`, replacing whatever entry `path` names (a
// file or a link; a folder, and on Windows a read-only file, is refused). False with `error`
// set ("PATH: WHY") when any step fails; the new file is removed then and `path` is left as
// it was. A crash on the way may leave the new file (".NAME.new-" and 12 hex digits) beside
// `path`, never in its place.
bool ReplaceWholeFile(const std::string& path, std::string_view bytes, FileAccess access,
                      std::string& error);

// One file of a ReplaceWholeFiles: its path and bytes in, whether it took them out.
struct Replacement {
  std::string path;
  std::string bytes;
  bool replaced = false;
  std::string error;  // "PATH: WHY" when not replaced
};

// ReplaceWholeFile for each of `files`, every one flushed to the disk before any is renamed
// and each folder flushed once after all the renames: a folder's flush costs as much as a
// file's, and a batch in one folder shares it. Each file on its own either replaces its
// path, on the disk once this returns, or leaves it as it was with `error` set.
void ReplaceWholeFiles(std::vector<Replacement>& files, FileAccess access);

// Whether ReplaceWholeFile(`path`, ...) would meet no refusal from the file system: the very
// create it makes (then removed at once) succeeds, and the rename could take the place of
// what `path` names (a folder, a read-only file on Windows, another user's file in a folder
// with the sticky bit cannot be replaced).
bool CanReplaceFile(const std::string& path);

}  // namespace qv
