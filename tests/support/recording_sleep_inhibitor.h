// A sleep inhibitor for tests: records every lock taken (with its reason) and released, and
// can be made to refuse. Install it for a scope with ScopedSleepInhibitor. Thread-safe; the
// locks it hands out must not outlive it.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/scoped_install.h"
#include "platform/sleep_inhibitor.h"

namespace qv {

class RecordingSleepInhibitor final : public SleepInhibitor {
 public:
  // Later Takes fail with `error`; nullopt takes locks again.
  void Refuse(std::optional<std::string> error);

  // "take REASON" and "release REASON" in order; a refused take is "refused REASON".
  std::vector<std::string> Events() const;
  // Locks taken and not yet released.
  int Held() const;

  std::unique_ptr<SleepLock> Take(const std::string& reason, std::string& error) override;

 private:
  class Lock;
  void Record(const std::string& event, int heldChange);

  mutable std::mutex mu_;
  std::optional<std::string> refusal_;
  std::vector<std::string> events_;
  int held_ = 0;
};

// Installs an inhibitor for the lifetime of a scope.
using ScopedSleepInhibitor = ScopedInstall<SleepInhibitor>;

}  // namespace qv
