// The history of upgrades that both programs keep: one JSON line per device's session,
// appended to $XDG_STATE_HOME/quorvel/history.jsonl (~/.local/state/quorvel/ when unset).
//
// A line is written with one write on a file opened for appending, so programs running side
// by side never interleave their lines. A history that cannot be written never stops or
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

namespace qv {

struct HistoryEntry {
  std::string time;  // the session's start, ISO 8601 with the offset
  std::string program;
  std::string programVersion;
  std::string adapter;  // the interface name
  std::string device;
  std::string mac;            // "0a:4d:71:00:00:01"
  std::string versionBefore;  // four hex digits
  std::string imagePath;
  std::optional<uint64_t> imageSize;       // none when the file could not be read
  std::optional<std::string> imageSha256;  // likewise
  std::string imageVersion;
  std::string outcome;                      // OutcomeName
  int result = 0;                           // the session's result code
  std::string message;                      // the message the session ended with; may be empty
  std::optional<std::string> versionAfter;  // read back after the reset; none when not read
  bool confirmed = false;                   // versionAfter is the image's version
  double seconds = 0;
};

// "2026-12-18T20:41:05+01:00": `t` in local time with its offset from UTC.
std::string IsoTimeText(std::chrono::system_clock::time_point t);

// The entry as one JSON line with its line end.
std::string HistoryLine(const HistoryEntry& entry);
// The entry of one line (with or without its line end); none for a line that is not a
// history entry.
std::optional<HistoryEntry> ParseHistoryLine(std::string_view line);

// Where the history is kept; "" when no home is known.
std::string HistoryFilePath();

// Fills the entry's image path (made absolute where it can be), size and digest from the file
// at `path`; size and digest stay empty when it cannot be read.
void DescribeImage(const std::string& path, HistoryEntry& entry);

struct HistoryFile {
  std::vector<HistoryEntry> entries;  // in file order: oldest first
  size_t skipped = 0;                 // lines that were not entries
};
// Reads the history at `path`. A missing file is an empty history. False with `error` set
// when it exists but cannot be read.
bool ReadHistory(const std::string& path, HistoryFile& out, std::string& error);

// Appends entries to one history file, making its folder when missing.
class HistoryWriter {
 public:
  // `path` "" means HistoryFilePath().
  explicit HistoryWriter(std::string path = "");

  // Appends `entry`. Returns the reason when it was not written and this is the writer's
  // first failure; none otherwise, so a caller shows the reason once.
  std::optional<std::string> Append(const HistoryEntry& entry);

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool failed_ = false;
};

}  // namespace qv
