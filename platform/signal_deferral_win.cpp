// The deferral of the console's control events: Ctrl-C and Ctrl-Break are counted as SIGINT
// is on Linux; closing the console, logging off and shutting down are counted too, and their
// handler keeps the process alive until the deferral ends (the system allows a few seconds, then
// ends it whatever the handler does), so a session that can finish in that time finishes.
// The handler runs on a thread the system makes for each event.
#include <windows.h>
//
#include <io.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/append_file.h"
#include "platform/request_window.h"
#include "platform/signal_deferral.h"

namespace qv {
namespace {

int64_t TickMs() { return static_cast<int64_t>(GetTickCount64()); }

SignalDeferral::NowMs g_now = TickMs;
int g_fd = 2;
std::string g_notice, g_abandon;
RequestWindow g_window;
std::atomic<int> g_seen{0};
std::string g_recordsPath;
LiveText g_records, g_document;
int g_outFd = 1;
std::mutex g_mu;        // one request at a time; guards the fields above while a deferral lives
HANDLE g_ended = NULL;  // manual-reset, set when the deferral is dropped

void WriteAll(const std::string& text, int fd = g_fd) {
  const char* p = text.data();
  size_t n = text.size();
  while (n > 0) {
    const int w = ::_write(fd, p, static_cast<unsigned>(n));
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

BOOL WINAPI OnControl(DWORD type) {
  {
    std::lock_guard<std::mutex> lock(g_mu);
    g_seen.fetch_add(1, std::memory_order_relaxed);
    const int requests = g_window.Add(g_now());
    if (requests >= kRequestsToAbandon) {
      WriteAll(g_abandon);
      // The handler runs on a thread of its own here, so the ordinary append will do.
      std::string ignored;
      if (!g_records.empty() && !g_recordsPath.empty()) {
        AppendRecord(g_recordsPath, g_records.Now(), ignored);
      }
      WriteAll(g_document.Now(), g_outFd);
      ExitProcess(kExitAbandoned);
    }
    if (requests == 1) WriteAll(g_notice);
  }
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) return TRUE;
  // The console goes away or the session ends: returning would end the process at once.
  WaitForSingleObject(g_ended, INFINITE);
  return FALSE;
}

}  // namespace

SignalDeferral::SignalDeferral(const std::string& notice, const std::string& abandon, int errFd) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_fd = errFd;
  g_window.Clear();
  g_seen.store(0);
  g_notice = notice;
  g_abandon = abandon;
  if (!g_ended) g_ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (g_ended) ResetEvent(g_ended);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

SignalDeferral::~SignalDeferral() {
  SetConsoleCtrlHandler(OnControl, FALSE);
  if (g_ended) SetEvent(g_ended);
  g_seen.store(0);
}

// A closed pipe is an error of the write on Windows, never a signal.
void IgnoreBrokenPipes() {}

void SignalDeferral::SetLines(const std::string& notice, const std::string& abandon) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_notice = notice;
  g_abandon = abandon;
}

int SignalDeferral::Requests() { return g_seen.load(std::memory_order_relaxed); }

void SignalDeferral::SetLastRecords(const std::string& path, const LiveText& records) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_recordsPath = path;
  g_records = records;
}

void SignalDeferral::SetLastDocument(int outFd, const LiveText& document) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_outFd = outFd;
  g_document = document;
}

void SignalDeferral::SetClock(NowMs now) { g_now = now ? now : TickMs; }

}  // namespace qv
