#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/request_window.h"
#include "platform/signal_deferral.h"

namespace qv {
namespace {

constexpr int kDeferred[] = {SIGINT, SIGTERM, SIGHUP};

int64_t MonotonicMs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Everything the handler reads is written before it is installed.
SignalDeferral::NowMs g_now = MonotonicMs;
int g_fd = STDERR_FILENO;
char g_notice[512];
char g_abandon[512];
size_t g_noticeLength = 0, g_abandonLength = 0;
RequestWindow g_window;
std::atomic<int> g_seen{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The last words, changed only with the deferred signals blocked; each buffer holds its
// text's capacity, so the handler fills it without allocating.
std::string g_recordsPath;
LiveText g_records, g_document;
std::vector<char> g_recordsRoom, g_documentRoom;
int g_outFd = STDOUT_FILENO;
struct sigaction g_saved[3];
struct sigaction g_savedPipe;

void WriteAll(const char* text, size_t n, int fd = g_fd) {
  while (n > 0) {
    const ssize_t w = ::write(fd, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

// As AppendRecord does it, with calls a handler may make: the records in one write, after a
// line end when the file's last line was cut short (the room keeps one in front for that).
void AppendLastRecords() {
  if (g_records.empty() || g_recordsPath.empty() || g_recordsRoom.size() < 2) return;
  const int fd =
      ::open(g_recordsPath.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  struct stat st {};
  // The file AppendRecord would refuse is refused here too.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    ::close(fd);
    return;
  }
  char last = '\n';
  const bool cut = st.st_size > 0 && ::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n';
  const size_t n = 1 + g_records.Fill(g_recordsRoom.data() + 1, g_recordsRoom.size() - 1);
  const size_t from = cut ? 0 : 1;
  WriteAll(g_recordsRoom.data() + from, n - from, fd);
  ::close(fd);
}

void WriteLastDocument() {
  if (g_document.empty()) return;
  WriteAll(g_documentRoom.data(), g_document.Fill(g_documentRoom.data(), g_documentRoom.size()),
           g_outFd);
}

// Blocks the deferred signals for its life, so the handler never reads a half-changed text.
class Blocked {
 public:
  Blocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kDeferred) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~Blocked() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
  Blocked(const Blocked&) = delete;
  Blocked& operator=(const Blocked&) = delete;

 private:
  sigset_t saved_;
};

void OnRequest(int) {
  g_seen.fetch_add(1, std::memory_order_relaxed);
  const int requests = g_window.Add(g_now());
  if (requests >= kRequestsToAbandon) {
    WriteAll(g_abandon, g_abandonLength);
    AppendLastRecords();
    WriteLastDocument();
    ::_exit(kExitAbandoned);
  }
  if (requests == 1) WriteAll(g_notice, g_noticeLength);
}

size_t CopyLine(char* to, size_t size, const std::string& text) {
  const size_t n = text.size() < size ? text.size() : size - 1;
  std::memcpy(to, text.data(), n);
  return n;
}

}  // namespace

SignalDeferral::SignalDeferral(const std::string& notice, const std::string& abandon, int errFd) {
  g_fd = errFd;
  g_window.Clear();
  g_seen.store(0);
  g_noticeLength = CopyLine(g_notice, sizeof g_notice, notice);
  g_abandonLength = CopyLine(g_abandon, sizeof g_abandon, abandon);
  struct sigaction sa {};
  sa.sa_handler = OnRequest;
  sigemptyset(&sa.sa_mask);
  // One request at a time: the count is not shared between nested handlers.
  for (int s : kDeferred) sigaddset(&sa.sa_mask, s);
  sa.sa_flags = SA_RESTART;
  for (size_t i = 0; i < 3; ++i) ::sigaction(kDeferred[i], &sa, &g_saved[i]);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &g_savedPipe);
}

SignalDeferral::~SignalDeferral() {
  for (size_t i = 0; i < 3; ++i) ::sigaction(kDeferred[i], &g_saved[i], nullptr);
  ::sigaction(SIGPIPE, &g_savedPipe, nullptr);
  g_seen.store(0);
}

void IgnoreBrokenPipes() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

void SignalDeferral::SetLines(const std::string& notice, const std::string& abandon) {
  const Blocked blocked;
  g_noticeLength = CopyLine(g_notice, sizeof g_notice, notice);
  g_abandonLength = CopyLine(g_abandon, sizeof g_abandon, abandon);
}

int SignalDeferral::Requests() { return g_seen.load(std::memory_order_relaxed); }

void SignalDeferral::SetLastRecords(const std::string& path, const LiveText& records) {
  // Made before the signals are blocked: only the swap happens with them blocked.
  std::string p = path;
  LiveText r = records;
  std::vector<char> room(1 + r.Capacity(), '\n');
  const Blocked blocked;
  g_recordsPath.swap(p);
  std::swap(g_records, r);
  g_recordsRoom.swap(room);
}

void SignalDeferral::SetLastDocument(int outFd, const LiveText& document) {
  LiveText d = document;
  std::vector<char> room(d.Capacity());
  const Blocked blocked;
  g_outFd = outFd;
  std::swap(g_document, d);
  g_documentRoom.swap(room);
}

void SignalDeferral::SetClock(NowMs now) { g_now = now ? now : MonotonicMs; }

}  // namespace qv
