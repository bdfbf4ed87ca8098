/*
 * Lists the adapters through GetAdaptersAddresses, which writes a linked list into one buffer.
 * Names are copied out of it as strings, so the result outlives the buffer.
 */
#include <winsock2.h>
//
#include <iphlpapi.h>
#include <windows.h>

#include <cstdint>

#include "platform/system_adapters.h"
#include "platform/win_path.h"

namespace qv {

std::vector<SystemAdapter> SystemAdapters() {
  std::vector<SystemAdapter> adapters;
  ULONG size = 16 * 1024;
  std::vector<uint8_t> buf;
  ULONG rc = ERROR_BUFFER_OVERFLOW;
  // A buffer too small makes the call store the needed size in `size`, which the next turn
  // allocates. The list can grow between two calls, hence up to three tries.
  for (int tries = 0; tries < 3 && rc == ERROR_BUFFER_OVERFLOW; ++tries) {
    buf.resize(size);
    rc = GetAdaptersAddresses(AF_UNSPEC,
                              GAA_FLAG_SKIP_UNICAST | GAA_FLAG_SKIP_ANYCAST |
                                  GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
                              nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &size);
  }
  if (rc != NO_ERROR) return adapters;
  for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()); a; a = a->Next) {
    if (a->AdapterName == nullptr) continue;
    // The name in the code page the command line's arguments come in.
    adapters.push_back({a->AdapterName, a->FriendlyName ? NarrowName(a->FriendlyName) : "",
                        static_cast<unsigned>(a->IfIndex ? a->IfIndex : a->Ipv6IfIndex)});
  }
  return adapters;
}

}  // namespace qv
