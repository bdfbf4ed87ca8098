/*
 * Holds the process-wide driver and a fallback that refuses everything while none is installed.
 */
#include "platform/packet_driver.h"

#include <atomic>

namespace qv {
namespace {

class NoDriver final : public PacketDriver {
 public:
  int32_t OpenAdapter(const std::string&) override { return -1; }
  void CloseAdapter(int32_t) override {}
  int MakeRequest(int32_t, AdapterRequest&, Event*) override { return 1; }
  int PacketSend(int32_t, const uint8_t*, uint32_t, Event*) override { return 1; }
  // Completes nothing: `done` is not signalled.
  void PacketRead(int32_t, PacketRecord*, Event*) override {}
  std::string LastError() const override { return "no packet driver installed"; }
};

std::atomic<PacketDriver*> g_driver{nullptr};

}  // namespace

PacketDriver& PacketDriver::Current() {
  static NoDriver none;
  // Pairs with the release in Install, so a thread that sees the pointer also sees the driver as
  // it was built.
  PacketDriver* d = g_driver.load(std::memory_order_acquire);
  return d ? *d : none;
}

void PacketDriver::Install(PacketDriver* driver) {
  g_driver.store(driver, std::memory_order_release);
}

std::string InterfaceNameFromAdapterName(const std::string& adapterName) {
  static const std::string kPrefix = "\\Device\\";
  // A name shorter than the prefix simply compares unequal. "\Device\abc" gives "abc".
  if (adapterName.compare(0, kPrefix.size(), kPrefix) == 0)
    return adapterName.substr(kPrefix.size());
  return adapterName;
}

}  // namespace qv
