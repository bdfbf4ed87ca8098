/*
 * Tells why a wire could not be opened by searching the message for known texts; the group's text
 * is tried first.
 */
#include "platform/wire_opener.h"

namespace qv {

WireRefusal WireRefusalOf(const std::string& driverText) {
  if (driverText.find(kOpenerNotAllowedText) != std::string::npos) return WireRefusal::kNotInGroup;
  if (driverText.find(kNoRawCapabilityText) != std::string::npos) return WireRefusal::kNoCapability;
  return WireRefusal::kNone;
}

}  // namespace qv
