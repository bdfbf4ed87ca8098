#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/event.h"
#include "platform/packet_driver_pcap.h"
#include "platform/pcap_capture.h"

namespace qv {
namespace {

class PcapPacketDriver final : public PacketDriver {
 public:
  explicit PcapPacketDriver(PcapOptions options) : options_(options) {}

  ~PcapPacketDriver() override {
    std::map<int32_t, std::shared_ptr<PcapCapture>> all;
    {
      std::lock_guard<std::mutex> lock(mapMutex_);
      all.swap(adapters_);
    }
    for (auto& [handle, capture] : all) capture->Shut();
  }

  int32_t OpenAdapter(const std::string& name) override {
    std::string error;
    std::shared_ptr<PcapCapture> capture =
        PcapCapture::Open(InterfaceNameFromAdapterName(name), options_.promiscuous, error);
    if (!capture) {
      SetError(error);
      return -1;
    }
    if (options_.readerThread && !capture->StartReader(error)) {
      SetError(error);
      return -1;
    }
    std::lock_guard<std::mutex> lock(mapMutex_);
    int32_t handle = 1;
    while (adapters_.count(handle)) ++handle;
    adapters_[handle] = std::move(capture);
    return handle;
  }

  void CloseAdapter(int32_t handle) override {
    std::shared_ptr<PcapCapture> capture;
    {
      std::lock_guard<std::mutex> lock(mapMutex_);
      auto it = adapters_.find(handle);
      if (it == adapters_.end()) return;
      capture = std::move(it->second);
      adapters_.erase(it);
    }
    capture->Shut();
  }

  int MakeRequest(int32_t handle, AdapterRequest& request, Event* done) override {
    request.bytesDone = 0;
    request.bytesNeeded = 0;
    int rc;
    std::shared_ptr<PcapCapture> capture = Find(handle);
    if (!capture) {
      rc = Fail("request on an adapter that is not open");
    } else if (!request.buffer) {
      rc = Fail("request without a buffer");
    } else {
      std::string error;
      rc = capture->Request(request, error);
      if (rc != 0) SetError(error);
    }
    if (done) EventSystem::Current().Set(done);
    return rc;
  }

  int PacketSend(int32_t handle, const uint8_t* frame, uint32_t length, Event* sent) override {
    std::shared_ptr<PcapCapture> capture = Find(handle);
    if (!capture) return Fail("send on an adapter that is not open");
    if (!frame || length == 0) return Fail("empty frame");
    std::string error;
    const int rc = capture->Send(frame, length, error);
    if (rc != 0) {
      SetError(error);
      return rc;
    }
    if (sent) EventSystem::Current().Set(sent);
    return 0;
  }

  void PacketRead(int32_t handle, PacketRecord* record, Event* done) override {
    std::shared_ptr<PcapCapture> capture = Find(handle);
    // A read on a handle that is not open never completes, as on a closed adapter.
    if (!capture || !record) return;
    capture->QueueRead(record, done);
  }

  bool PumpReads(int32_t handle, uint32_t timeoutMs) override {
    if (options_.readerThread) return false;
    std::shared_ptr<PcapCapture> capture = Find(handle);
    if (!capture) return false;
    capture->Turn(static_cast<int>(std::min<uint32_t>(timeoutMs, INT32_MAX)));
    return true;
  }

  std::string LastError() const override {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return lastError_;
  }

 private:
  std::shared_ptr<PcapCapture> Find(int32_t handle) {
    std::lock_guard<std::mutex> lock(mapMutex_);
    auto it = adapters_.find(handle);
    return it == adapters_.end() ? nullptr : it->second;
  }

  int Fail(const std::string& error) {
    SetError(error);
    return 1;
  }

  void SetError(const std::string& error) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    lastError_ = error;
  }

  const PcapOptions options_;
  std::mutex mapMutex_;
  std::map<int32_t, std::shared_ptr<PcapCapture>> adapters_;
  mutable std::mutex errorMutex_;
  std::string lastError_;
};

}  // namespace

std::unique_ptr<PacketDriver> MakePcapPacketDriver(PcapOptions options) {
  return std::make_unique<PcapPacketDriver>(options);
}

}  // namespace qv
