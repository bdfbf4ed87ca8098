#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/bpf_filter.h"
#include "platform/event.h"
#include "platform/link_fault.h"
#include "platform/packet_socket.h"

namespace qv {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A ring slot holds the largest frame a read stores behind the kernel's header (its frame
// offset is under 100 bytes); the filter cuts every frame to that length.
constexpr uint32_t kSlotBytes = 16u << 10;
constexpr uint32_t kBlockBytes = 128u << 10;
constexpr uint32_t kBlocks = 64;
constexpr uint32_t kSlots = kBlockBytes / kSlotBytes * kBlocks;
constexpr size_t kRingBytes = size_t{kBlockBytes} * kBlocks;
static_assert(sizeof(BpfInstruction) == sizeof(struct sock_filter));
// What the opener relays: the protocol's header at least, an Ethernet frame at most.
constexpr uint32_t kRelayedHeader = 24;
constexpr uint32_t kRelayedMaxFrame = 1514;
// Medium code reported for any link type other than Ethernet.
constexpr int32_t kMediumOther = 1;

std::string ErrnoText(const char* what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

int Attach(int fd, const std::vector<BpfInstruction>& program) {
  struct sock_fprog fprog;
  fprog.len = static_cast<unsigned short>(program.size());
  fprog.filter = reinterpret_cast<struct sock_filter*>(const_cast<BpfInstruction*>(program.data()));
  return setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &fprog, sizeof fprog);
}

bool FillName(struct ifreq& ifr, const std::string& ifname) {
  std::memset(&ifr, 0, sizeof ifr);
  if (ifname.size() >= sizeof ifr.ifr_name) return false;
  std::memcpy(ifr.ifr_name, ifname.data(), ifname.size());
  return true;
}

// The interface's index, asked through the socket so that the answer comes from the
// namespace it was opened in; 0 when there is no interface of that name.
int InterfaceIndex(int fd, const std::string& ifname) {
  struct ifreq ifr;
  if (!FillName(ifr, ifname) || ioctl(fd, SIOCGIFINDEX, &ifr) != 0) return 0;
  return ifr.ifr_ifindex;
}

// The socket made ready to bind: passing nothing, with its ring mapped. The ring's address,
// or nullptr with `error`.
uint8_t* Prepare(int fd, std::string& error) {
  if (Attach(fd, PacketFilterProgram(0, MacAddress{}, 0)) != 0) {
    error = ErrnoText("packet filter", errno);
    return nullptr;
  }
  const int version = TPACKET_V2;
  if (setsockopt(fd, SOL_PACKET, PACKET_VERSION, &version, sizeof version) != 0) {
    error = ErrnoText("ring version", errno);
    return nullptr;
  }
  struct tpacket_req req = {kBlockBytes, kBlocks, kSlotBytes, kSlots};
  if (setsockopt(fd, SOL_PACKET, PACKET_RX_RING, &req, sizeof req) != 0) {
    error = ErrnoText("receive ring", errno);
    return nullptr;
  }
  void* ring = mmap(nullptr, kRingBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (ring == MAP_FAILED) {
    error = ErrnoText("receive ring", errno);
    return nullptr;
  }
  // Our own frames would only be skipped in the ring; older kernels lack the option.
  const int one = 1;
  setsockopt(fd, SOL_PACKET, PACKET_IGNORE_OUTGOING, &one, sizeof one);
  return static_cast<uint8_t*>(ring);
}

bool Room(AdapterRequest& request, uint32_t needed) {
  if (request.bufferLength >= needed) return true;
  request.bytesNeeded = needed;
  return false;
}

// A frame of `length` bytes into `record`, and its event signalled.
void Complete(PacketRecord* record, Event* done, const uint8_t* bytes, uint32_t length) {
  const uint32_t n = std::min({length, record->capacity, kFrameCapacity});
  std::copy(bytes, bytes + n, record->frameData.begin());
  record->frameLength = n;
  if (done) EventSystem::Current().Set(done);
}

void Drain(int fd) {
  char drain[64];
  while (read(fd, drain, sizeof drain) > 0) {
  }
}

}  // namespace

std::unique_ptr<PacketSocket> PacketSocket::Open(const std::string& ifname, bool promiscuous,
                                                 std::string& error) {
  if (ifname.empty()) {
    error = "no interface name";
    return nullptr;
  }
  std::string why;
  const int fd = OpenOwnPacketSocket(why);
  if (fd < 0 && !why.empty()) {
    error = ifname + ": " + why;
    return nullptr;
  }
  if (fd < 0 && promiscuous) {
    error = ifname + ": promiscuous mode needs cap_net_raw";
    return nullptr;
  }
  // Relayed (fd -1): no ring, the opener's pair in its place.
  uint8_t* ring = nullptr;
  if (fd >= 0 && !(ring = Prepare(fd, why))) {
    error = ifname + ": " + why;
    close(fd);
    return nullptr;
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = ifname + ": " + ErrnoText("pipe", errno);
    if (ring) munmap(ring, kRingBytes);
    if (fd >= 0) close(fd);
    return nullptr;
  }
  std::unique_ptr<PacketSocket> s(
      new PacketSocket(ifname, promiscuous, fd, ring, pipeFds[0], pipeFds[1]));
  std::lock_guard<std::mutex> lock(s->mu_);
  if (!s->BindLocked(error)) return nullptr;
  // In the namespace the socket was opened in. Without it, sends go on as they would.
  std::string ignored;
  s->link_ = WatchLink(s->ifname_, ignored);
  return s;
}

PacketSocket::PacketSocket(std::string ifname, bool promiscuous, int fd, uint8_t* ring,
                           int wakeRead, int wakeWrite)
    : ifname_(std::move(ifname)),
      promiscuous_(promiscuous),
      fd_(fd),
      ring_(ring),
      wakeRead_(wakeRead),
      wakeWrite_(wakeWrite) {}

PacketSocket::~PacketSocket() {
  Shut();
  if (ring_) munmap(ring_, kRingBytes);
  if (fd_ >= 0) close(fd_);
  close(wakeRead_);
  close(wakeWrite_);
}

bool PacketSocket::BindLocked(std::string& error) {
  if (relayed()) {
    std::string why;
    if (!StartWireRelay(ifname_, relay_, why)) {
      error = ifname_ + ": " + why;
      return false;
    }
    medium_ = kMedium8023;
    ownMac_ = relay_.ownMac;
    ownMacError_.clear();
    bound_ = true;
    return true;
  }
  const int index = InterfaceIndex(fd_, ifname_);
  if (index == 0) {
    error = ifname_ + ": " + std::strerror(ENODEV);
    return false;
  }
  struct ifreq ifr;
  FillName(ifr, ifname_);
  if (ioctl(fd_, SIOCGIFHWADDR, &ifr) != 0) {
    error = ifname_ + ": " + ErrnoText("hardware address", errno);
    return false;
  }
  const int family = ifr.ifr_hwaddr.sa_family;
  medium_ = family == ARPHRD_ETHER || family == ARPHRD_LOOPBACK ? kMedium8023 : kMediumOther;
  ownMacError_.clear();
  ownMac_.reset();
  if (family == ARPHRD_ETHER) {
    MacAddress mac;
    for (size_t i = 0; i < mac.size(); ++i) {
      mac[i] = static_cast<uint8_t>(ifr.ifr_hwaddr.sa_data[i]);
    }
    ownMac_ = mac;
  } else {
    ownMacError_ = ifname_ + ": not an Ethernet interface";
  }
  // The filter of the last interface, against this one's address, before any frame comes.
  if (filterBits_ && !SetFilterLocked(*filterBits_, error)) return false;
  struct sockaddr_ll where = {};
  where.sll_family = AF_PACKET;
  where.sll_protocol = htons(ETH_P_ALL);
  where.sll_ifindex = index;
  if (bind(fd_, reinterpret_cast<struct sockaddr*>(&where), sizeof where) != 0) {
    error = ifname_ + ": " + ErrnoText("bind", errno);
    return false;
  }
  if (promiscuous_) {
    struct packet_mreq membership = {};
    membership.mr_ifindex = index;
    membership.mr_type = PACKET_MR_PROMISC;
    if (setsockopt(fd_, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) {
      error = ifname_ + ": " + ErrnoText("promiscuous mode", errno);
      return false;
    }
  }
  ifindex_ = index;
  bound_ = true;
  return true;
}

bool PacketSocket::StartReader(std::string& error) {
  try {
    reader_ = std::thread([this] {
      while (!closing_.load()) Turn(-1);
    });
  } catch (const std::system_error& e) {
    error = ifname_ + ": cannot start the reader: " + e.what();
    return false;
  }
  return true;
}

void PacketSocket::Shut() {
  closing_.store(true);
  Wake();
  if (reader_.joinable()) reader_.join();
  std::lock_guard<std::mutex> turn(turnMutex_);
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Nothing more arrives; the ring and the descriptor go with the object.
    if (!shut_ && !relayed()) Attach(fd_, PacketFilterProgram(0, MacAddress{}, 0));
    EndWireRelay(relay_);
    bound_ = false;
    shut_ = true;
  }
  std::lock_guard<std::mutex> lock(readsMutex_);
  reads_.clear();
  backlog_.clear();
  backlogBytes_ = 0;
}

void PacketSocket::Wake() {
  const char byte = 1;
  if (write(wakeWrite_, &byte, 1) < 0) {
    // Full: a wake-up is pending already.
  }
}

int PacketSocket::Send(const uint8_t* frame, uint32_t length, std::string& error) {
  ssize_t written;
  int err;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (shut_) {
      error = "send on an adapter that is closing";
      return 1;
    }
    if (!bound_) {
      error = ifname_ + ": the interface is gone; waiting for it to come back";
      return kPacketSendLinkFault;
    }
    if (link_ && link_->State() == LinkState::kDown) {
      error = ifname_ + ": no carrier";
      return kPacketSendLinkFault;
    }
    if (relayed()) return SendRelayedLocked(frame, length, error);
    written = send(fd_, frame, length, MSG_DONTWAIT | MSG_NOSIGNAL);
    err = errno;
  }
  if (written < 0) {
    error = ifname_ + ": " + ErrnoText("send", err);
    const SendFault fault = SendFaultOfErrno(err);
    if (fault == SendFault::kDropped) return kPacketSendDropped;
    if (fault != SendFault::kLink) return 1;
    // Down or gone: only a turn can tell which, and rebind if gone.
    faultSeen_.store(true);
    Wake();
    return kPacketSendLinkFault;
  }
  if (static_cast<uint32_t>(written) != length) {
    error = ifname_ + ": short send";
    return 1;
  }
  return 0;
}

int PacketSocket::Request(AdapterRequest& request, std::string& error) {
  std::lock_guard<std::mutex> lock(mu_);
  if (shut_) {
    error = "request on an adapter that is closing";
    return 1;
  }
  if (request.requestType == kRequestQuery && request.oid == kOidGenMediaInUse) {
    if (!Room(request, 4)) {
      error = "buffer too small for the medium";
      return 1;
    }
    std::memcpy(request.buffer, &medium_, 4);
    request.bytesDone = 4;
    return 0;
  }
  if (request.requestType == kRequestQuery && request.oid == kOid8023CurrentAddress) {
    if (!Room(request, 6)) {
      error = "buffer too small for the address";
      return 1;
    }
    if (!ownMac_) {
      error = ownMacError_;
      return 1;
    }
    std::memcpy(request.buffer, ownMac_->data(), 6);
    request.bytesDone = 6;
    return 0;
  }
  if (request.requestType == kRequestSet && request.oid == kOidGenCurrentPacketFilter) {
    if (request.bufferLength < 4) {
      error = "short packet-filter value";
      return 1;
    }
    uint32_t bits;
    std::memcpy(&bits, request.buffer, 4);
    filterBits_ = bits;  // kept for the next binding even when it cannot be applied now
    if (relayed()) relayFilter_.store(bits);
    if (!bound_) {
      error = ifname_ + ": the interface is gone; the filter applies when it comes back";
      return kPacketSendLinkFault;
    }
    if (!SetFilterLocked(bits, error)) return 1;
    request.bytesDone = 4;
    return 0;
  }
  error = "request not supported";
  return 1;
}

LinkState PacketSocket::Link() {
  std::lock_guard<std::mutex> lock(mu_);
  return link_ ? link_->State() : LinkState::kUnknown;
}

void PacketSocket::QueueRead(PacketRecord* record, Event* done) {
  std::lock_guard<std::mutex> lock(readsMutex_);
  if (backlog_.empty()) {
    reads_.emplace_back(record, done);
    return;
  }
  // The oldest frame waiting goes to this read, the earliest queued: no read is ahead of it.
  const std::vector<uint8_t>& frame = backlog_.front();
  Complete(record, done, frame.data(), static_cast<uint32_t>(frame.size()));
  backlogBytes_ -= frame.size();
  backlog_.pop_front();
}

void PacketSocket::Turn(int timeoutMs) {
  std::lock_guard<std::mutex> turn(turnMutex_);
  const bool forever = timeoutMs < 0;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
  auto msUntil = [](SteadyClock::time_point t) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(t - SteadyClock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
  };
  while (!closing_.load()) {
    if (faultSeen_.exchange(false)) CheckGone();
    bool bound;
    {
      std::lock_guard<std::mutex> lock(mu_);
      bound = bound_;
    }
    if (!bound) {
      // Frames taken before the interface went are still in the ring.
      if (!relayed()) Dispatch();
      if (SteadyClock::now() >= nextRebind_) {
        nextRebind_ = SteadyClock::now() + kReopenInterval;
        TryRebind();
        std::lock_guard<std::mutex> lock(mu_);
        if (bound_) continue;
      }
      const auto until = forever ? nextRebind_ : std::min(deadline, nextRebind_);
      struct pollfd wake = {wakeRead_, POLLIN, 0};
      if (poll(&wake, 1, msUntil(until)) > 0) Drain(wakeRead_);
      if (!forever && SteadyClock::now() >= deadline) return;
      continue;
    }
    // The ring may hold frames already: poll says so only for frames that come later. The
    // pair too, most often (the answer came during the pace): then one call takes it.
    if ((relayed() ? DispatchRelayed() : Dispatch()) > 0) return;
    struct pollfd fds[2] = {{relayed() ? relay_.fd : fd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    const int n = poll(fds, 2, forever ? -1 : msUntil(deadline));
    if (n < 0 && errno != EINTR) return;
    if (n > 0 && (fds[1].revents & POLLIN)) Drain(wakeRead_);
    if (n > 0 && relayed() && fds[0].revents) {
      // Frames, the relay's last word, or its end.
      DispatchRelayed();
      return;
    }
    if (n > 0 && (fds[0].revents & POLLERR)) {
      // The kernel's word that the interface went down or away: read (and so clear) it,
      // then see which.
      int soError = 0;
      socklen_t size = sizeof soError;
      getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &size);
      CheckGone();
    }
    if (n > 0 && (fds[0].revents & POLLIN)) {
      Dispatch();
      return;
    }
    if (n == 0 || (!forever && SteadyClock::now() >= deadline)) return;
  }
}

uint32_t PacketSocket::Dispatch() {
  // Each slot once at most: under a flood the turn still ends.
  uint32_t taken = 0;
  for (; taken < kSlots; ++taken) {
    uint8_t* slot = ring_ + size_t{ringSlot_} * kSlotBytes;
    auto* header = reinterpret_cast<struct tpacket2_hdr*>(slot);
    if (!(__atomic_load_n(&header->tp_status, __ATOMIC_ACQUIRE) & TP_STATUS_USER)) break;
    const auto* from =
        reinterpret_cast<const struct sockaddr_ll*>(slot + TPACKET_ALIGN(sizeof *header));
    if (from->sll_pkttype != PACKET_OUTGOING) Deliver(slot + header->tp_mac, header->tp_snaplen);
    __atomic_store_n(&header->tp_status, TP_STATUS_KERNEL, __ATOMIC_RELEASE);
    ringSlot_ = (ringSlot_ + 1) % kSlots;
  }
  return taken;
}

uint32_t PacketSocket::DispatchRelayed() {
  // One call takes a burst: a LAN's answers to one broadcast come together.
  constexpr unsigned kBatch = 64;
  constexpr size_t kRelayedFrame = 1514;
  if (relayScratch_.empty()) relayScratch_.resize(kBatch * kRelayedFrame);
  struct iovec iov[kBatch];
  struct mmsghdr msgs[kBatch];
  std::memset(msgs, 0, sizeof msgs);
  for (unsigned i = 0; i < kBatch; ++i) {
    iov[i] = {relayScratch_.data() + i * kRelayedFrame, kRelayedFrame};
    msgs[i].msg_hdr.msg_iov = &iov[i];
    msgs[i].msg_hdr.msg_iovlen = 1;
  }
  const int n = recvmmsg(relay_.fd, msgs, kBatch, MSG_DONTWAIT, nullptr);
  const bool ended = n < 0 && errno != EAGAIN && errno != EINTR;
  const uint32_t bits = relayFilter_.load();
  for (int i = 0; i < n; ++i) {
    const uint8_t* frame = relayScratch_.data() + i * kRelayedFrame;
    const uint32_t length = msgs[i].msg_len;
    if (length == 0 || length == kWireStatusBytes) {
      // The pair closed, or the relay's last word: the interface is gone.
      std::lock_guard<std::mutex> lock(mu_);
      DropRelayLocked();
      return static_cast<uint32_t>(i + 1);
    }
    if (length < 14) continue;
    const bool broadcast = std::equal(frame, frame + 6, kBroadcastMac.begin());
    const bool own = std::equal(frame, frame + 6, ownMac_->begin());
    if ((bits & kPacketTypePromiscuous) || (broadcast && (bits & kPacketTypeBroadcast)) ||
        (own && (bits & kPacketTypeDirected))) {
      Deliver(frame, length);
    }
  }
  if (ended) {
    std::lock_guard<std::mutex> lock(mu_);
    DropRelayLocked();
    return 1;
  }
  return n > 0 ? static_cast<uint32_t>(n) : 0;
}

void PacketSocket::DropRelayLocked() {
  EndWireRelay(relay_);
  bound_ = false;
}

int PacketSocket::SendRelayedLocked(const uint8_t* frame, uint32_t length, std::string& error) {
  // The relay's own rules, so that a frame it would drop is refused here, not lost.
  if (length < kRelayedHeader || length > kRelayedMaxFrame) {
    error = ifname_ + ": a frame of " + std::to_string(length) +
            " bytes is outside what the opener sends";
    return 1;
  }
  const bool ours =
      (frame[12] == 0x00 && frame[13] == 0x00) || (frame[12] == 0x88 && frame[13] == 0x88);
  if (!ours || !std::equal(frame + 6, frame + 12, ownMac_->begin())) {
    error = ifname_ + ": the opener sends only the protocol's frames from the interface's address";
    return 1;
  }
  if (send(relay_.fd, frame, length, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(length)) {
    return 0;
  }
  const int err = errno;
  error = ifname_ + ": " + ErrnoText("send to the opener", err);
  if (err != EAGAIN && err != EWOULDBLOCK && err != ENOBUFS) {
    // The relay ended: a turn sees the pair closed and runs the opener again.
    faultSeen_.store(true);
    Wake();
  }
  return kPacketSendLinkFault;
}

void PacketSocket::Deliver(const uint8_t* bytes, uint32_t length) {
  PacketRecord* record;
  Event* done;
  {
    std::lock_guard<std::mutex> lock(readsMutex_);
    if (reads_.empty()) {
      // No read queued: the frame waits for the next one, unless the backlog is full.
      const size_t n = std::min<size_t>(length, kFrameCapacity);
      if (backlogBytes_ + n > kBacklogBytes) return;
      backlog_.emplace_back(bytes, bytes + n);
      backlogBytes_ += n;
      return;
    }
    std::tie(record, done) = reads_.front();
    reads_.pop_front();
  }
  Complete(record, done, bytes, length);
}

bool PacketSocket::GoneLocked() {
  // The kernel unbinds the socket from an interface that goes, even if one of the same name
  // and index is there again.
  struct sockaddr_ll at = {};
  socklen_t size = sizeof at;
  if (getsockname(fd_, reinterpret_cast<struct sockaddr*>(&at), &size) == 0 &&
      at.sll_ifindex != ifindex_) {
    return true;
  }
  const int index = InterfaceIndex(fd_, ifname_);
  return index == 0 || index != ifindex_;
}

void PacketSocket::CheckGone() {
  std::lock_guard<std::mutex> lock(mu_);
  if (relayed()) {
    struct pollfd pair = {relay_.fd, POLLIN, 0};
    if (bound_ && poll(&pair, 1, 0) > 0 && (pair.revents & (POLLHUP | POLLERR))) {
      DropRelayLocked();
    }
    return;
  }
  if (bound_ && GoneLocked()) bound_ = false;
}

void PacketSocket::TryRebind() {
  std::lock_guard<std::mutex> lock(mu_);
  if (shut_) return;
  std::string ignored;
  BindLocked(ignored);
}

bool PacketSocket::SetFilterLocked(uint32_t bits, std::string& error) {
  // The relay's filter is locked; the bits narrow it in DispatchRelayed.
  if (relayed()) return true;
  MacAddress own{};
  if ((bits & kPacketTypeDirected) && !(bits & kPacketTypePromiscuous)) {
    if (!ownMac_) {
      error = ownMacError_;
      return false;
    }
    own = *ownMac_;
  }
  if (Attach(fd_, PacketFilterProgram(bits, own, kFrameCapacity)) != 0) {
    error = ifname_ + ": " + ErrnoText("packet filter", errno);
    return false;
  }
  return true;
}

}  // namespace qv
