// How a session that stopped short is worded: the place (blocks counted from 1), the cause
// and the half-written warning, for each way a session can stop, in the words every view
// takes (the command line's lines and summaries, its history, the windows' reason column);
// and a message of several lines kept to one.
#include "cli/upgrade/stop_text.h"

#include <gtest/gtest.h>

#include <string>

#include "workflow/stop_words.h"

namespace qv::cli {
namespace {

TEST(StopTextTest, EveryViewWordsAStopAlike) {
  using P = TransferPhase;
  const struct {
    SessionStop stop;  // cause, phase, block, blocks, status, halfWritten, adapter
    const char* reason;
    const char* phase;
  } cases[] = {
      {{StopCause::kRefused, P::kWriting, 37, 512, 5, true, {}},
       "ZK000003 failed while writing block 38 of 512: the device refused it with status 5; "
       "ZK000003 is half-written and must be upgraded again",
       "write"},
      {{StopCause::kNoAnswer, P::kWriting, 0, 32, 0, true, {}},
       "ZK000003 failed while writing block 1 of 32: the device stopped answering (60 tries); "
       "ZK000003 is half-written and must be upgraded again",
       "write"},
      {{StopCause::kRefused, P::kVerifying, 3, 32, 9, true, {}},
       "ZK000003 failed while verifying block 4 of 32: the device refused it with status 9; "
       "ZK000003 is half-written and must be upgraded again",
       "verify"},
      {{StopCause::kRefused, P::kStart, 0, 32, 2, false, {}},
       "ZK000003 failed at the start: the device refused it with status 2",
       "start"},
      {{StopCause::kNoAnswer, P::kStart, 0, 32, 0, false, {}},
       "ZK000003 failed at the start: the device stopped answering (60 tries)",
       "start"},
      {{StopCause::kRefused, P::kResetting, 0, 32, 7, true, {}},
       "ZK000003 failed at the reset: the device refused it; ZK000003 is half-written and must "
       "be upgraded again",
       "reset"},
      {{StopCause::kResendFailed, P::kWriting, 4, 32, 0, true, {}},
       "ZK000003 failed while writing block 5 of 32: the frame could not be sent again; "
       "ZK000003 is half-written and must be upgraded again",
       "write"},
      {{StopCause::kUnknown, P::kVerifying, 0, 32, 0, true, {}},
       "ZK000003 failed while verifying block 1 of 32: for a cause this version does not know; "
       "ZK000003 is half-written and must be upgraded again",
       "verify"},
      {{StopCause::kAdapterGone, P::kWriting, 4, 32, 0, true, "Ethernet 2"},
       "ZK000003 failed while writing block 5 of 32: the adapter Ethernet 2 is gone; "
       "ZK000003 is half-written and must be upgraded again",
       "write"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StopReason("ZK000003", c.stop).c, c.reason);
    EXPECT_STREQ(StopPhaseName(c.stop), c.phase);
    const std::string summary = StopSummary(c.stop).c;
    EXPECT_EQ(summary.find("ZK000003"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("half-written") != std::string::npos, c.stop.halfWritten) << summary;
    // The windows' reason column and the history's second line say the same place and cause.
    const std::string where = StopWhereAndWhy(c.stop).c;
    EXPECT_NE(std::string(c.reason).find(" failed " + where), std::string::npos) << where;
    EXPECT_EQ(summary.rfind("failed " + where, 0), 0u) << summary;
  }
}

TEST(StopTextTest, OneLineJoinsTheLinesOfAMessage) {
  EXPECT_EQ(OneLine("Aggiornamento fallito, prego verificare\n1.  Alimentazione  o\n"
                    "2.  Cavo Ethernet\nAggiornamento non completato, riprovare."),
            "Aggiornamento fallito, prego verificare 1.  Alimentazione  o 2.  Cavo Ethernet "
            "Aggiornamento non completato, riprovare.");
  EXPECT_EQ(OneLine("a \r\n\n  b\n"), "a b");
  EXPECT_EQ(OneLine("done"), "done");
}

}  // namespace
}  // namespace qv::cli
