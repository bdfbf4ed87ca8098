// The requests to end the process that a deferral counts: the first is noticed, the third
// within kAbandonWindowMs abandons the session. No allocation and no lock, so that a signal
// handler may count with it.
#pragma once

#include <cstdint>

#include "platform/signal_deferral.h"

namespace qv {

constexpr int kRequestsToAbandon = 3;

class RequestWindow {
 public:
  void Clear() { count_ = 0; }
  // Forgets the requests older than the window, counts one at `now`, and gives the number of
  // requests the window holds now.
  int Add(int64_t now) {
    int kept = 0;
    for (int i = 0; i < count_; ++i) {
      if (now - at_[i] < kAbandonWindowMs) at_[kept++] = at_[i];
    }
    count_ = kept;
    if (count_ < kRequestsToAbandon) at_[count_++] = now;
    return count_;
  }

 private:
  int64_t at_[kRequestsToAbandon] = {};
  int count_ = 0;
};

}  // namespace qv
