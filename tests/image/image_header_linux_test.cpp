// The header search over what Linux lets a program open: a folder opens as a file there.
#include <gtest/gtest.h>

#include "image/image_header.h"
#include "tests/image/image_builders.h"

namespace qv {
namespace {

TEST(HeaderLinuxTest, AFolderOpensButReadsNothing) {
  test::TempDir dir;
  IdentityRecord out = test::MakeRecord({{kReserved, {9}}});
  const IdentityRecord before = out;
  EXPECT_EQ(LocateImageHeader(dir.path(), kDefaultKeyword, out), kHeaderNotFound);
  EXPECT_EQ(out, before);
}

}  // namespace
}  // namespace qv
