// Helpers that quorvel-cli's commands share: exit statuses, error lines, the image
// information lines as printed, and a small JSON writer for --json. One thread.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "image/identity_record.h"

namespace qv::cli {

constexpr int kExitOk = 0;
constexpr int kExitDeviceFailed = 1;  // refused, no answer, upgrade failed
constexpr int kExitBadInput = 2;      // bad usage or bad input
constexpr int kExitNoAdapter = 3;     // no adapter could be bound

constexpr char kToolName[] = "quorvel-cli";
constexpr char kFileAccessError[] = "File Access Error !";

// Writes `message` as one line on `err` and returns kExitBadInput.
int Fail(std::ostream& err, const std::string& message);
// A usage error of `command`: "quorvel-cli CMD: message (see quorvel-cli CMD --help)".
int UsageError(const Invocation& inv, const Command& command, const std::string& message);

// The thirteen information lines in sorted order (Board Code first, Version last), without
// their line ends. With a date the Version line carries it behind two blanks, as the image
// information dialog shows it; without one the Version line is the version alone.
std::vector<std::string> InfoLinesForPrinting(const IdentityRecord& rec,
                                              const std::optional<std::string>& date);
// One line each on `out`.
void PrintLines(std::ostream& out, const std::vector<std::string>& lines);

// Builds one JSON object, fields in the order added. Texts are escaped; bytes that are not
// printable ASCII are written as \u00XX.
class JsonObject {
 public:
  JsonObject& Add(const std::string& key, const std::string& value);
  JsonObject& Add(const std::string& key, long long value);
  JsonObject& Add(const std::string& key, bool value);
  JsonObject& Add(const std::string& key, const std::vector<std::string>& values);
  // `json` must already be one JSON value (a nested object, an array, a number).
  JsonObject& AddRaw(const std::string& key, const std::string& json);
  // The object as text, without a line end.
  std::string Text() const;

 private:
  std::vector<std::pair<std::string, std::string>> fields_;  // key, encoded value
};

std::string JsonString(const std::string& text);

}  // namespace qv::cli
