// Replacing a file over Win32 calls: the new file is made with CREATE_NEW, which takes no
// name that is there already (a link included), and moved over the target with
// MOVEFILE_REPLACE_EXISTING, which replaces a link itself rather than what it leads to.
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/replace_file.h"
#include "platform/win_path.h"

namespace qv {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Failed(const std::string& path, const char* what, DWORD err) {
  return path + ": " + what + " (error " + std::to_string(err) + ")";
}

// The folder part with its separator ("" for a bare name) and the name.
std::pair<std::string, std::string> Split(const std::string& path) {
  size_t end = path.size();
  while (end > 0 && !IsSeparator(path[end - 1]) && path[end - 1] != ':') --end;
  return {path.substr(0, end), path.substr(end)};
}

// ".NAME.new-" and 12 hex digits, beside the target.
std::string NewName(const std::string& folder, const std::string& name) {
  uint8_t r[6];
  if (BCryptGenRandom(nullptr, r, sizeof r, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    static std::atomic<uint64_t> counter{0};
    uint64_t x = (static_cast<uint64_t>(GetCurrentProcessId()) << 40) ^ GetTickCount64() ^
                 (counter.fetch_add(1) << 20);
    for (uint8_t& b : r) b = static_cast<uint8_t>(x >>= 8);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text = folder + "." + name.substr(0, 200) + ".new-";
  for (uint8_t b : r) {
    text += kHex[b >> 4];
    text += kHex[b & 0xf];
  }
  return text;
}

// A security descriptor whose protected list lets this account alone in; none when the
// account cannot be read (the folder's security then applies).
class OwnerOnly {
 public:
  OwnerOnly() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    const bool read =
        size > 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size) != 0;
    CloseHandle(token);
    if (!read) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid));
    PACL acl = reinterpret_cast<PACL>(acl_.data());
    made_ = InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) &&
            AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid) &&
            InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION) &&
            SetSecurityDescriptorDacl(&sd_, TRUE, acl, FALSE) &&
            SetSecurityDescriptorControl(&sd_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &sd_;
  }
  SECURITY_ATTRIBUTES* Attributes() { return made_ ? &attributes_ : nullptr; }

 private:
  std::vector<uint8_t> user_, acl_;
  SECURITY_DESCRIPTOR sd_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool made_ = false;
};

// The new file beside `path`, its name in `made`; INVALID_HANDLE_VALUE with the last error.
HANDLE CreateNew(const std::string& path, SECURITY_ATTRIBUTES* security, DWORD flags,
                 std::string& made) {
  const auto [folder, name] = Split(path);
  for (int tries = 0; tries < 32; ++tries) {
    made = NewName(folder, name);
    HANDLE h = CreateFileW(WidePath(made).c_str(), GENERIC_WRITE, 0, security, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | flags, nullptr);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return h;
  }
  return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE h, std::string_view bytes) {
  while (!bytes.empty()) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(h, bytes.data(), piece, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

}  // namespace

bool ReplaceWholeFile(const std::string& path, std::string_view bytes, FileAccess access,
                      std::string& error) {
  if (Split(path).second.empty()) {
    error = Failed(path, "is a folder", ERROR_DIRECTORY);
    return false;
  }
  // Windows refuses to move over a read-only file; said here, so that wine, which does not,
  // refuses it too.
  const DWORD old = GetFileAttributesW(WidePath(path).c_str());
  if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY)) {
    error = Failed(path, "is read-only", ERROR_ACCESS_DENIED);
    return false;
  }
  std::unique_ptr<OwnerOnly> owner;
  if (access == FileAccess::kPrivate) owner = std::make_unique<OwnerOnly>();
  std::string made;
  HANDLE h = CreateNew(path, owner ? owner->Attributes() : nullptr, 0, made);
  if (h == INVALID_HANDLE_VALUE) {
    error = Failed(path, "cannot be made", GetLastError());
    return false;
  }
  const char* what = "cannot be written";
  bool ok = WriteAll(h, bytes) && FlushFileBuffers(h);
  DWORD err = GetLastError();
  CloseHandle(h);
  if (ok && !MoveFileExW(WidePath(made).c_str(), WidePath(path).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    err = GetLastError();
    what = "cannot be replaced";
  }
  if (!ok) {
    DeleteFileW(WidePath(made).c_str());
    error = Failed(path, what, err);
  }
  return ok;
}

// Each move is written through on its own: no flush of a folder is there to share.
void ReplaceWholeFiles(std::vector<Replacement>& files, FileAccess access) {
  for (Replacement& r : files) {
    r.error.clear();
    r.replaced = ReplaceWholeFile(r.path, r.bytes, access, r.error);
  }
}

bool CanReplaceFile(const std::string& path) {
  if (Split(path).second.empty()) return false;
  const std::wstring wide = WidePath(path);
  const DWORD a = GetFileAttributesW(wide.c_str());
  if (a != INVALID_FILE_ATTRIBUTES) {
    if (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return false;
    // The move deletes the old entry: ask for that right, on the link itself where it is one.
    HANDLE old =
        CreateFileW(wide.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (old == INVALID_HANDLE_VALUE) return false;
    CloseHandle(old);
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return false;
  }
  // Only making one tells: a folder's read-only attribute means nothing to Windows, its
  // security and the medium do.
  std::string made;
  HANDLE h = CreateNew(path, nullptr, FILE_FLAG_DELETE_ON_CLOSE, made);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);  // and with it the new file is gone
  return true;
}

}  // namespace qv
