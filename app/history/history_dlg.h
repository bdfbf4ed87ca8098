// CHistoryDlg: "Cronologia degli aggiornamenti", the upgrade history in a table, one row
// per session in the order they started: the local time, the device, the versions before
// and after, the image, the outcome in the user's language and where and why it stopped
// short (with the mark of a device left half-written), as quorvel-cli history shows it. The
// columns share the window's width, the reason taking what is left (cut with an ellipsis);
// the selected row's whole reason is under the list, wrapped, and the file's path, or why
// it cannot be read, under that.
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
  // The selected row's whole reason, as under the list; empty without one.
  std::string DetailLine() const;
  // The reason column's width as shown.
  int ReasonWidth() const;

  wxListCtrl* m_list = nullptr;

 private:
  // The columns as wide as their titles and values, the reason within the list's width.
  void FitColumns();
  void ShowDetail();

  wxStaticText* m_notice = nullptr;
  wxStaticText* m_detail = nullptr;
  int m_fixedWidth = 0;  // the columns before the reason
};

}  // namespace qv
