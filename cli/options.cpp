#include "cli/options.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace qv::cli {
namespace {

enum class Takes { kNothing, kValue };

struct OptionSpec {
  const char* short_name;  // "" when none
  const char* long_name;
  Takes takes;
};

constexpr OptionSpec kOptions[] = {
    {"-C", "--directory", Takes::kValue}, {"-i", "--interface", Takes::kValue},
    {"-y", "--yes", Takes::kNothing},     {"", "--json", Takes::kNothing},
    {"", "--pace-ms", Takes::kValue},     {"", "--demo", Takes::kNothing},
    {"", "--all", Takes::kNothing},       {"", "--jobs", Takes::kValue},
    {"-h", "--help", Takes::kNothing},
};

const OptionSpec* FindOption(std::string_view word) {
  for (const OptionSpec& o : kOptions) {
    if (word == o.long_name || (*o.short_name && word == o.short_name)) return &o;
  }
  return nullptr;
}

bool ParseCount(const std::string& text, unsigned& out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
  if (errno != 0 || v > 3600000) return false;
  out = static_cast<unsigned>(v);
  return true;
}

bool Apply(const OptionSpec& o, const std::string& value, ParsedCommandLine& p,
           std::string& error) {
  const std::string_view name = o.long_name;
  if (name == "--directory") {
    if (value.empty()) {
      error = "option --directory needs a directory";
      return false;
    }
    p.options.directory = value;
  } else if (name == "--interface") {
    p.options.interface = value;
  } else if (name == "--yes") {
    p.options.yes = true;
  } else if (name == "--json") {
    p.options.json = true;
  } else if (name == "--demo") {
    p.options.demo = true;
  } else if (name == "--all") {
    p.options.all = true;
  } else if (name == "--jobs") {
    unsigned n = 0;
    if (!ParseCount(value, n) || n == 0) {
      error = "option --jobs needs a number of sessions of at least 1, not '" + value + "'";
      return false;
    }
    p.options.jobs = n;
  } else if (name == "--help") {
    p.help = true;
  } else if (name == "--pace-ms") {
    unsigned ms = 0;
    if (!ParseCount(value, ms)) {
      error =
          "option --pace-ms needs a number of milliseconds from 0 to 3600000, not '" + value + "'";
      return false;
    }
    p.options.pace_ms = ms;
  }
  return true;
}

}  // namespace

std::optional<ParsedCommandLine> ParseCommandLine(int argc, const char* const* argv,
                                                  std::string& error) {
  ParsedCommandLine p;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (options_ended || word.empty() || word[0] != '-' || word == "-") {
      if (p.command.empty()) {
        p.command = word;
      } else {
        p.args.push_back(word);
      }
      continue;
    }
    if (word == "--") {
      options_ended = true;
      continue;
    }
    std::string name = word, value;
    bool inline_value = false;
    if (size_t eq = word.find('='); word.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = word.substr(0, eq);
      value = word.substr(eq + 1);
      inline_value = true;
    }
    const OptionSpec* o = FindOption(name);
    if (o == nullptr) {
      error = "unknown option '" + word + "'";
      return std::nullopt;
    }
    if (o->takes == Takes::kValue && !inline_value) {
      if (i + 1 >= argc) {
        error = "option " + name + " needs a value";
        return std::nullopt;
      }
      value = argv[++i];
    } else if (o->takes == Takes::kNothing && inline_value) {
      error = "option " + name + " takes no value";
      return std::nullopt;
    }
    if (!Apply(*o, value, p, error)) return std::nullopt;
  }
  return p;
}

}  // namespace qv::cli
