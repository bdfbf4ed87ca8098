#include "app/lan/lan_dlg.h"

#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>

#include "app/dialog_template.h"
#include "app/image_info/image_info_dlg.h"
#include "app/keep_painted.h"
#include "app/lan/lan_texts.h"
#include "app/progress/progress_texts.h"
#include "app/quit_deferral.h"
#include "app/service_events.h"
#include "app/session_texts.h"
#include "app/shell_access.h"
#include "app/translation.h"
#include "app/window_fleet.h"
#include "app/window_place.h"
#include "image/image_catalog.h"
#include "platform/directory.h"
#include "platform/user_prompt.h"
#include "workflow/messages.h"

namespace qv {
namespace {

constexpr int kIdFiles = 1012;
constexpr int kIdUpgrade = 1013;
// The characters the status column is planned for, a device's outcome line.
constexpr int kStatusChars = 30;
// How often the pointer is looked at for the row tooltip's sake.
constexpr int kTipEveryMs = 250;
// How often the rows in view are brought up to date during a run: drawing them takes about
// 10 ms, during which no frame goes out.
constexpr std::chrono::milliseconds kRowsEvery{250};
// How often the window's events are seen to during a run, and for how long at most: a key
// brings a few events.
constexpr uint64_t kEventsEveryUs = 5000;
constexpr std::chrono::microseconds kEventsEachPass{2000};

// The list's rows, whose check box is enabled only where the row can be checked.
class LanStore final : public wxDataViewListStore {
 public:
  explicit LanStore(const std::vector<LanRow>& rows) : rows_(rows) {}
  bool IsEnabledByRow(unsigned row, unsigned col) const override {
    if (col != CLanDlg::kColCheck) return true;
    return row < rows_.size() && Checkable(rows_[row]);
  }

 private:
  const std::vector<LanRow>& rows_;
};

// A row's bar: a light trough with a frame and the filled share in the selection colour, so
// that it stays visible in a selected row as in the others (the toolkit's own bar takes the
// selection's text colour there, white on the light bar).
class RowBarRenderer final : public wxDataViewCustomRenderer {
 public:
  RowBarRenderer() : wxDataViewCustomRenderer("long", wxDATAVIEW_CELL_INERT) {}
  bool SetValue(const wxVariant& value) override {
    value_ = value.GetLong();
    return true;
  }
  bool GetValue(wxVariant& value) const override {
    value = value_;
    return true;
  }
  wxSize GetSize() const override {
    return wxSize(80, GetView() ? GetView()->GetCharHeight() : 16);
  }
  bool Render(wxRect cell, wxDC* dc, int) override {
    const int pad = cell.height > 8 ? cell.height / 5 : 0;
    wxRect trough = cell;
    trough.Deflate(2, pad);
    dc->SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc->SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc->DrawRectangle(trough);
    const long share = value_ < 0 ? 0 : (value_ > 100 ? 100 : value_);
    wxRect fill = trough;
    fill.Deflate(1);
    fill.width = static_cast<int>(fill.width * share / 100);
    if (fill.width > 0) {
      dc->SetPen(*wxTRANSPARENT_PEN);
      dc->SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
      dc->DrawRectangle(fill);
    }
    return true;
  }

 private:
  long value_ = 0;
};

std::string Names(const std::vector<LanRow>& rows) {
  std::string names;
  for (const LanRow& r : rows) {
    if (r.checked) names += (names.empty() ? "" : ", ") + r.record.device;
  }
  return names;
}

}  // namespace

// One row's phase text and bar, as the progress window shows them for one device. What the
// session tells is kept; the list is told only when the row is flushed (the rows on the
// screen, a few times a second): told of every block of 250 devices, the toolkit took the
// loop's time from the sessions.
class CLanDlg::RowDisplay final : public ProgressDisplay {
 public:
  RowDisplay(wxDataViewListCtrl& list, size_t row)
      : list_(list), row_(static_cast<unsigned>(row)) {}
  void ShowProgress(const TransferProgress& progress) override {
    ProgressWindowTexts next = told_;
    if (!ApplyToWindow(progress, next)) return;
    // The window's bar stops short of the end; a row's stands full once the device reset.
    if (progress.phase == TransferPhase::kDone) next.bar = 100;
    told_ = next;
    // The phase's text; the percentage is the bar's.
    status_ = TransferPhaseText(progress);
  }
  // Puts what the session told last into the list, where it differs from what is there.
  void Flush() {
    if (told_.bar != shownBar_) {
      list_.SetValue(wxVariant(static_cast<long>(told_.bar)), row_, kColProgress);
      shownBar_ = told_.bar;
    }
    if (status_ != shownStatus_) {
      list_.SetTextValue(wxString::FromUTF8(status_), row_, kColStatus);
      shownStatus_ = status_;
    }
  }

 private:
  wxDataViewListCtrl& list_;
  const unsigned row_;
  ProgressWindowTexts told_;
  std::string status_;
  int shownBar_ = 0;
  std::string shownStatus_;
};

CLanDlg::CLanDlg(ShellAccess& shell)
    : wxDialog(nullptr, wxID_ANY, TxWx(kLanTitle), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_shell(shell) {
  m_list = new wxDataViewListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                  wxDV_MULTIPLE | wxDV_ROW_LINES);
  // The control made its own store; ours, made before the columns, replaces it.
  auto* store = new LanStore(m_rows);
  m_list->AssociateModel(store);
  store->DecRef();
  m_list->AppendToggleColumn(TxWx(kLanColUpgrade), wxDATAVIEW_CELL_ACTIVATABLE, 70);
  m_list->AppendTextColumn(TxWx(kLanColName), wxDATAVIEW_CELL_INERT, 130);
  m_list->AppendTextColumn(TxWx(kLanColCurrent), wxDATAVIEW_CELL_INERT, 130);
  m_list->AppendTextColumn(TxWx(kLanColImage), wxDATAVIEW_CELL_INERT, 170)
      ->GetRenderer()
      ->EnableEllipsize(wxELLIPSIZE_MIDDLE);
  m_list->AppendTextColumn(TxWx(kLanColImageVersion), wxDATAVIEW_CELL_INERT, 120);
  m_list->AppendTextColumn(TxWx(kLanColWarning), wxDATAVIEW_CELL_INERT, 110);
  m_list->AppendColumn(
      new wxDataViewColumn(TxWx(kLanColProgress), new RowBarRenderer, kColProgress, 100), "long");
  m_list->AppendTextColumn(TxWx(kLanColStatus), wxDATAVIEW_CELL_INERT, 260)
      ->GetRenderer()
      ->EnableEllipsize(wxELLIPSIZE_END);
  // The selected row's whole status, wrapped, however narrow its column.
  m_detail = new wxStaticText(this, wxID_ANY, "");
  m_notice = new wxStaticText(this, wxID_ANY, "");
  m_files = new wxButton(this, kIdFiles, TxWx(kLanFiles));
  m_upgrade = new wxButton(this, kIdUpgrade, TxWx(kLanUpgrade));
  m_close = new wxButton(this, wxID_CANCEL, TxWx(kLanClose));
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->Add(m_files, 0, wxRIGHT, 8);
  buttons->Add(m_upgrade, 0, wxRIGHT, 8);
  buttons->AddStretchSpacer();
  buttons->Add(m_close);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(m_list, 1, wxEXPAND | wxALL, 8);
  top->Add(m_detail, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  top->Add(m_notice, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  top->Add(buttons, 0, wxEXPAND | wxALL, 8);
  SetSizer(top);
  SetEscapeId(wxID_CANCEL);
  m_upgrade->SetDefault();
  FitToContent();

  Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent&) {
    if (!m_initialised) OnInitDialog();
  });
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnFiles(); }, kIdFiles);
  Bind(
      wxEVT_BUTTON, [this](wxCommandEvent&) { OnUpgrade(); }, kIdUpgrade);
  // Return in the list runs the default button, as elsewhere in the window; the list would
  // toggle the row's box with it (Space does that).
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    wxWindow* focus = FindFocus();
    const bool inList = focus != nullptr && (focus == m_list || m_list->IsDescendant(focus));
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && event.GetModifiers() == wxMOD_NONE &&
        inList && m_upgrade->IsEnabled()) {
      wxCommandEvent click(wxEVT_BUTTON, kIdUpgrade);
      click.SetEventObject(m_upgrade);
      m_upgrade->ProcessWindowEvent(click);
      return;
    }
    event.Skip();
  });
  m_list->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent&) { ShowDetail(); });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    ShareWidth();
    ShowDetail();
  });
  // The row under the pointer tells its MAC address, image and whole status. The toolkit's
  // list does not pass its pointer's moves on, so the pointer is looked at a few times a
  // second while the window shows.
  m_tipTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    // HitTest takes the rows' area's own coordinates (the whole list's on GTK).
    if (IsShown()) ShowTip(m_list->GetMainWindow()->ScreenToClient(wxGetMousePosition()));
  });
  m_tipTimer.Start(kTipEveryMs);
  m_list->Bind(wxEVT_DATAVIEW_ITEM_VALUE_CHANGED, [this](wxDataViewEvent& event) {
    const int row = m_list->ItemToRow(event.GetItem());
    if (row != wxNOT_FOUND && event.GetColumn() == static_cast<int>(kColCheck)) {
      HandleValueChanged(static_cast<size_t>(row));
    }
  });
}

CLanDlg::~CLanDlg() {
  if (m_deferral) m_deferral->SetQuitListener(nullptr);
}

void CLanDlg::SetQuitDeferral(QuitDeferral* deferral) {
  if (m_deferral) m_deferral->SetQuitListener(nullptr);
  m_deferral = deferral;
  if (m_deferral)
    m_deferral->SetQuitListener([this] {
      if (!m_running) EndIfAsked();
    });
}

bool CLanDlg::OnInitDialog() {
  m_initialised = true;
  wxBusyCursor wait;
  RestoreStartDir(m_shell.StartDir());
  m_catalogueWritten = qv::WriteCatalogue(".");
  TargetDevice target(m_shell.Port(), m_shell.SessionClock(),
                      m_shell.Lan().ForSession(m_shell.KeyWord()));
  target.betweenWaits = KeepWindowsPainted(m_deferral);
  std::vector<LanRow> rows;
  int found;
  {
    m_shell.ShowStatus(Tx(kSearchingStatus));
    QuitDeferral::Wait wait(m_deferral, this, "", false);
    found = FindLan(target, m_shell.Lan(), rows, "", m_catalogueWritten);
  }
  m_shell.ShowStatus("");
  if (m_deferral && m_deferral->QuitDeferred()) return true;
  if (found == -1) {
    UserPrompt::Current().ShowMessage(Tx(kMsgBroadcastError));
    return true;
  }
  m_rows = std::move(rows);
  MarkHalfWritten(m_rows, RecordedSessions(m_shell.History(), m_shell.Port(), m_shell.Store()));
  FillRows();
  if (!m_rows.empty()) SelectRows({0});
  FitToContent();
  return true;
}

void CLanDlg::FillRows() {
  m_list->DeleteAllItems();
  m_displays.clear();
  for (size_t i = 0; i < m_rows.size(); ++i) {
    wxVector<wxVariant> values(kColumns);
    values[kColProgress] = wxVariant(0L);
    m_list->AppendItem(values);
    m_displays.push_back(std::make_unique<RowDisplay>(*m_list, i));
    ShowRow(i);
  }
}

void CLanDlg::ShowRow(size_t i, bool detail) {
  const LanRow& r = m_rows[i];
  const auto row = static_cast<unsigned>(i);
  m_list->SetToggleValue(r.checked, row, kColCheck);
  const UpgradeRecord& facts = r.record;
  m_list->SetTextValue(wxString::FromUTF8(facts.device), row, kColName);
  m_list->SetTextValue(
      wxString::FromUTF8(IdentityRead(r) ? CurrentVersion(r) : Tx(kMsgAccessTargetError)), row,
      kColCurrent);
  m_list->SetTextValue(wxString::FromUTF8(FileNamePart(facts.imagePath)), row, kColImage);
  m_list->SetTextValue(
      wxString::FromUTF8(facts.imagePath.empty() ? Tx(kMsgNoImage) : facts.imageVersion), row,
      kColImageVersion);
  m_list->SetTextValue(RowPlan(r) == PlanStep::kOlder ? TxWx(kOlderMark) : wxString(), row,
                       kColWarning);
  // The name is in its own column; the line under the list and the tooltip name it again.
  std::string outcome = RowOutcomeText(r);
  if (const std::string named = facts.device + ": "; outcome.rfind(named, 0) == 0) {
    outcome.erase(0, named.size());
  }
  m_list->SetTextValue(wxString::FromUTF8(outcome), row, kColStatus);
  if (detail) ShowDetail();
}

void CLanDlg::HandleValueChanged(size_t row) {
  if (row >= m_rows.size()) return;
  const bool want = m_list->GetToggleValue(static_cast<unsigned>(row), kColCheck);
  SetChecked(row, want);
}

void CLanDlg::SetChecked(size_t i, bool checked) {
  if (i >= m_rows.size()) return;
  // A click during the sessions changes nothing: the box shows what runs.
  if (!m_running) m_rows[i].checked = checked && Checkable(m_rows[i]);
  if (m_list->GetToggleValue(static_cast<unsigned>(i), kColCheck) != m_rows[i].checked) {
    m_list->SetToggleValue(m_rows[i].checked, static_cast<unsigned>(i), kColCheck);
  }
}

void CLanDlg::SelectRows(const std::vector<size_t>& rows) {
  wxDataViewItemArray items;
  for (size_t i : rows) {
    if (i < m_rows.size()) items.push_back(m_list->RowToItem(static_cast<int>(i)));
  }
  m_list->SetSelections(items);
  ShowDetail();
}

void CLanDlg::OnFiles() {
  if (m_running) return;
  wxDataViewItemArray selected;
  m_list->GetSelections(selected);
  if (selected.empty()) {
    UserPrompt::Current().ShowMessage(Tx(kMsgTargetNotSelected));
    return;
  }
  std::string path;
  int answer;
  {
    CImageInfoDlg info(path, m_shell.KeyWord());
    answer = info.DoModal();
  }
  // The file dialog may have moved the working directory.
  RestoreStartDir(m_shell.StartDir());
  if (answer != wxID_OK) return;
  bool mismatch = false;
  for (const wxDataViewItem& item : selected) {
    const int row = m_list->ItemToRow(item);
    if (row == wxNOT_FOUND) continue;
    LanRow& r = m_rows[static_cast<size_t>(row)];
    const PairingResult result = ChooseRowImage(r, path);
    if (result == PairingResult::kMismatch || result == PairingResult::kAccessTargetError) {
      mismatch = true;
    }
    ShowRow(static_cast<size_t>(row));
  }
  FitColumns();
  ShowDetail();
  if (mismatch) UserPrompt::Current().ShowMessage(Tx(kMsgHwTypesMismatch));
}

void CLanDlg::OnUpgrade() {
  if (m_running) return;
  if (Names(m_rows).empty()) return;
  if (!m_shell.UpgradesMayStart()) return;
  m_running = true;
  EnableButtons(false);
  SetNotice("");
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (!m_rows[i].checked) continue;
    m_displays[i] = std::make_unique<RowDisplay>(*m_list, i);
    m_list->SetValue(wxVariant(0L), static_cast<unsigned>(i), kColProgress);
  }
  std::vector<ProgressDisplay*> displays;
  for (auto& d : m_displays) displays.push_back(d.get());
  std::vector<size_t> going;
  std::vector<FleetMember> members = LanMembers(m_rows, displays, going);
  for (size_t i : going) ShowRow(i);
  const std::string names = Names(m_rows);
  if (m_deferral)
    m_deferral->SetNoticeLine([this](const std::string& line) { SetNotice(line); }, names);
  auto lastPaint = std::chrono::steady_clock::now();
  Clock& clock = m_shell.SessionClock();
  uint64_t lastEventsUs = 0;
  WindowPasses passes;
  passes.service = [&] {
    if (m_deferral) {
      m_deferral->Poll();
      if (m_deferral->TakeRefusedClose() && !m_closeAsked) {
        m_closeAsked = true;
        SetNotice(FillIn(Tx(kLanCloseHeld), {names}));
      }
    }
    // The frames due while the window works go out late, each session's pace counted from
    // its last frame: the events are seen to every few milliseconds of the sessions' time
    // (asking whether one waits costs a fifth of a millisecond).
    if (const uint64_t us = clock.MicroCount(); us - lastEventsUs >= kEventsEveryUs) {
      lastEventsUs = us;
      ServiceEventsFor(kEventsEachPass);
    }
  };
  // The rows on the screen a few times a second, whatever the number of devices, and only
  // the rows whose values changed; the main window paints on its own events.
  passes.repaint = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPaint < kRowsEvery) return false;
    lastPaint = now;
    FlushRows(false);
    Update();
    return true;
  };
  // Each row's lines go into the history as the road writes them, so lines already
  // written survive the program's end at once by a third signal.
  FleetHooks hooks = WindowFleetHooks(m_shell, std::move(passes));
  // A row's outcome shows with the next flush: 250 sessions end within a few passes.
  m_outcomeDue.assign(m_rows.size(), false);
  hooks.onEnd = [&](size_t i) { m_outcomeDue[i] = true; };
  hooks.onReadBack = [&](size_t i) { m_outcomeDue[i] = true; };
  hooks = LanRowHooks(m_rows, going, members, std::move(hooks));
  m_shell.ShowStatus(FillIn(Tx(kWritingStatus), {names}));
  {
    wxBusyCursor wait;
    QuitDeferral::Wait writing(m_deferral, this, names, true);
    RunFromWindow(m_shell, members, hooks);
  }
  m_shell.ShowStatus("");
  FlushRows(true);
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (!m_rows[i].ran) continue;
    // A device done needs no second run; a failed one stays checked for another try.
    if (m_rows[i].record.outcome == UpgradeOutcome::kDone) m_rows[i].checked = false;
    ShowRow(i);
  }
  if (m_deferral) {
    m_deferral->TakeRefusedClose();
    m_deferral->SetNoticeLine(nullptr, "");
  }
  // A close asked during the run is not carried out: the rows' outcomes and the sum stay
  // until the window is closed again.
  m_closeAsked = false;
  SetNotice(LanSummaryText(m_rows));
  FitColumns();
  // The first row that failed is selected, so its whole status shows under the list.
  for (size_t i = 0; i < m_rows.size(); ++i) {
    if (m_rows[i].ran && m_rows[i].record.outcome != UpgradeOutcome::kDone) {
      SelectRows({i});
      break;
    }
  }
  ShowDetail();
  m_running = false;
  EnableButtons(true);
  EndIfAsked();
}

int CLanDlg::TitleWidth(Column column) const {
  // The header button's padding; the columns are not sorted, so no room for a sort mark.
  constexpr int kTitleRoom = 14;
  // The header's font is the list's in bold in the usual themes; bold is never narrower.
  wxClientDC dc(m_list);
  dc.SetFont(m_list->GetFont().Bold());
  return dc.GetTextExtent(m_list->GetColumn(column)->GetTitle()).x + kTitleRoom;
}

void CLanDlg::FlushRows(bool all) {
  size_t first = 0, end = m_displays.size();
  if (!all) {
    // The rows in view, and one beyond for a row half in view.
    const wxDataViewItem top = m_list->GetTopItem();
    const int count = m_list->GetCountPerPage();
    const int topRow = top.IsOk() ? m_list->ItemToRow(top) : wxNOT_FOUND;
    if (topRow != wxNOT_FOUND && count > 0) {
      first = static_cast<size_t>(topRow);
      end = std::min(end, first + static_cast<size_t>(count) + 1);
    }
  }
  for (size_t i = first; i < end; ++i) {
    m_displays[i]->Flush();
    if (i < m_outcomeDue.size() && m_outcomeDue[i]) {
      m_outcomeDue[i] = false;
      ShowRow(i, false);
    }
  }
}

void CLanDlg::FitColumns() {
  // Each column as wide as its title and its widest value; ShareWidth then keeps them within
  // the list, the line under the list showing the selected row's whole status.
  constexpr int kCellRoom = 16;
  for (unsigned c = 0; c < kColumns; ++c) {
    const auto column = static_cast<Column>(c);
    int width = TitleWidth(column);
    if (c == kColProgress) width = std::max(width, 100);
    if (c != kColCheck && c != kColProgress) {
      for (size_t i = 0; i < m_rows.size(); ++i) {
        const wxString text = m_list->GetTextValue(static_cast<unsigned>(i), c);
        width = std::max(width, m_list->GetTextExtent(text).x + kCellRoom);
      }
    }
    m_columnWidths[c] = width;
  }
  ShareWidth();
}

void CLanDlg::ShareWidth() {
  std::array<int, kColumns> widths = m_columnWidths;
  const int available =
      m_list->GetClientSize().x - wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_list) - 4;
  int total = 0;
  for (int w : widths) total += w;
  // What is too much comes off the image's name (whole in the tooltip) down to a short
  // name's width, then off the status (whole under the list and in the tooltip), then off
  // the image's name again, each at least as wide as its title.
  const int shortName = 12 * m_list->GetCharWidth();
  for (const auto& [c, floor] :
       {std::pair{kColImage, shortName}, std::pair{kColStatus, 0}, std::pair{kColImage, 0}}) {
    if (total <= available) break;
    const int least = std::max(TitleWidth(c), floor);
    const int cut = std::min(total - available, std::max(0, widths[c] - least));
    widths[c] -= cut;
    total -= cut;
  }
  // Room left over goes to the status, whose text may be longer than any shown yet.
  if (total < available && m_list->GetClientSize().x > 0) widths[kColStatus] += available - total;
  for (unsigned c = 0; c < kColumns; ++c) {
    if (m_shownWidths[c] != widths[c]) m_list->GetColumn(c)->SetWidth(widths[c]);
  }
  m_shownWidths = widths;
}

std::string CLanDlg::RowTip(size_t i) const {
  if (i >= m_rows.size()) return "";
  const LanRow& r = m_rows[i];
  std::string tip = r.record.device + "  " + FormatMac(r.record.mac);
  if (!r.record.imagePath.empty()) tip += "\n" + r.record.imagePath;
  if (const std::string status = CellText(i, kColStatus); !status.empty()) tip += "\n" + status;
  return tip;
}

void CLanDlg::ShowTip(const wxPoint& where) {
  wxDataViewItem item;
  wxDataViewColumn* column = nullptr;
  if (wxRect(m_list->GetMainWindow()->GetClientSize()).Contains(where)) {
    m_list->HitTest(where, item, column);
  }
  const int row = item.IsOk() ? m_list->ItemToRow(item) : wxNOT_FOUND;
  if (row == m_tipRow) return;
  m_tipRow = row;
  wxWindow* rows = m_list->GetMainWindow();
  if (row == wxNOT_FOUND) {
    rows->UnsetToolTip();
  } else {
    rows->SetToolTip(wxString::FromUTF8(RowTip(static_cast<size_t>(row))));
  }
}

void CLanDlg::FitToContent() {
  FitColumns();
  int listWidth = 0;
  for (int width : m_columnWidths) listWidth += width;
  // Room for an outcome ("ZK000010: 0105 -> 0201") before any row has one, where the screen has it.
  listWidth += std::max(0, kStatusChars * m_list->GetCharWidth() - m_columnWidths[kColStatus]);
  listWidth += wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_list) + 8;
  const int rowHeight = m_list->GetCharHeight() + 10;
  const int rows = static_cast<int>(std::clamp<size_t>(m_rows.size(), 4, 14));
  m_list->SetMinSize(wxSize(-1, (rows + 2) * rowHeight));
  m_list->SetInitialSize(wxSize(listWidth, (rows + 2) * rowHeight));
  m_detail->SetLabel(wxString());
  const wxSize best = GetSizer()->ComputeFittingWindowSize(this);
  // At most the work area of the screen it opens on; usable down to a small laptop's.
  const int screen = wxDisplay::GetFromWindow(ShownMainWindow() ? ShownMainWindow() : this);
  const wxRect area =
      wxDisplay(screen == wxNOT_FOUND ? 0u : static_cast<unsigned>(screen)).GetClientArea();
  const wxSize size(std::min(best.x, area.width), std::min(best.y, area.height));
  SetMinSize(wxSize(std::min(size.x, 480), std::min(size.y, 300)));
  SetMaxSize(area.GetSize());
  SetSize(size);
  m_list->SetMinSize(wxSize(-1, 3 * rowHeight));
  Layout();
  ShareWidth();
  CentreOverMainWindow(*this);
  ShowDetail();
}

void CLanDlg::ShowDetail() {
  if (m_detail == nullptr) return;
  wxDataViewItemArray selected;
  m_list->GetSelections(selected);
  wxString line;
  if (selected.size() == 1) {
    const int row = m_list->ItemToRow(selected[0]);
    if (row != wxNOT_FOUND && static_cast<size_t>(row) < m_rows.size()) {
      const wxString status = m_list->GetTextValue(static_cast<unsigned>(row), kColStatus);
      const wxString name = m_list->GetTextValue(static_cast<unsigned>(row), kColName);
      // A status that names its device already is shown as it is.
      if (!status.empty()) line = status.StartsWith(name) ? status : name + ": " + status;
    }
  }
  if (line == m_detailText && m_detailWidth == GetClientSize().x) return;
  m_detailText = line;
  m_detailWidth = GetClientSize().x;
  m_detail->SetLabel(line);
  m_detail->Wrap(std::max(100, m_detailWidth - 16));
  Layout();
}

std::string CLanDlg::DetailLine() const { return m_detailText.ToStdString(wxConvUTF8); }

void CLanDlg::EndIfAsked() {
  const bool quit = m_deferral && m_deferral->QuitDeferred();
  if (quit && IsShown()) {
    SetReturnCode(wxID_CANCEL);
    EndDialog(wxID_CANCEL);
  }
}

void CLanDlg::EnableButtons(bool enable) {
  m_files->Enable(enable);
  m_upgrade->Enable(enable);
  m_close->Enable(enable);
}

void CLanDlg::SetNotice(const std::string& line) { m_notice->SetLabel(wxString::FromUTF8(line)); }

std::string CLanDlg::NoticeLine() const { return m_notice->GetLabel().ToStdString(wxConvUTF8); }

std::string CLanDlg::CellText(size_t i, Column column) const {
  if (i >= m_rows.size()) return "";
  return m_list->GetTextValue(static_cast<unsigned>(i), column).ToStdString(wxConvUTF8);
}

int CLanDlg::BarPosition(size_t i) const {
  wxVariant v;
  m_list->GetValue(v, static_cast<unsigned>(i), kColProgress);
  return static_cast<int>(v.GetLong());
}

}  // namespace qv
