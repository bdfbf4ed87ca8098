// Deferring the signals that would end the process while a device is being written: a device
// left half-written must be upgraded again, so SIGINT, SIGTERM and SIGHUP do not end the
// process at once while a SignalDeferral lives.
//
// The first request writes the deferral's notice line (if any); the third within 5 s writes its
// abandon line and ends the process with status 130 at once. SIGPIPE is ignored meanwhile,
// so a closed standard output or error never ends a session. Every request is counted, so a
// program with an event loop can turn it into a quit request of its own. Before and after
// the deferral every signal acts as it did.
//
// One deferral at a time, made and dropped on the main thread; the handler touches only what
// is set up before it is installed. On Windows the requests are the console's control
// events: Ctrl-C and Ctrl-Break, and closing the console, logging off and shutting down,
// which are deferred only for the few seconds the system allows.
#pragma once

#include <cstdint>
#include <string>

#include "platform/live_text.h"

namespace qv {

class SignalDeferral {
 public:
  // Installs the handlers; the lines (each written as it stands, so end it with '\n') go to
  // file descriptor `errFd`. An empty `notice` writes nothing at the first request.
  SignalDeferral(const std::string& notice, const std::string& abandon, int errFd);
  // Puts back the actions that were in force.
  ~SignalDeferral();
  SignalDeferral(const SignalDeferral&) = delete;
  SignalDeferral& operator=(const SignalDeferral&) = delete;

  // Replaces the lines of the first and the third request, as the constructor takes them
  // (what is being written has changed). Main thread.
  static void SetLines(const std::string& notice, const std::string& abandon);

  // Requests seen since the current deferral began (0 with none). Any thread.
  static int Requests();

  // What the third request leaves behind, after its abandon line and before the process
  // ends: `records` (whole lines) appended to the file at `path` in one write, on a line of
  // their own, then `document` written to file descriptor `outFd`, each with its counts as
  // they stand then (the counts must live until the text is replaced). Each replaces what
  // was set before and stays set across deferrals; empty texts write nothing. Main thread.
  static void SetLastRecords(const std::string& path, const LiveText& records);
  static void SetLastDocument(int outFd, const LiveText& document);

  // Milliseconds on a steady scale; the default reads CLOCK_MONOTONIC. Tests install a
  // clock of their own (called from the handler: it must be async-signal-safe).
  using NowMs = int64_t (*)();
  static void SetClock(NowMs now);
};

// For the whole run of a program whose output may be a pipe: a reader that goes away makes
// the writes fail (and the stream stop) instead of ending the process, before, during or
// after a session. Main thread, before any other thread starts.
void IgnoreBrokenPipes();

constexpr int kExitAbandoned = 130;
constexpr int64_t kAbandonWindowMs = 5000;

}  // namespace qv
