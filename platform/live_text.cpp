/*
 * Keeps a text as fixed pieces with counts between them: piece 0, count 0, piece 1 and so on,
 * ending with a piece. FromMarked cuts a JSON text into that shape at its marks, and Append joins
 * two such texts. Fill walks the pieces and loads each count at the moment it is written, with its
 * digits made in a stack buffer so that nothing is allocated. Now sizes a string by Capacity and
 * lets Fill write into it.
 */
#include "platform/live_text.h"

#include <utility>

namespace qv {
namespace {

constexpr size_t kNumberRoom = 24;  // "-9223372036854775808" and a decimal point

// Writes `v` in decimal at `to`; returns its length.
size_t Decimal(uint64_t v, char* to) {
  char digits[kNumberRoom];
  size_t n = 0;
  // Tests at the end so that 0 still gives one digit. The digits come out lowest first and are
  // turned round below.
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (size_t i = 0; i < n; ++i) to[i] = digits[n - 1 - i];
  return n;
}

size_t FormatCount(const LiveText::Count& c, char* to) {
  // Relaxed is enough: the number is only written out, and no other memory is read on the strength
  // of it.
  const int64_t v = c.value->load(std::memory_order_relaxed);
  switch (c.form) {
    case LiveText::Form::kNumber:
    case LiveText::Form::kNumberOrNull: {
      if (v < 0 && c.form == LiveText::Form::kNumberOrNull) {
        for (size_t i = 0; i < 4; ++i) to[i] = "null"[i];
        return 4;
      }
      if (v >= 0) return Decimal(static_cast<uint64_t>(v), to);
      to[0] = '-';
      // Negated as unsigned, because the lowest int64_t has no positive counterpart and negating
      // it as signed would overflow.
      return 1 + Decimal(0 - static_cast<uint64_t>(v), to + 1);
    }
    case LiveText::Form::kMillisAsSeconds: {
      const uint64_t ms = v < 0 ? 0 : static_cast<uint64_t>(v);
      size_t n = Decimal(ms / 1000, to);
      to[n++] = '.';
      // One decimal is always written, the others only as far as they are needed: 2000 gives
      // "2.0", 2040 "2.04" and 2041 "2.041".
      const uint64_t frac = ms % 1000;
      to[n++] = static_cast<char>('0' + frac / 100);
      if (frac % 100 != 0) to[n++] = static_cast<char>('0' + frac / 10 % 10);
      if (frac % 10 != 0) to[n++] = static_cast<char>('0' + frac % 10);
      return n;
    }
    case LiveText::Form::kChoice:
      break;
  }
  // Only a choice with an empty list gets here from Fill; it writes nothing.
  return 0;
}

// The chosen text, owned by `c`, or nullptr when FormatCount has to write the count instead.
const std::string* ChoiceOf(const LiveText::Count& c) {
  if (c.form != LiveText::Form::kChoice || c.choices.empty()) return nullptr;
  const int64_t v = c.value->load(std::memory_order_relaxed);
  const size_t i =
      v < 0 || static_cast<uint64_t>(v) >= c.choices.size() ? 0 : static_cast<size_t>(v);
  return &c.choices[i];
}

}  // namespace

LiveText::LiveText(std::string text) : pieces_{std::move(text)} {}

std::string LiveText::Mark(size_t i) { return "\x01L" + std::to_string(i) + "\x01"; }

LiveText LiveText::FromMarked(std::string_view text, std::vector<Count> counts) {
  LiveText out;
  // A default text already holds one empty piece, which would put the pieces out of step with the
  // counts.
  out.pieces_.clear();
  std::string piece;
  size_t at = 0;
  while (at < text.size()) {
    // A mark as a JSON writer writes it: ":" then the quoted, escaped value.
    static constexpr std::string_view kOpen = ":\"\\u0001L";
    const size_t found = text.find(kOpen, at);
    if (found == std::string_view::npos) break;
    size_t p = found + kOpen.size();
    size_t index = 0;
    const size_t digitsFrom = p;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
      index = index * 10 + static_cast<size_t>(text[p] - '0');
      ++p;
    }
    static constexpr std::string_view kClose = "\\u0001\"";
    if (p == digitsFrom || index >= counts.size() || text.substr(p, kClose.size()) != kClose ||
        counts[index].value == nullptr) {
      // Not a usable mark: the text is kept up to the colon and the search goes on just behind it,
      // so the same place is not found twice.
      piece.append(text.substr(at, found + 1 - at));
      at = found + 1;
      continue;
    }
    piece.append(text.substr(at, found + 1 - at));  // up to the colon
    out.pieces_.push_back(std::move(piece));
    piece.clear();
    out.counts_.push_back(counts[index]);
    at = p + kClose.size();
  }
  piece.append(text.substr(at));
  out.pieces_.push_back(std::move(piece));
  return out;
}

void LiveText::Append(const LiveText& more) {
  // No count lies between the two texts, so the last piece and the first one merge; this keeps one
  // piece more than counts.
  pieces_.back() += more.pieces_.front();
  pieces_.insert(pieces_.end(), more.pieces_.begin() + 1, more.pieces_.end());
  counts_.insert(counts_.end(), more.counts_.begin(), more.counts_.end());
}

size_t LiveText::Capacity() const {
  size_t n = 0;
  for (const std::string& p : pieces_) n += p.size();
  for (const Count& c : counts_) {
    // Independent of the counts' current values, so a count that changes between Capacity and Fill
    // cannot outgrow the buffer.
    size_t widest = kNumberRoom;
    for (const std::string& choice : c.choices)
      widest = choice.size() > widest ? choice.size() : widest;
    n += widest;
  }
  return n;
}

size_t LiveText::Fill(char* to, size_t size) const {
  size_t n = 0;
  auto put = [&](const char* s, size_t len) {
    for (size_t i = 0; i < len && n < size; ++i) to[n++] = s[i];
  };
  for (size_t i = 0; i < pieces_.size(); ++i) {
    put(pieces_[i].data(), pieces_[i].size());
    // The last piece has no count behind it.
    if (i >= counts_.size()) break;
    if (const std::string* choice = ChoiceOf(counts_[i])) {
      put(choice->data(), choice->size());
    } else {
      char number[kNumberRoom];
      put(number, FormatCount(counts_[i], number));
    }
  }
  return n;
}

std::string LiveText::Now() const {
  std::string s(Capacity(), '\0');
  s.resize(Fill(s.data(), s.size()));
  return s;
}

}  // namespace qv
