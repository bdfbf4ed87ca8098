// The child as a second process of this program's own file, its standard output a pipe. The
// role is passed in an environment block of the child's own, so this process's stays as it
// was.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace qv::test {
namespace {

using namespace child_process_internal;

class WinChild final : public ChildProcess {
 public:
  WinChild(HANDLE process, DWORD pid, HANDLE out) : process_(process), pid_(pid), out_(out) {}
  ~WinChild() override {
    Kill();
    CloseHandle(out_);
    CloseHandle(process_);
  }

  long Pid() const override { return static_cast<long>(pid_); }

  std::string NextWord() override {
    std::string word;
    while (!TakeWord(buffered_, word)) {
      char buf[512];
      DWORD n = 0;
      if (!ReadFile(out_, buf, sizeof buf, &n, nullptr) || n == 0) return "";
      buffered_.append(buf, n);
    }
    return word;
  }

  void Kill() override {
    if (WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) return;
    killed_ = true;
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
  }

  int Wait() override {
    WaitForSingleObject(process_, INFINITE);
    DWORD code = 0;
    if (killed_ || !GetExitCodeProcess(process_, &code)) return -1;
    return static_cast<int>(code);
  }

 private:
  const HANDLE process_;
  const DWORD pid_;
  const HANDLE out_;
  std::string buffered_;
  bool killed_ = false;
};

// This process's environment without any role of its own, then the child's role; the
// block's entries end in NUL, the block in a second one.
std::vector<char> ChildEnvironment(const std::string& role) {
  const std::string own = std::string(kRoleVariable) + "=";
  std::vector<char> block;
  auto add = [&block](const std::string& entry) {
    block.insert(block.end(), entry.begin(), entry.end());
    block.push_back('\0');
  };
  if (char* env = GetEnvironmentStringsA()) {
    for (const char* e = env; *e != '\0'; e += std::char_traits<char>::length(e) + 1) {
      if (_strnicmp(e, own.c_str(), own.size()) != 0) add(e);
    }
    FreeEnvironmentStringsA(env);
  }
  add(own + role);
  block.push_back('\0');
  return block;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& role) {
  char self[MAX_PATH];
  const DWORD len = GetModuleFileNameA(nullptr, self, sizeof self);
  if (len == 0 || len >= sizeof self) return nullptr;

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return nullptr;
  // Only the child's end is handed down.
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

  std::string commandLine = "\"" + std::string(self) + "\" " + CurrentTestFilter();
  std::vector<char> environment = ChildEnvironment(role);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION started{};
  const BOOL ok = CreateProcessA(self, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                 environment.data(), nullptr, &startup, &started);
  CloseHandle(writeEnd);
  if (!ok) {
    CloseHandle(readEnd);
    return nullptr;
  }
  CloseHandle(started.hThread);
  return std::make_unique<WinChild>(started.hProcess, started.dwProcessId, readEnd);
}

}  // namespace qv::test
