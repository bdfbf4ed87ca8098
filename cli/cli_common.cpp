/*
 * Turns results into what a run prints and returns: a failure goes as text to inv.err and, under
 * --json, as a document to inv.out, and the caller gets back the exit status to pass on.
 * UsageError goes through ToolFailure and that through Failure, so all three share one path.
 * WriteDocument sets inv.record.documentWritten, the flag Failure tests, so a command that has
 * written its document gets no second one. The image helpers check a file step by step before its
 * record is handed over, then shape the record's lines for printing.
 */
#include "cli/cli_common.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <ostream>

#include "image/image_header.h"
#include "image/image_info.h"
#include "image/keyword.h"
#include "net/adapter_enum.h"
#include "platform/file_info.h"
#include "platform/i18n.h"
#include "platform/low_file.h"
#include "platform/terminal_text.h"
#include "workflow/upgrade_history.h"

namespace qv::cli {

void WriteLines(std::ostream& out, const std::string& text) {
  size_t from = 0;
  for (;;) {
    const size_t end = text.find('\n', from);
    std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    out << TerminalText(line) << '\n';
    // A line feed at the very end closes the last line and opens no empty one: "a\nb\n" gives two
    // lines, "a\n\nb" three. An empty text still gives one empty line.
    if (end == std::string::npos || end + 1 == text.size()) break;
    from = end + 1;
  }
}

int Failure(const Invocation& inv, int status, const Text& message, const Text& reason) {
  if (!message.empty()) WriteLines(inv.err, message.shown);
  if (!reason.empty()) WriteLines(inv.err, ToolLine(reason).shown);
  // Message and reason stand in for each other when one is empty, so the document carries both
  // even from ToolFailure, which passes no message.
  if (inv.options.json && !inv.record.documentWritten) {
    WriteDocument(inv, ErrorJson(message.empty() ? reason.c : message.c,
                                 reason.empty() ? message.c : reason.c, status));
  }
  return status;
}

int ToolFailure(const Invocation& inv, const Text& reason, int status) {
  return Failure(inv, status, {}, reason);
}

int UsageError(const Invocation& inv, const Command& command, const Text& message) {
  const std::string help = std::string(kToolName) + " " + command.name + " --help";
  return ToolFailure(inv, Prefixed(command.name, Tr("%s (see %s)", {message, help})));
}

Text StartupText(int code) {
  const std::optional<std::string> message = StartupMessage(code);
  if (!message) return {};
  if (code == kBindOpenFailed) {
    // Two pieces, each its own text in the catalogue.
    return {*message, std::string(_(kMsgOpenFailedHead)) + _(kMsgOpenFailedExplanation)};
  }
  return Tr(message->c_str());
}

Text SystemErrorText(int error) { return {ErrorTextAsWritten(error), ErrorTextShown(error)}; }

void WriteDocument(const Invocation& inv, const Json& doc) {
  inv.out << DocumentText(doc) << '\n';
  inv.record.documentWritten = true;
}

bool ReadImageFile(const std::string& path, const Keyword& keyword, IdentityRecord& out,
                   Text& reason) {
  const std::optional<FileInfo> info = ReadFileInfo(path);
  if (!info) {
    reason = Prefixed(path, SystemErrorText(errno));
    return false;
  }
  if (info->kind == FileKind::kDirectory) {
    reason = Prefixed(path, SystemErrorText(EISDIR));
    return false;
  }
  if (info->kind != FileKind::kRegular) {
    reason = Prefixed(path, Tr("not a regular file"));
    return false;
  }
  // The header search reports only that the open failed; the system's reason comes from an
  // open of our own.
  const int fd = LowOpen(path, kLowReadOnly);
  if (fd < 0) {
    // errno is read before LowClose or any other call can change it.
    reason = Prefixed(path, SystemErrorText(errno));
    return false;
  }
  LowClose(fd);
  IdentityRecord rec;
  const int rc = LocateImageHeader(path, keyword, rec);
  // The file opened a moment ago, but the search opens the path again by itself, and that can
  // still fail.
  if (rc == kHeaderOpenFailed) {
    reason = Prefixed(path, Tr("cannot be opened"));
    return false;
  }
  if (rc != kHeaderFound) {
    reason = Prefixed(path, Tr("no image header (key word %s)", {KeywordText(keyword)}));
    return false;
  }
  out = rec;
  return true;
}

std::vector<std::string> InfoLinesForPrinting(const IdentityRecord& rec,
                                              const std::optional<std::string>& date) {
  std::vector<std::string> lines = SortInfoLines(ImageInfoLines(rec, date.value_or("")));
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    // Without a date the Version line would end in the blanks that go before one. The line feed
    // has to be gone first, or this loop would stop at once.
    if (!date && line.rfind(kVersionLineHead, 0) == 0) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
    }
  }
  return lines;
}

void PrintLines(std::ostream& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) out << TerminalText(line) << '\n';
}

std::string HistoryPathOf(const Invocation& inv) {
  return inv.historyPath.empty() ? HistoryFilePath() : inv.historyPath;
}

}  // namespace qv::cli
