/*
 * Keeps the process-wide choice of lock backend, and provides one that holds its locks in a map in
 * memory. Take enters a free key and returns a Held, whose destructor erases the key so that it
 * can be taken again; a key already there is refused.
 */
#include "platform/device_lock.h"

#include <atomic>
#include <map>
#include <mutex>

namespace qv {
namespace {

std::atomic<DeviceLocks*> g_locks{nullptr};

class ProcessDeviceLocks final : public DeviceLocks {
 public:
  std::unique_ptr<DeviceLock> Take(const std::string& key, LockRefusal& refusal) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (const auto it = held_.find(key); it != held_.end()) {
      refusal.heldElsewhere = true;
      // The map is this process's own, so any holder found in it is too.
      refusal.holderPid = ThisProcessId();
      refusal.holderWrites = it->second;
      return nullptr;
    }
    // Being in the map is what makes a key held; false only says that MarkWriting has not been
    // called yet.
    held_.emplace(key, false);
    return std::make_unique<Held>(*this, key);
  }

 private:
  class Held final : public DeviceLock {
   public:
    Held(ProcessDeviceLocks& owner, std::string key) : owner_(owner), key_(std::move(key)) {}
    ~Held() override {
      std::lock_guard<std::mutex> lock(owner_.mu_);
      owner_.held_.erase(key_);
    }
    void MarkWriting() override {
      std::lock_guard<std::mutex> lock(owner_.mu_);
      owner_.held_[key_] = true;
    }

   private:
    ProcessDeviceLocks& owner_;
    const std::string key_;
  };

  std::mutex mu_;
  std::map<std::string, bool> held_;  // key: whether its holder writes
};

}  // namespace

DeviceLocks& DeviceLocks::Current() {
  // Pairs with the release in Install, so a thread that sees the pointer also sees the backend
  // fully built.
  DeviceLocks* l = g_locks.load(std::memory_order_acquire);
  return l ? *l : System();
}

void DeviceLocks::Install(DeviceLocks* locks) { g_locks.store(locks, std::memory_order_release); }

std::unique_ptr<DeviceLocks> MakeProcessDeviceLocks() {
  return std::make_unique<ProcessDeviceLocks>();
}

}  // namespace qv
