#include "net/packet_port.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/packet_driver.h"

namespace qv {
namespace {

constexpr uint32_t kFilterDirected = kPacketTypeDirected;
constexpr uint32_t kFilterDirectedBroadcast = kPacketTypeDirected | kPacketTypeBroadcast;
constexpr uint32_t kOwnAddressBufSize = 32;

EventSystem& Events() { return EventSystem::Current(); }

}  // namespace

// One queued read: the record the driver fills, the event it signals, and the read's place
// in the order the reads were queued.
struct PacketPort::ReceiveSlot {
  Event* event = nullptr;
  PacketRecord packet;
  uint64_t armedAt = 0;
};

PacketDriver& PacketPort::Driver() const { return driver_ ? *driver_ : PacketDriver::Current(); }

PacketPort::~PacketPort() {
  // The adapter goes first, so that the driver completes no read into freed slots.
  ClosePort();
  FreeReceiveSlots();
  CloseRequestEvent();
}

bool PacketPort::Request4(uint32_t type, uint32_t oid, void* buffer, Event* done) {
  AdapterRequest request;
  request.requestType = type;
  request.oid = oid;
  request.buffer = buffer;
  request.bufferLength = 4;
  return Driver().MakeRequest(adapterHandle_, request, done) == 0;
}

bool PacketPort::SetPacketFilter(uint32_t value) {
  return Request4(kRequestSet, kOidGenCurrentPacketFilter, &value, requestEvent_);
}

// Directed frames first, then broadcasts too; a failure at either step fails the whole.
bool PacketPort::ApplyPacketFilter() {
  if (mediumChecked_) mediumInUse_ = kMedium8023;
  // An adapter that failed the medium test gets no filter: reception stays shut.
  if (mediumInUse_ != kMedium8023) return false;
  if (!SetPacketFilter(kFilterDirected)) return false;
  return SetPacketFilter(kFilterDirectedBroadcast);
}

void PacketPort::FreeReceiveSlots() {
  if (rxSlots_) {
    for (int i = 0; i < kReceiveSlotCount; ++i) Events().Close(rxSlots_[i].event);
  }
  rxSlots_.reset();
  rxEvents_.fill(nullptr);
}

void PacketPort::FreeSlots::operator()(ReceiveSlot* slots) const { std::free(slots); }

// 64 slots with their events, or none at all. The slots (records of plain data) are
// zero-filled by calloc, which takes memory this large fresh from the system, already zero:
// the megabyte is neither cleared nor touched until frames are stored in it.
bool PacketPort::AllocReceiveSlots() {
  static_assert(std::is_aggregate_v<ReceiveSlot> && std::is_trivially_destructible_v<ReceiveSlot>,
                "made by calloc: all zero but the capacity, set below");
  std::unique_ptr<ReceiveSlot[], FreeSlots> slots(
      static_cast<ReceiveSlot*>(std::calloc(kReceiveSlotCount, sizeof(ReceiveSlot))));
  if (!slots) return false;
  for (int i = 0; i < kReceiveSlotCount; ++i) {
    slots[i].packet.capacity = kFrameCapacity;
    slots[i].event = Events().Create();
    if (!slots[i].event) {
      for (int j = 0; j < i; ++j) Events().Close(slots[j].event);
      return false;
    }
  }
  rxSlots_ = std::move(slots);
  return true;
}

// Queues the read of `slot`. False when its event cannot be cleared; the slot stays idle.
bool PacketPort::ArmSlot(ReceiveSlot& slot) {
  if (!Events().Reset(slot.event)) return false;
  slot.packet.frameLength = 0;
  slot.armedAt = ++armCount_;
  Driver().PacketRead(adapterHandle_, &slot.packet, slot.event);
  return true;
}

// Closes the adapter after a failed preparation. The handle is cleared too, so that nothing
// later sends through, or closes again, a handle the driver may already have given away.
void PacketPort::CloseAfterFailure() {
  Driver().CloseAdapter(adapterHandle_);
  adapterHandle_ = -1;
  readsQueued_ = false;
}

int32_t PacketPort::OpenAdapter(const std::string& adapterName) {
  ClosePort();
  adapterHandle_ = Driver().OpenAdapter(adapterName);
  if (adapterHandle_ < 0) adapterHandle_ = -1;
  adapterName_ = adapterHandle_ == -1 ? std::string() : adapterName;
  haveOwnMac_ = false;
  linkDown_ = false;
  return adapterHandle_;
}

std::string PacketPort::LastError() const { return Driver().LastError(); }

int PacketPort::CheckMedium() {
  mediumInUse_ = -1;
  Event* done = Events().Create();
  if (!Events().Reset(done)) {
    Events().Close(done);
    return kMediumEventFailed;
  }
  bool ok = Request4(kRequestQuery, kOidGenMediaInUse, &mediumInUse_, done);
  Events().Close(done);
  if (!ok) return kMediumRequestFailed;
  if (mediumInUse_ != kMedium8023) return kMediumOther;
  mediumChecked_ = true;
  return kMediumOk;
}

int PacketPort::CreateRequestEvent() {
  if (adapterHandle_ == -1) return kRequestEventNoAdapter;
  CloseRequestEvent();  // a second preparation must not leak the first event
  requestEvent_ = Events().Create();
  if (!requestEvent_) {
    CloseAfterFailure();
    return kRequestEventFailed;
  }
  Events().Reset(requestEvent_);
  return kRequestEventOk;
}

int PacketPort::StartReception() {
  if (adapterHandle_ == -1) return kReceptionNoAdapter;
  // Reception already runs on this adapter; new slots would free records the driver holds.
  if (readsQueued_) return kReceptionOk;
  // Starting on another adapter replaces the slots; their reads died with the old adapter.
  FreeReceiveSlots();
  if (!AllocReceiveSlots()) {
    CloseRequestEvent();
    CloseAfterFailure();
    return kReceptionSlotsFailed;
  }
  for (int i = 0; i < kReceiveSlotCount; ++i) rxEvents_[i] = rxSlots_[i].event;
  // The reads are queued before the filter opens, so no frame finds the adapter without one.
  for (int i = 0; i < kReceiveSlotCount; ++i) {
    if (!ArmSlot(rxSlots_[i])) break;
  }
  readsQueued_ = true;
  if (ApplyPacketFilter()) return kReceptionOk;
  // The adapter goes first: closing it drops the queued reads, which the driver could
  // otherwise still complete into slots already freed.
  CloseAfterFailure();
  FreeReceiveSlots();
  CloseRequestEvent();
  return kReceptionFilterFailed;
}

int PacketPort::GetOwnMac(uint8_t* dest) {
  if (mediumChecked_) mediumInUse_ = kMedium8023;
  // Asked every time: the address is the adapter's, and the adapter may have changed.
  AdapterRequest request;
  request.requestType = kRequestQuery;
  request.oid = kOid8023CurrentAddress;
  request.buffer = ownAddressBuf_.data();
  request.bufferLength = kOwnAddressBufSize;
  if (Driver().MakeRequest(adapterHandle_, request, requestEvent_) != 0) {
    // An adapter being re-plugged cannot answer; its frames are lost either way, and the
    // address it had lets the session ride the fault through.
    if (!dest || !linkDown_ || !haveOwnMac_) return kOwnMacFailed;
    std::copy(lastOwnMac_.begin(), lastOwnMac_.end(), dest);
    return kOwnMacOk;
  }
  if (!dest) return kOwnMacFailed;
  std::copy_n(ownAddressBuf_.begin(), 6, dest);
  std::copy_n(ownAddressBuf_.begin(), 6, lastOwnMac_.begin());
  haveOwnMac_ = true;
  return kOwnMacOk;
}

void PacketPort::NoteLink(bool up) {
  if (linkDown_ == !up) return;
  linkDown_ = !up;
  if (linkListener_) linkListener_(up, up ? std::string() : Driver().LastError());
}

std::string PacketPort::ShownName() const {
  return shownName_.empty() ? InterfaceNameFromAdapterName(adapterName_) : shownName_;
}

bool PacketPort::AdapterGone() const {
  return linkDown_ && adapterHandle_ != -1 &&
         Driver().AdapterLink(adapterHandle_) == LinkState::kGone;
}

int PacketPort::SendFrame(const uint8_t* frame, uint32_t length) {
  if (adapterHandle_ == -1) return kSendFailed;
  Event* sent = Events().Create();
  if (!sent) return kSendEventFailed;
  if (!Events().Reset(sent)) {
    Events().Close(sent);
    return kSendEventResetFailed;
  }
  const int result = Driver().PacketSend(adapterHandle_, frame, length, sent);
  Events().Close(sent);
  if (result == kPacketSendLinkFault) {
    NoteLink(false);
    return kSendLinkFault;
  }
  if (result == kPacketSendDropped) return kSendDropped;
  if (result != 0) return kSendFailed;
  NoteLink(true);
  ++framesSent_;
  return kSendOk;
}

int PacketPort::WaitForRead(uint32_t timeoutMs) {
  // A driver that completes reads on the caller's thread does its waiting there; the events
  // then tell which reads it completed.
  pumped_ = Driver().PumpReads(adapterHandle_, timeoutMs);
  if (pumped_) timeoutMs = 0;
  const int index = Events().WaitAny(rxEvents_.data(), kReceiveSlotCount, timeoutMs, clock_);
  return index >= 0 && index < kReceiveSlotCount ? index : -1;
}

void PacketPort::CollectCompleted(int first, std::vector<int>& out) {
  out.clear();
  if (first < 0) return;
  out.push_back(first);
  // Reads completed by the pump are all complete by now, none below `first`: one look on from
  // each slot found is enough. Reads completed elsewhere may complete meanwhile, anywhere.
  int from = pumped_ ? first + 1 : 0;
  while (from < kReceiveSlotCount) {
    const int index =
        Events().WaitAny(rxEvents_.data() + from, kReceiveSlotCount - from, 0, clock_);
    if (index < 0 || index >= kReceiveSlotCount - from) break;
    out.push_back(from + index);
    if (pumped_) from += index + 1;
  }
  // Reads complete in the order they were queued, so the earliest queued holds the oldest.
  std::sort(out.begin(), out.end(),
            [&](int a, int b) { return rxSlots_[a].armedAt < rxSlots_[b].armedAt; });
}

int PacketPort::ReceiveFrames(uint32_t timeoutMs, const FrameSink& sink) {
  if (!rxSlots_) return 0;
  CollectCompleted(WaitForRead(timeoutMs), completed_);
  for (int index : completed_) {
    ReceiveSlot& slot = rxSlots_[index];
    const uint32_t length = std::min(slot.packet.frameLength, kFrameCapacity);
    if (sink) sink(slot.packet.frameData.data(), length);
    // A slot whose event cannot be cleared stays idle; the frame handed on still counts.
    ArmSlot(slot);
  }
  return static_cast<int>(completed_.size());
}

void PacketPort::ClosePort() {
  if (adapterHandle_ != -1) Driver().CloseAdapter(adapterHandle_);
  adapterHandle_ = -1;
  readsQueued_ = false;
}

void PacketPort::CloseRequestEvent() {
  if (requestEvent_) Events().Close(requestEvent_);
  requestEvent_ = nullptr;
}

}  // namespace qv
