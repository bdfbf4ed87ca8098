// Device-level operations one step above the protocol: the device search with its
// type-field fallback, device names, and the identity wrappers.
//
// TargetDevice is a device's session (ProtocolEngine) with these operations added. The
// session's thread only; one operation at a time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/identity_record.h"
#include "platform/mac_address.h"
#include "protocol/protocol_engine.h"
#include "workflow/lan_settings.h"

namespace qv {

class TargetDevice : public ProtocolEngine {
 public:
  using ProtocolEngine::ProtocolEngine;

  // Searches with type 0x0000, then 0x8888 when nobody answered; fills `names` with the
  // sorted device names and returns their count, or -1 when a broadcast failed (then
  // `names` and `lan` are untouched). The type field the search ended with stays this
  // session's and becomes `lan`'s, for the sessions made after.
  int ListDevices(std::vector<std::string>& names, LanSettings& lan);
  static std::string MacToDeviceName(const MacAddress& mac);
  // Never reads past the end of `name`; missing characters count as non-digits.
  static MacAddress DeviceNameToMac(std::string_view name);
  // Two upper-case hex digits per byte, in order.
  static std::string FormatHex(const uint8_t* bytes, size_t n);
  // 0 with the record filled, 3 for any failure of the header search by `keyword` (besides
  // the default).
  static int GetImageIdentity(const std::string& path, const Keyword& keyword, IdentityRecord& out);
  // 0 with the device's record, 4 for any failure of the identity read.
  int GetDeviceIdentity(const MacAddress& mac, IdentityRecord& out);
  // The same for a device named directly: the tries alternate between the two type fields
  // (no doubled wait for a silent device) and the answer's type becomes this session's.
  int GetDeviceIdentityAnyType(const MacAddress& mac, IdentityRecord& out);
  // GetDeviceIdentity under the type field `lan` knows, or GetDeviceIdentityAnyType when
  // it knows none; then the type found becomes `lan`'s.
  int GetDeviceIdentityOn(const MacAddress& mac, IdentityRecord& out, LanSettings& lan);
  // The halving-gap exchange sort; -1 when the list is empty, else 0.
  static int SortDeviceNames(std::vector<std::string>& names);
};

}  // namespace qv
