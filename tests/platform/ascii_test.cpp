#include "platform/ascii.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace qv {
namespace {

// Every byte: only 'A' to 'Z' move. Checked again under a single-byte locale where one is
// installed, since std::tolower folds the letters above 0x7F there.
TEST(AsciiTest, LowerFoldsOnlyAsciiCapitalsInAnyLocale) {
  const std::string saved = std::setlocale(LC_ALL, nullptr);
  std::vector<std::string> locales = {"C"};
  for (const char* name : {"de_DE.ISO-8859-1", "tr_TR.ISO-8859-9", "en_US.ISO-8859-1"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) locales.push_back(name);
  }
  for (const std::string& name : locales) {
    std::setlocale(LC_ALL, name.c_str());
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      const char want = (b >= 0x41 && b <= 0x5A) ? static_cast<char>(b + 0x20) : c;
      EXPECT_EQ(AsciiLower(c), want) << name << " byte " << b;
    }
  }
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(AsciiTest, EqualsIgnoreAsciiCase) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"Software\\Microsoft", "SOFTWARE\\microsoft", true},
      {"", "", true},
      {"Bin.id", "Bin.i", false},  // a prefix is not equal
      {"abc", "abd", false},
      {"@[", "`{", false},      // 0x20 apart, but not letters
      {"\xC4", "\xE4", false},  // Latin-1 capital and small A umlaut stay apart
      {"x\xC4", "X\xC4", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualsIgnoreAsciiCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    EXPECT_EQ(EqualsIgnoreAsciiCase(c.b, c.a), c.equal) << c.b << " / " << c.a;
  }
}

TEST(AsciiTest, LowerCopyKeepsLengthAndOtherBytes) {
  EXPECT_EQ(AsciiLowerCopy(std::string("Operation NOT Permitted\xC9\0Z", 26)),
            std::string("operation not permitted\xC9\0z", 26));
}

}  // namespace
}  // namespace qv
