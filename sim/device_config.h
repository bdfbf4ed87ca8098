// What an emulated device is and which faults it shows: plain data that the emulator core
// reads, the device-description parser fills and tests build directly.
//
// Phases name the commands a device answers, in the order of an upgrade; a fault tied to a
// phase acts on the frames of that command. Block indexes count 512-byte blocks from the
// first block written after the last start (so a write block and its verify have the same
// index).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "image/identity_record.h"
#include "image/keyword.h"
#include "platform/mac_address.h"

namespace qv {

enum class Phase : uint8_t { kIdentify = 0, kStart = 1, kWrite = 2, kVerify = 3, kReset = 4 };
constexpr int kPhaseCount = 5;

// The bit of a phase in DeviceFaults::silentPhases.
constexpr uint8_t PhaseBit(Phase p) { return static_cast<uint8_t>(1u << static_cast<int>(p)); }
// The bits of `p` and every later phase.
constexpr uint8_t PhasesFrom(Phase p) {
  return static_cast<uint8_t>(((1u << kPhaseCount) - 1) & ~(PhaseBit(p) - 1u));
}

// Which type fields a device answers under; frames of another type are ignored.
enum class TypeAnswer : uint8_t { kType0000, kType8888, kBoth };

// A header field of a reply that a corruption may change.
enum class ReplyField : uint8_t { kType, kCommand, kSeq, kOffset, kSegment, kLength };

// A refused write or verify block: the reply carries `status` for block `block`.
struct BlockRefusal {
  uint32_t block = 0;
  uint16_t status = 0;
};

// Replies of `phase` go out with `field` XORed with `mask`, for the first `count` replies
// of that phase (count < 0: all of them). The device counts `count` down as it corrupts.
struct Corruption {
  Phase phase = Phase::kStart;
  ReplyField field = ReplyField::kSeq;
  uint16_t mask = 1;
  int count = -1;
};

// A power cut at the frame of `phase` (for write and verify, the frame of block `block`;
// for the other phases their first frame, `block` 0): the device loses that frame and its
// session, and ignores everything for `offMs`. It comes back with its flash as it stood and
// no session, refusing the blocks of the lost one until a start. Happens once.
struct PowerCut {
  Phase phase = Phase::kWrite;
  uint32_t block = 0;
  uint32_t offMs = 0;
};

struct DeviceFaults {
  uint32_t latencyMs = 0;     // added to every reply
  uint32_t eraseDelayMs = 0;  // added to the reply to the first write after a start
  double lossIn = 0.0;        // share of frames to the device lost before it sees them
  double lossOut = 0.0;       // share of its replies lost on the way back
  uint64_t seed = 1;          // of the loss draws, so that a run can be repeated
  std::optional<uint16_t> refuseStart{};
  std::optional<BlockRefusal> refuseWrite{};
  std::optional<BlockRefusal> refuseVerify{};
  std::optional<uint16_t> refuseReset{};
  uint8_t silentPhases = 0;  // PhaseBit()s of the commands the device neither handles nor answers
  std::vector<Corruption> corruptions{};
  bool ackTwice = false;  // every acknowledgement (not the identity reply) sent twice
  // After an accepted reset the device boots this long, neither handling nor answering
  // anything, then answers with the identity of the image its flash holds.
  uint32_t bootMs = 0;
  std::optional<PowerCut> powerCut{};
};

struct DeviceConfig {
  MacAddress mac{};
  IdentityRecord identity;  // reported until a reset finds another image in the flash
  TypeAnswer types = TypeAnswer::kBoth;
  DeviceFaults faults;
  // The device's own configured key word, by which it finds the header of an image (in a
  // file it is described with, and in its flash after a reset); the tool's plays no part.
  Keyword keyword = kDefaultKeyword;
};

}  // namespace qv
