// The JSON documents quorvel-cli writes on standard output with --json, one per run:
// the devices a search found, an identity record, the catalogue walk's choice, the
// adapters, an upgrade's outcome, and the document of a failure. Built with nlohmann-json;
// fields keep the order they are added in. Pure functions over plain values; any thread.
#pragma once

#include <cstdint>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "image/identity_record.h"
#include "platform/mac_address.h"
#include "workflow/upgrade_record.h"

namespace qv::cli {

using Json = nlohmann::ordered_json;

// One line of text (no line end). Bytes that are not valid UTF-8 come out as U+FFFD.
std::string DocumentText(const Json& doc);

// Bytes from a device or an image as a JSON text: each byte one character (Latin-1), so
// that no byte is lost or makes the document invalid.
std::string BytesAsText(const uint8_t* bytes, size_t n);

// "2026-12-18": the local date of `t`.
std::string IsoDate(std::time_t t);

// The type field the search ended with, as text: FrameTypeMode 0 is "0x0000", 1 "0x8888".
std::string TypeFieldText(uint16_t frameTypeMode);

// {"ok": true, "type", "devices": [{"name", "mac", "type"}, ...]}.
Json DevicesJson(const std::vector<std::string>& names, uint16_t frameTypeMode);

// The record under its field names: the bytes of each field as hex in stored order (as the
// information lines show them), idText also as text up to its first zero byte
// (idTextString), codeSegment as "%04X" of its value and codeSize as a number.
Json IdentityRecordJson(const IdentityRecord& rec);

// The model text of a record: idText up to its first zero byte.
std::string ModelText(const IdentityRecord& rec);

// {"ok": true, "device", "mac", "identity": {...}}.
Json DeviceIdentityJson(const std::string& device, const IdentityRecord& rec);

// {"ok", "device", "deviceVersion", "file" (null when none), "imageVersion" ("None")};
// without a file also the "error" and "message" of a failure.
Json MatchJson(const std::string& device, const std::string& deviceVersion,
               const std::optional<std::string>& file, const std::string& imageVersion);

struct AdapterJsonEntry {
  int index = 0;
  std::string description;
  std::string name;
  // The system's other names of it, where it has them (Windows).
  std::optional<std::string> alias;
  std::optional<unsigned> systemIndex;
};
Json AdaptersJson(const std::vector<AdapterJsonEntry>& adapters);

// One device of `list --long`.
struct DeviceLine {
  std::string name;
  MacAddress mac{};
  std::optional<std::string> model;    // none when its identity did not come
  std::optional<std::string> version;  // likewise
  std::optional<std::string> image;    // the walk's choice; none for "None" or no walk
  bool walked = false;                 // the folder holds images and the walk ran
  std::optional<std::string> refusal;  // another program held it: why it was not asked
  bool halfWritten = false;            // its last session this PC recorded left it so
};
// {"ok", "type", "devices": [{"name", "mac", "type", "model", "version", "halfWritten",
// "image"}]}; "image" only when the walk ran, null for no image; model and version null
// without an identity; "message" the refusal of a device another program held, "ok" then
// false.
Json DeviceLinesJson(const std::vector<DeviceLine>& devices, uint16_t frameTypeMode);

// One device's entry in the upgrade document: the document's own keys around the record.
struct UpgradeReport {
  bool ok = false;                     // the exit status is 0
  std::optional<std::string> message;  // the message the run ended with, if any
  std::optional<std::string> error;    // what went wrong, beside the message
  UpgradeRecord record;
  RecordLine line = RecordLine::kFinal;  // kAbandoned in what a third request leaves
};
// {"ok", "message", ["error",] then the record's keys as workflow/record_schema.h lays them
// out, the same as its history line's}. One device's document; a run over several devices
// takes one per device.
Json UpgradeJson(const UpgradeReport& report);

// The document of any failure: {"ok": false, "error", "message", "status"}. `error` says
// what went wrong (the reason line without the tool's name), `message` is the line the user
// knows ("File Access Error !"), the same as `error` where there is no such line.
Json ErrorJson(const std::string& message, const std::string& error, int status);

}  // namespace qv::cli
