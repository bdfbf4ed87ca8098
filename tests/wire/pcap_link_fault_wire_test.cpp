// The system's packet driver through faults of the link, with a reader thread and pumped by the
// test: the interface taken down and up, the far end down, and the interface deleted and made
// again under the same name. Sends in the meantime report the link fault and the driver says
// what became of the link; the capture, its filter and its queued reads carry on.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/packet_driver_pcap.h"
#include "tests/wire/wire_helpers.h"

namespace qv {
namespace {

constexpr MacAddress kNewMacA = {0x02, 0x51, 0x56, 0x00, 0x00, 0x1a};

int SetFilter(PacketDriver& driver, int32_t handle, uint32_t bits) {
  AdapterRequest request;
  request.requestType = kRequestSet;
  request.oid = kOidGenCurrentPacketFilter;
  request.buffer = &bits;
  request.bufferLength = 4;
  return driver.MakeRequest(handle, request, nullptr);
}

std::string Ip(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"ip"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string out;
  if (RunCommand(argv, &out) != 0) return "ip failed: " + out;
  return "";
}

bool Contains(const std::vector<Bytes>& frames, const Bytes& frame) {
  return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

class PcapLinkFaultWireTest : public WireTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    WireTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    std::string error;
    own_ = MakePcapPacketDriver({.readerThread = GetParam()});
    peer_ = MakePcapPacketDriver({.promiscuous = true});
    a_ = OpenInNetns(*own_, wire().nsA, wire().ifA, &error);
    ASSERT_GE(a_, 0) << error;
    b_ = OpenInNetns(*peer_, wire().nsB, wire().ifB, &error);
    ASSERT_GE(b_, 0) << error;
    ASSERT_EQ(SetFilter(*own_, a_, kPacketTypeDirected | kPacketTypeBroadcast), 0)
        << own_->LastError();
    ASSERT_EQ(SetFilter(*peer_, b_, kPacketTypePromiscuous), 0) << peer_->LastError();
    atB_ = std::make_unique<Receiver>(*peer_, b_);
  }
  void TearDown() override {
    atB_.reset();
    own_.reset();
    peer_.reset();
  }

  Bytes Tagged(const MacAddress& dest, const MacAddress& source, const char* tag) {
    return BuildFrame(dest, source, 0x8888, Bytes(tag, tag + std::strlen(tag)), 64);
  }
  int SendFromA(const Bytes& f) { return own_->PacketSend(a_, f.data(), f.size(), nullptr); }

  // Collects at `receiver` until `frame` has come, sending `frame` from `driver`'s `handle`
  // every 100 ms: the wire needs a moment to come back, and sends fail until it has.
  static bool SendUntilSeen(Receiver& receiver, PacketDriver& driver, int32_t handle,
                            const Bytes& frame, const Bytes& alsoSend = {}) {
    auto next = std::chrono::steady_clock::now();
    return receiver.CollectUntil([&](const std::vector<Bytes>& got) {
      if (Contains(got, frame)) return true;
      if (std::chrono::steady_clock::now() >= next) {
        if (!alsoSend.empty()) driver.PacketSend(handle, alsoSend.data(), alsoSend.size(), nullptr);
        driver.PacketSend(handle, frame.data(), frame.size(), nullptr);
        next += std::chrono::milliseconds(100);
      }
      return false;
    });
  }

  std::unique_ptr<PacketDriver> own_, peer_;
  int32_t a_ = -1, b_ = -1;
  std::unique_ptr<Receiver> atB_;
};

TEST_P(PcapLinkFaultWireTest, CaptureGoesOnAfterTheInterfaceGoesDownAndUp) {
  Receiver atA(*own_, a_);
  const Bytes before = Tagged(kBroadcastMac, wire().macB, "before");
  ASSERT_TRUE(SendUntilSeen(atA, *peer_, b_, before));

  ASSERT_EQ(Ip({"-n", wire().nsA, "link", "set", wire().ifA, "down"}), "");
  EXPECT_EQ(SendFromA(Tagged(wire().macB, wire().macA, "while down")), kPacketSendLinkFault);
  EXPECT_EQ(own_->AdapterLink(a_), LinkState::kDown);
  ASSERT_EQ(Ip({"-n", wire().nsA, "link", "set", wire().ifA, "up"}), "");

  const Bytes after = Tagged(wire().macA, wire().macB, "after");
  EXPECT_TRUE(SendUntilSeen(atA, *peer_, b_, after));
  EXPECT_TRUE(SendUntilSeen(*atB_, *own_, a_, Tagged(wire().macB, wire().macA, "back")));
  EXPECT_EQ(own_->AdapterLink(a_), LinkState::kUp);
}

// The far end down: the kernel takes the PC's frames without a word and drops them, so only
// the carrier tells. No send goes through until it is back; then they do again.
TEST_P(PcapLinkFaultWireTest, NoCarrierWhileTheFarEndIsDownRefusesSendsUntilItIsBack) {
  ASSERT_TRUE(SendUntilSeen(*atB_, *own_, a_, Tagged(wire().macB, wire().macA, "before")));
  ASSERT_EQ(Ip({"-n", wire().nsB, "link", "set", wire().ifB, "down"}), "");
  // The kernel's message may take a moment; within it a send still looks fine.
  int rc = 0;
  for (int i = 0; i < 100 && rc != kPacketSendLinkFault; ++i) {
    rc = SendFromA(Tagged(wire().macB, wire().macA, "no carrier"));
    if (rc != kPacketSendLinkFault) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(rc, kPacketSendLinkFault);
  EXPECT_NE(own_->LastError().find("no carrier"), std::string::npos) << own_->LastError();
  EXPECT_EQ(own_->AdapterLink(a_), LinkState::kDown);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(SendFromA(Tagged(wire().macB, wire().macA, "still none")), kPacketSendLinkFault);
  }
  ASSERT_EQ(Ip({"-n", wire().nsB, "link", "set", wire().ifB, "up"}), "");
  EXPECT_TRUE(SendUntilSeen(*atB_, *own_, a_, Tagged(wire().macB, wire().macA, "back")));
  EXPECT_EQ(own_->AdapterLink(a_), LinkState::kUp);
}

TEST_P(PcapLinkFaultWireTest, ReopensAnInterfaceDeletedAndMadeAgainWithItsFilterAndReads) {
  // Directed frames only, so the filter must follow the new interface's address.
  ASSERT_EQ(SetFilter(*own_, a_, kPacketTypeDirected), 0) << own_->LastError();
  Receiver atA(*own_, a_);
  ASSERT_TRUE(SendUntilSeen(atA, *peer_, b_, Tagged(wire().macA, wire().macB, "before")));

  // Deleting one end of a veth pair deletes both.
  ASSERT_EQ(Ip({"-n", wire().nsA, "link", "del", wire().ifA}), "");
  EXPECT_EQ(SendFromA(Tagged(wire().macB, wire().macA, "while gone")), kPacketSendLinkFault);
  EXPECT_EQ(own_->AdapterLink(a_), LinkState::kGone);
  // Opens tried while there is no interface fail quietly: pumped here, on the reader
  // thread otherwise.
  if (!own_->PumpReads(a_, 600)) std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(SendFromA(Tagged(wire().macB, wire().macA, "still gone")), kPacketSendLinkFault);

  ASSERT_EQ(Ip({"-n", wire().nsA, "link", "add", wire().ifA, "address", FormatMac(kNewMacA), "type",
                "veth", "peer", "name", wire().ifB, "address", FormatMac(wire().macB), "netns",
                wire().nsB}),
            "");
  ASSERT_EQ(Ip({"-n", wire().nsA, "link", "set", wire().ifA, "up"}), "");
  ASSERT_EQ(Ip({"-n", wire().nsB, "link", "set", wire().ifB, "up"}), "");

  const Bytes toOld = Tagged(wire().macA, wire().macB, "to the old address");
  const Bytes toNew = Tagged(kNewMacA, wire().macB, "to the new address");
  ASSERT_TRUE(SendUntilSeen(atA, *peer_, b_, toNew, toOld));
  EXPECT_FALSE(Contains(atA.frames(), toOld));

  uint8_t address[32] = {};
  AdapterRequest query;
  query.oid = kOid8023CurrentAddress;
  query.buffer = address;
  query.bufferLength = sizeof address;
  ASSERT_EQ(own_->MakeRequest(a_, query, nullptr), 0) << own_->LastError();
  EXPECT_EQ(0, std::memcmp(address, kNewMacA.data(), 6));
  EXPECT_TRUE(SendUntilSeen(*atB_, *own_, a_, Tagged(wire().macB, kNewMacA, "back")));
}

INSTANTIATE_TEST_SUITE_P(ReaderModes, PcapLinkFaultWireTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Thread" : "Pumped"; });

}  // namespace
}  // namespace qv
