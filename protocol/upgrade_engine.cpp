// The transfer engine: one small handler per acknowledged command, each answering with the
// next frame of the transfer.

#include "protocol/upgrade_engine.h"

#include <array>
#include <string>

#include "net/packet_port.h"
#include "protocol/frame.h"
#include "protocol/image_blocks.h"
#include "protocol/protocol_engine.h"
#include "protocol/protocol_state.h"

namespace qv {
namespace {

constexpr int kSendResetFailed = 5, kSendWriteFailed = 6, kSendVerifyFailed = 7;

struct Context {
  const FrameView& frame;
  ProtocolState& ps;
  ProtocolEngine& engine;
  ProgressDisplay& progress;
};

// The share of the image sent so far. The product is taken modulo 2^32 before the division,
// as the display always did; an empty size (the file shrank to nothing) shows 0.
uint32_t Percent(const ProtocolState& ps) {
  if (ps.fileSize == 0) return 0;
  return static_cast<uint32_t>(ps.filePos * 100u) / ps.fileSize;
}

void ShowPercent(ProgressDisplay& progress, uint32_t bar, uint32_t text) {
  progress.SetPosition(static_cast<int>(bar > 100 ? 100 : bar));
  // Shown after every block: formatted without the printf machinery.
  progress.m_strPercent = std::to_string(static_cast<int>(text));
  progress.m_strPercent += " %";
}

void ShowStatus(ProgressDisplay& progress, const char* text) {
  progress.m_strStatus = text;
  progress.UpdateData();
}

// A write or verify acknowledgement of the block just sent.
bool MatchesBlock(const FrameView& f, const ProtocolState& ps) {
  return f.Complete() && f.seq() == ps.seq && f.offset() == ps.devOffset &&
         f.segment() == ps.devSegment && f.dataLength() == 2;
}

// Ends the session on a refusal; true when the acknowledgement carried one.
bool TakeRefusal(Context& c, uint16_t result) {
  if (c.frame.status() == 0) return false;
  c.ps.result = result;
  c.ps.state = PS_FAILED;
  return true;
}

int EnterReset(Context& c) {
  ShowStatus(c.progress, kStatusResetting);
  c.ps.state = PS_RESET;
  ArmTimer(c.ps, 1);
  return c.engine.SendReset() == kSenderOk ? 0 : kSendResetFailed;
}

int SendWrite(Context& c, int n) {
  return c.engine.SendWriteBlock(c.engine.blockBuf.data(), n) == kSenderOk ? 0 : kSendWriteFailed;
}

int SendVerify(Context& c, int n) {
  return c.engine.SendVerifyBlock(c.engine.blockBuf.data(), n) == kSenderOk ? 0 : kSendVerifyFailed;
}

int ReadBlock(Context& c) { return ReadBlockAtFilePos(c.ps, c.engine.blockBuf); }

int OnIdentify(Context& c) {
  return c.engine.HandleIdentityReply(c.frame.bytes(), static_cast<uint32_t>(c.frame.length()));
}

int OnStart(Context& c) {
  const FrameView& f = c.frame;
  if (c.ps.state != PS_START || !f.Complete() || f.seq() != c.ps.seq || f.offset() != 0 ||
      f.segment() != 0 || f.dataLength() != 2) {
    return 0;
  }
  if (TakeRefusal(c, f.status())) return 0;
  const int n = ReadBlock(c);
  if (n < 0) {
    FailImageRead(c.ps);
    return 0;
  }
  if (n == 0) return EnterReset(c);
  c.ps.state = PS_WRITE;
  ArmTimer(c.ps, 2);
  ++c.ps.seq;
  if (int rc = SendWrite(c, n)) return rc;
  ShowStatus(c.progress, kStatusErasing);
  return 0;
}

int OnWrite(Context& c) {
  if (c.ps.state != PS_WRITE) return 0;
  if (!MatchesBlock(c.frame, c.ps)) return kReplyRejected;
  if (TakeRefusal(c, c.frame.status())) return 0;
  c.ps.filePos += kMaxBlock;
  int n = ReadBlock(c);
  if (n < 0) {
    FailImageRead(c.ps);
    return 0;
  }
  if (n == 0) {
    ShowStatus(c.progress, kStatusVerifying);
    c.ps.devOffset = 0;
    c.ps.devSegment = c.engine.imageIdentity.U16(kCodeSegment);
    c.ps.filePos = 0;
    ++c.ps.seq;
    c.ps.state = PS_VERIFY;
    ArmTimer(c.ps, 1);
    n = ReadBlock(c);
    if (n < 0) {
      FailImageRead(c.ps);
      return 0;
    }
    return SendVerify(c, n);
  }
  ArmTimer(c.ps, 2);
  AdvanceDeviceAddress(c.ps);
  ++c.ps.seq;
  if (int rc = SendWrite(c, n)) return rc;
  const uint32_t p = Percent(c.ps);
  c.progress.m_strStatus = kStatusWriting;
  ShowPercent(c.progress, p, p);
  c.progress.UpdateData();
  return 0;
}

int OnVerify(Context& c) {
  if (c.ps.state != PS_VERIFY) return 0;
  if (!MatchesBlock(c.frame, c.ps)) return kReplyRejected;
  if (TakeRefusal(c, c.frame.status())) return 0;
  c.ps.filePos += kMaxBlock;
  const int n = ReadBlock(c);
  if (n < 0) {
    FailImageRead(c.ps);
    return 0;
  }
  if (n == 0) return EnterReset(c);
  ArmTimer(c.ps, 1);
  AdvanceDeviceAddress(c.ps);
  ++c.ps.seq;
  if (int rc = SendVerify(c, n)) return rc;
  const uint32_t p = Percent(c.ps);
  ShowPercent(c.progress, p, p + 1);
  c.progress.UpdateData();
  return 0;
}

int OnReset(Context& c) {
  const FrameView& f = c.frame;
  // The reset acknowledgement announces no data, yet its status word is read: a frame too
  // short to hold it is no acknowledgement.
  if (c.ps.state != PS_RESET || !f.Complete() || !f.HasStatus() || f.seq() != 0 ||
      f.offset() != 0 || f.segment() != 0 || f.dataLength() != 0) {
    return 0;
  }
  if (TakeRefusal(c, kResultResetRefused)) return 0;
  c.ps.state = PS_DONE;
  ShowStatus(c.progress, kStatusDone);
  return 0;
}

// Indexed by the command code.
constexpr std::array<int (*)(Context&), 5> kHandlers = {OnIdentify, OnStart, OnWrite, OnReset,
                                                        OnVerify};

}  // namespace

int CUpgradeDlg::ReceiveAndHandle(ProtocolEngine& engine) {
  if (engine.ReceiveFrame() == 0) return kNothingReceived;
  return HandleReply(engine.rxFrame.data(), engine.rxFrameLength, engine) == 0 ? kReplyHandled
                                                                               : kReplyRejected;
}

int CUpgradeDlg::HandleReply(const uint8_t* frame, uint32_t length, ProtocolEngine& engine) {
  ProtocolState& ps = engine.protocolState;
  FrameView f(frame, length);
  if (!f.HasHeader()) return kReplyRejected;
  if (f.type() != TypeForMode(engine.FrameTypeMode) || f.source() != ps.targetMac)
    return kReplyRejected;
  if (f.command() >= kHandlers.size()) return 0;
  Context c{f, ps, engine, m_progressDlg};
  return kHandlers[f.command()](c);
}

}  // namespace qv
