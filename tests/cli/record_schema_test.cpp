// One layout for an upgrade's record: a device's entry in the --json document and the
// history line of the same record carry the same keys with the same values, whatever way
// the upgrade ended; the history's own keys and the document's stay around them.
#include "workflow/record_schema.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "cli/output/json.h"
#include "workflow/upgrade_history.h"

namespace qv::cli {
namespace {

UpgradeRecord Record(UpgradeOutcome outcome) {
  UpgradeRecord r;
  r.device = "ZK000010";
  r.mac = {0x0a, 0x4d, 0x71, 0, 0, 0x10};
  r.versionBefore = "0105";
  r.imageVersion = "0201";
  r.imagePath = "/srv/r100-0201.bin";
  r.imageSize = 4096;
  r.imageSha256 = std::string(64, 'c');
  r.session = "0123456789abcdef";
  r.adapter = "eth1";
  r.began = true;
  r.started = std::chrono::system_clock::time_point(std::chrono::seconds(1782907200));
  r.ended = r.started + std::chrono::seconds(3);
  r.seconds = 3.0004;
  r.framesSent = 17;
  r.outcome = outcome;
  return r;
}

TEST(RecordSchemaTest, TheDocumentsEntryAndTheHistoryLineAgreeKeyByKey) {
  UpgradeRecord refused = Record(UpgradeOutcome::kFailed);
  refused.stop = {StopCause::kRefused, TransferPhase::kWriting, 3, 8, 5, true, {}};
  refused.result = 5;
  UpgradeRecord done = Record(UpgradeOutcome::kDone);
  done.versionAfter = "0201";
  UpgradeRecord silent = Record(UpgradeOutcome::kFailed);
  silent.stop = {StopCause::kNoAnswer, TransferPhase::kResetting, 0, 8, 0, true, {}};
  UpgradeRecord current = Record(UpgradeOutcome::kCurrent);
  current.began = false;
  current.started = current.ended = {};
  const struct {
    const char* name;
    UpgradeRecord record;
    RecordLine line;
  } cases[] = {
      {"done", done, RecordLine::kFinal},
      {"refused at block 3", refused, RecordLine::kFinal},
      {"silent at the reset", silent, RecordLine::kFinal},
      {"current, never begun", current, RecordLine::kFinal},
      {"abandoned while writing", RecordAsLine(refused, RecordLine::kAbandoned),
       RecordLine::kAbandoned},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryEntry e;
    e.line = c.line;
    e.record = c.record;
    e.program = "quorvel-cli";
    const nlohmann::ordered_json line = nlohmann::ordered_json::parse(HistoryLine(e));
    UpgradeReport report;
    report.record = c.record;
    report.line = c.line;
    report.message = "text";
    const nlohmann::ordered_json entry = UpgradeJson(report);
    for (const std::string& key : RecordKeys()) {
      ASSERT_TRUE(line.contains(key)) << key;
      EXPECT_EQ(entry.at(key), line.at(key)) << key;
    }
    EXPECT_EQ(line.size(), RecordKeys().size() + 3) << "program, programVersion, message";
    EXPECT_EQ(entry.size(), RecordKeys().size() + 2) << "ok, message";
    // And the line reads back to the same record (the history holds only sessions begun).
    if (!c.record.began) continue;
    const std::optional<HistoryEntry> back = ParseHistoryLine(HistoryLine(e));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->line, c.line);
    EXPECT_EQ(RecordJson(back->record, back->line), RecordJson(c.record, c.line));
  }
}

}  // namespace
}  // namespace qv::cli
