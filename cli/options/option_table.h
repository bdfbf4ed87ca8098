// The options of quorvel-cli, one row each: the parser, the tool's and each command's --help
// and the bash completion are all made from this table, so an option is added in one row.
// Rows stand in the order --help lists them: the tool's options first, then those that
// belong to some commands. Constant data; any thread.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "cli/options/options.h"
#include "cli/output/text.h"

namespace qv::cli {

// What the completion offers for an option's value.
enum class ValueKind {
  kNone,       // the option takes no value
  kText,       // a value with nothing to offer (a number, a digest)
  kDirectory,  // a folder
  kInterface,  // a network interface of this machine
  kWords,      // one of OptionRow::words
};

struct OptionRow {
  const char* name;      // the long name, without its dashes: "directory"
  char shortName;        // the letter of -X, or '\0' for none
  const char* argument;  // the value's name in --help ("DIR"), nullptr for none
  ValueKind value;
  const char* words;     // kWords: the values, separated by blanks; else nullptr
  const char* help;      // msgid: its lines without their indent, the last without "\n"
  const char* commands;  // the commands that take it, separated by blanks; nullptr: all
  // Stores the option (its value, nullptr for none) into `p`. On a bad value returns false
  // with `error` set to one line saying so; `p` may then be changed.
  bool (*store)(const char* value, ParsedCommandLine& p, Text& error);
};

// Every row, in --help's order.
std::span<const OptionRow> OptionTable();

// True when `command` takes `row` (every command takes a row that names none).
bool TakesOption(const OptionRow& row, std::string_view command);

// The first row of the table among `given` that `command` does not take, or nullptr.
const OptionRow* ForeignOption(std::string_view command,
                               const std::vector<const OptionRow*>& given);

}  // namespace qv::cli
