// A read-only registry of keys, subkeys and values, shaped by the two adapter walks.
//
// Keys are reached by path under the local-machine root ("Software\Microsoft\...", any
// case) and handed out as small integer handles that the caller closes. Sizes are those of
// the caller's buffers: a subkey name fits when it and its terminator fit, a value when its
// data fits. Backends: the host one (on Linux, the Ethernet interfaces presented as network
// cards; registry_linux.cpp), an in-memory one that tests build (MemoryRegistry) and a
// forwarding wrapper for faults. One process-wide registry, reached through
// Registry::Current(). GUI thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/scoped_install.h"

namespace qv {

using RegKey = int32_t;
// The root every path is opened under.
constexpr RegKey kLocalMachine = 0;

constexpr char kNetClassKey[] = "System\\CurrentControlSet\\Services\\Class\\Net";
constexpr char kNetworkCardsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards";

class Registry {
 public:
  Registry() = default;
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;
  virtual ~Registry() = default;

  // Opens `path` (backslash-separated, relative to `parent`) for reading. On success stores
  // a new handle in `key` and returns true; on failure `key` is left alone.
  virtual bool OpenKey(RegKey parent, const std::string& path, RegKey* key) = 0;
  // The name of subkey `index` of `key`, if it exists and its length plus a terminator fits
  // in `capacity` characters. False otherwise (the end of the subkeys included); on failure
  // `name` is left alone.
  virtual bool EnumKey(RegKey key, uint32_t index, size_t capacity, std::string* name) = 0;
  // The data of value `name` of `key`, if it exists and fits in `capacity` bytes. Texts are
  // stored with their terminating zero byte. On failure `data` is left alone.
  virtual bool QueryValue(RegKey key, const std::string& name, size_t capacity,
                          std::vector<uint8_t>* data) = 0;
  // Closes a handle; unknown handles are ignored.
  virtual void CloseKey(RegKey key) = 0;

  // The process-wide registry: the host's unless a test installed another.
  static Registry& Current();
  // Installs `registry` (not owned); nullptr restores the host's.
  static void Install(Registry* registry);
};

// A text value as the walks use it: the data up to its first zero byte.
std::string RegistryText(const std::vector<uint8_t>& data);

// Keys and values held in memory, built by the caller. Subkeys enumerate in the order they
// were added; names compare without regard to case.
class MemoryRegistry : public Registry {
 public:
  MemoryRegistry();
  ~MemoryRegistry() override;

  // Creates `path` and any missing key above it.
  void AddKey(const std::string& path);
  // Sets a value of `path` (created as needed) to raw bytes, a text with its terminator, or
  // a 4-byte little-endian number.
  void SetValue(const std::string& path, const std::string& name, std::vector<uint8_t> data);
  void SetText(const std::string& path, const std::string& name, const std::string& text);
  void SetNumber(const std::string& path, const std::string& name, uint32_t value);
  // Removes every key and value (open handles become unknown).
  void Clear();
  // Handles opened and not yet closed (tests of the walks' tidiness).
  size_t OpenHandles() const { return open_.size(); }

  bool OpenKey(RegKey parent, const std::string& path, RegKey* key) override;
  bool EnumKey(RegKey key, uint32_t index, size_t capacity, std::string* name) override;
  bool QueryValue(RegKey key, const std::string& name, size_t capacity,
                  std::vector<uint8_t>* data) override;
  void CloseKey(RegKey key) override;

 private:
  struct Node;
  Node* Find(Node* from, const std::string& path, bool create);

  std::unique_ptr<Node> root_;
  std::map<RegKey, Node*> open_;
  RegKey next_ = 1;
};

// Forwards every call to another registry, so that a test overrides only the call it breaks.
class RegistryWrapper : public Registry {
 public:
  explicit RegistryWrapper(Registry* target) : target_(target) {}
  bool OpenKey(RegKey parent, const std::string& path, RegKey* key) override {
    return target_->OpenKey(parent, path, key);
  }
  bool EnumKey(RegKey key, uint32_t index, size_t capacity, std::string* name) override {
    return target_->EnumKey(key, index, capacity, name);
  }
  bool QueryValue(RegKey key, const std::string& name, size_t capacity,
                  std::vector<uint8_t>* data) override {
    return target_->QueryValue(key, name, capacity, data);
  }
  void CloseKey(RegKey key) override { target_->CloseKey(key); }

 private:
  Registry* target_;
};

// The host's registry. On Linux: each Ethernet interface under `sysClassNet` (link type 1,
// not loopback), in the order of its interface index, as one card "0", "1", ... of the
// network-cards key, with "ServiceName" the interface name and "Description" its model or
// driver and the interface name. The list is read afresh whenever that key is opened. On
// Windows: the machine's own registry, read-only (`sysClassNet` is not used).
std::unique_ptr<Registry> MakeHostRegistry(const std::string& sysClassNet = "/sys/class/net");

// Installs a registry for the lifetime of a scope (tests).
using ScopedRegistry = ScopedInstall<Registry>;

}  // namespace qv
