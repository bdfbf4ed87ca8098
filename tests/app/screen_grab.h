// The whole screen as the display shows it, saved as a PNG file.
#pragma once

#include <string>

namespace qv::test {

// False when the screen could not be read or the file not written.
bool GrabScreen(const std::string& png);

}  // namespace qv::test
