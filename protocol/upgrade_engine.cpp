// The transfer engine: one small handler per acknowledged command, each answering with the
// next frame of the transfer and telling the display how far the transfer has come.

#include "protocol/upgrade_engine.h"

#include <array>

#include "net/packet_port.h"
#include "platform/i18n.h"
#include "protocol/frame.h"
#include "protocol/image_blocks.h"
#include "protocol/protocol_engine.h"
#include "protocol/protocol_state.h"

namespace qv {
namespace {

constexpr int kSendResetFailed = 5, kSendWriteFailed = 6, kSendVerifyFailed = 7;

// Holds references only, valid for the one HandleReply call that builds it. `told` is the dialog's
// last report, from which a later failure is built.
struct Context {
  const FrameView& frame;
  ProtocolState& ps;
  ProtocolEngine& engine;
  std::array<uint8_t, kMaxBlock>& blockBuf;  // the session's
  const IdentityRecord& imageIdentity;       // the session's
  ProgressDisplay& progress;
  TransferProgress& told;
};

// The report of `phase` with the session where it stands: the block at filePos is the one
// just sent, so the blocks before it are acknowledged.
TransferProgress ProgressAt(const ProtocolState& ps, TransferPhase phase) {
  TransferProgress p;
  p.phase = phase;
  p.bytesTotal = ps.fileSize;
  // Rounded up, so a short last block counts: 1025 bytes make 3 blocks of 512. The sum is taken in
  // 64 bits, as it could pass 2^32.
  p.blocksTotal =
      static_cast<uint32_t>((static_cast<uint64_t>(ps.fileSize) + kMaxBlock - 1) / kMaxBlock);
  // filePos moves by whole blocks and can end past a short last block (1536 for 1025 bytes), so
  // the totals stand in for it here.
  if (phase == TransferPhase::kResetting || phase == TransferPhase::kDone) {
    p.bytesDone = p.bytesTotal;
    p.blocksDone = p.blocksTotal;
  } else {
    p.bytesDone = ps.filePos;
    p.blocksDone = ps.filePos / kMaxBlock;
  }
  return p;
}

void Tell(ProgressDisplay& progress, TransferProgress& told, const TransferProgress& p) {
  told = p;
  progress.ShowProgress(p);
}

// A failure keeps the counts of the step the session stopped at.
void TellFailed(ProgressDisplay& progress, TransferProgress& told) {
  // Built from the last report and not from the session, whose filePos may already have moved on
  // when a read fails.
  TransferProgress p = told;
  p.phase = TransferPhase::kFailed;
  Tell(progress, told, p);
}

void Report(Context& c, TransferPhase phase) { Tell(c.progress, c.told, ProgressAt(c.ps, phase)); }

void FailRead(Context& c) {
  FailImageRead(c.ps);
  TellFailed(c.progress, c.told);
}

// A write or verify acknowledgement of the block just sent.
bool MatchesBlock(const FrameView& f, const ProtocolState& ps) {
  // A re-sent block keeps its sequence number, so the answer to either copy matches, while a late
  // answer to the block before it does not.
  return f.Complete() && f.seq() == ps.seq && f.offset() == ps.devOffset &&
         f.segment() == ps.devSegment && f.dataLength() == 2;
}

// Ends the session on a refusal; true when the acknowledgement carried one.
bool TakeRefusal(Context& c, uint16_t result) {
  // Callers match the frame to the session first, or a stale answer could end it. `result` is the
  // device's status word, except for a reset, which has its own code.
  if (c.frame.status() == 0) return false;
  c.ps.result = result;
  c.ps.state = PS_FAILED;
  TellFailed(c.progress, c.told);
  return true;
}

int EnterReset(Context& c) {
  Report(c, TransferPhase::kResetting);
  // State and timer are set before the send, so that CheckTimeout can repeat a reset frame that
  // gets lost.
  c.ps.state = PS_RESET;
  ArmTimer(c.ps, 1, c.engine.SessionClock());
  return c.engine.SendReset() == kSenderOk ? 0 : kSendResetFailed;
}

int SendWrite(Context& c, int n) {
  return c.engine.SendWriteBlock(c.blockBuf.data(), n) == kSenderOk ? 0 : kSendWriteFailed;
}

int SendVerify(Context& c, int n) {
  return c.engine.SendVerifyBlock(c.blockBuf.data(), n) == kSenderOk ? 0 : kSendVerifyFailed;
}

int ReadBlock(Context& c) { return ReadBlockAtFilePos(c.ps, c.blockBuf); }

int OnIdentify(Context& c) {
  return c.engine.HandleIdentityReply(c.frame.bytes(), static_cast<uint32_t>(c.frame.length()));
}

int OnStart(Context& c) {
  const FrameView& f = c.frame;
  // SendStart sends device address 0:0, so the answer must carry it too. A frame that does not fit
  // is ignored, and the timer repeats the start.
  if (c.ps.state != PS_START || !f.Complete() || f.seq() != c.ps.seq || f.offset() != 0 ||
      f.segment() != 0 || f.dataLength() != 2) {
    return 0;
  }
  if (TakeRefusal(c, f.status())) return 0;
  const int n = ReadBlock(c);
  if (n < 0) {
    FailRead(c);
    return 0;
  }
  if (n == 0) return EnterReset(c);
  c.ps.state = PS_WRITE;
  // Writes get two units, 1980 ms, where verifies get one. Arming also refills the retries, so
  // they count per block and not per transfer.
  ArmTimer(c.ps, 2, c.engine.SessionClock());
  ++c.ps.seq;
  if (int rc = SendWrite(c, n)) return rc;
  Report(c, TransferPhase::kWriting);
  return 0;
}

int OnWrite(Context& c) {
  if (c.ps.state != PS_WRITE) return 0;
  if (!MatchesBlock(c.frame, c.ps)) return kReplyRejected;
  if (TakeRefusal(c, c.frame.status())) return 0;
  // Moved only once the block is acknowledged, as SendForState reads a lost block again from
  // filePos.
  c.ps.filePos += kMaxBlock;
  int n = ReadBlock(c);
  if (n < 0) {
    FailRead(c);
    return 0;
  }
  if (n == 0) {
    c.ps.filePos = 0;
    // Reported after filePos is cleared, so the second pass starts at 0 blocks done.
    Report(c, TransferPhase::kVerifying);
    c.ps.devOffset = 0;
    c.ps.devSegment = c.imageIdentity.U16(kCodeSegment);
    ++c.ps.seq;
    c.ps.state = PS_VERIFY;
    ArmTimer(c.ps, 1, c.engine.SessionClock());
    n = ReadBlock(c);
    if (n < 0) {
      FailRead(c);
      return 0;
    }
    return SendVerify(c, n);
  }
  ArmTimer(c.ps, 2, c.engine.SessionClock());
  // Address and sequence number move before the send, which takes both from the session;
  // MatchesBlock then expects them in the answer.
  AdvanceDeviceAddress(c.ps);
  ++c.ps.seq;
  if (int rc = SendWrite(c, n)) return rc;
  Report(c, TransferPhase::kWriting);
  return 0;
}

// The verify frames carry the image's blocks again, and the device answers each with a status; no
// data is read back.
int OnVerify(Context& c) {
  if (c.ps.state != PS_VERIFY) return 0;
  if (!MatchesBlock(c.frame, c.ps)) return kReplyRejected;
  if (TakeRefusal(c, c.frame.status())) return 0;
  c.ps.filePos += kMaxBlock;
  const int n = ReadBlock(c);
  if (n < 0) {
    FailRead(c);
    return 0;
  }
  if (n == 0) return EnterReset(c);
  ArmTimer(c.ps, 1, c.engine.SessionClock());
  AdvanceDeviceAddress(c.ps);
  ++c.ps.seq;
  if (int rc = SendVerify(c, n)) return rc;
  Report(c, TransferPhase::kVerifying);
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
  Report(c, TransferPhase::kDone);
  return 0;
}

// Indexed by the command code.
constexpr std::array<int (*)(Context&), 5> kHandlers = {OnIdentify, OnStart, OnWrite, OnReset,
                                                        OnVerify};

}  // namespace

// Derived on each call, as the engine's own reports never hold kErasing; once a write report
// counts a block, kWriting is shown.
TransferPhase ShownPhase(const TransferProgress& p) {
  return p.phase == TransferPhase::kWriting && p.blocksDone == 0 ? TransferPhase::kErasing
                                                                 : p.phase;
}

const char* TransferPhaseText(const TransferProgress& p) {
  switch (ShownPhase(p)) {
    case TransferPhase::kErasing:
      return N_("Cancellazione EEPROM...");
    case TransferPhase::kWriting:
      return N_("Aggiornamento in corso...");
    case TransferPhase::kVerifying:
      return N_("Verifica dispositivo...");
    case TransferPhase::kResetting:
      return N_("Reseting Target...");
    case TransferPhase::kDone:
      return N_("Aggiornamento riuscito");
    case TransferPhase::kStart:
    case TransferPhase::kFailed:
      break;
  }
  return "";
}

uint32_t PhasePercent(const TransferProgress& p) {
  if (p.bytesTotal == 0) return 0;
  return static_cast<uint32_t>(p.bytesDone * 100u) / p.bytesTotal;
}

int CUpgradeDlg::HandleReply(const uint8_t* frame, uint32_t length, ProtocolEngine& engine) {
  ProtocolState& ps = engine.protocolState;
  FrameView f(frame, length);
  if (!f.HasHeader()) return kReplyRejected;
  if (f.type() != TypeForMode(engine.FrameTypeMode) || f.source() != ps.targetMac)
    return kReplyRejected;
  // Codes 0 to 4 index the table, where reset (3) comes before verify (4); a higher code is
  // ignored, not rejected.
  if (f.command() >= kHandlers.size()) return 0;
  Context c{f, ps, engine, engine.blockBuf, engine.imageIdentity, m_progressDlg, m_lastShown};
  return kHandlers[f.command()](c);
}

void CUpgradeDlg::ShowStarted(const ProtocolEngine& engine) {
  // This also replaces the report of an earlier session, whose counts a failure before the first
  // acknowledgement would otherwise repeat.
  Tell(m_progressDlg, m_lastShown, ProgressAt(engine.protocolState, TransferPhase::kStart));
}

void CUpgradeDlg::ShowEnded(const ProtocolEngine& engine) {
  if (engine.protocolState.state == PS_DONE || m_lastShown.phase == TransferPhase::kFailed) return;
  TellFailed(m_progressDlg, m_lastShown);
}

}  // namespace qv
