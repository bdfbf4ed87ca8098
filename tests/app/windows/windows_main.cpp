// The test program of the find command and its windows: wx is started once and the tests
// run inside the main loop, so that the command's servicing of window events meets a real
// event loop.
// Listing the tests needs no display.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <cstdlib>
#include <string>

#include "app/find_upgrade/find_upgrade.h"
#include "app/translation.h"
#include "tests/app/assert_report.h"
#include "tests/support/state_home.h"

namespace qv::test {
namespace {

int g_quitRequests = 0;
bool g_finishing = false;
FindUpgradeCommand* g_command = nullptr;

// Mirrors the application: a quit request waits while the find command runs.
class TestApp final : public wxApp {
 public:
  bool OnInit() override { return true; }
  void ExitMainLoop() override {
    if (g_command && g_command->DeferQuit()) return;
    if (g_finishing) {
      wxApp::ExitMainLoop();
      return;
    }
    ++g_quitRequests;
  }
};

}  // namespace

int QuitRequestsSeen() { return g_quitRequests; }
void SetRunningCommand(FindUpgradeCommand* command) { g_command = command; }

}  // namespace qv::test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  const qv::test::ScratchStateHome state;
  if (!state.ok()) return 1;
  qv::test::ReportToolkitAsserts();
  wxApp::SetInstance(new qv::test::TestApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    fprintf(stderr, "no display: the window tests need one (DISPLAY)\n");
    return 1;
  }
  // The language runs choose the catalogue as the application does, from the build's.
  if (std::getenv("QV_WINDOW_LANGUAGE") != nullptr && std::getenv("QV_BUILD_DIR") != nullptr) {
    qv::StartAppTranslations(std::string(std::getenv("QV_BUILD_DIR")) + "/share/locale");
  }
  // Only the requests the tests make count as quit requests.
  wxTheApp->SetExitOnFrameDelete(false);
  int rc = 1;
  // Started from a timer, not from idle processing: the command's loop must be able to
  // dispatch pending events, which run in the idle handler.
  struct Runner final : wxTimer {
    explicit Runner(int& rc) : rc(rc) {}
    void Notify() override {
      rc = RUN_ALL_TESTS();
      qv::test::g_finishing = true;
      wxTheApp->ExitMainLoop();
    }
    int& rc;
  } runner(rc);
  runner.StartOnce(1);
  wxTheApp->OnRun();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return rc;
}
