// The texts quorvel-cli writes, marked for the catalogue `quorvel`. A text that a person
// reads and a program may read too (a reason goes to standard error and into the "error" of
// --json) is a Text: `c` as written, which documents keep in every locale, and `shown`, in
// the user's language. Plain functions; any thread once the catalogue is chosen.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/i18n.h"
#include "platform/terminal_text.h"

// A text shown and never read by a program: translated where it is written.
#define _(text) ::qv::Translate(text)

namespace qv::cli {

struct Text {
  std::string c;      // as written: the untranslated text
  std::string shown;  // in the user's language
  bool empty() const { return c.empty(); }
};

// What goes into a text: a name, a path, a number or a system's text, the same in every
// language; or a Text, each rendering into its own. A name or a path may come from a
// device, an image or another user: it is shown with its control characters escaped
// (platform/terminal_text.h), one field that no line end of its own can split, and kept as
// it is for the documents.
struct TextArg {
  TextArg(std::string s) : c(s), shown(TerminalText(s)) {}  // NOLINT: names are the usual case
  TextArg(const char* s) : c(s), shown(TerminalText(s)) {}  // NOLINT
  TextArg(const Text& t) : c(t.c), shown(t.shown) {}        // NOLINT
  std::string c, shown;
};

// `msgid` ("%s" or "%N$s" for each argument, "%%" for "%"), filled in twice: as written and
// as the catalogue gives it.
Text Tr(const char* msgid, std::initializer_list<TextArg> args = {});
// As Tr, with the form for the count `n` (its figure one of `args`, as the caller places it).
Text TrN(const char* one, const char* many, unsigned long n,
         std::initializer_list<TextArg> args = {});
// A text that no catalogue holds (a name, a system's text, one line): the same in both, its
// control characters escaped where shown.
Text Verbatim(const std::string& s);

// "HEAD: TEXT", HEAD (a name, a path) the same in both, escaped where shown.
Text Prefixed(const std::string& head, const Text& text);
// "quorvel-cli: TEXT": the tool's own line.
Text ToolLine(const Text& text);

}  // namespace qv::cli
