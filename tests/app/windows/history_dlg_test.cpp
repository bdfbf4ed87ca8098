// The history window: one row per session, its final state, in the order the sessions
// started, with the outcome in the window's language and the reason beside it.
#include "app/history/history_dlg.h"

#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include <fstream>

#include "app/session_texts.h"
#include "app/translation.h"
#include "tests/image/image_builders.h"
#include "workflow/upgrade_history.h"

namespace qv::test {
namespace {

HistoryEntry Line(const char* time, const char* session, const char* device, const char* outcome) {
  HistoryEntry e;
  e.record.started =
      std::chrono::system_clock::time_point(std::chrono::seconds(IsoTimeSeconds(time).value()));
  e.record.session = session;
  e.record.device = device;
  e.record.mac = {0x0a, 0x4d, 0x71, 0, 0, 1};
  if (std::string(outcome) == "started") {
    e.line = RecordLine::kStarted;
  } else {
    e.record.outcome = OutcomeOfName(outcome);
  }
  return e;
}

TEST(HistoryDlgTest, OneRowPerSessionInTimeOrderWithItsReason) {
  TempDir dir;
  const std::string path = dir.File("history.jsonl");
  HistoryEntry refused = Line("2026-12-19T03:10:00+01:00", "b", "ZK000002", "failed");
  refused.record.stop.phase = TransferPhase::kWriting;
  refused.record.stop.block = 3;
  refused.record.stop.cause = StopCause::kRefused;
  refused.record.stop.status = 5;
  refused.record.result = 5;
  refused.record.stop.halfWritten = true;
  refused.record.imageSize = 4096;  // 8 blocks
  {
    std::ofstream out(path, std::ios::binary);
    // Appended out of order (two programs side by side; b started at 02:10 UTC, before a);
    // "a" never ended.
    out << HistoryLine(Line("2026-12-19T03:10:00+01:00", "b", "ZK000002", "started"))
        << HistoryLine(Line("2026-12-19T02:20:00+00:00", "a", "ZK000001", "started"))
        << HistoryLine(refused)
        << HistoryLine(Line("2026-12-19T01:00:00+00:00", "", "ZK000003", "done"));
  }
  CHistoryDlg dlg(path);
  ASSERT_EQ(dlg.RowCount(), 3);
  const std::string mark = Tx(kHalfWrittenMark);
  const struct {
    const char* device;
    const char* outcome;
    std::string reason;
  } rows[] = {
      {"ZK000003", "riuscito", ""},
      {"ZK000002", "fallito",
       "while writing block 4 of 8: the device refused it with status 5 " + mark},
      {"ZK000001", "interrotto", mark},
  };
  for (int r = 0; r < 3; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(dlg.CellText(r, 1), rows[r].device);
    EXPECT_EQ(dlg.CellText(r, 4), rows[r].outcome);
    EXPECT_EQ(dlg.CellText(r, 5), rows[r].reason);
  }
  EXPECT_EQ(dlg.CellText(1, 0), LocalTimeText("2026-12-19T03:10:00+01:00")) << "local time";
  // The reason within the window however long it is; the selected row's whole under the list.
  dlg.Show();
  int right = 0;
  for (int c = 0; c < 6; ++c) right += dlg.m_list->GetColumnWidth(c);
  EXPECT_LE(right, dlg.m_list->GetClientSize().x) << "the reason runs past the window";
  dlg.m_list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  EXPECT_EQ(dlg.DetailLine(), "ZK000002: " + rows[1].reason);
  dlg.Hide();
}

}  // namespace
}  // namespace qv::test
