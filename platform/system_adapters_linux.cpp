/*
 * Copies the kernel's interface list out of the array if_nameindex allocates. An interface has one
 * name here, so key and alias are equal.
 */
#include <net/if.h>

#include "platform/system_adapters.h"

namespace qv {

std::vector<SystemAdapter> SystemAdapters() {
  std::vector<SystemAdapter> adapters;
  struct if_nameindex* names = ::if_nameindex();
  if (names == nullptr) return adapters;
  // The array ends with an entry of index 0 and null name.
  for (const struct if_nameindex* n = names; n->if_index != 0 && n->if_name != nullptr; ++n) {
    adapters.push_back({n->if_name, n->if_name, n->if_index});
  }
  ::if_freenameindex(names);
  return adapters;
}

}  // namespace qv
