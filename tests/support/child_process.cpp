/*
 * Carries words from a child to its parent: TellParent prints a prefixed line, and TakeWord finds
 * such lines in what the parent has read. ChildRole and CurrentTestFilter settle what the child
 * plays and which test it runs.
 */
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace qv::test {

std::string ChildRole() {
  const char* role = std::getenv(child_process_internal::kRoleVariable);
  return role ? role : "";
}

void TellParent(const std::string& word) {
  // The leading line break ends a line gtest may have left open; WordInLine accepts the prefix
  // only at the start of a line.
  std::fprintf(stdout, "\n%s%s\n", child_process_internal::kWordPrefix, word.c_str());
  std::fflush(stdout);
}

namespace child_process_internal {

std::string CurrentTestFilter() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // With no test running, this filter excludes every test.
  if (info == nullptr) return "--gtest_filter=-*";
  return std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
}

namespace {

bool WordInLine(const std::string& line, std::string& word) {
  const std::string prefix = kWordPrefix;
  if (line.compare(0, prefix.size(), prefix) != 0) return false;
  word = line.substr(prefix.size());
  while (!word.empty() && (word.back() == '\r' || word.back() == '\n')) word.pop_back();
  return true;
}

}  // namespace

bool TakeWord(std::string& buffered, std::string& word) {
  for (size_t eol; (eol = buffered.find('\n')) != std::string::npos;) {
    const std::string line = buffered.substr(0, eol);
    buffered.erase(0, eol + 1);
    if (WordInLine(line, word)) return true;
  }
  return false;
}

}  // namespace child_process_internal
}  // namespace qv::test
