/*
 * Builds Ethernet frames, opens adapters inside a network namespace and collects captured frames
 * for the wire tests. A Receiver keeps kDepth reads queued, and one index ties together a record,
 * its event and its completed flag. CollectUntil pumps the driver or waits on the events, then
 * TakeCompleted copies the frames out and queues those reads again. The driver must outlive the
 * Receiver, which closes the handle it was given.
 */
#include "tests/wire/wire_helpers.h"

#include <algorithm>
#include <chrono>

namespace qv {
namespace {

constexpr auto kTimeLimit = std::chrono::seconds(10);
constexpr uint32_t kPollMs = 50;

}  // namespace

Bytes BuildFrame(const MacAddress& dest, const MacAddress& source, uint16_t type,
                 const Bytes& payload, size_t length) {
  // A length under 14 still gives a whole header. Length 25 leaves 11 payload bytes: 5 given bytes
  // are followed by 6 zeros, 20 are cut to 11.
  Bytes f(std::max(length, size_t{14}), 0);
  std::copy(dest.begin(), dest.end(), f.begin());
  std::copy(source.begin(), source.end(), f.begin() + 6);
  f[12] = static_cast<uint8_t>(type >> 8);
  f[13] = static_cast<uint8_t>(type & 0xFF);
  std::copy_n(payload.begin(), std::min(payload.size(), f.size() - 14), f.begin() + 14);
  return f;
}

int32_t OpenInNetns(PacketDriver& driver, const std::string& ns, const std::string& ifname,
                    std::string* error) {
  ScopedNetns inside(ns);
  if (!inside.ok()) {
    if (error) *error = inside.error();
    return -1;
  }
  int32_t handle = driver.OpenAdapter("\\Device\\" + ifname);
  if (handle < 0 && error) *error = driver.LastError();
  return handle;
}

Receiver::Receiver(PacketDriver& driver, int32_t handle)
    : driver_(driver), handle_(handle), completed_(kDepth, false) {
  for (int i = 0; i < kDepth; ++i) {
    records_.push_back(std::make_unique<PacketRecord>());
    events_.push_back(EventSystem::Current().Create());
    driver_.PacketRead(handle_, records_.back().get(), events_.back());
    queued_.push_back(i);
  }
}

Receiver::~Receiver() {
  // The adapter goes first, as reads still queued refer to the events.
  driver_.CloseAdapter(handle_);
  for (Event* e : events_) EventSystem::Current().Close(e);
}

void Receiver::TakeCompleted() {
  // The driver completes the oldest read first, so the completed ones lead the queue.
  while (!queued_.empty() && completed_[queued_.front()]) {
    const int i = queued_.front();
    queued_.pop_front();
    // Cleared before requeueing, or the read would be taken again without a new frame.
    completed_[i] = false;
    PacketRecord& r = *records_[i];
    frames_.emplace_back(r.frameData.begin(), r.frameData.begin() + r.frameLength);
    r.frameLength = 0;
    driver_.PacketRead(handle_, &r, events_[i]);
    queued_.push_back(i);
  }
}

bool Receiver::CollectUntil(const std::function<bool(const std::vector<Bytes>&)>& done) {
  const auto limit = std::chrono::steady_clock::now() + kTimeLimit;
  while (!done(frames_)) {
    // Tested after done, so frames taken in the last round still count.
    if (std::chrono::steady_clock::now() > limit) return false;
    const bool pumped = driver_.PumpReads(handle_, kPollMs);
    // Pumped reads are complete already: look without waiting.
    for (uint32_t wait = pumped ? 0 : kPollMs;; wait = 0) {
      const int i = EventSystem::Current().WaitAny(events_.data(), kDepth, wait, clock_);
      if (i < 0) break;
      // If read 3 is reported before read 2, its flag holds it back until 2 completes, which keeps
      // frames_ in queue order.
      completed_[i] = true;
    }
    TakeCompleted();
  }
  return true;
}

bool Receiver::CollectUntilSeen(const Bytes& frame) {
  return CollectUntil([&](const std::vector<Bytes>& got) {
    return std::find(got.begin(), got.end(), frame) != got.end();
  });
}

void WireTest::SetUp() {
  QV_SKIP_WITHOUT_NETNS(NetnsUnavailableReason());
  RemoveStaleNetns("w");
  std::string error;
  pair_ = NetnsPair::Create(UniqueVethPair("w"), error);
  if (!pair_) QV_SKIP_WITHOUT_NETNS("cannot make the veth pair: " + error);
}

}  // namespace qv
