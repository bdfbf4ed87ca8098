// The shell's command ids, accelerator table and texts.
//
// The program's own commands are find devices (resource number 32777) and key word (32775);
// menus and toolbars take ids below 0x7FFF only, so they run under their numbers less
// 0x4000. The framework's commands use the class library's stock ids, so that the document manager
// and the dialogs route them: New, Open, About and Exit. The edit and pane keys reach ids
// that nothing handles, as before; Save reaches one too, since the document stores nothing
// and must never overwrite a file.
#pragma once

#include <wx/defs.h>

#include <vector>

#include "platform/user_prompt.h"

class wxAcceleratorEntry;

namespace qv {

constexpr int kIdOffset = 0x4000;
constexpr int kIdFindDevices = 32777 - kIdOffset;
constexpr int kIdKeyWord = 32775 - kIdOffset;
// The whole segment and the upgrade history, after the design's numbers.
constexpr int kIdSegment = 32778 - kIdOffset;
constexpr int kIdHistory = 32779 - kIdOffset;
constexpr int kIdSaveUnused = 57603;
constexpr int kIdCopy = 57634, kIdPaste = 57637, kIdCut = 57635, kIdUndo = 57643;
constexpr int kIdNextPane = 57680, kIdPrevPane = 57681;
constexpr int kIdTimePane = 102;
constexpr int kTimerId = 4096;
constexpr int kTimerPeriodMs = 1000;

// The application's name is the caption of every message box.
constexpr const char* kAppName = kPromptCaption;
constexpr char kVendorName[] = "Local AppWizard-Generated Applications";
constexpr char kAppVersion[] = "2.02";
constexpr char kFrameTitle[] = "Veltra Quorvel 2.02";
constexpr char kIdleText[] = "Pronto";
constexpr char kTimePaneInitialText[] = "Time";
constexpr char kOpenFilter[] = "Quorvel Files (*.bin)|*.bin;*.BIN|All files (*.*)|*";
constexpr int kFileHistorySize = 3;

// Menu 128.
constexpr char kMenuFind[] = "&Trova";
constexpr char kMenuFindDevices[] = "&Trova dispositivi... \tCtrl+T";
constexpr char kMenuSegment[] = "Aggiorna &segmento...\tCtrl+Shift+B";
constexpr char kMenuHistory[] = "&Cronologia...";
constexpr char kMenuExit[] = "E&sci";
constexpr char kMenuAbout[] = "&About";
constexpr char kMenuAboutItem[] = "&About Quorvel2...\tCtrl+A";

// Status prompts and tooltips (string table).
constexpr char kPromptFindDevices[] = "Trova dispositivi in rete";
constexpr char kTipFindDevices[] = "Trova dispositivi...";
constexpr char kPromptSegment[] = "Trova e aggiorna tutti i dispositivi del segmento di rete";
constexpr char kPromptHistory[] = "Mostra la cronologia degli aggiornamenti";
constexpr char kPromptExit[] = "Esci dal programma";
constexpr char kTipExit[] = "Esci";
constexpr char kPromptAbout[] = "Visualizza le informazioni sul programma e la versione";
constexpr char kPromptNew[] = "Crea un nuovo documento";
constexpr char kPromptOpen[] = "Seleziona file BIN per l'aggiornamento";

struct AccelSpec {
  int flags;  // wxACCEL_*
  int key;    // 'A'.. or WXK_*
  int command;
};

// Accelerator table 128, in its order.
const std::vector<AccelSpec>& AcceleratorSpecs();

}  // namespace qv
