/*
 * Judges whether an image fits a device by one of two schemes that are never combined: field
 * groups chosen by the image's flags, or the board code alone. Under the flags the first mismatch
 * decides the code returned, and an image with none of the four flags set fits.
 */
#include "image/compatibility.h"

#include <algorithm>
#include <string_view>

#include "platform/ascii.h"

namespace qv {
namespace {

constexpr uint16_t kFlagRulePidVersion = 0x0200;
// The text may run on past its 12 bytes into hwVersion when it has no zero byte.
constexpr size_t kIdTextMaxLength = 14;

std::string_view IdTextOf(const IdentityRecord& r) {
  const char* p = reinterpret_cast<const char*>(r.Bytes(kIdText));
  // From offset 24 the record has 32 bytes left, so the limit is 14; the minimum keeps the scan
  // inside the record.
  const size_t room = std::min(kIdTextMaxLength, kIdentityRecordSize - kIdText.offset);
  size_t n = 0;
  while (n < room && p[n] != '\0') ++n;
  return std::string_view(p, n);
}

bool Same(const IdentityRecord& a, const IdentityRecord& b, IdField f) {
  return a.U16(f) == b.U16(f);
}

int FlagRule(const IdentityRecord& image, const IdentityRecord& device) {
  const uint16_t flags = image.U16(kDownloadControl);
  if ((flags & DC_MATCH_TEXT) && !EqualsIgnoreAsciiCase(IdTextOf(image), IdTextOf(device))) {
    return kTextMismatch;
  }
  // Masks are compared for equality like the ids; they are not applied to them.
  if ((flags & DC_MATCH_PRODUCT) &&
      !(Same(image, device, kProductId) && Same(image, device, kProductMask))) {
    return kProductMismatch;
  }
  if ((flags & DC_MATCH_PROTOCOL) && !Same(image, device, kProtocolId)) {
    return kProtocolMismatch;
  }
  if ((flags & DC_MATCH_FUNCTION) &&
      !(Same(image, device, kProtocolMask) && Same(image, device, kFunctionId) &&
        Same(image, device, kFunctionMask))) {
    return kFunctionMismatch;
  }
  return kCompatible;
}

}  // namespace

int CheckCompatibility(const IdentityRecord& image, const IdentityRecord& device) {
  if (image.U16(kPidVersion) == kFlagRulePidVersion &&
      device.U16(kPidVersion) == kFlagRulePidVersion) {
    return FlagRule(image, device);
  }
  // Six raw bytes are compared, with no case folding.
  return std::equal(image.Bytes(kBoardCode), image.Bytes(kBoardCode) + kBoardCode.width,
                    device.Bytes(kBoardCode))
             ? kCompatible
             : kBoardCodeMismatch;
}

}  // namespace qv
