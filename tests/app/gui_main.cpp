// Starts wx once for all GUI tests, with the resources loaded; no test shows a modal window.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include <filesystem>

#include "app/resources.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (at build time, without a display) needs no window system.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  // The upgrades of the tests go into a history of their own, never the user's.
  char state[] = "/tmp/qv_state_XXXXXX";
  // Windows keeps it under LOCALAPPDATA.
  if (::mkdtemp(state) == nullptr || ::setenv("XDG_STATE_HOME", state, 1) != 0 ||
      ::setenv("LOCALAPPDATA", std::filesystem::absolute(state).string().c_str(), 1) != 0) {
    return 1;
  }
  struct RemoveState {
    const char* dir;
    ~RemoveState() { std::filesystem::remove_all(dir); }
  } removeState{state};
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
    fprintf(stderr, "cannot start wx (is DISPLAY set?)\n");
    return 1;
  }
  // A log message would otherwise open a modal box and stop the run.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  qv::LoadResources();
  int status = RUN_ALL_TESTS();
  wxTheApp->OnExit();
  wxEntryCleanup();
  return status;
}
