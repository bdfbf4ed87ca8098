// The demonstration set: two emulated devices and the two firmware images that go with them,
// for `quorvel --demo`, `quorvel-cli --demo`, the lab scripts and tests.
//
// The first device (ZK000001) runs 0105 and its image carries 0201, a newer version; the
// second (ZK000002) runs 0300 and its image carries 0200, an older one, so upgrading it asks
// the older-version question. Each image suits only its own device (the board codes differ
// and the board-code rule applies). Pure builders plus one writer; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "image/identity_record.h"
#include "sim/device_config.h"

namespace qv {

// Large enough to show the progress moving, small enough for a few seconds at 20 ms a frame.
constexpr size_t kDemoImageSize = 16 * 1024;
// Where the images' header sits in the file.
constexpr size_t kDemoHeaderOffset = 256;

struct DemoImage {
  std::string fileName;  // "veltra-r100-0201.bin"
  IdentityRecord identity;
  std::vector<uint8_t> bytes;
};

struct DemoSet {
  std::vector<DeviceConfig> devices;  // as the device runs before any upgrade
  std::vector<DemoImage> images;      // images[i] suits devices[i]
};

// The devices and images; each image is `imageSize` bytes (at least the header's end, and
// rounded up to it when smaller).
DemoSet MakeDemoSet(size_t imageSize = kDemoImageSize);

// An image of `size` bytes holding `rec` between two default key words at `headerOffset`
// and a filler that contains no key word elsewhere. `size` grows to fit the header.
std::vector<uint8_t> BuildImage(const IdentityRecord& rec, size_t size,
                                size_t headerOffset = kDemoHeaderOffset);

// Writes the set's images into `dir` unless it already holds an image ("*.bin" in any case),
// each through ReplaceWholeFile (a link in the way is replaced, never followed). Sets `wrote` to
// whether files were written. False with a reason in `error` when a file cannot be written
// whole.
bool WriteDemoImages(const std::string& dir, const DemoSet& set, bool& wrote, std::string& error);

}  // namespace qv
