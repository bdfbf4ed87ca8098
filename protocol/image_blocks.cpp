#include "protocol/image_blocks.h"

#include "platform/low_file.h"

namespace qv {

int ReadBlockAtFilePos(ProtocolState& ps, std::array<uint8_t, kMaxBlock>& blockBuf) {
  if (ps.imageFile < 0) return -1;
  if (ps.fileOffset != static_cast<int64_t>(ps.filePos)) {
    ps.fileOffset = LowSeek(ps.imageFile, ps.filePos, 0);
    if (ps.fileOffset != static_cast<int64_t>(ps.filePos)) {
      ps.fileOffset = -1;
      return -1;
    }
  }
  int n = LowRead(ps.imageFile, blockBuf.data(), static_cast<unsigned>(blockBuf.size()));
  if (n < 0) {
    ps.fileOffset = -1;
    return -1;
  }
  ps.fileOffset += n;
  // Nothing before the size found at the start: the image shrank under the transfer, and
  // taking that for its end would send the device a shortened image.
  if (n == 0 && ps.filePos < ps.fileSize) return -1;
  return n;
}

void FailImageRead(ProtocolState& ps) {
  ps.state = PS_FAILED;
  ps.result = kResultImageReadFailed;
}

void AdvanceDeviceAddress(ProtocolState& ps) {
  ps.devOffset = static_cast<uint16_t>(ps.devOffset + kMaxBlock);
  ps.devSegment = static_cast<uint16_t>(ps.devSegment + (ps.devOffset >> 4));
  ps.devOffset = static_cast<uint16_t>(ps.devOffset & 15);
}

uint64_t ReachableImageBytes(uint16_t codeSegment) {
  // Blocks are whole multiples of 16 bytes, so the offset stays 0 and block k goes to
  // segment codeSegment + k * 32.
  constexpr uint64_t kSegmentsPerBlock = kMaxBlock / 16;
  const uint64_t segmentsLeft = 0x10000 - uint64_t{codeSegment};
  const uint64_t blocks = (segmentsLeft + kSegmentsPerBlock - 1) / kSegmentsPerBlock;
  return blocks * kMaxBlock;
}

}  // namespace qv
