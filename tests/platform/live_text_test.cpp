// A live text: the counts are read when it is filled, in the form each asks for, and a mark
// is replaced only where a JSON writer put it as a value.
#include "platform/live_text.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace qv {
namespace {

TEST(LiveTextTest, CountsAreReadWhenTheTextIsFilled) {
  std::atomic<int64_t> n{0};
  const std::string marked = "{\"a\":\"\\u0001L0\\u0001\",\"b\":\"x\"}";
  struct Case {
    LiveText::Form form;
    int64_t value;
    const char* shown;
  };
  const Case cases[] = {
      {LiveText::Form::kNumber, 0, "0"},
      {LiveText::Form::kNumber, 1234567890123, "1234567890123"},
      {LiveText::Form::kNumber, -7, "-7"},
      {LiveText::Form::kNumberOrNull, -1, "null"},
      {LiveText::Form::kNumberOrNull, 42, "42"},
      {LiveText::Form::kMillisAsSeconds, 2041, "2.041"},
      {LiveText::Form::kMillisAsSeconds, 2500, "2.5"},
      {LiveText::Form::kMillisAsSeconds, 3000, "3.0"},
      {LiveText::Form::kMillisAsSeconds, 21, "0.021"},
      {LiveText::Form::kChoice, 1, "\"write\""},
      {LiveText::Form::kChoice, 9, "\"start\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    const LiveText text = LiveText::FromMarked(marked, {{&n, c.form, {"\"start\"", "\"write\""}}});
    n = c.value;
    EXPECT_EQ(text.Now(), std::string("{\"a\":") + c.shown + ",\"b\":\"x\"}");
  }
}

TEST(LiveTextTest, OnlyAValueThatIsAWholeMarkIsReplaced) {
  std::atomic<int64_t> n{5};
  const std::vector<LiveText::Count> counts{{&n, LiveText::Form::kNumber, {}}};
  for (const std::string& text : {
           std::string("{\"a\":\"p\\u0001L0\\u0001\"}"),  // inside a longer value
           std::string("{\"a\":\"\\u0001L1\\u0001\"}"),   // a mark of no count
           std::string("{\"a\\u0001L0\\u0001\":1}"),      // a key
       }) {
    EXPECT_EQ(LiveText::FromMarked(text, counts).Now(), text);
  }
  LiveText joined("[");
  joined.Append(LiveText::FromMarked("{\"a\":\"\\u0001L0\\u0001\"}", counts));
  joined.Append(",2]");
  EXPECT_EQ(joined.Now(), "[{\"a\":5},2]");
  char room[4];
  EXPECT_EQ(joined.Fill(room, sizeof room), 4u) << "cut at its room";
  EXPECT_EQ(LiveText::Mark(3), "\x01L3\x01");
}

}  // namespace
}  // namespace qv
