/*
 * Checks both directions of the Bin.id catalogue: reading its entries one by one and writing it
 * from a folder's images. Reading goes through WalkCatalogue, which calls NextEntry until it gives
 * a code other than kEntryRead and checks the running entry number on the way. The writer's test
 * reads its result back with the same helper, so the two sides are held to one format. Scratch
 * folders keep the cases apart.
 */
#include "image/image_catalog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/directory.h"
#include "tests/image/image_builders.h"

namespace qv {
namespace {

// Every entry the reader gives, then its final code.
struct Walk {
  std::vector<std::string> entries;
  int end_code;
};

// The number is that of the entry to read next: it starts at 1, so after one entry it is 2, and
// the failing call at the end must not advance it.
Walk WalkCatalogue(const std::string& path) {
  CImageCatalog catalog(path);
  Walk w;
  std::string entry;
  int code;
  while ((code = catalog.NextEntry(entry)) == kEntryRead) {
    w.entries.push_back(entry);
    EXPECT_EQ(catalog.NextNumber(), static_cast<int>(w.entries.size()) + 1);
  }
  w.end_code = code;
  // The end is final and leaves the number where it was.
  EXPECT_EQ(catalog.NextEntry(entry), code);
  EXPECT_EQ(catalog.NextNumber(), static_cast<int>(w.entries.size()) + 1);
  return w;
}

// Every colon starts an entry, so ":x:y" yields "x:y" and then "y". An entry ends at the line feed
// and drops the character in front of it, which is the carriage return in a well-formed line but
// the "n" of ":A.bin\n". The zero-byte row passes its length, 12, because a plain literal would
// end at that zero.
TEST(ImageCatalogTest, ReaderTable) {
  const std::string long_name(5000, 'n');
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> entries;
  } cases[] = {
      {"two lines", ":A.bin\r\n:B.bin\r\n", {"A.bin", "B.bin"}},
      {"no image", ":Brannek.bin", {"Brannek.bin"}},
      {"last entry without line end", ":A.bin\r\n:B.bin", {"A.bin", "B.bin"}},
      {"text in front of a colon", "junk:A.bin\r\n", {"A.bin"}},
      {"colon inside an entry", ":x:y\r\n", {"x:y", "y"}},
      {"bare line feed loses the last character", ":A.bin\n:B.bin\n", {"A.bi", "B.bi"}},
      {"line feed right behind the colon", ":\n:A\r\n", {"", "A"}},
      {"empty catalogue", "", {}},
      {"no colon at all", "A.bin\r\nB.bin\r\n", {}},
      {"long name returned whole", ":" + long_name + "\r\n:b\r\n", {long_name, "b"}},
      {"zero byte cuts the name", std::string(":ab\0cd\r\n:e\r\n", 12), {"ab", "e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    Walk w = WalkCatalogue(dir.WriteText("Bin.id", c.text));
    EXPECT_EQ(w.entries, c.entries);
    EXPECT_EQ(w.end_code, kNoSuchEntry);
  }
}

// The file vanishes between two reads and then returns. The same reader goes on with B.bin, so a
// failed read costs neither its place nor the use of the object.
TEST(ImageCatalogTest, MissingCatalogueIsEightAndKeepsTheNumber) {
  test::TempDir dir;
  std::string path = dir.WriteText("Bin.id", ":A.bin\r\n:B.bin\r\n");
  CImageCatalog catalog(path);
  std::string entry;
  ASSERT_EQ(catalog.NextEntry(entry), kEntryRead);
  ::unlink(path.c_str());
  // A marker value, to show that a failed read leaves the caller's string alone.
  entry = "kept";
  EXPECT_EQ(catalog.NextEntry(entry), kCatalogueNotFound);
  EXPECT_EQ(catalog.NextNumber(), 2);
  EXPECT_EQ(entry, "kept");
  dir.WriteText("Bin.id", ":A.bin\r\n:B.bin\r\n");
  EXPECT_EQ(catalog.NextEntry(entry), kEntryRead);
  EXPECT_EQ(entry, "B.bin");
}

TEST(ImageCatalogTest, DefaultNameIsBinIdOfTheCurrentDirectory) {
  test::TempDir dir;
  dir.WriteText("Bin.id", ":here.bin");
  const std::string before = GetCurrentDir();
  ASSERT_TRUE(SetCurrentDir(dir.path()));
  CImageCatalog catalog;
  std::string entry;
  EXPECT_EQ(catalog.NextEntry(entry), kEntryRead);
  EXPECT_EQ(entry, "here.bin");
  // The current directory belongs to the whole process, and `dir` is deleted when the test ends.
  // The checks above are EXPECT rather than ASSERT, so this line is reached even when they fail.
  ASSERT_TRUE(SetCurrentDir(before));
}

// A name holding a line feed, a carriage return or a colon is dropped whole, not altered. When no
// name remains, the text is the same as for an empty list.
TEST(ImageCatalogTest, TextTable) {
  struct Case {
    const char* name;
    std::vector<std::string> names;
    std::string text;
  } cases[] = {
      {"two images", {"A.bin", "B.bin"}, ":A.bin\r\n:B.bin\r\n"},
      {"none", {}, ":Brannek.bin"},
      {"line feed or carriage return left out", {"a\nb.bin", "c.bin", "d\r.bin"}, ":c.bin\r\n"},
      {"colon left out", {"a:b.bin", "b.bin"}, ":b.bin\r\n"},
      {"only unrepresentable names", {"x\ny.bin", "x:y.bin"}, ":Brannek.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuildCatalogueText(c.names), c.text);
  }
}

// The upper- and mixed-case extensions count as images, while notes.txt, the file "bin" without a
// dot and the folder dir.bin do not.
TEST(ImageCatalogTest, WriterListsEveryImageInDirectoryOrderAndReadsBack) {
  test::TempDir dir;
  std::vector<std::string> images = {"A.bin", "B.BIN", "c.Bin", "a\nb.bin", "x:c.Bin"};
  for (int i = 0; i < 300; ++i)
    images.push_back("image_with_a_long_name_" + std::to_string(i) + ".bin");
  for (const std::string& n : images) dir.WriteText(n, "x");
  dir.WriteText("notes.txt", "x");
  dir.WriteText("bin", "x");
  ASSERT_EQ(::mkdir(dir.File("dir.bin").c_str(), 0700), 0);

  ASSERT_TRUE(WriteCatalogue(dir.path()));
  std::vector<std::string> expected;
  // Directory order is not sorted, so the expected order is taken from a listing of the same
  // folder instead of from `images`.
  for (const std::string& n : FindFilesWithExtension(dir.path(), ".bin")) {
    if (n.find_first_of(":\n") == std::string::npos) expected.push_back(n);
  }
  // Guards against the listing itself missing files, which the comparison below could not notice:
  // 305 names less the two with a line feed or colon leave 303.
  EXPECT_EQ(expected.size(), images.size() - 2);
  Walk w = WalkCatalogue(dir.File("Bin.id"));
  EXPECT_EQ(w.entries, expected);
  EXPECT_EQ(w.end_code, kNoSuchEntry);
}

TEST(ImageCatalogTest, WriterWithoutImagesAndWithoutRoom) {
  test::TempDir dir;
  // Longer than the 12 bytes that replace it, so an overwrite that did not truncate would leave a
  // tail and fail the comparison.
  dir.WriteText("Bin.id", "previous content that is longer");
  ASSERT_TRUE(WriteCatalogue(dir.path()));
  EXPECT_EQ(dir.Read("Bin.id"), test::Bytes(kEmptyCatalogueText, kEmptyCatalogueText + 12));
  EXPECT_FALSE(WriteCatalogue(dir.File("missing")));
}

}  // namespace
}  // namespace qv
