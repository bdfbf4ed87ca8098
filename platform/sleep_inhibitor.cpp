/*
 * One atomic pointer holds the installed override: Current falls back to System while it is null,
 * and Install frees nothing it replaces.
 */
#include "platform/sleep_inhibitor.h"

#include <atomic>

namespace qv {
namespace {

std::atomic<SleepInhibitor*> g_inhibitor{nullptr};

}  // namespace

SleepInhibitor& SleepInhibitor::Current() {
  SleepInhibitor* i = g_inhibitor.load(std::memory_order_acquire);
  return i ? *i : System();
}

void SleepInhibitor::Install(SleepInhibitor* inhibitor) {
  g_inhibitor.store(inhibitor, std::memory_order_release);
}

}  // namespace qv
