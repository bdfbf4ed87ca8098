#include "sim/demo_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "platform/directory.h"
#include "platform/i18n.h"
#include "sim/demo_images.h"

namespace qv {
namespace {

// A folder in a shared temporary directory may have been planted by someone else: use it
// only when it is a real directory of ours that nobody else can write.
bool MakeOwnFolder(const std::string& dir, std::string& error) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot create " + dir + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) {
    error = "cannot read " + dir + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 022) != 0) {
    error = dir + " is not a private folder of this user; remove it or use -C DIR";
    return false;
  }
  return true;
}

}  // namespace

std::string DefaultDemoDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp != nullptr && *tmp == '/') ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/quorvel-demo-" + std::to_string(::getuid());
}

bool PrepareDemoDirectory(const std::string& givenDirectory, const std::string& tool,
                          std::ostream& err) {
  const std::string prefix = tool + " --demo: ";
  std::string error;
  std::string dir = givenDirectory.empty() ? DefaultDemoDirectory() : ".";
  if (givenDirectory.empty()) {
    if (!MakeOwnFolder(dir, error) || !SetCurrentDir(dir)) {
      err << prefix << (error.empty() ? "cannot change to " + dir : error) << '\n';
      return false;
    }
  }
  bool wrote = false;
  if (!WriteDemoImages(".", MakeDemoSet(), wrote, error)) {
    err << prefix << error << '\n';
    return false;
  }
  if (wrote) {
    const std::string where = givenDirectory.empty() ? dir : GetCurrentDir();
    err << prefix << FillIn(Translate(N_("demonstration images written to %s")), {where}) << '\n';
  }
  return true;
}

DemoWire::DemoWire() {
  for (const DeviceConfig& device : MakeDemoSet().devices) station_.Add(device);
}

DemoRegistry::DemoRegistry() {
  const std::string card = std::string(kNetworkCardsKey) + "\\0";
  SetText(card, "ServiceName", VirtualWire::kAdapterName);
  SetText(card, "Description", kDemoAdapterDescription);
}

}  // namespace qv
