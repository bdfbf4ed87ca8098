// quorvel-cli: the application's operations for a terminal. Parses the command line, moves
// to the working directory, loads the key word as the application does at start, and runs
// the command from the table.
#include <iostream>
#include <string>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/demo.h"
#include "cli/options.h"
#include "image/keyword.h"
#include "platform/directory.h"

namespace qv::cli {
namespace {

void PrintToolHelp(std::ostream& out) {
  out << "usage: " << kToolName << " [options] COMMAND [args]\n\ncommands:\n";
  for (const Command& c : AllCommands()) {
    std::string usage = c.usage;
    out << "  " << usage << std::string(usage.size() < 22 ? 22 - usage.size() : 1, ' ') << c.summary
        << '\n';
  }
  out << "\noptions:\n"
         "  -C, --directory DIR   working directory for images, \"Bin.id\" and the key word\n"
         "                        file (default: the current one); FILE arguments are\n"
         "                        taken relative to it\n"
         "  -i, --interface NAME  the adapter to bind (an interface name)\n"
         "  -y, --yes             answer Yes to the older-version question\n"
         "      --json            one JSON document on standard output\n"
         "      --pace-ms N       the pause after each frame sent, in milliseconds (20)\n"
         "      --demo            the in-process virtual wire with two emulated devices;\n"
         "                        their images in DIR of -C, else in a folder of this\n"
         "                        user's own, $TMPDIR/quorvel-demo-UID\n"
         "  -h, --help            this text; COMMAND --help for one command\n"
         "\nexit status: 0 done; 1 the device refused, did not answer, or the upgrade\n"
         "failed; 2 bad usage or bad input; 3 no adapter could be bound\n";
}

void PrintCommandHelp(std::ostream& out, const Command& c) {
  out << "usage: " << kToolName << " [options] " << c.usage << "\n\n" << c.help;
}

int Main(int argc, const char* const* argv) {
  std::string error;
  std::optional<ParsedCommandLine> parsed = ParseCommandLine(argc, argv, error);
  if (!parsed) {
    return Fail(std::cerr,
                std::string(kToolName) + ": " + error + " (see " + kToolName + " --help)");
  }
  if (parsed->command.empty()) {
    if (parsed->help) {
      PrintToolHelp(std::cout);
      return kExitOk;
    }
    return Fail(std::cerr,
                std::string(kToolName) + ": no command given (see " + kToolName + " --help)");
  }
  const Command* command = FindCommand(parsed->command);
  if (command == nullptr) {
    return Fail(std::cerr, std::string(kToolName) + ": unknown command '" + parsed->command +
                               "' (see " + kToolName + " --help)");
  }
  if (parsed->help) {
    PrintCommandHelp(std::cout, *command);
    return kExitOk;
  }
  if (!parsed->options.directory.empty() && !SetCurrentDir(parsed->options.directory)) {
    return Fail(std::cerr, std::string(kToolName) + ": cannot change to the directory '" +
                               parsed->options.directory + "'");
  }
  if (parsed->options.demo && !PrepareDemoDirectory(parsed->options.directory, std::cerr)) {
    return kExitBadInput;
  }
  // As the application's start does: the key word file of the working directory.
  SetConfiguredKeyword(LoadKeyword("."));
  Invocation inv{parsed->options, parsed->args, std::cout, std::cerr};
  int status = command->run(inv);
  std::cout.flush();
  return status;
}

}  // namespace
}  // namespace qv::cli

int main(int argc, char** argv) { return qv::cli::Main(argc, argv); }
