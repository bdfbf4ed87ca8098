#include "cli/cli_common.h"

#include <cstdio>
#include <ostream>

#include "image/image_info.h"

namespace qv::cli {

int Fail(std::ostream& err, const std::string& message) {
  err << message << '\n';
  return kExitBadInput;
}

int UsageError(const Invocation& inv, const Command& command, const std::string& message) {
  return Fail(inv.err, std::string(kToolName) + " " + command.name + ": " + message + " (see " +
                           kToolName + " " + command.name + " --help)");
}

std::vector<std::string> InfoLinesForPrinting(const IdentityRecord& rec,
                                              const std::optional<std::string>& date) {
  std::vector<std::string> lines = SortInfoLines(ImageInfoLines(rec, date.value_or("")));
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!date && line.rfind("Version : ", 0) == 0) {
      while (!line.empty() && line.back() == ' ') line.pop_back();
    }
  }
  return lines;
}

void PrintLines(std::ostream& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) out << line << '\n';
}

std::string JsonString(const std::string& text) {
  std::string s = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        s += "\\\"";
        break;
      case '\\':
        s += "\\\\";
        break;
      case '\n':
        s += "\\n";
        break;
      case '\r':
        s += "\\r";
        break;
      case '\t':
        s += "\\t";
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04X", c);
          s += buf;
        } else {
          s += static_cast<char>(c);
        }
    }
  }
  return s + "\"";
}

JsonObject& JsonObject::Add(const std::string& key, const std::string& value) {
  fields_.emplace_back(key, JsonString(value));
  return *this;
}

JsonObject& JsonObject::Add(const std::string& key, long long value) {
  fields_.emplace_back(key, std::to_string(value));
  return *this;
}

JsonObject& JsonObject::Add(const std::string& key, bool value) {
  fields_.emplace_back(key, value ? "true" : "false");
  return *this;
}

JsonObject& JsonObject::Add(const std::string& key, const std::vector<std::string>& values) {
  std::string s = "[";
  for (size_t i = 0; i < values.size(); ++i) s += (i ? ", " : "") + JsonString(values[i]);
  fields_.emplace_back(key, s + "]");
  return *this;
}

JsonObject& JsonObject::AddRaw(const std::string& key, const std::string& json) {
  fields_.emplace_back(key, json);
  return *this;
}

std::string JsonObject::Text() const {
  std::string s = "{";
  for (size_t i = 0; i < fields_.size(); ++i) {
    s += (i ? ", " : "") + JsonString(fields_[i].first) + ": " + fields_[i].second;
  }
  return s + "}";
}

}  // namespace qv::cli
