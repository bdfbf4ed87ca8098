#include "cli/options/help.h"

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "cli/cli_common.h"
#include "cli/demo.h"
#include "cli/options/option_table.h"
#include "platform/text_columns.h"

namespace qv::cli {
namespace {

constexpr size_t kHelpColumn = 25;     // where an option's help begins
constexpr size_t kSummaryColumn = 26;  // where a command's summary begins
// The widest line: an 80-column terminal shows it without wrapping it itself.
constexpr size_t kHelpWidth = 79;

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

// "  -C, --directory=DIR    help...", each further line of the help under the first; with
// `withCommands` the help begins with the commands that take the option ("upgrade: ").
std::string OptionLines(const OptionRow& row, bool withCommands) {
  std::string text = row.shortName != '\0' ? std::string("  -") + row.shortName + ", " : "      ";
  text += std::string("--") + row.name;
  if (row.argument != nullptr) text += std::string("=") + row.argument;
  text.append(text.size() + 2 <= kHelpColumn ? kHelpColumn - text.size() : 2, ' ');
  std::string help = _(row.help);
  if (withCommands && row.commands != nullptr) {
    std::string commands = row.commands;
    for (size_t at = commands.find(' '); at != std::string::npos; at = commands.find(' ', at + 2))
      commands.replace(at, 1, ", ");
    // TRANSLATORS: the commands that take an option, then its help ("upgrade: ...").
    help = FillIn(_("%s: %s"), {commands, help});
  }
  const std::string indent = "\n" + std::string(kHelpColumn, ' ');
  for (size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1)) {
    help.replace(at, 1, indent);
  }
  return text + help + "\n";
}

// "  list [--long]           summary"; a usage of several forms ("A | B") takes a line for
// each, and one too long for its column puts the summary on the next line.
std::string CommandLine(const Command& c) {
  std::string usage = c.usage, lines;
  for (size_t bar = usage.find(" | "); bar != std::string::npos; bar = usage.find(" | ")) {
    lines += "  " + usage.substr(0, bar) + "\n";
    usage.erase(0, bar + 3);
  }
  lines += "  " + usage;
  const size_t last = TextColumns(usage) + 2;
  if (last + 2 > kSummaryColumn) {
    lines += "\n" + std::string(kSummaryColumn, ' ');
  } else {
    lines.append(kSummaryColumn - last, ' ');
  }
  return lines + _(c.summary) + "\n";
}

void WriteToolHelp(std::ostream& out) {
  out << FillIn(_("Usage: %s [OPTION]... COMMAND [ARG]...\n"), {kToolName})
      << _("Finds Veltra devices on this PC's Ethernet segment, reads their identity and\n"
           "upgrades their firmware with the images (*.bin) of the working directory.\n")
      << '\n'
      << _("Commands:\n");
  for (CommandGetter command : Commands()) out << CommandLine(command());
  out << '\n'
      << _("DEVICE is a name as list prints it (ZK000001, or twelve hex digits) or a MAC\n"
           "address (0a:4d:71:00:00:01, 0A-4D-71-00-00-01).\n");
  std::string tools = _("Options:\n");
  std::string commands = _("Options of one command:\n");
  for (const OptionRow& row : OptionTable()) {
    (row.commands == nullptr ? tools : commands) += OptionLines(row, true);
  }
  out << '\n'
      << WithThisSystemsFolders(tools) << '\n'
      << commands << '\n'
      << _("Exit status: 0 done; 1 the device refused, did not answer, or the upgrade\n"
           "failed; 2 bad usage or bad input; 3 no adapter could be bound; 130 an upgrade\n"
           "abandoned by three interrupts.\n");
}

void WriteCommandHelp(std::ostream& out, const Command& c) {
  out << FillIn(_("Usage: %s [OPTION]... %s\n"), {kToolName, c.usage}) << '\n' << _(c.help);
  std::string own;
  for (const OptionRow& row : OptionTable()) {
    if (row.commands != nullptr && TakesOption(row, c.name)) own += OptionLines(row, false);
  }
  if (!own.empty()) out << '\n' << _("Options of this command:\n") << own;
}

}  // namespace

void PrintToolHelp(std::ostream& out) {
  std::ostringstream text;
  WriteToolHelp(text);
  out << WrapLines(text.str(), kHelpWidth);
}

void PrintCommandHelp(std::ostream& out, const Command& c) {
  std::ostringstream text;
  WriteCommandHelp(text, c);
  out << WrapLines(text.str(), kHelpWidth);
}

}  // namespace qv::cli
