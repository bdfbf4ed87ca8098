// The pairing without a window: a selected device's identity read and catalogue walk, the
// checks of an image chosen by hand, and where the catalogue of a writable folder is kept
// (a read-only one's: device_list_linux_test.cpp).
#include "workflow/device_list.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "image/image_catalog.h"
#include "tests/protocol/wire_rig.h"
#include "tests/support/file_text.h"
#include "tests/support/scoped_env.h"
#include "tests/workflow/pairing_images.h"
#include "workflow/upgrade_lock.h"

namespace qv::test {
namespace {

// Runs PairDevice and CheckChosenImage through a TargetDevice on a virtual wire and compares the
// DevicePairing they return. Each case has its own rig and temporary folder, so no frame or file
// carries over to the next. A pairing needs WriteCatalogue to have run on the folder first, since
// images are found through the catalogue; a hand-picked image is passed by its path and needs
// none. The last test leaves the wire out and asks where Bin.id goes.
constexpr char kDevice[] = "ZK000010";  // kMacA's name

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
    // Only the first entry is compared, so a case needs at least one, and "" is how it says that
    // no path is expected.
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
    // Succeeds in every case, also where `written` is false: kCatalogueNotFound there comes from
    // the flag, though a.bin is in the folder and suits the device.
    ASSERT_TRUE(WriteCatalogue(dir.path()));
    TargetDevice target(rig.port, rig.clock);
    const DevicePairing p = PairDevice(target, kDevice, dir.path(), c.written);
    EXPECT_EQ(p.result, c.result);
    // Expected in every case, so the identity is still read when the catalogue is refused. The
    // record's 0x02, 0x01 reads as "0201".
    EXPECT_EQ(p.currentVersion, "0201");
    EXPECT_EQ(p.upgradeVersion, c.upgradeVersion);
    const std::string chosen = c.chosenAmong[0].empty() ? "" : dir.File(c.chosenAmong[0]);
    EXPECT_EQ(p.imagePath, chosen);
    // The wire was given a pointer to `device`, which is destroyed before `rig`, so it is taken
    // off first.
    rig.wire.Detach(&device);
  }
}

TEST(PairDeviceTest, ASilentDeviceIsAnAccessTargetError) {
  // Nothing is attached to this wire, so the identity read gets no answer. The folder does hold an
  // image, so the result shows that a missing identity decides before any image is chosen.
  WireRig rig;
  TempDir dir;
  dir.Write("a.bin", ImageFor({0x03, 0x00}));
  ASSERT_TRUE(WriteCatalogue(dir.path()));
  TargetDevice target(rig.port, rig.clock);
  const DevicePairing p = PairDevice(target, kDevice, dir.path());
  EXPECT_EQ(p.result, PairingResult::kAccessTargetError);
  EXPECT_EQ(p.currentVersion, "");
  EXPECT_EQ(p.imagePath, "");
  EXPECT_STREQ(PairingMessage(p.result), "Access Target Error!");
}

// The window's reads of a device another program holds are refused before any frame, and
// say who holds it.
TEST(PairDeviceTest, ADeviceAnotherProgramHoldsIsAskedNothing) {
  WireRig rig;
  TestDevice device(kMacA, DeviceRecord({0x02, 0x01}));
  rig.wire.Attach(&device);
  TempDir dir;
  const std::string image = dir.Write("a.bin", ImageFor({0x03, 0x00}));
  ASSERT_TRUE(WriteCatalogue(dir.path()));
  // Taken by this same process, yet it refuses the calls below: the lock goes by device address,
  // and the pid in the refusal is the test's own. It has to stay in scope until both calls are
  // made.
  const UpgradeLock held = UpgradeLock::Take(kMacA);
  ASSERT_TRUE(held.held());
  TargetDevice target(rig.port, rig.clock);
  const std::string who = std::string(kDevice) + " is in use by another program (pid " +
                          std::to_string(ThisProcessId()) + ")";
  for (const DevicePairing& p :
       {PairDevice(target, kDevice, dir.path()), CheckChosenImage(target, kDevice, image)}) {
    EXPECT_EQ(p.result, PairingResult::kLocked);
    EXPECT_EQ(p.refusal, who);
    EXPECT_EQ(p.currentVersion, "");
  }
  EXPECT_TRUE(rig.wire.SentFrames().empty());
  rig.wire.Detach(&device);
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
    TargetDevice target(rig.port, rig.clock);
    const DevicePairing p = CheckChosenImage(target, c.device, path);
    EXPECT_EQ(p.result, c.result);
    EXPECT_EQ(p.currentVersion, "");
    // 0x01, 0x05 gives "0105". The mismatched image carries the same version, and it must still be
    // withheld.
    EXPECT_EQ(p.upgradeVersion, c.result == PairingResult::kMatch ? "0105" : "");
    const char* message = PairingMessage(p.result);
    // A null message becomes "" on both sides, because std::string cannot be built from null; a
    // null and an empty message therefore count as equal here.
    EXPECT_EQ(message ? std::string(message) : "", c.message ? std::string(c.message) : "");
    rig.wire.Detach(&device);
  }
}

// The user's cache is XDG_CACHE_HOME on Linux and LOCALAPPDATA (an absolute path with its
// drive) on Windows; each system reads its own.
TEST(CatalogueLocationTest, AWritableFolderKeepsItsBinId) {
  TempDir images, cache;
  images.Write("a.bin", ImageFor({0x03, 0x00}));
  const std::string cacheDir = std::filesystem::absolute(cache.path()).string();
  ScopedEnv xdg("XDG_CACHE_HOME", cacheDir);
  ScopedEnv local("LOCALAPPDATA", cacheDir);
  // Asked before Bin.id exists, so the answer cannot come from finding the file there.
  EXPECT_EQ(CatalogueFilePath(images.path()), images.File("Bin.id"));
  ASSERT_TRUE(WriteCatalogue(images.path()));
  EXPECT_EQ(Slurp(images.File("Bin.id")), ":a.bin\r\n");
  EXPECT_FALSE(std::filesystem::exists(cache.path() + "/quorvel"));
}

}  // namespace
}  // namespace qv::test
