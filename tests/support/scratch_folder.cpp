#include "tests/support/scratch_folder.h"

#include <filesystem>
#include <fstream>

namespace qv::test {

namespace fs = std::filesystem;

namespace {

// Entry by entry rather than by remove_all: under wine a name that Windows cannot spell
// ("x:c.bin") cannot be removed, and remove_all then never returns.
bool RemoveTree(const fs::path& dir) {
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  bool all = true;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    std::error_code e2;
    if (e.is_directory(e2) && !e.is_symlink(e2)) {
      all = RemoveTree(e.path()) && all;
    } else {
      // Windows removes no read-only file (a test's chmod 0444 sets that attribute).
      if (e.is_regular_file(e2) && !e.is_symlink(e2)) {
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add, e2);
      }
      all = fs::remove(e.path(), e2) && all;
    }
  }
  return fs::remove(dir, ec) && all;
}

}  // namespace

bool RemoveScratchFolder(const std::string& path) { return RemoveTree(path); }

bool FoldsCase(const std::string& dir) {
  const fs::path lower = fs::path(dir) / "qv_case_probe";
  std::ofstream(lower) << "x";
  std::error_code ec;
  const bool folds = fs::exists(fs::path(dir) / "QV_CASE_PROBE", ec);
  fs::remove(lower, ec);
  return folds;
}

}  // namespace qv::test
