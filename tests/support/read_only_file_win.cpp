// The read-only attribute, through the file's write permissions.
#include <filesystem>

#include "tests/support/read_only_file.h"

namespace qv::test {

namespace fs = std::filesystem;

ScopedReadOnlyFile::ScopedReadOnlyFile(const std::string& path) : path_(path) {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,
                  fs::perm_options::replace, ec);
  made_ = !ec;
}

// A read-only file cannot be removed there.
ScopedReadOnlyFile::~ScopedReadOnlyFile() {
  std::error_code ec;
  fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add, ec);
}

}  // namespace qv::test
