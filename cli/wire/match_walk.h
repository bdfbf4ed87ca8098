// The command line's pairing of a device with an image, for `match`, `list --long` and
// `upgrade DEVICE`: the catalogue rewritten, the wire searched, the device's identity read
// and, of the catalogue's images that suit it (workflow/device_list.h), the newest taken.
// Versions are compared as the older-version question compares them; equal or
// incomparable versions keep catalogue order. (The window keeps the first that suits.)
// Main thread; the port must be bound.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/command.h"
#include "image/identity_record.h"
#include "net/packet_port.h"
#include "workflow/device_list.h"

namespace qv::cli {

struct ImageChoice {
  std::string file;
  std::string version;
};

struct MatchResult {
  IdentityRecord deviceRec;
  std::optional<std::string> file;  // none: "None"
  IdentityRecord imageRec;
  std::vector<ImageChoice> passedOver;  // the other images that suit, in catalogue order
  std::vector<std::string> unreadable;  // catalogue entries that are there but do not open
};

// One warning line on inv.err for each image of `m.unreadable` not yet told of in this run:
// "quorvel-cli: warning: FILE: WHY; the walk passed over it".
void WarnUnreadable(const Invocation& inv, const MatchResult& m);

// Of `versions` (catalogue order, not empty), the index of the newest: a later one is taken
// only when the one taken so far is older than it (NeedsOlderVersionQuestion).
size_t NewestIndex(const std::vector<std::string>& versions);

// The newest image of the folder's catalogue (rewritten first, headers found by `keyword`,
// the session on `clock`) that suits `device`, when it is newer than `version` and not
// older than the device's own; else none (also when the catalogue cannot be had).
std::optional<ImageChoice> NewerImageInFolder(PacketPort& port, Clock& clock,
                                              const Keyword& keyword, const IdentityRecord& device,
                                              const std::string& version);

// Tells on inv.err which image the walk chose for `device` and, with -v, the ones it
// passed over; nothing with -q, --progress=json (standard error holds JSON lines only) or
// when it chose none.
void TellChoice(const Invocation& inv, const std::string& device, const MatchResult& m);

// The whole pairing for `device`. kExitOk with `out` filled (out.file empty when no image
// suits); otherwise the exit status after the reason was written on inv.err: the catalogue
// could not be written or opened, the search failed, the device did not answer the search
// or gave no identity (all kExitDeviceFailed, reported as the run's failure).
int MatchDevice(const Invocation& inv, PacketPort& port, LanSettings& lan,
                const std::string& device, MatchResult& out);

// The walk alone, for out.deviceRec already read; `written` tells whether the catalogue was
// written. kExitOk with out.file set or empty; kExitDeviceFailed (reported) when the
// catalogue could not be opened.
int WalkForDevice(const Invocation& inv, PacketPort& port, const std::string& device, bool written,
                  MatchResult& out);
// The same under `keyword`, its session on `clock`, reporting nothing: kMatch with out.file
// and out.imageRec set, kNoImage with out.file empty, or the failure of the catalogue.
PairingResult WalkCatalogueFor(PacketPort& port, Clock& clock, const Keyword& keyword, bool written,
                               MatchResult& out);

// The reasons beside "Bin.id File Not Found !!!" and "None".
Text CatalogueFailureText(const std::string& device);
Text NoImageText(const std::string& device);

}  // namespace qv::cli
