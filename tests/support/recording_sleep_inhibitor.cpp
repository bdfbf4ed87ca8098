/*
 * Keeps a log of sleep locks in place of real ones. Take() either logs a refusal or logs the take
 * and returns a Lock, whose destructor logs the release under the same reason. Both go through
 * Record(), which changes the log and the held count under one hold of mu_.
 */
#include "tests/support/recording_sleep_inhibitor.h"

namespace qv {

class RecordingSleepInhibitor::Lock final : public SleepLock {
 public:
  Lock(RecordingSleepInhibitor& owner, std::string reason)
      : owner_(owner), reason_(std::move(reason)) {}
  ~Lock() override { owner_.Record("release " + reason_, -1); }

 private:
  RecordingSleepInhibitor& owner_;
  const std::string reason_;
};

void RecordingSleepInhibitor::Refuse(std::optional<std::string> error) {
  std::lock_guard<std::mutex> lock(mu_);
  refusal_ = std::move(error);
}

std::vector<std::string> RecordingSleepInhibitor::Events() const {
  std::lock_guard<std::mutex> lock(mu_);
  return events_;
}

int RecordingSleepInhibitor::Held() const {
  std::lock_guard<std::mutex> lock(mu_);
  return held_;
}

std::unique_ptr<SleepLock> RecordingSleepInhibitor::Take(const std::string& reason,
                                                         std::string& error) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // A refusal stays in force for later calls until Refuse(nullopt), and leaves the held count
    // alone.
    if (refusal_) {
      events_.push_back("refused " + reason);
      error = *refusal_;
      return nullptr;
    }
  }
  // Called with mu_ released, since Record() locks it again and std::mutex is not recursive.
  Record("take " + reason, +1);
  return std::make_unique<Lock>(*this, reason);
}

void RecordingSleepInhibitor::Record(const std::string& event, int heldChange) {
  std::lock_guard<std::mutex> lock(mu_);
  events_.push_back(event);
  held_ += heldChange;
}

}  // namespace qv
