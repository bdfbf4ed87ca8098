// The in-process virtual wire: a packet driver that joins the packet port to emulated
// stations (devices) without privileges or a network.
//
// The port opens it as "vwire0" (with or without the "\Device\" prefix). Every frame the
// port sends is recorded and handed, on the sending thread, to every attached station; a
// station answers with Transmit(), optionally after a delay. Frames toward the port pass the
// packet filter the port set (directed to the port's address, broadcast, or promiscuous)
// and complete queued reads in the order the reads were queued; a frame that finds no read
// queued is dropped, as an adapter would drop it.
//
// Timing: on a ManualClock, delayed frames are delivered when that clock advances past
// their due time; on any other clock, a background thread delivers them (the demonstration
// run). Thread-safe.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/mac_address.h"
#include "platform/packet_driver.h"

namespace qv {

class Clock;
class ManualClock;
class VirtualWire;

// Something on the wire besides the port: an emulated device.
class WireStation {
 public:
  virtual ~WireStation() = default;
  // A frame the port sent (every frame; the station filters). Called on the sending thread
  // with no lock of the wire held, so the station may Transmit() from here.
  virtual void OnFrame(const uint8_t* frame, size_t length, VirtualWire& wire) = 0;
};

class VirtualWire final : public PacketDriver {
 public:
  static constexpr const char* kAdapterName = "vwire0";
  static constexpr MacAddress kDefaultPortMac = {0x02, 0x00, 0x00, 0x51, 0x56, 0x01};

  // `clock` (not owned; it must outlive the wire) is a test's manual clock or the process's.
  explicit VirtualWire(Clock& clock, MacAddress portMac = kDefaultPortMac);
  ~VirtualWire() override;

  void Attach(WireStation* station);  // not owned; must outlive the wire or be detached
  void Detach(WireStation* station);

  // Sends a frame from a station toward the port, `delayMs` from now.
  void Transmit(const uint8_t* frame, size_t length, uint32_t delayMs = 0);

  struct SentFrame {
    uint32_t tick;  // WireClock().TickCount() when sent
    std::vector<uint8_t> bytes;
  };
  // Every frame the port sent, in order.
  std::vector<SentFrame> SentFrames() const;
  void ClearSentFrames();
  // Frames toward the port not yet delivered (delayed, or waiting for a read).
  size_t PendingToPort() const;

  // When set, the next PacketSend fails (returns 1) and nothing is sent.
  void FailNextSends(int count);

  MacAddress PortMac() const { return port_mac_; }
  // The clock the wire keeps time by, for the stations on it.
  Clock& WireClock() const { return clock_; }

  // PacketDriver:
  int32_t OpenAdapter(const std::string& name) override;
  void CloseAdapter(int32_t handle) override;
  int MakeRequest(int32_t handle, AdapterRequest& request, Event* done) override;
  int PacketSend(int32_t handle, const uint8_t* frame, uint32_t length, Event* sent) override;
  void PacketRead(int32_t handle, PacketRecord* record, Event* done) override;
  std::string LastError() const override;

 private:
  struct Delayed {
    uint32_t due;
    uint64_t order;
    std::vector<uint8_t> bytes;
  };
  struct Read {
    PacketRecord* record;
    Event* done;
  };

  bool Accepts(const std::vector<uint8_t>& frame) const;  // the packet filter; mu_ held
  void DeliverDue(uint32_t now);                          // takes mu_
  void DeliverLocked(const std::vector<uint8_t>& frame);  // mu_ held
  void TimerLoop();

  Clock& clock_;
  ManualClock* const manual_;  // clock_, when it is a manual one
  int listener_id_ = 0;
  const MacAddress port_mac_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  int32_t open_handle_ = -1;
  int32_t next_handle_ = 1;
  uint32_t filter_ = 0;
  int fail_sends_ = 0;
  uint64_t order_ = 0;
  std::string last_error_;
  std::vector<WireStation*> stations_;
  std::vector<SentFrame> sent_;
  std::vector<Delayed> delayed_;
  std::deque<Read> reads_;
  bool stop_ = false;
  std::thread timer_;
};

}  // namespace qv
