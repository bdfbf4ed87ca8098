/*
 * Builds each Text as a pair, the untranslated form and the one for the user, from the same
 * arguments.
 */
#include "cli/output/text.h"

#include <vector>

#include "cli/cli_common.h"

namespace qv::cli {
namespace {

Text Fill(const char* c, const char* shown, std::initializer_list<TextArg> args) {
  std::vector<std::string> cArgs, shownArgs;
  for (const TextArg& a : args) {
    cArgs.push_back(a.c);
    shownArgs.push_back(a.shown);
  }
  return {FillIn(c, cArgs), FillIn(shown, shownArgs)};
}

}  // namespace

Text Tr(const char* msgid, std::initializer_list<TextArg> args) {
  if (msgid == nullptr) return {};
  return Fill(msgid, Translate(msgid), args);
}

Text TrN(const char* one, const char* many, unsigned long n, std::initializer_list<TextArg> args) {
  // The untranslated form follows the English rule (0 takes `many`), while the catalogue chooses
  // its own form by `n`.
  return Fill(n == 1 ? one : many, TranslatePlural(one, many, n), args);
}

// Skips FillIn, so a "%" in `s` is no placeholder.
Text Verbatim(const std::string& s) { return {s, TerminalText(s)}; }

// Only `head` is escaped here; `text` already carries its shown form.
Text Prefixed(const std::string& head, const Text& text) {
  return {head + ": " + text.c, TerminalText(head) + ": " + text.shown};
}

Text ToolLine(const Text& text) { return Prefixed(kToolName, text); }

}  // namespace qv::cli
