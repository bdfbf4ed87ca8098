// The record of one device's protocol session: its state, the target's address, the
// sequence number and device address of the frame in flight, the image being sent, the reply
// timer and the transmit buffer.
//
// Each session object (ProtocolEngine) owns one; the thread that runs the session owns it.
#pragma once

#include <array>
#include <cstdint>

#include "image/identity_record.h"
#include "platform/mac_address.h"
#include "protocol/frame.h"

namespace qv {

enum SessionState : uint8_t {
  PS_IDLE = 0,
  PS_IDENTIFY = 1,
  PS_START = 2,
  PS_WRITE = 3,
  PS_VERIFY = 4,
  PS_RESET = 5,
  PS_DONE = 6,
  PS_FAILED = 7,
};

// Session results beyond the device's own status words.
constexpr uint16_t kResultOk = 0;
constexpr uint16_t kResultNoAnswer = 4;
constexpr uint16_t kResultResetRefused = 7;
// The image could not be read during the transfer (a failed read never goes out as a block).
constexpr uint16_t kResultImageReadFailed = 0xFFFF;

constexpr int16_t kRetries = 60;
constexpr uint32_t kTimeoutUnitMs = 990;

struct ProtocolState {
  uint8_t state = PS_IDLE;
  MacAddress targetMac{};
  uint16_t seq = 0;
  uint16_t devOffset = 0;
  uint16_t devSegment = 0;
  uint16_t result = 0;
  IdentityRecord* identityOut = nullptr;
  int imageFile = -1;  // low-level file handle, -1 when not open
  // Where the last seek or read left imageFile's position, -1 when not known: a block read
  // where the last one ended needs no seek (one system call a frame).
  int64_t fileOffset = -1;
  uint32_t filePos = 0;
  uint32_t fileSize = 0;
  uint32_t timerStart = 0;
  uint16_t timeoutSecs = 0;
  int16_t retriesLeft = 0;
  std::array<uint8_t, kFrameBufferSize> txFrame{};
};

}  // namespace qv
