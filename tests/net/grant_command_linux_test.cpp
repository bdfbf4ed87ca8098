// The permission cure is run as it is printed: what a shell makes of it is what counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "net/adapter_enum.h"

namespace qv {
namespace {

// What /bin/sh prints for `script`.
std::string ShellOutput(const std::string& script) {
  const std::string command = "/bin/sh -c '" + [&] {
    std::string q;
    for (char c : script) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q;
  }() + "'";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// The capability comes last, after the group and the mode, each step only if the one
// before it held; and the path reaches the script whole, whatever it holds.
TEST(GrantCommandTest, TheGroupAndModeComeFirstAndThePathArrivesWhole) {
  for (const std::string& path : {std::string("/usr/libexec/quorvel/quorvel-wire"),
                                  std::string("/home/me/my build/it's $HOME `x`/quorvel-wire")}) {
    const std::string command = GrantCommand(path);
    const std::string prefix = "sudo sh -c ";
    ASSERT_EQ(command.rfind(prefix, 0), 0u) << command;
    // The one word sudo's shell gets, as it gets it.
    const std::string script = ShellOutput("printf %s " + command.substr(prefix.size()));
    const size_t chgrp = script.find("chgrp quorvel \"$f\" && ");
    const size_t chmod = script.find("chmod 0750 \"$f\" && ");
    const size_t setcap = script.find("setcap cap_net_raw=ep \"$f\"");
    ASSERT_NE(setcap, std::string::npos) << script;
    EXPECT_LT(chgrp, chmod) << script;
    EXPECT_LT(chmod, setcap) << script;
    // The assignment alone, then the value it gave.
    const std::string assignment = script.substr(0, script.find("; getent"));
    EXPECT_EQ(ShellOutput(assignment + "; printf %s \"$f\""), path) << script;
  }
}

}  // namespace
}  // namespace qv
