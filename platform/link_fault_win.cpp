/*
 * Sorts Win32 error codes with one stateless switch; the code comes from the caller, and
 * GetLastError() is not called here.
 */
#include <windows.h>

#include "platform/link_fault.h"

namespace qv {

SendFault SendFaultOfSystemCode(uint32_t code) {
  switch (code) {
    case ERROR_NOT_READY:
    case ERROR_BAD_UNIT:
    case ERROR_GEN_FAILURE:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NETNAME_DELETED:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_NOT_CONNECTED:
    case ERROR_FILE_NOT_FOUND:
      return SendFault::kLink;
    // The link itself is not blamed for these, so they stay apart from the group above.
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_IO_PENDING:
    case ERROR_BUSY:
      return SendFault::kDropped;
    default:
      return SendFault::kOther;
  }
}

}  // namespace qv
