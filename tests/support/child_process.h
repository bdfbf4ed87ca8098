// A second process of this test program, for the tests whose subject is another program:
// a lock held by another process that then crashes.
//
// The child is this program again, running only the test that started it, with its role
// in the environment. That test's body asks ChildRole() first and, when it is set, plays
// the role and ends with std::_Exit instead of running as the test. The child tells the
// parent what it did through its standard output (TellParent); gtest's own lines there
// are passed over. Use from the test's thread only.
#pragma once

#include <memory>
#include <string>

namespace qv::test {

class ChildProcess {
 public:
  // Starts this program again as `role`, running the current test only. nullptr when it
  // cannot be started.
  static std::unique_ptr<ChildProcess> Start(const std::string& role);

  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // Kills the child if it still runs.
  virtual ~ChildProcess() = default;

  // Its process id, as the system gives it.
  virtual long Pid() const = 0;
  // The next word the child told with TellParent; "" when its output ended first.
  virtual std::string NextWord() = 0;
  // Ends the child at once, as a crash would, and waits for it to be gone.
  virtual void Kill() = 0;
  // Waits for the child to end; its exit status, -1 when it did not exit by itself.
  virtual int Wait() = 0;

 protected:
  ChildProcess() = default;
};

// The role this process was started for; "" in the test program proper.
std::string ChildRole();

// Tells the parent `word` (no line break in it) at once.
void TellParent(const std::string& word);

// Only the parts both systems' backends share.
namespace child_process_internal {
constexpr char kRoleVariable[] = "QV_TEST_CHILD";
constexpr char kWordPrefix[] = "qv-child-says: ";
// "--gtest_filter=Suite.Name" of the running test.
std::string CurrentTestFilter();
// Takes the whole lines off the front of `buffered`, the child's output read so far, up to
// the first that holds a word, and gives that word; false when no whole line left holds one
// (gtest's lines are dropped, a line not yet ended is kept).
bool TakeWord(std::string& buffered, std::string& word);
}  // namespace child_process_internal

}  // namespace qv::test
