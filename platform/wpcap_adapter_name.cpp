/*
 * Reduces an adapter's name to its GUID part and rebuilds both forms from it.
 */
#include "platform/wpcap_adapter_name.h"

#include <string_view>

#include "platform/ascii.h"
#include "platform/packet_driver.h"

namespace qv {

WpcapName WpcapNameForAdapter(const std::string& adapterName) {
  const std::string bare = InterfaceNameFromAdapterName(adapterName);
  std::string_view rest = bare;
  if (rest.size() >= 4 && EqualsIgnoreAsciiCase(rest.substr(0, 4), "NPF_")) rest.remove_prefix(4);
  if (!rest.empty() && rest.front() == '{') {
    return {"\\Device\\NPF_" + std::string(rest), std::string(rest)};
  }
  // `bare`, not `rest`: "NPF_eth0" keeps its prefix in both names.
  return {bare, bare};
}

}  // namespace qv
