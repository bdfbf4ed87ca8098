/*
 * Carries UTF-8 text between the program and a Windows console, while files and pipes keep plain
 * bytes. ConsoleText puts a ConsoleBuffer behind std::cout and std::cerr where their handle is a
 * console; text gathers there, is cut at a whole character, widened to UTF-16 and passed to
 * WriteConsoleW. It looks at the handles once, when made, so ReachStartingConsole has to come
 * before it. ReadAnswerLine goes the other way, from UTF-16 to UTF-8.
 */
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/console.h"

namespace qv {
namespace {

bool LeadsSomewhere(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  // GetFileType also gives FILE_TYPE_UNKNOWN when it fails, so a stale handle counts as leading
  // nowhere.
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

// The console behind a standard handle, or nullptr when it is a file, a pipe or nothing.
HANDLE ConsoleOf(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  DWORD mode;
  if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return nullptr;
  return h;
}

// How many bytes of `text` end on a whole UTF-8 character: a sequence cut at the end waits
// for the rest.
size_t WholeCharacters(const std::string& text) {
  size_t n = text.size();
  // At most three bytes of a sequence can be missing their end.
  for (size_t back = 1; back <= 3 && back <= n; ++back) {
    const auto c = static_cast<unsigned char>(text[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte
    const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? n - back : n;
  }
  return n;
}

std::wstring Widen(const char* text, size_t length) {
  // MultiByteToWideChar fails on a length of zero. Otherwise the first call measures and the
  // second converts.
  if (length == 0) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(length), wide.data(), n);
  return wide;
}

// A stream buffer that hands whole lines (and whatever a flush asks for) to WriteConsoleW.
class ConsoleBuffer final : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE console) : console_(console) {}
  ~ConsoleBuffer() override { Write(true); }

 protected:
  // No put area is ever set, so single characters arrive here and pending_ is the only store.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    pending_ += traits_type::to_char_type(c);
    if (c == '\n' || pending_.size() >= kChunk) Write(false);
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    pending_.append(s, static_cast<size_t>(n));
    // A newline anywhere in the block sends all that is pending, including whole characters after
    // it.
    if (pending_.size() >= kChunk || std::memchr(s, '\n', static_cast<size_t>(n))) Write(false);
    return n;
  }
  int sync() override {
    Write(false);
    return 0;
  }

 private:
  static constexpr size_t kChunk = 4096;

  void Write(bool all) {
    const size_t whole = all ? pending_.size() : WholeCharacters(pending_);
    const std::wstring wide = Widen(pending_.data(), whole);
    // Removed before the writing, so text that a failed write leaves over is dropped, not repeated
    // by the next one.
    pending_.erase(0, whole);
    size_t done = 0;
    while (done < wide.size()) {
      DWORD written = 0;
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(wide.size() - done, kChunk));
      if (!WriteConsoleW(console_, wide.data() + done, chunk, &written, nullptr) || !written) {
        return;
      }
      done += written;
    }
  }

  const HANDLE console_;
  std::string pending_;
};

}  // namespace

void ReachStartingConsole() {
  // Both are asked before attaching: only a stream that led nowhere is reopened, and one sent to a
  // file stays there.
  const bool out = LeadsSomewhere(STD_OUTPUT_HANDLE);
  const bool err = LeadsSomewhere(STD_ERROR_HANDLE);
  if (out && err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  FILE* reopened = nullptr;
  if (!out && freopen_s(&reopened, "CONOUT$", "w", stdout) == 0) std::cout.clear();
  if (!err && freopen_s(&reopened, "CONOUT$", "w", stderr) == 0) std::cerr.clear();
}

struct ConsoleText::Streams {
  struct One {
    std::ostream& stream;
    std::unique_ptr<ConsoleBuffer> buffer;
    std::streambuf* before = nullptr;
  };
  std::vector<One> streams;
};

ConsoleText::ConsoleText() : streams_(std::make_unique<Streams>()) {
  const struct {
    std::ostream& stream;
    DWORD handle;
  } standard[] = {{std::cout, STD_OUTPUT_HANDLE}, {std::cerr, STD_ERROR_HANDLE}};
  for (const auto& s : standard) {
    const HANDLE console = ConsoleOf(s.handle);
    if (!console) continue;
    // What the old buffer still holds must go out before any text of the new one.
    s.stream.flush();
    auto buffer = std::make_unique<ConsoleBuffer>(console);
    std::streambuf* before = s.stream.rdbuf(buffer.get());
    // Moving the pointer leaves the ConsoleBuffer where it is, so the stream's rdbuf stays valid
    // as the vector grows.
    streams_->streams.push_back({s.stream, std::move(buffer), before});
  }
}

ConsoleText::~ConsoleText() {
  for (Streams::One& s : streams_->streams) {
    s.stream.flush();
    // Done before streams_ frees the ConsoleBuffer, or the stream would be left with a dangling
    // buffer.
    s.stream.rdbuf(s.before);
  }
}

bool ReadAnswerLine(std::string& line) {
  const HANDLE console = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode;
  if (console == nullptr || console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) {
    return static_cast<bool>(std::getline(std::cin, line));
  }
  std::wstring wide;
  for (;;) {
    // Read one unit at a time, so nothing past the newline is taken from the next answer.
    wchar_t c;
    DWORD read = 0;
    if (!ReadConsoleW(console, &c, 1, &read, nullptr) || read == 0) {
      // Text read before the end still counts as a line; false comes only when there was none, and
      // `line` is then untouched.
      if (wide.empty()) return false;
      break;
    }
    if (c == L'\n') break;
    if (c != L'\r') wide += c;
  }
  line.clear();
  if (wide.empty()) return true;
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  line.assign(static_cast<size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), line.data(), n,
                        nullptr, nullptr);
  }
  return true;
}

}  // namespace qv
