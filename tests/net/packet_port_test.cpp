/*
 * Drives a PacketPort against a fake driver and an event system that can be told to fail, with a
 * manual clock, so results, driver traffic, leaks and waiting time can be checked exactly. The
 * port finds both through the installed PacketDriver and EventSystem, and its driver calls pass
 * through CloseWatch to the fake. A typical test opens an adapter, makes the request event,
 * scripts a fault, acts, and then reads the fake's logs and the count of live events. The order
 * matters: a fault scripted before the preparation would strike the preparation instead. Tables of
 * cases call Renew so that no fault or count carries over from one row to the next.
 */
#include "net/packet_port.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/packet_driver.h"
#include "tests/support/fake_packet_driver.h"
#include "tests/support/faulty_events.h"

namespace qv {
namespace {

using Script = std::function<void(FakePacketDriver&, FaultyEvents&)>;

// Byte i is seed + 7 * i modulo 256, so Frame(3, 250) is 250, 1, 8. Different seeds give different
// bytes at the same place, which lets a comparison notice a frame taken from the wrong slot.
std::vector<uint8_t> Frame(size_t n, uint8_t seed) {
  std::vector<uint8_t> f(n);
  for (size_t i = 0; i < n; ++i) f[i] = static_cast<uint8_t>(seed + i * 7);
  return f;
}

// Forwards to the fake and notes, at each close of an adapter, how many reads were still
// queued and how many events were alive: a queued read whose slot is already gone is one the
// driver could complete into freed memory.
class CloseWatch : public PacketDriver {
 public:
  // Holds references only: the fake and the event system must outlive any call made through this
  // object.
  CloseWatch(FakePacketDriver& fake, FaultyEvents& events) : fake_(fake), events_(events) {}
  int32_t OpenAdapter(const std::string& name) override { return fake_.OpenAdapter(name); }
  void CloseAdapter(int32_t handle) override {
    // Both counts are taken before the close is forwarded, because the close drops the queued
    // reads and a later count would show none.
    pendingAtClose = fake_.PendingReads();
    eventsAtClose = events_.LiveEvents();
    fake_.CloseAdapter(handle);
  }
  int MakeRequest(int32_t handle, AdapterRequest& request, Event* done) override {
    return fake_.MakeRequest(handle, request, done);
  }
  int PacketSend(int32_t handle, const uint8_t* frame, uint32_t length, Event* sent) override {
    return fake_.PacketSend(handle, frame, length, sent);
  }
  void PacketRead(int32_t handle, PacketRecord* record, Event* done) override {
    fake_.PacketRead(handle, record, done);
  }
  std::string LastError() const override { return fake_.LastError(); }

  // Overwritten at each close, so these describe the latest one. Both are also 0 when nothing was
  // ever closed, so a test that compares them has to check the close count as well.
  size_t pendingAtClose = 0;
  int eventsAtClose = 0;

 private:
  FakePacketDriver& fake_;
  FaultyEvents& events_;
};

// Every test runs against a fresh fake driver, fault injector and port on a manual clock; the
// port must leave no event alive once it is destroyed.
class PacketPortTest : public ::testing::Test {
 protected:
  void SetUp() override { Renew(); }

  void TearDown() override {
    // The port goes first, since its destruction is what closes the events and the adapter;
    // counted any earlier, live events would look like leaks.
    port_.reset();
    EXPECT_EQ(events_->LiveEvents(), 0) << "events leaked";
    // Uninstalled while the objects still exist, so that no installed pointer outlives the
    // fixture's members.
    PacketDriver::Install(nullptr);
    EventSystem::Install(nullptr);
  }

  // Starts over with a new driver and event system (for tables of cases).
  void Renew() {
    // The old port must be gone before the driver and event system it uses are replaced. On the
    // first call, from SetUp, there is no port and this does nothing.
    port_.reset();  // closes what it opened, through the driver it opened it with
    driver_ = std::make_unique<FakePacketDriver>();
    events_ = std::make_unique<FaultyEvents>();
    watch_ = std::make_unique<CloseWatch>(*driver_, *events_);
    // The watch is installed rather than the fake itself; otherwise closes would reach the fake
    // without being counted.
    PacketDriver::Install(watch_.get());
    EventSystem::Install(events_.get());
    // The clock is not renewed and keeps its reading from case to case, so tests compare
    // differences in ticks and not absolute values.
    port_ = std::make_unique<PacketPort>(clock_);
  }

  // Leaves one live event, the request event, which later event counts have to include. The checks
  // are EXPECT because ASSERT cannot be used in a function that returns a value.
  int32_t Prepare(const std::string& name = "fake0") {
    int32_t handle = port_->OpenAdapter(name);
    EXPECT_NE(handle, -1);
    EXPECT_EQ(port_->CreateRequestEvent(), kRequestEventOk);
    return handle;
  }

  // The first frame ReceiveFrames hands over, copied to `dest`: its length, or 0.
  uint32_t ReceiveOne(uint8_t* dest) {
    // Zero doubles as "nothing copied yet", so later frames of the same call are handed over but
    // ignored. The copy has no bound of its own: `dest` must hold kFrameCapacity bytes.
    uint32_t first = 0;
    port_->ReceiveFrames(kReceiveWaitMs, [&](const uint8_t* f, uint32_t n) {
      if (first == 0) std::copy_n(f, first = n, dest);
    });
    return first;
  }

  // On success kReceiveSlotCount + 1 events are alive: one for each slot plus the request event.
  int32_t StartReceiving() {
    int32_t handle = Prepare();
    EXPECT_EQ(port_->StartReception(), kReceptionOk);
    return handle;
  }

  // Members are destroyed in reverse order, so the port, declared last, goes before the clock,
  // driver and events it depends on.
  ManualClock clock_;
  std::unique_ptr<FakePacketDriver> driver_;
  std::unique_ptr<FaultyEvents> events_;
  std::unique_ptr<CloseWatch> watch_;
  std::unique_ptr<PacketPort> port_;
};

// CheckMedium brings its own event, so these cases only open an adapter and never call
// CreateRequestEvent. An event that cannot be made or reset must stop the check before the driver
// is asked, which is what `requestMade` tells apart.
TEST_F(PacketPortTest, CheckMediumGivesEveryCode) {
  struct Case {
    const char* name;
    Script script;
    int expected;
    bool requestMade;
  };
  const Case cases[] = {
      {"802.3", [](FakePacketDriver&, FaultyEvents&) {}, kMediumOk, true},
      {"another medium", [](FakePacketDriver& d, FaultyEvents&) { d.SetMedium(9); }, kMediumOther,
       true},
      {"request fails though the buffer says 802.3",
       [](FakePacketDriver& d, FaultyEvents&) {
         // The buffer is filled with a good answer although the request fails, so a port that
         // looked at the buffer without checking the result would wrongly return kMediumOk.
         d.FailRequest(kOidGenMediaInUse, 1, 0, /*fillBuffer=*/true);
       },
       kMediumRequestFailed, true},
      {"request fails with another code",
       [](FakePacketDriver& d, FaultyEvents&) { d.FailRequest(kOidGenMediaInUse, 0x57); },
       kMediumRequestFailed, true},
      {"event not made", [](FakePacketDriver&, FaultyEvents& e) { e.FailNextCreate(); },
       kMediumEventFailed, false},
      {"event not reset", [](FakePacketDriver&, FaultyEvents& e) { e.FailNextReset(); },
       kMediumEventFailed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    int32_t handle = port_->OpenAdapter("fake0");
    // Runs after the adapter is open, so an event fault hits the event CheckMedium makes for
    // itself.
    c.script(*driver_, *events_);
    EXPECT_EQ(port_->CheckMedium(), c.expected);
    EXPECT_EQ(events_->LiveEvents(), 0) << "the request's own event must be closed";
    auto requests = driver_->RequestsFor(kOidGenMediaInUse);
    ASSERT_EQ(requests.size(), c.requestMade ? 1u : 0u);
    if (c.requestMade) {
      EXPECT_EQ(requests[0].handle, handle);
      EXPECT_EQ(requests[0].type, kRequestQuery);
      EXPECT_EQ(requests[0].length, 4u);
    }
  }
}

// Only a passed medium test marks the port checked, and the mark outlives a later adapter
// that fails: reception on the checked adapter still gets its filter.
TEST_F(PacketPortTest, OnlyAPassedMediumTestMarksThePortChecked) {
  struct Case {
    const char* name;
    bool earlierAdapterPassed;
    int expectedReception;
  };
  const Case cases[] = {
      {"never passed", false, kReceptionFilterFailed},
      {"passed before", true, kReceptionOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    if (c.earlierAdapterPassed) {
      port_->OpenAdapter("good0");
      ASSERT_EQ(port_->CheckMedium(), kMediumOk);
    }
    // The medium stays 1 for the rest of the case. The second row can therefore succeed only
    // through the mark left by the earlier check, not through a fresh look at the medium.
    driver_->SetMedium(1);
    port_->OpenAdapter("other0");
    EXPECT_EQ(port_->CheckMedium(), kMediumOther);
    // Opens again without another CheckMedium, and supplies the request event that the check did
    // not need.
    Prepare(c.earlierAdapterPassed ? "good0" : "other0");
    EXPECT_EQ(port_->StartReception(), c.expectedReception);
    // Without the mark the filter fails before any filter request reaches the driver; with it,
    // both steps are sent.
    EXPECT_EQ(driver_->RequestsFor(kOidGenCurrentPacketFilter).size(),
              c.expectedReception == kReceptionOk ? 2u : 0u);
  }
}

// With no adapter, the call returns before creating anything. When the event cannot be made, the
// port closes the adapter itself and forgets the handle, so the ClosePort that follows has nothing
// left to close and the count stays at 1.
TEST_F(PacketPortTest, CreateRequestEventGivesEveryCode) {
  EXPECT_EQ(port_->CreateRequestEvent(), kRequestEventNoAdapter);
  EXPECT_EQ(events_->CreateCalls(), 0);

  int32_t handle = port_->OpenAdapter("fake0");
  events_->FailNextCreate();
  EXPECT_EQ(port_->CreateRequestEvent(), kRequestEventFailed);
  EXPECT_EQ(driver_->CloseCount(handle), 1);
  EXPECT_EQ(port_->AdapterHandle(), -1) << "a closed adapter must not stay in the port";
  port_->ClosePort();
  EXPECT_EQ(driver_->CloseCount(handle), 1);

  // Needed because the failed call above closed the adapter. From here on, repeated creating and
  // closing must both be harmless: one live event after two creations, none after two closes.
  port_->OpenAdapter("fake0");
  EXPECT_EQ(port_->CreateRequestEvent(), kRequestEventOk);
  EXPECT_EQ(port_->CreateRequestEvent(), kRequestEventOk);
  EXPECT_EQ(events_->LiveEvents(), 1) << "preparing twice must not leak the first event";
  port_->CloseRequestEvent();
  port_->CloseRequestEvent();
  EXPECT_EQ(events_->LiveEvents(), 0);
}

// Reads are queued before the filter is set, so a frame the filter lets in already has a buffer
// waiting for it.
TEST_F(PacketPortTest, StartReceptionQueuesEveryReadBeforeTheFilterOneThenNine) {
  EXPECT_EQ(port_->StartReception(), kReceptionNoAdapter);
  EXPECT_EQ(events_->CreateCalls(), 0);

  int32_t handle = StartReceiving();
  auto reads = driver_->Reads();
  ASSERT_EQ(reads.size(), static_cast<size_t>(kReceiveSlotCount));
  std::set<PacketRecord*> records;
  std::set<Event*> doneEvents;
  for (const auto& r : reads) {
    EXPECT_EQ(r.handle, handle);
    EXPECT_EQ(r.record->capacity, kFrameCapacity);
    records.insert(r.record);
    doneEvents.insert(r.done);
  }
  // The sets drop duplicates, so equal sizes mean that no two reads share a record or a done
  // event. With a shared one, the completion of one read could not be told from that of another.
  EXPECT_EQ(records.size(), reads.size());
  EXPECT_EQ(doneEvents.size(), reads.size());
  EXPECT_EQ(events_->LiveEvents(), kReceiveSlotCount + 1);

  auto calls = driver_->Calls();
  std::string filter = "request " + std::to_string(handle) + " 1 0x1010e";
  // With 64 slots the log has 67 entries: the open at index 0, reads at 1 to 64, and the filter
  // requests at 65 and 66. Index kReceiveSlotCount is therefore the last read, directly before the
  // first filter step.
  ASSERT_EQ(calls.size(), 1u + kReceiveSlotCount + 2u);  // open, reads, two filter steps
  EXPECT_EQ(calls[kReceiveSlotCount], "read " + std::to_string(handle));
  EXPECT_EQ(calls[kReceiveSlotCount + 1], filter);
  EXPECT_EQ(calls[kReceiveSlotCount + 2], filter);
  auto filters = driver_->RequestsFor(kOidGenCurrentPacketFilter);
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].setValue, 1u);
  // The second value is 1 + 8: it replaces the first, so it must carry the directed bit again
  // while adding the broadcast one.
  EXPECT_EQ(filters[1].setValue, 9u);
  EXPECT_EQ(filters[1].length, 4u);
}

// The numbers given to FailNextCreate are creations allowed to succeed first. The script runs
// after Prepare, so the request event is not counted: 0 hits the first slot's event and 63 the
// last of the 64.
TEST_F(PacketPortTest, FailedReceptionLeavesNothingBehind) {
  struct Case {
    const char* name;
    Script script;
    int expected;
  };
  const Case cases[] = {
      {"first slot event", [](FakePacketDriver&, FaultyEvents& e) { e.FailNextCreate(0); },
       kReceptionSlotsFailed},
      {"a middle slot event", [](FakePacketDriver&, FaultyEvents& e) { e.FailNextCreate(31); },
       kReceptionSlotsFailed},
      {"last slot event", [](FakePacketDriver&, FaultyEvents& e) { e.FailNextCreate(63); },
       kReceptionSlotsFailed},
      {"directed filter",
       [](FakePacketDriver& d, FaultyEvents&) { d.FailRequest(kOidGenCurrentPacketFilter); },
       kReceptionFilterFailed},
      {"broadcast filter",
       [](FakePacketDriver& d, FaultyEvents&) {
         // Lets the first filter step through and fails the second, so the port has to undo a
         // reception that was already partly switched on.
         d.FailRequest(kOidGenCurrentPacketFilter, 1, /*okFirst=*/1);
       },
       kReceptionFilterFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    int32_t handle = Prepare();
    c.script(*driver_, *events_);
    EXPECT_EQ(port_->StartReception(), c.expected);
    EXPECT_EQ(events_->LiveEvents(), 0) << "no slot events and no request event";
    EXPECT_EQ(driver_->CloseCount(handle), 1);
    EXPECT_EQ(port_->AdapterHandle(), -1);
    EXPECT_EQ(driver_->PendingReads(), 0u);
    // In the filter rows all the reads are already queued when the adapter closes, so at least as
    // many events must still be alive. The close count of 1 above shows that the watch really
    // recorded a close.
    EXPECT_GE(static_cast<size_t>(watch_->eventsAtClose), watch_->pendingAtClose)
        << "the adapter must drop its reads before their slots are freed";
    uint32_t before = clock_.TickCount();
    std::vector<uint8_t> dest(kFrameCapacity);
    EXPECT_EQ(ReceiveOne(dest.data()), 0u);
    EXPECT_EQ(clock_.TickCount(), before) << "no slots: nothing to wait on";
  }
}

// Ten resets succeed and the eleventh fails, so slots 0 to 9 are armed and the rest are left out.
// This does not count as a failed start: reception goes on with fewer reads.
TEST_F(PacketPortTest, ArmingStopsAtTheFirstSlotWhoseEventCannotBeCleared) {
  Prepare();
  events_->FailNextReset(10);
  EXPECT_EQ(port_->StartReception(), kReceptionOk);
  EXPECT_EQ(driver_->Reads().size(), 10u);
}

// The second StartReceiving opens the adapter anew, which closes the first one and drops its
// reads. Only one set of slots may remain, so the pending reads and live events match a single
// start.
TEST_F(PacketPortTest, StartingAgainReplacesTheSlots) {
  StartReceiving();
  int32_t second = StartReceiving();
  EXPECT_EQ(driver_->PendingReads(), static_cast<size_t>(kReceiveSlotCount));
  EXPECT_EQ(driver_->Reads().back().handle, second);
  EXPECT_EQ(events_->LiveEvents(), kReceiveSlotCount + 1);
}

// A second start on the adapter that is still receiving must leave its queued reads alone:
// the driver holds their records.
TEST_F(PacketPortTest, StartingAgainOnTheSameAdapterKeepsItsReads) {
  StartReceiving();
  EXPECT_EQ(port_->StartReception(), kReceptionOk);
  // Reads() also keeps completed reads, so an unchanged total means the second start queued
  // nothing, not merely that the number of pending reads came out the same.
  EXPECT_EQ(driver_->Reads().size(), static_cast<size_t>(kReceiveSlotCount));
  EXPECT_EQ(events_->LiveEvents(), kReceiveSlotCount + 1);
  const auto frame = Frame(60, 2);
  ASSERT_TRUE(driver_->CompleteRead(0, frame));
  std::vector<uint8_t> dest(kFrameCapacity);
  EXPECT_EQ(ReceiveOne(dest.data()), frame.size());
}

// Two bytes beyond the address act as a guard: they must keep their 0xEE even though the request
// itself uses a 32-byte buffer. The second address shows that the port asks the driver again and
// does not answer from memory while the link is up.
TEST_F(PacketPortTest, GetOwnMacAsksEveryTimeAndWritesExactlySixBytes) {
  Prepare();
  std::vector<uint8_t> buf(8, 0xEE);
  ASSERT_EQ(port_->GetOwnMac(buf.data()), kOwnMacOk);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 6, FakePacketDriver::kDefaultOwnMac.begin()));
  EXPECT_EQ(buf[6], 0xEE);
  EXPECT_EQ(buf[7], 0xEE);

  const MacAddress changed = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};
  driver_->SetOwnMac(changed);
  ASSERT_EQ(port_->GetOwnMac(buf.data()), kOwnMacOk);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 6, changed.begin()));
  auto requests = driver_->RequestsFor(kOid8023CurrentAddress);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].type, kRequestQuery);
  EXPECT_EQ(requests[1].length, 32u);
}

// Without an adapter the request still goes to the driver, carrying handle -1, and it is the
// driver's refusal that makes the call fail. The expected handle is predictable because each case
// starts with a new fake.
TEST_F(PacketPortTest, FailedOwnMacWritesNothing) {
  struct Case {
    const char* name;
    bool open;
    int32_t expectedHandle;
  };
  const Case cases[] = {
      {"request fails", true, FakePacketDriver::kFirstHandle},
      {"no adapter open, still asked", false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    if (c.open) {
      Prepare();
      driver_->FailRequest(kOid8023CurrentAddress);
    }
    std::vector<uint8_t> buf(8, 0xEE);
    EXPECT_EQ(port_->GetOwnMac(buf.data()), kOwnMacFailed);
    EXPECT_EQ(buf, std::vector<uint8_t>(8, 0xEE));
    auto requests = driver_->RequestsFor(kOid8023CurrentAddress);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].handle, c.expectedHandle);
  }
}

// The port sends at once: the pace after each frame is the session's.
TEST_F(PacketPortTest, SendFrameGivesEveryCodeAtOnce) {
  struct Case {
    const char* name;
    bool open;
    Script script;
    int expected;
    // Tells apart rows with the same code: "driver fails" and "no adapter" both give kSendFailed,
    // but only the first reaches the driver. Event faults must also stop the send before it gets
    // there.
    int expectedAttempts;
  };
  const Script none = [](FakePacketDriver&, FaultyEvents&) {};
  const Case cases[] = {
      {"sent", true, none, kSendOk, 1},
      {"driver fails", true, [](FakePacketDriver& d, FaultyEvents&) { d.FailSends(1); },
       kSendFailed, 1},
      {"link refuses", true,
       [](FakePacketDriver& d, FaultyEvents&) { d.FailSends(1, kPacketSendLinkFault); },
       kSendLinkFault, 1},
      {"no adapter", false, none, kSendFailed, 0},
      {"send event not made", true, [](FakePacketDriver&, FaultyEvents& e) { e.FailNextCreate(); },
       kSendEventFailed, 0},
      {"send event not reset", true, [](FakePacketDriver&, FaultyEvents& e) { e.FailNextReset(); },
       kSendEventResetFailed, 0},
  };
  const std::vector<uint8_t> frame = Frame(64, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Renew();
    if (c.open) Prepare();
    c.script(*driver_, *events_);
    // Taken after the preparation, so it is 1 with an open adapter and 0 without. The send event
    // has to come and go within the call, on failure as well.
    int live = events_->LiveEvents();
    uint32_t before = clock_.TickCount();
    EXPECT_EQ(port_->SendFrame(frame.data(), static_cast<uint32_t>(frame.size())), c.expected);
    EXPECT_EQ(clock_.TickCount(), before) << "no pause in the port";
    EXPECT_EQ(driver_->SendAttempts(), c.expectedAttempts);
    EXPECT_EQ(events_->LiveEvents(), live) << "the send event must be closed";
    EXPECT_EQ(port_->FramesSent(), c.expected == kSendOk ? 1u : 0u);
    if (c.expected == kSendOk) {
      ASSERT_EQ(driver_->Sent().size(), 1u);
      EXPECT_EQ(driver_->Sent()[0], frame);
    }
  }
}

// The listener hears of the link only when its state changes: down at the first refusal,
// with the driver's text, and up at the first send that goes out after it.
TEST_F(PacketPortTest, RefusedSendsTellTheLinkListenerOnceDownAndOnceUp) {
  // Six sends in all: one good, three refused, one failed for another reason, one good. Only the
  // second and the last change the link state, so the listener is told twice.
  Prepare();
  std::vector<std::pair<bool, std::string>> told;
  port_->SetLinkListener([&](bool up, const std::string& text) { told.emplace_back(up, text); });
  const std::vector<uint8_t> frame = Frame(64, 1);
  const auto send = [&] {
    return port_->SendFrame(frame.data(), static_cast<uint32_t>(frame.size()));
  };
  EXPECT_EQ(send(), kSendOk);
  EXPECT_TRUE(told.empty()) << "an up link is not news";
  driver_->FailSends(3, kPacketSendLinkFault, "fake0: network is down");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(send(), kSendLinkFault);
  EXPECT_TRUE(port_->LinkDown());
  driver_->FailSends(1);
  EXPECT_EQ(send(), kSendFailed) << "a failure of another kind says nothing of the link";
  EXPECT_TRUE(port_->LinkDown());
  EXPECT_EQ(send(), kSendOk);
  EXPECT_FALSE(port_->LinkDown());
  // The recovery carries an empty text: the driver's message belongs to the refusal and must not
  // be repeated with the good news.
  EXPECT_EQ(told, (std::vector<std::pair<bool, std::string>>{{false, "fake0: network is down"},
                                                             {true, ""}}));
  // Only the first and last sends count; the four failures add nothing to either total.
  EXPECT_EQ(port_->FramesSent(), 2u);
  EXPECT_EQ(driver_->Sent().size(), 2u);
}

// While the link is down the adapter may be unable to say its address; the one it last gave
// keeps the sessions going. With the link up, a failed query still fails.
TEST_F(PacketPortTest, TheLastOwnAddressStandsInOnlyWhileTheLinkIsDown) {
  Prepare();
  uint8_t mac[6] = {};
  // This successful answer is the address the port may fall back on later.
  ASSERT_EQ(port_->GetOwnMac(mac), kOwnMacOk);
  driver_->FailRequest(kOid8023CurrentAddress);
  EXPECT_EQ(port_->GetOwnMac(mac), kOwnMacFailed);
  // A refused send is what puts the link down. No listener is set here, so the change of state
  // must not depend on one.
  driver_->FailSends(1, kPacketSendLinkFault);
  const std::vector<uint8_t> frame = Frame(64, 1);
  ASSERT_EQ(port_->SendFrame(frame.data(), 64), kSendLinkFault);
  // Cleared so that the address compared below can only have been written by the last call.
  std::fill(std::begin(mac), std::end(mac), 0);
  EXPECT_EQ(port_->GetOwnMac(mac), kOwnMacOk);
  EXPECT_TRUE(std::equal(std::begin(mac), std::end(mac), FakePacketDriver::kDefaultOwnMac.begin()));
}

TEST_F(PacketPortTest, ReceivingWaitsOnlyOnceReceptionHasStarted) {
  Prepare();
  std::vector<uint8_t> dest(kFrameCapacity);
  uint32_t before = clock_.TickCount();
  EXPECT_EQ(ReceiveOne(dest.data()), 0u);
  EXPECT_EQ(clock_.TickCount(), before) << "before reception it returns at once";
  EXPECT_EQ(events_->WaitCalls(), 0);

  ASSERT_EQ(port_->StartReception(), kReceptionOk);
  EXPECT_EQ(ReceiveOne(dest.data()), 0u);
  // Measured from before StartReception, so the difference also shows that starting takes no clock
  // time.
  EXPECT_EQ(clock_.TickCount() - before, kReceiveWaitMs);
}

TEST_F(PacketPortTest, ReceiveFramesHandsOverEveryWaitingFrameOldestFirst) {
  std::vector<std::vector<uint8_t>> got;
  const PacketPort::FrameSink sink = [&](const uint8_t* f, uint32_t n) {
    got.emplace_back(f, f + n);
  };
  Prepare();
  uint32_t before = clock_.TickCount();
  EXPECT_EQ(port_->ReceiveFrames(500, sink), 0);
  EXPECT_EQ(clock_.TickCount(), before) << "before reception it returns at once";
  ASSERT_EQ(port_->StartReception(), kReceptionOk);
  // A copy taken before anything completes: entry i is the read first queued on slot i, which
  // later gives the record that belongs to each slot.
  const auto slots = driver_->Reads();

  // Slot 0 is taken and queued again behind the others, so the next round wraps around.
  ASSERT_TRUE(driver_->CompleteNextRead(Frame(30, 0)));
  ASSERT_EQ(port_->ReceiveFrames(0, sink), 1);
  got.clear();
  std::vector<std::vector<uint8_t>> arrivals;
  std::vector<size_t> arrivalSlots;
  // Runs from 1 to 64, and the modulo turns 64 into slot 0, giving the expected order 1, 2, ...
  // 63, 0. Lengths and seeds differ from frame to frame, so a swapped pair would show.
  for (size_t slot = 1; slot <= kReceiveSlotCount; ++slot) {
    arrivals.push_back(Frame(24 + slot, static_cast<uint8_t>(slot)));
    arrivalSlots.push_back(slot % kReceiveSlotCount);
    ASSERT_TRUE(driver_->CompleteNextRead(arrivals.back()));
  }
  const size_t readsBefore = driver_->Reads().size();
  before = clock_.TickCount();
  // One call must empty all the slots, passing from the last back to slot 0, although a time-out
  // of 500 was allowed.
  EXPECT_EQ(port_->ReceiveFrames(500, sink), kReceiveSlotCount);
  EXPECT_EQ(clock_.TickCount(), before) << "frames waiting: no wait";
  EXPECT_EQ(got, arrivals);
  // Each read queued again on its own slot, in the order the frames were handed over.
  auto reads = driver_->Reads();
  ASSERT_EQ(reads.size(), readsBefore + kReceiveSlotCount);
  for (size_t i = 0; i < arrivalSlots.size(); ++i) {
    // Comparing records shows that each read went back to the slot its frame came from, and that
    // the wrap kept the order.
    EXPECT_EQ(reads[readsBefore + i].record, slots[arrivalSlots[i]].record) << i;
    EXPECT_TRUE(reads[readsBefore + i].pending);
  }
  EXPECT_EQ(driver_->PendingReads(), static_cast<size_t>(kReceiveSlotCount));

  got.clear();
  EXPECT_EQ(port_->ReceiveFrames(250, sink), 0);
  EXPECT_EQ(clock_.TickCount() - before, 250u) << "nothing waiting: the whole time-out";
  EXPECT_TRUE(got.empty());
}

// The driver claims 20000 bytes for a record that holds only kFrameCapacity. Passing the claim on
// would make ReceiveOne read past the record and write past `dest`.
TEST_F(PacketPortTest, ReceivedLengthIsCappedAtTheFrameCapacity) {
  StartReceiving();
  ASSERT_TRUE(driver_->CompleteRead(0, Frame(kFrameCapacity, 5), /*claimedLength=*/20000));
  std::vector<uint8_t> dest(kFrameCapacity);
  EXPECT_EQ(ReceiveOne(dest.data()), kFrameCapacity);
}

TEST_F(PacketPortTest, FailedWaitsAndResetsLoseNoFrame) {
  StartReceiving();
  std::vector<uint8_t> dest(kFrameCapacity);
  const auto frame = Frame(60, 4);

  // Slot 3 completes while the slots before it are still waiting, so the port must find a finished
  // read out of turn. The failed wait yields no frame but must not use up the completion.
  ASSERT_TRUE(driver_->CompleteRead(3, frame));
  events_->FailWaits(1);
  EXPECT_EQ(ReceiveOne(dest.data()), 0u);
  EXPECT_EQ(ReceiveOne(dest.data()), frame.size()) << "the frame waits for the next call";

  // A slot whose event cannot be cleared delivers its frame and stays idle.
  ASSERT_TRUE(driver_->CompleteRead(7, frame));
  size_t readsBefore = driver_->Reads().size();
  // Queueing a read on an event that is still set would make it look finished at once, so the slot
  // is left out. The total of reads stays as it was and one fewer is pending.
  events_->FailNextReset();
  EXPECT_EQ(ReceiveOne(dest.data()), frame.size());
  EXPECT_EQ(driver_->Reads().size(), readsBefore);
  EXPECT_EQ(driver_->PendingReads(), static_cast<size_t>(kReceiveSlotCount - 1));
}

// The first close clears the handle, which makes the second do nothing. A send afterwards meets
// the no-adapter case and fails normally.
TEST_F(PacketPortTest, ClosePortTwiceClosesTheAdapterOnce) {
  int32_t handle = StartReceiving();
  port_->ClosePort();
  port_->ClosePort();
  EXPECT_EQ(driver_->CloseCount(handle), 1);
  EXPECT_EQ(driver_->TotalCloses(), 1);
  EXPECT_EQ(port_->AdapterHandle(), -1);
  uint8_t b[1] = {0};
  EXPECT_EQ(port_->SendFrame(b, 1), kSendFailed);
}

TEST_F(PacketPortTest, OpeningAnotherAdapterClosesTheFirstAndKeepsTheDriversText) {
  int32_t first = port_->OpenAdapter("\\Device\\fake0");
  int32_t second = port_->OpenAdapter("fake1");
  EXPECT_NE(second, -1);
  EXPECT_EQ(driver_->CloseCount(first), 1);
  EXPECT_EQ(port_->AdapterHandle(), second);

  // The adapter already open is closed even though the new one cannot be opened: the port ends
  // with none and does not fall back to the second.
  driver_->FailOpen("gone0", "gone0: no such device");
  EXPECT_EQ(port_->OpenAdapter("gone0"), -1);
  EXPECT_EQ(driver_->CloseCount(second), 1);
  EXPECT_EQ(port_->AdapterHandle(), -1);
  EXPECT_EQ(port_->LastError(), "gone0: no such device");
  // Names reach the driver exactly as given, device prefix included, and the failed open is logged
  // too.
  EXPECT_EQ(driver_->Opens(), (std::vector<std::string>{"\\Device\\fake0", "fake1", "gone0"}));
}

}  // namespace
}  // namespace qv
