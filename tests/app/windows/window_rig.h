// The bench of the find command's tests: the virtual wire with emulated devices behind
// the packet port on a manual clock, the scripted prompt, a stand-in shell with the
// document's image path and the start directory (a scratch folder that is also the working
// directory), and a modal runner the test sets. Tests run inside the application's main
// loop (windows_main.cpp), so window events can be pending and dispatched.
#pragma once

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/find_upgrade/find_upgrade.h"
#include "app/modal_run.h"
#include "app/shell_access.h"
#include "image/identity_record.h"
#include "sim/wire_station.h"
#include "tests/image/image_builders.h"
#include "tests/protocol/wire_rig.h"
#include "tests/support/scripted_prompt.h"
#include "tests/workflow/pairing_images.h"
#include "workflow/upgrade_history.h"

namespace qv::test {

// The two paths name one existing file or folder, however each system spells them.
inline bool SameFile(const std::string& a, const std::string& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

// Quit requests that reached the test application (windows_main.cpp).
int QuitRequestsSeen();
// The command whose deferral the test application asks about a quit (nullptr: none).
void SetRunningCommand(FindUpgradeCommand* command);

class FakeShell final : public ShellAccess {
 public:
  std::string& ImagePath() override { return imagePath; }
  std::string StartDir() const override { return startDir; }
  void RepaintNow() override { ++repaints; }
  PacketPort& Port() override { return *port; }
  LanSettings& Lan() override { return lan; }
  Keyword KeyWord() const override { return keyWord; }
  Clock& SessionClock() override { return *clock; }
  HistoryWriter* History() override { return history ? &*history : nullptr; }
  void HistoryNotWritten(const std::string& why) override { notWritten.push_back(why); }
  // The history's sessions, their final states, in order.
  std::vector<HistoryEntry> Recorded() const {
    HistoryFile file;
    std::string error;
    if (!history || !ReadHistory(history->Path(), file, error)) return {};
    return HistorySessions(file.entries);
  }
  void ShowStatus(const std::string& text) override { statuses.push_back(text); }
  bool UpgradesMayStart() override { return mayStart; }

  PacketPort* port = nullptr;  // the rig's
  Clock* clock = nullptr;      // the rig's
  LanSettings lan;
  Keyword keyWord = kDefaultKeyword;
  std::string imagePath;
  std::string startDir;
  int repaints = 0;
  std::optional<HistoryWriter> history;  // the rig's, in its folder
  std::vector<std::string> notWritten;
  std::vector<std::string> statuses;  // the main window's status lines, in order
  bool mayStart = true;               // false: this PC's record cannot take a start
};

class WorkflowRig {
 public:
  WorkflowRig() : station(wire.wire) {
    char buf[PATH_MAX];
    oldCwd = ::getcwd(buf, sizeof buf) ? buf : "/";
    EXPECT_EQ(::chdir(dir.path().c_str()), 0);
    shell.startDir = dir.path();
    shell.port = &wire.port;
    shell.clock = &wire.clock;
    shell.history.emplace(dir.File("history.jsonl"), "quorvel", "2.02");
    SetRunningCommand(&command);
  }
  ~WorkflowRig() {
    SetModalRunner(nullptr);
    SetRunningCommand(nullptr);
    if (::chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
  }

  // A device on the wire answering with `identity`.
  EmulatedDevice& AddDevice(const MacAddress& mac, const IdentityRecord& identity) {
    DeviceConfig c;
    c.mac = mac;
    c.identity = identity;
    c.types = TypeAnswer::kType0000;
    return station.Add(c);
  }
  // The modal dialogs of the run are answered by `runner`; it counts the dialogs.
  void AnswerModals(std::function<int(wxDialog&)> runner) {
    SetModalRunner([this, runner](wxDialog& d) {
      ++modalsRun;
      return runner(d);
    });
  }

  WireRig wire;
  EmulatorStation station;
  ScriptedPrompt prompt;
  ScopedUserPrompt scopedPrompt{&prompt};
  TempDir dir;
  FakeShell shell;
  FindUpgradeCommand command;  // the view's, run on `shell`
  std::string oldCwd;
  int modalsRun = 0;
};

}  // namespace qv::test
