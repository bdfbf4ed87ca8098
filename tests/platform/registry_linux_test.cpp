// The host registry of Linux: the interfaces of a sysfs tree as network cards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// A made-up /sys/class/net: each interface a folder with the files the backend reads.
class HostRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without shuffling the seed is the same on every run, so the test's name keeps tests apart
    // and a folder left by an aborted run can turn up again. It is cleared first, since a leftover
    // interface would show up as an extra card.
    root_ = fs::temp_directory_path() /
            ("qv_sysnet_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // Writes type and index in decimal and flags in hex with a 0x prefix. With both driver and
  // product empty no device folder is made, so the backend finds neither text for that interface.
  void Interface(const std::string& name, int type, int index, unsigned flags,
                 const std::string& driver = "", const std::string& product = "") {
    fs::path dir = root_ / name;
    fs::create_directories(dir);
    std::ofstream(dir / "type") << type << '\n';
    std::ofstream(dir / "ifindex") << index << '\n';
    std::ofstream(dir / "flags") << "0x" << std::hex << flags << '\n';
    if (!driver.empty() || !product.empty()) {
      fs::create_directories(dir / "device");
      if (!product.empty()) std::ofstream(dir / "device" / "product") << product << '\n';
      if (!driver.empty()) {
        fs::create_directories(root_ / "drivers" / driver);
        // The driver's name is carried only by the link's target: for wan0, device/driver leads to
        // drivers/e1000e. The drivers folder lies in root_ beside the interfaces but has no type
        // file, and the expected lists show that it yields no card.
        fs::create_directory_symlink(root_ / "drivers" / driver, dir / "device" / "driver");
      }
    }
  }

  struct Card {
    std::string service, description;
    bool operator==(const Card&) const = default;
  };
  // Lists the cards by counting up until EnumKey fails, checking that subkeys are named by
  // position: "0", "1" and so on. If the key does not open, the list is empty.
  std::vector<Card> Cards(Registry& reg) {
    std::vector<Card> cards;
    RegKey key;
    if (!reg.OpenKey(kLocalMachine, kNetworkCardsKey, &key)) return cards;
    std::string name;
    for (uint32_t i = 0; reg.EnumKey(key, i, 16, &name); ++i) {
      EXPECT_EQ(name, std::to_string(i));
      RegKey card;
      EXPECT_TRUE(reg.OpenKey(key, name, &card));
      std::vector<uint8_t> s, d;
      EXPECT_TRUE(reg.QueryValue(card, "ServiceName", 261, &s));
      EXPECT_TRUE(reg.QueryValue(card, "Description", 261, &d));
      cards.push_back({RegistryText(s), RegistryText(d)});
      reg.CloseKey(card);
    }
    reg.CloseKey(key);
    return cards;
  }

  fs::path root_;
};

TEST_F(HostRegistryTest, EthernetInterfacesBecomeCardsInIndexOrder) {
  Interface("lo", 772, 1, 0x9);
  // Made first but with index 5, so it must come last: usb0 has 3 and veth1 has 4.
  Interface("wan0", 1, 5, 0x1003, "e1000e");
  Interface("usb0", 1, 3, 0x1003, "cdc_ether", "USB 10/100 LAN");
  Interface("veth1", 1, 4, 0x1003);
  Interface("sit0", 776, 2, 0x80);
  Interface("weird", 1, 6, 0x9);  // loopback flag on an Ethernet type
  auto reg = MakeHostRegistry(root_.string());
  // The description takes the product if there is one, then the driver, then "Ethernet", with the
  // interface's name in brackets. usb0 has both texts and shows its product.
  EXPECT_EQ(Cards(*reg), (std::vector<Card>{{"usb0", "USB 10/100 LAN (usb0)"},
                                            {"veth1", "Ethernet (veth1)"},
                                            {"wan0", "e1000e (wan0)"}}));
  // Read afresh at the next open.
  fs::remove_all(root_ / "usb0");
  EXPECT_EQ(Cards(*reg).size(), 2u);
}

TEST_F(HostRegistryTest, NoInterfacesStillHasTheKey) {
  // The tree's root does not exist here: the key still opens, but holds no subkeys.
  auto reg = MakeHostRegistry((root_ / "missing").string());
  RegKey key;
  ASSERT_TRUE(reg->OpenKey(kLocalMachine, kNetworkCardsKey, &key));
  std::string name;
  EXPECT_FALSE(reg->EnumKey(key, 0, 16, &name));
  reg->CloseKey(key);
  EXPECT_FALSE(reg->OpenKey(kLocalMachine, kNetClassKey, &key));
}

}  // namespace
}  // namespace qv
