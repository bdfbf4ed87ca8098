// CHistoryDlg: "Cronologia degli aggiornamenti", the upgrade history in a table, one row
// per session in the order they started: the local time, the device, the versions before
// and after, the image, the outcome in the user's language and where and why it stopped
// short (with the mark of a device left half-written), as quorvel-cli history shows it. The
// file's path, or why it cannot be read, is under it.
//
// The view runs it modally from "&Cronologia...". GUI thread only.
#pragma once

#include <wx/dialog.h>

#include <string>

#include "platform/i18n.h"

class wxListCtrl;
class wxStaticText;

namespace qv {

constexpr char kHistoryTitle[] = N_("Cronologia degli aggiornamenti");

class CHistoryDlg final : public wxDialog {
 public:
  // Makes the window with no parent, hidden, and reads the history at `path`.
  explicit CHistoryDlg(const std::string& path);

  int RowCount() const;
  std::string CellText(int row, int column) const;
  std::string NoticeLine() const;

  wxListCtrl* m_list = nullptr;

 private:
  wxStaticText* m_notice = nullptr;
};

}  // namespace qv
