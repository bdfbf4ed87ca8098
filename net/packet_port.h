// The packet port: the one way the program reaches the wire.
//
// One process-wide port (one adapter at a time) over PacketDriver::Current(). Opening an
// adapter is the caller's step (OpenAdapter, then CreateRequestEvent, then StartReception);
// after that the port keeps 64 reads queued, reports the adapter's own MAC address, sends one
// frame per call with a pause after it, and receives one frame per call with a wait of at
// most 10 ms. GUI thread only; the driver completes reads on its own threads and the port
// looks at a read only after the wait has reported it. Results are the codes below.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

class Event;
struct PacketRecord;

constexpr int kReceiveSlotCount = 64;
constexpr uint32_t kReceiveWaitMs = 10;
constexpr uint32_t kDefaultSendPauseMs = 20;

// CheckMedium
constexpr int kMediumOk = 0, kMediumOther = 1, kMediumEventFailed = 6, kMediumRequestFailed = 7;
// CreateRequestEvent
constexpr int kRequestEventOk = 0, kRequestEventNoAdapter = 1, kRequestEventFailed = 2;
// StartReception
constexpr int kReceptionOk = 0, kReceptionNoAdapter = 1, kReceptionSlotsFailed = 3,
              kReceptionFilterFailed = 4;
// GetOwnMac
constexpr int kOwnMacOk = 0, kOwnMacFailed = 2;
// SendFrame
constexpr int kSendOk = 0, kSendFailed = 1, kSendEventFailed = 8, kSendEventResetFailed = 9;

// Opens `adapterName` through the driver into the port's handle (-1 when it does not open),
// closing any adapter the port had open first. Returns the handle.
int32_t OpenAdapter(const std::string& adapterName);
// The driver's text for the last failure, for display beside a result code.
std::string PortLastError();
// The handle of the open adapter, or -1.
int32_t AdapterHandle();

int CheckMedium();
int CreateRequestEvent();
int StartReception();
// Writes the adapter's 6-byte MAC address to `dest`; on failure nothing is written.
int GetOwnMac(uint8_t* dest);
int SendFrame(const uint8_t* frame, uint32_t length);
// Copies one received frame (at most 15140 bytes) to `dest` and returns its length; 0 when
// none came within 10 ms or reception has not started.
uint32_t ReceiveFrame(uint8_t* dest);
void ClosePort();
void CloseRequestEvent();

// The pause after every SendFrame, 20 ms unless changed (quorvel-cli --pace-ms).
void SetSendPauseMs(uint32_t ms);
uint32_t SendPauseMs();

// Frames sent since the last reset (for reports).
uint64_t FramesSent();

// Returns the port to its start state (tests). Frees the slots and events; closes nothing,
// so close the adapter first while a driver still holds the queued reads.
void ResetPacketPortForTest();

}  // namespace qv
