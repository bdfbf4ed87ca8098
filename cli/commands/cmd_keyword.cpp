// quorvel-cli keyword [WORD]: show the configured key word, or set it as the key word
// dialog's OK does.
#include <ostream>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "image/keyword.h"
#include "platform/terminal_text.h"

namespace qv::cli {
namespace {

// Declared first because kKeyword stores its address and the body names kKeyword in its usage
// error.
int RunKeyword(const Invocation& inv);

const Command kKeyword{
    "keyword", "keyword [WORD]", N_("print the key word in force, or set it"),
    N_("Images are recognised by a key word of seven characters written before and after\n"
       "their header. Without WORD prints the key word in force: the one in the key word file\n"
       "(\"Version.txt\" in any case) of the working directory, or the default when there is\n"
       "none. With WORD, which must be exactly seven characters, makes it the key word and\n"
       "stores exactly those seven bytes in the key word file (created as \"version.txt\" when\n"
       "none exists). Put \"--\" before a WORD that begins with \"-\".\n"),
    RunKeyword};

int RunKeyword(const Invocation& inv) {
  if (inv.args.size() > 1) return UsageError(inv, kKeyword, Tr("expected at most one WORD"));
  if (inv.args.empty()) {
    // Printing uses the word already loaded into the invocation; the key word file is not read
    // again here.
    const std::string word = KeywordText(inv.keyword);
    if (inv.options.json) {
      WriteDocument(inv, Json{{"ok", true}, {"keyword", word}});
    } else {
      inv.out << TerminalText(word) << '\n';  // the folder's file: anyone's bytes
    }
    return kExitOk;
  }
  // A copy, because inv is const and StoreKeyword needs a Keyword it can take as its own argument.
  // inv.keyword therefore keeps the old word for the rest of this run.
  Keyword stored = inv.keyword;
  // The dot is the working directory, which main() has already changed to. A wrong length counts
  // as bad input, while a file that cannot be written is a failure of the tool.
  switch (StoreKeyword(".", inv.args[0], stored)) {
    case KeywordStore::kBadLength:
      return Failure(inv, kExitBadInput, Tr(kKeywordLengthMessage));
    case KeywordStore::kWriteFailed:
      return ToolFailure(inv, Prefixed("keyword", Tr("cannot write the key word file")));
    case KeywordStore::kStored:
      break;
  }
  // Reached only once the word is stored. Without --json success prints nothing, and the status
  // alone reports it.
  if (inv.options.json) WriteDocument(inv, Json{{"ok", true}, {"keyword", inv.args[0]}});
  return kExitOk;
}

}  // namespace

const Command& KeywordCommand() { return kKeyword; }

}  // namespace qv::cli
