// The reply-driven transfer of an image: each acknowledgement triggers the next frame.
//
// CUpgradeDlg holds the progress display and runs the engine; it makes no window itself.
// The engine tells its display a typed phase with the blocks and bytes acknowledged; each
// display (the application's progress window, the command-line tool's views) turns that
// into what it shows, the texts through the lookup below. One per session, on its thread.
#pragma once

#include <cstdint>

namespace qv {

class ProtocolEngine;

// The phases of an upgrade, in the order they come. The engine reports every write as
// kWriting; kErasing is the first block's write as a display names it (the device erases
// its flash before it stores that block), told apart by ShownPhase.
enum class TransferPhase : uint8_t {
  kStart,
  kErasing,
  kWriting,
  kVerifying,
  kResetting,
  kDone,
  kFailed
};

// How far a transfer has come. The counts are of the current phase: while writing, the
// blocks the device has acknowledged writing; while verifying, those it has confirmed.
// From the reset on, every block counts as done.
struct TransferProgress {
  TransferPhase phase = TransferPhase::kStart;
  uint32_t blocksDone = 0;
  uint32_t blocksTotal = 0;
  uint32_t bytesDone = 0;
  uint32_t bytesTotal = 0;  // the image's size
  bool operator==(const TransferProgress&) const = default;
};

// The phase a display shows for `p`: kErasing while the first block is written, else
// p.phase.
TransferPhase ShownPhase(const TransferProgress& p);

// The status text of `p`: "Cancellazione EEPROM..." while the first block is written,
// "Aggiornamento in corso..." for the other writes, "Verifica dispositivo...",
// "Reseting Target...", "Aggiornamento riuscito"; empty at the start and on failure (a
// failed session keeps the text it had).
const char* TransferPhaseText(const TransferProgress& p);

// The share of the phase's bytes acknowledged, in percent, as the progress window has
// always shown it: the product is taken modulo 2^32 before the division; 0 for an empty
// image.
uint32_t PhasePercent(const TransferProgress& p);

// What the engine shows its progress on.
class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  // Called at each step of the transfer, in the order the steps come.
  virtual void ShowProgress(const TransferProgress& progress) = 0;
};

class CUpgradeDlg {
 public:
  explicit CUpgradeDlg(ProgressDisplay& progress) : m_progressDlg(progress) {}

  // Handles one frame the session took (the road hands each session its frames): 9 for a frame of
  // the wrong type or source, or an awaited write or verify acknowledgement that does not match the
  // block sent; 6, 7 or 5 when the write, verify or reset frame it tried to send failed; else 0.
  int HandleReply(const uint8_t* frame, uint32_t length, ProtocolEngine& engine);

  // For the run around the engine: tells the display the start, once the start frame of
  // the session StartUpgrade prepared is out.
  void ShowStarted(const ProtocolEngine& engine);
  // Once the session has ended: tells the display kFailed unless it ended in PS_DONE or the
  // failure was told already (a time-out or a frame that could not be sent again ends it
  // outside the engine).
  void ShowEnded(const ProtocolEngine& engine);

  ProgressDisplay& m_progressDlg;

 private:
  TransferProgress m_lastShown;  // the last report
};

}  // namespace qv
