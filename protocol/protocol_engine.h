// The protocol operations: the frame senders, the session's time-out step and upgrade
// preparation, discovery and the identity read.
//
// ProtocolEngine has no data: every operation works on the process-wide globals of
// protocol_state.h and the packet port. Callers make one on the stack and call through it;
// TargetDevice (workflow/) derives from it. GUI thread only; nothing here is reentrant.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/identity_record.h"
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
constexpr int kStartOk = 0, kStartNoPath = 1, kStartOpenFailed = 2, kStartNoHeader = 3;
// DiscoverDevices results.
constexpr int kDiscoverOk = 0, kDiscoverBroadcastFailed = 10;
// ReadIdentity results (besides kResultNoAnswer, 4).
constexpr int kIdentityOk = 0, kIdentityFirstSendFailed = 3, kIdentityResendFailed = 12;
// Receive-and-handle results.
constexpr int kReplyHandled = 0, kReplyRejected = 9, kNothingReceived = 11;

// A device that answered discovery.
struct FoundDevice {
  MacAddress mac;
};
using FoundDeviceList = std::vector<FoundDevice>;  // in order of first answer, no duplicates

class ProtocolEngine {
 public:
  virtual ~ProtocolEngine() = default;

  // Senders: build the frame in txFrame and hand it to the packet port. 0 sent, 2 the own
  // MAC address could not be read (nothing sent), 1 the send failed. They change nothing
  // but txFrame.
  int SendDiscover();
  int SendIdentify(ProtocolState& ps);
  int SendStart(ProtocolState& ps);
  int SendWriteBlock(ProtocolState& ps, const uint8_t* data, int n);
  int SendVerifyBlock(ProtocolState& ps, const uint8_t* data, int n);
  int SendReset(ProtocolState& ps);

  // Session.
  int TimeoutElapsed(uint32_t start, uint16_t units);
  int SendForState(ProtocolState& ps);
  int CheckTimeout();
  int StartUpgrade(const uint8_t* mac, const char* path);

  // Discovery and identity read.
  int DiscoverDevices(FoundDeviceList& list);
  void AddFoundDevice(FoundDeviceList& list, const uint8_t* mac);
  int IsFoundDevice(const FoundDeviceList& list, const uint8_t* mac);
  int ReadIdentity(const uint8_t* mac, IdentityRecord* room);
  int ReceiveIdentityReply();
  int HandleIdentityReply(const uint8_t* frame, uint32_t length);
};

// Arms the reply timer of `ps` with `units` of 990 ms and 60 time-outs.
void ArmTimer(ProtocolState& ps, uint16_t units);

}  // namespace qv
