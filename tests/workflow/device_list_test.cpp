// The pairing without a window: a selected device's identity read and catalogue walk, the
// checks of an image chosen by hand, and where the catalogue of a folder is kept.
#include "workflow/device_list.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "image/image_catalog.h"
#include "tests/protocol/wire_rig.h"
#include "tests/workflow/pairing_images.h"

namespace qv::test {
namespace {

constexpr char kDevice[] = "ZK000010";  // kMacA's name

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Image {
  const char* name;
  Bytes bytes;
};

TEST(PairDeviceTest, TheFirstSuitingImageOfTheCatalogueIsChosen) {
  struct Case {
    const char* name;
    std::vector<Image> images;
    bool written;  // whether the catalogue could be rewritten
    PairingResult result;
    const char* upgradeVersion;
    std::vector<std::string> chosenAmong;  // "" for none
  };
  const Case cases[] = {
      {"only b.bin suits",
       {{"a.bin", ImageFor({0x03, 0x00}, kOtherBoard)}, {"b.bin", ImageFor({0x03, 0x10})}},
       true,
       PairingResult::kMatch,
       "0310",
       {"b.bin"}},
      {"a file without a header is skipped",
       {{"junk.bin", Bytes(3000, 0x11)}, {"good.BIN", ImageFor({0x03, 0x20})}},
       true,
       PairingResult::kMatch,
       "0320",
       {"good.BIN"}},
      {"no image at all", {}, true, PairingResult::kNoImage, "None", {""}},
      {"none suits",
       {{"a.bin", ImageFor({0x03, 0x00}, kOtherBoard)}},
       true,
       PairingResult::kNoImage,
       "None",
       {""}},
      {"a catalogue that was not rewritten is not trusted",
       {{"a.bin", ImageFor({0x03, 0x00})}},
       false,
       PairingResult::kCatalogueNotFound,
       "",
       {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WireRig rig;
    TestDevice device(kMacA, DeviceRecord({0x02, 0x01}));
    rig.wire.Attach(&device);
    TempDir dir;
    for (const Image& im : c.images) dir.Write(im.name, im.bytes);
    ASSERT_TRUE(WriteCatalogue(dir.path()));
    TargetDevice target(rig.port);
    const DevicePairing p = PairDevice(target, kDevice, dir.path(), c.written);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(p.currentVersion, "0201");
    EXPECT_EQ(p.upgradeVersion, c.upgradeVersion);
    const std::string chosen = c.chosenAmong[0].empty() ? "" : dir.File(c.chosenAmong[0]);
    EXPECT_EQ(p.imagePath, chosen);
    rig.wire.Detach(&device);
  }
}

TEST(PairDeviceTest, ASilentDeviceIsAnAccessTargetError) {
  WireRig rig;
  TempDir dir;
  dir.Write("a.bin", ImageFor({0x03, 0x00}));
  ASSERT_TRUE(WriteCatalogue(dir.path()));
  TargetDevice target(rig.port);
  const DevicePairing p = PairDevice(target, kDevice, dir.path());
  EXPECT_EQ(p.result, PairingResult::kAccessTargetError);
  EXPECT_EQ(p.currentVersion, "");
  EXPECT_EQ(p.imagePath, "");
  EXPECT_STREQ(PairingMessage(p.result), "Access Target Error!");
}

TEST(CheckChosenImageTest, TheImageChosenByHandIsCheckedInOrder) {
  struct Case {
    const char* name;
    const char* device;  // "" for no selection
    Bytes image;
    PairingResult result;
    const char* message;  // nullptr for none
  };
  const Case cases[] = {
      {"suits", kDevice, ImageFor({0x01, 0x05}), PairingResult::kMatch, nullptr},
      {"other hardware", kDevice, ImageFor({0x01, 0x05}, kOtherBoard), PairingResult::kMismatch,
       "H/W Types Mismatch!"},
      {"no header", kDevice, Bytes(2000, 0x22), PairingResult::kImageUnreadable, nullptr},
      {"no device selected", "", ImageFor({0x01, 0x05}), PairingResult::kAccessTargetError,
       "Access Target Error!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WireRig rig;
    TestDevice device(kMacA, DeviceRecord());
    rig.wire.Attach(&device);
    TempDir dir;
    const std::string path = dir.Write("x.bin", c.image);
    TargetDevice target(rig.port);
    const DevicePairing p = CheckChosenImage(target, c.device, path);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(p.currentVersion, "");
    EXPECT_EQ(p.upgradeVersion, c.result == PairingResult::kMatch ? "0105" : "");
    const char* message = PairingMessage(p.result);
    EXPECT_EQ(message ? std::string(message) : "", c.message ? std::string(c.message) : "");
    rig.wire.Detach(&device);
  }
}

// What quorvel-cli's match does with -C on `images`: rewrite the catalogue, walk it from the
// working directory. Exits 0 when the walk found b.bin through a catalogue in `cache`;
// otherwise says what went wrong and exits 1.
[[noreturn]] void PairInFolderAndExit(const std::string& images, const std::string& cache) {
  auto fail = [](const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::_Exit(1);
  };
  ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
  if (::chdir(images.c_str()) != 0) fail("cannot enter the images folder");
  if (::access("Bin.id", F_OK) == 0 || ::access(".", W_OK) == 0) fail("the folder is writable");
  WireRig rig;
  TestDevice device(kMacA, DeviceRecord());
  rig.wire.Attach(&device);
  const bool written = WriteCatalogue(".");
  if (!written) fail("the catalogue was not written");
  const std::string where = CatalogueFilePath("");
  const std::string prefix = cache + "/quorvel/Bin-";
  if (where.compare(0, prefix.size(), prefix) != 0 ||
      where.find('/', prefix.size()) != std::string::npos) {
    fail("the catalogue is not in the cache folder: " + where);
  }
  if (CatalogueFilePath(images) != where) fail("the folder's name gives another catalogue");
  const std::string text = ReadText(where);
  if (text != ":a.bin\r\n:b.bin\r\n" && text != ":b.bin\r\n:a.bin\r\n") fail("text: " + text);
  TargetDevice target(rig.port);
  IdentityRecord rec;
  if (target.GetDeviceIdentity(TargetDevice::DeviceNameToMac(kDevice), rec) != 0) {
    fail("no identity");
  }
  const CatalogueWalk walk = WalkCatalogue(target, rec, "", written);
  if (walk.result != PairingResult::kMatch || walk.imagePath != "b.bin") {
    fail("the walk did not find b.bin");
  }
  rig.wire.Detach(&device);
  std::_Exit(0);
}

// Images installed by a package or on a write-protected stick: the folder cannot take
// "Bin.id", so the catalogue is kept in the user's cache and walked from there. Root may
// write any folder, so the walk then runs as nobody; anyone else meets mode 555 as such.
TEST(CatalogueLocationTest, AReadOnlyImagesFolderIsWalkedThroughTheUsersCache) {
  TempDir images, cache;
  images.Write("a.bin", ImageFor({0x03, 0x00}, kOtherBoard));
  images.Write("b.bin", ImageFor({0x03, 0x10}));
  ASSERT_EQ(::chmod(images.path().c_str(), 0555), 0);
  ASSERT_EQ(::chmod(cache.path().c_str(), 0777), 0);
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
             ::setresuid(65534, 65534, 65534) != 0)) {
          std::fprintf(stderr, "cannot become nobody\n");
          std::_Exit(1);
        }
        PairInFolderAndExit(images.path(), cache.path());
      },
      testing::ExitedWithCode(0), "");
  EXPECT_NE(::access(images.File("Bin.id").c_str(), F_OK), 0);
}

TEST(CatalogueLocationTest, AWritableFolderKeepsItsBinId) {
  TempDir images, cache;
  images.Write("a.bin", ImageFor({0x03, 0x00}));
  ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
  EXPECT_EQ(CatalogueFilePath(images.path()), images.File("Bin.id"));
  ASSERT_TRUE(WriteCatalogue(images.path()));
  EXPECT_EQ(ReadText(images.File("Bin.id")), ":a.bin\r\n");
  EXPECT_NE(::access((cache.path() + "/quorvel").c_str(), F_OK), 0);
  ::unsetenv("XDG_CACHE_HOME");
}

}  // namespace
}  // namespace qv::test
