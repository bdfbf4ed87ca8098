/*
 * Formats a frame's header fields as one line of text, adding the status word when the data is
 * exactly two bytes long.
 */
#include "sim/frame_log.h"

#include <cstdio>

#include "protocol/frame.h"

namespace qv {

std::string DescribeFrame(const uint8_t* frame, size_t length) {
  if (frame == nullptr || length < kHeaderSize) {
    return "short frame of " + std::to_string(length) + " bytes";
  }
  static const char* const kNames[] = {"IDENTIFY", "START", "WRITE", "RESET", "VERIFY"};
  FrameView v(frame, length);
  // The names are indexed by command value, so a value above CMD_VERIFY must not reach the array;
  // 9 gives "command 9".
  std::string name =
      v.command() <= CMD_VERIFY ? kNames[v.command()] : "command " + std::to_string(v.command());
  char text[160];
  std::snprintf(text, sizeof text, "%s <- %s type %04X %s seq %04X %04X:%04X len %u",
                FormatMac(v.dest()).c_str(), FormatMac(v.source()).c_str(), v.type(), name.c_str(),
                v.seq(), v.segment(), v.offset(), v.dataLength());
  // Copied out here because the status below reuses the buffer.
  std::string line = text;
  if (v.dataLength() == 2 && v.HasStatus()) {
    std::snprintf(text, sizeof text, " status %04X", v.status());
    line += text;
  }
  return line;
}

}  // namespace qv
