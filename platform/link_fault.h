// Which send failures are faults of the link rather than of the frame or the program.
//
// A pure rule, kept apart from the libpcap backend so that it can be checked without an
// interface. libpcap reports a failed send in its error text ("send: Network is down") and
// errno may or may not survive its formatting, so both are looked at.
#pragma once

#include <string_view>

namespace qv {

// True when a send that failed with `err` (errno right after the call, 0 if unknown) and
// libpcap's `text` was refused for a reason of the link: the interface down (ENETDOWN), gone
// (ENXIO, ENODEV) or out of buffers for now (ENOBUFS, EAGAIN/EWOULDBLOCK). A later send may
// then get through. Either the errno or its strerror text anywhere in `text` is enough.
bool IsLinkFault(int err, std::string_view text);

}  // namespace qv
