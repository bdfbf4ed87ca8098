// The table of options is what the user is shown: the tool's --help and each command's list
// exactly its rows, and the bash completion the build makes offers exactly their words,
// skips exactly the values of the options that take one and offers the listed values.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/options/option_table.h"
#include "tests/cli/cli_run.h"
#include "tests/image/image_builders.h"

namespace qv {
namespace {

using cli::OptionRow;
using cli::OptionTable;

// "-C --directory=DIR" or "--json": an option as --help writes it.
std::string Written(const OptionRow& row) {
  std::string s = row.shortName != '\0' ? std::string("-") + row.shortName + " " : "";
  s += std::string("--") + row.name;
  if (row.argument != nullptr) s += std::string("=") + row.argument;
  return s;
}

// The options a help text lists, in its order: each line "  -X, --name=ARG   help" or
// "      --name   help".
std::vector<std::string> ListedOptions(const std::string& help) {
  static const std::regex kLine(R"(^  (?:-(\S), |    )--([a-z0-9-]+)(=[A-Z]+)? +\S)");
  std::vector<std::string> listed;
  std::istringstream in(help);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, kLine)) continue;
    listed.push_back((m[1].matched ? "-" + m[1].str() + " " : "") + "--" + m[2].str() + m[3].str());
  }
  return listed;
}

// What the completion offers for the last of each word list, in one bash.
std::vector<std::set<std::string>> Offered(const std::string& cwd,
                                           const std::vector<std::string>& cases) {
  std::string script =
      "source /usr/share/bash-completion/bash_completion\n"
      "source \"$0\"\n"
      "offer() {\n"
      "  COMP_WORDS=(quorvel-cli \"$@\"); COMP_CWORD=$#\n"
      "  COMP_LINE=\"${COMP_WORDS[*]}\"; COMP_POINT=${#COMP_LINE}; COMPREPLY=()\n"
      "  _quorvel_cli quorvel-cli \"${COMP_WORDS[-1]}\" \"${COMP_WORDS[-2]}\"\n"
      "  printf '%s\\n' \"${COMPREPLY[@]}\" '#'\n"
      "}\n";
  for (const std::string& c : cases) script += "offer " + c + "\n";
  const test::CliResult r = test::RunProgram("/bin/bash", cwd, {"-c", script, QV_CLI_COMPLETION});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::set<std::string>> offered(1);
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    if (line == "#") {
      offered.emplace_back();
    } else if (!line.empty()) {
      offered.back().insert(line);
    }
  }
  offered.pop_back();
  EXPECT_EQ(offered.size(), cases.size()) << r.out << r.err;
  offered.resize(cases.size());
  return offered;
}

TEST(OptionTableTest, HelpAndCompletionListExactlyTheTablesOptions) {
  test::TempDir dir;
  std::vector<std::string> all;
  std::set<std::string> words;
  for (const OptionRow& row : OptionTable()) {
    all.push_back(Written(row));
    words.insert(std::string("--") + row.name);
    if (row.shortName != '\0') words.insert(std::string("-") + row.shortName);
  }
  const test::CliResult tool = test::RunCli(dir.path(), {"--help"});
  ASSERT_EQ(tool.status, 0);
  EXPECT_EQ(ListedOptions(tool.out), all) << tool.out;
  for (cli::CommandGetter command : cli::Commands()) {
    const std::string name = command().name;
    SCOPED_TRACE(name);
    std::vector<std::string> own;
    for (const OptionRow& row : OptionTable()) {
      if (row.commands != nullptr && cli::TakesOption(row, name)) own.push_back(Written(row));
    }
    const test::CliResult help = test::RunCli(dir.path(), {name, "--help"});
    ASSERT_EQ(help.status, 0);
    EXPECT_EQ(ListedOptions(help.out), own) << help.out;
  }

  struct stat st;
  if (::stat("/usr/share/bash-completion/bash_completion", &st) != 0) {
    GTEST_SKIP() << "bash-completion is not installed";
  }
  dir.WriteText("a.bin", "");
  // Every option offered, before and after the command; a value skipped only after an
  // option that takes one (else the command is not found and no image offered); the values
  // of an option that lists them, and none for one that does not.
  std::vector<std::string> cases = {"-", "upgrade -"};
  std::vector<std::set<std::string>> expected = {words, words};
  for (const OptionRow& row : OptionTable()) {
    const std::string option = std::string("--") + row.name;
    cases.push_back(option + (row.argument != nullptr ? " 7" : "") + " info ''");
    expected.push_back({"a.bin"});
    if (row.value == cli::ValueKind::kText || row.value == cli::ValueKind::kWords) {
      cases.push_back(option + " ''");
      std::set<std::string> values;
      std::istringstream in(row.value == cli::ValueKind::kWords ? row.words : "");
      for (std::string w; in >> w;) values.insert(w);
      expected.push_back(values);
    }
  }
  const std::vector<std::set<std::string>> offered = Offered(dir.path(), cases);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(offered[i], expected[i]) << "quorvel-cli " << cases[i];
  }
}

}  // namespace
}  // namespace qv
