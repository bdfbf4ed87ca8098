/*
 * Turns argv into a ParsedCommandLine with getopt_long. Options fill p.options, the first plain
 * word becomes the command and later words its arguments. Options that belong to particular
 * commands also set a bit in p.commandOptions, which records that they were given. The first bad
 * option or value ends the parse with one line in `error`, and a valued option given twice keeps
 * its last value. Parsing goes through getopt's global state, so two parses must not run at once.
 */
#include "cli/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/file_digest.h"

namespace qv::cli {
namespace {

// Codes of the options that have no short letter.
enum : int {
  // Starts above every character code, so no long option can be mistaken for a short letter, for
  // code 1 or for ':' and '?'.
  kOptJson = 256,
  kOptPace,
  kOptDemo,
  kOptProgress,
  kOptNoConfirm,
  kOptAll,
  kOptJobs,
  kOptSha256,
  kOptReinstall,
};

// "-": words that are no option come back in order as code 1, whatever POSIXLY_CORRECT says;
// ":": a missing value comes back as ':'.
constexpr char kShort[] = "-:C:i:yhVqvl";

// With a null flag pointer getopt_long returns the last field, so "--quiet" and "-q" reach the
// same case. A letter used here must also stand in kShort for its short form to work. The row of
// zeros marks the end for getopt_long.
const option kLong[] = {
    {"directory", required_argument, nullptr, 'C'},
    {"interface", required_argument, nullptr, 'i'},
    {"yes", no_argument, nullptr, 'y'},
    {"json", no_argument, nullptr, kOptJson},
    {"pace-ms", required_argument, nullptr, kOptPace},
    {"demo", no_argument, nullptr, kOptDemo},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"progress", required_argument, nullptr, kOptProgress},
    {"no-confirm", no_argument, nullptr, kOptNoConfirm},
    {"all", no_argument, nullptr, kOptAll},
    {"jobs", required_argument, nullptr, kOptJobs},
    {"sha256", required_argument, nullptr, kOptSha256},
    {"reinstall", no_argument, nullptr, kOptReinstall},
    {"long", no_argument, nullptr, 'l'},
    {nullptr, 0, nullptr, 0},
};

// Takes decimal digits only and leaves `out` alone on failure. `max` must fit an unsigned, since
// the result is cast to one. With a max of 1024, "007" gives 7, while "", "+5" and "1025" are
// refused.
bool ParseCount(const char* text, unsigned long max, unsigned& out) {
  const std::string_view s = text;
  // strtoul by itself would skip leading spaces and accept a sign, turning "-1" into a huge
  // number.
  if (s.empty() || s.find_first_not_of("0123456789") != std::string_view::npos) return false;
  // strtoul sets errno on overflow but does not clear it on success, so an old error would
  // otherwise refuse a good number.
  errno = 0;
  const unsigned long v = std::strtoul(text, nullptr, 10);
  if (errno != 0 || v > max) return false;
  out = static_cast<unsigned>(v);
  return true;
}

// The option as the user wrote it, for messages: "--json=1" gives "--json".
std::string WrittenOption(const char* word) {
  std::string s = word ? word : "";
  if (size_t eq = s.find('='); s.rfind("--", 0) == 0 && eq != std::string::npos) s.resize(eq);
  return s;
}

// Prefers the long name, whichever form the user typed: 'C' gives "--directory". A code with no
// row in kLong is shown as a short letter.
std::string ShortName(int code) {
  for (const option& o : kLong) {
    if (o.name && o.val == code) return std::string("--") + o.name;
  }
  return std::string("-") + static_cast<char>(code);
}

}  // namespace

std::optional<ParsedCommandLine> ParseCommandLine(int argc, const char* const* argv, Text& error) {
  ParsedCommandLine p;
  // getopt_long may reorder its array: give it a copy.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  // Ends the copy with a null pointer, as main's own argv ends.
  args.push_back(nullptr);
  auto word = [&p](const char* w) {
    if (p.command.empty()) {
      p.command = w;
    } else {
      p.args.push_back(w);
    }
  };
  // Keeps getopt from printing messages of its own; the caller gets them through `error`.
  opterr = 0;
  optind = 0;  // a full reset of getopt's state
  for (;;) {
    const int code = getopt_long(argc, args.data(), kShort, kLong, nullptr);
    if (code == -1) break;
    // Only the error branch uses this. The range check keeps the index within argv.
    const char* written = optind > 0 && optind <= argc ? args[optind - 1] : "";
    switch (code) {
      case 1:
        word(optarg);
        break;
      case 'C':
        // "--directory=" arrives here as an empty value, which would otherwise read as the option
        // not being given.
        if (*optarg == '\0') {
          error = Tr("option %s needs a directory", {"--directory"});
          return std::nullopt;
        }
        p.options.directory = optarg;
        break;
      case 'i':
        p.options.interface = optarg;
        break;
      case 'y':
        p.options.yes = true;
        break;
      case 'h':
        p.help = true;
        break;
      case 'V':
        p.version = true;
        break;
      case 'q':
        p.options.quiet = true;
        break;
      case 'v':
        p.options.verbose = true;
        break;
      case 'l':
        p.options.longList = true;
        p.commandOptions |= kOptionLong;
        break;
      case kOptJson:
        p.options.json = true;
        break;
      case kOptDemo:
        p.options.demo = true;
        break;
      case kOptNoConfirm:
        p.options.noConfirm = true;
        p.commandOptions |= kOptionNoConfirm;
        break;
      case kOptAll:
        p.options.all = true;
        p.commandOptions |= kOptionAll;
        break;
      case kOptReinstall:
        p.options.reinstall = true;
        p.commandOptions |= kOptionReinstall;
        break;
      case kOptPace: {
        unsigned ms = 0;
        if (!ParseCount(optarg, 3600000, ms)) {
          error = Tr("option %s needs a number of milliseconds from 0 to 3600000, not '%s'",
                     {"--pace-ms", optarg});
          return std::nullopt;
        }
        p.options.pace_ms = ms;
        break;
      }
      case kOptJobs: {
        unsigned n = 0;
        // 0 is refused because jobs == 0 already stands for no limit.
        if (!ParseCount(optarg, 1024, n) || n == 0) {
          error = Tr("option %s needs a number of sessions from 1 to 1024, not '%s'",
                     {"--jobs", optarg});
          return std::nullopt;
        }
        p.options.jobs = n;
        p.commandOptions |= kOptionJobs;
        break;
      }
      case kOptSha256: {
        p.options.sha256 = ParseSha256(optarg);
        if (!p.options.sha256) {
          error = Tr("option %s needs 64 hex digits, not '%s'", {"--sha256", optarg});
          return std::nullopt;
        }
        p.commandOptions |= kOptionSha256;
        break;
      }
      case kOptProgress: {
        const std::string_view mode = optarg;
        if (mode == "auto") {
          p.options.progress = ProgressMode::kAuto;
        } else if (mode == "lines") {
          p.options.progress = ProgressMode::kLines;
        } else if (mode == "json") {
          p.options.progress = ProgressMode::kJson;
        } else if (mode == "none") {
          p.options.progress = ProgressMode::kNone;
        } else {
          error = Tr("option %s takes auto, lines, json or none, not '%s'",
                     {"--progress", std::string(mode)});
          return std::nullopt;
        }
        break;
      }
      case ':':
      default: {  // '?'
        // A value given to a long option that takes none: glibc answers '?', the Windows
        // run-time's getopt ':' as for a missing one.
        const bool longWithValue =
            std::strchr(written, '=') != nullptr && std::string_view(written).rfind("--", 0) == 0;
        // For "--json=1" glibc leaves the option's code in optopt, giving "takes no value". For an
        // unknown "--foo=1" optopt is 0, so the word goes on to the unknown-option message.
        if (longWithValue && (code == ':' || optopt != 0)) {
          error = Tr("option %s takes no value", {WrittenOption(written)});
        } else if (code == ':') {
          // optopt holds the code of the option whose value is missing: a final "-i" is reported
          // as "--interface".
          error = Tr("option %s needs a value", {ShortName(optopt)});
        } else if (optopt != 0 && std::string_view(written).rfind("--", 0) != 0) {
          error = Tr("unknown option '%s'", {std::string("-") + static_cast<char>(optopt)});
        } else {
          error = Tr("unknown option '%s'", {written});
        }
        return std::nullopt;
      }
    }
  }
  // After "--": the remaining words, in order.
  for (int i = optind; i < argc; ++i) word(args[static_cast<size_t>(i)]);
  // Done after the loop so that --quiet wins in either order: "-q --progress=lines" still ends as
  // kNone.
  if (p.options.quiet) p.options.progress = ProgressMode::kNone;
  return p;
}

// Takes a single option, not the combination gathered in commandOptions; a value that matches no
// case gives an empty string.
const char* CommandOptionName(CommandOption option) {
  switch (option) {
    case kOptionLong:
      return "--long";
    case kOptionNoConfirm:
      return "--no-confirm";
    case kOptionAll:
      return "--all";
    case kOptionJobs:
      return "--jobs";
    case kOptionSha256:
      return "--sha256";
    case kOptionReinstall:
      return "--reinstall";
  }
  return "";
}

// Looks at the raw words without getopt, so it can answer even for a command line that
// ParseCommandLine rejects. The program's name is skipped, and a "--json" after "--" is a plain
// word.
bool WantsJson(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view w = argv[i];
    if (w == "--") return false;
    if (w == "--json") return true;
  }
  return false;
}

}  // namespace qv::cli
