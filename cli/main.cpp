// quorvel-cli: the application's operations on the command line. Parses the command line,
// moves to the working directory, loads the key word as the application does at start, and
// runs the command from the table.
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/demo.h"
#include "cli/json.h"
#include "cli/options.h"
#include "image/keyword.h"
#include "platform/device_lock.h"
#include "platform/directory.h"
#include "platform/signal_hold.h"
#include "sim/demo_setup.h"

namespace qv::cli {
namespace {

// The commands, in the order --help lists them, with the options that belong to them.
struct Entry {
  const Command& (*command)();
  unsigned options;  // CommandOption bits
};
constexpr Entry kCommands[] = {
    {AdaptersCommand, 0},
    {HistoryCommand, 0},
    {IdentityCommand, 0},
    {InfoCommand, 0},
    {KeywordCommand, 0},
    {ListCommand, kOptionLong},
    {MatchCommand, 0},
    {UpgradeCommand,
     kOptionNoConfirm | kOptionAll | kOptionJobs | kOptionSha256 | kOptionReinstall},
};
constexpr CommandOption kAllCommandOptions[] = {kOptionLong, kOptionNoConfirm, kOptionAll,
                                                kOptionJobs, kOptionSha256,    kOptionReinstall};

const Entry* FindEntry(const std::string& name) {
  for (const Entry& e : kCommands) {
    if (name == e.command().name) return &e;
  }
  return nullptr;
}

// The first option given that `entry`'s command does not take, or nullptr.
const char* ForeignOption(const Entry& entry, unsigned given) {
  for (CommandOption o : kAllCommandOptions) {
    if ((given & o) && !(entry.options & o)) return CommandOptionName(o);
  }
  return nullptr;
}

// The help's texts name Linux's folders; each system's own take their place.
std::string WithThisSystemsFolders(std::string text) {
  static constexpr std::string_view kLinuxDemo = "$TMPDIR/quorvel-demo-UID";
  const std::string own = DefaultDemoDirectoryHelp();
  for (size_t at = text.find(kLinuxDemo); at != std::string::npos;
       at = text.find(kLinuxDemo, at + own.size())) {
    text.replace(at, kLinuxDemo.size(), own);
  }
  return text;
}

void PrintToolHelp(std::ostream& out) {
  out << FillIn(_("Usage: %s [OPTION]... COMMAND [ARG]...\n"), {kToolName})
      << _("Finds Veltra devices on this PC's Ethernet segment, reads their identity and\n"
           "upgrades their firmware with the images (*.bin) of the working directory.\n")
      << '\n'
      << _("Commands:\n");
  for (const Entry& e : kCommands) {
    const Command& c = e.command();
    std::string usage = c.usage;
    out << "  " << usage << std::string(usage.size() < 24 ? 24 - usage.size() : 2, ' ')
        << _(c.summary) << '\n';
  }
  out << '\n'
      << _("DEVICE is a name as list prints it (ZK000001, or twelve hex digits) or a MAC\n"
           "address (0a:4d:71:00:00:01, 0A-4D-71-00-00-01).\n")
      << '\n'
      << WithThisSystemsFolders(
             _("Options:\n"
               "  -C, --directory=DIR    working directory for the images, \"Bin.id\" and the key\n"
               "                         word file (default: the current one); FILE arguments are\n"
               "                         taken relative to it\n"
               "  -i, --interface=NAME   the network interface to use (as adapters lists it)\n"
               "  -y, --yes              answer yes to the older-version question\n"
               "      --json             one JSON document on standard output, failures included\n"
               "      --progress=MODE    upgrade progress on standard error: auto (a bar on a\n"
               "                         terminal, lines elsewhere), lines, json or none\n"
               "  -q, --quiet            no progress and no waiting lines\n"
               "  -v, --verbose          also the adapter used and the frames sent again\n"
               "      --pace-ms=N        the pause after each frame sent, in milliseconds (20)\n"
               "      --demo             the in-process virtual wire with two emulated devices,\n"
               "                         no root needed; their images in DIR of -C, else in a\n"
               "                         folder of this user's own, $TMPDIR/quorvel-demo-UID\n"
               "  -h, --help             this text; COMMAND --help for one command\n"
               "  -V, --version          the version\n"))
      << '\n'
      << _("Options of one command:\n"
           "  -l, --long             list: model, version and chosen image of each device\n"
           "      --no-confirm       upgrade: do not read the version back after the reset\n"
           "      --all              upgrade: every device one search finds\n"
           "      --jobs=N           upgrade: at most N sessions at once (default: all)\n"
           "      --sha256=HEX       upgrade: FILE must have this SHA-256 (64 hex digits)\n"
           "      --reinstall        upgrade: also write a device that runs the image's\n"
           "                         version already\n")
      << '\n'
      << _("Exit status: 0 done; 1 the device refused, did not answer, or the upgrade\n"
           "failed; 2 bad usage or bad input; 3 no adapter could be bound; 130 an upgrade\n"
           "abandoned by three interrupts.\n");
}

void PrintCommandHelp(std::ostream& out, const Command& c) {
  out << FillIn(_("Usage: %s [OPTION]... %s\n"), {kToolName, c.usage}) << '\n' << _(c.help);
}

int Main(int argc, const char* const* argv) {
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
  const Entry* entry = FindEntry(parsed->command);
  if (entry == nullptr) return usage(Tr("unknown command '%s'", {parsed->command}));
  const Command* command = &entry->command();
  if (const char* foreign = ForeignOption(*entry, parsed->commandOptions)) {
    return UsageError(bare, *command, Tr("%s is not an option of this command", {foreign}));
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
