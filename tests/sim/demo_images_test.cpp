// The demonstration set: each image is found, suits its own device only, and is newer than
// the first device's firmware and older than the second's; the writer never replaces files.
#include "sim/demo_images.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "image/compatibility.h"
#include "image/image_header.h"
#include "tests/support/scratch_folder.h"

namespace qv {
namespace {

// Versions compare as their stored bytes, most significant first ("0201" > "0105").
int VersionOf(const IdentityRecord& r) { return r.Bytes(kVersion)[0] << 8 | r.Bytes(kVersion)[1]; }

TEST(DemoSetTest, ImagesAreFoundAndSuitOnlyTheirOwnDevice) {
  for (size_t size : {size_t{0}, size_t{1024}, kDemoImageSize}) {
    const DemoSet set = MakeDemoSet(size);
    ASSERT_EQ(set.devices.size(), 2u);
    ASSERT_EQ(set.images.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      const DemoImage& image = set.images[i];
      EXPECT_GE(image.bytes.size(), size);
      IdentityRecord found;
      ASSERT_EQ(
          FindImageHeaderInBuffer(image.bytes.data(), image.bytes.size(), kDefaultKeyword, found),
          kHeaderFound);
      EXPECT_EQ(found, image.identity);
      for (size_t d = 0; d < 2; ++d) {
        EXPECT_EQ(CheckCompatibility(image.identity, set.devices[d].identity) == kCompatible,
                  d == i)
            << "image " << i << " device " << d;
      }
    }
    EXPECT_GT(VersionOf(set.images[0].identity), VersionOf(set.devices[0].identity));
    EXPECT_LT(VersionOf(set.images[1].identity), VersionOf(set.devices[1].identity));
    EXPECT_NE(set.devices[0].mac, set.devices[1].mac);
  }
}

class DemoWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/qv_demo_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // A test takes write permission away; give it back so that everything can go.
    if (!test::RemoveScratchFolder(dir_)) ADD_FAILURE() << "cannot remove " << dir_;
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string dir_;
};

TEST_F(DemoWriterTest, WritesIntoAFolderWithoutImagesOnly) {
  const DemoSet set = MakeDemoSet(2048);
  bool wrote = false;
  std::string error;
  ASSERT_TRUE(WriteDemoImages(dir_, set, wrote, error)) << error;
  EXPECT_TRUE(wrote);
  for (const DemoImage& image : set.images) {
    EXPECT_EQ(Read(image.fileName), std::string(image.bytes.begin(), image.bytes.end()));
  }
  // A second run, or a folder that holds any image (in any case), is left alone.
  ASSERT_TRUE(WriteDemoImages(dir_, MakeDemoSet(4096), wrote, error));
  EXPECT_FALSE(wrote);
  EXPECT_EQ(Read(set.images[0].fileName).size(), 2048u);

  for (const DemoImage& image : set.images) ::unlink((dir_ + "/" + image.fileName).c_str());
  std::ofstream(dir_ + "/MINE.BIN") << "x";
  ASSERT_TRUE(WriteDemoImages(dir_, set, wrote, error));
  EXPECT_FALSE(wrote);
  EXPECT_EQ(Read(set.images[0].fileName), "");
}

TEST_F(DemoWriterTest, AFileInTheWayOrAReadOnlyFolderFails) {
  bool wrote = true;
  std::string error;
  // A directory where an image would go: creation fails, nothing is replaced.
  ASSERT_EQ(::mkdir((dir_ + "/" + MakeDemoSet().images[0].fileName).c_str(), 0700), 0);
  EXPECT_FALSE(WriteDemoImages(dir_, MakeDemoSet(), wrote, error));
  EXPECT_NE(error.find(MakeDemoSet().images[0].fileName), std::string::npos) << error;
  if (::geteuid() != 0) {  // root writes anywhere
    ::rmdir((dir_ + "/" + MakeDemoSet().images[0].fileName).c_str());
    ::chmod(dir_.c_str(), 0500);
    error.clear();
    EXPECT_FALSE(WriteDemoImages(dir_, MakeDemoSet(), wrote, error));
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
}  // namespace qv
