// The command line's choice among the images that suit a device: the newest, as the
// older-version question compares versions, with catalogue order for the rest.
#include "cli/wire/match_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::cli {
namespace {

TEST(NewestIndexTest, TheNewestWinsAndTiesKeepCatalogueOrder) {
  const struct {
    std::vector<std::string> versions;
    size_t chosen;
  } cases[] = {
      {{"0105"}, 0},
      {{"0105", "0201", "0300"}, 2},
      {{"0300", "0105", "0201"}, 0},
      {{"0201", "0300", "0105"}, 1},
      {{"0201", "0201"}, 0},          // equal: the first listed
      {{"0105", "0300", "0300"}, 1},  // equal newest: the first of them
      {{"0105", "0A01"}, 0},          // a letter: not comparable, catalogue order
      {{"0a01", "0B01"}, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NewestIndex(c.versions), c.chosen) << ::testing::PrintToString(c.versions);
  }
}

}  // namespace
}  // namespace qv::cli
