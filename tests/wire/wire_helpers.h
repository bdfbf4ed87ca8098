// Helpers of the real-wire tests: a fixture that makes a veth pair between two namespaces
// for each test, opening an end through a driver from inside its namespace, a receiver that
// keeps reads queued on a handle and collects what arrives, and a frame builder.
//
// Everything runs on the test thread except the drivers' own reader threads. Waits for
// frames are bounded by a generous real-time limit: frames cross a real kernel path, and the
// limit only stops a broken run from hanging, it measures nothing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/mac_address.h"
#include "platform/packet_driver.h"
#include "tests/support/netns.h"

namespace qv {

using Bytes = std::vector<uint8_t>;

// A frame of `length` bytes (at least 14): the two addresses, the type bytes, then `payload`
// and zeros.
Bytes BuildFrame(const MacAddress& dest, const MacAddress& source, uint16_t type,
                 const Bytes& payload, size_t length);

// Opens `ifname` through `driver` from inside namespace `ns`, under its "\Device\" name.
// Returns the handle or -1 (the driver's LastError, or the namespace error, in `error`).
int32_t OpenInNetns(PacketDriver& driver, const std::string& ns, const std::string& ifname,
                    std::string* error = nullptr);

// Keeps `kDepth` reads queued on an open handle and collects the frames they complete, in
// the order they arrived (the order the reads were queued in). Pumps the driver's reads on
// this thread when the driver has no reader thread. Owns the handle: closes it before
// releasing the records.
class Receiver {
 public:
  static constexpr int kDepth = 16;
  Receiver(PacketDriver& driver, int32_t handle);
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver();

  // Collects until `done(frames())` holds; false when the time limit passed first.
  bool CollectUntil(const std::function<bool(const std::vector<Bytes>&)>& done);
  // Collects until a frame equal to `frame` has arrived.
  bool CollectUntilSeen(const Bytes& frame);
  const std::vector<Bytes>& frames() const { return frames_; }

 private:
  PacketDriver& driver_;
  int32_t handle_;
  // Takes every completed read at the front of the queue, in order, and queues it again.
  void TakeCompleted();

  std::vector<std::unique_ptr<PacketRecord>> records_;
  std::vector<Event*> events_;
  SystemClock clock_;
  std::deque<int> queued_;  // indexes of the reads, oldest first
  std::vector<bool> completed_;
  std::vector<Bytes> frames_;
};

// A fresh veth pair for each test; skips (or fails, when required) where namespaces cannot
// be made. Declare drivers and receivers after `pair_` in derived fixtures' members, or in
// the test body, so they close before the namespaces go.
class WireTest : public ::testing::Test {
 protected:
  void SetUp() override;
  const VethPairConfig& wire() const { return pair_->config(); }

  std::unique_ptr<NetnsPair> pair_;
};

}  // namespace qv
