// quorvel-cli adapters: the adapters the enumeration finds.
#include <ostream>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/output/json.h"
#include "cli/wire/adapter_list.h"
#include "platform/packet_driver.h"

namespace qv::cli {
namespace {

// Declared first because kAdapters stores its address and the body names kAdapters in its usage
// error.
int RunAdapters(const Invocation& inv);

const Command kAdapters{
    "adapters", "adapters", N_("list the adapters: index, description, interface"),
    N_("Lists the Ethernet adapters found, one a line: index, description and the interface\n"
       "name that -i takes, separated by tabs. None is opened. With --demo: the virtual wire\n"
       "alone. No adapter: \"No LAN Card Detected !\", status 3. With --json: index,\n"
       "description and name of each.\n"),
    RunAdapters};

int RunAdapters(const Invocation& inv) {
  if (!inv.args.empty()) return UsageError(inv, kAdapters, Tr("takes no arguments"));
  AdapterList list;
  // The demonstration list replaces the host enumeration entirely, so with --demo the no-adapter
  // failure below cannot occur.
  if (inv.options.demo) {
    list = DemoAdapterList();
  } else if (const int code = ListHostAdapters(list, inv.clock); code != 0) {
    return Failure(inv, kExitNoAdapter, StartupText(code), Tr("no adapter found"));
  }
  if (inv.options.json) {
    std::vector<AdapterJsonEntry> entries;
    // Fetched once before the loop, so every entry is matched against the same snapshot of the
    // system's adapters.
    const std::vector<SystemAdapter> adapters = SystemAdapters();
    for (int i = 0; i < list.m_count; ++i) {
      AdapterJsonEntry e;
      // The position in this list, counted from 0; the system's own number goes separately into
      // systemIndex.
      e.index = i;
      e.description = list.m_descriptions[static_cast<size_t>(i)];
      e.name = InterfaceNameFromAdapterName(list.m_deviceNames[static_cast<size_t>(i)]);
      // An adapter with no match in the snapshot is still listed, with alias and systemIndex left
      // as AdapterJsonEntry initialises them.
      if (const SystemAdapter* a = OtherNames(e.name, adapters)) {
        e.alias = a->alias;
        e.systemIndex = a->index;
      }
      entries.push_back(std::move(e));
    }
    WriteDocument(inv, AdaptersJson(entries));
  } else {
    PrintAdapterList(list, inv.out);
  }
  return kExitOk;
}

}  // namespace

const Command& AdaptersCommand() { return kAdapters; }

}  // namespace qv::cli
