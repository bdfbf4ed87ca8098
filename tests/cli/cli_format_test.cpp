// quorvel-cli's pieces: the command line, DEVICE words, the wait lines in and out of a
// terminal, the one progress figure over an upgrade and its views, the JSON documents, the
// read-back's verdict and the permission message.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/options/options.h"
#include "cli/output/json.h"
#include "cli/progress/progress.h"
#include "cli/progress/upgrade_progress.h"
#include "cli/upgrade/older_question.h"
#include "cli/upgrade/read_back.h"
#include "cli/upgrade/session_displays.h"
#include "cli/upgrade/verbose_notices.h"
#include "cli/wire/binding.h"
#include "cli/wire/device_ops.h"
#include "net/adapter_enum.h"
#include "tests/cli/json_reader.h"

namespace qv::cli {
namespace {

using test::ParseJson;

// Runs the parser on words as main would receive them, with the program name put first. The
// message is copied to error on success as well, so a caller should look at the returned optional
// to learn whether parsing worked.
std::optional<ParsedCommandLine> Parse(std::vector<std::string> words, std::string& error) {
  words.insert(words.begin(), "quorvel-cli");
  std::vector<const char*> argv;
  // The pointers refer to the strings inside words, so words must not change after this loop; that
  // is why the program name goes in before it.
  for (const std::string& w : words) argv.push_back(w.c_str());
  Text text;
  auto p = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), text);
  error = text.c;
  return p;
}

// Covers the forms an option can take: a short one between arguments, a value after = or as the
// next word, and two short ones joined as -qv. After -- the word -x is a plain argument.
TEST(OptionsTest, OptionsStandAnywhereAndDashDashEndsThem) {
  std::string error;
  auto p = Parse(
      {"upgrade", "-y", "ZK000001", "--jobs=4", "a.bin", "--progress", "json", "-qv", "--", "-x"},
      error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->command, "upgrade");
  // The command word is kept apart, and the rest stay in the order typed.
  EXPECT_EQ(p->args, (std::vector<std::string>{"ZK000001", "a.bin", "-x"}));
  EXPECT_TRUE(p->options.yes);
  EXPECT_EQ(p->options.jobs, 4u);
  EXPECT_TRUE(p->options.quiet && p->options.verbose);
  EXPECT_EQ(p->options.progress, ProgressMode::kNone);  // -q wins over --progress
}

TEST(OptionsTest, BadOptionsAndValuesAreOneLineEach) {
  // A short option is reported under its long name: -C gives a message about --directory. --jobs 0
  // is a number but below the minimum, so its message differs from that for a word such as many.
  const struct {
    std::vector<std::string> words;
    std::string error;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"-Z"}, "unknown option '-Z'"},
      {{"--json=1"}, "option --json takes no value"},
      {{"-C"}, "option --directory needs a value"},
      {{"--pace-ms", "fast"}, "option --pace-ms needs a number"},
      {{"--jobs", "0"}, "option --jobs needs a number of sessions from 1"},
      {{"--jobs=many"}, "option --jobs needs a number"},
      {{"--progress=bars"}, "option --progress takes auto, lines, json or none"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.words, error)) << c.words[0];
    // Only the start is compared, so a message may go on with more detail, but the next check
    // holds it to one line.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

TEST(DeviceWordTest, NamesAndMacsInEverySpellingGiveTheListName) {
  // A MAC that starts with 0a:4d:71 becomes ZK and its last three bytes. One with another start
  // keeps all twelve digits: 02:12:34:56:78:9a gives 02123456789A. Letters come out as capitals in
  // both.
  const struct {
    const char* word;
    const char* name;  // "" for refused
  } cases[] = {
      {"ZK000010", "ZK000010"},
      {"ZK00a0b1", "ZK00A0B1"},
      {"0a:4d:71:00:00:01", "ZK000001"},
      {"0A-4D-71-00-00-01", "ZK000001"},
      {"0a:4D:71:00:00:01", "ZK000001"},
      {"0A4D71000001", "ZK000001"},
      {"02:12:34:56:78:9a", "02123456789A"},
      {"zk000001", "ZK000001"},
      {"Zk00a0b1", "ZK00A0B1"},
      {"ZK00001", ""},
      {"0A4D7100000G", ""},
      {"0a:4d:71:00:00", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // value_or turns a refused word into the empty string, so refusals and accepted words are
    // checked by one comparison.
    EXPECT_EQ(ParseDevice(c.word).value_or(""), c.name) << c.word;
  }
}

TEST(StatusLineTest, PlainLinesOnlyWhenTheTextChanges) {
  std::ostringstream out;
  {
    // The inner scope ends the StatusLine before the text is compared, so anything its destructor
    // wrote would show up in the result.
    StatusLine line(out, /*terminal=*/false);
    for (const char* t : {"a 1 %", "a 1 %", "a 2 %", "b 2 %"}) line.Show(t);
    line.End();
    // End forgets the last text. Without that, a new wait that opens with the same words would
    // print nothing.
    line.Show("a 2 %");  // after End the same text is new again
    line.Clear();        // nothing to wipe off a pipe
  }
  EXPECT_EQ(out.str(), "a 1 %\na 2 %\nb 2 %\na 2 %\n");
}

TEST(StatusLineTest, TerminalRedrawsInPlaceAndClearWipesTheLine) {
  std::ostringstream out;
  StatusLine line(out, /*terminal=*/true);
  line.Show("Searching 12 s");
  line.Show("Searching 12 s");  // already on show: not drawn again
  // A shorter text has to cover the longer one before it: Done is padded with ten spaces to the 14
  // characters of Searching 12 s, then written once more so the cursor stands right behind the
  // word.
  line.Show("Done");
  line.End();
  line.End();  // a second End adds nothing
  line.Show("Wait");
  // Clear overwrites the four characters of Wait with spaces and returns to the first column,
  // leaving no newline, so the next output starts on the same line.
  line.Clear();
  EXPECT_EQ(out.str(), "\rSearching 12 s\rDone          \rDone\n\rWait\r    \r");

  // A line wider than the terminal is cut short of its last column, so it stays in place.
  std::ostringstream narrow;
  // Ten columns leave nine for text. The first string is cut to ZK000001 and its space; ZK00 60 %
  // has exactly nine characters and stays whole.
  StatusLine cut(narrow, /*terminal=*/true, /*columns=*/10);
  cut.Show("ZK000001 [#####.....] 50 %");
  cut.Show("ZK00 60 %");
  EXPECT_EQ(narrow.str(), "\rZK000001 \rZK00 60 %");
}

TEST(OlderQuestionTest, NamesBothVersionsOfEachDeviceInOneLanguage) {
  // Each entry gives the device, the version it runs and the version in the image, in that order.
  // The single-device question leaves the name out; the one for two devices gives each its own
  // line.
  EXPECT_EQ(OlderQuestionText({{"ZK000001", "0201", "0105"}}, true),
            "The image's version 0105 is older than the version 0201 the device runs. Upgrade "
            "anyway? [y/N] ");
  EXPECT_EQ(OlderQuestionText({{"ZK000001", "0201", "0105"}, {"ZK000002", "0300", "0200"}}, false),
            "These devices' images are older than the versions they run:\n"
            "  ZK000001: runs 0201, image 0105\n"
            "  ZK000002: runs 0300, image 0200\n"
            "Upgrade them anyway? [y/N] ");
}

TEST(BoardLineTest, ADeviceThatEndsEarlyIsNamedOnceOnItsLine) {
  // The device's name is taken out because the board line already starts with it. Where the two
  // texts of a pair differ, the second is shown: None and x give None: x, and upgrade: ZK000001:
  // refused gives upgrade: refused.
  const struct {
    UnitEnd end;
    const char* line;
  } cases[] = {
      {{0, {"ZK000001 already runs 0300", "ZK000001 already runs 0300"}, {}}, "already runs 0300"},
      {{1, {"None", "None"}, {"no image in the folder suits ZK000001", "x"}}, "None: x"},
      {{1, {}, {"upgrade: ZK000001: the older image was refused", "upgrade: ZK000001: refused"}},
       "upgrade: refused"},
      {{1, {"Access Target Error!", "Access Target Error!"}, {}}, "Access Target Error!"},
  };
  for (const auto& c : cases) EXPECT_EQ(BoardEndText("ZK000001", c.end), c.line);
}

TEST(ProgressTextTest, CountdownTellsEachRoundOfTheSearch) {
  // The argument is the number of seconds gone. Second 6 still belongs to the first round with 0
  // left, and second 7 is one second into the next, with 5 left.
  EXPECT_NE(SearchCountdownText(0).find("0x0000: 6 s left"), std::string::npos);
  EXPECT_NE(SearchCountdownText(6).find("0x0000: 0 s left"), std::string::npos);
  EXPECT_NE(SearchCountdownText(7).find("0x8888: 5 s left"), std::string::npos);
  // A search that runs past both rounds stays at 0 and does not go negative.
  EXPECT_NE(SearchCountdownText(40).find("0x8888: 0 s left"), std::string::npos);
  EXPECT_NE(IdentityWaitText("ZK000001", 3).find("ZK000001... 3 of 60 s"), std::string::npos);
  // The wait is held at its limit too, so 75 seconds reads as 60 of 60.
  EXPECT_NE(IdentityWaitText("ZK000001", 75).find("... 60 of 60 s"), std::string::npos);
  // The percentage is held within 0 to 100 before cells are counted, and part of a cell is left
  // empty: 55 % of ten cells is 5.5 and fills five.
  EXPECT_EQ(ProgressBar(-5, 10), "[..........]");
  EXPECT_EQ(ProgressBar(55, 10), "[#####.....]");
  EXPECT_EQ(ProgressBar(250, 10), "[##########]");
  // A board line never wraps: cut short of the last column, never inside a character.
  EXPECT_EQ(FitToColumns("ZK000001  done", 80), "ZK000001  done");
  EXPECT_EQ(FitToColumns("abcdef", 5), "abcd");
  // A character takes one column, its bytes however many.
  EXPECT_EQ(FitToColumns("abc\xC3\xA8"
                         "def",
                         5),
            "abc\xC3\xA8");
}

// Records every figure a display shows.
class RecordingView : public ProgressView {
 public:
  // The figure is copied, so a test can look back over the whole run after the display has moved
  // on.
  void Show(const ProgressFigure& f) override { shown.push_back(f); }
  // The final figure is kept apart from shown, so a test can tell how many times the display was
  // redrawn during the session.
  void Finish(const ProgressFigure& f, bool done) override {
    last = f;
    finishedDone = done;
  }
  std::vector<ProgressFigure> shown;
  ProgressFigure last;
  bool finishedDone = false;
};

// What the engine reports for an image of `blocks` blocks of 512 bytes, in its order: the
// first write (the erase), each further write, the first verify (still at the writes'
// figure), each further verify, the reset and the done.
void PlayEngine(ProgressDisplay& d, int blocks) {
  const uint32_t n = static_cast<uint32_t>(blocks), size = n * 512;
  for (TransferPhase phase : {TransferPhase::kWriting, TransferPhase::kVerifying}) {
    // A report counts the blocks finished before it, so k starts at 0 in both phases. Two blocks
    // give 0 and 512 bytes for the writes, the same for the verifies, then the reset and the done
    // at 1024: 2n + 2 reports in all.
    for (uint32_t k = 0; k < n; ++k) d.ShowProgress({phase, k, n, k * 512, size});
  }
  d.ShowProgress({TransferPhase::kResetting, n, n, size, size});
  d.ShowProgress({TransferPhase::kDone, n, n, size, size});
}

TEST(UpgradeProgressTest, OneFigureRisesOverWritesAndVerifiesTo100AtTheReset) {
  // One block is the smallest case: each phase then has a single report, at 0 bytes, and the
  // figure still may not fall or miss its end.
  for (int blocks : {1, 2, 32, 128}) {
    SCOPED_TRACE(blocks);
    RecordingView view;
    double now = 0;
    // The clock moves 0.1 s each time it is read, so the run has passing time without waiting. now
    // and view are declared first because p refers to both until it is destroyed.
    UpgradeProgress p(static_cast<uint64_t>(blocks) * 512, view, [&now] { return now += 0.1; });
    PlayEngine(p, blocks);
    p.Finish(true);
    ASSERT_FALSE(view.shown.empty());
    for (size_t i = 1; i < view.shown.size(); ++i) {
      EXPECT_GE(view.shown[i].percent, view.shown[i - 1].percent) << i;
      EXPECT_GE(view.shown[i].done, view.shown[i - 1].done) << i;
    }
    for (const ProgressFigure& f : view.shown) {
      // The total is twice the image, since each byte is written once and verified once.
      EXPECT_EQ(f.total, 2u * blocks * 512);
      // The bytes shown are the image's own of the phase: the writes', then the verifies'.
      EXPECT_EQ(f.imageBytes, blocks * 512u);
      // From the verify on, the writes' share is subtracted. With two blocks and one verified,
      // done is 1536 and phaseBytes 512. The comparison relies on the phases after the verify
      // having higher enum values.
      EXPECT_EQ(f.phaseBytes,
                f.phase >= TransferPhase::kVerifying ? f.done - f.imageBytes : f.done);
      // The doubled total serves the percentage only and must not appear in the line the user
      // reads.
      EXPECT_EQ(BarLineText(f).find(" of " + ByteCount(f.total)), std::string::npos);
      // At the reset all bytes are counted, but the figure is held at 99 until the engine reports
      // the done.
      if (f.phase != TransferPhase::kDone) {
        EXPECT_LE(f.percent, 99);
      }
      if (f.phase == TransferPhase::kVerifying) {
        EXPECT_GE(f.percent, 50);  // the writes count
      }
    }
    EXPECT_EQ(view.shown.back().phase, TransferPhase::kDone);
    EXPECT_EQ(view.last.percent, 100);
    EXPECT_EQ(view.last.done, view.last.total);
    EXPECT_TRUE(view.finishedDone);
  }
}

TEST(UpgradeProgressTest, AFailedSessionStopsShortAndRateAndTimeLeftFollowTheClock) {
  RecordingView view;
  double now = 100;
  UpgradeProgress p(64 * 512, view, [&now] { return now; });
  // No time has passed at the first report, so there is no rate to give and it stays 0.
  p.ShowProgress({TransferPhase::kWriting, 16, 64, 16 * 512, 64 * 512});  // the clock starts
  EXPECT_EQ(view.shown.back().bytesPerSecond, 0);
  now = 102;
  p.ShowProgress({TransferPhase::kWriting, 32, 64, 32 * 512, 64 * 512});
  // f refers to an element of view.shown. Another Show may move the vector's storage, so f must
  // not be used after one.
  const ProgressFigure& f = view.shown.back();
  EXPECT_EQ(f.done, 16u * 1024);  // half the image written
  // 16 KiB of the doubled total of 64 KiB is 25 %. Those 16 KiB took 2 s, which gives 8 KiB/s, and
  // the 48 KiB still to go need 6 s at that rate.
  EXPECT_EQ(f.percent, 25);
  EXPECT_DOUBLE_EQ(f.bytesPerSecond, 8 * 1024);
  EXPECT_DOUBLE_EQ(f.secondsLeft, 6);
  EXPECT_EQ(f.phaseBytes, 16u * 1024);  // the image's own bytes, not twice them
  EXPECT_NE(BarLineText(f).find("25 %  written 16.0 of 32.0 KiB, 8.0 KiB/s, 6 s left"),
            std::string::npos)
      << BarLineText(f);
  p.ShowProgress({TransferPhase::kFailed, 32, 64, 32 * 512, 64 * 512});
  EXPECT_EQ(view.shown.size(), 2u) << "a failure shows nothing";
  p.Finish(false);
  // Finish keeps the last percentage reached when the session failed and does not raise it to 100.
  EXPECT_EQ(view.last.percent, 25);
  EXPECT_FALSE(view.finishedDone);
}

// On a narrow terminal the bar narrows first; then the rate, the total and the time left
// go, least useful first, and the line is never cut while a part can go instead.
TEST(UpgradeProgressTest, TheBarLineGivesUpItsLeastUsefulPartsToFitTheTerminal) {
  ProgressFigure f;
  f.phase = TransferPhase::kWriting;
  f.label = "Aggiornamento in corso...";
  // 149.5 KiB, chosen with the total and the rate so that each printed number has one exact
  // decimal. At 29 % the bar of 30 cells fills 8.7, shown as 8.
  f.phaseBytes = 149 * 1024 + 512;
  f.imageBytes = 256 * 1024;
  f.percent = 29;
  f.bytesPerSecond = 2.4 * 1024;
  f.secondsLeft = 97;
  const std::string whole = BarLineText(f);
  EXPECT_EQ(whole,
            "Aggiornamento in corso... [########......................] 29 %  written 149.5 of "
            "256.0 KiB, 2.4 KiB/s, 97 s left");
  // The 50-column line has 49 characters and just fits. A ten-cell bar adds 13, making 62: too
  // long for 60 columns, fine for 70. The time left adds 11 more, making 73, which needs the 80.
  const struct {
    size_t columns;
    const char* line;
  } cases[] = {
      {200, nullptr},  // the whole line
      {100,
       "Aggiornamento in corso... [####............] 29 %  written 149.5 of 256.0 KiB, "
       "2.4 KiB/s, 97 s left"},
      {80, "Aggiornamento in corso... [##........] 29 %  written 149.5 KiB, 97 s left"},
      {70, "Aggiornamento in corso... [##........] 29 %  written 149.5 KiB"},
      {60, "Aggiornamento in corso... 29 %  written 149.5 KiB"},
      {50, "Aggiornamento in corso... 29 %  written 149.5 KiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    const std::string line = BarLineText(f, c.columns);
    EXPECT_EQ(line, c.line ? c.line : whole);
    // One column stays free so the terminal does not wrap. Comparing bytes with columns works here
    // because the text is plain ASCII.
    EXPECT_LE(line.size(), c.columns - 1);
  }
}

TEST(ProgressViewTest, PlainLinesAtEachPhaseAndEveryTenPercent) {
  std::ostringstream out;
  std::unique_ptr<ProgressView> view = MakeLinesView(out);
  // The clock stands still, so the lines can come only from changes of phase and steps of ten
  // percent.
  UpgradeProgress p(128 * 512, *view, [] { return 0.0; });
  PlayEngine(p, 128);
  p.Finish(true);
  std::vector<int> percents;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("] ");
    ASSERT_NE(at, std::string::npos) << line;
    // The percentage follows the bar's closing bracket, and stoi stops at the space before the
    // percent sign.
    percents.push_back(std::stoi(line.substr(at + 2)));
  }
  // erase 0, writes 0..40 by tens, verify from 50 by tens, reset 99, done 100
  EXPECT_EQ(percents, (std::vector<int>{0, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 99, 100}));
}

TEST(ProgressViewTest, JsonLinesAreFewARisingAndEndAt100) {
  std::ostringstream out;
  std::unique_ptr<ProgressView> view = MakeJsonView(out, "ZK000001", /*minGapSeconds=*/0.25);
  double now = 0;
  // The clock advances on each reading, which makes the 0.25 s gap between lines independent of
  // how fast the test runs.
  UpgradeProgress p(128 * 512, *view, [&now] { return now += 0.01; });  // 10 ms a report
  PlayEngine(p, 128);
  p.Finish(true);
  std::istringstream lines(out.str());
  std::vector<test::Json> docs;
  for (std::string line; std::getline(lines, line);) {
    std::optional<test::Json> doc = ParseJson(line);
    ASSERT_TRUE(doc) << line;
    docs.push_back(*doc);
  }
  // About 2.6 s of reports: a few lines a second and one per phase, not one per block.
  EXPECT_LE(docs.size(), 20u);
  EXPECT_GE(docs.size(), 6u);
  for (size_t i = 1; i < docs.size(); ++i) {
    EXPECT_GE(docs[i]["percent"].get<int>(), docs[i - 1]["percent"].get<int>());
  }
  EXPECT_EQ(docs.back()["percent"], 100);
  EXPECT_EQ(docs.back()["phase"], "done");
  EXPECT_EQ(docs.back()["done"], docs.back()["total"]);
  EXPECT_EQ(docs.front()["device"], "ZK000001");
}

TEST(JsonDocumentTest, DevicesCarryNameMacAndTheirTypeField) {
  for (uint16_t mode : {uint16_t{0}, uint16_t{1}}) {
    // The name is enough to rebuild the MAC, the reverse of what ParseDevice does: ZK00A0B1 gives
    // 0a:4d:71:00:a0:b1, and a name of twelve digits is the MAC itself.
    std::optional<test::Json> doc =
        ParseJson(DocumentText(DevicesJson({"02123456789A", "ZK00A0B1"}, mode)));
    ASSERT_TRUE(doc);
    const std::string type = mode == 0 ? "0x0000" : "0x8888";
    EXPECT_EQ((*doc)["type"], type);
    ASSERT_EQ((*doc)["devices"].size(), 2u);
    EXPECT_EQ((*doc)["devices"][0]["mac"], "02:12:34:56:78:9a");
    EXPECT_EQ((*doc)["devices"][1]["mac"], "0a:4d:71:00:a0:b1");
    EXPECT_EQ((*doc)["devices"][1]["type"], type);
  }
  // An empty search must still give an array, so a script can loop over devices without testing
  // for null.
  EXPECT_TRUE(ParseJson(DocumentText(DevicesJson({}, 1)))->at("devices").is_array());
}

TEST(JsonDocumentTest, RecordFieldsUnderTheirNamesAndEveryByteKept) {
  IdentityRecord rec;
  // The two version bytes print in stored order, 02 01 as 0201. The segment and the size are
  // little-endian: bytes 00 10 print as 1000, and 00 01 is 256. The bytes not set here must start
  // as zero.
  rec.Bytes(kVersion)[0] = 0x02;
  rec.Bytes(kVersion)[1] = 0x01;
  rec.Bytes(kCodeSegment)[1] = 0x10;
  rec.Bytes(kCodeSize)[1] = 0x01;
  const char text[] = "AB\"\\\x01\xE9";  // quote, backslash, a control and a high byte
  // The minus one leaves out the literal's closing zero. Six bytes are set, and the other six of
  // the field appear as zeros in the hex form.
  for (size_t i = 0; i < sizeof text - 1; ++i) rec.Bytes(kIdText)[i] = uint8_t(text[i]);
  std::optional<test::Json> doc = ParseJson(DocumentText(DeviceIdentityJson("ZK000001", rec)));
  ASSERT_TRUE(doc);
  const test::Json& id = (*doc)["identity"];
  EXPECT_EQ(id["version"], "0201");
  EXPECT_EQ(id["codeSegment"], "1000");
  EXPECT_EQ(id["codeSize"], 256);
  EXPECT_EQ(id["idText"], "4142225C01E9000000000000");
  // The readable form stops at the first zero byte, while idText keeps the whole field.
  EXPECT_EQ(id["idTextString"], "AB\"\\\x01\xC3\xA9");  // the high byte as U+00E9
  EXPECT_EQ((*doc)["mac"], "0a:4d:71:00:00:01");
  EXPECT_EQ((*doc)["ok"], true);
}

TEST(JsonDocumentTest, UpgradeFailureAndListLong) {
  UpgradeReport r;
  r.record.device = "ZK000001";
  r.record.outcome = UpgradeOutcome::kFailed;
  r.message = "line 1\nline 2";
  r.record.result = 5;
  // The fourth decimal is there to be rounded away in the document.
  r.record.seconds = 1.2504;
  test::Json doc = *ParseJson(DocumentText(UpgradeJson(r)));
  EXPECT_EQ(doc["ok"], false);
  EXPECT_EQ(doc["result"], 5);
  EXPECT_DOUBLE_EQ(doc["seconds"].get<double>(), 1.25);
  EXPECT_EQ(doc["message"], "line 1\nline 2");
  EXPECT_TRUE(doc["versionAfter"].is_null());
  EXPECT_EQ(doc["confirmed"], false);

  // No suitable image is a failure with a reason: file is null, but message and error are both
  // filled.
  test::Json none = *ParseJson(DocumentText(MatchJson("ZK000001", "0105", std::nullopt, "None")));
  EXPECT_EQ(none["ok"], false);
  EXPECT_TRUE(none["file"].is_null());
  EXPECT_EQ(none["message"], "None");
  EXPECT_TRUE(none["error"].is_string());

  test::Json err = *ParseJson(DocumentText(ErrorJson("File Access Error !", "a: why", 2)));
  EXPECT_EQ(
      err,
      (test::Json{
          {"ok", false}, {"error", "a: why"}, {"message", "File Access Error !"}, {"status", 2}}));

  DeviceLine known{"ZK000001", {0x0A, 0x4D, 0x71, 0, 0, 1}, "VELTRA R100", "0105", "a.bin", true,
                   {}};
  // A device that gave no identity does not spoil the list. Its unknown fields are null, no
  // message is added, and ok stays true for the document.
  DeviceLine silent{"ZK000002", {0x0A, 0x4D, 0x71, 0, 0, 2}, {}, {}, {}, true, {}};
  test::Json list = *ParseJson(DocumentText(DeviceLinesJson({known, silent}, 0)));
  EXPECT_EQ(list["ok"], true);
  EXPECT_EQ(list["devices"][0]["model"], "VELTRA R100");
  EXPECT_EQ(list["devices"][0]["image"], "a.bin");
  EXPECT_TRUE(list["devices"][1]["version"].is_null());
  EXPECT_TRUE(list["devices"][1]["image"].is_null());
  EXPECT_FALSE(list["devices"][1].contains("message"));
  // A device another program held: its refusal, and the list is no success.
  const std::string why = "ZK000003 is being upgraded by another program (pid 7)";
  DeviceLine held{"ZK000003", {0x0A, 0x4D, 0x71, 0, 0, 3}, {}, {}, {}, false, why};
  test::Json refused = *ParseJson(DocumentText(DeviceLinesJson({known, held}, 0)));
  // One refused device is enough to make the whole list unsuccessful, though the other was read in
  // full.
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["devices"][1]["message"], why);
}

TEST(ReadBackTest, TheVersionAfterTheResetDecides) {
  // Silence after the reset is not a failure: the status stays 0 with a warning, since the version
  // could not be read. Only an answer with the old version gives status 1.
  const struct {
    std::optional<std::string> after;
    int status;
    bool confirmed;
    const char* line;
    const char* warning;  // a part of it, "" for none
  } cases[] = {
      {"0201", 0, true, "ZK000001: 0105 -> 0201", ""},
      {"0105", 1, false, "ZK000001: 0105 -> 0105", "runs version 0105"},
      {std::nullopt, 0, false, "", "not confirmed"},
  };
  for (const auto& c : cases) {
    const ReadBack r = JudgeReadBack("ZK000001", "0105", "0201", c.after);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.confirmed, c.confirmed);
    EXPECT_EQ(r.line, c.line);
    if (*c.warning) {
      EXPECT_NE(r.warning.c.find(c.warning), std::string::npos) << r.warning.c;
      EXPECT_EQ(r.warning.c.rfind("quorvel-cli: ", 0), 0u);
    } else {
      EXPECT_EQ(r.warning.c, "");
    }
  }
}

TEST(VerboseNoticeTest, ResendLineNamesDevicePhaseAndTry) {
  std::ostringstream out;
  PrintResendNotice(out, "ZK000001", TransferPhase::kWriting, 3, 60);
  // Without the last argument the line leaves out the limit and reads try 1, not try 1 of some
  // number.
  PrintResendNotice(out, "ZK000001", TransferPhase::kVerifying, 1);
  EXPECT_EQ(out.str(),
            "quorvel-cli: ZK000001: no answer in the write phase; sent again (try 3 of 60)\n"
            "quorvel-cli: ZK000001: no answer in the verify phase; sent again (try 1)\n");
}

TEST(PermissionTest, OneLineNamesTheAdapterAndTheCure) {
  const std::string m = PermissionMessage("eth0", "/usr/libexec/quorvel/quorvel-wire").c;
  EXPECT_EQ(m.find('\n'), std::string::npos);
  EXPECT_NE(m.find("eth0"), std::string::npos);
  // The expected command comes from GrantCommand itself, so the message and the command cannot
  // drift apart unnoticed.
  EXPECT_NE(m.find(GrantCommand("/usr/libexec/quorvel/quorvel-wire")), std::string::npos) << m;
  EXPECT_EQ(GroupMessage().c,
            "raw frames need the group quorvel: sudo adduser USER quorvel, then log in again");
}

}  // namespace
}  // namespace qv::cli
