#include <fcntl.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/event.h"
#include "platform/link_fault.h"
#include "platform/pcap_capture.h"
#include "platform/pcap_filter.h"

namespace qv {
namespace {

using SteadyClock = std::chrono::steady_clock;

// The snapshot length asked of libpcap: no read stores more than kFrameCapacity bytes, and
// the capture ring's slots are sized by it.
constexpr int kSnapLength = static_cast<int>(kFrameCapacity);
// The capture ring, in slots of the largest frame a read stores (16 KiB): room for 512, a
// whole segment's answers to one broadcast (250 devices) twice over, however late the turn
// that takes them. Every page of it is cleared by the kernel at each open, so no larger.
constexpr int kRingBytes = 8 << 20;
// A promiscuous capture (the emulator) hears as many at once from the other side.
constexpr int kPromiscuousRingBytes = 8 << 20;
// Medium code reported for any link type other than Ethernet.
constexpr int32_t kMediumOther = 1;

std::string ErrnoText(const char* what, int err) {
  return std::string(what) + ": " + std::strerror(err);
}

// A program that passes nothing: what the capture delivers until the filter is set.
int InstallRejectAll(pcap_t* pcap) {
  struct bpf_insn reject = BPF_STMT(BPF_RET | BPF_K, 0);
  struct bpf_program program = {1, &reject};
  return pcap_setfilter(pcap, &program);
}

bool SameFile(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Keeps the calling thread in the network namespace `nsFd` for its lifetime, moving it there
// and back only when it is elsewhere (a test opens its ends from inside their namespaces,
// then pumps from its own). A capture is always reopened where it was first opened.
class NamespacePin {
 public:
  explicit NamespacePin(int nsFd) {
    if (nsFd < 0) return;
    home_ = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (home_ < 0 || SameFile(home_, nsFd)) return;
    if (setns(nsFd, CLONE_NEWNET) == 0) {
      moved_ = true;
    } else {
      error_ = ErrnoText("cannot enter the interface's network namespace", errno);
    }
  }
  NamespacePin(const NamespacePin&) = delete;
  NamespacePin& operator=(const NamespacePin&) = delete;
  ~NamespacePin() {
    // A thread left in another namespace would send its later frames on that namespace's
    // interfaces: never go on from there.
    if (moved_ && setns(home_, CLONE_NEWNET) != 0) std::abort();
    if (home_ >= 0) close(home_);
  }
  const std::string& error() const { return error_; }

 private:
  int home_ = -1;
  bool moved_ = false;
  std::string error_;
};

// Creates and activates a capture on `ifname` that delivers nothing yet and never our own
// frames; nullptr with the reason in `error`.
pcap_t* Activate(const std::string& ifname, bool promiscuous, std::string& error) {
  char errbuf[PCAP_ERRBUF_SIZE] = "";
  if (ifname.empty()) {
    error = "no interface name";
    return nullptr;
  }
  pcap_t* p = pcap_create(ifname.c_str(), errbuf);
  if (!p) {
    error = ifname + ": " + errbuf;
    return nullptr;
  }
  auto failWith = [&](const std::string& why) -> pcap_t* {
    error = ifname + ": " + why;
    pcap_close(p);
    return nullptr;
  };
  if (pcap_set_snaplen(p, kSnapLength) != 0 || pcap_set_immediate_mode(p, 1) != 0 ||
      pcap_set_buffer_size(p, promiscuous ? kPromiscuousRingBytes : kRingBytes) != 0 ||
      pcap_set_promisc(p, promiscuous ? 1 : 0) != 0) {
    return failWith("cannot set capture options");
  }
  int rc = pcap_activate(p);
  if (rc < 0) {
    std::string text = pcap_geterr(p);
    std::string status = pcap_statustostr(rc);
    return failWith(text.empty() || text == status ? status : status + " (" + text + ")");
  }
  if (InstallRejectAll(p) != 0) return failWith(pcap_geterr(p));
  if (pcap_setdirection(p, PCAP_D_IN) != 0) {
    return failWith(std::string("cannot capture incoming frames only: ") + pcap_geterr(p));
  }
  if (pcap_setnonblock(p, 1, errbuf) != 0) return failWith(errbuf);
  if (pcap_get_selectable_fd(p) < 0) return failWith("no pollable descriptor");
  return p;
}

// The interface's index, asked through the capture's own socket so that the answer comes
// from the namespace it was opened in; 0 when there is no interface of that name.
int InterfaceIndex(pcap_t* p, const std::string& ifname) {
  struct ifreq ifr;
  std::memset(&ifr, 0, sizeof ifr);
  if (ifname.size() >= sizeof ifr.ifr_name) return 0;
  std::memcpy(ifr.ifr_name, ifname.data(), ifname.size());
  if (ioctl(pcap_fileno(p), SIOCGIFINDEX, &ifr) != 0) return 0;
  return ifr.ifr_ifindex;
}

bool HardwareAddress(pcap_t* p, const std::string& ifname, MacAddress& mac, std::string& error) {
  struct ifreq ifr;
  std::memset(&ifr, 0, sizeof ifr);
  if (ifname.size() >= sizeof ifr.ifr_name) {
    error = ifname + ": name too long";
    return false;
  }
  std::memcpy(ifr.ifr_name, ifname.data(), ifname.size());
  if (ioctl(pcap_fileno(p), SIOCGIFHWADDR, &ifr) != 0) {
    error = ifname + ": " + ErrnoText("hardware address", errno);
    return false;
  }
  if (ifr.ifr_hwaddr.sa_family != ARPHRD_ETHER) {
    error = ifname + ": not an Ethernet interface";
    return false;
  }
  for (size_t i = 0; i < mac.size(); ++i) mac[i] = static_cast<uint8_t>(ifr.ifr_hwaddr.sa_data[i]);
  return true;
}

bool Room(AdapterRequest& request, uint32_t needed) {
  if (request.bufferLength >= needed) return true;
  request.bytesNeeded = needed;
  return false;
}

}  // namespace

std::unique_ptr<PcapCapture> PcapCapture::Open(const std::string& ifname, bool promiscuous,
                                               std::string& error) {
  pcap_t* p = Activate(ifname, promiscuous, error);
  if (!p) return nullptr;
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    error = ifname + ": " + ErrnoText("pipe", errno);
    pcap_close(p);
    return nullptr;
  }
  // Without /proc the capture is reopened wherever the reopening thread is.
  const int ns = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  std::unique_ptr<PcapCapture> c(new PcapCapture(ifname, promiscuous, ns, pipeFds[0], pipeFds[1]));
  std::lock_guard<std::mutex> lock(c->mu_);
  c->Adopt(p);
  return c;
}

PcapCapture::PcapCapture(std::string ifname, bool promiscuous, int netnsFd, int wakeRead,
                         int wakeWrite)
    : ifname_(std::move(ifname)),
      promiscuous_(promiscuous),
      netnsFd_(netnsFd),
      wakeRead_(wakeRead),
      wakeWrite_(wakeWrite) {}

PcapCapture::~PcapCapture() {
  Shut();
  close(wakeRead_);
  close(wakeWrite_);
  if (netnsFd_ >= 0) close(netnsFd_);
}

void PcapCapture::Adopt(pcap_t* p) {
  pcap_ = p;
  ifindex_ = InterfaceIndex(p, ifname_);
  medium_ = pcap_datalink(p) == DLT_EN10MB ? kMedium8023 : kMediumOther;
  MacAddress mac;
  ownMacError_.clear();
  if (HardwareAddress(p, ifname_, mac, ownMacError_)) {
    ownMac_ = mac;
  } else {
    ownMac_.reset();
  }
}

bool PcapCapture::StartReader(std::string& error) {
  try {
    // The thread starts in the calling thread's namespace, the one the capture was opened in.
    reader_ = std::thread([this] {
      while (!closing_.load()) Turn(-1);
    });
  } catch (const std::system_error& e) {
    error = ifname_ + ": cannot start the reader: " + e.what();
    return false;
  }
  return true;
}

void PcapCapture::Shut() {
  closing_.store(true);
  Wake();
  if (reader_.joinable()) reader_.join();
  std::lock_guard<std::mutex> turn(turnMutex_);
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (pcap_) pcap_close(pcap_);
    pcap_ = nullptr;
    shut_ = true;
  }
  std::lock_guard<std::mutex> lock(readsMutex_);
  reads_.clear();
  backlog_.clear();
  backlogBytes_ = 0;
}

void PcapCapture::Wake() {
  const char byte = 1;
  if (write(wakeWrite_, &byte, 1) < 0) {
    // Full: a wake-up is pending already.
  }
}

int PcapCapture::Send(const uint8_t* frame, uint32_t length, std::string& error) {
  int written, err;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (shut_) {
      error = "send on an adapter that is closing";
      return 1;
    }
    if (!pcap_) {
      error = ifname_ + ": the interface is gone; waiting for it to come back";
      return kPacketSendLinkFault;
    }
    written = pcap_inject(pcap_, frame, length);
    err = errno;
    if (written < 0) error = ifname_ + ": " + pcap_geterr(pcap_);
  }
  if (written < 0) {
    if (!IsLinkFault(err, error)) return 1;
    // Down, gone or out of buffers: only a turn can tell which, and reopen if gone.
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

int PcapCapture::Request(AdapterRequest& request, std::string& error) {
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
    filterBits_ = bits;  // kept for the next open even when it cannot be applied now
    if (!pcap_) {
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

namespace {

// A frame of `length` bytes into `record`, and its event signalled.
void Complete(PacketRecord* record, Event* done, const uint8_t* bytes, uint32_t length) {
  const uint32_t n = std::min({length, record->capacity, kFrameCapacity});
  std::copy(bytes, bytes + n, record->frameData.begin());
  record->frameLength = n;
  if (done) EventSystem::Current().Set(done);
}

}  // namespace

void PcapCapture::QueueRead(PacketRecord* record, Event* done) {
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

int PcapCapture::SelectableFd() {
  std::lock_guard<std::mutex> lock(mu_);
  return pcap_ ? pcap_get_selectable_fd(pcap_) : -1;
}

void PcapCapture::Turn(int timeoutMs) {
  std::lock_guard<std::mutex> turn(turnMutex_);
  const bool forever = timeoutMs < 0;
  const auto deadline = SteadyClock::now() + std::chrono::milliseconds(forever ? 0 : timeoutMs);
  auto msUntil = [](SteadyClock::time_point t) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(t - SteadyClock::now()).count();
    return static_cast<int>(std::max<decltype(left)>(left, 0));
  };
  while (!closing_.load()) {
    if (faultSeen_.exchange(false)) CheckGone();
    const int fd = SelectableFd();
    if (fd < 0) {
      if (SteadyClock::now() >= nextReopen_) {
        nextReopen_ = SteadyClock::now() + kReopenInterval;
        TryReopen();
        if (SelectableFd() >= 0) continue;
      }
      const auto until = forever ? nextReopen_ : std::min(deadline, nextReopen_);
      struct pollfd wake = {wakeRead_, POLLIN, 0};
      if (poll(&wake, 1, msUntil(until)) > 0) {
        char drain[64];
        while (read(wakeRead_, drain, sizeof drain) > 0) {
        }
      }
      if (!forever && SteadyClock::now() >= deadline) return;
      continue;
    }
    struct pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    const int n = poll(fds, 2, forever ? -1 : msUntil(deadline));
    if (n < 0 && errno != EINTR) return;
    if (n > 0 && (fds[1].revents & POLLIN)) {
      char drain[64];
      while (read(wakeRead_, drain, sizeof drain) > 0) {
      }
    }
    if (n > 0 && (fds[0].revents & POLLNVAL)) {
      CheckGone();
      continue;
    }
    if (n > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
      // libpcap reads a pending socket error itself: an interface that went down only
      // pauses the capture, one that went away fails the read.
      Dispatch();
      return;
    }
    if (n == 0 || (!forever && SteadyClock::now() >= deadline)) return;
  }
}

void PcapCapture::Dispatch() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!pcap_) return;
  // Non-blocking: takes what has arrived and returns.
  if (pcap_dispatch(pcap_, -1, &PcapCapture::Deliver, reinterpret_cast<u_char*>(this)) !=
      PCAP_ERROR) {
    return;
  }
  // libpcap says "The interface disappeared" only when it has; the index is asked too, for
  // texts of other versions.
  if (IsLinkFault(0, pcap_geterr(pcap_)) || GoneLocked()) {
    pcap_close(pcap_);
    pcap_ = nullptr;
    return;
  }
  // Some other error of the socket: clear it so that the next wait does not return at once.
  int soError = 0;
  socklen_t size = sizeof soError;
  getsockopt(pcap_fileno(pcap_), SOL_SOCKET, SO_ERROR, &soError, &size);
}

bool PcapCapture::GoneLocked() {
  const int index = InterfaceIndex(pcap_, ifname_);
  return index == 0 || index != ifindex_;
}

void PcapCapture::CheckGone() {
  std::lock_guard<std::mutex> lock(mu_);
  if (pcap_ && GoneLocked()) {
    pcap_close(pcap_);
    pcap_ = nullptr;
  }
}

void PcapCapture::TryReopen() {
  std::string error;
  pcap_t* p = nullptr;
  {
    NamespacePin pin(netnsFd_);
    if (pin.error().empty()) p = Activate(ifname_, promiscuous_, error);
  }
  if (!p) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (shut_) {
    pcap_close(p);
    return;
  }
  Adopt(p);
  // The filter of the old interface, against the new one's address; until it applies the
  // interface counts as still gone.
  if (filterBits_ && !SetFilterLocked(*filterBits_, error)) {
    pcap_close(pcap_);
    pcap_ = nullptr;
  }
}

void PcapCapture::Deliver(u_char* user, const struct pcap_pkthdr* header, const u_char* bytes) {
  auto* c = reinterpret_cast<PcapCapture*>(user);
  PacketRecord* record;
  Event* done;
  {
    std::lock_guard<std::mutex> lock(c->readsMutex_);
    if (c->reads_.empty()) {
      // No read queued: the frame waits for the next one, unless the backlog is full.
      const size_t n = std::min<size_t>(header->caplen, kFrameCapacity);
      if (c->backlogBytes_ + n > kBacklogBytes) return;
      c->backlog_.emplace_back(bytes, bytes + n);
      c->backlogBytes_ += n;
      return;
    }
    std::tie(record, done) = c->reads_.front();
    c->reads_.pop_front();
  }
  Complete(record, done, bytes, header->caplen);
}

bool PcapCapture::SetFilterLocked(uint32_t bits, std::string& error) {
  MacAddress own{};
  if ((bits & kPacketTypeDirected) && !(bits & kPacketTypePromiscuous)) {
    if (!ownMac_) {
      error = ownMacError_;
      return false;
    }
    own = *ownMac_;
  }
  std::optional<std::string> expr = PacketFilterExpression(bits, own);
  if (!expr) {
    if (InstallRejectAll(pcap_) == 0) return true;
    error = ifname_ + ": " + pcap_geterr(pcap_);
    return false;
  }
  struct bpf_program program;
  if (pcap_compile(pcap_, &program, expr->c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0) {
    error = ifname_ + ": " + pcap_geterr(pcap_);
    return false;
  }
  int rc = pcap_setfilter(pcap_, &program);
  pcap_freecode(&program);
  if (rc != 0) {
    error = ifname_ + ": " + pcap_geterr(pcap_);
    return false;
  }
  return true;
}

}  // namespace qv
