// quorvel-cli keyword [WORD]: show the configured key word, or set it as the key word
// dialog's OK does.
#include <ostream>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "image/keyword.h"

namespace qv::cli {
namespace {

int RunKeyword(const Invocation& inv);

const Command kKeyword{
    "keyword", "keyword [WORD]", "print the configured key word, or set it",
    "Without WORD prints the configured key word as loaded at start from the key word file\n"
    "(\"Version.txt\" in any case) of the working directory, or the default when there is\n"
    "none. With WORD, which must be exactly seven characters, makes it the key word and\n"
    "stores exactly those seven bytes in the key word file (created as \"version.txt\" when\n"
    "none exists). Put \"--\" before a WORD that begins with \"-\".\n",
    RunKeyword};
const CommandRegistrar kRegisterKeyword(kKeyword);

int RunKeyword(const Invocation& inv) {
  if (inv.args.size() > 1) return UsageError(inv, kKeyword, "expected at most one WORD");
  if (inv.args.empty()) {
    // Reads the key word already in force; the key word file is not opened here.
    const std::string word = KeywordText(ConfiguredKeyword());
    if (inv.options.json) {
      inv.out << JsonObject().Add("keyword", word).Text() << '\n';
    } else {
      inv.out << word << '\n';
    }
    return kExitOk;
  }
  // "." is the working directory. The length is not checked here but comes back as kBadLength, so
  // the rule stays in StoreKeyword. Both failures return from inside the switch; only kStored goes
  // on below it.
  switch (StoreKeyword(".", inv.args[0])) {
    case KeywordStore::kBadLength:
      return Fail(inv.err, kKeywordLengthMessage);
    case KeywordStore::kWriteFailed:
      return Fail(inv.err, std::string(kToolName) + " keyword: cannot write the key word file");
    case KeywordStore::kStored:
      break;
  }
  // Setting a word prints nothing in plain mode, so status 0 is the only sign of success; with
  // --json the new word is echoed in the same form as when it is shown.
  if (inv.options.json) inv.out << JsonObject().Add("keyword", inv.args[0]).Text() << '\n';
  return kExitOk;
}

}  // namespace
}  // namespace qv::cli
