// CDeviceListDlg: "Dispositivi trovati in Rete" (template 141), where the user picks the
// device to upgrade and the image is paired with it.
//
// Opening it rewrites "Bin.id" and searches the wire; each selection reads the device's
// identity and walks the catalogue (workflow/device_list.h); "&Files" takes an image by
// hand through CImageInfoDlg. It leaves selectedDevice, the two version texts and the
// document's image path (through the shell) for the find-and-upgrade command, which owns
// the object on its stack. GUI thread only; the search and each identity read block it while they
// run, with the windows kept painted and every way of ending the program deferred (QuitDeferral).
#pragma once

#include <wx/dialog.h>
#include <wx/string.h>

#include <string>
#include <vector>

class wxListBox;
class wxTextCtrl;
class wxInitDialogEvent;
class wxCommandEvent;

namespace qv {

class QuitDeferral;
class PacketPort;
class ShellAccess;
class TargetDevice;

class CDeviceListDlg final : public wxDialog {
 public:
  // Loads template 141 with no parent; the window stays hidden. Call OnInitDialog before
  // showing it (the search takes seconds and the list must be complete when it appears);
  // ShowModal's initialisation runs it only when nobody did.
  // Its sessions run on the shell's port; the image path and start directory are the shell's.
  explicit CDeviceListDlg(ShellAccess& shell);

  // Writes the catalogue, empties selectedDevice, lists the devices ("Broadcast Error !"
  // when the search failed) and selects the first one. Returns true.
  bool OnInitDialog();
  // The selection's identity read and catalogue walk; OK is enabled exactly on a match.
  void OnSelchangeDevices();
  // The image chosen by hand; OK is enabled only when it suits the selected device.
  void OnFiles();
  // Rewrites the catalogue of the working directory ("Bin.id", or its copy in the user's
  // cache when the folder is read-only). False when it cannot be created or written;
  // the walks of this dialog then end as when the catalogue cannot be opened.
  bool WriteCatalogue();
  // The command's deferral (not owned; nullptr: none): the waits defer their requests there, and
  // once a quit or a close of this dialog was deferred during one, the dialog ends as cancelled.
  void SetQuitDeferral(QuitDeferral* deferral) { m_deferral = deferral; }

  wxTextCtrl* m_editDevice = nullptr;  // 1048
  wxString m_deviceName;
  wxListBox* m_listDevices = nullptr;  // 1046
  wxString m_currentVersion;           // 1009, by data exchange
  wxString m_upgradeVersion;           // 1010, by data exchange
  // The name of the device last selected; emptied each time the dialog opens.
  std::string selectedDevice;
  // The last upgrade this PC recorded for the selected device left it half-written (the
  // list marks such devices).
  bool HalfWrittenBefore() const;

 private:
  void EnableOk(bool enable);
  void SelectAndPair();
  void CheckImageByHand();
  // A TargetDevice of this dialog, which keeps the windows painted while it waits.
  void PrepareSession(TargetDevice& target);
  // Ends the dialog as cancelled when a wait deferred a quit or a close of it.
  void EndIfAsked();
  void HandleInitDialog(wxInitDialogEvent& event);
  void HandleSelchange(wxCommandEvent& event);
  void HandleFiles(wxCommandEvent& event);

  ShellAccess& m_shell;
  PacketPort& m_port;
  QuitDeferral* m_deferral = nullptr;
  bool m_catalogueWritten = false;
  bool m_initialised = false;
  std::vector<std::string> m_names;  // the devices listed, in the list's order
  std::vector<bool> m_halfWritten;  // each one's mark  // the window's own initialisation then does
                                    // not search again
};

}  // namespace qv
