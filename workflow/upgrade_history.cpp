/*
 * Turns upgrade records into JSON lines, appends them to the history, and reads them back as one
 * entry per session. Writing goes from HistoryEntryOf to HistoryWriter, which fills in the
 * program's name and hands a whole batch of HistoryLine texts to AppendRecord at once. Reading
 * goes from ReadHistory through ParseHistoryLine; its entries, in file order, then feed
 * HistorySessions, whose sorted result LastSessionOf relies on. The only state that changes
 * between calls is the writer's failure flag.
 */
#include "workflow/upgrade_history.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/append_file.h"
#include "platform/directory.h"
#include "platform/file_digest.h"
#include "platform/user_cache.h"
#include "workflow/record_schema.h"

namespace qv {
namespace {

using Json = nlohmann::ordered_json;

constexpr char kHistoryFolder[] = "quorvel";
constexpr char kHistoryFile[] = "history.jsonl";

std::optional<std::string> TextOrNone(const Json& j) {
  if (j.is_string()) return j.get<std::string>();
  return std::nullopt;
}

// Seconds since 1970 of a broken-down time read as if it were UTC.
long long CalendarSeconds(const std::tm& tm) {
  using namespace std::chrono;
  // A tm counts years from 1900 and months from 0, while the calendar types want the full year and
  // months from 1.
  const sys_days day = year{tm.tm_year + 1900} / (tm.tm_mon + 1) / tm.tm_mday;
  return static_cast<long long>(day.time_since_epoch().count()) * 86400 + tm.tm_hour * 3600 +
         tm.tm_min * 60 + tm.tm_sec;
}

}  // namespace

std::string IsoTimeText(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  std::tm utc{};
  if (::localtime_r(&secs, &local) == nullptr || ::gmtime_r(&secs, &utc) == nullptr) return "";
  char stamp[32];
  if (std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local) == 0) return "";
  // The offset from the two calendars, not strftime's %z: Windows' C library gives the
  // zone's name there.
  const long long offset = CalendarSeconds(local) - CalendarSeconds(utc);
  // The sign comes off before the division so that hours and minutes both print as positive
  // numbers: an offset of -12600 seconds gives 210 minutes and so "-03:30".
  const long long minutes = (offset < 0 ? -offset : offset) / 60;
  char zone[48];
  std::snprintf(zone, sizeof zone, "%c%02lld:%02lld", offset < 0 ? '-' : '+', minutes / 60,
                minutes % 60);
  return std::string(stamp) + zone;
}

std::string StartedText(const UpgradeRecord& r) {
  return r.started == std::chrono::system_clock::time_point{} ? "" : IsoTimeText(r.started);
}

HistoryEntry HistoryEntryOf(const UpgradeRecord& r, RecordLine line) {
  HistoryEntry e;
  e.line = line;
  e.record = RecordAsLine(r, line);
  // Only a final line carries a message. OutcomeMessage may give null, which must not be assigned
  // to a string, so the message then stays empty.
  if (line == RecordLine::kFinal) {
    if (const char* message = OutcomeMessage(r.outcome)) e.message = message;
  }
  return e;
}

std::string HistoryLine(const HistoryEntry& e) {
  Json o = RecordJson(e.record, e.line);
  o["program"] = e.program;
  o["programVersion"] = e.programVersion;
  o["message"] = e.message;
  // No indent keeps the object on one line, and dump escapes line ends inside strings, so one
  // entry is exactly one line of the file. The replace handler puts U+FFFD for bytes that are not
  // UTF-8, where the default handler would throw.
  return o.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

std::optional<HistoryEntry> ParseHistoryLine(std::string_view line) {
  // With exceptions off, text that does not parse gives a discarded value, which is not an object,
  // so a cut line ends at the next check instead of throwing.
  const Json o = Json::parse(line.begin(), line.end(), nullptr, false);
  if (!o.is_object()) return std::nullopt;
  // A line is an entry when it names its device and its time; the rest may be missing
  // from lines of another version.
  const auto device = o.find("device");
  if (device == o.end() || !device->is_string()) return std::nullopt;
  auto time = o.find("started");
  if (time == o.end()) time = o.find("time");
  if (time == o.end() || !time->is_string()) return std::nullopt;
  HistoryEntry e;
  e.record = RecordOfJson(o, e.line);
  // A missing key yields a null Json and a key of another type fails is_string, so both read as
  // "".
  auto text = [&o](const char* key) { return TextOrNone(o.value(key, Json())).value_or(""); };
  e.program = text("program");
  e.programVersion = text("programVersion");
  e.message = text("message");
  return e;
}

// Works by fixed positions: the digits are read as if they were UTC and the offset is then taken
// off. "2026-12-18T20:41:05+01:00" has an offset of 3600 seconds, so the result is the second of
// 19:41:05 UTC.
std::optional<long long> IsoTimeSeconds(std::string_view text) {
  // "YYYY-MM-DDTHH:MM:SS+HH:MM"
  if (text.size() != 25 || text[10] != 'T' || (text[19] != '+' && text[19] != '-')) {
    return std::nullopt;
  }
  auto number = [&text](size_t at, size_t n, int& out) {
    out = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  std::tm tm{};
  int y, mo, d, h, mi, sec, oh, om;
  if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) ||
      !number(14, 2, mi) || !number(17, 2, sec) || !number(20, 2, oh) || !number(23, 2, om)) {
    return std::nullopt;
  }
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = sec;
  // The sign applies to hours and minutes together: "-03:30" is -(3 * 60 + 30) * 60 = -12600.
  const long long offset = (oh * 60LL + om) * 60 * (text[19] == '-' ? -1 : 1);
  return CalendarSeconds(tm) - offset;
}

std::string LocalTimeText(std::string_view text) {
  const std::optional<long long> secs = IsoTimeSeconds(text);
  if (!secs) return std::string(text);
  const auto t = static_cast<std::time_t>(*secs);
  std::tm local{};
  char stamp[32];
  if (::localtime_r(&t, &local) == nullptr ||
      std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local) == 0) {
    return std::string(text);
  }
  return stamp;
}

// Folds the lines in file order into one entry per session id, then marks the unfinished ones and
// sorts. For the lines "A started, B started, B done" it gives A as interrupted and B as done.
std::vector<HistoryEntry> HistorySessions(const std::vector<HistoryEntry>& lines) {
  std::vector<HistoryEntry> sessions;
  std::map<std::string, size_t> at;  // session id -> its place in `sessions`
  for (const HistoryEntry& e : lines) {
    const std::string& id = e.record.session;
    const auto known = id.empty() ? at.end() : at.find(id);
    if (known == at.end()) {
      // The stored index holds because `sessions` only grows during this loop; the sort below
      // makes the map stale, so it must not be used after it.
      if (!id.empty()) at.emplace(id, sessions.size());
      sessions.push_back(e);
    } else if (e.line != RecordLine::kStarted) {
      sessions[known->second] = e;  // its end replaces its start
    }
  }
  for (HistoryEntry& e : sessions) {
    // Must wait until every line has been read, since an end may come any number of lines after
    // its start.
    if (e.line == RecordLine::kStarted) e.line = RecordLine::kInterrupted;
  }
  std::stable_sort(sessions.begin(), sessions.end(),
                   [](const HistoryEntry& a, const HistoryEntry& b) {
                     return a.record.started < b.record.started;
                   });
  return sessions;
}

std::vector<HistoryEntry> SessionsOfWire(const std::vector<HistoryEntry>& sessions,
                                         const std::string& runAdapter,
                                         const std::string& demoAdapter) {
  const bool demonstration = runAdapter == demoAdapter;
  std::vector<HistoryEntry> kept;
  for (const HistoryEntry& e : sessions) {
    // Compares two yes/no answers, not the adapters themselves: a run on one real interface also
    // keeps the sessions made on another real one.
    if ((e.record.adapter == demoAdapter) == demonstration) kept.push_back(e);
  }
  return kept;
}

std::optional<HistoryEntry> LastSessionOf(const std::vector<HistoryEntry>& sessions,
                                          const MacAddress& mac) {
  // Walks from the back because the sessions are sorted by start, so the first match is the
  // latest.
  for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
    if (it->record.mac == mac) return *it;
  }
  return std::nullopt;
}

std::string HistoryFilePath() {
  const std::string state = UserStateDir();
  if (state.empty()) return "";
  return JoinPath(JoinPath(state, kHistoryFolder), kHistoryFile);
}

void DescribeImage(const std::string& path, UpgradeRecord& entry) {
  // The working directory of the run means nothing to a reader later on.
  const std::string absolute = CanonicalPath(path);
  entry.imagePath = absolute.empty() ? path : absolute;
  std::string error;
  const std::optional<FileDigest> digest = DigestFile(path, error);
  if (!digest) return;
  entry.imageSha256 = digest->sha256;
  entry.imageSize = digest->size;
}

// Adds to `out` without clearing it; after a failed read it still holds the entries read before
// the failure.
bool ReadHistory(const std::string& path, HistoryFile& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return true;
    error = path + ": " + std::strerror(errno);
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (std::optional<HistoryEntry> e = ParseHistoryLine(line)) {
      out.entries.push_back(std::move(*e));
    } else {
      ++out.skipped;
    }
  }
  // getline stops both at the end of the file and on a read error; only bad() tells the error
  // apart.
  if (in.bad()) {
    error = path + ": cannot be read";
    return false;
  }
  return true;
}

HistoryWriter::HistoryWriter(std::string path, std::string program, std::string version)
    : path_(path.empty() ? HistoryFilePath() : std::move(path)),
      program_(std::move(program)),
      version_(std::move(version)) {}

std::string HistoryWriter::LineOf(HistoryEntry entry) const {
  // Program and version are filled as a pair, so an entry that names its own program is not given
  // this writer's version.
  if (entry.program.empty()) {
    entry.program = program_;
    entry.programVersion = version_;
  }
  return HistoryLine(entry);
}

std::optional<std::string> HistoryWriter::Append(const HistoryEntry& entry) {
  return Append(std::vector<HistoryEntry>{entry});
}

std::optional<std::string> HistoryWriter::Append(const std::vector<HistoryEntry>& entries) {
  if (entries.empty()) return std::nullopt;
  std::string lines;
  for (const HistoryEntry& e : entries) lines += LineOf(e);
  std::string error;
  bool written = false;
  // The path is still empty here when the constructor got none and HistoryFilePath found no state
  // folder.
  if (path_.empty()) {
    error = "no home folder is known";
  } else if (const std::string folder = FolderPart(path_);
             !folder.empty() && !MakeDirectories(folder)) {
    error = folder + ": the folder cannot be made";
  } else {
    written = AppendRecord(path_, lines, error);
  }
  // Once failed_ is set it stays set: later calls still try to write but report nothing, so an
  // empty result does not prove that the lines were written.
  if (written || failed_) return std::nullopt;
  failed_ = true;
  return error;
}

}  // namespace qv
