// What both libpcap drivers (Linux's libpcap, Windows' wpcap.dll) share: the table of open
// captures by handle, the driver's last error text, and the calls that only hand a request,
// a frame or a read to the capture of a handle. A backend adds how a capture is opened.
//
// `Capture` gives Shut(), Request(AdapterRequest&, std::string&), Send(const uint8_t*,
// uint32_t, std::string&), QueueRead(PacketRecord*, Event*) and Link() (a LinkState). The table and
// the error are guarded for the reader threads and the caller's.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/event.h"
#include "platform/packet_driver.h"

namespace qv {

template <class Capture>
class CaptureDriver : public PacketDriver {
 public:
  ~CaptureDriver() override {
    std::map<int32_t, std::shared_ptr<Capture>> all;
    {
      std::lock_guard<std::mutex> lock(mapMutex_);
      all.swap(adapters_);
    }
    for (auto& [handle, capture] : all) capture->Shut();
  }

  void CloseAdapter(int32_t handle) override {
    std::shared_ptr<Capture> capture;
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
    std::shared_ptr<Capture> capture = Find(handle);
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
    std::shared_ptr<Capture> capture = Find(handle);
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
    std::shared_ptr<Capture> capture = Find(handle);
    // A read on a handle that is not open never completes, as on a closed adapter.
    if (!capture || !record) return;
    capture->QueueRead(record, done);
  }

  LinkState AdapterLink(int32_t handle) override {
    std::shared_ptr<Capture> capture = Find(handle);
    return capture ? capture->Link() : LinkState::kUnknown;
  }

  std::string LastError() const override {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return lastError_;
  }

 protected:
  // Enters an opened capture under the lowest free handle and returns the handle.
  int32_t Register(std::shared_ptr<Capture> capture) {
    std::lock_guard<std::mutex> lock(mapMutex_);
    int32_t handle = 1;
    while (adapters_.count(handle)) ++handle;
    adapters_[handle] = std::move(capture);
    return handle;
  }

  std::shared_ptr<Capture> Find(int32_t handle) {
    std::lock_guard<std::mutex> lock(mapMutex_);
    auto it = adapters_.find(handle);
    return it == adapters_.end() ? nullptr : it->second;
  }

  // The failure of an open: -1, with `error` kept.
  int32_t OpenFailed(const std::string& error) {
    SetError(error);
    return -1;
  }

  int Fail(const std::string& error) {
    SetError(error);
    return 1;
  }

  void SetError(const std::string& error) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    lastError_ = error;
  }

 private:
  std::mutex mapMutex_;
  std::map<int32_t, std::shared_ptr<Capture>> adapters_;
  mutable std::mutex errorMutex_;
  std::string lastError_;
};

}  // namespace qv
