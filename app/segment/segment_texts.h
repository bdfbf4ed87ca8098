// The texts of the segment window: its caption, columns and buttons, and the line each row
// ends with. Italian, like the rest of the windows.
#pragma once

#include <string>

#include "workflow/segment_upgrade.h"

namespace qv {

constexpr char kSegmentTitle[] = "Dispositivi del segmento di rete";
constexpr char kSegmentColUpgrade[] = "Aggiorna";
constexpr char kSegmentColName[] = "Nome Dispositivo";
constexpr char kSegmentColMac[] = "Indirizzo MAC";
constexpr char kSegmentColCurrent[] = "Versione attuale";
constexpr char kSegmentColImage[] = "Immagine";
constexpr char kSegmentColImageVersion[] = "Aggiornamento";
constexpr char kSegmentColWarning[] = "Avviso";
constexpr char kSegmentColProgress[] = "Avanzamento";
constexpr char kSegmentColStatus[] = "Stato";
constexpr char kSegmentUpgrade[] = "Aggiorna";
constexpr char kSegmentFiles[] = "&Files";
constexpr char kSegmentClose[] = "&Chiudi";
// The warning mark of a row whose image is older than what the device runs.
constexpr char kOlderMark[] = "\u26a0 pi\u00f9 vecchia";

// What a row shows once its session has ended: the version read back ("ZK000010: 0105 ->
// 0201", or why it is not confirmed), or the message the session ended with; one line.
// Empty for a row that did not run.
std::string RowOutcomeText(const SegmentRow& row);

}  // namespace qv
