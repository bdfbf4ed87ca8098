// veltra-sim: serves emulated devices on one network interface through the kernel's packet socket.
//
// Meant for the far end of a veth pair inside a network namespace that a test or lab
// script made; it refuses any other interface (sim/serving_guard.h). One thread: the
// driver completes reads in the background and signals their events; this loop waits on
// them, hands each frame to every device and sends the replies when their delays are over.
#include <getopt.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/packet_driver.h"
#include "platform/packet_driver_pcap.h"
#include "platform/version.h"
#include "sim/device_description.h"
#include "sim/emulated_device.h"
#include "sim/frame_log.h"
#include "sim/serving_guard.h"

namespace qv {
namespace {

// Reads kept queued, as many as one wait can watch: one frame for each of many devices can
// arrive together.
constexpr int kReads = kMaxWaitEvents;
constexpr uint32_t kIdleWaitMs = 50;  // how long a stop request may wait to be seen

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

struct Options {
  std::string interface;
  std::vector<std::string> devices;
  uint64_t seed = 1;
  std::string flashOut;
  bool haveRange = false;
  uint32_t rangeStart = 0;
  uint32_t rangeLength = 0;
  bool log = false;
};

constexpr char kName[] = "veltra-sim";
constexpr char kVersion[] = QV_VERSION;

void PrintHelp() {
  std::printf(
      "Usage: veltra-sim --interface=NAME --device=DESC [--device=DESC]... [OPTION]...\n"
      "Answers the upgrade protocol as one or more emulated devices on NAME. Run it only on\n"
      "a veth end inside a network namespace made by the project's test or lab scripts; it\n"
      "refuses any interface that is not a veth end inside a named namespace.\n"
      "\n"
      "Options:\n"
      "  -i, --interface=NAME    the interface to serve (required)\n"
      "  -d, --device=DESC       an emulated device (repeat for several), e.g.\n"
      "                          mac=0a:4d:71:00:00:01,image=a.bin,latency=5\n"
      "      --seed=N            base seed of the loss draws; device k (0 = first) uses\n"
      "                          N + k unless its DESC gives seed= (default 1)\n"
      "      --flash-out=FILE    write each device's flash to FILE after every accepted\n"
      "                          reset and at exit; with several devices FILE.<mac digits>\n"
      "      --flash-range=ADDR:LEN  write LEN bytes from linear address ADDR instead of\n"
      "                          the written extent (numbers decimal or 0x-hex)\n"
      "      --log               one line per frame received and sent, on standard output\n"
      "  -h, --help              this text\n"
      "  -V, --version           the version\n"
      "\n"
      "DESC is a comma-separated list of items:\n%s"
      "\n"
      "Exit status: 0 after SIGINT or SIGTERM, 2 for bad options or a refused start, 3 when\n"
      "the interface cannot be opened or served.\n",
      DeviceDescriptionHelp().c_str());
}

bool ParseNumber(const std::string& text, uint32_t& out) {
  char* end = nullptr;
  errno = 0;
  unsigned long v = std::strtoul(text.c_str(), &end, 0);
  if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0 || v > 0xFFFFFFFFul)
    return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// One line on standard error, prefixed with the program's name; the exit status of a bad
// command line.
int BadUsage(const std::string& what) {
  std::fprintf(stderr, "%s: %s (see --help)\n", kName, what.c_str());
  return 2;
}

// 0 to run, 1 to exit 0 (help or version shown), 2 on a bad command line (one line printed).
// getopt_long, as quorvel-cli parses its own.
int ParseArgs(int argc, char** argv, Options& o) {
  enum : int { kSeed = 256, kFlashOut, kFlashRange, kLog };
  static const option kLong[] = {
      {"interface", required_argument, nullptr, 'i'},
      {"device", required_argument, nullptr, 'd'},
      {"seed", required_argument, nullptr, kSeed},
      {"flash-out", required_argument, nullptr, kFlashOut},
      {"flash-range", required_argument, nullptr, kFlashRange},
      {"log", no_argument, nullptr, kLog},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  optind = 0;
  for (;;) {
    const int code = getopt_long(argc, argv, "+:i:d:hV", kLong, nullptr);
    if (code == -1) break;
    const std::string v = optarg ? optarg : "";
    switch (code) {
      case 'h':
        PrintHelp();
        return 1;
      case 'V':
        std::printf("%s %s\n", kName, kVersion);
        return 1;
      case 'i':
        o.interface = v;
        break;
      case 'd':
        o.devices.push_back(v);
        break;
      case kSeed: {
        uint32_t s;
        if (!ParseNumber(v, s)) return BadUsage("bad --seed '" + v + "'");
        o.seed = s;
        break;
      }
      case kFlashOut:
        o.flashOut = v;
        break;
      case kFlashRange: {
        const size_t colon = v.find(':');
        if (colon == std::string::npos || !ParseNumber(v.substr(0, colon), o.rangeStart) ||
            !ParseNumber(v.substr(colon + 1), o.rangeLength)) {
          return BadUsage("bad --flash-range '" + v + "' (ADDR:LEN)");
        }
        o.haveRange = true;
        break;
      }
      case kLog:
        o.log = true;
        break;
      case ':':
        return BadUsage(std::string("option ") + argv[optind - 1] + " needs a value");
      default:
        return BadUsage(std::string("unknown option '") + argv[optind - 1] + "'");
    }
  }
  if (optind < argc) return BadUsage(std::string("unexpected word '") + argv[optind] + "'");
  if (o.interface.empty()) return BadUsage("--interface NAME is required");
  if (o.devices.empty()) return BadUsage("give at least one --device");
  return 0;
}

std::string FlashPath(const Options& o, const EmulatedDevice& d, size_t count) {
  if (count == 1) return o.flashOut;
  std::string digits;
  for (uint8_t b : d.mac()) {
    char two[3];
    std::snprintf(two, sizeof two, "%02x", b);
    digits += two;
  }
  return o.flashOut + "." + digits;
}

// Writes the flash of each device in `which` (all when empty).
void SaveFlashes(const Options& o, const std::vector<std::unique_ptr<EmulatedDevice>>& devices,
                 const std::vector<const EmulatedDevice*>& which = {}) {
  if (o.flashOut.empty()) return;
  for (const auto& d : devices) {
    if (!which.empty() && std::find(which.begin(), which.end(), d.get()) == which.end()) continue;
    std::string path = FlashPath(o, *d, devices.size()), error;
    bool ok = o.haveRange ? d->flash().SaveRange(path, o.rangeStart, o.rangeLength, error)
                          : d->flash().SaveWritten(path, error);
    if (!ok) std::fprintf(stderr, "veltra-sim: %s\n", error.c_str());
  }
}

struct Pending {
  uint32_t due;
  uint64_t order;
  std::vector<uint8_t> bytes;
  bool operator>(const Pending& o) const {
    int32_t d = static_cast<int32_t>(due - o.due);
    return d > 0 || (d == 0 && order > o.order);
  }
};

int Serve(const Options& o, std::vector<std::unique_ptr<EmulatedDevice>>& devices, Clock& clock) {
  std::unique_ptr<PacketDriver> driver = MakePcapPacketDriver({.promiscuous = true});
  int32_t handle = driver->OpenAdapter(o.interface);
  if (handle < 0) {
    std::fprintf(stderr, "veltra-sim: %s: %s\n", o.interface.c_str(), driver->LastError().c_str());
    return 3;
  }
  EventSystem& events = EventSystem::Current();
  std::vector<Event*> done(kReads, nullptr);
  std::vector<std::unique_ptr<PacketRecord>> records(kReads);
  int status = 0;
  for (int i = 0; i < kReads; ++i) {
    done[i] = events.Create();
    records[i] = std::make_unique<PacketRecord>();
    if (!done[i]) status = 3;
  }
  uint32_t filter = kPacketTypePromiscuous;
  AdapterRequest request{kRequestSet, kOidGenCurrentPacketFilter, &filter, sizeof filter};
  if (status == 0 && driver->MakeRequest(handle, request, nullptr) != 0) {
    std::fprintf(stderr, "veltra-sim: cannot set the packet filter: %s\n",
                 driver->LastError().c_str());
    status = 3;
  }
  if (status == 0) {
    for (int i = 0; i < kReads; ++i) driver->PacketRead(handle, records[i].get(), done[i]);
    std::printf("veltra-sim: serving %zu device(s) on %s\n", devices.size(), o.interface.c_str());
    std::fflush(stdout);
  }

  std::priority_queue<Pending, std::vector<Pending>, std::greater<>> queue;
  uint64_t order = 0;
  while (status == 0 && !g_stop) {
    uint32_t wait = kIdleWaitMs;
    if (!queue.empty()) {
      int32_t left = static_cast<int32_t>(queue.top().due - clock.TickCount());
      wait = left <= 0 ? 0 : std::min<uint32_t>(wait, static_cast<uint32_t>(left));
    }
    int i = events.WaitAny(done.data(), kReads, wait, clock);
    if (i == kWaitFailed) {
      std::fprintf(stderr, "veltra-sim: waiting for frames failed\n");
      status = 3;
      break;
    }
    if (i >= 0) {
      const PacketRecord& rec = *records[i];
      if (o.log)
        std::printf("rx %s\n", DescribeFrame(rec.frameData.data(), rec.frameLength).c_str());
      uint32_t now = clock.TickCount();
      // Only the device that reset is saved: writing every flash stalls this loop while the
      // other devices' frames arrive.
      std::vector<const EmulatedDevice*> reset;
      for (auto& d : devices) {
        uint32_t resets = d->counters().resets;
        for (Reply& r : d->HandleFrame(rec.frameData.data(), rec.frameLength)) {
          queue.push({now + r.delayMs, order++, std::move(r.bytes)});
        }
        if (d->counters().resets != resets) reset.push_back(d.get());
      }
      driver->PacketRead(handle, records[i].get(), done[i]);
      if (!reset.empty()) SaveFlashes(o, devices, reset);
    }
    uint32_t now = clock.TickCount();
    while (!queue.empty() && static_cast<int32_t>(now - queue.top().due) >= 0) {
      const std::vector<uint8_t>& f = queue.top().bytes;
      if (o.log) std::printf("tx %s\n", DescribeFrame(f.data(), f.size()).c_str());
      if (driver->PacketSend(handle, f.data(), static_cast<uint32_t>(f.size()), nullptr) != 0) {
        std::fprintf(stderr, "veltra-sim: send failed: %s\n", driver->LastError().c_str());
      }
      queue.pop();
    }
    if (o.log) std::fflush(stdout);
  }
  // Closing first: the driver owns the records and events of queued reads until then.
  driver->CloseAdapter(handle);
  driver.reset();
  for (Event* e : done) events.Close(e);
  SaveFlashes(o, devices);
  return status;
}

}  // namespace
}  // namespace qv

int main(int argc, char** argv) {
  using namespace qv;
  Options options;
  int parsed = ParseArgs(argc, argv, options);
  if (parsed == 1) return 0;
  if (parsed != 0) return 2;

  // The process's clock: the devices' off and boot windows and the replies' delays.
  Clock& clock = Clock::Current();
  std::vector<std::unique_ptr<EmulatedDevice>> devices;
  for (size_t k = 0; k < options.devices.size(); ++k) {
    DeviceConfig config;
    std::string error;
    if (!ParseDeviceDescription(options.devices[k], options.seed + k, config, error)) {
      std::fprintf(stderr, "veltra-sim: --device %s: %s\n", options.devices[k].c_str(),
                   error.c_str());
      return 2;
    }
    devices.push_back(std::make_unique<EmulatedDevice>(config, clock));
  }

  std::string why;
  if (!MayServeInterface(InterfaceNameFromAdapterName(options.interface), why)) {
    std::fprintf(stderr, "veltra-sim: refusing to start: %s\n", why.c_str());
    return 2;
  }

  // The serving loop looks at the request at least every kIdleWaitMs.
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  return Serve(options, devices, clock);
}
