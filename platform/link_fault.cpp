/*
 * Sorts errno values with one stateless switch.
 */
#include "platform/link_fault.h"

#include <cerrno>

namespace qv {

SendFault SendFaultOfErrno(int err) {
  switch (err) {
    case ENETDOWN:
    case ENXIO:
    case ENODEV:
      return SendFault::kLink;
    case ENOBUFS:
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two values differ, since a repeated case label is an error.
    case EWOULDBLOCK:
#endif
      return SendFault::kDropped;
    default:
      return SendFault::kOther;
  }
}

}  // namespace qv
