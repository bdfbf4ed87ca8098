// Points the programs' state folder (the upgrade history's) or cache folder (the catalogues
// of read-only image folders) at a test's own path while in scope: XDG_STATE_HOME or
// XDG_CACHE_HOME on Linux, LOCALAPPDATA on Windows, which keeps both; all are restored.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

class ScopedUserFolder {
 public:
  ScopedUserFolder(const char* xdgName, const std::filesystem::path& dir) {
    const std::string path = std::filesystem::absolute(dir).string();
    for (const char* name : {xdgName, "LOCALAPPDATA"}) {
      const char* v = std::getenv(name);
      saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
      ::setenv(name, path.c_str(), 1);
    }
  }
  ~ScopedUserFolder() {
    for (const Saved& s : saved_) {
      if (s.value) {
        ::setenv(s.name, s.value->c_str(), 1);
      } else {
        ::unsetenv(s.name);
      }
    }
  }
  ScopedUserFolder(const ScopedUserFolder&) = delete;
  ScopedUserFolder& operator=(const ScopedUserFolder&) = delete;

 private:
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved_;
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
