/*
 * Opens packet sockets as adapters; the readerThread option, fixed for the driver's lifetime,
 * decides whether a socket's own thread or the caller of PumpReads drives them.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/capture_driver.h"
#include "platform/packet_driver_pcap.h"
#include "platform/packet_socket.h"

namespace qv {
namespace {

class SocketPacketDriver final : public CaptureDriver<PacketSocket> {
 public:
  explicit SocketPacketDriver(PcapOptions options) : options_(options) {}

  int32_t OpenAdapter(const std::string& name) override {
    std::string error;
    std::shared_ptr<PacketSocket> socket =
        PacketSocket::Open(InterfaceNameFromAdapterName(name), options_.promiscuous, error);
    if (!socket) return OpenFailed(error);
    // Comes before Register, so a socket whose reader cannot start never gets a handle.
    if (options_.readerThread && !socket->StartReader(error)) return OpenFailed(error);
    return Register(std::move(socket));
  }

  bool PumpReads(int32_t handle, uint32_t timeoutMs) override {
    if (options_.readerThread) return false;
    // This reference keeps the socket alive through Turn, even if the adapter is closed meanwhile.
    std::shared_ptr<PacketSocket> socket = Find(handle);
    if (!socket) return false;
    // Clamped before the cast to int: 0xFFFFFFFF becomes 2147483647 ms, not -1.
    socket->Turn(static_cast<int>(std::min<uint32_t>(timeoutMs, INT32_MAX)));
    return true;
  }

 private:
  const PcapOptions options_;
};

}  // namespace

std::unique_ptr<PacketDriver> MakePcapPacketDriver(PcapOptions options) {
  return std::make_unique<SocketPacketDriver>(options);
}

// libpcap's texts are the system's, which stay as written in every language.
std::string DriverTextShown(const std::string& driverText) { return driverText; }

}  // namespace qv
