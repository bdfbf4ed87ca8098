// Device-level operations: the device search with its type-field fallback, device names and
// the identity wrappers.

#include "workflow/target_device.h"

#include <utility>

#include "image/hex.h"
#include "image/image_header.h"

namespace qv {
namespace {

constexpr MacAddress kZkPrefix = {0x0A, 0x4D, 0x71, 0, 0, 0};
constexpr uint8_t kNotHex = 0xFF;

// One discovery under the current FrameTypeMode, as device names in discovery order.
// False when the discovery failed.
bool CollectDeviceNames(TargetDevice& device, std::vector<std::string>& names) {
  FoundDeviceList found;
  if (device.DiscoverDevices(found) != kDiscoverOk) return false;
  names.clear();
  names.reserve(found.size());
  for (const FoundDevice& d : found) names.push_back(TargetDevice::MacToDeviceName(d.mac));
  return true;
}

// The digit value of `name[i]`, or kNotHex for any other character and for positions past
// the end of the name.
uint8_t NibbleAt(std::string_view name, size_t i) {
  if (i >= name.size()) return kNotHex;
  const int d = HexDigitValue(name[i]);
  return d < 0 ? kNotHex : static_cast<uint8_t>(d);
}

// The byte the characters at i and i + 1 stand for: a non-digit high nibble makes 0xF0
// before the low nibble is merged in; a non-digit low nibble makes the whole byte 0xFF.
uint8_t ByteAt(std::string_view name, size_t i) {
  const uint8_t hi = NibbleAt(name, i);
  const uint8_t lo = NibbleAt(name, i + 1);
  const uint8_t high = hi == kNotHex ? 0xF0 : static_cast<uint8_t>(hi << 4);
  return static_cast<uint8_t>(high | lo);
}

// Byte-wise comparison as unsigned values up to the first NUL, like the C library's.
bool NameGreater(const std::string& a, const std::string& b) {
  const char* p = a.c_str();
  const char* q = b.c_str();
  while (*p != '\0' && *p == *q) {
    ++p;
    ++q;
  }
  return static_cast<unsigned char>(*p) > static_cast<unsigned char>(*q);
}

}  // namespace

int TargetDevice::ListDevices(std::vector<std::string>& names, LanSettings& lan) {
  std::vector<std::string> collected;
  FrameTypeMode = 0;
  if (!CollectDeviceNames(*this, collected)) return -1;
  if (collected.empty()) {
    FrameTypeMode = 1;
    if (!CollectDeviceNames(*this, collected)) return -1;
  }
  if (!collected.empty()) SortDeviceNames(collected);
  // Sessions made after the search speak to its devices under the type it ended with.
  lan.typeMode = FrameTypeMode;
  names = std::move(collected);
  return static_cast<int>(names.size());
}

std::string TargetDevice::MacToDeviceName(const MacAddress& mac) {
  if (mac[0] == kZkPrefix[0] && mac[1] == kZkPrefix[1] && mac[2] == kZkPrefix[2]) {
    return "ZK" + FormatHexBytes(mac.data() + 3, 3);
  }
  return FormatHexBytes(mac.data(), mac.size());
}

// Positions past the end of a short name count as non-digits, so each byte they would give
// is 0xFF (or 0xF0 plus the last digit when only the low one is missing): the empty name
// gives FF-FF-FF-FF-FF-FF, which no device answers from, and "ZK12" gives 0A-4D-71-12-FF-FF.
MacAddress TargetDevice::DeviceNameToMac(std::string_view name) {
  MacAddress mac{};
  size_t first = 0;  // first byte of the address the name's digits give
  size_t pos = 0;    // first digit in the name
  if (name.size() >= 2 && name[0] == 'Z' && name[1] == 'K') {
    mac = kZkPrefix;
    first = 3;
    pos = 2;
  }
  for (size_t b = first; b < mac.size(); ++b, pos += 2) mac[b] = ByteAt(name, pos);
  return mac;
}

std::string TargetDevice::FormatHex(const uint8_t* bytes, size_t n) {
  return FormatHexBytes(bytes, n);
}

int TargetDevice::GetImageIdentity(const std::string& path, const Keyword& keyword,
                                   IdentityRecord& out) {
  return LocateImageHeader(path, keyword, out) == kHeaderFound ? 0 : 3;
}

int TargetDevice::GetDeviceIdentity(const MacAddress& mac, IdentityRecord& out) {
  return ReadIdentity(mac.data(), &out) == kIdentityOk ? 0 : 4;
}

int TargetDevice::GetDeviceIdentityAnyType(const MacAddress& mac, IdentityRecord& out) {
  SetIdentityAnyType(true);
  const int rc = ReadIdentity(mac.data(), &out);
  SetIdentityAnyType(false);
  return rc == kIdentityOk ? 0 : 4;
}

int TargetDevice::GetDeviceIdentityOn(const MacAddress& mac, IdentityRecord& out,
                                      LanSettings& lan) {
  if (lan.typeMode) {
    FrameTypeMode = *lan.typeMode;
    return GetDeviceIdentity(mac, out);
  }
  const int rc = GetDeviceIdentityAnyType(mac, out);
  if (rc == 0) lan.typeMode = FrameTypeMode;
  return rc;
}

int TargetDevice::SortDeviceNames(std::vector<std::string>& names) {
  const size_t n = names.size();
  if (n == 0) return -1;
  size_t gap = (n + 1) / 2;
  for (;;) {
    bool exchanged = false;
    for (size_t i = 0; i + gap < n; ++i) {
      if (NameGreater(names[i], names[i + gap])) {
        std::swap(names[i], names[i + gap]);
        exchanged = true;
      }
    }
    if (!exchanged && gap == 1) return 0;
    if (gap > 1) gap /= 2;
  }
}

}  // namespace qv
