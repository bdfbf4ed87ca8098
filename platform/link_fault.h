// How a failed send is taken: a fault of the link (a later send may get through once it is
// back), a frame the system dropped for now (its queue full), or a failure of the frame or
// the program. Decided from the system's error codes alone, never from a text: a text is
// worded by whichever library formatted it, in whichever language. Pure; any thread.
#pragma once

#include <cstdint>

namespace qv {

enum class SendFault : uint8_t {
  kLink,     // the interface is down or gone
  kDropped,  // the send queue is full: the frame is lost, the link is fine
  kOther,
};

// An errno of a send on a packet socket: ENETDOWN, ENXIO and ENODEV are the link's;
// ENOBUFS and EAGAIN/EWOULDBLOCK a full queue; anything else (0 included) kOther.
SendFault SendFaultOfErrno(int err);

// A Win32 error code left by a failed send of the capture library (GetLastError()): the
// codes of a media disconnected, a device not ready, removed or gone are the link's, those
// of exhausted resources a full queue, anything else (0 included) kOther. Windows only.
SendFault SendFaultOfSystemCode(uint32_t code);

}  // namespace qv
