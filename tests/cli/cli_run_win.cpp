// RunProgram over CreateProcess: standard handles redirected to files, an environment block
// of the caller's with the overrides, and the folder given. Under wine the paths may be
// Unix ones ("/tmp/..."): they are taken as folders of the current drive, which wine maps
// to its root, and each is made a full path before a program sees it.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "tests/cli/cli_run.h"

namespace qv::test {
namespace {

std::string FullPath(const std::string& path) {
  char buf[MAX_PATH * 4];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, nullptr);
  return n > 0 && n < sizeof buf ? std::string(buf, n) : path;
}

// One argument as the C run-time's parser splits a command line: quoted when it holds a
// blank or a quote or is empty, with the backslashes before a quote doubled.
std::string QuoteArgument(const std::string& a) {
  if (!a.empty() && a.find_first_of(" \t\n\v\"") == std::string::npos) return a;
  std::string q = "\"";
  size_t backslashes = 0;
  for (char c : a) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    q.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    q.push_back(c);
  }
  q.append(backslashes * 2, '\\');
  return q + "\"";
}

struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return std::toupper(static_cast<unsigned char>(x)) <
             std::toupper(static_cast<unsigned char>(y));
    });
  }
};

// Variables to set, or to remove (nullopt).
using Overrides = std::map<std::string, std::optional<std::string>, NoCase>;

// The caller's environment with `set` over it, as the block CreateProcess takes:
// "NAME=VALUE\0" sorted by name without regard to case, and a last "\0".
std::string EnvironmentBlock(const Overrides& set) {
  std::map<std::string, std::string, NoCase> vars;
  if (char* block = GetEnvironmentStringsA()) {
    for (const char* e = block; *e; e += std::strlen(e) + 1) {
      // Names start after the first character: "=C:=C:\dir" is the folder of drive C.
      const char* eq = std::strchr(e + 1, '=');
      if (eq) vars[std::string(e, eq)] = eq + 1;
    }
    FreeEnvironmentStringsA(block);
  }
  for (const auto& [name, value] : set) {
    if (value) {
      vars[name] = *value;
    } else {
      vars.erase(name);
    }
  }
  std::string out;
  for (const auto& [name, value] : vars) out += name + "=" + value + '\0';
  return out + '\0';
}

// Standard output and error in text mode end their lines with "\r\n"; a carriage return of
// its own (a redrawn line) stays.
std::string AsLinuxLines(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

HANDLE OpenInherited(const std::string& path, bool write) {
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

CliResult RunProgram(const std::string& program, const std::string& cwd,
                     const std::vector<std::string>& args, const std::string& stateHome,
                     const std::vector<std::string>& env) {
  char tmpl[] = "/tmp/qv_cli_out_XXXXXX";
  const std::string outdir = ::mkdtemp(tmpl) ? tmpl : "/tmp";
  const std::string out_path = outdir + "/out", err_path = outdir + "/err";

  Overrides set;
  set["LOCALAPPDATA"] = FullPath(stateHome.empty() ? cwd + "/.state" : stateHome);
  set["LC_ALL"] = "C.UTF-8";
  for (const std::string& e : env) {
    const size_t eq = e.find('=');
    set[e.substr(0, eq)] =
        eq == std::string::npos ? std::nullopt : std::optional<std::string>(e.substr(eq + 1));
  }
  std::string block = EnvironmentBlock(set);

  std::string line = QuoteArgument(program);
  for (const std::string& a : args) line += " " + QuoteArgument(a);

  CliResult r;
  HANDLE in = OpenInherited("NUL", false);
  HANDLE out = OpenInherited(out_path, true);
  HANDLE err = OpenInherited(err_path, true);
  if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    const std::string app = FullPath(program), dir = FullPath(cwd);
    if (CreateProcessA(app.c_str(), line.data(), nullptr, nullptr, TRUE, 0, block.data(),
                       dir.c_str(), &si, &pi)) {
      CloseHandle(pi.hThread);
      DWORD code = 0;
      if (WaitForSingleObject(pi.hProcess, INFINITE) == WAIT_OBJECT_0 &&
          GetExitCodeProcess(pi.hProcess, &code) && code <= 255) {
        r.status = static_cast<int>(code);
      }
      CloseHandle(pi.hProcess);
    } else {
      r.status = 127;
    }
  }
  for (HANDLE h : {in, out, err}) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  r.out = AsLinuxLines(Slurp(out_path));
  r.err = AsLinuxLines(Slurp(err_path));
  DeleteFileA(out_path.c_str());
  DeleteFileA(err_path.c_str());
  RemoveDirectoryA(outdir.c_str());
  return r;
}

}  // namespace qv::test
