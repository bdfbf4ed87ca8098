#include "app/upgrade_app.h"

#include <wx/cmdline.h>
#include <wx/config.h>

#include <iostream>

#include "app/command_ids.h"
#include "app/doc_manager.h"
#include "app/main_frame.h"
#include "app/resources.h"
#include "app/settings_store.h"
#include "app/shell.h"
#include "app/translation.h"
#include "app/upgrade_view.h"
#include "app/wx_user_prompt.h"
#include "platform/clock.h"
#include "platform/device_lock.h"
#include "platform/i18n.h"
#include "platform/packet_driver_pcap.h"
#include "platform/registry.h"
#include "sim/demo_setup.h"

namespace qv {

CUpgradeApp::CUpgradeApp() = default;
CUpgradeApp::~CUpgradeApp() = default;

bool CUpgradeApp::OnInit() {
  // The user's locale decides the clock's format and the windows' language.
  StartAppTranslations(CatalogueDirNearProgram());
  SetVendorName(kVendorName);
  SetAppName(kAppName);
  SetAppDisplayName(kAppName);
  wxConfigBase::Set(MakeSettingsStore(kAppName, kVendorName).release());
  if (!LoadResources()) return false;
  m_prompt = std::make_unique<WxUserPrompt>();
  UserPrompt::Install(m_prompt.get());

  std::string path;
  bool demo = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg(wxString(argv[i]).utf8_str());
    if (arg == "--demo") {
      demo = true;
    } else if (path.empty()) {
      path = arg;
    }
  }
  // The process's clock, handed to everything that keeps time from here on.
  Clock& clock = Clock::Current();
  ViewSetup setup;
  setup.clock = &clock;
  if (demo) {
    // No privileges and no network: the adapter list holds the virtual wire alone.
    if (!PrepareDemoDirectory("", "quorvel", std::cerr)) return false;
    // Its own record: its devices share real devices' addresses.
    setup.historyPath = DemoHistoryPath();
    m_demo = std::make_unique<DemoWire>(clock);
    m_demoRegistry = std::make_unique<DemoRegistry>();
    setup.driver = &m_demo->wire();
    setup.registry = m_demoRegistry.get();
    m_demoLocks = MakeProcessDeviceLocks();
    DeviceLocks::Install(m_demoLocks.get());
  } else {
    // The GUI thread pumps the capture itself: no reader thread woken for every frame.
    m_driver = MakePcapPacketDriver({.readerThread = false});
    setup.driver = m_driver.get();
  }
  ShellParts shell = CreateShell(path, setup);
  m_docManager = shell.docManager;
  if (shell.frame == nullptr) return false;
  SetTopWindow(shell.frame);
  shell.frame->Show(true);
  return true;
}

void CUpgradeApp::ExitMainLoop() {
  CUpgradeView* view = m_docManager ? m_docManager->View() : nullptr;
  if (view && view->DeferQuit()) return;
  wxApp::ExitMainLoop();
}

int CUpgradeApp::OnExit() {
  if (m_docManager) {
    if (wxConfigBase* config = wxConfigBase::Get()) m_docManager->FileHistorySave(*config);
    delete m_docManager;
    m_docManager = nullptr;
  }
  if (m_demoLocks) DeviceLocks::Install(nullptr);
  UserPrompt::Install(nullptr);
  return wxApp::OnExit();
}

}  // namespace qv
