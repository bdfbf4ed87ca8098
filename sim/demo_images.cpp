#include "sim/demo_images.h"

#include <algorithm>
#include <string_view>

#include "image/keyword.h"
#include "platform/directory.h"
#include "platform/replace_file.h"

namespace qv {
namespace {

struct DemoModel {
  const char* fileName;
  const char* idText;
  MacAddress mac;
  uint8_t boardCode[6];
  uint8_t runs[2];     // version bytes the device reports at first
  uint8_t carries[2];  // version bytes of its image
};

// ZK000001 is offered a newer image, ZK000002 an older one.
constexpr DemoModel kModels[] = {
    {"veltra-r100-0201.bin",
     "VELTRA R100",
     {0x0A, 0x4D, 0x71, 0x00, 0x00, 0x01},
     {'R', '1', '0', '0', 0x00, 0x01},
     {0x01, 0x05},
     {0x02, 0x01}},
    {"veltra-m200-0200.bin",
     "VELTRA M200",
     {0x0A, 0x4D, 0x71, 0x00, 0x00, 0x02},
     {'M', '2', '0', '0', 0x00, 0x02},
     {0x03, 0x00},
     {0x02, 0x00}},
};

// The code lands at segment 0x1000 (linear 64 KiB).
constexpr uint16_t kCodeSegmentValue = 0x1000;

IdentityRecord ModelRecord(const DemoModel& m, const uint8_t version[2], size_t imageSize) {
  IdentityRecord r;
  // pidVersion 0x0100: the board codes decide compatibility.
  r.SetU16(kPidVersion, 0x0100);
  std::copy_n(m.boardCode, kBoardCode.width, r.Bytes(kBoardCode));
  for (size_t i = 0; i < kIdText.width && m.idText[i] != '\0'; ++i) {
    r.Bytes(kIdText)[i] = static_cast<uint8_t>(m.idText[i]);
  }
  r.SetU16(kHwVersion, 0x0001);
  r.SetU16(kProductId, m.boardCode[5]);
  r.Bytes(kVersion)[0] = version[0];
  r.Bytes(kVersion)[1] = version[1];
  r.SetU16(kCodeSegment, kCodeSegmentValue);
  r.SetU16(kCodeSize, static_cast<uint16_t>(std::min<size_t>(imageSize, 0xFFFF)));
  return r;
}

bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
  // A run cut short leaves no half image, which the next run would take for a whole one.
  std::string why;
  if (ReplaceWholeFile(path,
                       std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                       FileAccess::kShared, why)) {
    return true;
  }
  error = "cannot write " + why;
  return false;
}

}  // namespace

std::vector<uint8_t> BuildImage(const IdentityRecord& rec, size_t size, size_t headerOffset) {
  const size_t headerSize = 2 * kKeywordSize + kIdentityRecordSize;
  std::vector<uint8_t> img(std::max(size, headerOffset + headerSize));
  // A filler of bytes below 'A': no key word can start in it.
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>((i * 7 + 3) % 0x40);
  auto at = img.begin() + static_cast<std::ptrdiff_t>(headerOffset);
  at = std::copy(kDefaultKeyword.begin(), kDefaultKeyword.end(), at);
  at = std::copy(rec.bytes.begin(), rec.bytes.end(), at);
  std::copy(kDefaultKeyword.begin(), kDefaultKeyword.end(), at);
  return img;
}

DemoSet MakeDemoSet(size_t imageSize) {
  DemoSet set;
  for (const DemoModel& m : kModels) {
    DeviceConfig dev;
    dev.mac = m.mac;
    dev.identity = ModelRecord(m, m.runs, imageSize);
    dev.types = TypeAnswer::kBoth;
    set.devices.push_back(dev);

    DemoImage image;
    image.fileName = m.fileName;
    image.identity = ModelRecord(m, m.carries, imageSize);
    image.bytes = BuildImage(image.identity, imageSize);
    set.images.push_back(std::move(image));
  }
  return set;
}

bool WriteDemoImages(const std::string& dir, const DemoSet& set, bool& wrote, std::string& error) {
  wrote = false;
  if (!FindFilesWithExtension(dir, ".bin").empty()) return true;
  for (const DemoImage& image : set.images) {
    if (!WriteWhole(dir + "/" + image.fileName, image.bytes, error)) return false;
    wrote = true;
  }
  return true;
}

}  // namespace qv
