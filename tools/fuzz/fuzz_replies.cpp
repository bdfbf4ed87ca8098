// Arbitrary frames fed to the reply handlers in every session state. What must hold: nothing
// is read or written outside the buffers (the sanitizers watch, and each frame lies in a
// heap block of its exact length); the session moves only on a reply the acceptance rules
// take, and then only to a state the transition table allows; the block that goes out next
// (as an answer or as the re-send of a time-out) is the one the state names: the image's
// bytes at filePos, at the device address that filePos gives, with the session's seq.
//
// Input: state, block index, two seq bytes, an options byte (bit 0: run the time-out step
// after each frame), then frames as [length][fix bits][bytes]. Fix bits put the right type
// (1), source (2), seq (4) and device address (8) into a frame, so that the fuzzer reaches
// the handlers' later checks.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "net/packet_port.h"
#include "platform/clock.h"
#include "platform/low_file.h"
#include "protocol/frame.h"
#include "protocol/protocol_engine.h"
#include "protocol/protocol_state.h"
#include "protocol/upgrade_engine.h"
#include "sim/virtual_wire.h"
#include "tests/support/engine_access.h"
#include "tools/fuzz/fuzz_scratch.h"

namespace {

using namespace qv;

constexpr MacAddress kTarget = {0x0A, 0x4D, 0x71, 0x00, 0x00, 0x10};
constexpr uint16_t kFirstSegment = 0x1230;
constexpr size_t kImageSize = 1300;  // three blocks, the last one short

void Check(bool ok) {
  if (!ok) std::abort();
}

// Whatever the replies, the counts never pass their totals.
class NullDisplay : public ProgressDisplay {
 public:
  void ShowProgress(const TransferProgress& p) override {
    Check(p.blocksDone <= p.blocksTotal && p.bytesDone <= p.bytesTotal);
  }
};

struct World {
  ManualClock clock;
  VirtualWire wire{clock};
  PacketPort port{clock};
  std::vector<uint8_t> image;
  int imageFile = -1;

  World() {
    PacketDriver::Install(&wire);
    Check(port.OpenAdapter(VirtualWire::kAdapterName) != -1);
    Check(port.CreateRequestEvent() == kRequestEventOk);
    Check(port.StartReception() == kReceptionOk);
    image.resize(kImageSize);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 5);
    const std::string path = fuzz::WriteScratch("image.bin", image.data(), image.size());
    imageFile = LowOpen(path, kLowReadOnly);
    Check(imageFile >= 0);
  }
};

World& TheWorld() {
  static World* w = new World;
  return *w;
}

struct Snapshot {
  uint8_t state;
  uint16_t seq, devOffset, devSegment, result;
  uint32_t filePos;
  explicit Snapshot(const ProtocolState& ps)
      : state(ps.state),
        seq(ps.seq),
        devOffset(ps.devOffset),
        devSegment(ps.devSegment),
        result(ps.result),
        filePos(ps.filePos) {}
  bool operator==(const Snapshot&) const = default;
};

// The acceptance rules, written from the frame layout rather than from the handlers.
bool Accepted(const Snapshot& pre, uint16_t mode, const uint8_t* f, size_t n) {
  if (n < 24) return false;
  auto u16 = [&](size_t off) { return static_cast<uint16_t>(f[off] | (f[off + 1] << 8)); };
  const uint16_t type = static_cast<uint16_t>((f[12] << 8) | f[13]);
  if (type != TypeForMode(mode)) return false;
  if (!std::equal(kTarget.begin(), kTarget.end(), f + 6)) return false;
  const uint16_t cmd = u16(14), seq = u16(16), off = u16(18), seg = u16(20), len = u16(22);
  const bool complete = n >= 24u + len;
  switch (cmd) {
    case CMD_IDENTIFY:
      return pre.state == PS_IDENTIFY && complete && !seq && !off && !seg && len == 56;
    case CMD_START:
      return pre.state == PS_START && complete && seq == pre.seq && !off && !seg && len == 2;
    case CMD_WRITE:
    case CMD_VERIFY:
      return pre.state == (cmd == CMD_WRITE ? PS_WRITE : PS_VERIFY) && complete && seq == pre.seq &&
             off == pre.devOffset && seg == pre.devSegment && len == 2;
    case CMD_RESET:
      return pre.state == PS_RESET && n >= 26 && !seq && !off && !seg && !len;
    default:
      return false;
  }
}

bool AllowedStep(uint8_t from, uint8_t to) {
  switch (from) {
    case PS_IDENTIFY:
      return to == PS_DONE;
    case PS_START:
      return to == PS_FAILED || to == PS_WRITE || to == PS_RESET;
    case PS_WRITE:
      return to == PS_FAILED || to == PS_WRITE || to == PS_VERIFY;
    case PS_VERIFY:
      return to == PS_FAILED || to == PS_VERIFY || to == PS_RESET;
    case PS_RESET:
      return to == PS_FAILED || to == PS_DONE;
    default:
      return false;
  }
}

// The session's address must follow filePos, and every frame sent must be the state's.
void CheckSent(World& w, const ProtocolState& ps) {
  Check(ps.filePos % 512 == 0);
  if (ps.state == PS_WRITE || ps.state == PS_VERIFY) {
    Check(ps.filePos < kImageSize);
    Check(ps.devOffset == 0);
    Check(ps.devSegment == static_cast<uint16_t>(kFirstSegment + ps.filePos / 16));
  }
  for (const auto& s : w.wire.SentFrames()) {
    FrameView f(s.bytes.data(), s.bytes.size());
    Check(f.HasHeader() && f.dest() == kTarget);
    switch (f.command()) {
      case CMD_WRITE:
      case CMD_VERIFY: {
        Check(ps.state == (f.command() == CMD_WRITE ? PS_WRITE : PS_VERIFY));
        const size_t n = std::min<size_t>(512, kImageSize - ps.filePos);
        Check(f.dataLength() == n && s.bytes.size() == 24 + n);
        Check(f.seq() == ps.seq && f.segment() == ps.devSegment && f.offset() == ps.devOffset);
        Check(std::equal(f.data(), f.data() + n, w.image.begin() + ps.filePos));
        break;
      }
      case CMD_RESET:
        Check(ps.state == PS_RESET && f.seq() == 0 && s.bytes.size() == 64);
        break;
      case CMD_START:
        Check(ps.state == PS_START && f.seq() == ps.seq);
        break;
      case CMD_IDENTIFY:
        Check(ps.state == PS_IDENTIFY);
        break;
      default:
        Check(false);
    }
  }
  w.wire.ClearSentFrames();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  World& w = TheWorld();
  w.wire.ClearSentFrames();
  ProtocolEngine engine(w.port, w.clock, {0, 0});  // no pace: every frame is handled at once
  ProtocolState& ps = SessionState(engine);
  IdentityRecord room;
  ps.state = static_cast<uint8_t>(data[0] % 8);
  ps.targetMac = kTarget;
  ps.identityOut = &room;
  ps.imageFile = w.imageFile;
  ps.fileSize = kImageSize;
  ps.filePos = 512u * (data[1] % ((kImageSize + 511) / 512));
  ps.devSegment = static_cast<uint16_t>(kFirstSegment + ps.filePos / 16);
  ps.seq = static_cast<uint16_t>(data[2] | (data[3] << 8));
  SessionImageIdentity(engine).SetU16(kCodeSegment, kFirstSegment);
  SessionTypeMode(engine) = data[4] >> 7;
  const bool timeouts = data[4] & 1;
  ArmTimer(ps, ps.state == PS_WRITE ? 2 : 1, w.clock);

  NullDisplay display;
  CUpgradeDlg dlg(display);
  size_t at = 5;
  while (at + 2 <= size) {
    size_t n = data[at];
    const uint8_t fix = data[at + 1];
    at += 2;
    n = std::min(n, size - at);
    std::unique_ptr<uint8_t[]> frame(new uint8_t[n == 0 ? 1 : n]);
    std::copy(data + at, data + at + n, frame.get());
    at += n;
    if (n >= 24) {
      const uint16_t type = TypeForMode(engine.TypeMode());
      if (fix & 1) frame[12] = static_cast<uint8_t>(type >> 8), frame[13] = type & 0xFF;
      if (fix & 2) std::copy(kTarget.begin(), kTarget.end(), frame.get() + 6);
      if (fix & 4) Put16(frame.get() + kOffSeq, ps.seq);
      if (fix & 8)
        Put16(frame.get() + kOffOffset, ps.devOffset),
            Put16(frame.get() + kOffSegment, ps.devSegment);
    }
    const Snapshot pre(ps);
    const bool accepted = Accepted(pre, engine.TypeMode(), frame.get(), n);
    const bool identity = n >= 16 && frame[14] == 0 && frame[15] == 0;
    dlg.HandleReply(frame.get(), static_cast<uint32_t>(n), engine);
    const Snapshot post(ps);
    if (!accepted) {
      Check(post == pre);
      Check(w.wire.SentFrames().empty());
    } else {
      Check(post.state != pre.state || post.state == PS_WRITE || post.state == PS_VERIFY);
      Check(AllowedStep(pre.state, post.state));
      if (identity) Check(room.bytes[0] == frame[24]);
    }
    CheckSent(w, ps);
    if (timeouts && at < size) {
      w.clock.Advance(static_cast<uint32_t>(data[at++]) * 16);
      const Snapshot before(ps);
      engine.CheckTimeout();
      // A time-out moves the session only to failure, or from verification to the reset.
      Check(ps.state == before.state || ps.state == PS_FAILED ||
            (before.state == PS_VERIFY && ps.state == PS_RESET));
      CheckSent(w, ps);
    }
  }
  ps.imageFile = -1;  // the world's, kept open across inputs
  return 0;
}
