// The packet-driver layer: raw access to one network adapter, shaped by the calls the
// packet port makes.
//
// A driver opens adapters by name, answers three information requests synchronously, sends
// one frame per call and completes queued reads in the background: each completion stores
// one frame and its length in the read's PacketRecord and signals the read's event. A
// PacketRecord and its event belong to the driver from PacketRead until that signal.
// Backends: libpcap on a named interface (packet_driver_pcap.h), and above this layer the
// emulator's in-process virtual wire (sim/virtual_wire.h) and a scripted fake for tests
// (tests/support). The process-wide driver is
// reached through PacketDriver::Current().
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/link_state.h"

namespace qv {

class Event;

// Information requests the port makes.
constexpr uint32_t kOidGenMediaInUse = 0x00010104;           // query, 4 bytes: medium code
constexpr uint32_t kOidGenCurrentPacketFilter = 0x0001010E;  // set, 4 bytes: filter bits
constexpr uint32_t kOid8023CurrentAddress = 0x01010102;      // query, 32 bytes: first 6 = MAC
constexpr uint32_t kRequestQuery = 0;
constexpr uint32_t kRequestSet = 1;

constexpr int32_t kMedium8023 = 0;
constexpr uint32_t kPacketTypeDirected = 0x00000001;
constexpr uint32_t kPacketTypeBroadcast = 0x00000008;
constexpr uint32_t kPacketTypePromiscuous = 0x00000020;

// PacketSend's result for a frame the link refused (interface down, without carrier, gone).
constexpr int kPacketSendLinkFault = 2;
// PacketSend's result for a frame the system dropped for now (its send queue full).
constexpr int kPacketSendDropped = 3;

// The largest frame a read stores; longer frames are cut to this length.
constexpr uint32_t kFrameCapacity = 15140;

// An information request: the type and query/set information of the request.
struct AdapterRequest {
  uint32_t requestType = kRequestQuery;
  uint32_t oid = 0;
  void* buffer = nullptr;
  uint32_t bufferLength = 0;
  uint32_t bytesDone = 0;    // bytes written or read, set by the driver
  uint32_t bytesNeeded = 0;  // set by the driver when the buffer is too small
};

// Where a queued read stores its frame.
struct PacketRecord {
  uint32_t frameLength = 0;  // bytes stored in frameData
  uint32_t capacity = kFrameCapacity;
  std::array<uint8_t, kFrameCapacity> frameData{};
};

class PacketDriver {
 public:
  PacketDriver() = default;
  PacketDriver(const PacketDriver&) = delete;
  PacketDriver& operator=(const PacketDriver&) = delete;
  virtual ~PacketDriver() = default;

  // Opens the named adapter; returns a handle, or -1 (LastError() then says why).
  virtual int32_t OpenAdapter(const std::string& name) = 0;
  // Closes a handle; unknown handles are ignored.
  virtual void CloseAdapter(int32_t handle) = 0;
  // Carries out `request` before returning; `done` is signalled on completion. 0 on success.
  virtual int MakeRequest(int32_t handle, AdapterRequest& request, Event* done) = 0;
  // Sends `length` bytes as one frame. 0 on success; kPacketSendLinkFault when the link is
  // down or gone (a frame for a link without carrier is not sent), which a later send may
  // not meet; kPacketSendDropped when the system dropped it for now; any other nonzero value
  // for other failures. `sent` may be signalled; nobody waits.
  virtual int PacketSend(int32_t handle, const uint8_t* frame, uint32_t length, Event* sent) = 0;
  // Queues a read; returns at once. A later completion fills `record` and signals `done`.
  virtual void PacketRead(int32_t handle, PacketRecord* record, Event* done) = 0;
  // Waits at most `timeoutMs` for frames on `handle` and completes queued reads with every
  // frame that has arrived, oldest first, on the caller's thread. Returns false, having done
  // nothing, when this backend completes reads on its own threads or `handle` is not open:
  // the caller then waits on the reads' events instead. After a true, look at the events
  // with a wait of 0 ms: the reads are complete already.
  virtual bool PumpReads(int32_t handle, uint32_t timeoutMs) {
    (void)handle;
    (void)timeoutMs;
    return false;
  }
  // The text of the last failure (libpcap's error text, for instance); empty if none.
  virtual std::string LastError() const = 0;
  // The link of the adapter open under `handle` as the system has it; kUnknown when this
  // backend does not watch it or the handle is not open.
  virtual LinkState AdapterLink(int32_t handle) {
    (void)handle;
    return LinkState::kUnknown;
  }

  // The process-wide driver. Before any Install it is a driver that opens nothing.
  static PacketDriver& Current();
  // Installs `driver` (not owned); nullptr restores the driver that opens nothing.
  static void Install(PacketDriver* driver);
};

// Forwards every call to a target; derive and override the calls to break.
class PacketDriverWrapper : public PacketDriver {
 public:
  explicit PacketDriverWrapper(PacketDriver& target) : target_(target) {}
  int32_t OpenAdapter(const std::string& name) override { return target_.OpenAdapter(name); }
  void CloseAdapter(int32_t handle) override { target_.CloseAdapter(handle); }
  int MakeRequest(int32_t handle, AdapterRequest& request, Event* done) override {
    return target_.MakeRequest(handle, request, done);
  }
  int PacketSend(int32_t handle, const uint8_t* frame, uint32_t length, Event* sent) override {
    return target_.PacketSend(handle, frame, length, sent);
  }
  void PacketRead(int32_t handle, PacketRecord* record, Event* done) override {
    target_.PacketRead(handle, record, done);
  }
  bool PumpReads(int32_t handle, uint32_t timeoutMs) override {
    return target_.PumpReads(handle, timeoutMs);
  }
  std::string LastError() const override { return target_.LastError(); }
  LinkState AdapterLink(int32_t handle) override { return target_.AdapterLink(handle); }

 protected:
  PacketDriver& target() { return target_; }

 private:
  PacketDriver& target_;
};

// Strips a leading "\Device\" from an adapter name, giving the interface name.
std::string InterfaceNameFromAdapterName(const std::string& adapterName);

}  // namespace qv
