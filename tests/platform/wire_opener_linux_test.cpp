// The opener quorvel-wire as the programs start it, with a socket pair on its standard
// output, and the refusals read back from a driver's text.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/wire_opener.h"

namespace qv {
namespace {

struct Answer {
  int err = -1;  // the error number the opener sent, -1 when it sent nothing
  int fd = -1;   // the socket it passed, -1 when none
};

// Runs `argv` with one end of a socket pair as its standard output and reads its answer.
Answer RunWithPair(const std::vector<std::string>& argv) {
  Answer answer;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return answer;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
  if (spawned == 0) {
    union {
      char bytes[CMSG_SPACE(sizeof(int))];
      struct cmsghdr align;
    } control;
    int err = 0;
    struct iovec data = {&err, sizeof err};
    struct msghdr msg = {};
    msg.msg_iov = &data;
    msg.msg_iovlen = 1;
    msg.msg_control = control.bytes;
    msg.msg_controllen = sizeof control.bytes;
    if (recvmsg(pair[0], &msg, MSG_CMSG_CLOEXEC) == static_cast<ssize_t>(sizeof err)) {
      answer.err = err;
      struct cmsghdr* c = CMSG_FIRSTHDR(&msg);
      if (c && c->cmsg_type == SCM_RIGHTS) std::memcpy(&answer.fd, CMSG_DATA(c), sizeof(int));
    }
    waitpid(pid, nullptr, 0);
  }
  close(pair[0]);
  return answer;
}

int SocketOption(int fd, int option) {
  int value = -1;
  socklen_t size = sizeof value;
  getsockopt(fd, SOL_SOCKET, option, &value, &size);
  return value;
}

TEST(WireOpenerTest, PassesAPacketSocketThatReceivesNothingUntilBound) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: the built opener holds no capability";
  const Answer answer = RunWithPair({QV_WIRE_OPENER_PATH});
  ASSERT_EQ(answer.err, 0);
  ASSERT_GE(answer.fd, 0);
  EXPECT_EQ(SocketOption(answer.fd, SO_DOMAIN), AF_PACKET);
  EXPECT_EQ(SocketOption(answer.fd, SO_TYPE), SOCK_RAW);
  EXPECT_EQ(SocketOption(answer.fd, SO_PROTOCOL), 0);  // no frame is queued before the bind
  close(answer.fd);
}

TEST(WireOpenerTest, WithoutTheCapabilityAnswersItsErrorAndPassesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the opener as another user";
  // A copy holds no capability, whatever the built file was granted.
  const std::filesystem::path folder =
      std::filesystem::path(::testing::TempDir()) / ("qv-opener-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  const std::filesystem::path copy = folder / kWireOpenerName;
  std::filesystem::copy_file(QV_WIRE_OPENER_PATH, copy,
                             std::filesystem::copy_options::overwrite_existing);
  const Answer answer = RunWithPair(
      {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", copy.string()});
  std::filesystem::remove_all(folder);
  EXPECT_EQ(answer.err, EPERM);
  EXPECT_EQ(answer.fd, -1);
}

TEST(WireOpenerTest, RefusalsAreReadBackFromTheDriversText) {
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
