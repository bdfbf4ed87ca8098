// Device locks as byte-range locks on files: %ProgramData%\Quorvel\locks\KEY.lock, or the
// user's own %LOCALAPPDATA%\Quorvel\locks. The lock is on a byte far past the holder's
// process id, which stays readable to whoever is refused; it goes with the handle, so a
// crash never leaves one behind. A holder empties the file when it lets go.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/device_lock.h"
#include "platform/user_cache.h"
#include "platform/win_path.h"

namespace qv {
namespace {

constexpr DWORD kLockOffset = 1u << 30;
// A holder writes its pid right after taking the lock: a refusal that finds none yet looks
// again a few times.
constexpr int kPidLooks = 5;
constexpr DWORD kPidLookPauseMs = 2;

// Empties the file: no pid of an earlier holder stays behind for a refusal to name.
void Empty(HANDLE h) {
  LARGE_INTEGER start{};
  if (!SetFilePointerEx(h, start, nullptr, FILE_BEGIN) || !SetEndOfFile(h)) {
    // The lock holds whatever the file says.
  }
}

constexpr char kWritingMark[] = " writing";

void WritePid(HANDLE h, bool writing = false) {
  Empty(h);
  const std::string pid = std::to_string(ThisProcessId()) + (writing ? kWritingMark : "") + "\n";
  DWORD n = 0;
  OVERLAPPED start{};
  if (!WriteFile(h, pid.data(), static_cast<DWORD>(pid.size()), &n, &start)) {
    // The lock holds without it; a refusal then names no pid.
  }
}

class FileLock final : public DeviceLock {
 public:
  explicit FileLock(HANDLE h) : h_(h) {}
  void MarkWriting() override { WritePid(h_, true); }
  ~FileLock() override {
    Empty(h_);
    CloseHandle(h_);  // releases the lock
  }

 private:
  const HANDLE h_;
};

// The holder's pid (0 when it cannot be told) and whether it writes, into `refusal`.
void ReadHolder(HANDLE h, LockRefusal& refusal) {
  for (int look = 0; look < kPidLooks; ++look) {
    char text[32] = {};
    DWORD n = 0;
    OVERLAPPED at{};
    if (ReadFile(h, text, sizeof text - 1, &n, &at) && n > 0) {
      char* end = nullptr;
      const long pid = std::strtol(text, &end, 10);
      if (pid > 0) {
        refusal.holderPid = pid;
        refusal.holderWrites = std::strncmp(end, kWritingMark, sizeof kWritingMark - 1) == 0;
        return;
      }
    }
    Sleep(kPidLookPauseMs);
  }
}

class FileDeviceLocks final : public DeviceLocks {
 public:
  FileDeviceLocks(std::string shared, std::string fallback)
      : dirs_{std::move(shared), std::move(fallback)} {}

  std::unique_ptr<DeviceLock> Take(const std::string& key, LockRefusal& refusal) override {
    std::string why;
    for (const std::string& dir : dirs_) {
      if (dir.empty()) continue;
      if (!MakeDirectories(dir)) {
        why = dir + ": the folder cannot be made";
        continue;
      }
      const std::string path = dir + "\\" + key + ".lock";
      HANDLE h = CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h == INVALID_HANDLE_VALUE) {
        why = path + ": cannot be opened: " + Win32ErrorText(GetLastError());
        continue;
      }
      OVERLAPPED at{};
      at.Offset = kLockOffset;
      if (!LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD err = GetLastError();
        if (err == ERROR_LOCK_VIOLATION || err == ERROR_IO_PENDING) {
          refusal.heldElsewhere = true;
          ReadHolder(h, refusal);
          CloseHandle(h);
          return nullptr;
        }
        why = path + ": cannot be locked: " + Win32ErrorText(err);
        CloseHandle(h);
        continue;
      }
      WritePid(h);
      return std::make_unique<FileLock>(h);
    }
    refusal.error = why.empty() ? "no folder for the device locks" : why;
    refusal.errorShown = refusal.error;
    return nullptr;
  }

 private:
  const std::string dirs_[2];
};

std::string EnvFolder(const char* name, const char* under) {
  const char* base = std::getenv(name);
  return base && *base ? std::string(base) + under : std::string();
}

}  // namespace

DeviceLocks& DeviceLocks::System() {
  static FileDeviceLocks locks(EnvFolder("ProgramData", "\\Quorvel\\locks"),
                               EnvFolder("LOCALAPPDATA", "\\Quorvel\\locks"));
  return locks;
}

// Windows makes the shared folder as needed and takes the own one where it cannot be made.
std::unique_ptr<DeviceLocks> MakeFileDeviceLocks(const LockFolders& folders) {
  return std::make_unique<FileDeviceLocks>(folders.shared, folders.own);
}

std::unique_ptr<DeviceLocks> MakeFileDeviceLocks(const std::string& sharedDir,
                                                 const std::string& fallbackDir) {
  return std::make_unique<FileDeviceLocks>(sharedDir, fallbackDir);
}

long ThisProcessId() { return static_cast<long>(GetCurrentProcessId()); }

}  // namespace qv
