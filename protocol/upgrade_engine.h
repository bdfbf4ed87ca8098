// The reply-driven transfer of an image: each acknowledgement triggers the next frame.
//
// CUpgradeDlg holds the progress display and runs the engine; it makes no window itself.
// The display is an interface so that the application's progress window and the
// command-line tool's progress line both show what the engine reports. One per session, on its
// thread.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

class ProtocolEngine;

// The status texts the engine shows, in the order they come; the command-line tool reads
// the phase back from them.
constexpr const char* kStatusErasing = "Cancellazione EEPROM...";
constexpr const char* kStatusWriting = "Aggiornamento in corso...";
constexpr const char* kStatusVerifying = "Verifica dispositivo...";
constexpr const char* kStatusResetting = "Reseting Target...";
constexpr const char* kStatusDone = "Aggiornamento riuscito";

// What the engine shows: a status text, a percentage text and a bar at 0 to 100.
class ProgressDisplay {
 public:
  virtual ~ProgressDisplay() = default;
  std::string m_strStatus;
  std::string m_strPercent;
  // Moves the bar to `pos` (0 to 100).
  virtual void SetPosition(int pos) = 0;
  // Shows m_strStatus and m_strPercent (the data exchange into the window).
  virtual void UpdateData() = 0;
};

class CUpgradeDlg {
 public:
  explicit CUpgradeDlg(ProgressDisplay& progress) : m_progressDlg(progress) {}

  // Receives one frame through the session (after its pace, waiting at most 10 ms) and
  // hands it to HandleReply. 11 when
  // nothing came, 9 when HandleReply returned nonzero, else 0.
  int ReceiveAndHandle(ProtocolEngine& engine);
  // 9 for a frame of the wrong type or source, or an awaited write or verify acknowledgement
  // that does not match the block sent; 6, 7 or 5 when the write, verify or reset frame it
  // tried to send failed; else 0.
  int HandleReply(const uint8_t* frame, uint32_t length, ProtocolEngine& engine);

  ProgressDisplay& m_progressDlg;
};

}  // namespace qv
