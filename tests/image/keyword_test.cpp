#include "image/keyword.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "image/image_header.h"
#include "tests/image/image_builders.h"

namespace qv {
namespace {

using test::Bytes;
using test::KeywordOf;

class KeywordTest : public ::testing::Test {
 protected:
  test::TempDir dir_;
  Keyword inForce_ = kDefaultKeyword;
};

TEST_F(KeywordTest, LoadTable) {
  struct Case {
    const char* name;
    std::optional<std::string> file_name;  // nullopt: no key word file
    std::string content;
    Keyword expected;
  } cases[] = {
      {"no file", std::nullopt, "", kDefaultKeyword},
      {"empty file", "Version.txt", "", Keyword{}},
      {"three characters", "Version.txt", "abc", KeywordOf("abc")},
      {"seven characters", "Version.txt", "QwErTyU", KeywordOf("QwErTyU")},
      {"ten characters", "Version.txt", "0123456789", KeywordOf("0123456")},
      {"line end after seven", "Version.txt", "abcdefg\r\n", KeywordOf("abcdefg")},
      {"zero byte ends it", "Version.txt", std::string("ab\0cdef", 7), KeywordOf("ab")},
      {"written name", "version.txt", "lowerCa", KeywordOf("lowerCa")},
      {"any case", "VERSION.TXT", "UPPERCA", KeywordOf("UPPERCA")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    if (c.file_name) dir.WriteText(*c.file_name, c.content);
    EXPECT_EQ(LoadKeyword(dir.path()), c.expected);
  }
}

TEST_F(KeywordTest, DirectoryOfThatNameGivesTheDefault) {
  ASSERT_EQ(::mkdir(dir_.File("Version.txt").c_str(), 0700), 0);
  EXPECT_EQ(LoadKeyword(dir_.path()), kDefaultKeyword);
}

TEST_F(KeywordTest, StoreWritesExactlySevenBytesAndTakesEffect) {
  EXPECT_EQ(StoreKeyword(dir_.path(), "N3wWord", inForce_), KeywordStore::kStored);
  EXPECT_EQ(inForce_, KeywordOf("N3wWord"));
  bool exists = false;
  EXPECT_EQ(dir_.Read("version.txt", &exists), Bytes({'N', '3', 'w', 'W', 'o', 'r', 'd'}));
  EXPECT_TRUE(exists);
  EXPECT_EQ(LoadKeyword(dir_.path()), KeywordOf("N3wWord"));  // the next start

  // The new key word applies at once, and the default still does, at either end.
  std::string path = dir_.Write(
      "a.bin", test::MakeImage(test::MakeRecord(), 300, 20, kDefaultKeyword, KeywordOf("N3wWord")));
  IdentityRecord out;
  EXPECT_EQ(LocateImageHeader(path, inForce_, out), kHeaderFound);
}

TEST_F(KeywordTest, StoreRewritesTheExistingFileInAnyCase) {
  dir_.WriteText("VERSION.TXT", "0123456789");
  EXPECT_EQ(StoreKeyword(dir_.path(), "abcdefg", inForce_), KeywordStore::kStored);
  EXPECT_EQ(dir_.Read("VERSION.TXT"), Bytes({'a', 'b', 'c', 'd', 'e', 'f', 'g'}));
  if (test::FoldsCase(dir_.path())) GTEST_SKIP() << "one spelling is every spelling here";
  bool created = true;
  dir_.Read("version.txt", &created);
  EXPECT_FALSE(created);

  // With both spellings present, reading and writing still name one file.
  dir_.WriteText("Version.txt", "1111111");
  EXPECT_EQ(StoreKeyword(dir_.path(), "2222222", inForce_), KeywordStore::kStored);
  EXPECT_EQ(LoadKeyword(dir_.path()), KeywordOf("2222222"));
}

TEST_F(KeywordTest, OtherLengthsChangeNothing) {
  dir_.WriteText("Version.txt", "oldWord");
  inForce_ = KeywordOf("oldWord");
  for (const char* text : {"", "sixsix", "eight888"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(StoreKeyword(dir_.path(), text, inForce_), KeywordStore::kBadLength);
    EXPECT_EQ(inForce_, KeywordOf("oldWord"));
    EXPECT_EQ(dir_.Read("Version.txt"), Bytes({'o', 'l', 'd', 'W', 'o', 'r', 'd'}));
  }
}

TEST_F(KeywordTest, UnwritableDirectoryKeepsTheWordInMemory) {
  EXPECT_EQ(StoreKeyword(dir_.File("missing"), "abcdefg", inForce_), KeywordStore::kWriteFailed);
  EXPECT_EQ(inForce_, KeywordOf("abcdefg"));
}

TEST(KeywordText, StopsAtTheFirstZeroByte) {
  EXPECT_EQ(KeywordText(kDefaultKeyword), "zArIkOn");
  EXPECT_EQ(KeywordText(KeywordOf("abc")), "abc");
  EXPECT_EQ(KeywordText(Keyword{}), "");
}

}  // namespace
}  // namespace qv
