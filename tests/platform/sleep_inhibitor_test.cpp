// The sleep-inhibitor seam: the recording fake that tests install.
#include "platform/sleep_inhibitor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/recording_sleep_inhibitor.h"

namespace qv {
namespace {

using Events = std::vector<std::string>;

// The scope object puts the fake behind SleepInhibitor::Current() for the inner block only. When
// that block ends, Current() is the system's inhibitor again, which the last check proves.
TEST(SleepInhibitorTest, InstalledFakeRecordsLocksTakenAndReleasedAndCanRefuse) {
  RecordingSleepInhibitor fake;
  {
    ScopedSleepInhibitor installed(&fake);
    ASSERT_EQ(&SleepInhibitor::Current(), &fake);
    std::string error;
    std::unique_ptr<SleepLock> first = SleepInhibitor::Current().Take("ZK000001", error);
    ASSERT_NE(first, nullptr);
    std::unique_ptr<SleepLock> second = SleepInhibitor::Current().Take("ZK000002", error);
    EXPECT_EQ(fake.Held(), 2);
    // Destroying a lock is what releases it, so the count falls from 2 to 1.
    first.reset();
    EXPECT_EQ(fake.Held(), 1);

    // A refused Take returns null with this text in error, and leaves the locks already held
    // alone.
    fake.Refuse("no logind here");
    EXPECT_EQ(SleepInhibitor::Current().Take("ZK000003", error), nullptr);
    EXPECT_EQ(error, "no logind here");
    EXPECT_EQ(fake.Held(), 1);
    second.reset();
    // The log keeps the order of the calls.
    EXPECT_EQ(fake.Events(), (Events{"take ZK000001", "take ZK000002", "release ZK000001",
                                     "refused ZK000003", "release ZK000002"}));
  }
  EXPECT_EQ(&SleepInhibitor::Current(), &SleepInhibitor::System());
}

}  // namespace
}  // namespace qv
