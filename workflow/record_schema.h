// The one layout of an upgrade's record: a table of its fields (a key, how to write it, how
// to read it) makes the record's part of both a history line (workflow/upgrade_history.h)
// and a device's entry in quorvel-cli's --json document, so the two carry the same keys
// with the same values. A new fact of an upgrade is one row. Reading maps in the keys of
// older history lines ("time" for "started"); a missing key leaves the record's default,
// and a name this version does not know reads as unknown. Pure; any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "workflow/upgrade_record.h"

namespace qv {

// `r`'s fields, in the table's order, as a line of kind `line` states them (its outcome's
// name, half-written or not): session, started, ended, adapter, device, mac, versionBefore,
// image {path, size, sha256, version}, outcome, result, phase, block, cause, halfWritten,
// halfWrittenBefore, versionAfter, confirmed, framesSent, seconds.
nlohmann::ordered_json RecordJson(const UpgradeRecord& r, RecordLine line = RecordLine::kFinal);

// The record in `o` and, in `line`, the kind of line its outcome names. Keys that are not
// the table's are left alone (the caller's own).
UpgradeRecord RecordOfJson(const nlohmann::ordered_json& o, RecordLine& line);

// The table's keys in order.
std::vector<std::string> RecordKeys();

}  // namespace qv
