// The adapter enumeration and the start-up binding of the packet port.
//
// The two registry walks (the Windows 95/98 network class key, the NT network-cards key)
// fill an AdapterList in the order they meet the adapters, and end in the binding step,
// which lets the user choose when two or more qualify and then opens the chosen adapter and
// starts reception in the packet port. The choice is a callback, so that the application
// shows its dialog while quorvel-cli and tests choose without a window. The start-up
// routine runs the family test and one walk and says what to show and whether to end the
// process, and what both programs add to that message about why a binding failed. Registry
// through the registry handed in (the installed one unless said), adapters through the packet
// port. GUI thread only.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/packet_port.h"
#include "platform/i18n.h"
#include "platform/registry.h"

namespace qv {

// Result codes of both walks.
constexpr int kBindOk = 0;
constexpr int kBindNoAdapter = 1;
constexpr int kBindOpenFailed = 2;
constexpr int kBindRegistryFailed = 3;
constexpr int kBindEventFailed = 4;
constexpr int kBindReceptionFailed = 5;

// Subkey names longer than this buffer (terminator included) end a walk.
constexpr size_t kSubkeyNameSize = 16;
// Value texts read by the walks must fit in this buffer (terminator included).
constexpr size_t kValueTextSize = 261;
// A "Hidden" value hides a card when its data fits in this many bytes.
constexpr size_t kHiddenValueSize = 4;
constexpr char kDevicePrefix[] = "\\Device\\";

// The adapters a walk found. Entry i of both lists is the same adapter; entries are never
// removed or sorted. No fixed limit.
struct AdapterList {
  std::vector<std::string> m_descriptions;  // shown in the choice list
  std::vector<std::string> m_deviceNames;   // handed to OpenAdapter
  int m_count = 0;
  int m_selected = 0;  // set by the choice step

  void Add(std::string deviceName, std::string description);
};

// The choice step, run when two or more adapters qualify: shows the list and leaves the
// chosen index in m_selected. However it ends, the adapter at m_selected is bound.
using AdapterChooser = std::function<void(AdapterList& list)>;

// The walk of the Windows 95/98 family: each subkey of the network class key is opened as
// an adapter for a test; those whose medium is 802.3 are listed with their "DriverDesc".
// Codes 1 (none listed, no open failed), 2 (none listed and an open failed, or the chosen
// adapter did not open), 3, 4, 5, or 0 with an adapter bound. Leaves no test adapter open.
int EnumAdapters9x(PacketPort& port, AdapterList& list, const AdapterChooser& choose,
                   Registry& reg = Registry::Current());

// The walk of the NT family: every card of the network-cards key without a "Hidden" value
// of at most 4 bytes is listed as "\Device\" + "ServiceName" with its "Description"; no
// adapter is opened for a test. Codes 0 to 5 as above (1 when none is listed).
int EnumAdaptersNT(PacketPort& port, AdapterList& list, const AdapterChooser& choose,
                   Registry& reg = Registry::Current());

// The binding step: the only adapter, or the one chosen among several, is opened and its
// request event made and reception started. Codes 0, 2, 4, 5 (1 for an empty list). A
// failure after the open closes the adapter again.
int BindAdapter(PacketPort& port, AdapterList& list, const AdapterChooser& choose);

// Messages of the start-up routine.
constexpr char kMsgNoLanCard[] = N_("No LAN Card Detected !");
constexpr char kMsgOpenFailedHead[] = N_("Failed to open the selected adapter ");
constexpr char kMsgOpenFailedExplanation[] =
    N_("\nIt may be caused by one of the following situations:\n\n"
       "1. NDISHOOK.VxD or .sys wasn't in the same directory with EXE\n    program.\n"
       "2. The adapter driver installed in NDIS2.0 or ODI driver.\n"
       "3. You are trying to install NT diskette in win95.\n"
       "4. The previously selected PCMCIA adapter has been removed.\n"
       "5. The adapter driver does not provide support for the type of\n"
       "    access being attempted.");
constexpr char kMsgOpenRegistryFail[] = N_("Open Registry Fail !");
constexpr char kMsgOpenEventFail[] = N_("Open Event Fail !");
constexpr char kMsgStartReceptionFail[] = N_("Start Reception Fail !");
constexpr char kMsgOsNotSupported[] = N_("Operation System Not Support ! ");

// The start-up message for a walk's result code, or nullopt for none (0 and unknown codes).
std::optional<std::string> StartupMessage(int code);

struct StartupOutcome {
  int code = kBindOk;                  // the walk's code; kBindOk when no walk ran
  bool walked = false;                 // a family was recognised and its walk ran
  std::optional<std::string> message;  // to show, once, in an OK box
  bool exitProcess = false;            // end the process after the message
  int exitStatus = 0;
  std::string driverError;  // the driver's text when an open failed (code 2), for stderr
  // The interface of the adapter that did not open (code 2); empty when the walk's test
  // opens failed and none was chosen.
  std::string interfaceName;
};

// The start-up routine: the family test (which itself shows "Get OSVersionInfo Fail" when
// the version cannot be read), the matching walk, and what follows from its code. An
// unrecognised family runs no walk and goes on without an adapter.
StartupOutcome RunStartupBinding(PacketPort& port, const AdapterChooser& choose,
                                 Registry& reg = Registry::Current());

// Shows the outcome's message through the user prompt and writes the driver's text, if
// any, on standard error. Returns outcome.exitProcess.
bool ReportStartup(const StartupOutcome& outcome);

// What a failed binding adds to its start-up message: the same reason in both programs.
enum class BindReason {
  kNone,        // nothing (codes 3 to 5, or a failed open without the driver's text)
  kNoAdapter,   // code 1: the list of Ethernet interfaces was empty
  kNotInGroup,  // code 2, the opener refused: the user is not in the group quorvel
  kPermission,  // code 2, the open refused for want of permission (the opener's capability)
  kDriver,      // code 2 for any other reason, which the driver's text gives
};

// True when the driver's text says the open was refused for want of permission.
bool IsPermissionError(const std::string& driverText);

// The reason for a binding's result `code`, given the driver's text of the failed open.
BindReason BindFailureReason(int code, const std::string& driverText);

// The file the permission to open adapters is granted to: the opener of packet sockets
// where the system has one (wire_opener.h), else the running program's file; `fallback`
// when the system does not say.
std::string GrantedProgramPath(const std::string& fallback);

// The one command that gives the file at `path` to the group quorvel, keeps it from everyone
// else, and only then grants it cap_net_raw, so that the capability is never there without
// the group's limits (the group made first where it is missing). The path is quoted for the
// shell whatever it holds.
std::string GrantCommand(const std::string& path);

}  // namespace qv
