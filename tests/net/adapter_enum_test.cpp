#include "net/adapter_enum.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/packet_port.h"
#include "platform/clock.h"
#include "platform/os_version.h"
#include "platform/registry.h"
#include "tests/support/fake_packet_driver.h"
#include "tests/support/faulty_events.h"
#include "tests/support/scripted_prompt.h"

namespace qv {
namespace {

const std::string kCards = kNetworkCardsKey;
const std::string kClass = kNetClassKey;

// Each test gets a fresh registry, driver, event system and prompt.
class AdapterEnumTest : public ::testing::Test {
 public:
  void SetUp() override {
    PacketDriver::Install(driver_.get());
    EventSystem::Install(&events_);
    Registry::Install(&registry_);
    UserPrompt::Install(&prompt_);
  }
  void TearDown() override {
    port_.reset();
    EXPECT_EQ(registry_.OpenHandles(), 0u) << "registry keys left open";
    UserPrompt::Install(nullptr);
    Registry::Install(nullptr);
    EventSystem::Install(nullptr);
    PacketDriver::Install(nullptr);
  }

  void AddCard(const std::string& sub, const std::string& service, const std::string& desc) {
    registry_.SetText(kCards + "\\" + sub, "ServiceName", service);
    registry_.SetText(kCards + "\\" + sub, "Description", desc);
  }
  void AddNet(const std::string& sub, const std::string& desc) {
    registry_.SetText(kClass + "\\" + sub, "DriverDesc", desc);
  }
  // A new driver with nothing scripted (the fake keeps its failures), and a new port on it.
  void RenewDriver() {
    port_.reset();  // closes its adapter through the driver that opened it
    driver_ = std::make_unique<FakePacketDriver>();
    PacketDriver::Install(driver_.get());
    port_ = std::make_unique<PacketPort>(clock_);
  }
  // A fresh port on the same driver.
  void RenewPort() {
    port_.reset();
    port_ = std::make_unique<PacketPort>(clock_);
  }
  // A chooser that records the list it was shown and clicks `line`.
  AdapterChooser Click(int line) {
    return [this, line](AdapterList& list) {
      shown_ = list.m_descriptions;
      list.m_selected = line;
    };
  }

  ManualClock clock_;
  std::unique_ptr<FakePacketDriver> driver_ = std::make_unique<FakePacketDriver>();
  FaultyEvents events_;
  MemoryRegistry registry_;
  ScriptedPrompt prompt_;
  std::optional<std::vector<std::string>> shown_;
  std::unique_ptr<PacketPort> port_ = std::make_unique<PacketPort>(clock_);
};

TEST_F(AdapterEnumTest, NtWalkListsVisibleCardsAndBindsTheChosenOne) {
  struct Case {
    const char* name;
    int cards;
    int click;
    bool dialog;
    std::string bound;
  };
  const Case cases[] = {
      {"one card: no dialog", 1, 0, false, "\\Device\\eth0"},
      {"three, third clicked", 3, 2, true, "\\Device\\eth2"},
      {"three, nothing clicked", 3, 0, true, "\\Device\\eth0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry_.Clear();
    shown_.reset();
    for (int i = 0; i < c.cards; ++i) {
      AddCard(std::to_string(i), "eth" + std::to_string(i), "Card " + std::to_string(i));
    }
    AdapterList list;
    size_t opensBefore = driver_->Opens().size();
    EXPECT_EQ(EnumAdaptersNT(*port_, list, Click(c.click)), kBindOk);
    EXPECT_EQ(shown_.has_value(), c.dialog);
    if (c.dialog) {
      EXPECT_EQ(shown_->size(), static_cast<size_t>(c.cards));
    }
    // No test opens on this path: the one open is the binding's.
    ASSERT_EQ(driver_->Opens().size(), opensBefore + 1);
    EXPECT_EQ(driver_->Opens().back(), c.bound);
    EXPECT_NE(port_->AdapterHandle(), -1);
    RenewPort();
  }
}

TEST_F(AdapterEnumTest, NtHiddenValueOfAtMostFourBytesHidesTheCard) {
  AddCard("0", "zero", "hidden by a zero");
  registry_.SetNumber(kCards + "\\0", "Hidden", 0);
  AddCard("1", "long", "long Hidden value");
  registry_.SetValue(kCards + "\\1", "Hidden", {1, 0, 0, 0, 0});
  AddCard("2", "short", "two-byte Hidden");
  registry_.SetValue(kCards + "\\2", "Hidden", {1, 0});
  AddCard("3", "plain", "no Hidden");
  AdapterList list;
  EXPECT_EQ(EnumAdaptersNT(*port_, list, Click(0)), kBindOk);
  EXPECT_EQ(list.m_deviceNames, (std::vector<std::string>{"\\Device\\long", "\\Device\\plain"}));
  EXPECT_EQ(list.m_descriptions, (std::vector<std::string>{"long Hidden value", "no Hidden"}));
}

TEST_F(AdapterEnumTest, SubkeyNameThatDoesNotFitEndsTheWalk) {
  AddCard("0", "eth0", "first");
  AddCard("0123456789abcdef", "eth1", "name of 16 characters");
  AddCard("2", "eth2", "never seen");
  AdapterList list;
  EXPECT_EQ(EnumAdaptersNT(*port_, list, Click(0)), kBindOk);
  EXPECT_EQ(list.m_deviceNames, (std::vector<std::string>{"\\Device\\eth0"}));
}

TEST_F(AdapterEnumTest, Win9xWalkTestsEachAdapter) {
  struct Case {
    const char* name;
    bool otherMedium;  // the only adapter opens but is not 802.3
    bool failedOpen;   // another subkey does not open
    int code;
  };
  const Case cases[] = {
      {"not 802.3 only", true, false, kBindNoAdapter},
      {"not 802.3 and a failed open", true, true, kBindOpenFailed},
      {"a failed open only", false, true, kBindOpenFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenewDriver();
    FakePacketDriver& driver = *driver_;
    registry_.Clear();
    registry_.AddKey(kClass);
    if (c.otherMedium) {
      AddNet("0000", "Token ring");
      driver.SetMedium(5);
    }
    if (c.failedOpen) {
      AddNet("0001", "Broken");
      driver.FailOpen("0001");
    }
    AdapterList list;
    EXPECT_EQ(EnumAdapters9x(*port_, list, Click(0)), c.code);
    EXPECT_EQ(list.m_count, 0);
    EXPECT_EQ(port_->AdapterHandle(), -1);
    for (int32_t h = FakePacketDriver::kFirstHandle; h < FakePacketDriver::kFirstHandle + 2; ++h) {
      EXPECT_FALSE(driver.IsOpen(h)) << "test adapter left open";
    }
    RenewPort();
  }
}

TEST_F(AdapterEnumTest, Win9xWalkListsEthernetAdaptersByTheirSubkeyName) {
  AddNet("0000", "First NE2000");
  AddNet("0001", "Broken");
  AddNet("0002", "Second NE2000");
  driver_->FailOpen("0001");
  AdapterList list;
  EXPECT_EQ(EnumAdapters9x(*port_, list, Click(1)), kBindOk);
  EXPECT_EQ(list.m_deviceNames, (std::vector<std::string>{"0000", "0002"}));
  EXPECT_EQ(list.m_descriptions, (std::vector<std::string>{"First NE2000", "Second NE2000"}));
  EXPECT_EQ(driver_->Opens().back(), "0002");
  EXPECT_EQ(driver_->TotalCloses(), 2) << "both test opens closed before binding";
}

// The start-up routine: every outcome with the message shown and whether the process ends.
TEST_F(AdapterEnumTest, StartupOutcomes) {
  struct Case {
    const char* name;
    std::optional<int> platform;
    std::function<void(AdapterEnumTest&)> setup;
    std::vector<std::string> messages;
    bool exits;
    bool bound;
  };
  const std::string openFailed = std::string(kMsgOpenFailedHead) + kMsgOpenFailedExplanation;
  const Case cases[] = {
      {"bound", 2, [](AdapterEnumTest& t) { t.AddCard("0", "eth0", "d"); }, {}, false, true},
      {"no card",
       2,
       [](AdapterEnumTest& t) { t.registry_.AddKey(kCards); },
       {kMsgNoLanCard},
       true,
       false},
      {"open fails",
       2,
       [](AdapterEnumTest& t) {
         t.AddCard("0", "eth0", "d");
         t.driver_->FailOpen("\\Device\\eth0", "eth0: permission denied");
       },
       {openFailed},
       true,
       false},
      {"no registry key", 2, [](AdapterEnumTest&) {}, {kMsgOpenRegistryFail}, true, false},
      {"request event fails",
       2,
       [](AdapterEnumTest& t) {
         t.AddCard("0", "eth0", "d");
         t.events_.FailNextCreate();
       },
       {kMsgOpenEventFail},
       true,
       false},
      {"reception fails",
       2,
       [](AdapterEnumTest& t) {
         t.AddCard("0", "eth0", "d");
         t.driver_->FailRequest(kOidGenCurrentPacketFilter);
       },
       {kMsgStartReceptionFail},
       true,
       false},
      {"95/98 family, no adapter",
       1,
       [](AdapterEnumTest& t) { t.registry_.AddKey(kClass); },
       {kMsgNoLanCard},
       true,
       false},
      {"neither family",
       0,
       [](AdapterEnumTest& t) { t.AddCard("0", "eth0", "d"); },
       {kMsgOsNotSupported},
       false,
       false},
      {"version unreadable",
       std::nullopt,
       [](AdapterEnumTest&) {},
       {kMsgOsVersionFail, kMsgOsVersionFail, kMsgOsNotSupported},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry_.Clear();
    RenewDriver();
    prompt_.Clear();
    c.setup(*this);
    ScopedPlatformId platform(c.platform);
    StartupOutcome out = RunStartupBinding(*port_, Click(0));
    ReportStartup(out);
    EXPECT_EQ(prompt_.Texts(), c.messages);
    for (const auto& shown : prompt_.Messages()) {
      EXPECT_EQ(EffectiveIcon(shown.style), PromptIcon::kExclamation);
    }
    EXPECT_EQ(out.exitProcess, c.exits);
    EXPECT_EQ(out.exitStatus, 0);
    EXPECT_EQ(port_->AdapterHandle() != -1, c.bound);
    if (std::string(c.name) == "open fails") {
      EXPECT_EQ(out.driverError, "eth0: permission denied");
      EXPECT_EQ(out.interfaceName, "eth0");
    }
    RenewPort();
  }
}

TEST(BindFailureReasonTest, RefusedOpensAreToldFromOtherFailures) {
  const struct {
    int code;
    const char* text;
    BindReason reason;
  } cases[] = {
      {kBindOpenFailed,
       "eth0: You don't have permission to perform this capture on that device "
       "(socket: Operation not permitted)",
       BindReason::kPermission},
      {kBindOpenFailed, "socket: Operation not permitted", BindReason::kPermission},
      {kBindOpenFailed, "open failed: EPERM", BindReason::kPermission},
      {kBindOpenFailed, "eth9: No such device exists (SIOCGIFHWADDR: No such device)",
       BindReason::kDriver},
      {kBindOpenFailed, "", BindReason::kNone},
      {kBindNoAdapter, "", BindReason::kNoAdapter},
      // Only an open is refused: a later step's text adds nothing.
      {kBindEventFailed, "socket: Operation not permitted", BindReason::kNone},
      {kBindReceptionFailed, "eth0: filter failed", BindReason::kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BindFailureReason(c.code, c.text), c.reason) << c.code << " " << c.text;
  }
}

TEST(StartupMessageTest, UnknownCodesShowNothing) {
  EXPECT_FALSE(StartupMessage(kBindOk).has_value());
  EXPECT_FALSE(StartupMessage(6).has_value());
  EXPECT_EQ(*StartupMessage(kBindOpenFailed),
            "Failed to open the selected adapter \nIt may be caused by one of the following "
            "situations:\n\n1. NDISHOOK.VxD or .sys wasn't in the same directory with EXE\n    "
            "program.\n2. The adapter driver installed in NDIS2.0 or ODI driver.\n3. You are "
            "trying to install NT diskette in win95.\n4. The previously selected PCMCIA adapter "
            "has been removed.\n5. The adapter driver does not provide support for the type of\n"
            "    access being attempted.");
}

}  // namespace
}  // namespace qv
