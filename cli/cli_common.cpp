#include "cli/cli_common.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <ostream>

#include "image/image_header.h"
#include "image/image_info.h"
#include "image/keyword.h"
#include "platform/low_file.h"

namespace qv::cli {

void WriteLines(std::ostream& out, const std::string& text) {
  size_t from = 0;
  for (;;) {
    const size_t end = text.find('\n', from);
    std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    out << line << '\n';
    if (end == std::string::npos || end + 1 == text.size()) break;
    from = end + 1;
  }
}

int Failure(const Invocation& inv, int status, const std::string& message,
            const std::string& reason) {
  if (!message.empty()) WriteLines(inv.err, message);
  if (!reason.empty()) WriteLines(inv.err, std::string(kToolName) + ": " + reason);
  if (inv.options.json && !inv.record.documentWritten) {
    WriteDocument(inv, ErrorJson(message.empty() ? reason : message,
                                 reason.empty() ? message : reason, status));
  }
  return status;
}

int ToolFailure(const Invocation& inv, const std::string& reason, int status) {
  return Failure(inv, status, "", reason);
}

int UsageError(const Invocation& inv, const Command& command, const std::string& message) {
  return ToolFailure(inv, std::string(command.name) + ": " + message + " (see " + kToolName + " " +
                              command.name + " --help)");
}

void WriteDocument(const Invocation& inv, const Json& doc) {
  inv.out << DocumentText(doc) << '\n';
  inv.record.documentWritten = true;
}

bool ReadImageFile(const std::string& path, IdentityRecord& out, std::string& reason) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    reason = path + ": " + std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    reason = path + ": " + std::strerror(EISDIR);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = path + ": not a regular file";
    return false;
  }
  // The header search reports only that the open failed; the system's reason comes from an
  // open of our own.
  const int fd = LowOpen(path, kLowReadOnly);
  if (fd < 0) {
    reason = path + ": " + std::strerror(errno);
    return false;
  }
  LowClose(fd);
  IdentityRecord rec;
  const int rc = LocateImageHeader(path, rec);
  if (rc == kHeaderOpenFailed) {
    reason = path + ": cannot be opened";
    return false;
  }
  if (rc != kHeaderFound) {
    reason = path + ": no image header (key word " + KeywordText(ConfiguredKeyword()) + ")";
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
    if (!date && line.rfind(kVersionLineHead, 0) == 0) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
    }
  }
  return lines;
}

void PrintLines(std::ostream& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) out << line << '\n';
}

}  // namespace qv::cli
