// The system's sleep inhibitor on Linux: logind's Inhibit call over sd-bus. logind hands back
// a file descriptor and keeps the lock while any copy of it is open, so the lock is that
// descriptor, closed on release; the bus connection is only needed for the call.
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/sleep_inhibitor.h"

namespace qv {
namespace {

constexpr const char* kWhat = "shutdown:sleep:idle:handle-lid-switch";
constexpr const char* kWho = "Quorvel";
constexpr const char* kMode = "block";
// logind answers at once; a bus that does not answer must not hold the upgrade back long.
constexpr uint64_t kCallTimeoutUs = 5'000'000;

class LogindLock final : public SleepLock {
 public:
  explicit LogindLock(int fd) : fd_(fd) {}
  ~LogindLock() override { close(fd_); }

 private:
  const int fd_;
};

std::string BusText(int r, const sd_bus_error& e) {
  if (e.message) return e.message;
  return std::strerror(-r);
}

class LogindInhibitor final : public SleepInhibitor {
 public:
  std::unique_ptr<SleepLock> Take(const std::string& reason, std::string& error) override {
    sd_bus* bus = nullptr;
    int r = sd_bus_open_system(&bus);
    if (r < 0) {
      error = std::string("no system bus: ") + std::strerror(-r);
      return nullptr;
    }
    sd_bus_set_method_call_timeout(bus, kCallTimeoutUs);
    sd_bus_error busError = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    r = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "Inhibit", &busError, &reply, "ssss",
                           kWhat, kWho, reason.c_str(), kMode);
    std::unique_ptr<SleepLock> lock;
    if (r < 0) {
      error = "logind gave no inhibitor lock: " + BusText(r, busError);
    } else {
      int fd = -1;
      r = sd_bus_message_read(reply, "h", &fd);
      // The reply owns its descriptor: keep a copy of our own.
      const int held = r < 0 ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 3);
      if (held < 0) {
        error = std::string("logind's inhibitor lock could not be kept: ") +
                std::strerror(r < 0 ? -r : errno);
      } else {
        lock = std::make_unique<LogindLock>(held);
      }
    }
    sd_bus_error_free(&busError);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return lock;
  }
};

}  // namespace

SleepInhibitor& SleepInhibitor::System() {
  static LogindInhibitor logind;
  return logind;
}

}  // namespace qv
