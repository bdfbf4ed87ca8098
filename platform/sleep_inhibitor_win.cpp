// The system's sleep inhibitor on Windows: SetThreadExecutionState. The state belongs to the
// thread that sets it, while a lock may be released on any thread, so each lock keeps a
// small thread of its own that holds the state until the lock goes. The system then neither
// sleeps nor turns the display off for idleness; a user who asks for sleep or closes a lid
// set to sleep is not refused (Windows lets no program refuse that).
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/sleep_inhibitor.h"

namespace qv {
namespace {

constexpr EXECUTION_STATE kAwake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED;

class ExecutionStateLock final : public SleepLock {
 public:
  // Starts the holder; false with `error` set when the system refused the state.
  bool Start(std::string& error) {
    std::unique_lock<std::mutex> lock(mu_);
    try {
      holder_ = std::thread([this] { Hold(); });
    } catch (const std::system_error& e) {
      error = std::string("no thread to keep the system awake: ") + e.what();
      return false;
    }
    cv_.wait(lock, [this] { return answered_; });
    if (!held_) {
      error = "the system refused to stay awake (SetThreadExecutionState)";
      return false;
    }
    return true;
  }

  ~ExecutionStateLock() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      release_ = true;
    }
    cv_.notify_all();
    if (holder_.joinable()) holder_.join();
  }

 private:
  void Hold() {
    // The call answers the state before it, which a new thread may have as 0, and 0 is also
    // its failure: a second call of the same state tells them apart. Away mode is not offered
    // everywhere; without it the system is still kept from sleep.
    bool held = false;
    for (EXECUTION_STATE wanted : {kAwake, ES_CONTINUOUS | ES_SYSTEM_REQUIRED}) {
      held = SetThreadExecutionState(wanted) != 0 || SetThreadExecutionState(wanted) != 0;
      if (held) break;
    }
    std::unique_lock<std::mutex> lock(mu_);
    held_ = held;
    answered_ = true;
    cv_.notify_all();
    if (!held_) return;
    cv_.wait(lock, [this] { return release_; });
    SetThreadExecutionState(ES_CONTINUOUS);
  }

  std::mutex mu_;
  std::condition_variable cv_;
  bool answered_ = false, held_ = false, release_ = false;
  std::thread holder_;
};

class ExecutionStateInhibitor final : public SleepInhibitor {
 public:
  std::unique_ptr<SleepLock> Take(const std::string&, std::string& error) override {
    auto lock = std::make_unique<ExecutionStateLock>();
    if (!lock->Start(error)) return nullptr;
    return lock;
  }
};

}  // namespace

SleepInhibitor& SleepInhibitor::System() {
  static ExecutionStateInhibitor inhibitor;
  return inhibitor;
}

}  // namespace qv
