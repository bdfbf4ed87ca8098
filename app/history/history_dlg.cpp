#include "app/history/history_dlg.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app/translation.h"
#include "platform/directory.h"
#include "platform/i18n.h"
#include "workflow/upgrade_history.h"

namespace qv {
namespace {

constexpr const char* kColumns[] = {N_("Data"), N_("Dispositivo"), N_("Versione"), N_("Immagine"),
                                    N_("Esito")};
constexpr int kWidths[] = {200, 110, 120, 220, 160};

std::string OrDash(const std::string& s) { return s.empty() ? "-" : s; }

}  // namespace

CHistoryDlg::CHistoryDlg(const std::string& path)
    : wxDialog(nullptr, wxID_ANY, TxWx(kHistoryTitle), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  m_list = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(840, 320),
                          wxLC_REPORT | wxLC_SINGLE_SEL);
  for (int c = 0; c < 5; ++c) {
    m_list->AppendColumn(TxWx(kColumns[c]), wxLIST_FORMAT_LEFT, kWidths[c]);
  }
  m_notice = new wxStaticText(this, wxID_ANY, "");
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(m_list, 1, wxEXPAND | wxALL, 8);
  top->Add(m_notice, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
  top->Add(new wxButton(this, wxID_CANCEL, TxWx(N_("&Chiudi"))), 0, wxALIGN_RIGHT | wxALL, 8);
  SetSizerAndFit(top);
  SetEscapeId(wxID_CANCEL);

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
  for (const HistoryEntry& e : file.entries) {
    const long row = m_list->InsertItem(m_list->GetItemCount(), wxString::FromUTF8(OrDash(e.time)));
    m_list->SetItem(row, 1, wxString::FromUTF8(e.device));
    m_list->SetItem(
        row, 2,
        wxString::FromUTF8(OrDash(e.versionBefore) + " -> " + OrDash(e.versionAfter.value_or(""))));
    m_list->SetItem(row, 3, wxString::FromUTF8(OrDash(FileNamePart(e.imagePath))));
    m_list->SetItem(row, 4, wxString::FromUTF8(OrDash(e.outcome)));
  }
  if (m_list->GetItemCount() > 0) m_list->EnsureVisible(m_list->GetItemCount() - 1);
  m_notice->SetLabel(wxString::FromUTF8(FillIn(
      file.entries.empty() ? Tx(N_("Nessun aggiornamento registrato in %s")) : Tx(N_("File: %s")),
      {path})));
}

int CHistoryDlg::RowCount() const { return m_list->GetItemCount(); }

std::string CHistoryDlg::CellText(int row, int column) const {
  return m_list->GetItemText(row, column).ToStdString(wxConvUTF8);
}

std::string CHistoryDlg::NoticeLine() const { return m_notice->GetLabel().ToStdString(wxConvUTF8); }

}  // namespace qv
