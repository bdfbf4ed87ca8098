// quorvel: the desktop application. --help and --version are answered before the window
// system starts: they need no display.
#include <wx/app.h>

#include <iostream>
#include <optional>
#include <sstream>

#include "app/info_options.h"
#include "app/upgrade_app.h"
#include "platform/console.h"

wxIMPLEMENT_APP_NO_MAIN(qv::CUpgradeApp);

int main(int argc, char** argv) {
  std::ostringstream answer;
  if (const std::optional<int> status = qv::AnswerInfoOption(argc, argv, answer)) {
    // Only now, so that a window started from a console keeps out of it.
    qv::ReachStartingConsole();
    const qv::ConsoleText console;
    std::cout << answer.str() << std::flush;
    return std::cout ? *status : 1;
  }
  return wxEntry(argc, argv);
}
