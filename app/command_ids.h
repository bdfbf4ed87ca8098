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

#include "platform/i18n.h"
#include "platform/user_prompt.h"
#include "platform/version.h"

class wxAcceleratorEntry;

namespace qv {

constexpr int kIdOffset = 0x4000;
constexpr int kIdFindDevices = 32777 - kIdOffset;
constexpr int kIdKeyWord = 32775 - kIdOffset;
// The whole LAN and the upgrade history, after the design's numbers.
constexpr int kIdLan = 32778 - kIdOffset;
constexpr int kIdHistory = 32779 - kIdOffset;
constexpr int kIdSaveUnused = 57603;
constexpr int kIdCopy = 57634, kIdPaste = 57637, kIdCut = 57635, kIdUndo = 57643;
constexpr int kIdNextPane = 57680, kIdPrevPane = 57681;
constexpr int kIdTimePane = 102;
// The menu's Exit, which carries wxID_EXIT's command: under its own number the toolkit adds
// no stock key (GTK's Ctrl+Q), which the design does not give it.
constexpr int kIdExitMenu = 32790 - kIdOffset;
constexpr int kTimerId = 4096;
constexpr int kTimerPeriodMs = 1000;

// The application's name is the caption of every message box.
constexpr const char* kAppName = kPromptCaption;
constexpr char kVendorName[] = "Local AppWizard-Generated Applications";
constexpr char kAppVersion[] = QV_VERSION;
constexpr char kFrameTitle[] = "Veltra Quorvel " QV_VERSION;
constexpr char kIdleText[] = N_("Pronto");
constexpr char kTimePaneInitialText[] = N_("Time");
// TRANSLATORS: descriptions and patterns alternate after each "|"; keep the patterns.
constexpr char kOpenFilter[] = N_("Quorvel Files (*.bin)|*.bin;*.BIN|All files (*.*)|*");
constexpr int kFileHistorySize = 3;

// Menu 128.
constexpr char kMenuFind[] = N_("&Trova");
constexpr char kMenuFindDevices[] = N_("&Trova dispositivi... \tCtrl+T");
// The items added to the menu take letters that its own items leave free.
constexpr char kMenuLan[] = N_("&Aggiorna segmento...\tCtrl+Shift+B");
constexpr char kMenuHistory[] = N_("&Cronologia...");
constexpr char kMenuExit[] = N_("E&sci");
constexpr char kMenuAbout[] = N_("&About");
constexpr char kMenuAboutItem[] = N_("&About Quorvel2...\tCtrl+A");

// Status prompts and tooltips (string table).
constexpr char kPromptFindDevices[] = N_("Trova dispositivi in rete");
constexpr char kTipFindDevices[] = N_("Trova dispositivi...");
constexpr char kPromptLan[] = N_("Trova e aggiorna tutti i dispositivi del segmento di rete");
constexpr char kPromptHistory[] = N_("Mostra la cronologia degli aggiornamenti");
constexpr char kPromptExit[] = N_("Esci dal programma");
constexpr char kTipExit[] = N_("Esci");
constexpr char kPromptAbout[] = N_("Visualizza le informazioni sul programma e la versione");
constexpr char kPromptNew[] = N_("Crea un nuovo documento");
constexpr char kPromptOpen[] = N_("Seleziona file BIN per l'aggiornamento");

struct AccelSpec {
  int flags;  // wxACCEL_*
  int key;    // 'A'.. or WXK_*
  int command;
};

// Accelerator table 128, in its order, with Ctrl+T beside Ctrl+B: the menu's caption
// promises it.
const std::vector<AccelSpec>& AcceleratorSpecs();

// One item of a menu: its command (0: a separator), label and status prompt (msgids).
struct MenuItemSpec {
  int command;
  const char* label;
  const char* prompt;
};
struct MenuSpec {
  const char* title;
  std::vector<MenuItemSpec> items;
};

// Menu 128, popup by popup, as the frame builds it.
const std::vector<MenuSpec>& MenuSpecs();

}  // namespace qv
