// Helpers that quorvel-cli's commands share: exit statuses, failures on standard error (and
// their document with --json), the checks of an image file with its reason, and the image
// information lines as printed. One thread.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/output/json.h"
#include "cli/output/text.h"
#include "image/identity_record.h"
#include "platform/version.h"

namespace qv::cli {

constexpr int kExitOk = 0;
constexpr int kExitDeviceFailed = 1;  // refused, no answer, upgrade failed
constexpr int kExitBadInput = 2;      // bad usage or bad input
constexpr int kExitNoAdapter = 3;     // no adapter could be bound

constexpr char kToolName[] = "quorvel-cli";
constexpr char kToolVersion[] = QV_VERSION;

// Writes `text` on `out` line by line, each without trailing blanks, and a line end; the
// control characters a line holds are escaped (platform/terminal_text.h).
void WriteLines(std::ostream& out, const std::string& text);

// The history the command reads and writes: the demonstration's own under --demo, else the
// user's (HistoryFilePath); "" when no home is known.
std::string HistoryPathOf(const Invocation& inv);

// A failure: writes `message` (the text the user knows, any number of lines) and, when
// `reason` is not empty, the line "quorvel-cli: REASON" on inv.err, both as shown; with
// --json and no document written yet, writes ErrorJson of them as written on inv.out.
// Returns `status`.
int Failure(const Invocation& inv, int status, const Text& message, const Text& reason = {});
// A failure of the tool's own, one line "quorvel-cli: REASON", status kExitBadInput unless
// given.
int ToolFailure(const Invocation& inv, const Text& reason, int status = kExitBadInput);
// A usage error of `command`: "quorvel-cli CMD: message (see quorvel-cli CMD --help)",
// status kExitBadInput.
int UsageError(const Invocation& inv, const Command& command, const Text& message);

// The start-up message of the binding's result `code`, empty for none.
Text StartupText(int code);

// Writes `doc` as one line on inv.out and marks the run's document as written.
void WriteDocument(const Invocation& inv, const Json& doc);

// Checks that `path` is a regular file that holds an image header under `keyword` (or the
// default) and reads its record. On failure returns false with `reason` set to "PATH: WHY":
// the system's text for a path that is missing, unreadable or a directory, "not a regular
// file" for a device or a FIFO (never opened, so nothing blocks), "no image header (key
// word WORD)" for a file that holds none. Nothing is written to `out` then.
bool ReadImageFile(const std::string& path, const Keyword& keyword, IdentityRecord& out,
                   Text& reason);

// The system's text for `error`: as written (English), and in the user's language.
Text SystemErrorText(int error);

// The thirteen information lines in sorted order (Board Code first, Version last), without
// their line ends. With a date the Version line carries it behind two blanks, as the image
// information dialog shows it; without one the Version line is the version alone.
std::vector<std::string> InfoLinesForPrinting(const IdentityRecord& rec,
                                              const std::optional<std::string>& date);
// One line each on `out`, each escaped as one field: a line feed in one splits nothing.
void PrintLines(std::ostream& out, const std::vector<std::string>& lines);

}  // namespace qv::cli
