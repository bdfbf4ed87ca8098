// The folder of this PC's own record of its devices, which every user's run reads: made by
// the package (root:quorvel 2770), so that the group's members replace each other's files.
// A folder that is a link, is not root's or can be written by every user is refused, as the
// lock folder is. On Windows there is none: each user keeps the record in the history.
//
// No state; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace qv {

enum class StoreState {
  kOpen,         // there, as it should be, and open to this user for writing
  kUnreachable,  // missing, or not open to this user: the user's own history is the record
  kReadOnly,     // there and readable, but this user cannot write in it
  kRefused,      // not a folder to trust: a link, not root's, or writable by every user
};

// Looks at the folder `dir` (never through a link); with `make` a missing one is made, for
// the group `group` with mode 2770 where that group exists, else the maker's alone (0700).
// `why` says why for every state but kOpen, in the user's language.
StoreState OpenStoreFolder(const std::string& dir, bool make, const std::string& group,
                           std::string& why);

// The text of the file `name` in the store's folder `dir`, at most `limit` bytes. Nullopt,
// with `why` set, when it cannot be read or is not one to trust: a link (never followed),
// anything but a regular file with one name, a file every user can write, or one that
// belongs to neither root, this user nor the folder's group (the group's members write the
// store; nobody else can give a file there that group).
std::optional<std::string> ReadStoreFile(const std::string& dir, const std::string& name,
                                         size_t limit, std::string& why);

// Whether the folder `dir` takes a file of `bytes` bytes now: one is made in it, written,
// flushed to the disk and removed again, so that a full disk shows here and not only when a
// record is written. False with `why` ("DIR: WHY") when not.
bool StoreFolderTakes(const std::string& dir, size_t bytes, std::string& why);

// Where the record is kept: QUORVEL_STORE_DIR when set (for tests and labs), else
// /var/lib/quorvel; "" where this system keeps none.
std::string StoreFolderPath();

// True when this process may make the folder (root's).
bool MayMakeStoreFolder();

}  // namespace qv
