// The toolkit's assertions in the window tests: written to standard error with where they
// happened, and failed as the running test's own failure. The toolkit's default would open a
// box that nobody answers, and a second assertion while it is open traps into the debugger,
// which hides both the message and the test.
#pragma once

#include <gtest/gtest.h>
#include <wx/debug.h>
#include <wx/string.h>

#include <cstdio>

namespace qv::test {

inline void ReportToolkitAssert(const wxString& file, int line, const wxString& func,
                                const wxString& cond, const wxString& msg) {
  std::fprintf(stderr, "toolkit assertion at %s:%d in %s: %s (%s)\n",
               static_cast<const char*>(file.utf8_str()), line,
               static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
               static_cast<const char*>(msg.utf8_str()));
  std::fflush(stderr);
  ADD_FAILURE() << "toolkit assertion at " << file.utf8_str() << ":" << line << ": "
                << cond.utf8_str() << " (" << msg.utf8_str() << ")";
}

inline void ReportToolkitAsserts() { wxSetAssertHandler(ReportToolkitAssert); }

}  // namespace qv::test
