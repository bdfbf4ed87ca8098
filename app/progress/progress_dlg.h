// CProgressDlg: the modeless progress window of an upgrade (template 133, "Stato
// Aggiornamento"), showing what the transfer engine reports.
//
// The find-and-upgrade command owns it for one upgrade: the engine tells it each step of the
// transfer, which it turns into m_strStatus, m_strPercent and the bar's position; Create
// makes the window, which the destructor takes down. Until Create the object has no window
// and only keeps its texts and the bar's position. GUI thread only.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "protocol/upgrade_engine.h"

class wxGauge;
class wxStaticText;

namespace qv {

class CProgressDlg final : public wxDialog, public ProgressDisplay {
 public:
  CProgressDlg() = default;

  // Creates the window from template 133 with no parent and shows it in front; the bar's
  // range becomes 0 to 100 and its position the last one set. False when the template
  // cannot be loaded (the upgrade then runs without a window).
  bool Create();

  // Shows the step of the transfer: its texts and the bar as ApplyToWindow has them, then
  // the data exchange. A failure leaves everything as it was.
  void ShowProgress(const TransferProgress& progress) override;
  // Moves the bar (0 to 100).
  void SetPosition(int pos);
  using wxWindow::SetPosition;
  // Copies m_strStatus to static 1004 and m_strPercent to static 1005.
  void UpdateData();
  // Paints the window now: its pending paint and the window system's own drawing events
  // (exposure, mapping), but no user input, so no command can run meanwhile. A window just
  // shown is painted only once its exposure has arrived, which Update alone does not wait
  // for. Nothing without a window.
  void PaintNow();

  // The line under the bar while the link is down; empty removes it. Kept before Create.
  void SetLinkLine(const std::string& line);
  // The line under that one after a request to end or close was deferred; empty removes it.
  void ShowNotice(const std::string& line);

  int Position() const { return m_position; }
  const std::string& LinkLine() const { return m_linkText; }
  const std::string& Notice() const { return m_noticeText; }

  wxGauge* m_progress = nullptr;  // 1002
  std::string m_strStatus;        // 1004
  std::string m_strPercent;       // 1005

 private:
  wxStaticText* m_status = nullptr;   // 1004
  wxStaticText* m_percent = nullptr;  // 1005
  wxStaticText* m_link = nullptr;
  wxStaticText* m_notice = nullptr;
  std::string m_linkText;
  std::string m_noticeText;
  int m_position = 0;
};

}  // namespace qv
