// quorvel: the desktop application. --help and --version are answered before the window
// system starts: they need no display.
#include <wx/app.h>

#include <iostream>
#include <optional>

#include "app/info_options.h"
#include "app/upgrade_app.h"

wxIMPLEMENT_APP_NO_MAIN(qv::CUpgradeApp);

int main(int argc, char** argv) {
  if (const std::optional<int> status = qv::AnswerInfoOption(argc, argv, std::cout)) {
    std::cout.flush();
    return std::cout ? *status : 1;
  }
  return wxEntry(argc, argv);
}
