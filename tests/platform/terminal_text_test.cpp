#include "platform/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

TEST(TerminalTextTest, ControlsAndBrokenBytesAreShownNeverSent) {
  const struct {
    std::string in;
    std::string field;  // TerminalText
    std::string lines;  // TerminalLines
  } cases[] = {
      {"VELTRA R100", "VELTRA R100", "VELTRA R100"},
      {"\x1b[31mred", "\\x1b[31mred", "\\x1b[31mred"},
      {"\x1b[2J", "\\x1b[2J", "\\x1b[2J"},
      {"a\xc2\x9b[m", "a\\xc2\\x9b[m", "a\\xc2\\x9b[m"},  // the 8-bit CSI, U+009B
      {"a\x9b[m", "a\\x9b[m", "a\\x9b[m"},                // the same as a lone byte
      // The first C1 control, the last, and the first character after them.
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0", "\\xc2\\x80\\xc2\\x9f\xc2\xa0"},
      {"bell\a", "bell\\x07", "bell\\x07"},
      {"del\x7f", "del\\x7f", "del\\x7f"},
      {std::string("nul\0end", 7), "nul\\x00end", "nul\\x00end"},
      {"one\ntwo\r", "one\\x0atwo\\x0d", "one\ntwo\\x0d"},
      {"col\tumn", "col\\x09umn", "col\\x09umn"},
      {"Größe é ñ 日本 😀", "Größe é ñ 日本 😀", "Größe é ñ 日本 😀"},
      {"C:\\images\\a.bin", "C:\\images\\a.bin", "C:\\images\\a.bin"},
      // Not UTF-8: a Latin-1 byte, a cut sequence, overlong forms, a surrogate, above
      // U+10FFFF, a stray continuation byte; each bad byte on its own.
      {"caf\xe9", "caf\\xe9", "caf\\xe9"},
      {"\xe6\x97", "\\xe6\\x97", "\\xe6\\x97"},
      {"\xc0\x9b\xe0\x80\x9b", "\\xc0\\x9b\\xe0\\x80\\x9b", "\\xc0\\x9b\\xe0\\x80\\x9b"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80\xff", "\\xf4\\x90\\x80\\x80\\xff", "\\xf4\\x90\\x80\\x80\\xff"},
      {"\xbfz", "\\xbfz", "\\xbfz"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TerminalText(c.in), c.field) << c.in;
    EXPECT_EQ(TerminalLines(c.in), c.lines) << c.in;
    // What was escaped once stays as it is.
    EXPECT_EQ(TerminalText(c.field), c.field) << c.in;
  }
}

}  // namespace
}  // namespace qv
