#include "cli/options/options.h"

#include <getopt.h>

#include <cstring>
#include <span>
#include <string_view>

#include "cli/options/option_table.h"

namespace qv::cli {
namespace {

// getopt_long's code of a row: its letter, or a number above every char for none.
int CodeOf(size_t index, const OptionRow& row) {
  return row.shortName != '\0' ? row.shortName : 256 + static_cast<int>(index);
}

const OptionRow* RowOf(int code) {
  const std::span<const OptionRow> rows = OptionTable();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (CodeOf(i, rows[i]) == code) return &rows[i];
  }
  return nullptr;
}

// "-": words that are no option come back in order as code 1, whatever POSIXLY_CORRECT says;
// ":": a missing value comes back as ':'.
std::string ShortOptions() {
  std::string s = "-:";
  for (const OptionRow& row : OptionTable()) {
    if (row.shortName == '\0') continue;
    s += row.shortName;
    if (row.argument != nullptr) s += ':';
  }
  return s;
}

std::vector<option> LongOptions() {
  std::vector<option> v;
  const std::span<const OptionRow> rows = OptionTable();
  for (size_t i = 0; i < rows.size(); ++i) {
    v.push_back({rows[i].name, rows[i].argument != nullptr ? required_argument : no_argument,
                 nullptr, CodeOf(i, rows[i])});
  }
  v.push_back({nullptr, 0, nullptr, 0});
  return v;
}

// The option as the user wrote it, for messages: "--json=1" gives "--json".
std::string WrittenOption(const char* word) {
  std::string s = word ? word : "";
  if (size_t eq = s.find('='); s.rfind("--", 0) == 0 && eq != std::string::npos) s.resize(eq);
  return s;
}

std::string ShortName(int code) {
  if (const OptionRow* row = RowOf(code)) return std::string("--") + row->name;
  return std::string("-") + static_cast<char>(code);
}

// The line for getopt_long's answer ':' or '?' to the word `written`.
Text BadOptionText(int code, const char* written) {
  // A value given to a long option that takes none: glibc answers '?', the Windows
  // run-time's getopt ':' as for a missing one.
  const bool longWithValue =
      std::strchr(written, '=') != nullptr && std::string_view(written).rfind("--", 0) == 0;
  if (longWithValue && (code == ':' || optopt != 0)) {
    return Tr("option %s takes no value", {WrittenOption(written)});
  }
  if (code == ':') return Tr("option %s needs a value", {ShortName(optopt)});
  if (optopt != 0 && std::string_view(written).rfind("--", 0) != 0) {
    return Tr("unknown option '%s'", {std::string("-") + static_cast<char>(optopt)});
  }
  return Tr("unknown option '%s'", {written});
}

}  // namespace

std::optional<ParsedCommandLine> ParseCommandLine(int argc, const char* const* argv, Text& error) {
  static const std::string kShort = ShortOptions();
  static const std::vector<option> kLong = LongOptions();
  ParsedCommandLine p;
  // getopt_long may reorder its array: give it a copy.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);
  auto word = [&p](const char* w) {
    if (p.command.empty()) {
      p.command = w;
    } else {
      p.args.push_back(w);
    }
  };
  opterr = 0;
  optind = 0;  // a full reset of getopt's state
  for (;;) {
    const int code = getopt_long(argc, args.data(), kShort.c_str(), kLong.data(), nullptr);
    if (code == -1) break;
    const char* written = optind > 0 && optind <= argc ? args[optind - 1] : "";
    if (code == 1) {
      word(optarg);
      continue;
    }
    const OptionRow* row = code == ':' || code == '?' ? nullptr : RowOf(code);
    if (row == nullptr) {
      error = BadOptionText(code, written);
      return std::nullopt;
    }
    if (!row->store(row->argument != nullptr ? optarg : nullptr, p, error)) return std::nullopt;
    p.given.push_back(row);
  }
  // After "--": the remaining words, in order.
  for (int i = optind; i < argc; ++i) word(args[static_cast<size_t>(i)]);
  if (p.options.quiet) p.options.progress = ProgressMode::kNone;
  return p;
}

bool WantsJson(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view w = argv[i];
    if (w == "--") return false;
    if (w == "--json") return true;
  }
  return false;
}

}  // namespace qv::cli
