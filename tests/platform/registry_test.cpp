/*
 * Checks that the in-memory registry fails a read whose result, terminator included, exceeds the
 * size the caller gives, that it ignores case in names, and that it counts open handles.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

TEST(MemoryRegistryTest, SizesAreTheCallersBuffers) {
  MemoryRegistry reg;
  // Both paths lead to one key, as b and B are the same name, so it has two subkeys: one that fits
  // in 16 with its terminator and one that needs 17.
  reg.AddKey("A\\b\\" + std::string(15, 'x'));
  reg.AddKey("A\\B\\" + std::string(16, 'y'));
  reg.SetText("a\\b", "Text", "four");  // 5 bytes with the terminator
  RegKey key;
  ASSERT_TRUE(reg.OpenKey(kLocalMachine, "a\\B", &key)) << "names compare without case";
  std::string name = "untouched";
  EXPECT_TRUE(reg.EnumKey(key, 0, 16, &name));
  EXPECT_EQ(name, std::string(15, 'x'));
  name = "untouched";
  EXPECT_FALSE(reg.EnumKey(key, 1, 16, &name)) << "16 characters and a terminator";
  EXPECT_FALSE(reg.EnumKey(key, 2, 16, &name)) << "past the end";
  EXPECT_EQ(name, "untouched");
  std::vector<uint8_t> data;
  EXPECT_FALSE(reg.QueryValue(key, "Text", 4, &data));
  EXPECT_TRUE(data.empty());
  ASSERT_TRUE(reg.QueryValue(key, "TEXT", 5, &data));
  EXPECT_EQ(RegistryText(data), "four");
  EXPECT_FALSE(reg.QueryValue(key, "Missing", 261, &data));
  reg.CloseKey(key);
  EXPECT_FALSE(reg.EnumKey(key, 0, 16, &name)) << "closed handle";
  EXPECT_FALSE(reg.OpenKey(kLocalMachine, "A\\Nope", &key));
  // The failed open above must not count as a handle either.
  EXPECT_EQ(reg.OpenHandles(), 0u);
}

}  // namespace
}  // namespace qv
