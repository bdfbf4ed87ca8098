// quorvel-cli upgrade DEVICE[,DEVICE...] [FILE] | upgrade --all [FILE]: the find-and-upgrade
// command, with the image given or chosen by the device list's catalogue walk, and the
// version read back after the reset. One device, a list and --all take the same steps.
#include <memory>

#include "cli/binding.h"
#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/fleet_upgrade.h"
#include "cli/history_record.h"
#include "cli/older_question.h"
#include "cli/upgrade_job.h"
#include "cli/upgrade_pairing.h"
#include "cli/upgrade_report.h"

namespace qv::cli {
namespace {

// Declared first because kUpgrade below needs its address and the body passes kUpgrade to
// ReadTargets.
int RunUpgradeCommand(const Invocation& inv);

const Command kUpgrade{
    "upgrade", "upgrade DEVICE[,DEVICE...] [FILE] | upgrade --all [FILE]",
    "upgrade DEVICE with FILE or the image the walk chooses",
    "Upgrades DEVICE (a name or a MAC address) with the firmware image FILE. Before\n"
    "anything is sent: the device's identity is read (\"Access Target Error!\", status 1,\n"
    "when it does not answer), FILE must hold an image header (\"File Access Error !\",\n"
    "status 2, and a line with the reason) and must suit the device (\"H/W Types\n"
    "Mismatch!\", status 2). Without FILE the wire is searched and \"Bin.id\" walked as\n"
    "list --long does; \"None\" (status 1) when no image suits. An image older than the\n"
    "device's version is asked about on the terminal; with no terminal it is refused\n"
    "(status 1) unless --yes is given.\n"
    "\n"
    "Progress goes to standard error: on a terminal one bar over the writes and the\n"
    "verifies (100 % once the device has reset) with the bytes done, the rate and the time\n"
    "left; elsewhere a line at each change of phase and every 10 %; --progress=json gives\n"
    "JSON lines {device, phase, status, done, total, percent}; -q shows none.\n"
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
    "that read. A failure prints its message (status 1). With --json: the outcome, the\n"
    "session's result code, the frames sent, the seconds taken, the start and end\n"
    "of the session, versionAfter and confirmed.\n"
    "\n"
    "Each device's session adds a line to the upgrade history (see history --help);\n"
    "a history that cannot be written gives one warning and changes nothing else.\n"
    "\n"
    "upgrade --all [FILE] upgrades every device one search finds; upgrade DEV1,DEV2,...\n"
    "[FILE] the devices listed (with FILE, no search). Each is paired as above, one\n"
    "question covers every older image, then the sessions run side by side (--jobs N: at\n"
    "most N at once), a line per device showing its progress (--progress=json and -q as\n"
    "for one device), and a summary line per device ends the run: status 0 when every\n"
    "device is done, 1 when any failed or was refused. With --json: {\"ok\", \"devices\":\n"
    "[one upgrade's document per device]}.\n",
    RunUpgradeCommand};

// Runs the upgrade as a fixed sequence over one UpgradeJob. Each step takes the job by name, so
// what one step leaves there is what the next works on. Only reading the targets, binding and
// pairing can end the run early; from the question about older images onwards control always goes
// through to the report.
int RunUpgradeCommand(const Invocation& inv) {
  UpgradeJob job(inv);
  // Comes before the binding, so a command line that is refused returns without an adapter being
  // bound.
  if (int rc = ReadTargets(job, kUpgrade); rc != kExitOk) return rc;
  int status = kExitOk;
  // Must stay in scope for the rest of the function, because the job keeps a plain pointer to its
  // port. It is also destroyed before the job, being declared later, so nothing in the job's
  // clean-up may use that pointer.
  std::unique_ptr<Binding> binding = BindForCommand(inv, status);
  if (!binding) return status;
  // Set before PairUnits, the first step to run with the job once the wire is available.
  job.port = &binding->Port();
  job.segment = binding->Segment();
  if (int rc = PairUnits(job); rc != kExitOk) return rc;
  // No result is tested here, so a refusal does not return early: the job still passes through the
  // session, history and report steps.
  AskAboutOlder(job);
  RunSessions(job);
  // Placed after the sessions, since it asks for the version a device runs once upgraded, and
  // before the history and the report, so both work from a job that has been through the
  // read-back.
  ReadBackVersions(job);
  HistoryWriter history;
  RecordHistory(job, history);
  // The exit status comes from the report alone; the steps since PairUnits have no other way to
  // affect it.
  return ReportUpgrade(job);
}

}  // namespace

const Command& UpgradeCommand() { return kUpgrade; }

}  // namespace qv::cli
