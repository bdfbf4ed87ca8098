/*
 * Follows one interface through a non-blocking netlink socket. WatchLink subscribes to link
 * messages, asks once for the present state and waits for the answer; after that State() empties
 * the socket's queue and returns what the messages add up to. Answers and unasked notices both
 * pass through Drain() to Take(), which alone changes the state. When the queue has overflowed,
 * Drain() asks again.
 */
#include <linux/if.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/link_state.h"

namespace qv {
namespace {

// How long the first state may take to come: the kernel answers at once.
constexpr int kFirstAnswerMs = 1000;

// The flags must both be set, then operstate can still veto. IF_OPER_UNKNOWN passes, so an
// interface that reports no operstate is judged by its flags alone.
bool Carrier(unsigned flags, int operstate) {
  if (!(flags & IFF_UP) || !(flags & IFF_LOWER_UP)) return false;
  return operstate != IF_OPER_NOTPRESENT && operstate != IF_OPER_DOWN &&
         operstate != IF_OPER_LOWERLAYERDOWN;
}

class NetlinkWatch final : public LinkWatch {
 public:
  // Takes over `fd`, which the destructor closes.
  NetlinkWatch(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~NetlinkWatch() override { close(fd_); }

  // Asks for the interface's state; false when the request cannot be sent.
  bool Ask() {
    struct {
      nlmsghdr header;
      ifinfomsg info;
      std::array<char, RTA_SPACE(IFNAMSIZ)> name;
    } request{};
    const size_t nameBytes = name_.size() + 1;
    // The count includes the closing NUL, so a name may have at most IFNAMSIZ - 1 characters; a
    // longer one would overrun the buffer.
    if (nameBytes > IFNAMSIZ) return false;
    auto* attr = reinterpret_cast<rtattr*>(request.name.data());
    attr->rta_type = IFLA_IFNAME;
    attr->rta_len = static_cast<unsigned short>(RTA_LENGTH(nameBytes));
    std::memcpy(RTA_DATA(attr), name_.c_str(), nameBytes);
    // Only the part of the buffer in use is sent. For "eth0", nameBytes is 5: the attribute's
    // length is 9, padded to 12, and the message is 32 + 12 = 44 bytes.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof request.info) + RTA_SPACE(nameBytes);
    request.header.nlmsg_type = RTM_GETLINK;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    // A new number for each request lets Take() tell the answer to the latest one from answers to
    // earlier ones.
    request.header.nlmsg_seq = ++seq_;
    request.info.ifi_family = AF_UNSPEC;
    asked_ = true;
    return send(fd_, &request, request.header.nlmsg_len, MSG_NOSIGNAL) >= 0;
  }

  // Waits for the answer to Ask(), at most `ms`.
  void AwaitAnswer(int ms) {
    // One wake-up may bring only notices, so the wait is repeated until Take() clears asked_ or a
    // poll ends without input.
    pollfd p = {fd_, POLLIN, 0};
    while (asked_ && poll(&p, 1, ms) > 0) Drain();
  }

  LinkState State() override {
    Drain();
    return state_;
  }

 private:
  void Drain() {
    // Aligned because the bytes are read in place as nlmsghdr.
    alignas(nlmsghdr) std::array<char, 16384> buf;
    for (;;) {
      const ssize_t n = recv(fd_, buf.data(), buf.size(), MSG_DONTWAIT);
      if (n < 0 && errno == ENOBUFS) {
        // Messages were lost: what the kernel says now is the state.
        Ask();
        continue;
      }
      // An empty queue ends here with EAGAIN; the state then stays as the last message left it.
      if (n <= 0) return;
      size_t left = static_cast<size_t>(n);
      // One read can hold several messages, taken in the order they came so that the last one
      // decides.
      for (auto* h = reinterpret_cast<nlmsghdr*>(buf.data()); NLMSG_OK(h, left);
           h = NLMSG_NEXT(h, left)) {
        Take(h);
      }
    }
  }

  void Take(const nlmsghdr* h) {
    if (h->nlmsg_type == NLMSG_ERROR) {
      if (h->nlmsg_seq != seq_) return;
      asked_ = false;
      const auto* e = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
      // The kernel's answer for a name it does not know. Other errors end the wait but leave the
      // state alone.
      if (e->error == -ENODEV) {
        state_ = LinkState::kGone;
        index_ = 0;
      }
      return;
    }
    if (h->nlmsg_type != RTM_NEWLINK && h->nlmsg_type != RTM_DELLINK) return;
    if (h->nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return;
    const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(h));
    std::string name;
    // Stands when the message carries no operstate attribute.
    int operstate = IF_OPER_UNKNOWN;
    int length = static_cast<int>(IFLA_PAYLOAD(h));
    for (const rtattr* a = IFLA_RTA(info); RTA_OK(a, length); a = RTA_NEXT(a, length)) {
      const auto* data = static_cast<const char*>(RTA_DATA(a));
      if (a->rta_type == IFLA_IFNAME) name.assign(data, strnlen(data, RTA_PAYLOAD(a)));
      if (a->rta_type == IFLA_OPERSTATE && RTA_PAYLOAD(a) >= 1) operstate = data[0];
    }
    if (h->nlmsg_type == RTM_DELLINK) {
      // The index also matches when the name in the message is not the one watched.
      if (info->ifi_index == index_ || name == name_) {
        state_ = LinkState::kGone;
        index_ = 0;
      }
      return;
    }
    // Renamed away from the name watched: gone for us.
    if (info->ifi_index == index_ && name != name_) {
      state_ = LinkState::kGone;
      index_ = 0;
      return;
    }
    // Matched by name, not index, so an adapter that comes back under a new index, or is renamed
    // to this name, is picked up again.
    if (name != name_) return;
    // A notice with another number still updates the state below, but does not count as the
    // answer.
    if (h->nlmsg_seq == seq_) asked_ = false;
    index_ = info->ifi_index;
    state_ = Carrier(info->ifi_flags, operstate) ? LinkState::kUp : LinkState::kDown;
  }

  const int fd_;
  const std::string name_;
  uint32_t seq_ = 0;
  bool asked_ = false;
  int index_ = 0;
  LinkState state_ = LinkState::kUnknown;
};

}  // namespace

std::unique_ptr<LinkWatch> WatchLink(const std::string& name, std::string& error) {
  const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  if (fd < 0) {
    error = std::string("link messages: ") + std::strerror(errno);
    return nullptr;
  }
  sockaddr_nl where{};
  where.nl_family = AF_NETLINK;
  where.nl_groups = RTMGRP_LINK;
  // Subscribed before Ask(), so a change that comes after the answer is still reported.
  if (bind(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
    error = std::string("link messages: ") + std::strerror(errno);
    close(fd);
    return nullptr;
  }
  // From here the watch owns the socket, so the failure below needs no close().
  auto watch = std::make_unique<NetlinkWatch>(fd, name);
  if (!watch->Ask()) {
    error = std::string("link state of ") + name + ": " + std::strerror(errno);
    return nullptr;
  }
  // Without an answer in time the watch is still returned, saying kUnknown until a message settles
  // it.
  watch->AwaitAnswer(kFirstAnswerMs);
  return watch;
}

}  // namespace qv
