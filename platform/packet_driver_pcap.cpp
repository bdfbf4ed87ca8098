#include "platform/packet_driver_pcap.h"

#include <fcntl.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/event.h"
#include "platform/mac_address.h"
#include "platform/pcap_filter.h"

namespace qv {
namespace {

// The snapshot length asked of libpcap: no read stores more than kFrameCapacity bytes, and
// the capture ring's slots are sized by it.
constexpr int kSnapLength = static_cast<int>(kFrameCapacity);
// The capture ring: room for about 64 frames of the largest size (the port keeps 64 reads
// queued). libpcap's default is several times that, and every page of it is cleared by the
// kernel at each open.
constexpr int kRingBytes = 1 << 20;
// Medium code reported for any link type other than Ethernet.
constexpr int32_t kMediumOther = 1;

// One open interface. The reader thread owns the pcap handle's reading side; `pcapMutex`
// serialises every other use of the handle with it (libpcap handles are not thread-safe).
struct Adapter {
  std::string ifname;
  pcap_t* pcap = nullptr;
  // The interface's address, read once at open: every frame built asks for it, and a
  // system call per frame for an answer that does not change was most of the request's
  // cost. Empty when the interface has none (not Ethernet); asking then fails.
  std::optional<MacAddress> ownMac;
  std::string ownMacError;
  int wakeRead = -1;
  int wakeWrite = -1;
  std::atomic<bool> stopping{false};
  std::thread reader;

  std::mutex pcapMutex;  // guards `pcap` and every libpcap call on it

  std::mutex readsMutex;  // guards `reads`
  std::deque<std::pair<PacketRecord*, Event*>> reads;
};

// A program that passes nothing: what the adapter delivers until the filter is set.
int InstallRejectAll(pcap_t* pcap) {
  struct bpf_insn reject = BPF_STMT(BPF_RET | BPF_K, 0);
  struct bpf_program program = {1, &reject};
  return pcap_setfilter(pcap, &program);
}

std::string ErrnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

class PcapPacketDriver final : public PacketDriver {
 public:
  explicit PcapPacketDriver(PcapOptions options) : options_(options) {}

  ~PcapPacketDriver() override {
    std::map<int32_t, std::shared_ptr<Adapter>> all;
    {
      std::lock_guard<std::mutex> lock(mapMutex_);
      all.swap(adapters_);
    }
    for (auto& [handle, adapter] : all) Shut(*adapter);
  }

  int32_t OpenAdapter(const std::string& name) override {
    auto adapter = std::make_shared<Adapter>();
    adapter->ifname = InterfaceNameFromAdapterName(name);
    std::string error;
    if (!Activate(*adapter, error)) {
      SetError(error);
      return -1;
    }
    try {
      adapter->reader = std::thread(&PcapPacketDriver::ReadLoop, adapter.get());
    } catch (const std::system_error& e) {
      Shut(*adapter);
      SetError(adapter->ifname + ": cannot start the reader: " + e.what());
      return -1;
    }
    std::lock_guard<std::mutex> lock(mapMutex_);
    int32_t handle = 1;
    while (adapters_.count(handle)) ++handle;
    adapters_[handle] = std::move(adapter);
    return handle;
  }

  void CloseAdapter(int32_t handle) override {
    std::shared_ptr<Adapter> adapter;
    {
      std::lock_guard<std::mutex> lock(mapMutex_);
      auto it = adapters_.find(handle);
      if (it == adapters_.end()) return;
      adapter = std::move(it->second);
      adapters_.erase(it);
    }
    Shut(*adapter);
  }

  int MakeRequest(int32_t handle, AdapterRequest& request, Event* done) override {
    int rc = Request(handle, request);
    if (done) EventSystem::Current().Set(done);
    return rc;
  }

  int PacketSend(int32_t handle, const uint8_t* frame, uint32_t length, Event* sent) override {
    std::shared_ptr<Adapter> adapter = Find(handle);
    if (!adapter) return Fail("send on an adapter that is not open");
    if (!frame || length == 0) return Fail("empty frame");
    int written;
    {
      std::lock_guard<std::mutex> lock(adapter->pcapMutex);
      if (!adapter->pcap) return Fail("send on an adapter that is closing");
      written = pcap_inject(adapter->pcap, frame, length);
      if (written < 0) return Fail(adapter->ifname + ": " + pcap_geterr(adapter->pcap));
    }
    if (static_cast<uint32_t>(written) != length) return Fail(adapter->ifname + ": short send");
    if (sent) EventSystem::Current().Set(sent);
    return 0;
  }

  void PacketRead(int32_t handle, PacketRecord* record, Event* done) override {
    std::shared_ptr<Adapter> adapter = Find(handle);
    // A read on a handle that is not open never completes, as on a closed adapter.
    if (!adapter || !record) return;
    std::lock_guard<std::mutex> lock(adapter->readsMutex);
    adapter->reads.emplace_back(record, done);
  }

  std::string LastError() const override {
    std::lock_guard<std::mutex> lock(errorMutex_);
    return lastError_;
  }

 private:
  // Creates and activates the capture on `a.ifname`; on failure `error` says why and nothing
  // is left open.
  bool Activate(Adapter& a, std::string& error) {
    char errbuf[PCAP_ERRBUF_SIZE] = "";
    if (a.ifname.empty()) {
      error = "no interface name";
      return false;
    }
    pcap_t* p = pcap_create(a.ifname.c_str(), errbuf);
    if (!p) {
      error = a.ifname + ": " + errbuf;
      return false;
    }
    auto failWith = [&](const std::string& why) {
      error = a.ifname + ": " + why;
      pcap_close(p);
      return false;
    };
    if (pcap_set_snaplen(p, kSnapLength) != 0 || pcap_set_immediate_mode(p, 1) != 0 ||
        pcap_set_buffer_size(p, kRingBytes) != 0 ||
        pcap_set_promisc(p, options_.promiscuous ? 1 : 0) != 0) {
      return failWith("cannot set capture options");
    }
    int rc = pcap_activate(p);
    if (rc < 0) {
      std::string text = pcap_geterr(p);
      std::string status = pcap_statustostr(rc);
      return failWith(text.empty() || text == status ? status : status + " (" + text + ")");
    }
    // Deliver nothing until the packet filter is set; never deliver our own frames.
    if (InstallRejectAll(p) != 0) return failWith(pcap_geterr(p));
    if (pcap_setdirection(p, PCAP_D_IN) != 0) {
      return failWith(std::string("cannot capture incoming frames only: ") + pcap_geterr(p));
    }
    if (pcap_setnonblock(p, 1, errbuf) != 0) return failWith(errbuf);
    if (pcap_get_selectable_fd(p) < 0) return failWith("no pollable descriptor");
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) return failWith(ErrnoText("pipe"));
    a.pcap = p;
    MacAddress mac;
    if (HardwareAddress(a, mac, a.ownMacError)) a.ownMac = mac;
    a.wakeRead = pipeFds[0];
    a.wakeWrite = pipeFds[1];
    return true;
  }

  // Stops the reader, then frees the handle. Reads still queued are dropped uncompleted.
  static void Shut(Adapter& a) {
    a.stopping.store(true);
    const char byte = 1;
    if (write(a.wakeWrite, &byte, 1) < 0) {
      // The pipe is non-blocking and was empty, so this cannot fill; the reader also looks
      // at `stopping` after every poll.
    }
    if (a.reader.joinable()) a.reader.join();
    {
      std::lock_guard<std::mutex> lock(a.pcapMutex);
      if (a.pcap) pcap_close(a.pcap);
      a.pcap = nullptr;
    }
    close(a.wakeRead);
    close(a.wakeWrite);
    std::lock_guard<std::mutex> lock(a.readsMutex);
    a.reads.clear();
  }

  // The reader thread: waits on the capture and the wake-up pipe, and hands each frame to
  // the oldest queued read.
  static void ReadLoop(Adapter* a) {
    int fd;
    {
      std::lock_guard<std::mutex> lock(a->pcapMutex);
      fd = pcap_get_selectable_fd(a->pcap);
    }
    while (!a->stopping.load()) {
      struct pollfd fds[2] = {{fd, POLLIN, 0}, {a->wakeRead, POLLIN, 0}};
      int n = poll(fds, 2, -1);
      if (n < 0 && errno != EINTR) break;
      if (a->stopping.load()) break;
      if (n <= 0) continue;
      if (fds[0].revents & POLLNVAL) break;
      if (fds[0].revents & POLLERR) {
        // The interface went down, say: reading the error clears it, and capture goes on
        // once the interface is back.
        int soError = 0;
        socklen_t size = sizeof soError;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &size);
      }
      if (!(fds[0].revents & (POLLIN | POLLERR | POLLHUP))) continue;
      std::lock_guard<std::mutex> lock(a->pcapMutex);
      // Non-blocking: takes what has arrived and returns.
      if (pcap_dispatch(a->pcap, -1, &PcapPacketDriver::Deliver, reinterpret_cast<u_char*>(a)) ==
          PCAP_ERROR) {
        break;
      }
    }
  }

  static void Deliver(u_char* user, const struct pcap_pkthdr* header, const u_char* bytes) {
    auto* a = reinterpret_cast<Adapter*>(user);
    PacketRecord* record;
    Event* done;
    {
      std::lock_guard<std::mutex> lock(a->readsMutex);
      if (a->reads.empty()) return;  // no read queued: the frame is dropped
      std::tie(record, done) = a->reads.front();
      a->reads.pop_front();
    }
    uint32_t n = std::min({header->caplen, record->capacity, kFrameCapacity});
    std::copy(bytes, bytes + n, record->frameData.begin());
    record->frameLength = n;
    if (done) EventSystem::Current().Set(done);
  }

  int Request(int32_t handle, AdapterRequest& request) {
    request.bytesDone = 0;
    request.bytesNeeded = 0;
    std::shared_ptr<Adapter> adapter = Find(handle);
    if (!adapter) return Fail("request on an adapter that is not open");
    if (!request.buffer) return Fail("request without a buffer");
    std::lock_guard<std::mutex> lock(adapter->pcapMutex);
    if (!adapter->pcap) return Fail("request on an adapter that is closing");
    if (request.requestType == kRequestQuery && request.oid == kOidGenMediaInUse) {
      if (!Room(request, 4)) return Fail("buffer too small for the medium");
      int32_t medium = pcap_datalink(adapter->pcap) == DLT_EN10MB ? kMedium8023 : kMediumOther;
      std::memcpy(request.buffer, &medium, 4);
      request.bytesDone = 4;
      return 0;
    }
    if (request.requestType == kRequestQuery && request.oid == kOid8023CurrentAddress) {
      if (!Room(request, 6)) return Fail("buffer too small for the address");
      if (!adapter->ownMac) return Fail(adapter->ownMacError);
      std::memcpy(request.buffer, adapter->ownMac->data(), 6);
      request.bytesDone = 6;
      return 0;
    }
    if (request.requestType == kRequestSet && request.oid == kOidGenCurrentPacketFilter) {
      if (request.bufferLength < 4) return Fail("short packet-filter value");
      uint32_t bits;
      std::memcpy(&bits, request.buffer, 4);
      std::string error;
      if (!SetFilter(*adapter, bits, error)) return Fail(error);
      request.bytesDone = 4;
      return 0;
    }
    return Fail("request not supported");
  }

  static bool Room(AdapterRequest& request, uint32_t needed) {
    if (request.bufferLength >= needed) return true;
    request.bytesNeeded = needed;
    return false;
  }

  // The interface's Ethernet address, asked of the kernel through the capture's own socket,
  // so the answer comes from the namespace the interface was opened in. Called at open.
  static bool HardwareAddress(Adapter& a, MacAddress& mac, std::string& error) {
    struct ifreq ifr;
    std::memset(&ifr, 0, sizeof ifr);
    if (a.ifname.size() >= sizeof ifr.ifr_name) {
      error = a.ifname + ": name too long";
      return false;
    }
    std::memcpy(ifr.ifr_name, a.ifname.data(), a.ifname.size());
    if (ioctl(pcap_fileno(a.pcap), SIOCGIFHWADDR, &ifr) != 0) {
      error = a.ifname + ": " + ErrnoText("hardware address");
      return false;
    }
    if (ifr.ifr_hwaddr.sa_family != ARPHRD_ETHER) {
      error = a.ifname + ": not an Ethernet interface";
      return false;
    }
    for (size_t i = 0; i < mac.size(); ++i)
      mac[i] = static_cast<uint8_t>(ifr.ifr_hwaddr.sa_data[i]);
    return true;
  }

  // Installs the program for `bits`. Requires pcapMutex.
  static bool SetFilter(Adapter& a, uint32_t bits, std::string& error) {
    MacAddress own{};
    if ((bits & kPacketTypeDirected) && !(bits & kPacketTypePromiscuous)) {
      if (!a.ownMac) {
        error = a.ownMacError;
        return false;
      }
      own = *a.ownMac;
    }
    std::optional<std::string> expr = PacketFilterExpression(bits, own);
    if (!expr) {
      if (InstallRejectAll(a.pcap) == 0) return true;
      error = a.ifname + ": " + pcap_geterr(a.pcap);
      return false;
    }
    struct bpf_program program;
    if (pcap_compile(a.pcap, &program, expr->c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0) {
      error = a.ifname + ": " + pcap_geterr(a.pcap);
      return false;
    }
    int rc = pcap_setfilter(a.pcap, &program);
    pcap_freecode(&program);
    if (rc != 0) {
      error = a.ifname + ": " + pcap_geterr(a.pcap);
      return false;
    }
    return true;
  }

  std::shared_ptr<Adapter> Find(int32_t handle) {
    std::lock_guard<std::mutex> lock(mapMutex_);
    auto it = adapters_.find(handle);
    return it == adapters_.end() ? nullptr : it->second;
  }

  int Fail(const std::string& error) {
    SetError(error);
    return 1;
  }

  void SetError(const std::string& error) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    lastError_ = error;
  }

  const PcapOptions options_;
  std::mutex mapMutex_;
  std::map<int32_t, std::shared_ptr<Adapter>> adapters_;
  mutable std::mutex errorMutex_;
  std::string lastError_;
};

}  // namespace

std::unique_ptr<PacketDriver> MakePcapPacketDriver(PcapOptions options) {
  return std::make_unique<PcapPacketDriver>(options);
}

}  // namespace qv
