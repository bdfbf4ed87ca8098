// One network interface on a packet socket of the kernel, kept open across faults of its
// link: the Linux packet driver's part that talks to the kernel.
//
// When the process holds cap_net_raw (root, the device emulator in a lab) the socket is its
// own. Everything else is done without privilege on the socket itself: the packet filter (a
// program that passes nothing until the driver's filter is set), a ring of 512 frame slots
// shared with the kernel (8 MiB: a whole LAN's answers to one broadcast, 250 devices, twice
// over, however late the turn that takes them), the binding to the interface and, for the
// emulator, promiscuous mode. Frames the interface sends are never delivered.
//
// Otherwise the socket stays with the opener quorvel-wire (wire_opener.h), started for the
// interface, which relays the upgrade's frames over a socket pair: one datagram a frame,
// only the protocol's types to the own MAC or broadcast in, only those types from the own
// MAC out. Its first message gives the own MAC (the medium is Ethernet); the driver's filter
// bits narrow what it relays in this process; frames it would refuse are refused here, by
// Send, before they reach it. No promiscuous mode.
//
// A capture delivers frames into the reads queued on it, oldest read first, in "turns": a
// turn waits for frames (or for Wake()), hands every frame the ring (or the pair) holds to
// the queued reads and signals their events on the turn's own thread. A reader thread
// (StartReader) takes turn after turn; without one, the owner takes them (the driver's
// PumpReads). One turn runs at a time. A turn empties the ring however few reads are queued:
// frames beyond the reads wait in a backlog (up to kBacklogBytes) and complete the next reads
// queued, at once, in their order.
//
// An interface taken down and brought back up needs nothing: the kernel goes on delivering.
// An interface that disappears (deleted, a USB adapter pulled out) leaves the socket bound to
// nothing. The capture notices (the socket reports an error, or a send fails with a fault of
// the link; it then asks the kernel through the socket for the index of the interface of
// that name, and a socket the kernel unbound, a missing interface or another index means it
// is gone; the relay does the same and says so, then ends) and, each turn (at most every
// kReopenInterval), looks for one of the same name again: its own socket is bound to it with the
// packet filter recomputed for its address, or the opener is run again. Its own socket stays in the
// network namespace it was opened in; the opener is run in the turn's thread's. The queued reads
// stay queued. While it is gone, sends and the filter request report kPacketSendLinkFault, and the
// two queries answer what the last binding read. The kernel's link messages (link_state.h) say
// whether the interface has its carrier: without it a send is refused as the link's fault
// (the kernel would drop the frame without a word). Thread-safe.
#pragma once

#include <sys/types.h>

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

#include "platform/link_state.h"
#include "platform/mac_address.h"
#include "platform/packet_driver.h"

namespace qv {

class Event;

// A packet socket (AF_PACKET, SOCK_RAW, protocol 0: it receives nothing until bound) in the
// calling thread's network namespace, when the process may make one: the descriptor, or -1
// with `error` empty when it may not (then the opener relays) or the reason.
int OpenOwnPacketSocket(std::string& error);

// The status message the opener sends first, and last when the interface is gone: an error
// number (4 bytes, host order; 0 when bound, ENODEV when gone) and the own MAC. No frame is
// that short.
constexpr size_t kWireStatusBytes = 10;

// The program's end of a running relay.
struct WireRelay {
  int fd = -1;  // the socket pair's end: SOCK_SEQPACKET, one frame a datagram
  pid_t pid = -1;
  MacAddress ownMac{};
};

// Runs the opener for interface `ifname` in the calling thread's network namespace and
// reads its first message. False with the reason in `error` (for a refusal, the words of
// wire_opener.h).
bool StartWireRelay(const std::string& ifname, WireRelay& relay, std::string& error);
// Closes the pair, which ends the relay, and reaps it. Nothing on a relay not running.
void EndWireRelay(WireRelay& relay);

class PacketSocket {
 public:
  // How often a turn looks for a vanished interface again.
  static constexpr std::chrono::milliseconds kReopenInterval{250};
  // The frames a turn takes beyond the queued reads: past this many bytes they are dropped.
  static constexpr size_t kBacklogBytes = 8u << 20;

  // Opens interface `ifname` in the calling thread's network namespace, delivering nothing
  // until the packet filter is set. nullptr with the reason, after the interface's name, in
  // `error` on failure.
  static std::unique_ptr<PacketSocket> Open(const std::string& ifname, bool promiscuous,
                                            std::string& error);
  PacketSocket(const PacketSocket&) = delete;
  PacketSocket& operator=(const PacketSocket&) = delete;
  // Shut() if not yet done.
  ~PacketSocket();

  // Starts a thread that takes turns until Shut(). False with a reason in `error`.
  bool StartReader(std::string& error);
  // Ends the reader (or waits for a turn in progress), closes the socket and drops the
  // queued reads uncompleted. Later calls fail as on a closed adapter.
  void Shut();

  // 0 sent; kPacketSendLinkFault refused by the link (down, without carrier, gone);
  // kPacketSendDropped the send queue full; 1 other failures. `error` says why on failure.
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
  // The interface's link as the kernel's link messages have it.
  LinkState Link();

 private:
  // `fd` and `ring` are -1 and nullptr for a relayed socket.
  PacketSocket(std::string ifname, bool promiscuous, int fd, uint8_t* ring, int wakeRead,
               int wakeWrite);
  // Binds the socket to the interface of the name, if there is one, with the filter asked
  // for last; on failure stays unbound with the reason in `error`. Requires mu_.
  bool BindLocked(std::string& error);
  // True when the interface the socket was bound to is no longer there. Requires mu_.
  bool GoneLocked();
  void CheckGone();
  void TryRebind();
  // Hands what the ring holds to the reads (or the backlog); the slots it took.
  uint32_t Dispatch();
  // The same for the relay's datagrams, each frame that the filter bits pass; the datagrams
  // it took.
  uint32_t DispatchRelayed();
  void Deliver(const uint8_t* bytes, uint32_t length);
  bool SetFilterLocked(uint32_t bits, std::string& error);
  // The relay ended (the interface gone, or the relay itself): unbound. Requires mu_.
  void DropRelayLocked();
  int SendRelayedLocked(const uint8_t* frame, uint32_t length, std::string& error);
  bool relayed() const { return fd_ < 0; }

  const std::string ifname_;
  const bool promiscuous_;
  const int fd_;         // the process's own socket, or -1 when relayed
  uint8_t* const ring_;  // the receive ring, mapped from the own socket
  const int wakeRead_, wakeWrite_;
  std::atomic<bool> closing_{false};
  std::atomic<bool> faultSeen_{false};  // a send met a link fault: look whether it is gone
  std::thread reader_;

  std::mutex turnMutex_;  // one turn at a time; guards nextRebind_, ringSlot_ and the ring
  std::chrono::steady_clock::time_point nextRebind_{};
  std::vector<uint8_t> relayScratch_;  // the relay's datagrams of one turn
  uint32_t ringSlot_ = 0;              // the next slot the kernel hands over

  std::mutex mu_;  // guards every field below and the socket's sends and options
  // The relay in use, when relayed; changed only with turnMutex_ and mu_ both held, so a
  // turn reads it without mu_.
  WireRelay relay_;
  // The filter bits the relayed frames are narrowed by (0 passes nothing); read by turns.
  std::atomic<uint32_t> relayFilter_{0};
  bool bound_ = false;
  bool shut_ = false;
  int ifindex_ = 0;
  int32_t medium_ = 0;
  // Read at each binding: every frame built asks for it, and a system call per frame for an
  // answer that does not change was most of the request's cost. Empty when the interface
  // has none (not Ethernet); asking then fails.
  std::optional<MacAddress> ownMac_;
  std::string ownMacError_;
  std::optional<uint32_t> filterBits_;  // the last filter asked for, applied at each binding
  std::unique_ptr<LinkWatch> link_;     // null when the kernel's link messages cannot be had

  std::mutex readsMutex_;  // guards the reads and the backlog
  std::deque<std::pair<PacketRecord*, Event*>> reads_;
  // Frames that found no read queued, oldest first; while any waits, no read is queued.
  std::deque<std::vector<uint8_t>> backlog_;
  size_t backlogBytes_ = 0;
};

}  // namespace qv
