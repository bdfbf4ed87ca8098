// quorvel-cli upgrade DEVICE[,DEVICE...] [FILE] | upgrade --all [FILE]: the find-and-upgrade
// command, with the image given or chosen by the device list's catalogue walk, and the
// version read back after the reset. One device, a list and --all take the same steps.
#include <memory>
#include <optional>
#include <string>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/upgrade/fleet_upgrade.h"
#include "cli/upgrade/upgrade_job.h"
#include "cli/upgrade/upgrade_pairing.h"
#include "cli/upgrade/upgrade_report.h"
#include "cli/wire/binding.h"
#include "platform/file_digest.h"
#include "sim/virtual_wire.h"

namespace qv::cli {
namespace {

int RunUpgradeCommand(const Invocation& inv);

constexpr const char* kUpgradeHelp =
    N_("Upgrades DEVICE (a name or a MAC address) with the firmware image FILE. Before\n"
       "anything is sent: the device's identity is read (\"Access Target Error!\", status 1,\n"
       "when it does not answer), FILE must hold an image header (\"File Access Error !\",\n"
       "status 2, and a line with the reason) and must suit the device (\"H/W Types\n"
       "Mismatch!\", status 2). Without FILE the wire is searched and \"Bin.id\" walked as\n"
       "list --long does, for the newest image that suits (a line says which; -v names the\n"
       "others); \"None\" (status 1) when no image suits. A device that runs the image's\n"
       "version already is not written (\"DEVICE already runs VERSION\", status 0) unless\n"
       "--reinstall is given. An image older than the device's version is asked about on the\n"
       "terminal; with no terminal it is refused (status 1) unless --yes is given.\n"
       "\n"
       "Progress goes to standard error: on a terminal one bar over the writes and the\n"
       "verifies (100 % once the device has reset) with the bytes done, the rate and the time\n"
       "left (the image's bytes written, then verified); elsewhere a line at each change of\n"
       "phase and every 10 %; --progress=json gives JSON lines {device, phase, status,\n"
       "done, total, percent}, done and total the phase's bytes of the image; -q shows none.\n"
       "\n"
       "From the start frame to the end of the session Ctrl-C, SIGTERM and SIGHUP do not stop\n"
       "the upgrade: the first prints a line, the third within 5 s abandons it (status 130,\n"
       "the device is left half-written and must be upgraded again). The machine is kept from\n"
       "sleeping meanwhile. If the PC's link goes down, a line says so and the upgrade waits\n"
       "within its retry budget; another says when the link is back.\n"
       "\n"
       "Success prints \"Aggiornamento riuscito !\" (status 0), then reads the identity again\n"
       "and prints \"DEVICE: OLD -> NEW\". A device that then runs another version than the\n"
       "image's: status 1; one that does not answer: a warning, status 0. --no-confirm skips\n"
       "that read. A failure prints its message (status 1) and a line saying where the session\n"
       "stopped (the phase and block), why (the device's status, or no answer) and, once it\n"
       "was written to, that the device must be upgraded again. With --json: the outcome\n"
       "(\"current\" for a device not written), the session's result code, phase, block and\n"
       "halfWritten, the frames sent, the seconds taken, the session's start and end,\n"
       "versionAfter and confirmed.\n"
       "\n"
       "Each device's session adds a line to the upgrade history (see history --help); a\n"
       "history that cannot be written gives one warning and changes nothing else.\n"
       "\n"
       "upgrade --all [FILE] upgrades every device one search finds; upgrade DEV1,DEV2,...\n"
       "[FILE] the devices listed (with FILE, no search). Their identities are read side by\n"
       "side (silent devices cost one budget together), each paired as above and started as\n"
       "soon as it answers; one question covers every older image. The sessions and the\n"
       "read-backs run side by side (--jobs N: at most N sessions at once), a line per device\n"
       "showing its progress (--progress=json and -q as for one device), and a summary line\n"
       "per device ends the run: status 0 when every device is done or current, 1 when any\n"
       "failed or was refused. A request once the read-backs have begun ends them. With\n"
       "--json: {\"ok\", \"devices\": [one upgrade's document per device]}.\n"
       "\n"
       "--sha256 HEX: FILE must have that SHA-256 (as its vendor publishes it; info shows it);\n"
       "another file is refused before anything is sent (status 2).\n");

constexpr const char* kRecordHelp =
    N_("A device that this PC's upgrade history says was last left half-written (an upgrade\n"
       "abandoned, failed once its writes began, or cut off) is written whatever version it\n"
       "claims, after a line that says so; its JSON document then has \"halfWrittenBefore\":\n"
       "true. Each session writes a \"started\" line before its start frame and its final line\n"
       "at its end; a third request writes an \"abandoned\" line for each device being written\n"
       "and, with --json, the document, before status 130.\n");

// --dry-run.
constexpr const char* kPlanHelp =
    N_("--dry-run searches, reads the identities and walks the images as the upgrade does, and\n"
       "prints what the run would do with each device, from the same decisions: written (the\n"
       "versions before and after, and whether its last session left it half-written), left\n"
       "alone as current, refused as older without --yes, not suited, not found, or locked by\n"
       "another program. Nothing but identity queries is sent. Its exit status is the run's,\n"
       "its writes done. With --json each device's entry is the upgrade's, its outcome\n"
       "\"planned\" where it would be written, with \"plan\": write, current, older,\n"
       "not-suited, not-found or locked.\n");

// The help with its paragraphs on the history's record and the plan, made once.
const Command& Upgrade() {
  static const std::string help =
      std::string(_(kUpgradeHelp)) + "\n" + _(kRecordHelp) + "\n" + _(kPlanHelp);
  static const Command command{"upgrade",
                               "upgrade DEVICE[,DEVICE...] [FILE] | upgrade --all [FILE]",
                               N_("upgrade DEVICE with FILE or the image the walk chooses"),
                               help.c_str(), RunUpgradeCommand};
  return command;
}

// --sha256: FILE's digest, before the wire is touched. kExitOk when it matches or none was
// asked for; otherwise the status after the failure was reported.
int CheckDigest(const UpgradeJob& job) {
  const Invocation& inv = job.inv;
  if (!inv.options.sha256) return kExitOk;
  if (!job.file) return UsageError(inv, Upgrade(), Tr("%s needs FILE", {"--sha256"}));
  std::string reason;
  const std::optional<FileDigest> digest = DigestFile(*job.file, reason);
  if (!digest) return Failure(inv, kExitBadInput, {}, Verbatim(reason));
  if (digest->sha256 == *inv.options.sha256) return kExitOk;
  return Failure(inv, kExitBadInput, {},
                 Prefixed(*job.file, Tr("its SHA-256 is %s, not the %s asked for; nothing was sent",
                                        {digest->sha256, *inv.options.sha256})));
}

// What this PC's record, then the user's history, say of the devices, for the pairing: a
// device last left half-written is written whatever it claims. A history that cannot be
// read says nothing.
void ReadSessions(UpgradeJob& job) {
  const std::string path = HistoryPathOf(job.inv);
  HistoryFile file;
  std::string error;
  if (!path.empty() && ReadHistory(path, file, error)) {
    // Read before the wire is bound: --demo says which wire the run is on.
    const std::string wire = job.inv.options.demo ? VirtualWire::kAdapterName : "";
    job.sessions = SessionsOfWire(HistorySessions(file.entries), wire, VirtualWire::kAdapterName);
  }
  if (job.store) job.sessions = WithStoreSessions(job.store->Sessions(), job.sessions);
}

// This PC's record of its devices, which a demonstration never touches: none, told once,
// where this user can reach none. kExitOk, or the status after the run was refused because
// a start could not be recorded (a dry run only reads it).
int ChooseStore(UpgradeJob& job, StoreChoice& choice) {
  if (job.inv.options.demo) return kExitOk;
  choice = ChooseDeviceStore();
  // A dry run reads what it can and writes nothing.
  if (choice.store) job.store = &*choice.store;
  if (choice.usable && choice.store) return kExitOk;
  if (!choice.usable) {
    if (job.inv.options.dryRun) return kExitOk;
    return ToolFailure(job.inv,
                       Tr("this PC's record of its devices cannot be written (%s); nothing was "
                          "sent: a device left half-written would be forgotten",
                          {choice.why}));
  }
  if (!choice.why.empty()) {
    WriteLines(job.inv.err,
               ToolLine(Tr("warning: no record of this PC's devices is open to you (%s); your "
                           "own upgrade history decides",
                           {choice.why}))
                   .shown);
  }
  return kExitOk;
}

// One writer per device: each device not yet held nor refused is locked, before the first
// frame to it; one that another program writes is refused with the reason. True when some
// device is left to go on with.
bool LockUnits(UpgradeJob& job) {
  bool any = false;
  for (UpgradeUnit& u : job.units) {
    if (u.refused) continue;
    if (!u.lock.held()) u.lock = UpgradeLock::Take(u.record.mac);
    if (u.lock.held()) {
      any = true;
    } else {
      u.refused = UnitEnd{kExitDeviceFailed, {u.lock.refusal(), u.lock.refusalShown()}, {}};
      u.refusedAs = PlanStep::kLocked;
    }
  }
  return any;
}

int RunUpgradeCommand(const Invocation& inv) {
  UpgradeJob job(inv);
  if (int rc = ReadTargets(job, Upgrade()); rc != kExitOk) return rc;
  if (int rc = CheckDigest(job); rc != kExitOk) return rc;
  StoreChoice store;
  if (int rc = ChooseStore(job, store); rc != kExitOk) return rc;
  ReadSessions(job);
  // The devices named: refused at once, before the adapter is bound.
  if (!job.units.empty() && !LockUnits(job)) return ReportUpgrade(job);
  int status = kExitOk;
  std::unique_ptr<Binding> binding = BindForCommand(inv, status);
  if (!binding) return status;
  job.port = &binding->Port();
  job.lan = binding->Lan();
  if (int rc = SearchUnits(job); rc != kExitOk) return rc;
  LockUnits(job);  // the devices a search found
  HistoryWriter history(HistoryPathOf(inv), kToolName, kToolVersion);
  job.history = &history;
  RunFleet(job);
  return ReportUpgrade(job);
}

}  // namespace

const Command& UpgradeCommand() { return Upgrade(); }

}  // namespace qv::cli
