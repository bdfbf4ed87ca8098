/*
 * Builds JSON text from plain values, from the inside out: inner objects become text first, Array
 * joins them, and AddRaw places the result in the outer object as it is. Whatever goes to AddRaw
 * must therefore already be valid JSON, while plain strings go through Add. The functions keep no
 * state between calls.
 */
#include "cli/json.h"

#include <cstdio>

#include "cli/cli_common.h"
#include "image/hex.h"
#include "workflow/target_device.h"

namespace qv::cli {
namespace {

// Ties a JSON key to the place of its bytes in the record; IdentityRecordJson writes the keys in
// table order.
struct NamedField {
  const char* name;
  IdField field;
};

// The record's fields in stored order, under their names.
constexpr NamedField kHexFields[] = {
    {"pidVersion", kPidVersion}, {"downloadControl", kDownloadControl},
    {"boardCode", kBoardCode},   {"reserved", kReserved},
    {"idText", kIdText},         {"hwVersion", kHwVersion},
    {"productId", kProductId},   {"productMask", kProductMask},
    {"protocolId", kProtocolId}, {"protocolMask", kProtocolMask},
    {"functionId", kFunctionId}, {"functionMask", kFunctionMask},
    {"version", kVersion},
};

std::string Hex(const IdentityRecord& rec, IdField f) {
  return FormatHexBytes(rec.Bytes(f), f.width);
}

// Stops at the field's width as well, since a full field has no zero byte to end it. A zero in
// first place gives an empty string.
std::string TextUpToZero(const IdentityRecord& rec, IdField f) {
  std::string s;
  for (size_t i = 0; i < f.width && rec.Bytes(f)[i] != 0; ++i) {
    s += static_cast<char>(rec.Bytes(f)[i]);
  }
  return s;
}

// The items are JSON texts already and are not quoted here: two give "[a, b]", none gives "[]".
std::string Array(const std::vector<std::string>& items) {
  std::string s = "[";
  for (size_t i = 0; i < items.size(); ++i) s += (i ? ", " : "") + items[i];
  return s + "]";
}

}  // namespace

// Any mode other than 0 gives "0x8888", not just 1.
std::string TypeFieldText(uint16_t frameTypeMode) {
  return frameTypeMode == 0 ? "0x0000" : "0x8888";
}

std::string DevicesJson(const std::vector<std::string>& names, uint16_t frameTypeMode) {
  std::vector<std::string> devices;
  for (const std::string& name : names) {
    // The MAC address is worked out from the name, so the names must be in the form
    // DeviceNameToMac reads.
    devices.push_back(JsonObject()
                          .Add("name", name)
                          .Add("mac", FormatMac(TargetDevice::DeviceNameToMac(name)))
                          .Add("type", TypeFieldText(frameTypeMode))
                          .Text());
  }
  return JsonObject()
      .Add("type", TypeFieldText(frameTypeMode))
      .AddRaw("devices", Array(devices))
      .Text();
}

std::string IdentityRecordJson(const IdentityRecord& rec) {
  JsonObject o;
  for (const NamedField& f : kHexFields) {
    o.Add(f.name, Hex(rec, f.field));
    // The field is recognised by its offset, and its readable form follows directly after its hex.
    if (f.field.offset == kIdText.offset) o.Add("idTextString", TextUpToZero(rec, kIdText));
  }
  char segment[8];
  // Four digits with leading zeros, so 0x80 becomes "0080"; with the ending zero that takes five
  // of the eight bytes.
  std::snprintf(segment, sizeof segment, "%04X", static_cast<unsigned>(rec.U16(kCodeSegment)));
  o.Add("codeSegment", std::string(segment));
  o.Add("codeSize", static_cast<long long>(rec.U16(kCodeSize)));
  return o.Text();
}

std::string DeviceIdentityJson(const std::string& device, const IdentityRecord& rec) {
  return JsonObject()
      .Add("device", device)
      .Add("mac", FormatMac(TargetDevice::DeviceNameToMac(device)))
      .AddRaw("identity", IdentityRecordJson(rec))
      .Text();
}

std::string MatchJson(const std::string& device, const std::string& deviceVersion,
                      const std::optional<std::string>& file, const std::string& imageVersion) {
  JsonObject o;
  o.Add("device", device).Add("deviceVersion", deviceVersion);
  if (file) {
    o.Add("file", *file);
  } else {
    // The key stays in the document with a null, so a reader can tell "no file" without testing
    // for a missing key.
    o.AddRaw("file", "null");
  }
  return o.Add("imageVersion", imageVersion).Text();
}

// With no adapters the document still has its key, with an empty array.
std::string AdaptersJson(const std::vector<AdapterJsonEntry>& adapters) {
  std::vector<std::string> items;
  for (const AdapterJsonEntry& a : adapters) {
    items.push_back(JsonObject()
                        .Add("index", static_cast<long long>(a.index))
                        .Add("description", a.description)
                        .Add("name", a.name)
                        .Text());
  }
  return JsonObject().AddRaw("adapters", Array(items)).Text();
}

std::string UpgradeJson(const UpgradeReport& r) {
  char seconds[32];
  // Always three decimals, so 12.5 becomes 12.500; AddRaw below keeps it a number and not a quoted
  // string.
  std::snprintf(seconds, sizeof seconds, "%.3f", r.seconds);
  JsonObject o;
  o.Add("device", r.device).Add("file", r.file).Add("outcome", r.outcome);
  // Derived from the outcome's text: only exactly "done" counts as success.
  o.Add("ok", r.outcome == "done");
  if (r.message) {
    o.Add("message", *r.message);
  } else {
    // A run that ended without a message has null here, which differs from an empty message.
    o.AddRaw("message", "null");
  }
  return o.Add("result", static_cast<long long>(r.result))
      .Add("framesSent", static_cast<long long>(r.framesSent))
      .AddRaw("seconds", seconds)
      .Add("deviceVersion", r.deviceVersion)
      .Add("imageVersion", r.imageVersion)
      .Text();
}

}  // namespace qv::cli
