// Where the catalogue of a folder that cannot take it is kept, as Linux decides what a
// process may write: a folder of mode 555, and root walking as nobody.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "image/image_catalog.h"
#include "tests/protocol/wire_rig.h"
#include "tests/support/file_text.h"
#include "tests/workflow/pairing_images.h"
#include "workflow/device_list.h"

namespace qv::test {
namespace {

constexpr char kDevice[] = "ZK000010";  // kMacA's name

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
  const std::string text = Slurp(where);
  if (text != ":a.bin\r\n:b.bin\r\n" && text != ":b.bin\r\n:a.bin\r\n") fail("text: " + text);
  TargetDevice target(rig.port, rig.clock);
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

}  // namespace
}  // namespace qv::test
