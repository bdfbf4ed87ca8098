#include "platform/text_columns.h"

#include <vector>

namespace qv {
namespace {

bool Continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte of `line` where column `column` starts (line.size() when it is past the end).
size_t ByteAtColumn(std::string_view line, size_t column) {
  size_t seen = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (Continues(line[i])) continue;
    if (seen == column) return i;
    ++seen;
  }
  return line.size();
}

// The column a continued line of `line` starts at.
size_t HangColumn(std::string_view line, size_t width) {
  size_t indent = 0;
  while (indent < line.size() && line[indent] == ' ') ++indent;
  const size_t gap = line.find("  ", indent);
  if (gap != std::string_view::npos) {
    size_t text = gap;
    while (text < line.size() && line[text] == ' ') ++text;
    const size_t column = TextColumns(line.substr(0, text));
    if (text < line.size() && column + 20 <= width) return column;
  }
  const size_t word = line.find(' ', indent);
  if (indent == 0 && word != std::string_view::npos && word > 0 && line[word - 1] == ':') {
    const size_t column = TextColumns(line.substr(0, word + 1));
    if (column + 20 <= width) return column;
  }
  return indent;
}

// Writes `line` broken to `width` onto `out`, each piece with its line end, but the last,
// which is returned. `hang` is where continued lines start.
std::string WrapLine(std::string line, size_t hang, size_t width, std::string& out) {
  while (TextColumns(line) > width) {
    const size_t limit = ByteAtColumn(line, width);  // the first byte past the room
    // Never at or before the column the continued lines start at: that would not shorten.
    const size_t floor = ByteAtColumn(line, hang);
    size_t cut = std::string::npos;
    const size_t bar = line.rfind(" | ", limit);
    if (bar != std::string::npos && bar > floor) {
      cut = bar;
    } else {
      const size_t blank = line.rfind(' ', limit);
      if (blank != std::string::npos && blank > floor) cut = blank;
    }
    if (cut == std::string::npos) {
      cut = line.find(' ', limit);  // a long word: whole, over the width
      if (cut == std::string::npos) break;
    }
    size_t end = cut;
    while (end > 0 && line[end - 1] == ' ') --end;
    out.append(line, 0, end);
    out += '\n';
    size_t next = cut;
    while (next < line.size() && line[next] == ' ') ++next;
    line = std::string(hang, ' ') + line.substr(next);
  }
  return line;
}

size_t Indent(std::string_view line) {
  size_t n = 0;
  while (n < line.size() && line[n] == ' ') ++n;
  return n;
}

}  // namespace

size_t TextColumns(std::string_view text) {
  size_t n = 0;
  for (char c : text) n += Continues(c) ? 0 : 1;
  return n;
}

std::string WrapLines(const std::string& text, size_t width) {
  std::vector<std::string_view> lines;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    lines.push_back(
        std::string_view(text).substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (TextColumns(lines[i]) <= width) {
      out.append(lines[i]);
    } else {
      // A wrapped line's rest runs on into the lines that continue its paragraph (as
      // indented as the rest), so that no short line is left between long ones.
      const size_t hang = HangColumn(lines[i], width);
      std::string rest = WrapLine(std::string(lines[i]), hang, width, out);
      while (i + 1 < lines.size() && Indent(lines[i + 1]) == hang && lines[i + 1].size() > hang &&
             TextColumns(rest) > hang) {
        rest += ' ';
        rest.append(lines[++i].substr(hang));
        rest = WrapLine(std::move(rest), hang, width, out);
      }
      out += rest;
    }
    if (i + 1 < lines.size()) out += '\n';
  }
  return out;
}

}  // namespace qv
