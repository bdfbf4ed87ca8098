// The texts the windows add around a session: the deferred requests to end, the link's state,
// the version read back after the reset. Italian, like the rest of the windows; the lines
// for standard error are English, like the command line's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/packet_port.h"
#include "platform/i18n.h"
#include "platform/user_prompt.h"
#include "workflow/device_store.h"
#include "workflow/session_stop.h"
#include "workflow/upgrade_history.h"

namespace qv {

// The mark of a device the last recorded upgrade left half-written.
constexpr char kHalfWrittenMark[] = N_("\u26a0 scrittura incompleta");

// The history of this PC's upgrades as sessions (HistorySessions) read from `history`'s
// file, those of the kind of wire `port` is bound to (SessionsOfWire: a demonstration's
// never decide for a real device), under `store`'s for the devices it knows; empty when
// there is none or it cannot be read.
std::vector<HistoryEntry> RecordedSessions(const HistoryWriter* history, const PacketPort& port,
                                           const DeviceStore* store = nullptr);

// Where and why a session stopped short, in the words every view takes (StopWhereAndWhy):
// "durante la scrittura del blocco 4 di 32: il dispositivo l'ha rifiutato con lo stato 5".
// Empty for none.
std::string StopReasonText(const SessionStop& stop);

// The progress window's line after the first request to end the program.
std::string QuitDeferredLine(const std::string& device);
// The progress window's line after a close request on the progress window itself.
std::string CloseDeferredLine(const std::string& device);
// The progress window's line while the link of adapter `iface` is down.
std::string LinkDownLine(const std::string& iface);
// The progress window's status while the version is read back.
std::string ReadingVersionText(const std::string& device);
// The status bar's line when the upgrade history cannot be written, for `why`.
std::string HistoryNotWrittenText(const std::string& why);
// The status line when this PC's record of its devices did not take a line.
std::string StoreNotWrittenText(const std::string& why);
// The box when that record cannot take the start of an upgrade, which therefore does not
// start; and the status line, once per program run, when no record is open to the user.
std::string StoreRefusedText(const std::string& why);
std::string NoStoreText(const std::string& why);

// Standard error, at the first signal and at the third within 5 s, while `device` is
// written (`writing`) or while the search or an identity read runs.
std::string SignalNoticeLine(const std::string& device, bool writing);
std::string SignalAbandonLine(const std::string& device, bool writing);

// The box that ends a successful upgrade of `device` from version `before` with an image of
// version `image`, after the identity read that gave `after` (none: no answer).
struct ReadBackBox {
  std::string text;
  PromptIcon icon = PromptIcon::kInformation;
  bool confirmed = false;
};
ReadBackBox JudgeReadBackBox(const std::string& device, const std::string& before,
                             const std::string& image, const std::optional<std::string>& after);

// The main window's status line while the wire is searched for devices.
constexpr char kSearchingStatus[] = N_("Ricerca dei dispositivi in corso...");

// The main window's status line while devices are written: their names.
constexpr char kWritingStatus[] = N_("Aggiornamento di %s in corso...");

}  // namespace qv
