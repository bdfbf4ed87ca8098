/*
 * Turns search results, identity records, adapters and upgrade reports into JSON values, and such
 * a value into one line of text. The builders return a Json and DocumentText serialises it as the
 * last step. Bytes of an identity record enter as hex or through BytesAsText, so they cannot break
 * the UTF-8. Keys come out as inserted, so the order of statements here is part of the output. No
 * state is kept between calls.
 */
#include "cli/output/json.h"

#include <cstdio>

#include "image/hex.h"
#include "workflow/messages.h"
#include "workflow/record_schema.h"
#include "workflow/target_device.h"

namespace qv::cli {
namespace {

// codeSegment and codeSize stay out of this table: IdentityRecordJson writes them as values, not
// as stored bytes.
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

// An absent text keeps its key with null, which a reader can tell from an empty string.
Json OrNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

// The replace handler matters: with the default one, dump throws on a malformed byte.
std::string DocumentText(const Json& doc) {
  return doc.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string BytesAsText(const uint8_t* bytes, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    if (b < 0x80) {
      s += static_cast<char>(b);
    } else {
      // The top two bits go into the lead byte, the low six into the next: 0xE9 becomes C3 A9.
      s += static_cast<char>(0xC0 | (b >> 6));
      s += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return s;
}

std::string IsoDate(std::time_t t) {
  std::tm tm{};
  // Fills a local tm, so threads share no buffer; a time that cannot be converted gives an empty
  // string.
  if (::localtime_r(&t, &tm) == nullptr) return "";
  char buf[16];
  std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return buf;
}

std::string TypeFieldText(uint16_t frameTypeMode) {
  return frameTypeMode == 0 ? "0x0000" : "0x8888";
}

Json DevicesJson(const std::vector<std::string>& names, uint16_t frameTypeMode) {
  // Made an array at once, so that no names give [] and not null.
  Json devices = Json::array();
  for (const std::string& name : names) {
    devices.push_back({{"name", name},
                       {"mac", FormatMac(TargetDevice::DeviceNameToMac(name))},
                       {"type", TypeFieldText(frameTypeMode)}});
  }
  return {{"ok", true}, {"type", TypeFieldText(frameTypeMode)}, {"devices", devices}};
}

// The width is tested before the byte is read, so a field without a zero byte is taken whole.
std::string ModelText(const IdentityRecord& rec) {
  const uint8_t* bytes = rec.Bytes(kIdText);
  size_t n = 0;
  while (n < kIdText.width && bytes[n] != 0) ++n;
  return BytesAsText(bytes, n);
}

Json IdentityRecordJson(const IdentityRecord& rec) {
  Json o = Json::object();
  for (const NamedField& f : kHexFields) {
    o[f.name] = FormatHexBytes(rec.Bytes(f.field), f.field.width);
    // Added inside the loop to stand right behind idText; the offset identifies the field.
    if (f.field.offset == kIdText.offset) o["idTextString"] = ModelText(rec);
  }
  char segment[8];
  // A 16-bit value never needs more than four digits: 0x1A gives "001A".
  std::snprintf(segment, sizeof segment, "%04X", static_cast<unsigned>(rec.U16(kCodeSegment)));
  o["codeSegment"] = segment;
  o["codeSize"] = rec.U16(kCodeSize);
  return o;
}

Json DeviceIdentityJson(const std::string& device, const IdentityRecord& rec) {
  return {{"ok", true},
          {"device", device},
          {"mac", FormatMac(TargetDevice::DeviceNameToMac(device))},
          {"identity", IdentityRecordJson(rec)}};
}

Json MatchJson(const std::string& device, const std::string& deviceVersion,
               const std::optional<std::string>& file, const std::string& imageVersion) {
  Json o = {{"ok", file.has_value()},
            {"device", device},
            {"deviceVersion", deviceVersion},
            {"file", OrNull(file)},
            {"imageVersion", imageVersion}};
  if (!file) {
    o["error"] = "no image in the folder suits " + device;
    o["message"] = kMsgNoImage;
  }
  return o;
}

Json AdaptersJson(const std::vector<AdapterJsonEntry>& adapters) {
  Json items = Json::array();
  for (const AdapterJsonEntry& a : adapters) {
    Json item = {{"index", a.index}, {"description", a.description}, {"name", a.name}};
    // Unlike the OrNull fields, an unknown alias or index leaves its key out.
    if (a.alias) item["alias"] = *a.alias;
    if (a.systemIndex) item["system_index"] = *a.systemIndex;
    items.push_back(std::move(item));
  }
  return {{"ok", true}, {"adapters", items}};
}

Json DeviceLinesJson(const std::vector<DeviceLine>& devices, uint16_t frameTypeMode) {
  Json items = Json::array();
  bool ok = true;
  for (const DeviceLine& d : devices) {
    Json o = {{"name", d.name},
              {"mac", FormatMac(d.mac)},
              {"type", TypeFieldText(frameTypeMode)},
              {"model", OrNull(d.model)},
              {"version", OrNull(d.version)},
              {"halfWritten", d.halfWritten}};
    if (d.walked) o["image"] = OrNull(d.image);
    if (d.refusal) {
      o["message"] = *d.refusal;
      // One refused device makes the whole document's "ok" false; the others are still listed.
      ok = false;
    }
    items.push_back(o);
  }
  return {{"ok", ok}, {"type", TypeFieldText(frameTypeMode)}, {"devices", items}};
}

Json UpgradeJson(const UpgradeReport& r) {
  Json o = {{"ok", r.ok}, {"message", OrNull(r.message)}};
  if (r.error) o["error"] = *r.error;
  // Appends the record's keys after these; one of the same name would replace the value set above.
  o.update(RecordJson(r.record, r.line));
  return o;
}

// Both texts are plain strings and the document lists them the other way round, so swapped
// arguments would compile unnoticed.
Json ErrorJson(const std::string& message, const std::string& error, int status) {
  return {{"ok", false}, {"error", error}, {"message", message}, {"status", status}};
}

}  // namespace qv::cli
