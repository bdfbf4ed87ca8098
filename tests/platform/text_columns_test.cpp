// Help text wrapped to a terminal's width: where continued lines start, and the columns of
// UTF-8 text.
#include "platform/text_columns.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// The width of 36 is inclusive: the option's help starts at column 14 and "answer the question of"
// adds 22, so that line is exactly full. The usage line breaks earlier than it must: its first
// form takes 33 columns and " |" would still fit, but the bar opens the next line.
TEST(TextColumnsTest, LongLinesWrapUnderWhatTheyContinue) {
  const struct {
    const char* name;
    const char* text;
    const char* wrapped;
  } cases[] = {
      {"short lines stay", "a b\n\n  c  d\n", "a b\n\n  c  d\n"},
      {"an option's help continues under its column",
       "  -y, --yes   answer the question of the older version with yes",
       "  -y, --yes   answer the question of\n              the older version with\n"
       "              yes"},
      {"a paragraph's rest runs on into its next line",
       "Aufruf eines Geräts mit Namen oder eine\nMAC-Adresse.",
       "Aufruf eines Geräts mit Namen oder\neine MAC-Adresse."},
      {"a usage of two forms breaks before the bar",
       "Usage: tool upgrade DEVICE [FILE] | upgrade --all",
       "Usage: tool upgrade DEVICE [FILE]\n       | upgrade --all"},
      {"a word longer than the room stays whole", "x abcdefghijklmnopqrstuvwxyzabcdefghij y",
       "x\nabcdefghijklmnopqrstuvwxyzabcdefghij\ny"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WrapLines(c.text, 36), c.wrapped) << c.name;
  }
  // The umlaut takes two bytes in UTF-8 but one column, so six bytes count as 5.
  EXPECT_EQ(TextColumns("Gerät"), 5u);
}

}  // namespace
}  // namespace qv
