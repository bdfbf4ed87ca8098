// The packet-filter rule, both as the expression libpcap compiles (Windows) and as the
// program written by hand for the kernel's socket (Linux), run over frames built here, so
// that what each bit lets through is checked without an interface, and the two agree.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <vector>

#include "platform/bpf_filter.h"
#include "platform/packet_driver.h"
#include "platform/pcap_filter.h"

namespace qv {
namespace {

constexpr MacAddress kOwn = {0x02, 0x00, 0x00, 0x00, 0x00, 0x0a};
constexpr MacAddress kOther = {0x02, 0x00, 0x00, 0x00, 0x00, 0x0b};
constexpr MacAddress kMulticast = {0x01, 0x00, 0x5e, 0x00, 0x00, 0x01};
// Own's last four bytes under other first two: the address is compared in two parts.
constexpr MacAddress kOwnTail = {0x06, 0x00, 0x00, 0x00, 0x00, 0x0a};

std::vector<uint8_t> Frame(const MacAddress& dest, uint8_t type0, uint8_t type1,
                           size_t length = 64) {
  std::vector<uint8_t> f(length, 0);
  std::copy(dest.begin(), dest.end(), f.begin());
  std::copy(kOther.begin(), kOther.end(), f.begin() + 6);
  f[12] = type0;
  f[13] = type1;
  return f;
}

// True when the expression for `bits` passes `frame` (false when nothing may pass).
bool ExpressionPasses(uint32_t bits, const std::vector<uint8_t>& frame) {
  std::optional<std::string> expr = PacketFilterExpression(bits, kOwn);
  if (!expr) return false;
  pcap_t* dead = pcap_open_dead(DLT_EN10MB, 65535);
  struct bpf_program program;
  EXPECT_EQ(pcap_compile(dead, &program, expr->c_str(), 1, PCAP_NETMASK_UNKNOWN), 0)
      << *expr << ": " << pcap_geterr(dead);
  struct pcap_pkthdr header = {};
  header.caplen = header.len = static_cast<uint32_t>(frame.size());
  bool pass = pcap_offline_filter(&program, &header, frame.data()) != 0;
  pcap_freecode(&program);
  pcap_close(dead);
  return pass;
}

// True when the hand-written program for `bits` passes `frame`; it must cut nothing below
// the read's capacity.
bool ProgramPasses(uint32_t bits, const std::vector<uint8_t>& frame) {
  std::vector<BpfInstruction> code = PacketFilterProgram(bits, kOwn, kFrameCapacity);
  std::vector<struct bpf_insn> insns;
  for (const BpfInstruction& i : code) insns.push_back({i.code, i.jt, i.jf, i.k});
  struct bpf_program program = {static_cast<u_int>(insns.size()), insns.data()};
  struct pcap_pkthdr header = {};
  header.caplen = header.len = static_cast<uint32_t>(frame.size());
  const int result = pcap_offline_filter(&program, &header, frame.data());
  EXPECT_TRUE(result == 0 || result == static_cast<int>(kFrameCapacity)) << result;
  return result != 0;
}

// Both forms of the rule, which must agree.
bool Passes(uint32_t bits, const std::vector<uint8_t>& frame) {
  const bool expression = ExpressionPasses(bits, frame);
  EXPECT_EQ(ProgramPasses(bits, frame), expression) << "bits " << bits;
  return expression;
}

TEST(PacketFilterTest, DeliversExactlyWhatTheBitsAskFor) {
  constexpr uint32_t kDirected = kPacketTypeDirected;
  constexpr uint32_t kBoth = kPacketTypeDirected | kPacketTypeBroadcast;
  constexpr uint32_t kAll = kPacketTypePromiscuous;
  struct Case {
    const char* what;
    std::vector<uint8_t> frame;
    bool directed, both, broadcastOnly, promiscuous, none;
  };
  const Case cases[] = {
      {"to own, type 8888", Frame(kOwn, 0x88, 0x88), true, true, false, true, false},
      // 0x0000 reads as an 802.3 length: it must still pass by address alone.
      {"to own, type 0000", Frame(kOwn, 0x00, 0x00), true, true, false, true, false},
      {"to own, 25 bytes", Frame(kOwn, 0x88, 0x88, 25), true, true, false, true, false},
      {"broadcast", Frame(kBroadcastMac, 0x00, 0x00), false, true, true, true, false},
      {"broadcast, type 8888", Frame(kBroadcastMac, 0x88, 0x88), false, true, true, true, false},
      // Other protocols pass only in promiscuous mode, whoever they are for.
      {"broadcast ARP", Frame(kBroadcastMac, 0x08, 0x06), false, false, false, true, false},
      {"to own, IPv4", Frame(kOwn, 0x08, 0x00), false, false, false, true, false},
      {"to own, type 8889", Frame(kOwn, 0x88, 0x89), false, false, false, true, false},
      {"to another MAC", Frame(kOther, 0x88, 0x88), false, false, false, true, false},
      {"to own's tail only", Frame(kOwnTail, 0x88, 0x88), false, false, false, true, false},
      {"multicast", Frame(kMulticast, 0x08, 0x00), false, false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Passes(kDirected, c.frame), c.directed);
    EXPECT_EQ(Passes(kBoth, c.frame), c.both);
    EXPECT_EQ(Passes(kPacketTypeBroadcast, c.frame), c.broadcastOnly);
    EXPECT_EQ(Passes(kAll, c.frame), c.promiscuous);
    EXPECT_EQ(Passes(kAll | kBoth, c.frame), c.promiscuous);
    EXPECT_EQ(Passes(0, c.frame), c.none);
  }
}

TEST(PacketFilterTest, UnknownBitsAloneLetNothingThrough) {
  // Multicast (0x2) and all-multicast (0x4) are not offered: asking only for them passes nothing.
  EXPECT_FALSE(PacketFilterExpression(0x2 | 0x4, kOwn).has_value());
  EXPECT_FALSE(ProgramPasses(0x2 | 0x4, Frame(kOwn, 0x88, 0x88)));
}

}  // namespace
}  // namespace qv
