/*
 * Reads the upgrade history once, in the constructor, and lays it out as a table with a detail
 * line and a notice beneath. The controls are built and the events bound before the read, so an
 * empty path or a failed read still gives a complete window with only the notice filled. The
 * entries are not kept: a selection or a resize makes ShowDetail take its text back from the
 * list's cells. FitColumns measures those same cells, so it has to run once the rows are in.
 */
#include "app/history/history_dlg.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/listctrl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

#include "app/session_texts.h"
#include "app/translation.h"
#include "platform/directory.h"
#include "platform/i18n.h"
#include "workflow/upgrade_history.h"

namespace qv {
namespace {

constexpr const char* kColumns[] = {N_("Data"),     N_("Dispositivo"), N_("Versione"),
                                    N_("Immagine"), N_("Esito"),       N_("Motivo")};
// Must equal the number of titles above, since the loops index kColumns up to it.
constexpr int kColumnCount = 6;
// Has to stay the last column: FitColumns gives it what remains once the widths before it are
// summed.
constexpr int kReasonColumn = 5;

std::string OrDash(const std::string& s) { return s.empty() ? "-" : s; }

// The outcome as the user's language says it; the file keeps the names in English.
std::string OutcomeText(const std::string& outcome) {
  // Two names may share a text: a failed resend also reads "fallito", and ReasonText tells it
  // apart when the record gives no stop reason.
  static const struct {
    const char* name;
    const char* text;
  } kOutcomes[] = {
      {"done", N_("riuscito")},
      {"failed", N_("fallito")},
      {"resend-failed", N_("fallito")},
      {"start-failed", N_("immagine non aperta")},
      {"start-not-sent", N_("avvio non inviato")},
      {"locked", N_("dispositivo occupato")},
      {"abandoned", N_("abbandonato")},
      {"interrupted", N_("interrotto")},
      {"started", N_("in corso")},
      // Written by another version under a name this one does not know.
      {"unknown", N_("sconosciuto")},
  };
  for (const auto& o : kOutcomes) {
    if (outcome == o.name) return Tx(o.text);
  }
  // A name not in the table appears as written, an empty one as a dash.
  return OrDash(outcome);
}

// Where and why the session stopped short, and the mark of a device left half-written.
std::string ReasonText(const HistoryEntry& e) {
  std::string text = StopReasonText(e.record.stop);
  // Only a final line whose stop gives no text gets this wording; a stop reason that is present
  // wins.
  if (e.record.outcome == UpgradeOutcome::kResendFailed && e.line == RecordLine::kFinal &&
      text.empty()) {
    text = Tx(N_("frame non rispedito"));
  }
  if (e.HalfWritten()) text += (text.empty() ? "" : " ") + std::string(Tx(kHalfWrittenMark));
  return text;
}

}  // namespace

CHistoryDlg::CHistoryDlg(const std::string& path)
    : wxDialog(nullptr, wxID_ANY, TxWx(kHistoryTitle), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(840, 320),
                          wxLC_REPORT | wxLC_SINGLE_SEL);
  for (int c = 0; c < kColumnCount; ++c) {
    m_list->AppendColumn(TxWx(kColumns[c]), wxLIST_FORMAT_LEFT, 100);
  }
  m_detail = new wxStaticText(this, wxID_ANY, "");
  m_notice = new wxStaticText(this, wxID_ANY, "");
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(m_list, 1, wxEXPAND | wxALL, 8);
  top->Add(m_detail, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  top->Add(m_notice, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  top->Add(new wxButton(this, wxID_CANCEL, TxWx(N_("&Chiudi"))), 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizerAndFit(top);
  SetEscapeId(wxID_CANCEL);
  // Skip passes the event on, so that the dialog's own sizer layout still takes place.
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    FitColumns();
    ShowDetail();
  });
  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent&) { ShowDetail(); });

  HistoryFile file;
  std::string error;
  if (path.empty()) {
    m_notice->SetLabel(TxWx(N_("Cronologia non disponibile: cartella personale sconosciuta")));
    return;
  }
  if (!ReadHistory(path, file, error)) {
    m_notice->SetLabel(wxString::FromUTF8(FillIn(Tx(N_("Cronologia non leggibile: %s")), {error})));
    return;
  }
  // One row per session, in the order they started.
  const std::vector<HistoryEntry> sessions = HistorySessions(file.entries);
  for (const HistoryEntry& e : sessions) {
    const UpgradeRecord& r = e.record;
    const long row = m_list->InsertItem(m_list->GetItemCount(),
                                        wxString::FromUTF8(OrDash(LocalTimeText(StartedText(r)))));
    m_list->SetItem(row, 1, wxString::FromUTF8(r.device));
    // A session with no version read back shows, for example, "0105 -> -".
    m_list->SetItem(
        row, 2,
        wxString::FromUTF8(OrDash(r.versionBefore) + " -> " + OrDash(r.versionAfter.value_or(""))));
    m_list->SetItem(row, 3, wxString::FromUTF8(OrDash(FileNamePart(r.imagePath))));
    m_list->SetItem(row, 4, wxString::FromUTF8(OutcomeText(e.Outcome())));
    m_list->SetItem(row, 5, wxString::FromUTF8(ReasonText(e)));
  }
  FitColumns();
  if (m_list->GetItemCount() > 0) {
    // Opens on the session started last; in an empty list this index would be -1.
    const long last = m_list->GetItemCount() - 1;
    m_list->EnsureVisible(last);
    m_list->SetItemState(last, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }
  ShowDetail();
  m_notice->SetLabel(wxString::FromUTF8(FillIn(
      sessions.empty() ? Tx(N_("Nessun aggiornamento registrato in %s")) : Tx(N_("File: %s")),
      {path})));
}

void CHistoryDlg::FitColumns() {
  if (m_list == nullptr) return;
  constexpr int kRoom = 16;
  wxClientDC dc(m_list);
  dc.SetFont(m_list->GetFont().Bold());  // the header's font, never narrower
  m_fixedWidth = 0;
  for (int c = 0; c < kColumnCount; ++c) {
    int width = dc.GetTextExtent(TxWx(kColumns[c])).x + kRoom;
    if (c != kReasonColumn) {
      for (int r = 0; r < m_list->GetItemCount(); ++r) {
        // A title 60 pixels wide over a widest cell of 90 gives a column of 90 + 16 = 106.
        width = std::max(width, m_list->GetTextExtent(m_list->GetItemText(r, c)).x + kRoom);
      }
      m_fixedWidth += width;
      if (m_list->GetColumnWidth(c) != width) m_list->SetColumnWidth(c, width);
    } else {
      // The reason takes what is left, never less than its title; whole under the list.
      const int left = m_list->GetClientSize().x - m_fixedWidth -
                       wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_list);
      // With 800 pixels of list, 600 of other columns and a scroll bar of 15, left is 185; with
      // 790 of other columns it is -5 and the title's width holds.
      width = std::max(width, left);
      if (m_list->GetColumnWidth(c) != width) m_list->SetColumnWidth(c, width);
    }
  }
}

void CHistoryDlg::ShowDetail() {
  if (m_detail == nullptr) return;
  const long selected = m_list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  const wxString reason = selected >= 0 ? m_list->GetItemText(selected, kReasonColumn) : "";
  // With nothing selected the index is -1 and the reason empty, so the device cell is not read.
  const wxString line =
      reason.empty() ? wxString() : m_list->GetItemText(selected, 1) + ": " + reason;
  // A line shown unbroken returns here; one that Wrap has split differs from its label, so it is
  // set again and wrapped to the present width.
  if (line == m_detail->GetLabel()) return;
  m_detail->SetLabel(line);
  // 16 is the sizer's border of 8 on either side; the floor of 100 keeps the width positive in a
  // very small window.
  m_detail->Wrap(std::max(100, GetClientSize().x - 16));
  Layout();
}

// The label holds any line breaks Wrap put in, so a long reason comes back with them.
std::string CHistoryDlg::DetailLine() const { return m_detail->GetLabel().ToStdString(wxConvUTF8); }

int CHistoryDlg::ReasonWidth() const { return m_list->GetColumnWidth(kReasonColumn); }

int CHistoryDlg::RowCount() const { return m_list->GetItemCount(); }

std::string CHistoryDlg::CellText(int row, int column) const {
  return m_list->GetItemText(row, column).ToStdString(wxConvUTF8);
}

std::string CHistoryDlg::NoticeLine() const { return m_notice->GetLabel().ToStdString(wxConvUTF8); }

}  // namespace qv
