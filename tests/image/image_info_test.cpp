#include "image/image_info.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <ctime>

#include "image/hex.h"
#include "tests/image/image_builders.h"

namespace qv {
namespace {

using test::MakeRecord;

std::time_t LocalTime(int year, int month, int day, int hour) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

TEST(ImageInfoTest, ThirteenLinesInAddingAndSortedOrder) {
  IdentityRecord rec = MakeRecord({{kPidVersion, {0x00, 0x02}},
                                   {kDownloadControl, {0x00, 0x0F}},
                                   {kBoardCode, {0x0A, 0x4D, 0x71, 0x00, 0xBC, 0x01}},
                                   {kHwVersion, {0x03, 0x04}},
                                   {kProductId, {0x05, 0x06}},
                                   {kProductMask, {0x07, 0x08}},
                                   {kProtocolId, {0x09, 0x0A}},
                                   {kProtocolMask, {0x0B, 0x0C}},
                                   {kFunctionId, {0x0D, 0x0E}},
                                   {kFunctionMask, {0x0F, 0x10}},
                                   {kVersion, {0x01, 0x20}},
                                   {kCodeSegment, {0x00, 0x10}},
                                   {kCodeSize, {0x00, 0x01}}});
  const std::vector<std::string> added = {
      "Version : 0120  2000, 05, 17\n",
      "Board Code : 0A4D7100BC01\n",
      "Pid Version : 0002\n",
      "Download Control : 000F\n",
      "Function ID : 0D0E\n",
      "Function Mask : 0F10\n",
      "Hardware Version : 0304\n",
      "Product ID : 0506\n",
      "Product Mask : 0708\n",
      "Protocol ID : 090A\n",
      "Protocol Mask : 0B0C\n",
      "Code Segment : 1000\n",
      "Code Size : 256\n",
  };
  const std::vector<std::string> lines = ImageInfoLines(rec, "2000, 05, 17");
  EXPECT_EQ(lines, added);
  const std::vector<std::string> sorted = {
      added[1], added[11], added[12], added[3], added[4],  added[5], added[6],
      added[2], added[7],  added[8],  added[9], added[10], added[0],
  };
  EXPECT_EQ(SortInfoLines(lines), sorted);
}

TEST(ImageInfoTest, NumbersAreLittleEndian) {
  struct Case {
    test::Bytes segment, size;
    const char* segment_line;
    const char* size_line;
  } cases[] = {
      {{0x00, 0x10}, {0x00, 0x01}, "Code Segment : 1000\n", "Code Size : 256\n"},
      {{0xCD, 0xAB}, {0xFF, 0xFF}, "Code Segment : ABCD\n", "Code Size : 65535\n"},
      {{0x05, 0x00}, {0x00, 0x00}, "Code Segment : 0005\n", "Code Size : 0\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines =
        ImageInfoLines(MakeRecord({{kCodeSegment, c.segment}, {kCodeSize, c.size}}), "");
    EXPECT_EQ(lines[11], c.segment_line);
    EXPECT_EQ(lines[12], c.size_line);
  }
}

TEST(ImageInfoTest, FileDateInLocalTime) {
  EXPECT_EQ(FormatFileDate(LocalTime(2000, 5, 17, 0)), "2000, 05, 17");
  EXPECT_EQ(FormatFileDate(LocalTime(1999, 12, 31, 23)), "1999, 12, 31");
  test::TempDir dir;
  std::string path = dir.WriteText("a.bin", "x");
  const std::time_t t = LocalTime(2000, 5, 17, 12);
  utimbuf times{t, t};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
  EXPECT_EQ(FileDateText(path), "2000, 05, 17");
  EXPECT_EQ(FileDateText(dir.File("none")), std::nullopt);
}

TEST(HexTest, TwoUpperCaseDigitsPerByteInOrder) {
  const uint8_t a[] = {0x02, 0x01}, b[] = {0xAB, 0x0C};
  EXPECT_EQ(FormatHexBytes(a, 2), "0201");
  EXPECT_EQ(FormatHexBytes(b, 2), "AB0C");
  EXPECT_EQ(FormatHexBytes(a, 0), "");
}

}  // namespace
}  // namespace qv
