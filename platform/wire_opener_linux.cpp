#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

// Runs the opener at `opener` for `ifname` and reads its status message; false with the
// reason in `error` (the child reaped) when it did not bind.
bool RunOpener(const std::string& opener, const std::string& ifname, WireRelay& relay,
               std::string& error) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    error = "socket pair for the opener: " + ErrnoText(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], STDOUT_FILENO);
  char* const argv[] = {const_cast<char*>(opener.c_str()), const_cast<char*>(ifname.c_str()),
                        nullptr};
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
    return false;
  }

  uint8_t message[kWireStatusBytes];
  struct pollfd answer = {pair[0], POLLIN, 0};
  int ready;
  while ((ready = poll(&answer, 1, kOpenerAnswerMs)) < 0 && errno == EINTR) {
  }
  ssize_t got = -1;
  if (ready > 0) {
    while ((got = recv(pair[0], message, sizeof message, MSG_TRUNC)) < 0 && errno == EINTR) {
    }
  }
  int32_t err = -1;
  if (got == static_cast<ssize_t>(sizeof message)) std::memcpy(&err, message, sizeof err);
  if (err == 0) {
    relay.fd = pair[0];
    relay.pid = pid;
    std::copy(message + 4, message + 10, relay.ownMac.begin());
    // Room for a burst of many devices' frames while the relay is busy; clamped by the system.
    const int room = 4 << 20;
    setsockopt(relay.fd, SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    return true;
  }
  close(pair[0]);
  if (ready <= 0) kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof message)) {
    error = "the opener " + opener + " gave no answer";
  } else if (err == EPERM || err == EACCES) {
    error = std::string(kNoRawCapabilityText) + ": " + opener + " holds no cap_net_raw (" +
            ErrnoText(err) + ")";
  } else if (err == ENODEV) {
    error = ErrnoText(ENODEV);
  } else if (err == EMEDIUMTYPE) {
    error = "not an Ethernet interface";
  } else {
    error = "the opener " + opener + " could not open it: " + ErrnoText(err);
  }
  return false;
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

int OpenOwnPacketSocket(std::string& error) {
  const int fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
  if (fd >= 0) return fd;
  error = errno == EPERM || errno == EACCES ? "" : "packet socket: " + ErrnoText(errno);
  return -1;
}

bool StartWireRelay(const std::string& ifname, WireRelay& relay, std::string& error) {
  const std::string opener = WireOpenerPath();
  std::error_code ignored;
  if (opener.empty() || !std::filesystem::exists(opener, ignored)) {
    error = std::string(kNoRawCapabilityText) + " (" + ErrnoText(EPERM) + ") and no opener " +
            (opener.empty() ? std::string(kWireOpenerName) : opener);
    return false;
  }
  return RunOpener(opener, ifname, relay, error);
}

void EndWireRelay(WireRelay& relay) {
  if (relay.fd < 0) return;
  // Its end of the pair closes, and so the relay ends.
  close(relay.fd);
  while (waitpid(relay.pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  relay.fd = -1;
  relay.pid = -1;
}

}  // namespace qv
