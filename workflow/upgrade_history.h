// The history of upgrades that both programs keep: JSON lines appended to
// $XDG_STATE_HOME/quorvel/history.jsonl (~/.local/state/quorvel/ when unset).
//
// A line is written with one write on a file opened for appending, so programs running side
// by side never interleave their lines. A session has two lines with one session id: the
// "started" line before its start frame and its final line (done, failed, abandoned, ...);
// a started line with no end is a session that was cut off (HistorySessions reads it as
// "interrupted", half-written). A history that cannot be written never stops or
// fails an upgrade: HistoryWriter gives the reason once and the caller shows it. Reading
// skips lines that do not parse (a line cut short by a full disk). No window; the caller's
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workflow/upgrade_record.h"

namespace qv {

// One line of the history: its kind and the program that wrote it around the record of
// its session (workflow/record_schema.h lays the record's keys out).
struct HistoryEntry {
  RecordLine line = RecordLine::kFinal;
  std::string program;
  std::string programVersion;
  std::string message;  // the message the session ended with; may be empty
  UpgradeRecord record;

  // The line leaves its device half-written (LeavesHalfWritten).
  bool HalfWritten() const { return LeavesHalfWritten(record, line); }
  // Its outcome's name (LineOutcomeName).
  std::string Outcome() const { return LineOutcomeName(record, line); }
};

// The history entry of `r` as line `line` (program and version are the writer's).
HistoryEntry HistoryEntryOf(const UpgradeRecord& r, RecordLine line);

// "2026-12-18T20:41:05+01:00": `t` in local time with its offset from UTC.
std::string IsoTimeText(std::chrono::system_clock::time_point t);
// The record's start as IsoTimeText; "" when it never began.
std::string StartedText(const UpgradeRecord& r);

// The entry as one JSON line with its line end: the record's keys, then "program",
// "programVersion" and "message".
std::string HistoryLine(const HistoryEntry& entry);
// The entry of one line (with or without its line end); none for a line that is not a
// history entry.
std::optional<HistoryEntry> ParseHistoryLine(std::string_view line);

// Seconds since 1970 (UTC) of an IsoTimeText; none when `text` is not one.
std::optional<long long> IsoTimeSeconds(std::string_view text);
// "2026-12-18 20:41:05": an IsoTimeText in this PC's local time; `text` itself when it is
// not one.
std::string LocalTimeText(std::string_view text);

// Where the history is kept; "" when no home is known.
std::string HistoryFilePath();

// Fills the record's image path (made absolute where it can be), size and digest from the
// file at `path`; size and digest stay empty when it cannot be read.
void DescribeImage(const std::string& path, UpgradeRecord& record);

struct HistoryFile {
  std::vector<HistoryEntry> entries;  // in file order: oldest first
  size_t skipped = 0;                 // lines that were not entries
};
// Reads the history at `path`. A missing file is an empty history. False with `error` set
// when it exists but cannot be read.
bool ReadHistory(const std::string& path, HistoryFile& out, std::string& error);

// One entry per session, its final state, in the order the sessions started (lines of the
// same time keep the file's order): the final line of a session, or its started line as
// RecordLine::kInterrupted (half-written) when no end was written. Lines without a session id
// are sessions of their own.
std::vector<HistoryEntry> HistorySessions(const std::vector<HistoryEntry>& lines);

// The sessions a run on the interface `runAdapter` decides by (which device is current,
// which half-written): those made on the same kind of wire. A demonstration's sessions (on
// its in-process wire, the interface `demoAdapter`) never decide for a real device, nor a
// real device's for the demonstration's, though their MAC addresses may be the same.
std::vector<HistoryEntry> SessionsOfWire(const std::vector<HistoryEntry>& sessions,
                                         const std::string& runAdapter,
                                         const std::string& demoAdapter);

// The last session of `sessions` (in HistorySessions' order) of the device `mac`; none when
// it has none.
std::optional<HistoryEntry> LastSessionOf(const std::vector<HistoryEntry>& sessions,
                                          const MacAddress& mac);

// Appends entries to one history file, making its folder when missing.
class HistoryWriter {
 public:
  // `path` "" means HistoryFilePath(). `program` and `version` fill the entries that name
  // none.
  explicit HistoryWriter(std::string path = "", std::string program = "", std::string version = "");

  // Appends `entry`. Returns the reason when it was not written and this is the writer's
  // first failure; none otherwise, so a caller shows the reason once.
  std::optional<std::string> Append(const HistoryEntry& entry);
  // Appends every one of `entries` in one write, as Append does one; none: nothing to do.
  std::optional<std::string> Append(const std::vector<HistoryEntry>& entries);

  const std::string& Path() const { return path_; }
  // `entry`'s line as Append writes it.
  std::string LineOf(HistoryEntry entry) const;

 private:
  std::string path_;
  std::string program_, version_;
  bool failed_ = false;
};

}  // namespace qv
