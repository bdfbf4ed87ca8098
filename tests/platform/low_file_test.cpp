/*
 * Checks the handle-based file calls on a real file: create, open, read, write, seek and close,
 * with -1 as the answer to a failure. The fixture gives each test a folder of its own and the path
 * of a file in it that does not exist until the test creates it.
 */
#include "platform/low_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qv {
namespace {

class LowFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qv_lowfile_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = dir_ + "/f.bin";
  }
  // rmdir takes only an empty folder, so a test may leave nothing behind but f.bin.
  void TearDown() override {
    ::chmod(path_.c_str(), 0600);
    ::unlink(path_.c_str());
    ::rmdir(dir_.c_str());
  }
  std::string dir_, path_;
};

TEST_F(LowFileTest, CreateWriteSeekReadRoundTrip) {
  int h = LowCreate(path_);
  ASSERT_GE(h, 0);
  EXPECT_EQ(LowWrite(h, "abcdef", 6), 6);
  EXPECT_EQ(LowSeek(h, 2, 0), 2);
  char buf[8] = {};
  // Eight bytes are asked for, but from offset 2 of 6 only four are left: a short count is no
  // failure.
  EXPECT_EQ(LowRead(h, buf, 8), 4);
  EXPECT_EQ(std::string(buf, 4), "cdef");
  EXPECT_EQ(LowRead(h, buf, 8), 0);  // the end
  // Origin 2 counts from the end, 6 - 1 = 5; origin 1, next, counts from the current position, and
  // 0 is the start.
  EXPECT_EQ(LowSeek(h, -1, 2), 5);
  EXPECT_EQ(LowSeek(h, 0, 1), 5);
  EXPECT_EQ(LowClose(h), 0);

  h = LowCreate(path_);  // truncates
  ASSERT_GE(h, 0);
  EXPECT_EQ(LowSeek(h, 0, 2), 0);
  EXPECT_EQ(LowClose(h), 0);
}

TEST_F(LowFileTest, ReadOnlyFileOpensForReadingOnly) {
  int h = LowCreate(path_);
  ASSERT_GE(h, 0);
  LowWrite(h, "x", 1);
  LowClose(h);
  ASSERT_EQ(::chmod(path_.c_str(), 0400), 0);
  h = LowOpen(path_, kLowReadOnly);
  ASSERT_GE(h, 0);
  EXPECT_EQ(LowWrite(h, "y", 1), -1);
  LowClose(h);
  // Root may open the file for writing whatever its mode says, so this holds for other users only.
  if (::geteuid() != 0) {
    EXPECT_EQ(LowOpen(path_, kLowReadWrite), -1);
  }
}

TEST_F(LowFileTest, FailuresReportMinusOne) {
  EXPECT_EQ(LowOpen(dir_ + "/missing", kLowReadOnly), -1);
  EXPECT_EQ(LowOpen(path_, 7), -1);
  EXPECT_EQ(LowCreate(dir_ + "/no/such/dir"), -1);
  char c;
  EXPECT_EQ(LowRead(-1, &c, 1), -1);
  EXPECT_EQ(LowWrite(-1, &c, 1), -1);
  EXPECT_EQ(LowSeek(-1, 0, 0), -1);
  EXPECT_EQ(LowClose(-1), -1);
  int h = LowCreate(path_);
  ASSERT_GE(h, 0);
  EXPECT_EQ(LowSeek(h, 0, 9), -1);
  EXPECT_EQ(LowSeek(h, -5, 0), -1);
  LowClose(h);
}

}  // namespace
}  // namespace qv
