// Points the programs' state folder (the upgrade history's) or cache folder (the catalogues
// of read-only image folders) at a test's own path while in scope: XDG_STATE_HOME or
// XDG_CACHE_HOME on Linux, LOCALAPPDATA on Windows, which keeps both.
#pragma once

#include <filesystem>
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

struct ScopedStateHome : ScopedUserFolder {
  explicit ScopedStateHome(const std::filesystem::path& dir)
      : ScopedUserFolder("XDG_STATE_HOME", dir) {}
};

struct ScopedCacheHome : ScopedUserFolder {
  explicit ScopedCacheHome(const std::filesystem::path& dir)
      : ScopedUserFolder("XDG_CACHE_HOME", dir) {}
};

}  // namespace qv::test
