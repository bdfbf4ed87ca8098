// The texts the find-and-upgrade command and the device list show the user, shared by the
// application's message boxes and the command-line tool's output.
#pragma once

#include "platform/i18n.h"

namespace qv {

constexpr const char* kMsgUpgradeSucceeded = N_("Aggiornamento riuscito !");
constexpr const char* kMsgResendFailed = N_("Aggiornamento Fallito !");
constexpr const char* kMsgUpgradeFailed =
    N_("Aggiornamento fallito, prego verificare\n1.  Alimentazione  o\n2.  Cavo Ethernet\n"
       "Aggiornamento non completato, riprovare.");
constexpr const char* kMsgOlderVersion =
    N_("La versione di aggiornamento \u00e8 pi\u00f9 vecchia dell'attuale.\nDo you really want to "
       "upgrade ?");

constexpr const char* kMsgAccessTargetError = N_("Access Target Error!");
constexpr const char* kMsgFileAccessError = N_("File Access Error !");
constexpr const char* kMsgHwTypesMismatch = N_("H/W Types Mismatch!");
constexpr const char* kMsgTargetNotSelected = N_("Target Not Selected !");
constexpr const char* kMsgBroadcastError = N_("Broadcast Error !");
constexpr const char* kMsgCatalogNotFound = N_("Bin.id File Not Found !!!");
// The upgrade version shown when no image suits the device.
constexpr const char* kMsgNoImage = N_("None");

}  // namespace qv
