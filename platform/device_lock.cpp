#include "platform/device_lock.h"

#include <atomic>
#include <mutex>
#include <set>

namespace qv {
namespace {

std::atomic<DeviceLocks*> g_locks{nullptr};

class ProcessDeviceLocks final : public DeviceLocks {
 public:
  std::unique_ptr<DeviceLock> Take(const std::string& key, LockRefusal& refusal) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!held_.insert(key).second) {
      refusal.heldElsewhere = true;
      refusal.holderPid = ThisProcessId();
      return nullptr;
    }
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

   private:
    ProcessDeviceLocks& owner_;
    const std::string key_;
  };

  std::mutex mu_;
  std::set<std::string> held_;
};

}  // namespace

DeviceLocks& DeviceLocks::Current() {
  DeviceLocks* l = g_locks.load(std::memory_order_acquire);
  return l ? *l : System();
}

void DeviceLocks::Install(DeviceLocks* locks) { g_locks.store(locks, std::memory_order_release); }

std::unique_ptr<DeviceLocks> MakeProcessDeviceLocks() {
  return std::make_unique<ProcessDeviceLocks>();
}

}  // namespace qv
