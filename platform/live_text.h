// A text some of whose numbers are read only when it is written: what a signal handler
// leaves behind (the abandoned line of a session and its document) must say how far the
// session had come at that moment, not when the text was made. The owner keeps the counts
// current with plain atomic stores; Fill reads them and allocates nothing, so a handler may
// call it. Made on one thread; Fill may run on any while the counts it names live.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class LiveText {
 public:
  // How a count is written.
  enum class Form : uint8_t {
    kNumber,           // decimal
    kNumberOrNull,     // decimal, or "null" below 0
    kMillisAsSeconds,  // milliseconds as seconds with up to three decimals ("2.041")
    kChoice,           // the count indexes `choices` (the first one when out of range)
  };
  struct Count {
    const std::atomic<int64_t>* value = nullptr;
    Form form = Form::kNumber;
    std::vector<std::string> choices;
  };

  LiveText() = default;
  // A text without counts.
  LiveText(std::string text);  // NOLINT: a plain text is a live text
  LiveText(const char* text) : LiveText(std::string(text)) {}  // NOLINT: likewise

  // `text` made with Mark(i) standing for counts[i]: each `"<Mark(i)>"` after a colon, as a
  // JSON document writes a string value (the mark's control characters escaped), becomes
  // the count. Marks of no count stay as they are.
  static LiveText FromMarked(std::string_view text, std::vector<Count> counts);
  // The string value that FromMarked replaces with counts[i].
  static std::string Mark(size_t i);

  // Adds `more` at the end.
  void Append(const LiveText& more);

  bool empty() const { return pieces_.size() == 1 && pieces_[0].empty(); }
  // The most Fill can write.
  size_t Capacity() const;
  // Writes the text with the counts as they stand into `to` (at most `size` bytes, cut
  // there); returns the bytes written. Async-signal-safe.
  size_t Fill(char* to, size_t size) const;
  // The text as Fill writes it now.
  std::string Now() const;

 private:
  std::vector<std::string> pieces_{std::string()};  // one more than counts_
  std::vector<Count> counts_;
};

}  // namespace qv
