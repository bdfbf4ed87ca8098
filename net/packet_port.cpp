#include "net/packet_port.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "platform/clock.h"
#include "platform/event.h"
#include "platform/packet_driver.h"

namespace qv {
namespace {

constexpr uint32_t kFilterDirected = kPacketTypeDirected;
constexpr uint32_t kFilterDirectedBroadcast = kPacketTypeDirected | kPacketTypeBroadcast;
constexpr uint32_t kOwnAddressBufSize = 32;

// One queued read: the record the driver fills and the event it signals.
struct ReceiveSlot {
  Event* event = nullptr;
  PacketRecord packet;
};

// The port's whole state, process-wide. The slots are one allocation, made when reception
// starts; between PacketRead and its signal a slot's packet belongs to the driver.
struct PortState {
  int32_t adapterHandle = -1;
  Event* requestEvent = nullptr;  // handed with every request once the adapter is prepared
  int32_t mediumInUse = 0;
  bool mediumChecked = false;
  std::array<uint8_t, kOwnAddressBufSize> ownAddressBuf{};
  std::unique_ptr<ReceiveSlot[]> rxSlots;
  std::array<Event*, kReceiveSlotCount> rxEvents{};
  ReceiveSlot* currentSlot = nullptr;
  // True while the slots' reads are queued on the open adapter: the driver owns their
  // records until the adapter is closed, so the slots must not be freed or armed again.
  bool readsQueued = false;
  uint32_t sendPauseMs = kDefaultSendPauseMs;
  uint64_t framesSent = 0;
};

PortState g_port;

PacketDriver& Driver() { return PacketDriver::Current(); }
EventSystem& Events() { return EventSystem::Current(); }

// A 4-byte request on the open adapter through the request event. True when it succeeded.
bool Request4(uint32_t type, uint32_t oid, void* buffer, Event* done) {
  AdapterRequest request;
  request.requestType = type;
  request.oid = oid;
  request.buffer = buffer;
  request.bufferLength = 4;
  return Driver().MakeRequest(g_port.adapterHandle, request, done) == 0;
}

bool SetPacketFilter(uint32_t value) {
  return Request4(kRequestSet, kOidGenCurrentPacketFilter, &value, g_port.requestEvent);
}

// Directed frames first, then broadcasts too; a failure at either step fails the whole.
bool ApplyPacketFilter() {
  if (g_port.mediumChecked) g_port.mediumInUse = kMedium8023;
  // An adapter that failed the medium test gets no filter: reception stays shut.
  if (g_port.mediumInUse != kMedium8023) return false;
  if (!SetPacketFilter(kFilterDirected)) return false;
  return SetPacketFilter(kFilterDirectedBroadcast);
}

void FreeReceiveSlots() {
  if (g_port.rxSlots) {
    for (int i = 0; i < kReceiveSlotCount; ++i) Events().Close(g_port.rxSlots[i].event);
  }
  g_port.rxSlots.reset();
  g_port.rxEvents.fill(nullptr);
  g_port.currentSlot = nullptr;
}

// 64 slots with their events, or none at all.
std::unique_ptr<ReceiveSlot[]> AllocReceiveSlots() {
  std::unique_ptr<ReceiveSlot[]> slots(new (std::nothrow) ReceiveSlot[kReceiveSlotCount]);
  if (!slots) return nullptr;
  for (int i = 0; i < kReceiveSlotCount; ++i) {
    slots[i].packet.capacity = kFrameCapacity;
    slots[i].event = Events().Create();
    if (!slots[i].event) {
      for (int j = 0; j < i; ++j) Events().Close(slots[j].event);
      return nullptr;
    }
  }
  return slots;
}

// Queues the read of `slot`. False when its event cannot be cleared; the slot stays idle.
bool ArmSlot(ReceiveSlot& slot) {
  g_port.currentSlot = &slot;
  if (!Events().Reset(slot.event)) return false;
  slot.packet.frameLength = 0;
  Driver().PacketRead(g_port.adapterHandle, &slot.packet, slot.event);
  return true;
}

// Closes the adapter after a failed preparation. The handle is cleared too, so that nothing
// later sends through, or closes again, a handle the driver may already have given away.
void CloseAfterFailure() {
  Driver().CloseAdapter(g_port.adapterHandle);
  g_port.adapterHandle = -1;
  g_port.readsQueued = false;
}

}  // namespace

int32_t OpenAdapter(const std::string& adapterName) {
  ClosePort();
  g_port.adapterHandle = Driver().OpenAdapter(adapterName);
  if (g_port.adapterHandle < 0) g_port.adapterHandle = -1;
  return g_port.adapterHandle;
}

std::string PortLastError() { return Driver().LastError(); }

int32_t AdapterHandle() { return g_port.adapterHandle; }

int CheckMedium() {
  g_port.mediumInUse = -1;
  Event* done = Events().Create();
  if (!Events().Reset(done)) {
    Events().Close(done);
    return kMediumEventFailed;
  }
  bool ok = Request4(kRequestQuery, kOidGenMediaInUse, &g_port.mediumInUse, done);
  Events().Close(done);
  if (!ok) return kMediumRequestFailed;
  if (g_port.mediumInUse != kMedium8023) return kMediumOther;
  g_port.mediumChecked = true;
  return kMediumOk;
}

int CreateRequestEvent() {
  if (g_port.adapterHandle == -1) return kRequestEventNoAdapter;
  CloseRequestEvent();  // a second preparation must not leak the first event
  g_port.requestEvent = Events().Create();
  if (!g_port.requestEvent) {
    CloseAfterFailure();
    return kRequestEventFailed;
  }
  Events().Reset(g_port.requestEvent);
  return kRequestEventOk;
}

int StartReception() {
  if (g_port.adapterHandle == -1) return kReceptionNoAdapter;
  // Reception already runs on this adapter; new slots would free records the driver holds.
  if (g_port.readsQueued) return kReceptionOk;
  // Starting on another adapter replaces the slots; their reads died with the old adapter.
  FreeReceiveSlots();
  g_port.rxSlots = AllocReceiveSlots();
  if (!g_port.rxSlots) {
    CloseRequestEvent();
    CloseAfterFailure();
    return kReceptionSlotsFailed;
  }
  for (int i = 0; i < kReceiveSlotCount; ++i) g_port.rxEvents[i] = g_port.rxSlots[i].event;
  // The reads are queued before the filter opens, so no frame finds the adapter without one.
  for (int i = 0; i < kReceiveSlotCount; ++i) {
    if (!ArmSlot(g_port.rxSlots[i])) break;
  }
  g_port.readsQueued = true;
  if (ApplyPacketFilter()) return kReceptionOk;
  // The adapter goes first: closing it drops the queued reads, which the driver could
  // otherwise still complete into slots already freed.
  CloseAfterFailure();
  FreeReceiveSlots();
  CloseRequestEvent();
  return kReceptionFilterFailed;
}

int GetOwnMac(uint8_t* dest) {
  if (g_port.mediumChecked) g_port.mediumInUse = kMedium8023;
  // Asked every time: the address is the adapter's, and the adapter may have changed.
  AdapterRequest request;
  request.requestType = kRequestQuery;
  request.oid = kOid8023CurrentAddress;
  request.buffer = g_port.ownAddressBuf.data();
  request.bufferLength = kOwnAddressBufSize;
  if (Driver().MakeRequest(g_port.adapterHandle, request, g_port.requestEvent) != 0)
    return kOwnMacFailed;
  if (!dest) return kOwnMacFailed;
  std::copy_n(g_port.ownAddressBuf.begin(), 6, dest);
  return kOwnMacOk;
}

int SendFrame(const uint8_t* frame, uint32_t length) {
  if (g_port.adapterHandle == -1) return kSendFailed;
  Event* sent = Events().Create();
  if (!sent) return kSendEventFailed;
  if (!Events().Reset(sent)) {
    Events().Close(sent);
    return kSendEventResetFailed;
  }
  int result = Driver().PacketSend(g_port.adapterHandle, frame, length, sent);
  // The pause paces the devices, which drop frames that follow too closely; a failed send
  // may still have reached the wire, so it pauses too.
  Clock::Current().Sleep(g_port.sendPauseMs);
  Events().Close(sent);
  if (result != 0) return kSendFailed;
  ++g_port.framesSent;
  return kSendOk;
}

uint32_t ReceiveFrame(uint8_t* dest) {
  if (!g_port.rxSlots) return 0;
  int index = Events().WaitAny(g_port.rxEvents.data(), kReceiveSlotCount, kReceiveWaitMs);
  if (index < 0 || index >= kReceiveSlotCount) return 0;
  ReceiveSlot& slot = g_port.rxSlots[index];
  g_port.currentSlot = &slot;
  uint32_t length = std::min(slot.packet.frameLength, kFrameCapacity);
  if (dest) std::copy_n(slot.packet.frameData.begin(), length, dest);
  // A slot whose event cannot be cleared stays idle; the frame already copied still counts.
  ArmSlot(slot);
  return length;
}

void ClosePort() {
  if (g_port.adapterHandle != -1) Driver().CloseAdapter(g_port.adapterHandle);
  g_port.adapterHandle = -1;
  g_port.readsQueued = false;
}

void CloseRequestEvent() {
  if (g_port.requestEvent) Events().Close(g_port.requestEvent);
  g_port.requestEvent = nullptr;
}

void SetSendPauseMs(uint32_t ms) { g_port.sendPauseMs = ms; }

uint32_t SendPauseMs() { return g_port.sendPauseMs; }

uint64_t FramesSent() { return g_port.framesSent; }

void ResetPacketPortForTest() {
  FreeReceiveSlots();
  CloseRequestEvent();
  g_port = PortState{};
}

}  // namespace qv
