// The application: start-up and shut-down of the shell. GUI thread only.
#pragma once

#include <wx/app.h>

#include <memory>

namespace qv {

class CUpgradeDocManager;
class DemoRegistry;
class DemoWire;
class DeviceLocks;
class PacketDriver;
class WxUserPrompt;

class CUpgradeApp : public wxApp {
 public:
  CUpgradeApp();
  ~CUpgradeApp() override;
  bool OnInit() override;
  int OnExit() override;
  // A quit request that arrives while the find-and-upgrade command runs is deferred until the
  // command has ended.
  void ExitMainLoop() override;

 private:
  CUpgradeDocManager* m_docManager = nullptr;
  std::unique_ptr<PacketDriver> m_driver;
  std::unique_ptr<WxUserPrompt> m_prompt;
  // --demo: the virtual wire with emulated devices in place of the host's adapters.
  std::unique_ptr<DemoWire> m_demo;
  std::unique_ptr<DemoRegistry> m_demoRegistry;
  // --demo: the emulated devices are this process's alone.
  std::unique_ptr<DeviceLocks> m_demoLocks;
};

}  // namespace qv
