// Removing a test's scratch folder, and what its file system allows.
#pragma once

#include <string>

namespace qv::test {

// Gives back the owner's permissions a test took away, then removes `path` with everything
// in it. False when something is left.
bool RemoveScratchFolder(const std::string& path);

// True when the file system of folder `dir` takes names that differ only in case for the
// same file (Windows), so that two such files cannot stand side by side.
bool FoldsCase(const std::string& dir);

}  // namespace qv::test
