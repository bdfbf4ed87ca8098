/*
 * Holds one table row for each option: its names, its kind of value, its help, the commands that
 * take it and a function that checks the value and stores it in a ParsedCommandLine. The help and
 * the bash completion read the same rows through OptionTable, so a new row shows up in both.
 * TakesOption and ForeignOption use the rows' command lists to find an option given to a command
 * that does not take it.
 */
#include "cli/options/option_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/file_digest.h"

namespace qv::cli {
namespace {

// Refuses anything but digits before strtoul sees it, because strtoul accepts spaces and signs.
// Overflow shows in errno, which is cleared first for that reason. `out` changes only on success,
// and `max` must fit an unsigned.
bool ParseCount(const char* text, unsigned long max, unsigned& out) {
  const std::string_view s = text;
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
  errno = 0;
  const unsigned long v = std::strtoul(text, nullptr, 10);
  if (errno != 0 || v > max) return false;
  out = static_cast<unsigned>(v);
  return true;
}

// The completion offers these words, so they must stay the same as those StoreProgress accepts.
constexpr char kProgressWords[] = "auto lines json none";

// The match is exact, so "Auto" is refused; a refused word leaves the earlier mode in place.
bool StoreProgress(const char* value, ParsedCommandLine& p, Text& error) {
  const std::string_view mode = value;
  if (mode == "auto") {
    p.options.progress = ProgressMode::kAuto;
  } else if (mode == "lines") {
    p.options.progress = ProgressMode::kLines;
  } else if (mode == "json") {
    p.options.progress = ProgressMode::kJson;
  } else if (mode == "none") {
    p.options.progress = ProgressMode::kNone;
  } else {
    error = Tr("option %s takes auto, lines, json or none, not '%s'", {"--progress", value});
    return false;
  }
  return true;
}

using V = ValueKind;

// A flag's row sets one member.
template <bool GlobalOptions::*kMember>
bool Flag(const char*, ParsedCommandLine& p, Text&) {
  p.options.*kMember = true;
  return true;
}
// The same for members that lie in ParsedCommandLine itself, outside its options.
template <bool ParsedCommandLine::*kMember>
bool ToolFlag(const char*, ParsedCommandLine& p, Text&) {
  p.*kMember = true;
  return true;
}

// The help and the completion list the options in this order. A row with null commands belongs to
// the whole tool; otherwise the field holds command names separated by single spaces. N_ only
// marks a help text for translation, which happens when the help is printed.
constexpr OptionRow kRows[] = {
    {"directory", 'C', "DIR", V::kDirectory, nullptr,
     N_("working directory for the images, \"Bin.id\" and the key\n"
        "word file (default: the current one); FILE arguments are\n"
        "taken relative to it"),
     nullptr,
     [](const char* value, ParsedCommandLine& p, Text& error) {
       // Catches "--directory=", whose empty value would read as no directory given.
       if (*value == '\0') {
         error = Tr("option %s needs a directory", {"--directory"});
         return false;
       }
       p.options.directory = value;
       return true;
     }},
    {"interface", 'i', "NAME", V::kInterface, nullptr,
     N_("the network interface to use (as adapters lists it)"), nullptr,
     [](const char* value, ParsedCommandLine& p, Text&) {
       p.options.interface = value;
       return true;
     }},
    {"yes", 'y', nullptr, V::kNone, nullptr, N_("answer yes to the older-version question"),
     nullptr, Flag<&GlobalOptions::yes>},
    {"json", '\0', nullptr, V::kNone, nullptr,
     N_("one JSON document on standard output, failures included"), nullptr,
     Flag<&GlobalOptions::json>},
    {"progress", '\0', "MODE", V::kWords, kProgressWords,
     N_("upgrade progress on standard error: auto (a bar on a\n"
        "terminal, lines elsewhere), lines, json or none"),
     nullptr, StoreProgress},
    {"quiet", 'q', nullptr, V::kNone, nullptr, N_("no progress and no waiting lines"), nullptr,
     Flag<&GlobalOptions::quiet>},
    {"verbose", 'v', nullptr, V::kNone, nullptr,
     N_("also the adapter used and the frames sent again"), nullptr, Flag<&GlobalOptions::verbose>},
    {"pace-ms", '\0', "N", V::kText, nullptr,
     N_("the pause after each frame sent, in milliseconds (20)"), nullptr,
     [](const char* value, ParsedCommandLine& p, Text& error) {
       // Parsed into a local, so a refused value leaves pace_ms untouched. pace_ms is an optional,
       // which keeps a pause of 0 apart from none given.
       unsigned ms = 0;
       if (!ParseCount(value, 3600000, ms)) {
         error = Tr("option %s needs a number of milliseconds from 0 to 3600000, not '%s'",
                    {"--pace-ms", value});
         return false;
       }
       p.options.pace_ms = ms;
       return true;
     }},
    {"demo", '\0', nullptr, V::kNone, nullptr,
     N_("the in-process virtual wire with two emulated devices,\n"
        "no special rights needed; their images in DIR of -C, else in a\n"
        "folder of this user's own, $TMPDIR/quorvel-demo-UID"),
     nullptr, Flag<&GlobalOptions::demo>},
    {"help", 'h', nullptr, V::kNone, nullptr, N_("this text; COMMAND --help for one command"),
     nullptr, ToolFlag<&ParsedCommandLine::help>},
    {"version", 'V', nullptr, V::kNone, nullptr, N_("the version"), nullptr,
     ToolFlag<&ParsedCommandLine::version>},
    {"long", 'l', nullptr, V::kNone, nullptr, N_("model, version and chosen image of each device"),
     "list", Flag<&GlobalOptions::longList>},
    {"no-confirm", '\0', nullptr, V::kNone, nullptr,
     N_("do not read the version back after the reset"), "upgrade",
     Flag<&GlobalOptions::noConfirm>},
    {"all", '\0', nullptr, V::kNone, nullptr, N_("every device one search finds"), "upgrade",
     Flag<&GlobalOptions::all>},
    {"jobs", '\0', "N", V::kText, nullptr, N_("at most N sessions at once (default: all)"),
     "upgrade",
     [](const char* value, ParsedCommandLine& p, Text& error) {
       unsigned n = 0;
       // ParseCount lets 0 through, but a jobs of 0 means all at once, so it is refused here.
       if (!ParseCount(value, 1024, n) || n == 0) {
         error =
             Tr("option %s needs a number of sessions from 1 to 1024, not '%s'", {"--jobs", value});
         return false;
       }
       p.options.jobs = n;
       return true;
     }},
    {"sha256", '\0', "HEX", V::kText, nullptr, N_("FILE must have this SHA-256 (64 hex digits)"),
     "upgrade",
     [](const char* value, ParsedCommandLine& p, Text& error) {
       // Stored before the test: a bad value leaves sha256 empty, also when an earlier one was
       // good.
       p.options.sha256 = ParseSha256(value);
       if (!p.options.sha256) {
         error = Tr("option %s needs 64 hex digits, not '%s'", {"--sha256", value});
         return false;
       }
       return true;
     }},
    {"reinstall", '\0', nullptr, V::kNone, nullptr,
     N_("also write a device that runs the image's\n"
        "version already"),
     "upgrade", Flag<&GlobalOptions::reinstall>},
    {"dry-run", '\0', nullptr, V::kNone, nullptr,
     N_("read the identities and print what would be\n"
        "done for each device; nothing is written"),
     "upgrade", Flag<&GlobalOptions::dryRun>},
};

}  // namespace

// The rows live as long as the program, so pointers to them may be kept.
std::span<const OptionRow> OptionTable() { return kRows; }

// Compares whole names: for "list upgrade" it tries "list", then "upgrade", and "up" matches
// neither.
bool TakesOption(const OptionRow& row, std::string_view command) {
  if (row.commands == nullptr) return true;
  for (std::string_view rest = row.commands; !rest.empty();) {
    const size_t end = rest.find(' ');
    if (rest.substr(0, end) == command) return true;
    // Must come before the next step: npos + 1 wraps to 0, which would remove nothing and loop
    // forever on the last name.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return false;
}

// Returns the first misplaced option in table order, not in the order typed: for "list" given
// --jobs and --all it is --all. Null means that every given option suits the command.
const OptionRow* ForeignOption(std::string_view command,
                               const std::vector<const OptionRow*>& given) {
  for (const OptionRow& row : kRows) {
    if (TakesOption(row, command)) continue;
    // Rows are compared by address, so `given` must point into OptionTable and not at copies.
    if (std::find(given.begin(), given.end(), &row) != given.end()) return &row;
  }
  return nullptr;
}

}  // namespace qv::cli
