// quorvel-cli history [DEVICE]: the upgrade history both programs keep, as a table or as
// JSON.
#include <ostream>
#include <string>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/history/history_location.h"
#include "cli/output/json.h"
#include "cli/upgrade/stop_text.h"
#include "cli/wire/device_ops.h"
#include "platform/directory.h"
#include "platform/terminal_text.h"
#include "workflow/upgrade_history.h"

namespace qv::cli {
namespace {

// Declared ahead because the two need each other: History's entry points to RunHistory, which
// passes History() to its usage errors.
int RunHistory(const Invocation& inv);

// The paragraphs are translated one at a time and joined, and the path is filled in last. The
// single %s stands in the paragraph from HistoryLocationHelp; another one added elsewhere would
// need its own value in the list given to FillIn. Without a known path, words saying so take its
// place.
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
            "as the history keeps it: the keys of the device's entry in upgrade --json (session,\n"
            "started, ended, adapter, device, mac, versionBefore, image {path, size, sha256,\n"
            "version}, outcome, result, phase, block, cause, halfWritten, halfWrittenBefore,\n"
            "versionAfter, confirmed, framesSent, seconds), then program, programVersion and\n"
            "message.\n")) +
      "\n" +
      _("A session's line gives its final state; one that stopped short has a second line\n"
        "saying where and why, and one that started and never ended (the program was killed,\n"
        "the PC lost power) shows as \"interrupted\": its device is half-written. The JSON\n"
        "document also gives \"skipped\", the lines that are not history entries.\n") +
      "\n" +
      _("Lines of earlier versions keep reading: their \"time\" is \"started\", and they have\n"
        "no ended or framesSent. An outcome or cause this version does not know shows as\n"
        "\"unknown\". Against earlier versions the upgrade document's deviceVersion is now\n"
        "versionBefore, and its file and imageVersion are image.path and image.version.\n") +
      "\n" + _(HistoryLocationHelp()) + "\n" +
      _("With --demo the demonstration keeps a history of its own, history.jsonl in its\n"
        "folder: its emulated devices have real devices' addresses, so their sessions never\n"
        "decide for a real device, nor a real device's for them.\n");
  return FillIn(text, {where});
}

// Built once, at the first call, so the language and the path found at that moment stay in the
// help. The help text is static too, which keeps the pointer from c_str() valid as long as the
// command.
const Command& History() {
  static const std::string help = HelpText();
  static const Command command{"history", "history [DEVICE]",
                               N_("show the upgrades done, oldest first"), help.c_str(),
                               RunHistory};
  return command;
}

// A field as one cell: a file's name may hold tabs, line ends or a terminal's escapes.
std::string Cell(const std::string& s) { return s.empty() ? "-" : TerminalText(s); }

// Tabs separate the columns, and both versions share one: a device at 1.0 that was not read back
// shows "1.0 -> -". Each field goes through Cell by itself, so an empty one still holds its place.
std::string TableLine(const HistoryEntry& e) {
  const UpgradeRecord& r = e.record;
  return Cell(StartedText(r)) + '\t' + Cell(r.device) + '\t' + Cell(r.versionBefore) + " -> " +
         Cell(r.versionAfter.value_or("")) + '\t' + Cell(FileNamePart(r.imagePath)) + '\t' +
         Cell(e.Outcome());
}

// The second line of a session that stopped short: where and why, and whether its device
// is left half-written; empty for one that did not.
std::string ReasonLine(const HistoryEntry& e) {
  std::string text;
  // The line's own state decides first; an interrupted or abandoned session gets its fixed text
  // without a look at the stop's cause.
  if (e.line == RecordLine::kInterrupted) {
    text = _("interrupted: the program ended before the session did");
  } else if (e.line == RecordLine::kAbandoned) {
    text = _("abandoned");
  } else if (e.record.stop.cause != StopCause::kNone) {
    SessionStop stop = e.record.stop;
    stop.halfWritten = false;  // said below, for every kind of stop alike
    text = StopSummary(stop).shown;
  } else {
    // Leaves before the half-written remark, so an entry with no stop to explain gets no second
    // line at all.
    return "";
  }
  // Joined to whichever text was chosen, as in "abandoned; half-written, must be upgraded again".
  if (e.HalfWritten()) text += "; " + std::string(_("half-written, must be upgraded again"));
  // The indent is added outside Cell, which only has to deal with the text.
  return "  " + Cell(text);
}

// `device` must be a name as ParseDevice returns it. An entry whose stored name differs still
// matches when its MAC address leads to the same name.
bool IsOf(const HistoryEntry& e, const std::string& device) {
  if (e.record.device == device) return true;
  const std::optional<std::string> named = ParseDevice(FormatMac(e.record.mac));
  return named && *named == device;
}

int RunHistory(const Invocation& inv) {
  if (inv.args.size() > 1) return UsageError(inv, History(), Tr("expected at most one DEVICE"));
  std::optional<std::string> device;
  if (!inv.args.empty()) {
    // A MAC address and a name come out in one form here, so the comparison in IsOf works for
    // either.
    device = ParseDevice(inv.args[0]);
    if (!device) {
      return UsageError(inv, History(),
                        Tr("'%s' is not a device name or MAC address", {inv.args[0]}));
    }
  }
  const std::string path = HistoryPathOf(inv);
  // An unknown location is a failure, unlike a history with no matching entry, which ends with
  // kExitOk.
  if (path.empty()) return ToolFailure(inv, Tr("no home folder is known, so there is no history"));
  HistoryFile file;
  std::string error;
  if (!ReadHistory(path, file, error)) return ToolFailure(inv, Verbatim(error));
  // Unreadable lines do not stop the listing: they are counted in a warning on standard error, and
  // the JSON document repeats the count.
  if (file.skipped > 0) {
    // Both forms read the same in English; the count is passed so that a translation can choose
    // its plural.
    WriteLines(inv.err, ToolLine(TrN("warning: %s line(s) of %s are not history entries",
                                     "warning: %s line(s) of %s are not history entries",
                                     file.skipped, {std::to_string(file.skipped), path}))
                            .shown);
  }
  Json entries = Json::array();
  size_t shown = 0;
  for (const HistoryEntry& e : HistorySessions(file.entries)) {
    // Filtered before counting, so `shown` tells whether this device has entries, not whether the
    // history has.
    if (device && !IsOf(e, *device)) continue;
    ++shown;
    if (inv.options.json) {
      // Parsed back from the text HistoryLine makes, so the document's keys follow that function
      // and are not listed again here.
      entries.push_back(Json::parse(HistoryLine(e)));
    } else {
      inv.out << TableLine(e) << '\n';
      if (const std::string reason = ReasonLine(e); !reason.empty()) inv.out << reason << '\n';
    }
  }
  // The document is written even with no entries, as an empty array. The table says so on standard
  // error instead, unless --quiet is given, which leaves standard output to the rows.
  if (inv.options.json) {
    WriteDocument(inv,
                  {{"ok", true}, {"file", path}, {"skipped", file.skipped}, {"entries", entries}});
  } else if (shown == 0 && !inv.options.quiet) {
    const Text none = device ? Tr("no upgrade recorded for %s in %s", {*device, path})
                             : Tr("no upgrade recorded in %s", {path});
    WriteLines(inv.err, ToolLine(none).shown);
  }
  return kExitOk;
}

}  // namespace

// Gives callers outside this unnamed namespace the same single command that the usage errors refer
// to.
const Command& HistoryCommand() { return History(); }

}  // namespace qv::cli
