// A file made read-only for as long as an object lives, as firmly as the system allows, for
// the tests that an image, only ever opened for reading, may be a read-only file.
//
// The file loses its write permissions: on Windows that is the read-only attribute, which
// refuses a write open to every account. Root on Linux may open a file of mode 0444 for
// writing all the same, so there the file is also made immutable where the file system and
// the account allow it. Destroying the object makes the file writable again, so that the
// scratch folder can be removed.
#pragma once

#include <string>

namespace qv::test {

class ScopedReadOnlyFile {
 public:
  explicit ScopedReadOnlyFile(const std::string& path);
  ~ScopedReadOnlyFile();
  ScopedReadOnlyFile(const ScopedReadOnlyFile&) = delete;
  ScopedReadOnlyFile& operator=(const ScopedReadOnlyFile&) = delete;

  // False when not even the write permissions could be taken away.
  bool made() const { return made_; }

 private:
  const std::string path_;
  bool made_ = false;
  int handle_ = -1;  // held for the immutable flag on Linux
  int oldFlags_ = 0;
};

}  // namespace qv::test
