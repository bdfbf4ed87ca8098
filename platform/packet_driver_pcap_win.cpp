// The packet driver on Windows, over Npcap's wpcap.dll loaded at run time. Adapter names are
// the system's: "\Device\{GUID}" as the network-cards list gives the service name becomes
// Npcap's "\Device\NPF_{GUID}"; a name Npcap gave ("\Device\NPF_...") is used as it is;
// any other is handed over bare (wine's library takes the host's interface names). Reads
// are completed by one thread per open adapter. A request, and the close, break off the read
// that thread is waiting in: libpcap does not promise that a read's timeout expires on a
// quiet wire (wine's library, over the host's libpcap, waits for the next frame), and the
// request would wait behind it. The port's own frames are kept out by the filter: Npcap may
// hand a capture back what it sent.
#include <winsock2.h>
//
#include <iphlpapi.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/ascii.h"
#include "platform/capture_driver.h"
#include "platform/event.h"
#include "platform/link_fault.h"
#include "platform/link_state.h"
#include "platform/packet_driver_pcap.h"
#include "platform/pcap_filter.h"
#include "platform/wpcap_adapter_name.h"
#include "platform/wpcap_library.h"

namespace qv {
namespace {

// Short, so that a capture being closed is let go soon; the immediate mode delivers at once.
constexpr int kReadTimeoutMs = 5;

std::string Narrow(const wchar_t* text) {
  if (!text) return "";
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return "";
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();
  return out;
}

// The address of the system's adapter whose name (the GUID) or friendly name is `key`.
std::optional<MacAddress> AdapterMac(const std::string& key) {
  ULONG size = 16 * 1024;
  std::vector<uint8_t> buf;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  for (int tries = 0; tries < 3 && rc == ERROR_BUFFER_OVERFLOW; ++tries) {
    buf.resize(size);
    rc = GetAdaptersAddresses(
        AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
        nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &size);
  }
  if (rc != NO_ERROR) return std::nullopt;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()); a; a = a->Next) {
    if (a->PhysicalAddressLength != 6) continue;
    if (!EqualsIgnoreAsciiCase(a->AdapterName ? a->AdapterName : "", key) &&
        Narrow(a->FriendlyName) != key) {
      continue;
    }
    MacAddress mac;
    std::memcpy(mac.data(), a->PhysicalAddress, 6);
    return mac;
  }
  return std::nullopt;
}

// How often the reader tries to open a vanished adapter again.
constexpr DWORD kReopenIntervalMs = 250;

// Opens the library's adapter `pcapName` for our reads; nullptr with the reason in `error`.
pcap_t* OpenPcap(const WpcapApi& api, const std::string& pcapName, bool promiscuous,
                 std::string& error) {
  char text[PCAP_ERRBUF_SIZE] = "";
  pcap_t* p = api.create(pcapName.c_str(), text);
  if (!p) {
    error = text[0] ? text : "the adapter cannot be opened";
    return nullptr;
  }
  api.setSnaplen(p, static_cast<int>(kFrameCapacity));
  api.setPromisc(p, promiscuous ? 1 : 0);
  api.setTimeout(p, kReadTimeoutMs);
  if (api.setImmediateMode) api.setImmediateMode(p, 1);
  if (api.activate(p) < 0) {
    const std::string why = api.geterr(p);
    api.close(p);
    error = why.empty() ? "the adapter cannot be opened" : why;
    return nullptr;
  }
  return p;
}

// An adapter pulled out and put back (a USB adapter) is the same adapter to Windows, under
// the same name, but the library's handle of it stays dead: when a read fails, the reader
// opens the name again, every kReopenIntervalMs until it comes back, with the packet filter
// set last and the address the system gives it then. Meanwhile the queued reads stay queued
// and sends fail as the link's fault, so the session waits as it does on Linux.
class WpcapCapture {
 public:
  WpcapCapture(const WpcapApi& api, pcap_t* p, WpcapName target, bool promiscuous)
      : api_(api),
        pcap_(p),
        target_(std::move(target)),
        promiscuous_(promiscuous),
        mac_(AdapterMac(target_.systemKey)),
        link_(WatchLink(target_.systemKey, linkError_)) {}
  ~WpcapCapture() { Shut(); }

  bool StartReader(std::string& error) {
    try {
      reader_ = std::thread([this] { ReadLoop(); });
    } catch (const std::system_error& e) {
      error = std::string("no thread for the adapter's reads: ") + e.what();
      return false;
    }
    return true;
  }

  void Shut() {
    closing_.store(true);
    BreakRead();
    if (reader_.joinable()) reader_.join();
    std::lock_guard<std::mutex> sending(sendMu_);
    std::lock_guard<std::mutex> lock(pcapMu_);
    std::lock_guard<std::mutex> breaking(breakMu_);
    if (pcap_) api_.close(pcap_);
    pcap_ = nullptr;
    std::lock_guard<std::mutex> reads(readsMu_);
    reads_.clear();
  }

  int Send(const uint8_t* frame, uint32_t length, std::string& error) {
    std::lock_guard<std::mutex> lock(sendMu_);
    if (!pcap_) {
      error = "send on an adapter that is closed";
      return 1;
    }
    if (broken_.load()) {
      error = "the adapter is gone";
      return kPacketSendLinkFault;
    }
    // The system drops a frame for a medium without carrier, maybe without a word.
    if (LinkNow(false) == LinkState::kDown) {
      error = "the cable is unplugged";
      return kPacketSendLinkFault;
    }
    SetLastError(0);
    if (api_.sendpacket(pcap_, frame, static_cast<int>(length)) == 0) return 0;
    const DWORD code = GetLastError();
    error = api_.geterr(pcap_);
    SendFault fault = SendFaultOfSystemCode(code);
    if (fault == SendFault::kDropped) return kPacketSendDropped;
    // No code of the link: the adapter's own state says (a library over another system's
    // leaves none).
    if (fault == SendFault::kOther) {
      const LinkState state = LinkNow(true);
      if (state == LinkState::kDown || state == LinkState::kGone) fault = SendFault::kLink;
    }
    if (fault != SendFault::kLink) return 1;
    // The reads of a vanished adapter may only time out: the reader is told to look.
    reopenWanted_.store(true);
    return kPacketSendLinkFault;
  }

  int Request(AdapterRequest& r, std::string& error) {
    const bool query = r.requestType == kRequestQuery;
    if (query && r.oid == kOidGenMediaInUse && r.bufferLength >= 4) {
      int link;
      {
        const std::unique_lock<std::mutex> lock = Claim();
        if (!pcap_) {
          error = "request on an adapter that is closed";
          return 1;
        }
        link = api_.datalink(pcap_);
      }
      const int32_t medium = link == DLT_EN10MB ? kMedium8023 : 1;
      std::memcpy(r.buffer, &medium, 4);
      r.bytesDone = 4;
      return 0;
    }
    if (query && r.oid == kOid8023CurrentAddress && r.bufferLength >= 6) {
      const std::optional<MacAddress> mac = Mac();
      if (!mac) {
        error = "the adapter's own address is not known to the system";
        return 1;
      }
      std::memcpy(r.buffer, mac->data(), 6);
      r.bytesDone = 6;
      return 0;
    }
    if (!query && r.oid == kOidGenCurrentPacketFilter && r.bufferLength >= 4) {
      uint32_t bits;
      std::memcpy(&bits, r.buffer, 4);
      if (!SetFilter(bits, error)) return broken_.load() ? kPacketSendLinkFault : 1;
      r.bytesDone = 4;
      return 0;
    }
    r.bytesNeeded = r.oid == kOid8023CurrentAddress ? 6 : 4;
    error = "request not supported or its buffer too small";
    return 1;
  }

  void QueueRead(PacketRecord* record, Event* done) {
    std::lock_guard<std::mutex> lock(readsMu_);
    reads_.emplace_back(record, done);
  }

  LinkState Link() { return LinkNow(false); }

 private:
  // The adapter's link as the system has it: read now, or at most LinkWatch::kRefresh old.
  LinkState LinkNow(bool fresh) {
    std::lock_guard<std::mutex> lock(linkMu_);
    if (!link_) return LinkState::kUnknown;
    return fresh ? link_->StateNow() : link_->State();
  }

  std::optional<MacAddress> Mac() {
    std::lock_guard<std::mutex> lock(macMu_);
    return mac_;
  }

  bool SetFilter(uint32_t bits, std::string& error) {
    const std::unique_lock<std::mutex> lock = Claim();
    if (!pcap_) {
      error = "request on an adapter that is closed";
      return false;
    }
    filterBits_ = bits;
    if (broken_.load()) {
      error = "the adapter is gone; the filter is set when it comes back";
      return false;
    }
    return ApplyFilter(bits, error);
  }

  // Under pcapMu_.
  bool ApplyFilter(uint32_t bits, std::string& error) {
    const std::optional<MacAddress> mac = Mac();
    if (!(bits & kPacketTypePromiscuous) && (bits & kPacketTypeDirected) && !mac) {
      error = "the adapter's own address is not known to the system";
      return false;
    }
    const std::optional<std::string> expr =
        PacketFilterExpression(bits, mac.value_or(MacAddress{}));
    if (!expr) {
      filtering_.store(false);
      return true;
    }
    std::string text = *expr;
    if (!text.empty() && mac) text = "(" + text + ") and not ether src " + FormatMac(*mac);
    bpf_program program{};
    if (api_.compile(pcap_, &program, text.c_str(), 1, PCAP_NETMASK_UNKNOWN) != 0) {
      error = std::string("cannot compile the packet filter: ") + api_.geterr(pcap_);
      return false;
    }
    const bool ok = api_.setfilter(pcap_, &program) == 0;
    if (!ok) error = std::string("cannot set the packet filter: ") + api_.geterr(pcap_);
    api_.freecode(&program);
    if (ok) filtering_.store(true);
    return ok;
  }

  // Interrupts the reader's read, if it is in one; one not yet begun returns at once.
  void BreakRead() {
    std::lock_guard<std::mutex> lock(breakMu_);
    if (pcap_) api_.breakloop(pcap_);
  }

  // The capture for a request, taken from the reader without waiting for a frame.
  std::unique_lock<std::mutex> Claim() {
    claims_.fetch_add(1);
    BreakRead();
    std::unique_lock<std::mutex> lock(pcapMu_);
    claims_.fetch_sub(1);
    return lock;
  }

  void ReadLoop() {
    while (!closing_.load()) {
      // A request is waiting for the capture: do not take it back before it has it.
      if (claims_.load() > 0) {
        std::this_thread::yield();
        continue;
      }
      pcap_pkthdr* header = nullptr;
      const u_char* data = nullptr;
      int rc;
      {
        std::lock_guard<std::mutex> lock(pcapMu_);
        rc = api_.nextEx(pcap_, &header, &data);
        if (rc == 1 && filtering_.load()) Deliver(data, header->caplen);
      }
      // An error of the library is not the end: the adapter may come back.
      if ((rc < 0 && rc != PCAP_ERROR_BREAK) || reopenWanted_.exchange(false)) Reopen();
    }
  }

  // Opens the adapter again until it is back or the capture is shut; the reader's thread.
  void Reopen() {
    broken_.store(true);
    while (!closing_.load()) {
      Sleep(kReopenIntervalMs);
      if (closing_.load()) return;
      std::string error;
      pcap_t* fresh = OpenPcap(api_, target_.pcapName, promiscuous_, error);
      if (!fresh) continue;
      {
        std::lock_guard<std::mutex> lock(macMu_);
        if (const std::optional<MacAddress> mac = AdapterMac(target_.systemKey)) mac_ = mac;
      }
      std::lock_guard<std::mutex> sending(sendMu_);
      std::lock_guard<std::mutex> lock(pcapMu_);
      std::lock_guard<std::mutex> breaking(breakMu_);
      if (!pcap_) {  // shut meanwhile
        api_.close(fresh);
        return;
      }
      api_.close(pcap_);
      pcap_ = fresh;
      // Nothing is delivered until the filter is set again, as after the first open.
      filtering_.store(false);
      if (filterBits_) ApplyFilter(*filterBits_, error);
      broken_.store(false);
      return;
    }
  }

  // Hands a frame to the oldest queued read; none queued drops it, as an adapter would.
  void Deliver(const u_char* data, uint32_t length) {
    std::pair<PacketRecord*, Event*> read;
    {
      std::lock_guard<std::mutex> lock(readsMu_);
      if (reads_.empty()) return;
      read = reads_.front();
      reads_.pop_front();
    }
    const uint32_t n = std::min<uint32_t>(length, std::min(read.first->capacity, kFrameCapacity));
    std::memcpy(read.first->frameData.data(), data, n);
    read.first->frameLength = n;
    EventSystem::Current().Set(read.second);
  }

  const WpcapApi& api_;
  std::mutex sendMu_;           // a send against the close; sends go beside the reads
  std::mutex pcapMu_;           // the filter, the queries and the reads
  std::mutex breakMu_;          // a break against the close
  pcap_t* pcap_;                // null once shut; written under all three locks
  std::atomic<int> claims_{0};  // requests waiting for pcapMu_
  const WpcapName target_;
  const bool promiscuous_;
  std::optional<uint32_t> filterBits_;     // the filter asked for last; under pcapMu_
  std::atomic<bool> broken_{false};        // the adapter vanished and is not yet open again
  std::atomic<bool> reopenWanted_{false};  // a send found the link at fault
  std::mutex macMu_;
  std::optional<MacAddress> mac_;  // the system's address of it at the last open
  std::mutex linkMu_;
  std::string linkError_;
  std::unique_ptr<LinkWatch> link_;  // guarded by linkMu_
  std::atomic<bool> closing_{false}, filtering_{false};
  std::thread reader_;
  std::mutex readsMu_;
  std::deque<std::pair<PacketRecord*, Event*>> reads_;
};

class WpcapPacketDriver final : public CaptureDriver<WpcapCapture> {
 public:
  explicit WpcapPacketDriver(PcapOptions options) : options_(options) {}

  int32_t OpenAdapter(const std::string& name) override {
    std::string error;
    const WpcapApi* api = SystemWpcap(error);
    if (!api) return OpenFailed(error);
    WpcapName target = WpcapNameForAdapter(name);
    pcap_t* p = OpenPcap(*api, target.pcapName, options_.promiscuous, error);
    if (!p) return OpenFailed(error);
    auto capture = std::make_shared<WpcapCapture>(*api, p, std::move(target), options_.promiscuous);
    if (!capture->StartReader(error)) return OpenFailed(error);
    return Register(std::move(capture));
  }

 private:
  const PcapOptions options_;
};

}  // namespace

std::unique_ptr<PacketDriver> MakePcapPacketDriver(PcapOptions options) {
  return std::make_unique<WpcapPacketDriver>(options);
}

std::string DriverTextShown(const std::string& driverText) {
  const std::string missing = NpcapMissingText();
  const size_t at = driverText.find(missing);
  if (at == std::string::npos) return driverText;
  std::string shown = driverText;
  return shown.replace(at, missing.size(), NpcapMissingTextShown());
}

}  // namespace qv
