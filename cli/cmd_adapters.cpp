// quorvel-cli adapters: the adapters the enumeration finds.
#include <ostream>

#include "cli/adapter_list.h"
#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/json.h"

namespace qv::cli {
namespace {

// Declared ahead because kAdapters points to it and its own usage error names kAdapters.
int RunAdapters(const Invocation& inv);

const Command kAdapters{
    "adapters", "adapters", "list the adapters: index, description, name",
    "Lists the adapters the application's enumeration finds, one a line: index,\n"
    "description and name, separated by tabs. None is opened. -i takes the name without its\n"
    "\"\\Device\\\" prefix (the interface name). With --demo: the virtual wire alone.\n"
    "No adapter: \"No LAN Card Detected !\", status 3.\n",
    RunAdapters};
// Stays below kAdapters: objects of one file are initialised in the order they are defined.
const CommandRegistrar kRegisterAdapters(kAdapters);

int RunAdapters(const Invocation& inv) {
  if (!inv.args.empty()) return UsageError(inv, kAdapters, "takes no arguments");
  AdapterList list;
  if (inv.options.demo) {
    list = DemoAdapterList();
  } else if (const int code = ListHostAdapters(list); code != 0) {
    // Any non-zero code ends in status 3; one without a message leaves an empty line here.
    inv.err << StartupMessage(code).value_or("") << '\n';
    return kExitNoAdapter;
  }
  if (inv.options.json) {
    std::vector<AdapterJsonEntry> entries;
    for (int i = 0; i < list.m_count; ++i) {
      // The JSON entry takes the device name as the list holds it, while PrintAdapterList shortens
      // it to the interface name. The index is the same in both.
      entries.push_back({i, list.m_descriptions[static_cast<size_t>(i)],
                         list.m_deviceNames[static_cast<size_t>(i)]});
    }
    inv.out << AdaptersJson(entries) << '\n';
  } else {
    PrintAdapterList(list, inv.out);
  }
  return kExitOk;
}

}  // namespace
}  // namespace qv::cli
