// The process-wide data of the upgrade protocol: the one session record, the frame-type
// setting and the frame, block and image-identity buffers.
//
// There is exactly one protocol session in the process; everything here belongs to the GUI
// thread (or the command-line tool's main thread). ResetProtocolGlobals() returns all of it
// to its start state for tests.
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
  uint32_t filePos = 0;
  uint32_t fileSize = 0;
  uint32_t timerStart = 0;
  uint16_t timeoutSecs = 0;
  int16_t retriesLeft = 0;
  std::array<uint8_t, kFrameBufferSize> txFrame{};
};

extern ProtocolState g_protocolState;
// 0: every frame carries and every reply must carry type 0x0000; 1: 0x8888.
extern uint16_t FrameTypeMode;
extern std::array<uint8_t, kFrameBufferSize> rxFrame;
// Length of the frame last received into rxFrame.
extern uint32_t rxFrameLength;
extern std::array<uint8_t, kMaxBlock> blockBuf;
// The IdentityRecord of the image being sent, filled by StartUpgrade.
extern IdentityRecord imageIdentity;

void ResetProtocolGlobals();

}  // namespace qv
