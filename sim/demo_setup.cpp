/*
 * Sets up the demonstration run: a folder with the images, a wire with the devices, and a registry
 * naming that wire as its adapter. PrepareDemoDirectory must succeed before DemoHistoryPath is
 * called, because the history path is built from the current directory.
 */
#include "sim/demo_setup.h"

#include <ostream>

#include "platform/directory.h"
#include "platform/i18n.h"
#include "platform/terminal_text.h"
#include "sim/demo_folder.h"
#include "sim/demo_images.h"

namespace qv {

std::string DemoHistoryPath() { return JoinPath(GetCurrentDir(), "history.jsonl"); }

bool PrepareDemoDirectory(const std::string& givenDirectory, const std::string& tool,
                          std::ostream& err) {
  const std::string prefix = tool + " --demo: ";
  std::string error;
  std::string dir = givenDirectory.empty() ? DefaultDemoDirectory() : ".";
  if (givenDirectory.empty()) {
    // Only MakeOwnFolder is handed the error string, so an empty one means the change of directory
    // failed.
    if (!MakeOwnFolder(dir, error) || !SetCurrentDir(dir)) {
      err << prefix << TerminalText(error.empty() ? "cannot change to " + dir : error) << '\n';
      return false;
    }
  }
  bool wrote = false;
  // By now the current directory is the folder in both cases, hence the dot.
  if (!WriteDemoImages(".", MakeDemoSet(), wrote, error)) {
    err << prefix << TerminalText(error) << '\n';
    return false;
  }
  if (wrote) {
    const std::string where = givenDirectory.empty() ? dir : GetCurrentDir();
    err << prefix
        << FillIn(Translate(N_("demonstration images written to %s")), {TerminalText(where)})
        << '\n';
  }
  return true;
}

DemoWire::DemoWire(Clock& clock) : wire_(clock) {
  for (const DeviceConfig& device : MakeDemoSet().devices) station_.Add(device);
}

DemoRegistry::DemoRegistry() {
  const std::string card = std::string(kNetworkCardsKey) + "\\0";
  SetText(card, "ServiceName", VirtualWire::kAdapterName);
  SetText(card, "Description", kDemoAdapterDescription);
}

}  // namespace qv
