// The packet port: the one way the program reaches the wire.
//
// A PacketPort owns one open adapter (through the driver it was made on) and its 64 queued
// reads; whoever binds the adapter owns the port and hands it to the sessions, which share
// it. Opening is the owner's step (OpenAdapter, then CreateRequestEvent, then
// StartReception). After that the port reports the adapter's own MAC address, sends one frame
// per call and hands over the frames that have arrived, oldest first. It does not pace:
// each session waits after its own frames. One thread uses a port; the driver completes reads
// on its own threads (or in PumpReads on the caller's) and the port looks at a read only
// after it was reported complete. Results are the codes below.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/mac_address.h"

namespace qv {

class Clock;
class Event;
class PacketDriver;
struct PacketRecord;

constexpr int kReceiveSlotCount = 64;
constexpr uint32_t kReceiveWaitMs = 10;

// CheckMedium
constexpr int kMediumOk = 0, kMediumOther = 1, kMediumEventFailed = 6, kMediumRequestFailed = 7;
// CreateRequestEvent
constexpr int kRequestEventOk = 0, kRequestEventNoAdapter = 1, kRequestEventFailed = 2;
// StartReception
constexpr int kReceptionOk = 0, kReceptionNoAdapter = 1, kReceptionSlotsFailed = 3,
              kReceptionFilterFailed = 4;
// GetOwnMac
constexpr int kOwnMacOk = 0, kOwnMacFailed = 2;
// SendFrame. kSendLinkFault: the system refused the frame for a reason of the link (down,
// without carrier, gone); a later send may succeed. kSendDropped: the system dropped it for
// now (its queue full), the link is fine.
constexpr int kSendOk = 0, kSendFailed = 1, kSendEventFailed = 8, kSendEventResetFailed = 9,
              kSendLinkFault = 10, kSendDropped = 11;

class PacketPort {
 public:
  // Told when sends start failing for a reason of the link (`up` false, with the driver's
  // text) and when one succeeds again (`up` true).
  using LinkListener = std::function<void(bool up, const std::string& text)>;
  // Receives one frame of `length` bytes; the bytes are valid during the call only.
  using FrameSink = std::function<void(const uint8_t* frame, uint32_t length)>;

  // A port whose waits go by `clock`, on `driver`; both must outlive the port. Without a
  // driver, on the installed one (PacketDriver::Current() at each call).
  explicit PacketPort(Clock& clock, PacketDriver* driver = nullptr)
      : clock_(clock), driver_(driver) {}
  ~PacketPort();
  PacketPort(const PacketPort&) = delete;
  PacketPort& operator=(const PacketPort&) = delete;

  // Opens `adapterName` through the driver (-1 when it does not open), closing any adapter
  // the port had open first. Returns the handle.
  int32_t OpenAdapter(const std::string& adapterName);
  // The driver's text for the last failure, for display beside a result code.
  std::string LastError() const;
  // The handle of the open adapter, or -1.
  int32_t AdapterHandle() const { return adapterHandle_; }
  // The name the adapter was opened by, empty when none.
  const std::string& AdapterName() const { return adapterName_; }
  // The adapter's name in messages: as SetShownName had it (the name the user gave), else
  // the interface name of AdapterName().
  std::string ShownName() const;
  void SetShownName(std::string name) { shownName_ = std::move(name); }

  int CheckMedium();
  int CreateRequestEvent();
  int StartReception();
  // Writes the adapter's 6-byte MAC address to `dest`; on failure nothing is written. While
  // the link is down the address last read is given if the driver cannot answer.
  int GetOwnMac(uint8_t* dest);
  // Sends one frame at once, without any pause. kSendLinkFault reports a refused link,
  // kSendDropped a frame the system dropped.
  int SendFrame(const uint8_t* frame, uint32_t length);
  // Waits at most `timeoutMs` for a frame, then hands every frame that is waiting to `sink`,
  // oldest first, re-queueing each read. Returns how many were handed over; 0 at once before
  // reception starts.
  int ReceiveFrames(uint32_t timeoutMs, const FrameSink& sink);
  // True once reception has started (the reads exist).
  bool Receiving() const { return rxSlots_ != nullptr; }
  void ClosePort();
  void CloseRequestEvent();

  void SetLinkListener(LinkListener listener) { linkListener_ = std::move(listener); }
  bool LinkDown() const { return linkDown_; }
  // True when the link is down and the system has no adapter of the port's name any more.
  bool AdapterGone() const;

  // Frames sent since the port was made (for reports).
  uint64_t FramesSent() const { return framesSent_; }

 private:
  struct ReceiveSlot;
  struct FreeSlots {
    void operator()(ReceiveSlot* slots) const;
  };

  bool Request4(uint32_t type, uint32_t oid, void* buffer, Event* done);
  bool SetPacketFilter(uint32_t value);
  bool ApplyPacketFilter();
  void FreeReceiveSlots();
  bool AllocReceiveSlots();
  bool ArmSlot(ReceiveSlot& slot);
  void CloseAfterFailure();
  // Waits at most `timeoutMs` until a read completes; the index of one completed slot
  // (its event consumed), or -1.
  int WaitForRead(uint32_t timeoutMs);
  // Collects every completed slot, `first` (already consumed, or -1) included, oldest first.
  void CollectCompleted(int first, std::vector<int>& out);
  void NoteLink(bool up);

  PacketDriver& Driver() const;

  Clock& clock_;
  PacketDriver* driver_ = nullptr;  // none: the installed one
  int32_t adapterHandle_ = -1;
  std::string adapterName_;
  std::string shownName_;
  Event* requestEvent_ = nullptr;  // handed with every request once the adapter is prepared
  int32_t mediumInUse_ = 0;
  bool mediumChecked_ = false;
  std::array<uint8_t, 32> ownAddressBuf_{};
  bool haveOwnMac_ = false;
  MacAddress lastOwnMac_{};
  // One allocation, made when reception starts; between PacketRead and its signal a slot's
  // record belongs to the driver.
  std::unique_ptr<ReceiveSlot[], FreeSlots> rxSlots_;
  std::array<Event*, kReceiveSlotCount> rxEvents_{};
  // True while the slots' reads are queued on the open adapter: the driver owns their
  // records until the adapter is closed, so the slots must not be freed or armed again.
  bool readsQueued_ = false;
  // Reads complete in the order they were queued: each slot's place in that order.
  uint64_t armCount_ = 0;
  uint64_t framesSent_ = 0;
  bool linkDown_ = false;
  LinkListener linkListener_;
  std::vector<int> completed_;  // scratch of ReceiveFrames, kept to avoid an allocation
  bool pumped_ = false;         // the last wait's reads were completed by PumpReads
};

}  // namespace qv
