// The texts the find-and-upgrade command and the device list show the user, shared by the
// application's message boxes and the command-line tool's output.
#pragma once

namespace qv {

constexpr const char* kMsgUpgradeSucceeded = "Aggiornamento riuscito !";
constexpr const char* kMsgResendFailed = "Aggiornamento Fallito !";
constexpr const char* kMsgUpgradeFailed =
    "Aggiornamento fallito, prego verificare\n1.  Alimentazione  o\n2.  Cavo Ethernet\n"
    "Aggiornamento non completato, riprovare.";
constexpr const char* kMsgOlderVersion =
    "La versione di aggiornamento \u00e8 pi\u00f9 vecchia dell'attuale.\nDo you really want to "
    "upgrade ?";

constexpr const char* kMsgAccessTargetError = "Access Target Error!";
constexpr const char* kMsgFileAccessError = "File Access Error !";
constexpr const char* kMsgHwTypesMismatch = "H/W Types Mismatch!";
constexpr const char* kMsgTargetNotSelected = "Target Not Selected !";
constexpr const char* kMsgBroadcastError = "Broadcast Error !";
constexpr const char* kMsgCatalogNotFound = "Bin.id File Not Found !!!";
// The upgrade version shown when no image suits the device.
constexpr const char* kMsgNoImage = "None";

}  // namespace qv
