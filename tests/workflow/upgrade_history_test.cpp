// The upgrade history: the fields of a line and their reading back, the time with its
// offset, lines of two writers appended side by side, and a history that cannot be written.
// Where the file is on Linux: upgrade_history_linux_test.cpp.
#include "workflow/upgrade_history.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "tests/image/image_builders.h"
#include "tests/support/scoped_env.h"

namespace qv {
namespace {

using test::ScopedEnv;
using test::TempDir;

std::chrono::system_clock::time_point At(const char* iso) {
  return std::chrono::system_clock::time_point(std::chrono::seconds(IsoTimeSeconds(iso).value()));
}

MacAddress Mac(const char* text) {
  MacAddress mac{};
  EXPECT_TRUE(ParseMac(text, mac)) << text;
  return mac;
}

HistoryEntry FullEntry() {
  HistoryEntry e;
  e.program = "quorvel-cli";
  e.programVersion = "2.02";
  e.message = "Aggiornamento riuscito !";
  UpgradeRecord& r = e.record;
  r.started = At("2026-12-18T20:41:05+01:00");
  r.began = true;
  r.adapter = "eth1";
  r.device = "ZK000010";
  r.mac = Mac("0a:4d:71:00:00:10");
  r.versionBefore = "0105";
  r.imagePath = "/srv/images/veltra-r100-0201.bin";
  r.imageSize = 32768;
  r.imageSha256 = std::string(64, 'a');
  r.imageVersion = "0201";
  r.outcome = UpgradeOutcome::kDone;
  r.result = 0;
  r.versionAfter = "0201";
  r.seconds = 12.3456;
  r.framesSent = 130;
  return e;
}

TEST(UpgradeHistoryTest, ALineCarriesEveryFieldAndReadsBack) {
  const ScopedEnv tz("TZ", "CET-1");
  const std::string line = HistoryLine(FullEntry());
  ASSERT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line";
  const auto doc = nlohmann::json::parse(line);
  EXPECT_EQ(doc["started"], "2026-12-18T20:41:05+01:00");
  EXPECT_EQ(doc["ended"], nullptr);
  EXPECT_EQ(doc["framesSent"], 130);
  EXPECT_EQ(doc["program"], "quorvel-cli");
  EXPECT_EQ(doc["programVersion"], "2.02");
  EXPECT_EQ(doc["adapter"], "eth1");
  EXPECT_EQ(doc["device"], "ZK000010");
  EXPECT_EQ(doc["mac"], "0a:4d:71:00:00:10");
  EXPECT_EQ(doc["versionBefore"], "0105");
  EXPECT_EQ(doc["image"]["path"], "/srv/images/veltra-r100-0201.bin");
  EXPECT_EQ(doc["image"]["size"], 32768);
  EXPECT_EQ(doc["image"]["sha256"], std::string(64, 'a'));
  EXPECT_EQ(doc["image"]["version"], "0201");
  EXPECT_EQ(doc["outcome"], "done");
  EXPECT_EQ(doc["result"], 0);
  EXPECT_EQ(doc["message"], "Aggiornamento riuscito !");
  EXPECT_EQ(doc["versionAfter"], "0201");
  EXPECT_EQ(doc["confirmed"], true);
  EXPECT_DOUBLE_EQ(doc["seconds"].get<double>(), 12.346);

  const std::optional<HistoryEntry> back = ParseHistoryLine(line);
  ASSERT_TRUE(back);
  EXPECT_EQ(HistoryLine(*back), line);

  // A failed session without an image digest and without a version read back.
  HistoryEntry failed = FullEntry();
  UpgradeRecord& f = failed.record;
  f.imageSize.reset();
  f.imageSha256.reset();
  f.outcome = UpgradeOutcome::kFailed;
  f.result = 7;
  failed.message = "Aggiornamento fallito, prego verificare\n1.  Alimentazione  o";
  f.versionAfter.reset();
  f.session = "0123456789abcdef";
  f.ended = At("2026-12-18T20:41:17+01:00");
  f.stop.phase = TransferPhase::kWriting;
  f.stop.block = 3;
  f.stop.cause = StopCause::kRefused;
  f.stop.halfWritten = true;
  f.halfWrittenBefore = true;
  const std::string failedLine = HistoryLine(failed);
  EXPECT_EQ(failedLine.find('\n'), failedLine.size() - 1) << "the message's line ends escaped";
  const std::optional<HistoryEntry> failedBack = ParseHistoryLine(failedLine);
  ASSERT_TRUE(failedBack);
  EXPECT_FALSE(failedBack->record.imageSize);
  EXPECT_FALSE(failedBack->record.versionAfter);
  EXPECT_EQ(failedBack->record.result, 7);
  EXPECT_EQ(failedBack->record.stop.status, 7) << "a refusal's status is its result";
  EXPECT_EQ(failedBack->message, failed.message);
  EXPECT_EQ(HistoryLine(*failedBack), failedLine) << "session, phase, block, cause, marks";
}

// Lines of older versions keep reading: their "time" is the start, keys they lack stay at
// their defaults, and names this version does not know read as unknown.
TEST(UpgradeHistoryTest, OlderLinesAndUnknownNamesRead) {
  const ScopedEnv tz("TZ", "UTC0");
  const std::string old =
      R"({"time":"2026-12-18T20:41:05+01:00","session":"s1","program":"quorvel-cli",)"
      R"("programVersion":"2.01","adapter":"eth1","device":"ZK000010","mac":"0a:4d:71:00:00:10",)"
      R"("versionBefore":"0105","image":{"path":"/i.bin","size":4096,"sha256":null,)"
      R"("version":"0201"},"outcome":"failed","result":5,"message":"","phase":"write",)"
      R"("block":1,"cause":"refused","halfWritten":true,"versionAfter":null,"confirmed":false,)"
      R"("halfWrittenBefore":false,"seconds":1.5})";
  const std::optional<HistoryEntry> e = ParseHistoryLine(old);
  ASSERT_TRUE(e);
  EXPECT_EQ(StartedText(e->record), "2026-12-18T19:41:05+00:00");
  EXPECT_EQ(e->record.stop.phase, TransferPhase::kWriting);
  EXPECT_EQ(e->record.stop.block, 1u);
  EXPECT_EQ(e->record.stop.blocks, 8u) << "from the image's size";
  EXPECT_EQ(e->record.stop.cause, StopCause::kRefused);
  EXPECT_EQ(e->record.framesSent, 0u) << "not kept then";
  EXPECT_TRUE(e->HalfWritten());

  std::string unknown = old;
  unknown.replace(unknown.find("\"failed\""), 8, "\"melted\"");
  unknown.replace(unknown.find("\"refused\""), 9, "\"sunspots\"");
  const std::optional<HistoryEntry> u = ParseHistoryLine(unknown);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->Outcome(), "unknown");
  EXPECT_EQ(u->record.stop.cause, StopCause::kUnknown) << "not read as a refusal";
}

// One row per session: its final line, or its started line alone as interrupted; in the
// order the sessions started, whatever their offsets; the last of a device's decides.
TEST(UpgradeHistoryTest, SessionsAreTheirFinalStatesInTimeOrder) {
  auto line = [](const char* time, const char* session, const char* mac, const char* outcome,
                 bool halfWritten = false) {
    HistoryEntry e = FullEntry();
    e.record.started = At(time);
    e.record.session = session;
    e.record.mac = Mac(mac);
    if (std::string(outcome) == "started") {
      e.line = RecordLine::kStarted;
    } else {
      e.record.outcome = OutcomeOfName(outcome);
    }
    e.record.stop.halfWritten = halfWritten;
    return e;
  };
  const char* a = "0a:4d:71:00:00:01";
  const char* b = "0a:4d:71:00:00:02";
  const std::vector<HistoryEntry> lines = {
      line("2026-12-19T04:00:00+01:00", "s1", a, "started"),  // 03:00 UTC
      line("2026-12-19T02:30:00+00:00", "s2", b, "started"),
      line("2026-12-19T02:30:00+00:00", "s2", b, "failed", true),
      line("2026-12-19T01:00:00+00:00", "", a, "done"),       // an older version's line
      line("2026-12-19T02:59:00-00:30", "s3", b, "started"),  // 03:29 UTC
      line("2026-12-19T02:59:00-00:30", "s3", b, "done"),
  };
  const std::vector<HistoryEntry> sessions = HistorySessions(lines);
  std::vector<std::string> got;
  for (const HistoryEntry& e : sessions) got.push_back(e.record.session + " " + e.Outcome());
  EXPECT_EQ(got, (std::vector<std::string>{" done", "s2 failed", "s1 interrupted", "s3 done"}));
  EXPECT_TRUE(sessions[2].HalfWritten()) << "a session that never ended";
  const std::optional<HistoryEntry> lastA = LastSessionOf(sessions, Mac(a));
  ASSERT_TRUE(lastA);
  EXPECT_TRUE(lastA->HalfWritten());
  const std::optional<HistoryEntry> lastB = LastSessionOf(sessions, Mac(b));
  ASSERT_TRUE(lastB);
  EXPECT_FALSE(lastB->HalfWritten()) << "written whole since";
  EXPECT_FALSE(LastSessionOf(sessions, Mac("0a:4d:71:00:00:03")));

  EXPECT_EQ(IsoTimeSeconds("2026-12-19T04:00:00+01:00"),
            IsoTimeSeconds("2026-12-19T03:00:00+00:00"));
  for (const char* bad : {"", "2026-12-19 03:00:00+00:00", "2026-12-19T03:00:00Z", "x"}) {
    EXPECT_FALSE(IsoTimeSeconds(bad)) << bad;
  }
}

// A demonstration's sessions (its in-process wire) never decide for a real device of the
// same address, nor a real device's for the demonstration.
TEST(UpgradeHistoryTest, TheDemonstrationsSessionsDecideOnlyForItself) {
  HistoryEntry real = FullEntry();
  real.record.adapter = "eth1";
  real.record.session = "real";
  HistoryEntry demo = FullEntry();
  demo.record.adapter = "vwire0";
  demo.record.session = "demo";
  demo.line = RecordLine::kInterrupted;  // left half-written
  const std::vector<HistoryEntry> sessions = {real, demo};
  const MacAddress mac = real.record.mac;
  const std::optional<HistoryEntry> forReal =
      LastSessionOf(SessionsOfWire(sessions, "eth0", "vwire0"), mac);
  ASSERT_TRUE(forReal);
  EXPECT_EQ(forReal->record.session, "real");
  EXPECT_FALSE(forReal->HalfWritten());
  const std::optional<HistoryEntry> forDemo =
      LastSessionOf(SessionsOfWire(sessions, "vwire0", "vwire0"), mac);
  ASSERT_TRUE(forDemo);
  EXPECT_EQ(forDemo->record.session, "demo");
  EXPECT_TRUE(forDemo->HalfWritten());
}

TEST(UpgradeHistoryTest, LinesThatAreNotEntriesAreRefused) {
  const std::string good = HistoryLine(FullEntry());
  for (const std::string& bad :
       {std::string(), std::string("not json"), std::string("[1,2]"),
        std::string("{\"device\":\"ZK000010\"}"), std::string("{\"time\":1,\"device\":\"x\"}"),
        good.substr(0, good.size() / 2)}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseHistoryLine(bad));
  }
}

TEST(UpgradeHistoryTest, TheTimeCarriesItsOffsetWithAColon) {
  // POSIX zone strings, so no time zone database is needed. The last two cross into another
  // day, month and year than UTC's.
  const struct {
    std::time_t at;
    const char* tz;
    const char* text;
  } cases[] = {
      {1782907200, "UTC0", "2026-07-01T12:00:00+00:00"},  // 2026-07-01T12:00:00Z
      {1782907200, "CET-1", "2026-07-01T13:00:00+01:00"},
      {1782907200, "EST5", "2026-07-01T07:00:00-05:00"},
      {1782907200, "IST-5:30", "2026-07-01T17:30:00+05:30"},
      {1767225600, "EST5", "2025-12-31T19:00:00-05:00"},      // 2026-01-01T00:00:00Z
      {1798747200, "IST-5:30", "2027-01-01T01:30:00+05:30"},  // 2026-12-31T20:00:00Z
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tz);
    ScopedEnv tz("TZ", c.tz);
    EXPECT_EQ(IsoTimeText(std::chrono::system_clock::from_time_t(c.at)), c.text);
  }
}

TEST(UpgradeHistoryTest, AnImageIsDescribedByItsSizeAndDigest) {
  TempDir dir;
  UpgradeRecord e;
  DescribeImage(dir.WriteText("abc.bin", "abc"), e);
  // The absolute path, as the system spells it ("Z:\\tmp\\..." under wine).
  EXPECT_EQ(e.imagePath, std::filesystem::canonical(dir.File("abc.bin")).make_preferred().string());
  EXPECT_EQ(e.imageSize, 3u);
  EXPECT_EQ(e.imageSha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  UpgradeRecord missing;
  DescribeImage(dir.File("gone.bin"), missing);
  EXPECT_EQ(missing.imagePath, dir.File("gone.bin"));
  EXPECT_FALSE(missing.imageSize);
  EXPECT_FALSE(missing.imageSha256);
}

TEST(UpgradeHistoryTest, AWriterMakesTheFolderAndAppends) {
  TempDir dir;
  const std::string path = dir.File("state/quorvel/history.jsonl");
  HistoryWriter writer(path);
  HistoryEntry first = FullEntry();
  HistoryEntry second = FullEntry();
  second.record.device = "ZK000011";
  EXPECT_FALSE(writer.Append(first));
  EXPECT_FALSE(writer.Append(second));
  // A line cut short (a full disk) and a blank line between entries are passed over.
  {
    std::ofstream torn(path, std::ios::app | std::ios::binary);
    torn << "{\"time\":\"2026-12-18T2\n\n";
  }
  EXPECT_FALSE(HistoryWriter(path).Append(first));
  HistoryFile file;
  std::string error;
  ASSERT_TRUE(ReadHistory(path, file, error)) << error;
  ASSERT_EQ(file.entries.size(), 3u);
  EXPECT_EQ(file.entries[1].record.device, "ZK000011");
  EXPECT_EQ(file.skipped, 1u);

  // A file whose last line was cut short before its line end: the next entry starts a line
  // of its own instead of joining the torn one.
  {
    std::ofstream torn(path, std::ios::app | std::ios::binary);
    torn << "{\"time\":\"2026-12-18T2";
  }
  EXPECT_FALSE(HistoryWriter(path).Append(second));
  HistoryFile after;
  ASSERT_TRUE(ReadHistory(path, after, error)) << error;
  ASSERT_EQ(after.entries.size(), 4u);
  EXPECT_EQ(after.entries.back().record.device, "ZK000011");
  EXPECT_EQ(after.skipped, 2u);

  HistoryFile none;
  EXPECT_TRUE(ReadHistory(dir.File("no-such/history.jsonl"), none, error));
  EXPECT_TRUE(none.entries.empty());
}

TEST(UpgradeHistoryTest, AnUnwritableHistoryGivesItsReasonOnce) {
  TempDir dir;
  // A file where the folder should be: no folder can be made there, even by root.
  const std::string blocker = dir.WriteText("state", "a file");
  HistoryWriter writer(blocker + "/quorvel/history.jsonl");
  const std::optional<std::string> why = writer.Append(FullEntry());
  ASSERT_TRUE(why);
  EXPECT_NE(why->find(blocker), std::string::npos) << *why;
  EXPECT_FALSE(writer.Append(FullEntry())) << "said once";
}

// Two writers on threads of their own: every line is opened for and appended in one step,
// so a writer in another process meets the file just as these two meet each other.
TEST(UpgradeHistoryTest, LinesOfTwoWritersAppendedSideBySideStayWhole) {
  TempDir dir;
  const std::string path = dir.File("history.jsonl");
  constexpr int kLines = 400;
  const char* devices[2] = {"ZK00000A", "ZK00000B"};
  // Long lines, so that an interleaving would cut through them.
  auto write = [&](const std::string& device, bool& ok) {
    HistoryWriter writer(path);
    HistoryEntry e = FullEntry();
    e.record.device = device;
    e.message = std::string(3000, device.back());
    ok = true;
    for (int i = 0; i < kLines && ok; ++i) {
      e.record.result = static_cast<uint16_t>(i);
      ok = !writer.Append(e);
    }
  };
  bool ok[2] = {false, false};
  {
    std::thread a(write, devices[0], std::ref(ok[0]));
    std::thread b(write, devices[1], std::ref(ok[1]));
    a.join();
    b.join();
  }
  EXPECT_TRUE(ok[0] && ok[1]);
  HistoryFile file;
  std::string error;
  ASSERT_TRUE(ReadHistory(path, file, error)) << error;
  EXPECT_EQ(file.skipped, 0u);
  ASSERT_EQ(file.entries.size(), 2u * kLines);
  int next[2] = {0, 0};
  for (const HistoryEntry& e : file.entries) {
    const int k = e.record.device == devices[0] ? 0 : 1;
    EXPECT_EQ(e.record.result, next[k]++) << "each writer's lines in its own order";
    EXPECT_EQ(e.message, std::string(3000, devices[k][7]));
  }
}

}  // namespace
}  // namespace qv
