// The protocol operations of one device's session: the frame senders, the time-out step and
// upgrade preparation, discovery and the identity read. TargetDevice (workflow/) derives
// from it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "image/identity_record.h"
#include "image/keyword.h"
#include "net/packet_port.h"
#include "platform/clock.h"
#include "platform/mac_address.h"
#include "protocol/protocol_state.h"

namespace qv {

// Sender results.
constexpr int kSenderOk = 0, kSenderSendFailed = 1, kSenderNoOwnMac = 2;

// SendForState failure codes, by state.
constexpr int kResendIdentifyFailed = 3, kResendStartFailed = 4, kResendResetFailed = 5,
              kResendWriteFailed = 6, kResendVerifyFailed = 7;
// CheckTimeout results.
constexpr int kTimeoutOk = 0, kTimeoutResetSendFailed = 5, kTimeoutResendFailed = 8;
// StartUpgrade results.
constexpr int kStartOk = 0, kStartNoPath = 1, kStartOpenFailed = 2, kStartNoHeader = 3,
              kStartTooLong = 4;  // longer than ReachableImageBytes: nothing is sent
// DiscoverDevices results.
constexpr int kDiscoverOk = 0, kDiscoverBroadcastFailed = 10;
// ReadIdentity results (besides kResultNoAnswer, 4).
constexpr int kIdentityOk = 0, kIdentityFirstSendFailed = 3, kIdentityResendFailed = 12;
// Receive-and-handle results.
constexpr int kReplyHandled = 0, kReplyRejected = 9, kNothingReceived = 11;

// The pause a session keeps after each frame it sends, unless its settings say otherwise.
constexpr uint32_t kDefaultSendPauseMs = 20;

// What a session is told when it is made: the type field its frames carry and its replies
// must carry (FrameTypeMode: 0 is 0x0000, 1 is 0x8888), its pace, and the configured key
// word by which it finds an image's header.
struct SessionSettings {
  uint16_t typeMode = 0;
  uint32_t paceMs = kDefaultSendPauseMs;
  Keyword keyword = kDefaultKeyword;
};

// A device that answered discovery.
struct FoundDevice {
  MacAddress mac;
};
using FoundDeviceList = std::vector<FoundDevice>;  // in order of first answer, no duplicates

// One device's protocol session: the session record, the type field in use, the receive
// frame, the block buffer and the image's identity are its members. It reaches the wire
// through a PacketPort that it shares with other sessions, and keeps its own pace: after
// each frame it sends, it handles nothing until the pace has passed.
//
// A session used alone reads the port itself (ReceiveFrame). Run beside others, a
// dispatcher reads the port and hands each session the frames from its target (Deliver);
// the session then takes them with TakeFrame. One thread; nothing here is reentrant.
class ProtocolEngine {
 public:
  // A session on `port`, timed by `clock` (both must outlive it), under `settings`.
  ProtocolEngine(PacketPort& port, Clock& clock, const SessionSettings& settings = {});
  virtual ~ProtocolEngine();
  ProtocolEngine(const ProtocolEngine&) = delete;
  ProtocolEngine& operator=(const ProtocolEngine&) = delete;

  PacketPort& Port() { return port_; }
  // The clock that times the session's pace and reply timer.
  Clock& SessionClock() const { return clock_; }

  // Senders: build the frame in txFrame and hand it to the packet port. 0 sent, 2 the own
  // MAC address could not be read (nothing sent), 1 the send failed. A frame the link
  // refused counts as sent and lost on the wire (0), except the broadcast of a search (1).
  // They change nothing but txFrame and the pace.
  int SendDiscover();
  int SendIdentify();
  int SendStart();
  int SendWriteBlock(const uint8_t* data, int n);
  int SendVerifyBlock(const uint8_t* data, int n);
  int SendReset();

  // Session.
  int TimeoutElapsed(uint32_t start, uint16_t units);
  int SendForState();
  int CheckTimeout();
  int StartUpgrade(const uint8_t* mac, const char* path);

  // Discovery and identity read.
  int DiscoverDevices(FoundDeviceList& list);
  void AddFoundDevice(FoundDeviceList& list, const uint8_t* mac);
  int IsFoundDevice(const FoundDeviceList& list, const uint8_t* mac);
  int ReadIdentity(const uint8_t* mac, IdentityRecord* room);
  // ReadIdentity's first steps alone: the session set up for `mac` and the first query
  // sent (kIdentityOk, or kIdentityFirstSendFailed). A caller that runs several sessions
  // then hands each its frames (HandleIdentityReply) and runs CheckTimeout until the state
  // is final, as ReadIdentity's own loop does.
  int BeginIdentity(const uint8_t* mac, IdentityRecord* room);
  int ReceiveIdentityReply();
  int HandleIdentityReply(const uint8_t* frame, uint32_t length);

  // While set, the identity read asks under both type fields in turn (one try each) and
  // takes an answer under either; the answer's type becomes FrameTypeMode. For a device
  // named directly, with no search to tell its type field.
  void SetIdentityAnyType(bool on) { identityAnyType_ = on; }

  // Told of each time-out that re-sends the frame in flight: the session's state and the
  // tries left. For a verbose display; may be empty.
  std::function<void(uint8_t state, int16_t retriesLeft)> onResend;

  // Called after every wait of ReceiveFrame, so that a caller blocked in a search or an
  // identity read can keep its windows painted. It must not touch this session or send on
  // its port. May be empty.
  std::function<void()> betweenWaits;

  // --- What the session holds, read from outside.
  const ProtocolState& State() const { return protocolState; }
  // The type field in use; after a search or an any-type identity read, the one it found.
  uint16_t TypeMode() const { return FrameTypeMode; }
  // The settings a later session on the same devices should be made with.
  SessionSettings Settings() const { return {FrameTypeMode, paceMs_, keyword_}; }
  // The configured key word the session finds image headers by.
  const Keyword& ImageKeyword() const { return keyword_; }
  // The frame last taken (rxFrame) and its length.
  const uint8_t* Frame() const { return rxFrame.data(); }
  uint32_t FrameLength() const { return rxFrameLength; }
  // Frames this session handed to the port, refused ones included.
  uint64_t FramesSent() const { return framesSent_; }

  // --- Pace and frames.
  // True while the pace after the last frame sent has not passed.
  bool Paced() const;
  // SessionClock().MicroCount() at which the pace after the last frame sent ends
  // (meaningful while Paced()).
  uint64_t PaceEndMicros() const { return lastSendUs_ + static_cast<uint64_t>(paceMs_) * 1000; }
  // Milliseconds until this session has something to do: the end of the pace, or else the
  // reply timer's expiry (0 when either is due, kNoDeadline when no timer runs).
  uint32_t MsUntilDue() const;
  static constexpr uint32_t kNoDeadline = 0xFFFFFFFFu;
  // Queues a received frame for this session (from a dispatcher or its own reads).
  void Deliver(const uint8_t* frame, uint32_t length);
  // Moves the oldest queued frame into rxFrame; its length, or 0 when none is queued.
  uint32_t TakeFrame();
  // Waits out the pace, then, with nothing queued, waits at most 10 ms on the port for a
  // frame; then takes one as TakeFrame does. For a session that reads the port alone.
  uint32_t ReceiveFrame();
  // Closes the image file if it is open.
  void CloseImage();

  // The transfer engine drives this session's record and buffers; tests set them up.
  friend class CUpgradeDlg;
  friend struct ProtocolEngineTestAccess;

 protected:
  // The session record and the protocol's buffers, by their names of the design.
  ProtocolState protocolState;
  // 0: every frame carries and every reply must carry type 0x0000; 1: 0x8888.
  uint16_t FrameTypeMode = 0;
  std::array<uint8_t, kFrameBufferSize> rxFrame{};
  // Length of the frame last taken into rxFrame.
  uint32_t rxFrameLength = 0;
  std::array<uint8_t, kMaxBlock> blockBuf{};
  // The IdentityRecord of the image being sent, filled by StartUpgrade.
  IdentityRecord imageIdentity{};

 private:
  // Sends the frame in txFrame and starts the pace. The port's result.
  int Transmit(size_t length);
  int BuildAndSend(const MacAddress& dest, uint16_t command, uint16_t seq, uint16_t offset,
                   uint16_t segment, const uint8_t* data, int n);
  int SendBlock(uint16_t command, const uint8_t* data, int n);
  void WaitOutPace();
  // The tick count at which the pace after the last frame sent ends; now when none runs.
  uint32_t PaceEndTick() const;

  PacketPort& port_;
  Clock& clock_;
  bool identityAnyType_ = false;
  uint32_t paceMs_;
  Keyword keyword_;
  bool paceRunning_ = false;
  // clock_.MicroCount() when the last frame was handed over: whole ticks would let the pace
  // end up to a millisecond early.
  uint64_t lastSendUs_ = 0;
  uint64_t framesSent_ = 0;
  std::deque<std::vector<uint8_t>> inbox_;
  std::vector<std::vector<uint8_t>> spare_;  // emptied inbox buffers, reused
};

// Arms the reply timer of `ps` with `units` of 990 ms and 60 time-outs, from `clock`'s now.
void ArmTimer(ProtocolState& ps, uint16_t units, Clock& clock);

}  // namespace qv
