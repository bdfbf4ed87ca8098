/*
 * Turns an identity record into labelled text lines and a file's modification time into a date
 * string. The line builder takes the date as finished text, so it touches no file itself. Sorting
 * is a separate pass over the finished lines, which leaves callers free to print them in either
 * order. No state is kept between calls.
 */
#include "image/image_info.h"

#include <algorithm>
#include <cstdio>

#include "image/hex.h"
#include "platform/ascii.h"
#include "platform/directory.h"

namespace qv {
namespace {

std::string Hex(const IdentityRecord& rec, IdField f) {
  return FormatHexBytes(rec.Bytes(f), f.width);
}

// A list box sorts without regard to case; ties fall back to the raw bytes.
bool ListBoxLess(const std::string& a, const std::string& b) {
  // Both directions are compared because a false result alone cannot tell equal from greater. "ab"
  // and "AB" are neither less nor greater once folded, so the raw bytes decide and "AB" comes
  // first.
  const bool folded_less =
      std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                   [](char x, char y) { return AsciiLower(x) < AsciiLower(y); });
  const bool folded_greater =
      std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                   [](char x, char y) { return AsciiLower(x) < AsciiLower(y); });
  if (folded_less || folded_greater) return folded_less;
  return a < b;
}

}  // namespace

std::vector<std::string> ImageInfoLines(const IdentityRecord& rec, const std::string& date) {
  char segment[8];
  // Stored bytes 34 12 give "1234" here, while the fields passed through Hex keep their stored
  // byte order.
  std::snprintf(segment, sizeof segment, "%04X", static_cast<unsigned>(rec.U16(kCodeSegment)));
  const std::string size = std::to_string(rec.U16(kCodeSize));
  return {
      kVersionLineHead + Hex(rec, kVersion) + "  " + date + "\n",
      "Board Code : " + Hex(rec, kBoardCode) + "\n",
      "Pid Version : " + Hex(rec, kPidVersion) + "\n",
      "Download Control : " + Hex(rec, kDownloadControl) + "\n",
      "Function ID : " + Hex(rec, kFunctionId) + "\n",
      "Function Mask : " + Hex(rec, kFunctionMask) + "\n",
      "Hardware Version : " + Hex(rec, kHwVersion) + "\n",
      "Product ID : " + Hex(rec, kProductId) + "\n",
      "Product Mask : " + Hex(rec, kProductMask) + "\n",
      "Protocol ID : " + Hex(rec, kProtocolId) + "\n",
      "Protocol Mask : " + Hex(rec, kProtocolMask) + "\n",
      "Code Segment : " + std::string(segment) + "\n",
      "Code Size : " + size + "\n",
  };
}

std::vector<std::string> SortInfoLines(std::vector<std::string> lines) {
  std::stable_sort(lines.begin(), lines.end(), ListBoxLess);
  return lines;
}

std::string FormatFileDate(std::time_t t) {
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return std::string();
  char buf[32];
  size_t n = std::strftime(buf, sizeof buf, "%Y, %m, %d", &local);
  return std::string(buf, n);
}

std::optional<std::string> FileDateText(const std::string& path) {
  std::optional<std::time_t> t = FileModificationTime(path);
  // An unreadable time gives nullopt, but a time that localtime_r cannot convert still gives a
  // value, the empty string.
  if (!t) return std::nullopt;
  return FormatFileDate(*t);
}

}  // namespace qv
