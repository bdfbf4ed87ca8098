// The host registry of Windows over keys the test writes under HKEY_LOCAL_MACHINE (in
// wine's registry when run there), and the family test asking the real version.
#include <windows.h>
//
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/os_version.h"
#include "platform/registry.h"

namespace qv {
namespace {

constexpr char kRoot[] = "Software\\QuorvelTest";

class Win32RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kRoot); }
  void TearDown() override { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kRoot); }

  static void Put(const std::string& path, const char* name, DWORD type, const void* data,
                  DWORD size) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kRoot) + "\\" + path).c_str(), 0,
                              nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (name) {
      EXPECT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size), 0);
    }
    RegCloseKey(key);
  }
};

TEST_F(Win32RegistryTest, KeysValuesAndTheCallersSizes) {
  Put("Cards\\0", "ServiceName", REG_SZ, "{AAAA}", 7);
  const DWORD hidden = 0;
  Put("Cards\\1", "Hidden", REG_DWORD, &hidden, 4);
  Put("Cards\\" + std::string(16, 'x'), nullptr, 0, nullptr, 0);
  std::unique_ptr<Registry> reg = MakeHostRegistry();

  RegKey cards;
  ASSERT_TRUE(reg->OpenKey(kLocalMachine, std::string(kRoot) + "\\cards", &cards));
  std::string name = "untouched";
  EXPECT_TRUE(reg->EnumKey(cards, 0, 16, &name));
  EXPECT_EQ(name, "0");
  EXPECT_TRUE(reg->EnumKey(cards, 1, 16, &name));
  EXPECT_EQ(name, "1");
  // Sixteen characters and the terminator do not fit in 16; past the end is a failure too.
  name = "untouched";
  EXPECT_FALSE(reg->EnumKey(cards, 2, 16, &name));
  EXPECT_TRUE(reg->EnumKey(cards, 2, 17, &name));
  EXPECT_FALSE(reg->EnumKey(cards, 3, 17, &name));
  EXPECT_EQ(name, std::string(16, 'x'));

  RegKey card;
  ASSERT_TRUE(reg->OpenKey(cards, "0", &card));
  std::vector<uint8_t> data;
  EXPECT_FALSE(reg->QueryValue(card, "ServiceName", 6, &data));
  EXPECT_TRUE(data.empty());
  ASSERT_TRUE(reg->QueryValue(card, "servicename", 261, &data));
  EXPECT_EQ(data.size(), 7u);
  EXPECT_EQ(RegistryText(data), "{AAAA}");
  EXPECT_FALSE(reg->QueryValue(card, "Hidden", 4, &data));
  reg->CloseKey(card);
  ASSERT_TRUE(reg->OpenKey(cards, "1", &card));
  EXPECT_TRUE(reg->QueryValue(card, "Hidden", 4, &data));
  EXPECT_EQ(data, (std::vector<uint8_t>{0, 0, 0, 0}));
  reg->CloseKey(card);
  reg->CloseKey(cards);

  // A closed or unknown handle opens and reads nothing.
  RegKey stale = 77;
  EXPECT_FALSE(reg->OpenKey(cards, "0", &stale));
  EXPECT_EQ(stale, 77);
  EXPECT_FALSE(reg->EnumKey(cards, 0, 16, &name));
  EXPECT_FALSE(reg->OpenKey(kLocalMachine, std::string(kRoot) + "\\Missing", &stale));
}

TEST(OsVersionTest, TheHostIsOfTheNtFamily) { EXPECT_EQ(HostPlatformId(), kPlatformWinNT); }

}  // namespace
}  // namespace qv
