#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/capture_driver.h"
#include "platform/packet_driver_pcap.h"
#include "platform/pcap_capture.h"

namespace qv {
namespace {

class PcapPacketDriver final : public CaptureDriver<PcapCapture> {
 public:
  explicit PcapPacketDriver(PcapOptions options) : options_(options) {}

  int32_t OpenAdapter(const std::string& name) override {
    std::string error;
    std::shared_ptr<PcapCapture> capture =
        PcapCapture::Open(InterfaceNameFromAdapterName(name), options_.promiscuous, error);
    if (!capture) return OpenFailed(error);
    if (options_.readerThread && !capture->StartReader(error)) return OpenFailed(error);
    return Register(std::move(capture));
  }

  bool PumpReads(int32_t handle, uint32_t timeoutMs) override {
    if (options_.readerThread) return false;
    std::shared_ptr<PcapCapture> capture = Find(handle);
    if (!capture) return false;
    capture->Turn(static_cast<int>(std::min<uint32_t>(timeoutMs, INT32_MAX)));
    return true;
  }

 private:
  const PcapOptions options_;
};

}  // namespace

std::unique_ptr<PacketDriver> MakePcapPacketDriver(PcapOptions options) {
  return std::make_unique<PcapPacketDriver>(options);
}

// libpcap's texts are the system's, which stay as written in every language.
std::string DriverTextShown(const std::string& driverText) { return driverText; }

}  // namespace qv
