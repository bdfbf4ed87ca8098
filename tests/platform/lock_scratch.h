// The device-lock tests' scratch folder for lock files, and reading back what a lock wrote.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qv::test {

class LockScratch {
 public:
  LockScratch() {
    char tmpl[] = "/tmp/qv_locks_XXXXXX";
    if (::mkdtemp(tmpl) != nullptr) path_ = tmpl;
  }
  ~LockScratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  LockScratch(const LockScratch&) = delete;
  LockScratch& operator=(const LockScratch&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr char kLockKey[] = "0a4d71000002";

}  // namespace qv::test
