// How a session that stopped short is worded: the place, the cause and the half-written
// warning, for each way a session can stop; and a message of several lines kept to one.
#include "cli/stop_text.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::cli {
namespace {

TEST(StopTextTest, PlaceCauseAndTheHalfWrittenWarning) {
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
