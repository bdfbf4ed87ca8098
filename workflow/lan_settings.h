// What the owner of a packet port knows of the LAN on it: the pace its sessions keep and
// the type field its devices answered under, once a search or an identity read under either
// type found it. The owner (the application's view, quorvel-cli's binding) keeps it beside
// the port and hands each session it makes the settings it gives. Plain data.
#pragma once

#include <cstdint>
#include <optional>

#include "protocol/protocol_engine.h"

namespace qv {

struct LanSettings {
  uint32_t paceMs = kDefaultSendPauseMs;
  std::optional<uint16_t> typeMode;  // none until a search or an any-type read found it

  // A new session's settings: the LAN's type field (0x0000 while none is known) and the
  // owner's configured key word.
  SessionSettings ForSession(const Keyword& keyword) const {
    return {typeMode.value_or(0), paceMs, keyword};
  }
};

}  // namespace qv
