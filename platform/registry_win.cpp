// The host registry on Windows: the machine's own, read-only, under HKEY_LOCAL_MACHINE.
#include <windows.h>

#include <map>

#include "platform/registry.h"

namespace qv {
namespace {

// The network cards are kept in the 64-bit view whatever this program is built as.
constexpr REGSAM kAccess = KEY_READ | KEY_WOW64_64KEY;

// Hands out its own numbers for the HKEYs it opens, so callers never hold a system handle. The
// object owns each HKEY in open_ until CloseKey or the destructor closes it.
class Win32Registry final : public Registry {
 public:
  ~Win32Registry() override {
    for (auto& [key, handle] : open_) RegCloseKey(handle);
  }

  bool OpenKey(RegKey parent, const std::string& path, RegKey* key) override {
    HKEY from;
    if (parent == kLocalMachine) {
      from = HKEY_LOCAL_MACHINE;
    } else if (auto it = open_.find(parent); it != open_.end()) {
      // A path is taken relative to the parent's HKEY, which is not needed once the child is open.
      from = it->second;
    } else {
      return false;
    }
    HKEY opened;
    if (RegOpenKeyExA(from, path.c_str(), 0, kAccess, &opened) != ERROR_SUCCESS) return false;
    const RegKey handle = next_++;
    open_[handle] = opened;
    *key = handle;
    return true;
  }

  bool EnumKey(RegKey key, uint32_t index, size_t capacity, std::string* name) override {
    auto it = open_.find(key);
    // Without room for even a terminating zero there is nothing to ask for.
    if (it == open_.end() || capacity == 0) return false;
    std::string buf(capacity, '\0');
    // Going in, the length counts the terminating zero; coming out, it does not. With a capacity
    // of 6 a five-letter name fits and returns 5, which the resize below cuts to.
    DWORD length = static_cast<DWORD>(capacity);
    if (RegEnumKeyExA(it->second, index, buf.data(), &length, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      return false;
    }
    buf.resize(length);
    *name = std::move(buf);
    return true;
  }

  bool QueryValue(RegKey key, const std::string& name, size_t capacity,
                  std::vector<uint8_t>* data) override {
    auto it = open_.find(key);
    if (it == open_.end()) return false;
    std::vector<uint8_t> buf(capacity);
    // With a null buffer the call succeeds and reports the size needed, so the comparison with
    // `capacity` is what turns a 4-byte value away when the capacity is 0.
    DWORD size = static_cast<DWORD>(capacity);
    // A zero-sized buffer asks only whether the value exists and is empty.
    if (RegQueryValueExA(it->second, name.c_str(), nullptr, nullptr,
                         capacity ? buf.data() : nullptr, &size) != ERROR_SUCCESS ||
        size > capacity) {
      return false;
    }
    buf.resize(size);
    *data = std::move(buf);
    return true;
  }

  void CloseKey(RegKey key) override {
    auto it = open_.find(key);
    // An unknown or already closed handle is ignored, so RegCloseKey runs once for each HKEY.
    if (it == open_.end()) return;
    RegCloseKey(it->second);
    open_.erase(it);
  }

 private:
  std::map<RegKey, HKEY> open_;
  RegKey next_ = 1;
};

}  // namespace

std::unique_ptr<Registry> MakeHostRegistry(const std::string&) {
  return std::make_unique<Win32Registry>();
}

}  // namespace qv
