// The JSON documents quorvel-cli writes on standard output with --json, one per run:
// the devices a search found, an identity record, the catalogue walk's choice, the
// adapters, and an upgrade's outcome. Pure functions over plain values; any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "image/identity_record.h"
#include "platform/mac_address.h"

namespace qv::cli {

// The type field the search ended with, as text: FrameTypeMode 0 is "0x0000", 1 "0x8888".
std::string TypeFieldText(uint16_t frameTypeMode);

// {"type": ..., "devices": [{"name", "mac", "type"}, ...]}; each device answered under the
// one type field of the search.
std::string DevicesJson(const std::vector<std::string>& names, uint16_t frameTypeMode);

// The record under its field names: the bytes of each field as hex in stored order (as the
// information lines show them), idText also as text up to its first zero byte, codeSegment
// as "%04X" of its value and codeSize as a number.
std::string IdentityRecordJson(const IdentityRecord& rec);

// {"device", "mac", "identity": {...}}.
std::string DeviceIdentityJson(const std::string& device, const IdentityRecord& rec);

// {"device", "deviceVersion", "file" (null when none), "imageVersion" ("None" when none)}.
std::string MatchJson(const std::string& device, const std::string& deviceVersion,
                      const std::optional<std::string>& file, const std::string& imageVersion);

struct AdapterJsonEntry {
  int index;
  std::string description;
  std::string name;
};
std::string AdaptersJson(const std::vector<AdapterJsonEntry>& adapters);

struct UpgradeReport {
  std::string device;
  std::string file;
  std::string outcome;                 // "done", "failed", "resend-failed", "start-failed", ...
  std::optional<std::string> message;  // the message the run ended with, if any
  int result = 0;                      // the session's result code
  unsigned long long framesSent = 0;
  double seconds = 0;
  std::string deviceVersion;  // before the upgrade
  std::string imageVersion;
};
// {"device", "file", "outcome", "ok", "message", "result", "framesSent", "seconds",
//  "deviceVersion", "imageVersion"}.
std::string UpgradeJson(const UpgradeReport& report);

}  // namespace qv::cli
