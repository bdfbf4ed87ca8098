// The emulator core: one device of the upgrade protocol, driven one frame at a time.
//
// HandleFrame takes a frame as it appeared on the wire and returns the replies the device
// sends, each with the delay after which it goes out; no transport or thread is involved, so
// the same core serves the virtual wire (sim/wire_station.h) and veltra-sim on a packet socket.
// Time enters only for the windows in which the device is off or booting, read from the
// clock it is made with when a frame arrives (a test's manual clock on the virtual wire). The
// device answers identity queries sent to it or broadcast; start, write, verify and reset only when
// sent to its MAC; under the type fields it was configured for. Written blocks land in its flash at
// segment * 16 + offset; the first write after a start erases the flash first. An accepted reset
// makes it report the identity of the image its flash now holds. Not thread-safe: one caller at a
// time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/clock.h"
#include "sim/device_config.h"
#include "sim/flash_memory.h"

namespace qv {

// A frame the device sends, `delayMs` after the frame it answers.
struct Reply {
  uint32_t delayMs = 0;
  std::vector<uint8_t> bytes;
};

// The status a verify block gets when it differs from the flash.
constexpr uint16_t kVerifyMismatchStatus = 0x0001;
// The status a write block gets when it would pass the end of the flash.
constexpr uint16_t kWriteOutOfRangeStatus = 0x0002;
// The status of a write or verify block after a power cut lost its session, until a start.
constexpr uint16_t kNoSessionStatus = 0x0003;

class EmulatedDevice {
 public:
  struct Counters {
    std::array<uint32_t, kPhaseCount> received{};  // frames for this device, by phase
    uint32_t lostIn = 0;                           // of those, lost before handling
    uint32_t silenced = 0;                         // handled by silence
    uint32_t repliesSent = 0;
    uint32_t lostOut = 0;
    uint32_t resets = 0;      // accepted resets
    uint32_t ignoredOff = 0;  // frames for it that came while it was off or booting
    uint32_t powerCuts = 0;
  };

  // A device as `config` describes it, timed by `clock` (which must outlive it).
  EmulatedDevice(DeviceConfig config, Clock& clock);

  // Handles one frame (any frame of the wire: the device filters). Returns the replies,
  // none for a frame that is not for it, malformed, lost or met with silence.
  std::vector<Reply> HandleFrame(const uint8_t* frame, size_t length);
  std::vector<Reply> HandleFrame(const std::vector<uint8_t>& frame) {
    return HandleFrame(frame.data(), frame.size());
  }

  const MacAddress& mac() const { return config_.mac; }
  const IdentityRecord& identity() const { return identity_; }
  const FlashMemory& flash() const { return flash_; }
  FlashMemory& flash() { return flash_; }
  const Counters& counters() const { return counters_; }
  // The faults in force; a test may change them between frames.
  DeviceFaults& faults() { return config_.faults; }
  // True when the device answers frames with this type field (0x0000 or 0x8888).
  bool AnswersType(uint16_t type) const;

 private:
  // What a handler decided: the header fields and data of the reply.
  struct Answer {
    uint16_t seq = 0;
    uint16_t offset = 0;
    uint16_t segment = 0;
    uint16_t length = 0;
    std::vector<uint8_t> data;
    uint32_t extraDelayMs = 0;
  };
  using Handler = bool (EmulatedDevice::*)(const uint8_t* frame, size_t length, Answer& out);
  static Handler HandlerFor(uint16_t command);  // command <= CMD_VERIFY

  bool OnIdentify(const uint8_t* frame, size_t length, Answer& out);
  bool OnStart(const uint8_t* frame, size_t length, Answer& out);
  bool OnWrite(const uint8_t* frame, size_t length, Answer& out);
  bool OnVerify(const uint8_t* frame, size_t length, Answer& out);
  bool OnReset(const uint8_t* frame, size_t length, Answer& out);
  // A write or verify acknowledgement echoes the block's seq and address and carries a
  // status word (set to 0 here). False for a malformed block; `n` is its data length.
  static bool BeginBlockAnswer(const uint8_t* frame, size_t length, Answer& out, uint16_t& n);

  // The block index of a linear address, counted from the session's first block.
  uint32_t BlockIndex(uint32_t address);
  void ReloadIdentity();
  // True while an off or booting window lasts.
  bool Off();
  // Ignores everything for `ms` from now.
  void SwitchOff(uint32_t ms);
  // True, and the session lost, when the power cut is due at this frame.
  bool CutsPowerAt(Phase phase, const uint8_t* frame);
  std::vector<uint8_t> BuildReply(const uint8_t* request, uint16_t command, const Answer& a) const;
  void Corrupt(Phase phase, std::vector<uint8_t>& reply);
  static bool Draw(std::mt19937_64& rng, double share);

  DeviceConfig config_;
  Clock& clock_;
  IdentityRecord identity_;
  FlashMemory flash_;
  Counters counters_;
  std::mt19937_64 loss_in_rng_;
  std::mt19937_64 loss_out_rng_;
  bool erase_pending_ = false;  // set by a start: the next write erases first
  bool have_base_ = false;      // the session's first block address is known
  uint32_t base_ = 0;
  bool session_lost_ = false;  // by a power cut: blocks are refused until a start
  bool off_ = false;           // off or booting until off_until_
  uint32_t off_until_ = 0;     // clock_ ticks
};

}  // namespace qv
