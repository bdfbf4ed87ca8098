// Identity records and images for pairing tests: a device judged by its board code, and
// images that suit it or, with kOtherBoard, do not.
#pragma once

#include <cstddef>
#include <utility>

#include "image/identity_record.h"
#include "tests/image/image_builders.h"

namespace qv::test {

// A device record that is judged by its board code (pidVersion other than 0x0200).
inline IdentityRecord DeviceRecord(Bytes version = {0x02, 0x01}, Bytes board = {1, 2, 3, 4, 5, 6}) {
  return MakeRecord({{kPidVersion, {0x00, 0x01}}, {kVersion, version}, {kBoardCode, board}});
}
// An image of `size` bytes for such a device: header at 0, code segment 0x1000.
inline Bytes ImageFor(Bytes version, Bytes board = {1, 2, 3, 4, 5, 6}, size_t size = 1536) {
  return MakeImage(DeviceRecord(std::move(version), std::move(board)), size, 0);
}
inline const Bytes kOtherBoard = {9, 9, 9, 9, 9, 9};

}  // namespace qv::test
