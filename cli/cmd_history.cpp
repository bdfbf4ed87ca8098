// quorvel-cli history [DEVICE]: the upgrade history both programs keep, as a table or as
// JSON.
#include <ostream>
#include <string>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/device_ops.h"
#include "cli/history_location.h"
#include "cli/json.h"
#include "cli/stop_text.h"
#include "platform/directory.h"
#include "protocol/frame.h"
#include "workflow/upgrade_history.h"

namespace qv::cli {
namespace {

// Declared ahead because History() stores it in the command, and it calls History() in turn for
// its usage errors.
int RunHistory(const Invocation& inv);

std::string HelpText() {
  const std::string path = HistoryFilePath();
  const std::string where = path.empty() ? _("none, no home folder is known") : path;
  const std::string text =
      std::string(
          _("Shows the upgrade history, oldest first: each device's session that quorvel-cli\n"
            "upgrade or the application ran, one line each with the time it started, the\n"
            "device, its version before and the version read back after (- when none was\n"
            "read), the image and the outcome. DEVICE (a name or a MAC address) shows that\n"
            "device's lines only. With --json: {\"ok\", \"file\", \"entries\": [...]}, each entry\n"
            "as the history keeps it: time, program, programVersion, adapter, device, mac,\n"
            "versionBefore, image {path, size, sha256, version}, outcome, result, message,\n"
            "versionAfter, confirmed, seconds.\n")) +
      "\n" +
      _("A session's line gives its final state; one that stopped short has a second line\n"
        "saying where and why, and one that started and never ended (the program was killed,\n"
        "the PC lost power) shows as \"interrupted\": its device is half-written. The JSON\n"
        "document also gives \"skipped\", the lines that are not history entries, and each\n"
        "entry also its session, phase, block, cause, halfWritten and halfWrittenBefore.\n") +
      "\n" + _(HistoryLocationHelp());
  // The path goes in after the pieces are translated, so the catalogue's texts do not depend on
  // the user's home folder.
  return FillIn(text, {where});
}

const Command& History() {
  // Both statics are built on the first call, which fixes the help's language and path for the
  // rest of the run. The help string is static as well so that the pointer from c_str() stays
  // valid as long as the command does.
  static const std::string help = HelpText();
  static const Command command{"history", "history [DEVICE]",
                               N_("show the upgrades done, oldest first"), help.c_str(),
                               RunHistory};
  return command;
}

// A field as one cell: a file's name may hold line ends or a terminal's escapes.
std::string Cell(std::string s) {
  // An empty field still fills its column, so the number of tabs in a table line never changes.
  if (s.empty()) return "-";
  for (char& c : s) {
    // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20; the cast
    // lets UTF-8 names through. A tab is replaced too, as it would split the column: "a\tb"
    // becomes "a?b".
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return s;
}

std::string TableLine(const HistoryEntry& e) {
  auto orDash = [](const std::string& s) { return Cell(s); };
  return orDash(e.time) + '\t' + orDash(e.device) + '\t' + orDash(e.versionBefore) + " -> " +
         orDash(e.versionAfter.value_or("")) + '\t' + orDash(FileNamePart(e.imagePath)) + '\t' +
         orDash(e.outcome);
}

// The second line of a session that stopped short: where and why, and whether its device
// is left half-written; empty for one that did not.
std::string ReasonLine(const HistoryEntry& e) {
  std::string text;
  // The outcome decides before the cause: an interrupted or abandoned session gets its fixed text
  // even when the entry also names a cause.
  if (e.outcome == kOutcomeInterrupted) {
    text = _("interrupted: the program ended before the session did");
  } else if (e.outcome == kOutcomeAbandoned) {
    text = _("abandoned");
  } else if (e.cause) {
    SessionStop stop;
    // A missing phase counts as "start", and so does a word not listed below.
    const std::string phase = e.phase.value_or("start");
    stop.phase = phase == "write"    ? TransferPhase::kWriting
                 : phase == "verify" ? TransferPhase::kVerifying
                 : phase == "reset"  ? TransferPhase::kResetting
                                     : TransferPhase::kStart;
    stop.block = e.block.value_or(0);
    // Rounds up, so one byte past a full block counts as another block. With no size recorded the
    // sum is kMaxBlock - 1, which divides to 0 blocks.
    stop.blocks = static_cast<uint32_t>((e.imageSize.value_or(0) + kMaxBlock - 1) / kMaxBlock);
    // A cause word that is not listed here is shown as a refusal.
    stop.cause = *e.cause == "no-answer"          ? StopCause::kNoAnswer
                 : *e.cause == "resend-failed"    ? StopCause::kResendFailed
                 : *e.cause == "image-unreadable" ? StopCause::kImageUnreadable
                 : *e.cause == "adapter-gone"     ? StopCause::kAdapterGone
                                                  : StopCause::kRefused;
    stop.adapter = e.adapter;
    stop.status = static_cast<uint16_t>(e.result);
    stop.halfWritten = false;  // said below, for every kind of stop alike
    text = StopSummary(stop).shown;
  } else {
    return "";
  }
  if (e.halfWritten) text += "; " + std::string(_("half-written, must be upgraded again"));
  // Cell also guards the text taken from the entry, such as the adapter's name, so the reason
  // stays on one line under its session.
  return "  " + Cell(text);
}

bool IsOf(const HistoryEntry& e, const std::string& device) {
  // `device` has been through ParseDevice, so the name is compared in that form. An entry stored
  // under another name still matches when its MAC address parses to the same one; a MAC address
  // that does not parse matches nothing.
  if (e.device == device) return true;
  const std::optional<std::string> named = ParseDevice(e.mac);
  return named && *named == device;
}

int RunHistory(const Invocation& inv) {
  if (inv.args.size() > 1) return UsageError(inv, History(), Tr("expected at most one DEVICE"));
  std::optional<std::string> device;
  if (!inv.args.empty()) {
    device = ParseDevice(inv.args[0]);
    if (!device) {
      return UsageError(inv, History(),
                        Tr("'%s' is not a device name or MAC address", {inv.args[0]}));
    }
  }
  const std::string path = HistoryFilePath();
  if (path.empty()) return ToolFailure(inv, Tr("no home folder is known, so there is no history"));
  HistoryFile file;
  std::string error;
  if (!ReadHistory(path, file, error)) return ToolFailure(inv, Verbatim(error));
  if (file.skipped > 0) {
    // Foreign lines do not stop the command. The warning goes to inv.err, so the table or document
    // on inv.out stays unmixed.
    WriteLines(inv.err, ToolLine(TrN("warning: %s line(s) of %s are not history entries",
                                     "warning: %s line(s) of %s are not history entries",
                                     file.skipped, {std::to_string(file.skipped), path}))
                            .shown);
  }
  // Starts as an array so that a history with no matching session gives an empty list in the
  // document.
  Json entries = Json::array();
  size_t shown = 0;
  for (const HistoryEntry& e : HistorySessions(file.entries)) {
    if (device && !IsOf(e, *device)) continue;
    ++shown;
    if (inv.options.json) {
      // The entry is written as a history line and parsed back, so the document's fields follow
      // HistoryLine and need no second list here.
      entries.push_back(Json::parse(HistoryLine(e)));
    } else {
      inv.out << TableLine(e) << '\n';
      if (const std::string reason = ReasonLine(e); !reason.empty()) inv.out << reason << '\n';
    }
  }
  if (inv.options.json) {
    WriteDocument(inv,
                  {{"ok", true}, {"file", path}, {"skipped", file.skipped}, {"entries", entries}});
  } else if (shown == 0 && !inv.options.quiet) {
    // Finding nothing is no failure: the note goes to inv.err, --quiet drops it, and the status
    // stays 0. With --json the empty list says it instead.
    const Text none = device ? Tr("no upgrade recorded for %s in %s", {*device, path})
                             : Tr("no upgrade recorded in %s", {path});
    WriteLines(inv.err, ToolLine(none).shown);
  }
  return kExitOk;
}

}  // namespace

const Command& HistoryCommand() { return History(); }

}  // namespace qv::cli
