// Starts wx once for all GUI tests, with the resources loaded; no test shows a modal window.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>

#include "app/resources.h"
#include "tests/app/assert_report.h"
#include "tests/support/state_home.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (at build time, without a display) needs no window system.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  const qv::test::ScratchStateHome state;
  if (!state.ok()) return 1;
  qv::test::ReportToolkitAsserts();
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
