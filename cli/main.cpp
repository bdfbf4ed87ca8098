// quorvel-cli: the application's operations on the command line. Parses the command line,
// moves to the working directory, loads the key word as the application does at start, and
// runs the command from the table.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/demo.h"
#include "cli/options/help.h"
#include "cli/options/option_table.h"
#include "cli/options/options.h"
#include "cli/output/json.h"
#include "image/keyword.h"
#include "platform/console.h"
#include "platform/device_lock.h"
#include "platform/directory.h"
#include "platform/signal_deferral.h"

namespace qv::cli {
namespace {

int Main(int argc, const char* const* argv) {
  const ConsoleText console;
  StartTranslations(CatalogueDirNearProgram());
  // A closed output stops that output only; the status stays the command's.
  IgnoreBrokenPipes();
  GlobalOptions early;
  early.json = WantsJson(argc, argv);
  const std::vector<std::string> noArgs;
  RunRecord record;
  Invocation bare{early, noArgs, std::cout, std::cerr, record, Clock::Current()};
  auto usage = [&bare](const Text& what) {
    return ToolFailure(bare, Tr("%s (see %s)", {what, std::string(kToolName) + " --help"}));
  };

  Text error;
  std::optional<ParsedCommandLine> parsed = ParseCommandLine(argc, argv, error);
  if (!parsed) return usage(error);
  if (parsed->version) {
    std::cout << kToolName << ' ' << kToolVersion << '\n';
    return kExitOk;
  }
  if (parsed->command.empty()) {
    if (parsed->help) {
      PrintToolHelp(std::cout);
      return kExitOk;
    }
    return usage(Tr("no command given"));
  }
  const Command* command = FindCommand(parsed->command);
  if (command == nullptr) return usage(Tr("unknown command '%s'", {parsed->command}));
  if (const OptionRow* foreign = ForeignOption(command->name, parsed->given)) {
    return UsageError(
        bare, *command,
        Tr("%s is not an option of this command", {std::string("--") + foreign->name}));
  }
  if (parsed->help) {
    PrintCommandHelp(std::cout, *command);
    return kExitOk;
  }
  Invocation inv{parsed->options, parsed->args, std::cout, std::cerr, record, Clock::Current()};
  if (!parsed->options.directory.empty() && !SetCurrentDir(parsed->options.directory)) {
    return ToolFailure(inv, Tr("cannot change to the directory '%s'", {parsed->options.directory}));
  }
  if (parsed->options.demo) {
    std::ostringstream why;
    if (!PrepareDemoDirectory(parsed->options.directory, why)) {
      // Its line starts with the tool's name and "--demo:"; it becomes the reason.
      std::string reason = why.str();
      while (!reason.empty() && reason.back() == '\n') reason.pop_back();
      if (reason.rfind(std::string(kToolName) + " ", 0) == 0) reason.erase(0, sizeof kToolName);
      return ToolFailure(inv, Verbatim(reason));
    }
    // The demonstration keeps its own record: its devices share real devices' addresses.
    inv.historyPath = DemoHistoryPath();
  }
  // As the application's start does: the key word file of the working directory.
  inv.keyword = LoadKeyword(".");
  // The demonstration's devices live in this process: no other program can write them.
  std::unique_ptr<DeviceLocks> demoLocks;
  if (parsed->options.demo) {
    demoLocks = MakeProcessDeviceLocks();
    DeviceLocks::Install(demoLocks.get());
  }
  int status = command->run(inv);
  if (demoLocks) DeviceLocks::Install(nullptr);
  // Every failure has its document; one that none of the steps wrote still gets one.
  if (inv.options.json && !record.documentWritten) {
    WriteDocument(inv, status == kExitOk ? Json{{"ok", true}}
                                         : ErrorJson("", parsed->command + " failed", status));
  }
  std::cout.flush();
  return status;
}

}  // namespace
}  // namespace qv::cli

int main(int argc, char** argv) { return qv::cli::Main(argc, argv); }
