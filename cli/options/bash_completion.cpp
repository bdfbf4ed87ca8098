/*
 * Builds the bash completion by putting text made from the command and option tables into a
 * template. Fillings makes one text for each placeholder, sorting the options that take a value by
 * its kind, and FillCompletion copies the template with those texts in place. The small helpers
 * write pieces of bash, so their quotes, spaces and newlines are part of the generated script.
 */
#include "cli/options/bash_completion.h"

#include <map>
#include <vector>

#include "cli/command.h"
#include "cli/options/option_table.h"

namespace qv::cli {
namespace {

// "-C | --directory": the case pattern of one option.
std::string Pattern(const OptionRow& row) {
  std::string s;
  if (row.shortName != '\0') s = std::string("-") + row.shortName + " | ";
  return s + "--" + row.name;
}

std::string Join(const std::vector<std::string>& parts, const char* between) {
  std::string s;
  for (const std::string& p : parts) s += (s.empty() ? "" : between) + p;
  return s;
}

// The words on lines of at most 90 columns after the template's `  local options="`, each
// further line indented by four.
std::string Wrapped(const std::vector<std::string>& words) {
  constexpr size_t kWidth = 90;
  std::string s;
  // The first line starts at column 17, the length of the template's text before it. From column
  // 79 a word of 10 still fits, as 79 + 1 + 10 is 90; from column 80 it goes to a new line.
  size_t column = sizeof("  local options=\"") - 1;
  for (const std::string& w : words) {
    if (!s.empty()) {
      const bool fits = column + 1 + w.size() <= kWidth;
      s += fits ? " " : "\n    ";
      column = fits ? column + 1 : 4;
    }
    s += w;
    column += w.size();
  }
  return s;
}

// An empty body gives an arm that only returns, so the option's value is recognised but nothing is
// offered for it.
std::string Arm(const std::string& pattern, const std::string& body) {
  std::string s = "    " + pattern + ")\n";
  if (!body.empty()) s += "      " + body + "\n";
  return s + "      return\n      ;;\n";
}

// `current` is bash text such as "$cur", expanded when the completion runs, not here.
std::string WordsReply(const char* words, const std::string& current) {
  return std::string("COMPREPLY=($(compgen -W \"") + words + "\" -- \"" + current + "\"))";
}

std::map<std::string, std::string> Fillings() {
  std::vector<std::string> commands, options, valued, directories, interfaces, texts;
  std::string wordArms, inlineArms;
  for (CommandGetter command : Commands()) commands.push_back(command().name);
  for (const OptionRow& row : OptionTable()) {
    if (row.shortName != '\0') options.push_back(std::string("-") + row.shortName);
    options.push_back(std::string("--") + row.name);
    // Flags appear among the options only; the value patterns and arms below are for options with
    // an argument.
    if (row.argument == nullptr) continue;
    valued.push_back(Pattern(row));
    switch (row.value) {
      case ValueKind::kDirectory:
        directories.push_back(Pattern(row));
        break;
      case ValueKind::kInterface:
        interfaces.push_back(Pattern(row));
        break;
      case ValueKind::kWords: {
        wordArms += Arm(Pattern(row), WordsReply(row.words, "$cur"));
        const std::string prefix = std::string("--") + row.name + "=";
        // The value's prefix is stripped before matching: "--progress=li" leaves "li", which
        // offers "lines". The words offered are then bare values without the option's name.
        inlineArms += "  if [[ $cur == " + prefix + "* ]]; then\n    " +
                      WordsReply(row.words, "${cur#" + prefix + "}") + "\n    return\n  fi\n";
        break;
      }
      case ValueKind::kNone:
      case ValueKind::kText:
        texts.push_back(Pattern(row));
        break;
    }
  }
  std::string arms;
  // Skipped when there are no such options, since an arm without a pattern is a bash syntax error.
  if (!directories.empty()) arms += Arm(Join(directories, " | "), "_filedir -d");
  if (!interfaces.empty()) {
    // Interface names are listed each time the completion runs, with the loopback "lo" left out.
    arms += Arm(Join(interfaces, " | "),
                "COMPREPLY=($(compgen -W \"$(ls /sys/class/net 2>/dev/null | grep -vx lo)\" -- "
                "\"$cur\"))");
  }
  arms += wordArms;
  if (!texts.empty()) arms += Arm(Join(texts, " | "), "");
  if (!arms.empty()) arms.pop_back();  // the template's line ends it
  if (!inlineArms.empty()) inlineArms.pop_back();
  return {{"COMMANDS", Join(commands, " ")},
          {"OPTIONS", Wrapped(options)},
          {"VALUE_OPTIONS", Join(valued, " | ")},
          {"VALUE_CASES", arms},
          {"INLINE_VALUE_CASES", inlineArms}};
}

}  // namespace

bool FillCompletion(std::string_view templateText, std::string& out, std::string& error) {
  const std::map<std::string, std::string> fillings = Fillings();
  out.clear();
  for (;;) {
    const size_t open = templateText.find('@');
    const size_t close = open == std::string_view::npos ? open : templateText.find('@', open + 1);
    // With no complete pair of @ left, the rest is copied as it is. An @ of the template's own, as
    // in "$@", would pair with any later @ and be looked up as a placeholder.
    if (close == std::string_view::npos) break;
    const auto filling =
        fillings.find(std::string(templateText.substr(open + 1, close - open - 1)));
    if (filling == fillings.end()) {
      error = "unknown word " + std::string(templateText.substr(open, close - open + 1));
      return false;
    }
    out.append(templateText.substr(0, open)).append(filling->second);
    // Only the template is searched further, so an @ inside a filling is never taken for a
    // placeholder.
    templateText.remove_prefix(close + 1);
  }
  out.append(templateText);
  return true;
}

}  // namespace qv::cli
