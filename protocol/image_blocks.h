// Reading the image being sent one block at a time, and the device address of the next
// block.
//
// Both the transfer engine and the re-send of the time-out step read a block from the image
// at the moment they send it; this is the one place that does it, so that a read that fails
// ends the session the same way on every path. Works on a session's record and block
// buffer, on the session's thread.
#pragma once

#include <array>
#include <cstdint>

#include "protocol/protocol_state.h"

namespace qv {

// Seeks `ps.imageFile` to `ps.filePos` (unless `ps.fileOffset` says it is there) and reads up
// to 512 bytes into blockBuf, keeping `ps.fileOffset` up to date. Returns the
// count read (0 at the end of the image), or -1 when the seek or the read failed or found
// nothing before the image's size.
int ReadBlockAtFilePos(ProtocolState& ps, std::array<uint8_t, kMaxBlock>& blockBuf);

// Ends the session because the image could not be read: PS_FAILED with
// kResultImageReadFailed. Nothing is sent.
void FailImageRead(ProtocolState& ps);

// Moves the device address on by one block of 512 bytes, keeping the offset below 16; the
// segment wraps at 16 bits.
void AdvanceDeviceAddress(ProtocolState& ps);

// The longest image the frames can address when its first block goes to `codeSegment`: the
// bytes up to the end of the last block whose segment stays below 2^16. A longer image would
// wrap the segment and write its later blocks over its first. (A Code Size larger than the
// file is not judged: its unit is not known.)
uint64_t ReachableImageBytes(uint16_t codeSegment);

}  // namespace qv
