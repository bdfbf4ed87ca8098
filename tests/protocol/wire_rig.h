// A test bench for the protocol on the virtual wire: a manual clock, the wire installed as
// the packet driver (behind a link that can refuse sends) with a packet port open on it, a
// device that answers as a good one does (each reply can be changed or swallowed by the
// test), and a frame builder. Sessions are made on the rig's port and clock.
//
//   WireRig rig;                           // port open on the wire
//   ProtocolEngine engine(rig.port, rig.clock);
//   TestDevice dev(kMacA, MakeRecord());   // answers under 0x0000
//   rig.wire.Attach(&dev);
//   dev.tamper = [](const FrameView& req, Bytes& reply) { return req.command() != CMD_RESET; };
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/identity_record.h"
#include "net/packet_port.h"
#include "platform/clock.h"
#include "platform/device_lock.h"
#include "platform/packet_driver.h"
#include "platform/scoped_install.h"
#include "protocol/frame.h"
#include "protocol/protocol_state.h"
#include "protocol/upgrade_engine.h"
#include "sim/virtual_wire.h"
#include "tests/image/image_builders.h"
#include "tests/support/recording_sleep_inhibitor.h"

namespace qv::test {

using Frame = std::vector<uint8_t>;

constexpr MacAddress kMacA = {0x0A, 0x4D, 0x71, 0x00, 0x00, 0x10};
constexpr MacAddress kMacB = {0x02, 0x12, 0x34, 0x56, 0x78, 0x9A};
constexpr MacAddress kMacC = {0x0A, 0x4D, 0x71, 0x00, 0x00, 0x02};

struct Header {
  uint16_t type = 0x0000;
  uint16_t command = 0;
  uint16_t seq = 0;
  uint16_t offset = 0;
  uint16_t segment = 0;
  uint16_t length = 0;
};

// A frame from `source` to `dest` with `h` and `data` after the header, padded with zeros to
// `frameLength` (0: to 64 bytes, or to the header and data when longer); a `frameLength`
// below that cuts the frame short.
inline Frame MakeFrame(const MacAddress& dest, const MacAddress& source, const Header& h,
                       const std::vector<uint8_t>& data = {}, size_t frameLength = 0) {
  FrameFields fields;
  fields.dest = dest;
  fields.source = source;
  fields.type = h.type;
  fields.command = h.command;
  fields.seq = h.seq;
  fields.offset = h.offset;
  fields.segment = h.segment;
  fields.length = h.length;
  Frame f = BuildFrame(fields, data.data(), data.size(), std::max(kShortFrameSize, frameLength));
  if (frameLength != 0) f.resize(frameLength);
  return f;
}

// The status word as the two data bytes of an acknowledgement.
inline std::vector<uint8_t> Status(uint16_t s) {
  return {static_cast<uint8_t>(s & 0xFF), static_cast<uint8_t>(s >> 8)};
}

// A progress display that keeps only the last report, for runs whose progress the test does
// not follow.
class NullDisplay : public ProgressDisplay {
 public:
  void ShowProgress(const TransferProgress& p) override { last = p; }
  std::optional<TransferProgress> last;
};

// A device that answers every command addressed to it (or broadcast) under `type`: the
// identity, acknowledgements with status 0, writes kept in a flash at segment * 16 + offset,
// verify status 1 when the block differs from the flash.
class TestDevice : public WireStation {
 public:
  TestDevice(const MacAddress& mac, const IdentityRecord& identity, uint16_t type = 0x0000)
      : mac(mac), identity(identity), type(type), flash(kFlashSize, 0xFF) {}

  void OnFrame(const uint8_t* bytes, size_t length, VirtualWire& wire) override {
    if (length < kHeaderSize) return;
    FrameView req(bytes, length);
    if (req.dest() != mac && req.dest() != kBroadcastMac) return;
    if (req.type() != type) return;
    received.emplace_back(bytes, bytes + length);
    Frame reply = Answer(req);
    if (tamper && !tamper(req, reply)) return;
    wire.Transmit(reply.data(), reply.size(), delayMs);
    if (twice) wire.Transmit(reply.data(), reply.size(), delayMs);
  }

  // Frames it received with `command`.
  std::vector<Frame> ReceivedOf(uint16_t command) const {
    std::vector<Frame> out;
    for (const Frame& f : received) {
      if (FrameView(f.data(), f.size()).command() == command) out.push_back(f);
    }
    return out;
  }

  std::vector<uint8_t> FlashAt(uint32_t linear, size_t n) const {
    return {flash.begin() + linear, flash.begin() + linear + n};
  }

  static constexpr size_t kFlashSize = 0x100000 + 0x10000;

  MacAddress mac;
  IdentityRecord identity;
  uint16_t type;
  std::vector<uint8_t> flash;
  uint32_t delayMs = 0;
  bool twice = false;  // each reply sent two times
  // Sees each request and the reply made for it; may change the reply, or return false to
  // stay silent.
  std::function<bool(const FrameView& request, Frame& reply)> tamper;
  std::vector<Frame> received;

 private:
  Frame Answer(const FrameView& req) {
    const MacAddress to = req.source();
    Header h{type, req.command(), 0, 0, 0, 0};
    switch (req.command()) {
      case CMD_IDENTIFY:
        h.length = kIdentitySize;
        return MakeFrame(to, mac, h, {identity.bytes.begin(), identity.bytes.end()});
      case CMD_RESET:
        return MakeFrame(to, mac, h, Status(0));
      default:
        break;
    }
    h.seq = req.seq();
    h.length = 2;
    uint16_t status = 0;
    if (req.command() == CMD_WRITE || req.command() == CMD_VERIFY) {
      h.offset = req.offset();
      h.segment = req.segment();
      const size_t at = static_cast<size_t>(req.segment()) * 16 + req.offset();
      const size_t n = std::min<size_t>(req.dataLength(), req.length() - kHeaderSize);
      if (req.command() == CMD_WRITE) {
        std::copy_n(req.data(), n, flash.begin() + at);
      } else if (!std::equal(req.data(), req.data() + n, flash.begin() + at)) {
        status = 1;
      }
    }
    return MakeFrame(to, mac, h, Status(status));
  }
};

// Anything on the wire, as a function.
class LambdaStation : public WireStation {
 public:
  explicit LambdaStation(std::function<void(const FrameView&, VirtualWire&)> fn)
      : fn_(std::move(fn)) {}
  void OnFrame(const uint8_t* bytes, size_t length, VirtualWire& wire) override {
    if (length >= kHeaderSize) fn_(FrameView(bytes, length), wire);
  }

 private:
  std::function<void(const FrameView&, VirtualWire&)> fn_;
};

// An image of `size` bytes of a counting pattern with its header at offset 0 (when it fits)
// naming `codeSegment`.
inline std::vector<uint8_t> MakeUpgradeImage(size_t size, uint16_t codeSegment = 0x1000) {
  std::vector<uint8_t> image(size);
  for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 256);
  IdentityRecord rec = MakeRecord();
  rec.SetU16(kCodeSegment, codeSegment);
  if (size >= 70) PutHeader(image, 0, rec);
  return image;
}

// The wire as the system's send path sees it: while refusals are scripted, a send is
// refused as the link's fault and never reaches the wire; everything else passes through.
class RefusingLink final : public PacketDriver {
 public:
  explicit RefusingLink(VirtualWire& wire) : wire_(wire) {}

  // Refuses the next `count` sends (-1: every later send; 0: none).
  void RefuseSends(int count) { refuseLeft_ = count; }
  // Sends refused so far.
  int Refused() const { return refused_; }

  int32_t OpenAdapter(const std::string& name) override { return wire_.OpenAdapter(name); }
  void CloseAdapter(int32_t handle) override { wire_.CloseAdapter(handle); }
  int MakeRequest(int32_t handle, AdapterRequest& request, Event* done) override {
    return wire_.MakeRequest(handle, request, done);
  }
  int PacketSend(int32_t handle, const uint8_t* frame, uint32_t length, Event* sent) override {
    if (refuseLeft_ != 0) {
      if (refuseLeft_ > 0) --refuseLeft_;
      ++refused_;
      return kPacketSendLinkFault;
    }
    return wire_.PacketSend(handle, frame, length, sent);
  }
  void PacketRead(int32_t handle, PacketRecord* record, Event* done) override {
    wire_.PacketRead(handle, record, done);
  }
  std::string LastError() const override {
    return refused_ ? std::string("vwire0: network is down") : wire_.LastError();
  }

 private:
  VirtualWire& wire_;
  int refuseLeft_ = 0;
  int refused_ = 0;
};

// The clock, the wire and a port open on it, with reception started.
class WireRig {
 public:
  explicit WireRig(uint32_t start = 1000) : clock(start), wire(clock) {
    PacketDriver::Install(&link);
    EXPECT_NE(port.OpenAdapter(VirtualWire::kAdapterName), -1);
    EXPECT_EQ(port.CreateRequestEvent(), kRequestEventOk);
    EXPECT_EQ(port.StartReception(), kReceptionOk);
  }
  ~WireRig() {
    // The adapter goes while its driver is still installed.
    port.ClosePort();
    port.CloseRequestEvent();
    PacketDriver::Install(nullptr);
  }
  WireRig(const WireRig&) = delete;
  WireRig& operator=(const WireRig&) = delete;

  // Frames the port sent with `command`, with their send ticks.
  std::vector<VirtualWire::SentFrame> SentOf(uint16_t command) const {
    std::vector<VirtualWire::SentFrame> out;
    for (auto& s : wire.SentFrames()) {
      if (FrameView(s.bytes.data(), s.bytes.size()).command() == command) out.push_back(s);
    }
    return out;
  }
  // Sends `f` toward the port as if a device had, `delayMs` from now.
  void Deliver(const Frame& f, uint32_t delayMs = 0) { wire.Transmit(f.data(), f.size(), delayMs); }
  MacAddress PortMac() const { return wire.PortMac(); }

  ManualClock clock;
  VirtualWire wire;
  RefusingLink link{wire};
  PacketPort port{clock};
  // Sessions hold off sleep: the rig's runs ask this recorder, never the system.
  RecordingSleepInhibitor sleepLocks;
  ScopedSleepInhibitor scopedSleepLocks{&sleepLocks};
  // The rig's devices are the test's alone: their locks never touch the system's folder.
  std::unique_ptr<DeviceLocks> deviceLocks = MakeProcessDeviceLocks();
  ScopedInstall<DeviceLocks> scopedDeviceLocks{deviceLocks.get()};
};

}  // namespace qv::test
