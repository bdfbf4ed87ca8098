// The packet-filter bits of the driver turned into libpcap filter expressions.
//
// Pure functions, no state; the libpcap backend compiles what they return and tests run it
// over frames they build. Kept apart from the backend so the rule can be checked without an
// interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/mac_address.h"

namespace qv {

// The expression that delivers exactly what `bits` asks for on an adapter whose address is
// `own`: every frame ("") when the promiscuous bit is set; otherwise frames under the type
// fields 0x0000 or 0x8888 that go to `own` for the directed bit or to FF:FF:FF:FF:FF:FF for
// the broadcast bit. Multicast frames pass only in promiscuous mode. Returns nullopt when nothing
// may pass (none of the three bits).
std::optional<std::string> PacketFilterExpression(uint32_t bits, const MacAddress& own);

}  // namespace qv
