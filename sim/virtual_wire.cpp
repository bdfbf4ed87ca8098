/*
 * Simulates a network in memory between one port, driven through the adapter calls, and the
 * attached stations. PacketSend records a frame and hands it to the stations at once; frames for
 * the port enter through Transmit, directly or by way of a delayed queue, and fill the oldest
 * queued read. A manual clock's listener empties that queue, or a timer thread when the clock is
 * of another kind. The port receives nothing until OpenAdapter has been followed by a filter
 * request and a PacketRead. mu_ guards the state these calls share.
 */
#include "sim/virtual_wire.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"
#include "platform/event.h"

namespace qv {
namespace {

// The signed difference stays right when the tick counter wraps: due 0xFFFFFFF0 and now 0x10 give
// 32, so the frame is due. It holds while the two are less than 2^31 ticks apart.
bool IsDue(uint32_t due, uint32_t now) { return static_cast<int32_t>(now - due) >= 0; }

}  // namespace

VirtualWire::VirtualWire(Clock& clock, MacAddress portMac)
    : clock_(clock), manual_(dynamic_cast<ManualClock*>(&clock)), port_mac_(portMac) {
  if (manual_) {
    listener_id_ = manual_->OnAdvance([this](uint32_t now) { DeliverDue(now); });
  } else {
    timer_ = std::thread([this] { TimerLoop(); });
  }
}

VirtualWire::~VirtualWire() {
  if (manual_) {
    manual_->RemoveListener(listener_id_);
  } else {
    {
      // Setting the flag under the lock keeps the timer thread from missing it between its test of
      // stop_ and its wait. The lock is released before join because the thread needs it to
      // finish.
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    timer_.join();
  }
}

void VirtualWire::Attach(WireStation* station) {
  std::lock_guard<std::mutex> lock(mu_);
  stations_.push_back(station);
}

void VirtualWire::Detach(WireStation* station) {
  std::lock_guard<std::mutex> lock(mu_);
  stations_.erase(std::remove(stations_.begin(), stations_.end(), station), stations_.end());
}

void VirtualWire::Transmit(const uint8_t* frame, size_t length, uint32_t delayMs) {
  std::vector<uint8_t> bytes(frame, frame + length);
  std::lock_guard<std::mutex> lock(mu_);
  if (delayMs == 0) {
    DeliverLocked(bytes);
    return;
  }
  uint32_t now = clock_.TickCount();
  delayed_.push_back({now + delayMs, order_++, std::move(bytes)});
  // Wakes the timer thread, which may be sleeping towards a later deadline than this frame's.
  cv_.notify_all();
}

std::vector<VirtualWire::SentFrame> VirtualWire::SentFrames() const {
  std::lock_guard<std::mutex> lock(mu_);
  return sent_;
}

void VirtualWire::ClearSentFrames() {
  std::lock_guard<std::mutex> lock(mu_);
  sent_.clear();
}

size_t VirtualWire::PendingToPort() const {
  std::lock_guard<std::mutex> lock(mu_);
  return delayed_.size();
}

void VirtualWire::FailNextSends(int count) {
  std::lock_guard<std::mutex> lock(mu_);
  fail_sends_ = count;
}

int32_t VirtualWire::OpenAdapter(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  if (InterfaceNameFromAdapterName(name) != kAdapterName) {
    last_error_ = name + ": no such adapter on the virtual wire";
    return -1;
  }
  // A new handle replaces the old one, so calls with the earlier handle are refused. The filter of
  // 0 accepts no frame until a request sets it.
  open_handle_ = next_handle_++;
  filter_ = 0;
  reads_.clear();
  return open_handle_;
}

void VirtualWire::CloseAdapter(int32_t handle) {
  std::lock_guard<std::mutex> lock(mu_);
  if (handle != open_handle_) return;
  open_handle_ = -1;
  // Queued reads are dropped without setting their events. Delayed frames stay queued, and Accepts
  // rejects them if they fall due while no adapter is open.
  reads_.clear();
}

int VirtualWire::MakeRequest(int32_t handle, AdapterRequest& request, Event* done) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // open_handle_ is -1 while closed, so comparing alone would let a handle of -1 through.
    if (handle == -1 || handle != open_handle_ || !request.buffer) return 1;
    auto* buf = static_cast<uint8_t*>(request.buffer);
    switch (request.oid) {
      case kOidGenMediaInUse: {
        if (request.bufferLength < 4) return 1;
        int32_t medium = kMedium8023;
        std::memcpy(buf, &medium, 4);
        request.bytesDone = 4;
        break;
      }
      case kOidGenCurrentPacketFilter: {
        if (request.requestType != kRequestSet || request.bufferLength < 4) return 1;
        std::memcpy(&filter_, buf, 4);
        request.bytesDone = 4;
        break;
      }
      case kOid8023CurrentAddress: {
        if (request.bufferLength < 6) return 1;
        std::memset(buf, 0, request.bufferLength);
        std::memcpy(buf, port_mac_.data(), 6);
        request.bytesDone = 6;
        break;
      }
      default:
        return 1;
    }
  }
  EventSystem::Current().Set(done);
  return 0;
}

int VirtualWire::PacketSend(int32_t handle, const uint8_t* frame, uint32_t length, Event* sent) {
  std::vector<WireStation*> stations;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (handle == -1 || handle != open_handle_) return 1;
    // A failed send is neither recorded nor passed to the stations, and its event is not set.
    if (fail_sends_ > 0) {
      --fail_sends_;
      return 1;
    }
    uint32_t now = clock_.TickCount();
    sent_.push_back({now, std::vector<uint8_t>(frame, frame + length)});
    // The stations are called from a copy after the lock is released: one that answers through
    // Transmit takes mu_ again, which would deadlock if it were still held.
    stations = stations_;
  }
  EventSystem::Current().Set(sent);
  for (WireStation* s : stations) s->OnFrame(frame, length, *this);
  return 0;
}

void VirtualWire::PacketRead(int32_t handle, PacketRecord* record, Event* done) {
  std::lock_guard<std::mutex> lock(mu_);
  if (handle == -1 || handle != open_handle_ || !record) return;
  // Only the pointers are kept, so the record and event must stay alive until a frame fills the
  // read or the adapter is closed or reopened.
  reads_.push_back({record, done});
}

std::string VirtualWire::LastError() const {
  std::lock_guard<std::mutex> lock(mu_);
  return last_error_;
}

bool VirtualWire::Accepts(const std::vector<uint8_t>& frame) const {
  if (open_handle_ == -1 || frame.size() < 6) return false;
  if (filter_ & kPacketTypePromiscuous) return true;
  MacAddress dest;
  std::copy_n(frame.begin(), 6, dest.begin());
  if ((filter_ & kPacketTypeDirected) && dest == port_mac_) return true;
  if ((filter_ & kPacketTypeBroadcast) && dest == kBroadcastMac) return true;
  return false;
}

void VirtualWire::DeliverLocked(const std::vector<uint8_t>& frame) {
  // Runs with mu_ held. With no read queued the frame is lost, not kept for the next PacketRead.
  if (!Accepts(frame) || reads_.empty()) return;
  Read read = reads_.front();
  reads_.pop_front();
  // A frame longer than the record is cut to fit, and frameLength gives the stored size, not the
  // original one.
  uint32_t n = static_cast<uint32_t>(std::min<size_t>(frame.size(), read.record->capacity));
  n = std::min(n, kFrameCapacity);
  std::memcpy(read.record->frameData.data(), frame.data(), n);
  read.record->frameLength = n;
  EventSystem::Current().Set(read.done);
}

void VirtualWire::DeliverDue(uint32_t now) {
  std::lock_guard<std::mutex> lock(mu_);
  // Sorts by deadline, then by order of arrival, so two frames due at tick 100 go out as they were
  // transmitted. The due frames then form a prefix that can be erased in one step.
  std::stable_sort(delayed_.begin(), delayed_.end(), [](const Delayed& a, const Delayed& b) {
    return static_cast<int32_t>(a.due - b.due) < 0 || (a.due == b.due && a.order < b.order);
  });
  size_t i = 0;
  for (; i < delayed_.size() && IsDue(delayed_[i].due, now); ++i) DeliverLocked(delayed_[i].bytes);
  delayed_.erase(delayed_.begin(), delayed_.begin() + static_cast<long>(i));
}

void VirtualWire::TimerLoop() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stop_) {
    if (delayed_.empty()) {
      // A wake-up proves nothing by itself; the loop tests stop_ and the queue again each time.
      cv_.wait(lock);
      continue;
    }
    uint32_t now = clock_.TickCount();
    uint32_t earliest = delayed_.front().due;
    for (const Delayed& d : delayed_)
      if (static_cast<int32_t>(d.due - earliest) < 0) earliest = d.due;
    if (IsDue(earliest, now)) {
      // DeliverDue takes mu_ itself, so it must be released around the call.
      lock.unlock();
      DeliverDue(now);
      lock.lock();
      continue;
    }
    // The earliest frame is not yet due here, so the difference is positive. An earlier frame or a
    // stop cuts the wait short.
    cv_.wait_for(lock, std::chrono::milliseconds(earliest - now));
  }
}

}  // namespace qv
