// CLanDlg: the whole LAN in one window. Opening it searches the wire as the device
// list does and lists every device found, a row each: its name and version, the image the
// catalogue walk chose with its version, and a check box (checked where the upgrade plan
// writes it, as the command line's run decides; an older image is marked and left
// unchecked; a device without an image cannot be checked). The MAC address, the image's path and
// the whole status are in the row's tooltip; the columns share the window's width so that the
// warning and the status stay in view, long texts shortened with an ellipsis. "&Files" picks an
// image for the selected rows; "Aggiorna" upgrades the checked ones at once on the shell's port,
// each row with its phase and its bar, and each row then shows its outcome. The window stays until
// it is closed (a close asked during a run is held, and the window stays after it with the
// outcomes).
//
// The LAN command owns it for one run. GUI thread only; the search, the sessions and
// the read-backs block it while they run, with the windows kept painted, the window's
// events serviced every few milliseconds during the sessions, and every way of ending
// deferred (QuitDeferral).
#pragma once

#include <wx/dialog.h>
#include <wx/timer.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "workflow/lan_upgrade.h"

class wxButton;
class wxDataViewListCtrl;
class wxStaticText;

namespace qv {

class QuitDeferral;
class ShellAccess;

class CLanDlg final : public wxDialog {
 public:
  // The columns of the list, in order.
  enum Column : unsigned {
    kColCheck,
    kColName,
    kColCurrent,
    kColImage,
    kColImageVersion,
    kColWarning,
    kColProgress,
    kColStatus,
    kColumns
  };

  // Makes the window with no parent, hidden. Its sessions run on the shell's port; the
  // start directory is the shell's, and the history is written through it.
  explicit CLanDlg(ShellAccess& shell);
  ~CLanDlg() override;

  // Writes the catalogue, searches ("Broadcast Error !" when the search failed) and fills
  // the rows. Call it before showing the window (the search takes seconds). Returns true.
  bool OnInitDialog();
  // The image picked by hand for the selected rows; a row it does not suit keeps its own
  // ("H/W Types Mismatch!" once).
  void OnFiles();
  // Upgrades the checked rows, then shows each one's outcome and records it in the history.
  void OnUpgrade();

  // The command's deferral (not owned; nullptr: none).
  // While the window idles, a quit deferred there ends it at once.
  void SetQuitDeferral(QuitDeferral* deferral);

  // The rows as they stand; a check box changed in the list is in them.
  const std::vector<LanRow>& Rows() const { return m_rows; }
  // Checks or unchecks row `i`, as a click on its box does; a row that cannot be checked stays
  // unchecked.
  void SetChecked(size_t i, bool checked);
  // Selects exactly the rows `rows` of the list.
  void SelectRows(const std::vector<size_t>& rows);
  // The text of row `i` in `column`, and the bar's position of row `i`.
  std::string CellText(size_t i, Column column) const;
  int BarPosition(size_t i) const;
  // The width given to `column` (the toolkit tells a column's width only once it shows),
  // and the width its title needs.
  int ColumnWidth(Column column) const { return m_shownWidths[column]; }
  int TitleWidth(Column column) const;
  // The line under the list (a deferred request, a history that was not written, the run's sum).
  std::string NoticeLine() const;
  // The selected row's name and whole status, shown wrapped under the list; empty when not
  // exactly one row with a status is selected.
  std::string DetailLine() const;
  // Row `i`'s tooltip: its name and MAC address, its image's path, its whole status.
  std::string RowTip(size_t i) const;

  wxDataViewListCtrl* m_list = nullptr;

 private:
  class RowDisplay;
  void FillRows();
  // Shows row `i` from m_rows, and the line under the list unless `detail` is false.
  void ShowRow(size_t i, bool detail = true);
  // Brings the rows' phases and bars in the list up to date: those in view, or `all`.
  void FlushRows(bool all);
  void EnableButtons(bool enable);
  void HandleValueChanged(size_t row);
  void SetNotice(const std::string& line);
  // Each column as wide as its title and values, then the columns within the list's width.
  void FitColumns();
  // The columns within the list's width: the status, then the image, give up what is too
  // much, never below their titles.
  void ShareWidth();
  void ShowTip(const wxPoint& where);
  // The window as large as its columns and rows ask, within the screen's work area, over
  // the main window.
  void FitToContent();
  void ShowDetail();
  // Ends the window as closed when a quit was deferred meanwhile (a close asked during a
  // run leaves it open, with the run's outcomes).
  void EndIfAsked();

  ShellAccess& m_shell;
  QuitDeferral* m_deferral = nullptr;
  std::vector<LanRow> m_rows;
  std::vector<std::unique_ptr<RowDisplay>> m_displays;
  wxButton* m_files = nullptr;
  wxButton* m_upgrade = nullptr;
  wxButton* m_close = nullptr;
  wxStaticText* m_notice = nullptr;
  wxStaticText* m_detail = nullptr;
  wxString m_detailText;
  int m_detailWidth = 0;
  std::array<int, kColumns> m_columnWidths{};  // as fitted to the values
  std::array<int, kColumns> m_shownWidths{};   // as shown, within the list's width
  int m_tipRow = -1;
  wxTimer m_tipTimer;
  std::vector<bool> m_outcomeDue;  // rows whose session ended since the last flush
  bool m_catalogueWritten = false;
  bool m_running = false;
  bool m_closeAsked = false;
  bool m_initialised = false;
};

}  // namespace qv
