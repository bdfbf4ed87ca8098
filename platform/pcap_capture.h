// One network interface opened through libpcap, kept open across faults of its link: the
// part of the libpcap packet driver that touches libpcap.
//
// A capture delivers frames into the reads queued on it, oldest read first, in "turns": a
// turn waits for frames (or for Wake()), hands every frame that has arrived to the queued
// reads and signals their events on the turn's own thread. A reader thread (StartReader)
// takes turn after turn; without one, the owner takes them (the driver's PumpReads). One turn
// runs at a time. The kernel's ring holds a whole segment's answers to one broadcast, and a
// turn empties it however few reads are queued: frames beyond the reads wait in a backlog
// (up to kBacklogBytes) and complete the next reads queued, at once, in their order.
//
// An interface taken down and brought back up needs nothing: the capture goes on delivering.
// An interface that disappears (deleted, a USB adapter pulled out) leaves the capture's
// socket bound to nothing, so the capture notices and opens one of the same name again, in
// the network namespace it was first opened in, with the same packet filter recomputed for
// the new interface's address; the queued reads stay queued. How it notices: the capture's
// descriptor reports an error that libpcap turns into a failed read, or a send fails with a
// fault of the link; either way the capture then asks the kernel, through its own socket,
// for the index of the interface of that name, and a missing interface or another index
// means it is gone. While it is gone, each turn (at most every kReopenIntervalMs) tries to
// open it again; sends and the filter request report kPacketSendLinkFault, and the two
// queries answer what the last open read (they touch nothing). Thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/mac_address.h"
#include "platform/packet_driver.h"

struct pcap;
struct pcap_pkthdr;

namespace qv {

class Event;

class PcapCapture {
 public:
  // How often a turn tries to open a vanished interface again.
  static constexpr std::chrono::milliseconds kReopenInterval{250};
  // The frames a turn takes beyond the queued reads: past this many bytes they are dropped.
  static constexpr size_t kBacklogBytes = 8u << 20;

  // Opens interface `ifname` in the calling thread's network namespace, delivering nothing
  // until the packet filter is set. nullptr with libpcap's text in `error` on failure.
  static std::unique_ptr<PcapCapture> Open(const std::string& ifname, bool promiscuous,
                                           std::string& error);
  PcapCapture(const PcapCapture&) = delete;
  PcapCapture& operator=(const PcapCapture&) = delete;
  // Shut() if not yet done.
  ~PcapCapture();

  // Starts a thread that takes turns until Shut(). False with a reason in `error`.
  bool StartReader(std::string& error);
  // Ends the reader (or waits for a turn in progress), closes the interface and drops the
  // queued reads uncompleted. Later calls fail as on a closed adapter.
  void Shut();

  // 0 sent; kPacketSendLinkFault refused by the link (down, gone, out of buffers); 1 other
  // failures. `error` says why on failure.
  int Send(const uint8_t* frame, uint32_t length, std::string& error);
  // The driver's information requests; 0 done, else as Send, with `error`.
  int Request(AdapterRequest& request, std::string& error);
  void QueueRead(PacketRecord* record, Event* done);
  // Waits at most `timeoutMs` (negative: until frames come or Wake()) and completes queued
  // reads with every frame that has arrived.
  void Turn(int timeoutMs);
  // Ends a turn that waits on another thread.
  void Wake();

  const std::string& ifname() const { return ifname_; }

 private:
  PcapCapture(std::string ifname, bool promiscuous, int netnsFd, int wakeRead, int wakeWrite);
  // The interface's index, medium and address, read from a newly opened `p`. Requires mu_.
  void Adopt(struct pcap* p);
  // True when the interface the capture was bound to is no longer there. Requires mu_.
  bool GoneLocked();
  void CheckGone();
  void TryReopen();
  void Dispatch();
  int SelectableFd();
  static void Deliver(unsigned char* user, const struct pcap_pkthdr* header,
                      const unsigned char* bytes);
  bool SetFilterLocked(uint32_t bits, std::string& error);

  const std::string ifname_;
  const bool promiscuous_;
  const int netnsFd_;  // the namespace of the first open, -1 if unknown
  const int wakeRead_, wakeWrite_;
  std::atomic<bool> closing_{false};
  std::atomic<bool> faultSeen_{false};  // a send met a link fault: look whether it is gone
  std::thread reader_;

  std::mutex turnMutex_;  // one turn at a time; guards nextReopen_
  std::chrono::steady_clock::time_point nextReopen_{};

  std::mutex mu_;                // guards every field below and every libpcap call
  struct pcap* pcap_ = nullptr;  // null once shut, or while the interface is gone
  bool shut_ = false;
  int ifindex_ = 0;
  int32_t medium_ = 0;
  // Read at each open: every frame built asks for it, and a system call per frame for an
  // answer that does not change was most of the request's cost. Empty when the interface
  // has none (not Ethernet); asking then fails.
  std::optional<MacAddress> ownMac_;
  std::string ownMacError_;
  std::optional<uint32_t> filterBits_;  // the last filter asked for, applied at each open

  std::mutex readsMutex_;  // guards the reads and the backlog
  std::deque<std::pair<PacketRecord*, Event*>> reads_;
  // Frames that found no read queued, oldest first; while any waits, no read is queued.
  std::deque<std::vector<uint8_t>> backlog_;
  size_t backlogBytes_ = 0;
};

}  // namespace qv
