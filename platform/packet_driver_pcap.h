// The system's packet driver: one adapter is one network interface. On Linux it is the
// kernel's packet socket (packet_socket.h), opened by the opener quorvel-wire when the
// process holds no capability itself; on Windows it is Npcap's libpcap, wpcap.dll.
//
// The adapter name may carry the "\Device\" prefix, which is stripped to get the interface
// name. An open uses no promiscuous mode (unless asked for), takes frames of at least 15140
// bytes, delivers each as soon as it comes and never the port's own frames. Until the packet
// filter is set nothing is delivered; the filter value is turned into a BPF program
// (directed: frames to the interface's address; broadcast: to FF:FF:FF:FF:FF:FF;
// promiscuous: every frame). Queued reads are completed in the order they were queued, by
// one background thread per open adapter or, without it, on the thread that calls
// PumpReads. On Linux an adapter rides through faults of its link: the capture goes on after
// the interface goes down and up, and an interface that disappears is bound again by itself
// when one of the same name comes back (packet_socket.h says how); meanwhile sends report
// kPacketSendLinkFault. A failed open leaves the reason in LastError() (on Linux with the
// words of wire_opener.h when the opener was refused). On Windows the library is loaded at
// the first open (wpcap_library.h); without it the open fails with "Npcap is not installed"
// and where to get it. Reads are completed by a thread per adapter there, and a vanished
// adapter is opened again by the same name when it comes back, as Windows keeps a
// re-plugged adapter's name.
#pragma once

#include <memory>
#include <string>

#include "platform/packet_driver.h"

namespace qv {

struct PcapOptions {
  // Open the interface in promiscuous mode (the device emulator, which answers for MAC
  // addresses that are not the interface's own).
  bool promiscuous = false;
  // Complete reads on a thread of each adapter. Off, PumpReads completes them on the caller's
  // thread: one session then wakes no second thread for each frame.
  bool readerThread = true;
};

std::unique_ptr<PacketDriver> MakePcapPacketDriver(PcapOptions options = {});

// A failed open's text (LastError()) as the user reads it: the driver's own texts, such as
// that the packet library is missing, in the user's language; any other text as it is.
std::string DriverTextShown(const std::string& driverText);

}  // namespace qv
