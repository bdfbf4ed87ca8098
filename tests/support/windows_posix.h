// The few POSIX calls the tests use for scratch folders and the environment, over the C
// run-time of Windows. Forced into every test file of the Windows build, so that the tests
// stay one text for both systems. Folder permission bits do not bind there; geteuid()
// answers 0, as for root, so that the tests that count on them skip as they do for root.
#pragma once

#include <direct.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

inline int mkdir(const char* path, int) { return ::_mkdir(path); }

// The folder above the template is made too: "/tmp" is a folder of the current drive there.
inline char* mkdtemp(char* tmpl) {
  const std::string parent = std::string(tmpl).substr(0, std::string(tmpl).find_last_of("/\\"));
  if (!parent.empty()) ::_mkdir(parent.c_str());
  for (int tries = 0; tries < 100; ++tries) {
    std::string name(tmpl);
    if (name.size() < 6) return nullptr;
    static unsigned counter = 0;
    unsigned seed = static_cast<unsigned>(::_getpid()) * 7919u + ++counter * 104729u + tries;
    for (size_t i = name.size() - 6; i < name.size(); ++i) {
      name[i] = "abcdefghijklmnopqrstuvwxyz0123456789"[seed % 36];
      seed = seed / 36 + 7 * (seed % 36) + 13;
    }
    if (::_mkdir(name.c_str()) == 0) {
      std::memcpy(tmpl, name.data(), name.size());
      return tmpl;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

inline int geteuid() { return 0; }
inline int getuid() { return 0; }
// There is no other user to become.
inline int seteuid(int) { return -1; }

inline int setenv(const char* name, const char* value, int overwrite) {
  if (!overwrite && std::getenv(name)) return 0;
  return ::_putenv_s(name, value);
}
inline int unsetenv(const char* name) { return ::_putenv_s(name, ""); }

inline char* realpath(const char* path, char* resolved) { return ::_fullpath(resolved, path, 260); }
