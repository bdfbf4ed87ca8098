// The deferral of the console's control events: Ctrl-Break is counted and noticed once, the
// third within the window abandons with its line and status, and after the deferral the event
// acts as before.
#include <windows.h>
//
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/signal_deferral.h"

namespace qv {
namespace {

int64_t g_fakeNow = 0;
int64_t FakeNow() { return g_fakeNow; }

bool WaitForRequests(int n) {
  for (int i = 0; i < 200 && SignalDeferral::Requests() < n; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return SignalDeferral::Requests() >= n;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class SignalDeferralWinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = "qv_deferral_" + std::to_string(GetCurrentProcessId()) + ".txt";
    fd_ = ::_open(path_.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
    ASSERT_GE(fd_, 0);
    SignalDeferral::SetClock(FakeNow);
    // Events are raised on a console: a test run without one makes its own where it can
    // (wine without a terminal cannot).
    if (!GetConsoleWindow() && !AttachConsole(ATTACH_PARENT_PROCESS)) AllocConsole();
  }
  void TearDown() override {
    SignalDeferral::SetClock(nullptr);
    ::_close(fd_);
    std::remove(path_.c_str());
  }
  std::string path_;
  int fd_ = -1;
};

TEST_F(SignalDeferralWinTest, BreaksAreCountedAndNoticedOnceAndTheThirdAbandons) {
  {
    SignalDeferral deferral("held\n", "abandoned\n", fd_);
    if (!GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
      GTEST_SKIP() << "no console to raise the event on (error " << GetLastError() << ")";
    }
    ASSERT_TRUE(WaitForRequests(1));
    g_fakeNow += 6000;  // out of the window: this one starts the count again
    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0));
    ASSERT_TRUE(WaitForRequests(2));
    EXPECT_EQ(ReadAll(path_), "held\nheld\n");
  }
  EXPECT_EQ(SignalDeferral::Requests(), 0);
  EXPECT_EXIT(
      {
        SignalDeferral deferral("held\n", "abandoned\n", 2);
        for (int i = 0; i < 3; ++i) {
          GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0);
          WaitForRequests(i + 1);
        }
        Sleep(2000);
        ::_exit(0);
      },
      ::testing::ExitedWithCode(kExitAbandoned), "held\nabandoned\n");
}

}  // namespace
}  // namespace qv
