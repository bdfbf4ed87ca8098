// The texts of the segment window: its caption, columns and buttons, and the line each row
// ends with. Italian, like the rest of the windows.
#pragma once

#include <string>
#include <vector>

#include "platform/i18n.h"
#include "workflow/segment_upgrade.h"

namespace qv {

constexpr char kSegmentTitle[] = N_("Dispositivi del segmento di rete");
constexpr char kSegmentColUpgrade[] = N_("Aggiorna");
constexpr char kSegmentColName[] = N_("Nome Dispositivo");
constexpr char kSegmentColMac[] = N_("Indirizzo MAC");
constexpr char kSegmentColCurrent[] = N_("Versione attuale");
constexpr char kSegmentColImage[] = N_("Immagine");
constexpr char kSegmentColImageVersion[] = N_("Aggiornamento");
constexpr char kSegmentColWarning[] = N_("Avviso");
constexpr char kSegmentColProgress[] = N_("Avanzamento");
constexpr char kSegmentColStatus[] = N_("Stato");
constexpr char kSegmentUpgrade[] = N_("&Aggiorna");
constexpr char kSegmentFiles[] = N_("&Files");
constexpr char kSegmentClose[] = N_("&Chiudi");
// The warning mark of a row whose image is older than what the device runs.
constexpr char kOlderMark[] = N_("\u26a0 pi\u00f9 vecchia");

// What a row shows once its session has ended: the version read back ("ZK000010: 0105 ->
// 0201", or why it is not confirmed), or the message the session ended with and where and
// why it stopped, then the half-written mark when the device may hold part of the image;
// one line. Before a run: the mark for a device the history left half-written, else empty.
std::string RowOutcomeText(const SegmentRow& row);

// The line a run ends with: how many of the rows that ran were upgraded and how many
// failed ("3 aggiornati, 1 fallito"), in the user's language.
std::string SegmentSummaryText(const std::vector<SegmentRow>& rows);

}  // namespace qv
