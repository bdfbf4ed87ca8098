// Points the programs' state folder (the upgrade history's) or cache folder (the catalogues
// of read-only image folders) at a test's own path while in scope: XDG_STATE_HOME or
// XDG_CACHE_HOME on Linux, LOCALAPPDATA on Windows, which keeps both.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/scoped_env.h"

namespace qv::test {

class ScopedUserFolder {
 public:
  ScopedUserFolder(const char* xdgName, const std::filesystem::path& dir)
      : xdg_(xdgName, std::filesystem::absolute(dir).string()),
        local_("LOCALAPPDATA", std::filesystem::absolute(dir).string()) {}

 private:
  ScopedEnv xdg_;
  ScopedEnv local_;
};

// This PC's record of its devices goes there too ("store"), never the machine's.
struct ScopedStateHome : ScopedUserFolder {
  explicit ScopedStateHome(const std::filesystem::path& dir)
      : ScopedUserFolder("XDG_STATE_HOME", dir),
        store_("QUORVEL_STORE_DIR", (std::filesystem::absolute(dir) / "store").string()) {}

 private:
  ScopedEnv store_;
};

struct ScopedCacheHome : ScopedUserFolder {
  explicit ScopedCacheHome(const std::filesystem::path& dir)
      : ScopedUserFolder("XDG_CACHE_HOME", dir) {}
};

// A scratch folder, removed with everything in it, that holds the state of a whole test
// program: its upgrades go into a history of their own, never the user's.
class ScratchStateHome {
 public:
  ScratchStateHome() {
    char tmpl[] = "/tmp/qv_state_XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return;
    dir_ = tmpl;
    home_.emplace(dir_);
  }
  ~ScratchStateHome() {
    home_.reset();
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  ScratchStateHome(const ScratchStateHome&) = delete;
  ScratchStateHome& operator=(const ScratchStateHome&) = delete;
  bool ok() const { return home_.has_value(); }

 private:
  std::string dir_;
  std::optional<ScopedStateHome> home_;
};

}  // namespace qv::test
