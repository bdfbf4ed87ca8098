/*
 * Plays an adapter from a script held in memory and logs what is asked of it. The setters fill the
 * values and failure maps that OpenAdapter, MakeRequest and PacketSend consult; PacketRead only
 * queues, and CompleteRead or CompleteNextRead fills the record later through CompleteLocked. One
 * mutex guards script and log alike, and each public method takes it. Events are set only after it
 * is released, so a woken thread can call the driver at once.
 */
#include "tests/support/fake_packet_driver.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "platform/event.h"

namespace qv {
namespace {

std::string Hex(uint32_t v) {
  std::ostringstream out;
  out << "0x" << std::hex << v;
  return out.str();
}

}  // namespace

void FakePacketDriver::FailOpen(const std::string& name, const std::string& error) {
  std::lock_guard<std::mutex> lock(mu_);
  open_failures_[name] = error;
}

// Replaces an earlier script for the same oid. With code 5 and okFirst 2, two requests go on to
// the normal checks and later ones return 5 until the script is cleared.
void FakePacketDriver::FailRequest(uint32_t oid, int code, int okFirst, bool fillBuffer) {
  std::lock_guard<std::mutex> lock(mu_);
  request_failures_[oid] = {code, okFirst, fillBuffer};
}

void FakePacketDriver::ClearRequestFailures() {
  std::lock_guard<std::mutex> lock(mu_);
  request_failures_.clear();
}

void FakePacketDriver::SetMedium(int32_t medium) {
  std::lock_guard<std::mutex> lock(mu_);
  medium_ = medium;
}

void FakePacketDriver::SetOwnMac(const MacAddress& mac) {
  std::lock_guard<std::mutex> lock(mu_);
  own_mac_ = mac;
}

// Replaces the earlier script; a count of 0 lets sends through again.
void FakePacketDriver::FailSends(int count, int code, const std::string& error) {
  std::lock_guard<std::mutex> lock(mu_);
  fail_sends_ = count;
  fail_send_code_ = code;
  fail_send_error_ = error;
}

int32_t FakePacketDriver::OpenAdapter(const std::string& name) {
  std::lock_guard<std::mutex> lock(mu_);
  // Logged before the failure check, so attempts that fail show up too.
  opens_.push_back(name);
  calls_.push_back("open " + name);
  auto failure = open_failures_.find(name);
  if (failure != open_failures_.end()) {
    last_error_ = failure->second;
    return -1;
  }
  // Numbers are not reused, so a stale handle cannot pass for a newer one; a failed open uses none
  // up.
  int32_t handle = next_handle_++;
  open_.insert(handle);
  return handle;
}

void FakePacketDriver::CloseAdapter(int32_t handle) {
  std::lock_guard<std::mutex> lock(mu_);
  calls_.push_back("close " + std::to_string(handle));
  // Counted even when the handle is not open, so a double close shows as 2.
  ++closes_[handle];
  open_.erase(handle);
  // Dropped reads keep their place in reads_, so the indexes CompleteRead takes do not shift.
  // Their events are not set.
  for (Read& r : reads_)
    if (r.handle == handle) r.pending = false;
}

// A buffer too small for the answer, or an oid not listed here, leaves buffer and bytesDone
// untouched.
void FakePacketDriver::Answer(AdapterRequest& request) {
  auto* buf = static_cast<uint8_t*>(request.buffer);
  if (!buf) return;
  switch (request.oid) {
    case kOidGenMediaInUse:
      if (request.bufferLength >= 4) {
        std::memcpy(buf, &medium_, 4);  // a host-order word, not a wire layout
        request.bytesDone = 4;
      }
      break;
    case kOid8023CurrentAddress:
      if (request.bufferLength >= 6) {
        // Bytes past the address become zero: in an 8-byte buffer the last two are 0.
        std::memset(buf, 0, request.bufferLength);
        std::copy(own_mac_.begin(), own_mac_.end(), buf);
        request.bytesDone = 6;
      }
      break;
    default:
      break;
  }
}

int FakePacketDriver::MakeRequest(int32_t handle, AdapterRequest& request, Event* done) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The value is copied now because the caller's buffer may be gone when the test looks. A set
    // of under 4 bytes is logged as 0.
    uint32_t setValue = 0;
    if (request.requestType == kRequestSet && request.buffer && request.bufferLength >= 4)
      std::memcpy(&setValue, request.buffer, 4);
    requests_.push_back({handle, request.requestType, request.oid, request.bufferLength, setValue});
    calls_.push_back("request " + std::to_string(handle) + " " +
                     std::to_string(request.requestType) + " " + Hex(request.oid));

    auto failure = request_failures_.find(request.oid);
    // The script comes before the handle check: a scripted code is returned even for a closed
    // handle, and a request let through uses up one of okLeft even if a check below then refuses
    // it.
    if (failure != request_failures_.end()) {
      if (failure->second.okLeft > 0) {
        --failure->second.okLeft;
      } else {
        if (failure->second.fillBuffer && request.requestType == kRequestQuery) Answer(request);
        return failure->second.code;
      }
    }
    if (!open_.count(handle)) return 1;
    bool known = request.oid == kOidGenMediaInUse || request.oid == kOid8023CurrentAddress ||
                 request.oid == kOidGenCurrentPacketFilter;
    if (!known || !request.buffer || request.bufferLength < 4) return 1;
    if (request.oid == kOid8023CurrentAddress && request.bufferLength < 6) return 1;
    // A set request that passes the checks is only logged; it changes no driver state, so the
    // packet filter has no effect on reads.
    if (request.requestType == kRequestQuery) Answer(request);
  }
  EventSystem::Current().Set(done);
  return 0;
}

int FakePacketDriver::PacketSend(int32_t handle, const uint8_t* frame, uint32_t length,
                                 Event* sent) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Counted before any check. A send refused for its handle or a null frame does not use up a
    // scripted failure.
    ++send_attempts_;
    calls_.push_back("send " + std::to_string(handle) + " " + std::to_string(length));
    if (!open_.count(handle) || !frame) return 1;
    // kAlways is negative and is not counted down. A count of 2 goes to 1, then 0, and the third
    // send is accepted.
    if (fail_sends_ == kAlways || fail_sends_ > 0) {
      if (fail_sends_ > 0) --fail_sends_;
      // Other codes leave the text of an earlier failure in place.
      if (fail_send_code_ == kPacketSendLinkFault) last_error_ = fail_send_error_;
      return fail_send_code_;
    }
    sent_.emplace_back(frame, frame + length);
  }
  EventSystem::Current().Set(sent);
  return 0;
}

void FakePacketDriver::PacketRead(int32_t handle, PacketRecord* record, Event* done) {
  std::lock_guard<std::mutex> lock(mu_);
  calls_.push_back("read " + std::to_string(handle));
  // A read on a closed handle or without a record still takes an index, but it starts as not
  // pending and so can never be completed.
  reads_.push_back({handle, record, done, open_.count(handle) > 0 && record != nullptr});
}

std::string FakePacketDriver::LastError() const {
  std::lock_guard<std::mutex> lock(mu_);
  return last_error_;
}

bool FakePacketDriver::CompleteLocked(size_t index, const std::vector<uint8_t>& bytes,
                                      std::optional<uint32_t> claimedLength, Event** done) {
  // A read completes at most once, and the record of a dropped read is not written to.
  if (index >= reads_.size() || !reads_[index].pending) return false;
  Read& read = reads_[index];
  read.pending = false;
  // The copy is bounded by both the stated capacity and the storage present. 100 bytes into room
  // for 64 store 64, and frameLength is 64 unless claimedLength replaces it.
  size_t room = std::min<size_t>(read.record->capacity, read.record->frameData.size());
  size_t n = std::min(bytes.size(), room);
  std::copy_n(bytes.begin(), n, read.record->frameData.begin());
  read.record->frameLength = claimedLength ? *claimedLength : static_cast<uint32_t>(n);
  *done = read.done;
  return true;
}

bool FakePacketDriver::CompleteRead(size_t index, const std::vector<uint8_t>& bytes,
                                    std::optional<uint32_t> claimedLength) {
  Event* done = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!CompleteLocked(index, bytes, claimedLength, &done)) return false;
  }
  EventSystem::Current().Set(done);
  return true;
}

bool FakePacketDriver::CompleteNextRead(const std::vector<uint8_t>& bytes) {
  Event* done = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Takes the first pending read in queue order, whatever its handle.
    auto it = std::find_if(reads_.begin(), reads_.end(), [](const Read& r) { return r.pending; });
    if (it == reads_.end()) return false;
    // The result needs no check: the entry was found pending under the same lock.
    CompleteLocked(static_cast<size_t>(it - reads_.begin()), bytes, std::nullopt, &done);
  }
  EventSystem::Current().Set(done);
  return true;
}

std::vector<std::string> FakePacketDriver::Opens() const {
  std::lock_guard<std::mutex> lock(mu_);
  return opens_;
}

int FakePacketDriver::CloseCount(int32_t handle) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = closes_.find(handle);
  return it == closes_.end() ? 0 : it->second;
}

// Repeated closes count each time: handle 100 closed twice and 101 once give 3.
int FakePacketDriver::TotalCloses() const {
  std::lock_guard<std::mutex> lock(mu_);
  int total = 0;
  for (const auto& [handle, count] : closes_) total += count;
  return total;
}

bool FakePacketDriver::IsOpen(int32_t handle) const {
  std::lock_guard<std::mutex> lock(mu_);
  return open_.count(handle) > 0;
}

std::vector<FakePacketDriver::Request> FakePacketDriver::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

std::vector<FakePacketDriver::Request> FakePacketDriver::RequestsFor(uint32_t oid) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<Request> out;
  for (const Request& r : requests_)
    if (r.oid == oid) out.push_back(r);
  return out;
}

std::vector<std::vector<uint8_t>> FakePacketDriver::Sent() const {
  std::lock_guard<std::mutex> lock(mu_);
  return sent_;
}

int FakePacketDriver::SendAttempts() const {
  std::lock_guard<std::mutex> lock(mu_);
  return send_attempts_;
}

// The entries are copies, but `record` and `done` still point to the objects the caller passed.
std::vector<FakePacketDriver::Read> FakePacketDriver::Reads() const {
  std::lock_guard<std::mutex> lock(mu_);
  return reads_;
}

size_t FakePacketDriver::PendingReads() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<size_t>(
      std::count_if(reads_.begin(), reads_.end(), [](const Read& r) { return r.pending; }));
}

std::vector<std::string> FakePacketDriver::Calls() const {
  std::lock_guard<std::mutex> lock(mu_);
  return calls_;
}

}  // namespace qv
