// The texts of the LAN window: its caption, columns and buttons, and the line each row
// ends with. Italian, like the rest of the windows.
#pragma once

#include <string>
#include <vector>

#include "platform/i18n.h"
#include "workflow/lan_upgrade.h"

namespace qv {

constexpr char kLanTitle[] = N_("Dispositivi del segmento di rete");
constexpr char kLanColUpgrade[] = N_("Aggiorna");
constexpr char kLanColName[] = N_("Nome Dispositivo");
constexpr char kLanColCurrent[] = N_("Versione attuale");
constexpr char kLanColImage[] = N_("Immagine");
constexpr char kLanColImageVersion[] = N_("Aggiornamento");
constexpr char kLanColWarning[] = N_("Avviso");
constexpr char kLanColProgress[] = N_("Avanzamento");
constexpr char kLanColStatus[] = N_("Stato");
constexpr char kLanUpgrade[] = N_("&Aggiorna");
constexpr char kLanFiles[] = N_("&Files");
constexpr char kLanClose[] = N_("&Chiudi");
// The warning mark of a row whose image is older than what the device runs.
constexpr char kOlderMark[] = N_("\u26a0 pi\u00f9 vecchia");

// The line under the list after a close asked during a run: the window stays, with its
// rows' outcomes and the run's sum, until it is closed after the run.
constexpr char kLanCloseHeld[] =
    N_("Scrittura di %s in corso: la finestra si potr\u00e0 chiudere al termine "
       "dell'aggiornamento.");

// What a row shows once its session has ended: the version read back ("ZK000010: 0105 ->
// 0201", or why it is not confirmed), or the message the session ended with and where and
// why it stopped, then the half-written mark when the device may hold part of the image;
// one line. Before a run: the mark for a device the history left half-written, else empty.
std::string RowOutcomeText(const LanRow& row);

// The line a run ends with: how many of the rows that ran were upgraded and how many
// failed ("3 aggiornati, 1 fallito"), in the user's language.
std::string LanSummaryText(const std::vector<LanRow>& rows);

}  // namespace qv
