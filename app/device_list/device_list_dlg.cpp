/*
 * Finds devices on the network, pairs the selected one with an upgrade image and enables OK when
 * the two match. Opening writes the catalogue, searches, fills the list and selects the first
 * line; that selection, like each later one, reads the device and walks the catalogue. An image
 * chosen by hand is checked against the same device. Each of these network steps uses a
 * short-lived TargetDevice inside a scope whose wait defers quits and closes, and EndIfAsked acts
 * on them after a selection or a choice by hand.
 */
#include "app/device_list/device_list_dlg.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/valtext.h>

#include <string>
#include <vector>

#include "app/dialog_template.h"
#include "app/image_info/image_info_dlg.h"
#include "app/keep_painted.h"
#include "app/quit_deferral.h"
#include "app/session_texts.h"
#include "app/shell_access.h"
#include "app/translation.h"
#include "image/image_catalog.h"
#include "platform/user_prompt.h"
#include "workflow/device_list.h"
#include "workflow/messages.h"

namespace qv {
namespace {

// A version as it stands; "None" in the user's language.
wxString VersionShown(const std::string& version) {
  return version == kMsgNoImage ? TxWx(kMsgNoImage) : wxString::FromUTF8(version);
}

constexpr int kIdFiles = 1012;

void ShowPairingMessage(PairingResult result) {
  if (const char* text = PairingMessage(result)) UserPrompt::Current().ShowMessage(Tx(text));
}

}  // namespace

CDeviceListDlg::CDeviceListDlg(ShellAccess& shell) : m_shell(shell), m_port(shell.Port()) {
  if (!LoadDialogTemplate(*this, "CDeviceListDlg", 0, 0, 215, 190)) return;
  m_editDevice = wxStaticCast(FindWindow(1048), wxTextCtrl);
  m_listDevices = wxStaticCast(FindWindow(1046), wxListBox);
  // The validators tie the two version fields to the member strings, so a changed string shows
  // only after TransferDataToWindow.
  FindWindow(1009)->SetValidator(wxTextValidator(wxFILTER_NONE, &m_currentVersion));
  FindWindow(1010)->SetValidator(wxTextValidator(wxFILTER_NONE, &m_upgradeVersion));
  Bind(wxEVT_INIT_DIALOG, &CDeviceListDlg::HandleInitDialog, this);
  Bind(wxEVT_LISTBOX, &CDeviceListDlg::HandleSelchange, this, 1046);
  Bind(wxEVT_BUTTON, &CDeviceListDlg::HandleFiles, this, kIdFiles);
}

void CDeviceListDlg::HandleInitDialog(wxInitDialogEvent&) {
  if (!m_initialised) OnInitDialog();
}
void CDeviceListDlg::HandleSelchange(wxCommandEvent&) { OnSelchangeDevices(); }
void CDeviceListDlg::HandleFiles(wxCommandEvent&) { OnFiles(); }

void CDeviceListDlg::EnableOk(bool enable) {
  if (wxWindow* ok = FindWindow(wxID_OK)) ok->Enable(enable);
}

// The result is kept in m_catalogueWritten, which each later selection hands to PairDevice.
bool CDeviceListDlg::WriteCatalogue() {
  // Written where the walk reads it: the start directory, whatever a file dialog left.
  RestoreStartDir(m_shell.StartDir());
  m_catalogueWritten = qv::WriteCatalogue(".");
  return m_catalogueWritten;
}

bool CDeviceListDlg::OnInitDialog() {
  m_initialised = true;
  TransferDataToWindow();
  WriteCatalogue();
  selectedDevice.clear();
  TargetDevice target(m_port, m_shell.SessionClock(), m_shell.Lan().ForSession(m_shell.KeyWord()));
  PrepareSession(target);
  std::vector<std::string> names;
  int found;
  {
    // The search takes seconds: the main window says so, under the wait cursor.
    wxBusyCursor busy;
    m_shell.ShowStatus(Tx(kSearchingStatus));
    QuitDeferral::Wait wait(m_deferral, this, "", false);
    found = target.ListDevices(names, m_shell.Lan());
  }
  m_shell.ShowStatus("");
  if (m_deferral && m_deferral->QuitDeferred()) return true;  // the command ends without the list
  // Only -1 counts as a failure: a search that finds nothing shows no message and leaves the list
  // empty with nothing selected.
  if (found == -1) {
    UserPrompt::Current().ShowMessage(Tx(kMsgBroadcastError));
    return true;
  }
  const std::vector<HistoryEntry> sessions =
      RecordedSessions(m_shell.History(), m_shell.Port(), m_shell.Store());
  m_names = names;
  m_halfWritten.clear();
  for (const std::string& name : names) {
    const std::optional<HistoryEntry> last =
        LastSessionOf(sessions, TargetDevice::DeviceNameToMac(name));
    m_halfWritten.push_back(last && last->HalfWritten());
    // The mark goes into the line's text only. m_names keeps the bare name at the same index,
    // which is why a selection is resolved through m_names and not through the list's string.
    const std::string shown = m_halfWritten.back() ? name + "  " + Tx(kHalfWrittenMark) : name;
    m_listDevices->Append(wxString::FromUTF8(shown));
  }
  if (!names.empty()) {
    // SetSelection sends no wxEVT_LISTBOX, so the pairing is started by the explicit call that
    // follows.
    m_listDevices->SetSelection(0);
    OnSelchangeDevices();
  }
  return true;
}

// Looks selectedDevice up by name in the two parallel vectors; an empty or unlisted name gives
// false.
bool CDeviceListDlg::HalfWrittenBefore() const {
  for (size_t i = 0; i < m_names.size(); ++i) {
    if (m_names[i] == selectedDevice) return m_halfWritten[i];
  }
  return false;
}

void CDeviceListDlg::PrepareSession(TargetDevice& target) {
  target.betweenWaits = KeepWindowsPainted(m_deferral);
}

void CDeviceListDlg::EndIfAsked() {
  if (m_deferral == nullptr) return;
  const bool closeRefused = m_deferral->TakeRefusedClose();
  // The first selection runs from OnInitDialog, normally before the dialog is modal, and EndModal
  // is valid only in a modal loop, hence the IsModal test.
  if ((closeRefused || m_deferral->QuitDeferred()) && IsModal()) EndModal(wxID_CANCEL);
}

// SelectAndPair has early returns; this wrapper makes sure that a deferred quit or close is acted
// on after each of them.
void CDeviceListDlg::OnSelchangeDevices() {
  SelectAndPair();
  EndIfAsked();
}

void CDeviceListDlg::SelectAndPair() {
  const int sel = m_listDevices->GetSelection();
  const bool listed = sel != wxNOT_FOUND && static_cast<size_t>(sel) < m_names.size();
  // No selection, or an index beyond m_names, gives an empty name, which clears the edit field and
  // selectedDevice.
  m_deviceName = listed ? wxString::FromUTF8(m_names[static_cast<size_t>(sel)]) : wxString();
  m_editDevice->ChangeValue(m_deviceName);
  selectedDevice = m_deviceName.ToStdString(wxConvUTF8);
  wxBusyCursor wait;
  RestoreStartDir(m_shell.StartDir());

  TargetDevice target(m_port, m_shell.SessionClock(), m_shell.Lan().ForSession(m_shell.KeyWord()));
  PrepareSession(target);
  std::string& imagePath = m_shell.ImagePath();
  DevicePairing pairing;
  {
    // The wait ends with this block, before any message box opens.
    QuitDeferral::Wait wait(m_deferral, this, selectedDevice, false);
    pairing = PairDevice(target, selectedDevice, "", m_catalogueWritten);
  }
  // A locked device or a failed access returns early: OK is disabled, while the version texts and
  // the image path keep their earlier values.
  if (pairing.result == PairingResult::kLocked) {
    UserPrompt::Current().ShowMessage(pairing.refusal);
    EnableOk(false);
    return;
  }
  if (pairing.result == PairingResult::kAccessTargetError) {
    ShowPairingMessage(pairing.result);
    EnableOk(false);
    return;
  }
  m_currentVersion = wxString::FromUTF8(pairing.currentVersion);
  TransferDataToWindow();
  imagePath = pairing.imagePath;  // empty unless an image suits
  switch (pairing.result) {
    case PairingResult::kMatch:
      m_upgradeVersion = VersionShown(pairing.upgradeVersion);
      TransferDataToWindow();
      EnableOk(true);
      break;
    case PairingResult::kNoImage:
      EnableOk(false);
      m_upgradeVersion = TxWx(kMsgNoImage);  // the walk's "None", in the user's language
      TransferDataToWindow();
      break;
    default:  // the catalogue cannot be opened: the upgrade version keeps its text
      ShowPairingMessage(pairing.result);
      EnableOk(false);
      break;
  }
}

void CDeviceListDlg::OnFiles() {
  CheckImageByHand();
  EndIfAsked();
}

// OK goes off first and comes back only on a match, so cancelling the image dialog or choosing an
// unsuitable image leaves it off, even if the catalogue had given a match before.
void CDeviceListDlg::CheckImageByHand() {
  EnableOk(false);
  int answer;
  {
    CImageInfoDlg info(m_shell.ImagePath(), m_shell.KeyWord());
    answer = info.DoModal();
  }
  if (answer == wxID_OK) {
    TargetDevice target(m_port, m_shell.SessionClock(),
                        m_shell.Lan().ForSession(m_shell.KeyWord()));
    PrepareSession(target);
    DevicePairing pairing;
    {
      wxBusyCursor reading;
      QuitDeferral::Wait wait(m_deferral, this, selectedDevice, false);
      pairing = CheckChosenImage(target, selectedDevice, m_shell.ImagePath());
    }
    if (pairing.result == PairingResult::kLocked) {
      UserPrompt::Current().ShowMessage(pairing.refusal);
    } else {
      ShowPairingMessage(pairing.result);
    }
    if (pairing.result == PairingResult::kMatch) {
      // Only the upgrade version changes here; the current version stays as the last selection
      // left it.
      m_upgradeVersion = VersionShown(pairing.upgradeVersion);
      TransferDataToWindow();
      EnableOk(true);
    }
  }
  // The file dialog may have moved the working directory.
  RestoreStartDir(m_shell.StartDir());
}

}  // namespace qv
