#include <cstdlib>

#include "tests/app/screen_grab.h"

namespace qv::test {

// From the X server itself, not through the toolkit being tested.
bool GrabScreen(const std::string& png) {
  const std::string cmd = "import -window root '" + png + "' 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace qv::test
