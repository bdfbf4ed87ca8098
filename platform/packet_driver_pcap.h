// The libpcap backend of the packet driver: one adapter is one network interface.
//
// The adapter name may carry the "\Device\" prefix, which is stripped to get the interface
// name. An open uses immediate mode, no promiscuous mode (unless asked for), a snapshot
// length of at least 15140 and the capture direction "in only", so the port never receives
// its own frames. Until the packet filter is set nothing is delivered; the filter value is
// turned into a BPF program (directed: frames to the interface's address; broadcast: to
// FF:FF:FF:FF:FF:FF; promiscuous: every frame). Queued reads are completed by one background
// thread per open adapter, in the order they were queued. A failed open leaves libpcap's
// error text in LastError().
#pragma once

#include <memory>
#include <string>

#include "platform/packet_driver.h"

namespace qv {

struct PcapOptions {
  // Open the interface in promiscuous mode (the device emulator, which answers for MAC
  // addresses that are not the interface's own).
  bool promiscuous = false;
};

std::unique_ptr<PacketDriver> MakePcapPacketDriver(PcapOptions options = {});

}  // namespace qv
