// veltra-sim on a real wire: a veth pair between two namespaces that this test makes and
// removes; the program serves one end, the test speaks the protocol on the other.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/packet_driver_pcap.h"
#include "tests/image/image_builders.h"
#include "tests/sim/sim_frames.h"
#include "tests/support/netns.h"

extern char** environ;

namespace qv {
namespace {

using test::Build;
using test::Bytes;
using test::Req;

std::string SimPath() {
  const char* dir = std::getenv("QV_BUILD_DIR");
  return std::string(dir ? dir : ".") + "/sim/veltra-sim";
}

// A child process, sent SIGTERM and reaped when destroyed.
class Child {
 public:
  explicit Child(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) pid_ = -1;
  }
  ~Child() { Stop(); }
  // Sends SIGTERM and returns the exit status (-1 when it did not exit normally).
  int Stop() {
    if (pid_ <= 0) return status_;
    kill(pid_, SIGTERM);
    int st = 0;
    waitpid(pid_, &st, 0);
    pid_ = -1;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return status_;
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// The tool's end: a capture opened inside namespace A, asking and waiting for one reply.
class ToolEnd {
 public:
  ToolEnd(const VethPairConfig& c) : config_(c) {
    ScopedNetns in(c.nsA);
    handle_ = driver_->OpenAdapter(c.ifA);
    uint32_t filter = kPacketTypeDirected | kPacketTypeBroadcast;
    AdapterRequest req{kRequestSet, kOidGenCurrentPacketFilter, &filter, 4};
    if (handle_ >= 0 && driver_->MakeRequest(handle_, req, nullptr) != 0) handle_ = -1;
    done_ = EventSystem::Current().Create();
  }
  ~ToolEnd() {
    if (handle_ >= 0) driver_->CloseAdapter(handle_);
    EventSystem::Current().Close(done_);
  }
  bool ok() const { return handle_ >= 0; }

  // Sends `r` from A's address and returns the first reply from the device, or an empty
  // frame when none came within the real-time limit (which only stops a broken run).
  Bytes Ask(Req r, int waitMs = 2000) {
    Bytes f = Build(r);
    std::copy(config_.macA.begin(), config_.macA.end(), f.begin() + kOffSource);
    driver_->PacketSend(handle_, f.data(), static_cast<uint32_t>(f.size()), nullptr);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < until) {
      if (!pending_) {
        driver_->PacketRead(handle_, &record_, done_);
        pending_ = true;
      }
      if (EventSystem::Current().WaitAny(&done_, 1, 50, clock_) != 0) continue;
      pending_ = false;
      FrameView v(record_.frameData.data(), record_.frameLength);
      if (v.HasHeader() && v.source() == test::kDevMac && v.command() == r.command) {
        return Bytes(record_.frameData.begin(), record_.frameData.begin() + record_.frameLength);
      }
    }
    return {};
  }

 private:
  VethPairConfig config_;
  std::unique_ptr<PacketDriver> driver_ = MakePcapPacketDriver();
  int32_t handle_ = -1;
  PacketRecord record_;
  Event* done_ = nullptr;
  SystemClock clock_;
  bool pending_ = false;
};

TEST(VeltraSimOnVeth, RefusesAnythingButAVethEndOfANamedNamespace) {
  QV_SKIP_WITHOUT_NETNS(NetnsUnavailableReason());
  std::string error;
  auto pair = NetnsPair::Create(UniqueVethPair("sg"), error);
  ASSERT_TRUE(pair) << error;
  std::string out;
  // The loopback interface of the test's own namespace is never opened.
  EXPECT_EQ(RunCommand({SimPath(), "-i", "lo", "-d", "mac=0a:4d:71:00:00:01"}, &out), 2) << out;
  EXPECT_NE(out.find("refusing to start"), std::string::npos) << out;
  EXPECT_EQ(
      RunInNetns(pair->config().nsB, {SimPath(), "-i", "lo", "-d", "mac=0a:4d:71:00:00:01"}, &out),
      2)
      << out;
  EXPECT_NE(out.find("not a veth"), std::string::npos) << out;
}

TEST(VeltraSimOnVeth, ServesAnUpgradeAndWritesItsFlashOnStop) {
  QV_SKIP_WITHOUT_NETNS(NetnsUnavailableReason());
  std::string error;
  auto pair = NetnsPair::Create(UniqueVethPair("sv"), error);
  ASSERT_TRUE(pair) << error;
  const VethPairConfig& c = pair->config();
  test::TempDir dir;
  std::string flash = dir.File("flash.bin");
  IdentityRecord next = test::MakeRecord({{kVersion, {0x01, 0x30}}});
  Bytes image = test::MakeImage(next, 1500, 600);
  {
    Child sim({"ip", "netns", "exec", c.nsB, SimPath(), "-i", c.ifB, "-d",
               "mac=0a:4d:71:00:00:01,version=0110,latency=3", "--flash-out", flash});
    ASSERT_TRUE(sim.started());
    ToolEnd tool(c);
    ASSERT_TRUE(tool.ok());
    Bytes id;
    for (int i = 0; i < 50 && id.empty(); ++i) id = tool.Ask({.dest = kBroadcastMac}, 200);
    ASSERT_EQ(id.size(), kHeaderSize + kIdentitySize);
    EXPECT_EQ(Get16(id.data() + kOffData + kVersion.offset), 0x1001);

    ASSERT_FALSE(tool.Ask({.command = CMD_START, .seq = 7}).empty());
    uint16_t seq = 7;
    for (uint16_t cmd : {CMD_WRITE, CMD_VERIFY}) {
      for (size_t pos = 0, k = 0; pos < image.size(); pos += kMaxBlock, ++k) {
        Bytes data(image.begin() + pos, image.begin() + std::min(image.size(), pos + kMaxBlock));
        Bytes ack = tool.Ask({.command = cmd,
                              .seq = ++seq,
                              .segment = static_cast<uint16_t>(0x1000 + 32 * k),
                              .data = data});
        ASSERT_FALSE(ack.empty()) << cmd << " block " << k;
        EXPECT_EQ(Get16(ack.data() + kOffData), 0) << cmd << " block " << k;
      }
    }
    ASSERT_FALSE(tool.Ask({.command = CMD_RESET}).empty());
    id = tool.Ask({});
    ASSERT_EQ(id.size(), kHeaderSize + kIdentitySize);
    EXPECT_EQ(Get16(id.data() + kOffData + kVersion.offset), 0x3001);
    EXPECT_EQ(sim.Stop(), 0);
  }
  EXPECT_EQ(dir.Read("flash.bin"), image);
}

}  // namespace
}  // namespace qv
