/*
 * Plays one device: a frame goes in through HandleFrame, which returns the replies with their
 * delays and sends nothing itself. The frame passes the type and address filters, then the power,
 * loss and silence faults, then the handler of its command, whose Answer becomes a reply that may
 * be corrupted, doubled or lost. The handlers share the session state: a start arms the erase, the
 * next valid write carries it out, the first block looked up fixes the base of the block numbers,
 * and an accepted reset or a power cut ends the session.
 */
#include "sim/emulated_device.h"

#include <algorithm>
#include <utility>

#include "image/image_header.h"
#include "platform/clock.h"
#include "protocol/frame.h"

namespace qv {
namespace {

constexpr uint16_t kType0000 = 0x0000;
constexpr uint16_t kType8888 = 0x8888;
// Added to the seed of the outgoing draws so the two directions are independent.
constexpr uint64_t kOutSeedSalt = 0x9E3779B97F4A7C15ull;
// Linear addresses wrap here when the segment wraps (offsets stay below 16).
constexpr uint32_t kSegmentSpan = 0x10000 * 16;

// Anything unlisted counts as identify, so the command must have passed the range check in
// HandleFrame first.
Phase PhaseOf(uint16_t command) {
  switch (command) {
    case CMD_START:
      return Phase::kStart;
    case CMD_WRITE:
      return Phase::kWrite;
    case CMD_RESET:
      return Phase::kReset;
    case CMD_VERIFY:
      return Phase::kVerify;
    default:
      return Phase::kIdentify;
  }
}

// The type is read high byte first, and Corrupt writes it back the same way.
uint16_t TypeOf(const uint8_t* frame) {
  return static_cast<uint16_t>((frame[kOffType] << 8) | frame[kOffType + 1]);
}

bool IsMac(const uint8_t* p, const MacAddress& mac) {
  return std::equal(mac.begin(), mac.end(), p);
}

// A block frame: its data must be present and fit one block.
bool BlockData(const uint8_t* frame, size_t length, uint16_t& n) {
  n = Get16(frame + kOffLength);
  // A length field of 0 passes, and the frame may be longer than its header and data together.
  return n <= kMaxBlock && length >= kHeaderSize + n;
}

}  // namespace

// The later initialisers read config_, not the moved-from parameter, so config_ has to be
// initialised before them.
EmulatedDevice::EmulatedDevice(DeviceConfig config, Clock& clock)
    : config_(std::move(config)),
      clock_(clock),
      identity_(config_.identity),
      loss_in_rng_(config_.faults.seed),
      loss_out_rng_(config_.faults.seed + kOutSeedSalt) {}

bool EmulatedDevice::AnswersType(uint16_t type) const {
  switch (config_.types) {
    case TypeAnswer::kType0000:
      return type == kType0000;
    case TypeAnswer::kType8888:
      return type == kType8888;
    case TypeAnswer::kBoth:
      return type == kType0000 || type == kType8888;
  }
  return false;
}

// Shares of 0 or 1, and a NaN, are settled without using up a random number. Returning early at 1
// also matters because 2^64 would not fit the conversion below. A share of 0.5 gives the limit
// 2^63, so half of the possible draws mean a loss.
bool EmulatedDevice::Draw(std::mt19937_64& rng, double share) {
  if (!(share > 0.0)) return false;
  if (share >= 1.0) return true;
  // Compare the raw 64-bit draw: distributions differ between standard libraries.
  auto limit = static_cast<uint64_t>(share * 18446744073709551616.0);
  return rng() < limit;
}

// A switch rather than a table of member pointers: UBSan in GCC 12 misreads the index of a
// local constexpr array of member pointers.
EmulatedDevice::Handler EmulatedDevice::HandlerFor(uint16_t command) {
  switch (command) {
    case CMD_IDENTIFY:
      return &EmulatedDevice::OnIdentify;
    case CMD_START:
      return &EmulatedDevice::OnStart;
    case CMD_WRITE:
      return &EmulatedDevice::OnWrite;
    case CMD_RESET:
      return &EmulatedDevice::OnReset;
    default:
      return &EmulatedDevice::OnVerify;
  }
}

std::vector<Reply> EmulatedDevice::HandleFrame(const uint8_t* frame, size_t length) {
  std::vector<Reply> replies;
  if (frame == nullptr || length < kHeaderSize) return replies;
  if (!AnswersType(TypeOf(frame))) return replies;
  uint16_t command = Get16(frame + kOffCommand);
  if (command > CMD_VERIFY) return replies;
  bool broadcast = IsMac(frame + kOffDest, kBroadcastMac);
  // Only an identify may arrive by broadcast; any other command must carry the device's own
  // address.
  if (!IsMac(frame + kOffDest, config_.mac) && !(broadcast && command == CMD_IDENTIFY)) {
    return replies;
  }

  Phase phase = PhaseOf(command);
  // Counted before the faults, so ignored, lost and silenced frames are in this total too.
  ++counters_.received[static_cast<int>(phase)];
  // Off() is asked first, so a frame that arrives while the device is off cannot trigger the power
  // cut. Frames ignored here use up no loss draw.
  if (Off() || CutsPowerAt(phase, frame)) {
    ++counters_.ignoredOff;
    return replies;
  }
  if (Draw(loss_in_rng_, config_.faults.lossIn)) {
    ++counters_.lostIn;
    return replies;
  }
  if (config_.faults.silentPhases & PhaseBit(phase)) {
    ++counters_.silenced;
    return replies;
  }

  Answer answer;
  // A handler returns false for a block frame whose data is missing or too long, and such a frame
  // gets no reply at all.
  if (!(this->*HandlerFor(command))(frame, length, answer)) return replies;

  std::vector<uint8_t> bytes = BuildReply(frame, command, answer);
  // Done once before copying, so both copies of a doubled acknowledgement are alike and use up one
  // count; the loss draw below is made for each copy.
  Corrupt(phase, bytes);
  uint32_t delay = config_.faults.latencyMs + answer.extraDelayMs;
  int copies = (config_.faults.ackTwice && command != CMD_IDENTIFY) ? 2 : 1;
  for (int i = 0; i < copies; ++i) {
    if (Draw(loss_out_rng_, config_.faults.lossOut)) {
      ++counters_.lostOut;
      continue;
    }
    ++counters_.repliesSent;
    replies.push_back({delay, bytes});
  }
  return replies;
}

bool EmulatedDevice::Off() {
  if (!off_) return false;
  // Tick differences stay right across the wrap of the tick count.
  if (static_cast<int32_t>(clock_.TickCount() - off_until_) < 0) return true;
  off_ = false;
  return false;
}

void EmulatedDevice::SwitchOff(uint32_t ms) {
  if (ms == 0) return;
  off_ = true;
  off_until_ = clock_.TickCount() + ms;
}

bool EmulatedDevice::CutsPowerAt(Phase phase, const uint8_t* frame) {
  std::optional<PowerCut>& cut = config_.faults.powerCut;
  if (!cut || cut->phase != phase) return false;
  if (phase == Phase::kWrite || phase == Phase::kVerify) {
    uint32_t address = FlashMemory::Linear(Get16(frame + kOffSegment), Get16(frame + kOffOffset));
    // BlockIndex sets the base when there is none, so this lookup may fix it before the handler
    // runs.
    if (BlockIndex(address) != cut->block) return false;
  }
  // With 0 ms the device stays on, but this frame and the session are still lost.
  SwitchOff(cut->offMs);
  cut.reset();
  ++counters_.powerCuts;
  // A pending erase is dropped and the flash stays as it is. Blocks are then refused until a start
  // or an accepted reset clears session_lost_.
  erase_pending_ = false;
  have_base_ = false;
  session_lost_ = true;
  return true;
}

bool EmulatedDevice::OnIdentify(const uint8_t*, size_t, Answer& out) {
  out.length = kIdentitySize;
  out.data.assign(identity_.bytes.begin(), identity_.bytes.end());
  return true;
}

bool EmulatedDevice::OnStart(const uint8_t* frame, size_t, Answer& out) {
  // The flash is not erased yet; the first write does that, so a start with no write after it
  // leaves the old image in place.
  erase_pending_ = true;
  have_base_ = false;
  session_lost_ = false;
  out.seq = Get16(frame + kOffSeq);
  out.length = 2;
  out.data = {0, 0};
  Put16(out.data.data(), config_.faults.refuseStart.value_or(0));
  return true;
}

uint32_t EmulatedDevice::BlockIndex(uint32_t address) {
  if (!have_base_) {
    have_base_ = true;
    base_ = address;
  }
  // An address below the base is taken as wrapped: base 0xFFE00 and address 0 give 0x200, which is
  // block 1. Only the address counts, so a repeated frame gets the same index again.
  uint32_t distance = address >= base_ ? address - base_ : address + kSegmentSpan - base_;
  return distance / kMaxBlock;
}

bool EmulatedDevice::BeginBlockAnswer(const uint8_t* frame, size_t length, Answer& out,
                                      uint16_t& n) {
  if (!BlockData(frame, length, n)) return false;
  out.seq = Get16(frame + kOffSeq);
  out.offset = Get16(frame + kOffOffset);
  out.segment = Get16(frame + kOffSegment);
  out.length = 2;
  out.data = {0, 0};
  return true;
}

bool EmulatedDevice::OnWrite(const uint8_t* frame, size_t length, Answer& out) {
  uint16_t n;
  if (!BeginBlockAnswer(frame, length, out, n)) return false;
  // Comes before the configured refusal is looked at, so a first write that is refused still
  // erases the flash and carries the erase delay.
  if (erase_pending_) {
    erase_pending_ = false;
    flash_.Erase();
    out.extraDelayMs = config_.faults.eraseDelayMs;
  }
  if (session_lost_) {
    Put16(out.data.data(), kNoSessionStatus);
    return true;
  }
  uint32_t address = FlashMemory::Linear(out.segment, out.offset);
  uint32_t block = BlockIndex(address);
  uint16_t status = 0;
  const auto& refusal = config_.faults.refuseWrite;
  if (refusal && refusal->block == block) {
    status = refusal->status;
  } else if (!flash_.Write(address, frame + kOffData, n)) {
    status = kWriteOutOfRangeStatus;
  }
  Put16(out.data.data(), status);
  return true;
}

bool EmulatedDevice::OnVerify(const uint8_t* frame, size_t length, Answer& out) {
  uint16_t n;
  if (!BeginBlockAnswer(frame, length, out, n)) return false;
  if (session_lost_) {
    Put16(out.data.data(), kNoSessionStatus);
    return true;
  }
  uint32_t address = FlashMemory::Linear(out.segment, out.offset);
  uint32_t block = BlockIndex(address);
  uint16_t status = 0;
  const auto& refusal = config_.faults.refuseVerify;
  // The configured refusal wins over the comparison, so this block gets its status even when the
  // data match.
  if (refusal && refusal->block == block) {
    status = refusal->status;
  } else if (!flash_.Matches(address, frame + kOffData, n)) {
    status = kVerifyMismatchStatus;
  }
  Put16(out.data.data(), status);
  return true;
}

bool EmulatedDevice::OnReset(const uint8_t*, size_t, Answer& out) {
  // The reset reply carries its status although its length field says 0.
  out.data = {0, 0};
  uint16_t status = config_.faults.refuseReset.value_or(0);
  Put16(out.data.data(), status);
  if (status == 0) {
    // Must run before have_base_ is cleared, because the search for the header starts from base_.
    ReloadIdentity();
    ++counters_.resets;
    erase_pending_ = false;
    have_base_ = false;
    session_lost_ = false;
    // Acknowledged first, then the restart: nothing is answered while it boots.
    SwitchOff(config_.faults.bootMs);
  }
  return true;
}

void EmulatedDevice::ReloadIdentity() {
  if (flash_.Empty()) return;
  // Search from the session's first block, where the image begins, so that the marker
  // blocks are counted from the image's first byte as in the file.
  uint32_t from = flash_.Low();
  if (have_base_ && base_ >= flash_.Low() && base_ < flash_.High()) from = base_;
  IdentityRecord found;
  if (FindImageHeaderInBuffer(flash_.Bytes().data() + from, flash_.High() - from, config_.keyword,
                              found) == kHeaderFound) {
    // Reached only when a header was found; otherwise the device keeps the identity it reported
    // before the reset.
    identity_ = found;
  }
}

std::vector<uint8_t> EmulatedDevice::BuildReply(const uint8_t* request, uint16_t command,
                                                const Answer& a) const {
  FrameFields f;
  // The reply goes to the sender of the request and repeats its type, so a device answering both
  // types replies under the one it was asked in.
  std::copy_n(request + kOffSource, 6, f.dest.begin());
  f.source = config_.mac;
  f.type = TypeOf(request);
  f.command = command;
  f.seq = a.seq;
  f.offset = a.offset;
  f.segment = a.segment;
  f.length = a.length;
  return BuildFrame(f, a.data.data(), a.data.size(), kShortFrameSize);
}

void EmulatedDevice::Corrupt(Phase phase, std::vector<uint8_t>& reply) {
  for (Corruption& c : config_.faults.corruptions) {
    if (c.phase != phase || c.count == 0) continue;
    // A negative count is left alone and so never runs out. Several entries for one phase are
    // applied in turn to the same reply.
    if (c.count > 0) --c.count;
    size_t at = kOffSeq;
    switch (c.field) {
      case ReplyField::kType: {
        uint16_t t = static_cast<uint16_t>(TypeOf(reply.data()) ^ c.mask);
        reply[kOffType] = static_cast<uint8_t>(t >> 8);
        reply[kOffType + 1] = static_cast<uint8_t>(t & 0xFF);
        // Goes on to the next entry, past the Put16 below, since the type has already been written
        // back.
        continue;
      }
      case ReplyField::kCommand:
        at = kOffCommand;
        break;
      case ReplyField::kSeq:
        at = kOffSeq;
        break;
      case ReplyField::kOffset:
        at = kOffOffset;
        break;
      case ReplyField::kSegment:
        at = kOffSegment;
        break;
      case ReplyField::kLength:
        at = kOffLength;
        break;
    }
    // A mask of 0x1 turns a sequence number of 6 into 7.
    Put16(&reply[at], static_cast<uint16_t>(Get16(&reply[at]) ^ c.mask));
  }
}

}  // namespace qv
