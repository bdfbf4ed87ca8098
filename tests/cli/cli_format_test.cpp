// quorvel-cli's output pieces: the progress line in and out of a terminal, the bar, the
// countdown, the JSON documents, and the permission message.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/binding.h"
#include "cli/json.h"
#include "cli/progress.h"
#include "tests/cli/json_reader.h"

namespace qv::cli {
namespace {

using test::Json;
using test::ParseJson;

TEST(StatusLineTest, PlainLinesOnlyWhenTheTextChanges) {
  std::ostringstream out;
  {
    StatusLine line(out, /*terminal=*/false);
    for (const char* t : {"a 1 %", "a 1 %", "a 2 %", "b 2 %"}) line.Show(t);
    line.End();
    line.Show("a 2 %");  // after End the same text is new again
  }
  EXPECT_EQ(out.str(), "a 1 %\na 2 %\nb 2 %\na 2 %\n");
  EXPECT_EQ(out.str().find('\r'), std::string::npos);
}

TEST(StatusLineTest, TerminalRedrawsInPlaceAndClearsALongerText) {
  std::ostringstream out;
  StatusLine line(out, /*terminal=*/true);
  line.Show("Searching 12 s");
  line.Show("Searching 12 s");  // already on show: not drawn again
  line.Show("Done");
  line.End();
  line.End();         // a second End adds nothing
  line.Show("Done");  // after End the line is gone, so the same text is drawn
  EXPECT_EQ(out.str(), "\rSearching 12 s\rDone          \rDone\n\rDone");
}

TEST(ProgressTextTest, BarIsClampedAndProportional) {
  const struct {
    int pos;
    std::string bar;
  } cases[] = {
      {-5, "[..........]"}, {0, "[..........]"},   {9, "[..........]"},
      {55, "[#####.....]"}, {100, "[##########]"}, {250, "[##########]"},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressBar(c.pos, 10), c.bar) << c.pos;
}

TEST(ProgressTextTest, CountdownRunsFromTwelveAndStopsAtZero) {
  EXPECT_NE(SearchCountdownText(0).find(" 12 s left"), std::string::npos);
  EXPECT_NE(SearchCountdownText(6).find(" 6 s left"), std::string::npos);
  EXPECT_NE(SearchCountdownText(40).find(" 0 s left"), std::string::npos);
  EXPECT_NE(IdentityWaitText("ZK000001", 3).find("ZK000001... 3 s"), std::string::npos);
}

TEST(ProgressTextTest, DisplayShowsTheEnginesStatusBarAndPercent) {
  std::ostringstream out;
  StatusLine line(out, false);
  CliProgressDisplay display(line);
  display.m_strStatus = "Aggiornamento in corso...";
  display.m_strPercent = "50 %";
  display.SetPosition(50);
  display.UpdateData();
  EXPECT_EQ(out.str(), "Aggiornamento in corso... [###############...............] 50 %\n");
}

TEST(JsonDocumentTest, DevicesCarryNameMacAndTheirTypeField) {
  for (uint16_t mode : {uint16_t{0}, uint16_t{1}}) {
    std::optional<Json> doc = ParseJson(DevicesJson({"02123456789A", "ZK00A0B1"}, mode));
    ASSERT_TRUE(doc);
    const std::string type = mode == 0 ? "0x0000" : "0x8888";
    EXPECT_EQ(doc->At("type").str, type);
    ASSERT_EQ(doc->At("devices").items.size(), 2u);
    EXPECT_EQ(doc->At("devices")[0].At("mac").str, "02:12:34:56:78:9a");
    EXPECT_EQ(doc->At("devices")[1].At("name").str, "ZK00A0B1");
    EXPECT_EQ(doc->At("devices")[1].At("mac").str, "0a:4d:71:00:a0:b1");
    EXPECT_EQ(doc->At("devices")[1].At("type").str, type);
  }
  std::optional<Json> none = ParseJson(DevicesJson({}, 1));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->At("devices").kind, Json::kArray);
  EXPECT_TRUE(none->At("devices").items.empty());
}

TEST(JsonDocumentTest, RecordFieldsUnderTheirNamesAsTheLinesShowThem) {
  IdentityRecord rec;
  rec.Bytes(kVersion)[0] = 0x02;
  rec.Bytes(kVersion)[1] = 0x01;
  rec.Bytes(kCodeSegment)[0] = 0x00;
  rec.Bytes(kCodeSegment)[1] = 0x10;
  rec.Bytes(kCodeSize)[1] = 0x01;
  const char text[] = "AB\"\\\x01\xE9";  // quote, backslash, a control and a high byte
  for (size_t i = 0; i < sizeof text - 1; ++i) rec.Bytes(kIdText)[i] = uint8_t(text[i]);
  std::optional<Json> doc = ParseJson(DeviceIdentityJson("ZK000001", rec));
  ASSERT_TRUE(doc);
  const Json& id = doc->At("identity");
  EXPECT_EQ(id.At("version").str, "0201");
  EXPECT_EQ(id.At("codeSegment").str, "1000");
  EXPECT_EQ(id.At("codeSize").number, 256);
  EXPECT_EQ(id.At("boardCode").str, "000000000000");
  EXPECT_EQ(id.At("idText").str, "4142225C01E9000000000000");
  EXPECT_EQ(id.At("idTextString").str, std::string(text));
  for (const char* f :
       {"pidVersion", "downloadControl", "reserved", "hwVersion", "productId", "productMask",
        "protocolId", "protocolMask", "functionId", "functionMask"}) {
    EXPECT_EQ(id.At(f).kind, Json::kString) << f;
  }
  EXPECT_EQ(doc->At("mac").str, "0a:4d:71:00:00:01");
}

TEST(JsonDocumentTest, UpgradeOutcomeAndMatchWithoutImage) {
  UpgradeReport r;
  r.device = "ZK000001";
  r.file = "a.bin";
  r.outcome = "failed";
  r.message = "line 1\nline 2";
  r.result = 5;
  r.framesSent = 7;
  r.seconds = 1.25;
  std::optional<Json> doc = ParseJson(UpgradeJson(r));
  ASSERT_TRUE(doc);
  EXPECT_FALSE(doc->At("ok").boolean);
  EXPECT_EQ(doc->At("result").number, 5);
  EXPECT_EQ(doc->At("framesSent").number, 7);
  EXPECT_DOUBLE_EQ(doc->At("seconds").number, 1.25);
  EXPECT_EQ(doc->At("message").str, "line 1\nline 2");

  std::optional<Json> match = ParseJson(MatchJson("ZK000001", "0105", std::nullopt, "None"));
  ASSERT_TRUE(match);
  EXPECT_EQ(match->At("file").kind, Json::kNull);
  EXPECT_TRUE(match->Has("file"));
  EXPECT_EQ(match->At("imageVersion").str, "None");
}

TEST(PermissionTest, RefusedOpensAreRecognisedAndTheCureNamed) {
  const struct {
    const char* text;
    bool permission;
  } cases[] = {
      {"eth0: You don't have permission to perform this capture on that device "
       "(socket: Operation not permitted)",
       true},
      {"socket: Operation not permitted", true},
      {"open failed: EPERM", true},
      {"eth9: No such device exists (SIOCGIFHWADDR: No such device)", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPermissionError(c.text), c.permission) << c.text;
  const std::string m = PermissionMessage("eth0", "/usr/bin/quorvel-cli");
  EXPECT_EQ(m.find('\n'), std::string::npos);
  EXPECT_NE(m.find("eth0"), std::string::npos);
  EXPECT_NE(m.find("setcap cap_net_raw,cap_net_admin=eip /usr/bin/quorvel-cli"), std::string::npos);
}

}  // namespace
}  // namespace qv::cli
