// The opener quorvel-wire as the programs start it, with a socket pair on its standard
// output: what it refuses before anything else, the status it answers, the frames it relays
// each way on a veth pair and those it keeps out, its end; and the refusals read back from a
// driver's text.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/packet_socket.h"
#include "platform/wire_opener.h"
#include "tests/support/netns.h"

namespace qv {
namespace {

// A running opener: our end of its standard output, its pid.
struct Opener {
  int fd = -1;
  pid_t pid = -1;
  // Its exit status once it ended (-1 if not normally), our end closed first.
  int Wait() {
    if (fd >= 0) close(fd);
    fd = -1;
    return Exit();
  }
  // The same, our end left open.
  int Exit() {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~Opener() { Wait(); }
};

// Starts `argv` in the calling thread's namespace with an end of a socket pair of `type`
// as its standard output (none: descriptor 1 closed).
void Start(Opener& o, const std::vector<std::string>& argv, int type = SOCK_SEQPACKET) {
  int pair[2] = {-1, -1};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (type == 0) {
    posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
  } else {
    ASSERT_EQ(socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, pair), 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  ASSERT_EQ(posix_spawnp(&o.pid, args[0], &actions, nullptr, args.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  if (pair[1] >= 0) close(pair[1]);
  o.fd = pair[0];
}

// The next datagram within `ms`; empty when none came (or the pair closed).
std::vector<uint8_t> Next(int fd, int ms = 2000) {
  struct pollfd p = {fd, POLLIN, 0};
  std::vector<uint8_t> bytes(2048);
  if (poll(&p, 1, ms) <= 0) return {};
  const ssize_t n = recv(fd, bytes.data(), bytes.size(), MSG_DONTWAIT);
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

int StatusError(const std::vector<uint8_t>& message) {
  if (message.size() != kWireStatusBytes) return -1;
  int32_t err;
  std::memcpy(&err, message.data(), sizeof err);
  return err;
}

std::vector<uint8_t> Frame(const MacAddress& dest, const MacAddress& source, uint16_t type,
                           size_t length = 64) {
  std::vector<uint8_t> f(length, 0x5a);
  std::copy(dest.begin(), dest.end(), f.begin());
  std::copy(source.begin(), source.end(), f.begin() + 6);
  f[12] = static_cast<uint8_t>(type >> 8);
  f[13] = static_cast<uint8_t>(type);
  return f;
}

class WireOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root: the built opener holds no capability";
  }
};

TEST_F(WireOpenerTest, RefusesAStandardOutputThatIsNoSocketPair) {
  // Closed (then /dev/null), a stream pair, a datagram pair: status 2 before any socket.
  const int types[] = {0, SOCK_STREAM, SOCK_DGRAM};
  for (int type : types) {
    SCOPED_TRACE(type);
    Opener o;
    Start(o, {QV_WIRE_OPENER_PATH, "lo"}, type);
    EXPECT_EQ(o.Exit(), 2);
    if (o.fd >= 0) {
      EXPECT_TRUE(Next(o.fd, 0).empty());
    }
  }
}

class WireOpenerNetnsTest : public WireOpenerTest {
 protected:
  void SetUp() override {
    WireOpenerTest::SetUp();
    if (IsSkipped()) return;
    QV_SKIP_WITHOUT_NETNS(NetnsUnavailableReason());
    RemoveStaleNetns("wo");
    std::string error;
    pair_ = NetnsPair::Create(UniqueVethPair("wo"), error);
    ASSERT_TRUE(pair_) << error;
  }
  const VethPairConfig& cfg() const { return pair_->config(); }
  // Starts the opener for `ifname` inside namespace A.
  void StartInA(Opener& o, const std::vector<std::string>& argv) {
    ScopedNetns in(cfg().nsA);
    ASSERT_TRUE(in.ok()) << in.error();
    Start(o, argv);
  }
  std::unique_ptr<NetnsPair> pair_;
};

TEST_F(WireOpenerNetnsTest, AnswersItsStatusFirstAndEndsOnARefusal) {
  struct Case {
    std::vector<std::string> args;
    int err;
  };
  const std::string opener = QV_WIRE_OPENER_PATH;
  const Case cases[] = {
      {{opener}, EINVAL},
      {{opener, ""}, EINVAL},
      {{opener, "qvabcdefghijklmn"}, EINVAL},  // IFNAMSIZ and more
      {{opener, "qvnosuch0"}, ENODEV},
      {{opener, "lo"}, EMEDIUMTYPE},  // no Ethernet: the loopback's traffic stays out of reach
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] : "(none)");
    Opener o;
    StartInA(o, c.args);
    EXPECT_EQ(StatusError(Next(o.fd)), c.err);
    EXPECT_EQ(o.Wait(), 1);
  }
  // A copy holds no capability, whatever the built file was granted.
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("qv-opener-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  const std::filesystem::path copy = folder / kWireOpenerName;
  std::filesystem::copy_file(opener, copy, std::filesystem::copy_options::overwrite_existing);
  Opener o;
  StartInA(o, {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", copy.string(),
               cfg().ifA});
  EXPECT_EQ(StatusError(Next(o.fd)), EPERM);
  EXPECT_EQ(o.Wait(), 1);
  std::filesystem::remove_all(folder);
}

TEST_F(WireOpenerNetnsTest, RelaysTheUpgradesFramesOnlyAndEndsWhenTheInterfaceGoes) {
  Opener o;
  StartInA(o, {QV_WIRE_OPENER_PATH, cfg().ifA});
  const std::vector<uint8_t> first = Next(o.fd);
  ASSERT_EQ(StatusError(first), 0);
  EXPECT_TRUE(std::equal(cfg().macA.begin(), cfg().macA.end(), first.begin() + 4));
  // Bound, it holds no capability.
  std::ifstream status("/proc/" + std::to_string(o.pid) + "/status");
  std::string line, caps;
  while (std::getline(status, line)) {
    if (line.rfind("CapPrm:", 0) == 0 || line.rfind("CapEff:", 0) == 0) caps += line + "\n";
  }
  EXPECT_EQ(caps, "CapPrm:\t0000000000000000\nCapEff:\t0000000000000000\n");

  // The other end of the wire, as root.
  int b = -1;
  {
    ScopedNetns in(cfg().nsB);
    ASSERT_TRUE(in.ok()) << in.error();
    b = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(ETH_P_ALL));
  }
  ASSERT_GE(b, 0) << std::strerror(errno);
  struct sockaddr_ll where = {};
  where.sll_family = AF_PACKET;
  where.sll_protocol = htons(ETH_P_ALL);
  {
    ScopedNetns in(cfg().nsB);
    where.sll_ifindex = static_cast<int>(if_nametoindex(cfg().ifB.c_str()));
  }
  ASSERT_EQ(bind(b, reinterpret_cast<struct sockaddr*>(&where), sizeof where), 0);
  const MacAddress other = {0x02, 0xde, 0xad, 0xbe, 0xef, 0x01};
  const MacAddress multicast = {0x01, 0x00, 0x5e, 0x00, 0x00, 0x01};

  // In: the protocol's types to the own address or broadcast, nothing else.
  const std::vector<uint8_t> in[] = {
      Frame(cfg().macA, cfg().macB, 0x0800), Frame(kBroadcastMac, cfg().macB, 0x0806),
      Frame(other, cfg().macB, 0x8888),      Frame(multicast, cfg().macB, 0x0000),
      Frame(cfg().macA, cfg().macB, 0x8888), Frame(kBroadcastMac, cfg().macB, 0x0000),
  };
  for (const auto& f : in) ASSERT_EQ(send(b, f.data(), f.size(), 0), 64);
  EXPECT_EQ(Next(o.fd), in[4]);
  EXPECT_EQ(Next(o.fd), in[5]);
  EXPECT_TRUE(Next(o.fd, 300).empty());

  // Out: the protocol's types from the own address, 24 to 1514 bytes, nothing else.
  const std::vector<uint8_t> out[] = {
      Frame(kBroadcastMac, other, 0x8888),       Frame(kBroadcastMac, cfg().macA, 0x0800),
      Frame(kBroadcastMac, cfg().macA, 0x0806),  Frame(cfg().macB, cfg().macA, 0x8888, 23),
      Frame(cfg().macB, cfg().macA, 0x0000, 24), Frame(cfg().macB, cfg().macA, 0x8888, 1514),
  };
  for (const auto& f : out) ASSERT_EQ(send(o.fd, f.data(), f.size(), 0), ssize_t(f.size()));
  std::vector<std::vector<uint8_t>> seen;
  for (std::vector<uint8_t> f = Next(b); !f.empty(); f = Next(b, 300)) {
    if (std::equal(cfg().macA.begin(), cfg().macA.end(), f.begin() + 6)) seen.push_back(f);
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], out[4]);
  EXPECT_EQ(seen[1], out[5]);
  close(b);

  // Down is not gone; gone (here deleted and made again with the same index) is its last
  // word.
  ASSERT_EQ(RunInNetns(cfg().nsA, {"ip", "link", "set", cfg().ifA, "down"}), 0);
  EXPECT_TRUE(Next(o.fd, 300).empty());
  std::string index;
  ASSERT_EQ(RunInNetns(cfg().nsA, {"cat", "/sys/class/net/" + cfg().ifA + "/ifindex"}, &index), 0);
  ASSERT_EQ(RunInNetns(cfg().nsA, {"ip", "link", "del", cfg().ifA}), 0);
  // Back under its name and index, as a new interface: the socket is bound to nothing.
  ASSERT_EQ(RunInNetns(cfg().nsA,
                       {"ip", "link", "add", cfg().ifA, "index", index.substr(0, index.find('\n')),
                        "type", "veth", "peer", "name", cfg().ifA + "p"}),
            0);
  // Its error was taken at the link's going down: the next send finds it gone.
  ASSERT_EQ(send(o.fd, out[4].data(), out[4].size(), 0), 24);
  EXPECT_EQ(StatusError(Next(o.fd)), ENODEV);
  EXPECT_EQ(o.Wait(), 0);
}

TEST_F(WireOpenerNetnsTest, EndsWhenTheProgramsEndCloses) {
  Opener o;
  StartInA(o, {QV_WIRE_OPENER_PATH, cfg().ifA});
  ASSERT_EQ(StatusError(Next(o.fd)), 0);
  EXPECT_EQ(o.Wait(), 0);
}

TEST(WireOpenerRefusalTest, RefusalsAreReadBackFromTheDriversText) {
  struct Case {
    std::string text;
    WireRefusal refusal;
  };
  const Case cases[] = {
      {std::string("eth0: ") + kOpenerNotAllowedText + " /x/quorvel-wire (Permission denied)",
       WireRefusal::kNotInGroup},
      {std::string("eth0: ") + kNoRawCapabilityText + ": /x/quorvel-wire holds no cap_net_raw",
       WireRefusal::kNoCapability},
      {"eth0: No such device", WireRefusal::kNone},
      {"", WireRefusal::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WireRefusalOf(c.text), c.refusal);
  }
}

}  // namespace
}  // namespace qv
