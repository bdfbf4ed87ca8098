// What the command's windows reach of the application shell, without depending on it.
//
// The shell's view is the ShellAccess; the find-and-upgrade command is handed it and hands
// it to the device list dialog, which reads and writes through it. GUI thread only.
#pragma once

#include <string>

#include "image/keyword.h"
#include "net/packet_port.h"
#include "platform/clock.h"
#include "workflow/device_store.h"
#include "workflow/lan_settings.h"
#include "workflow/upgrade_history.h"

namespace qv {

class ShellAccess {
 public:
  virtual ~ShellAccess() = default;

  // The document's chosen image path (`m_imagePath`): written by the device list and image
  // information dialogs, read by the find-and-upgrade command. Any length.
  virtual std::string& ImagePath() = 0;
  // The directory recorded by the view's last initial update (`m_startDir`), to which the
  // working directory is set back after a file dialog and after an upgrade.
  virtual std::string StartDir() const = 0;
  // The packet port the shell bound at start, shared by the sessions of its commands.
  virtual PacketPort& Port() = 0;
  // What is known of the LAN on that port (the type field its devices answer under),
  // for the sessions the commands make; kept as long as the port.
  virtual LanSettings& Lan() = 0;
  // The view's key word in force (`m_keyWord`), handed to every header search of the
  // commands.
  virtual Keyword KeyWord() const = 0;
  // The clock the commands' sessions run by.
  virtual Clock& SessionClock() = 0;
  // Repaints the view and the main window at once (during the upgrade's polling loop).
  virtual void RepaintNow() = 0;
  // The upgrade history the commands' sessions are written to (the program and its version
  // filled in); nullptr: nowhere.
  virtual HistoryWriter* History() = 0;
  // Says why the history cannot be written, in the status bar; the writer tells only once.
  virtual void HistoryNotWritten(const std::string& why) = 0;
  // This PC's record of its devices the commands' sessions are kept in and decide by;
  // nullptr: the history alone (a demonstration, a user who can reach none).
  virtual const DeviceStore* Store() { return nullptr; }
  // Says why that record did not take a line (a session it could not take the start of did
  // not start).
  virtual void StoreNotWritten(const std::string& why) { HistoryNotWritten(why); }
  // Asked once a command's upgrades are confirmed, before their first start frame: the
  // record is looked at again. False, after a box that says why, when it cannot take their
  // starts (nothing may be sent then); a user who can reach none is told so once.
  virtual bool UpgradesMayStart() { return true; }
  // The main window's status line: `text` while a command searches or writes devices; an
  // empty one puts back the idle text. Nothing where there is no main window.
  virtual void ShowStatus(const std::string& text) { (void)text; }
};

}  // namespace qv
