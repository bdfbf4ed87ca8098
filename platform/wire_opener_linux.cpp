#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "platform/packet_socket.h"
#include "platform/program_path.h"
#include "platform/wire_opener.h"

#ifndef QV_LIBEXEC_FROM_BIN
#define QV_LIBEXEC_FROM_BIN "../libexec"
#endif

namespace qv {
namespace {

// The opener answers at once; this only keeps a stopped or broken one from hanging us.
constexpr int kOpenerAnswerMs = 10000;

std::string ErrnoText(int err) { return std::strerror(err); }

// The socket the opener at `opener` passes back, or -1 with the reason in `error`.
int RunOpener(const std::string& opener, std::string& error) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    error = "socket pair for the opener: " + ErrnoText(errno);
    return -1;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
  char* const argv[] = {const_cast<char*>(opener.c_str()), nullptr};
  char* const envp[] = {nullptr};
  pid_t pid = -1;
  // The child is made from this thread, so it opens in this thread's network namespace.
  const int spawned = posix_spawn(&pid, opener.c_str(), &actions, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
  if (spawned != 0) {
    close(pair[0]);
    // EACCES: the file's group and mode keep others out; EPERM: the capability it carries
    // cannot be granted here (a bounding set without it).
    error = std::string(spawned == EACCES ? kOpenerNotAllowedText : kNoRawCapabilityText) + " " +
            opener + " (" + ErrnoText(spawned) + ")";
    return -1;
  }

  int err = 0;
  int fd = -1;
  union {
    char bytes[CMSG_SPACE(sizeof(int))];
    struct cmsghdr align;
  } control;
  struct iovec data = {&err, sizeof err};
  struct msghdr msg = {};
  msg.msg_iov = &data;
  msg.msg_iovlen = 1;
  msg.msg_control = control.bytes;
  msg.msg_controllen = sizeof control.bytes;
  struct pollfd answer = {pair[0], POLLIN, 0};
  int ready;
  while ((ready = poll(&answer, 1, kOpenerAnswerMs)) < 0 && errno == EINTR) {
  }
  ssize_t got = -1;
  if (ready > 0) {
    while ((got = recvmsg(pair[0], &msg, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
  }
  if (got == static_cast<ssize_t>(sizeof err)) {
    for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
          c->cmsg_len == CMSG_LEN(sizeof(int))) {
        std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
      }
    }
  }
  close(pair[0]);
  if (ready <= 0) kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (fd >= 0) return fd;
  if (got != static_cast<ssize_t>(sizeof err)) {
    error = "the opener " + opener + " passed no socket";
  } else if (err == EPERM || err == EACCES) {
    error = std::string(kNoRawCapabilityText) + ": " + opener + " holds no cap_net_raw (" +
            ErrnoText(err) + ")";
  } else {
    error = "the opener " + opener + " could not open a packet socket: " + ErrnoText(err);
  }
  return -1;
}

}  // namespace

std::string WireOpenerPath() {
  const std::string program = ProgramPath();
  if (program.empty()) return "";
  const std::filesystem::path folder = std::filesystem::path(program).parent_path();
  std::error_code ignored;
  const std::filesystem::path beside = folder / kWireOpenerName;
  if (std::filesystem::exists(beside, ignored)) return beside.string();
  return (folder / QV_LIBEXEC_FROM_BIN / "quorvel" / kWireOpenerName).lexically_normal().string();
}

int OpenPacketSocket(std::string& error) {
  const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
  if (fd >= 0) return fd;
  if (errno != EPERM && errno != EACCES) {
    error = "packet socket: " + ErrnoText(errno);
    return -1;
  }
  const std::string opener = WireOpenerPath();
  std::error_code ignored;
  if (opener.empty() || !std::filesystem::exists(opener, ignored)) {
    error = std::string(kNoRawCapabilityText) + " (" + ErrnoText(EPERM) + ") and no opener " +
            (opener.empty() ? std::string(kWireOpenerName) : opener);
    return -1;
  }
  return RunOpener(opener, error);
}

}  // namespace qv
