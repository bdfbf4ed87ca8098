// The start-up box of a failed binding, as the view's constructor shows it: the design's
// message first and unchanged, then the reason in Italian, in one box before the process
// ends.
#include "app/startup_reason.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/upgrade_view.h"
#include "platform/os_version.h"
#include "platform/registry.h"
#include "platform/wire_opener.h"
#include "tests/support/fake_packet_driver.h"
#include "tests/support/faulty_events.h"
#include "tests/support/scripted_prompt.h"

namespace qv {
namespace {

TEST(StartupBoxTest, TheDesignsMessageComesFirstThenTheReason) {
  // The capability is the opener's, wherever the program would look for it; a system whose
  // raw frames need none (Windows) has no such reasons to give.
  const std::string opener = WireOpenerPath();
  struct Case {
    const char* name;
    const char* card;       // the one network card, nullptr for none
    const char* openError;  // the driver's text of a refused open, nullptr when it opens
    bool eventFails;
    int code;
    std::string added;  // after the design's message
  };
  const Case cases[] = {
      {"permission refused", "eth0",
       "eth0: You don't have permission to perform this capture on that device "
       "(socket: Operation not permitted)",
       false, kBindOpenFailed,
       "\n\nMotivo: manca il permesso di aprire la scheda di rete eth0.\n"
       "Per concederlo al programma:\n"
       "    " +
           GrantCommand(opener) +
           "\noppure, dove il pacchetto è installato, entrare nel gruppo quorvel e accedere "
           "di nuovo:\n"
           "    sudo adduser UTENTE quorvel"},
      {"not in the group", "eth0",
       "eth0: not allowed to run the opener /usr/libexec/quorvel/quorvel-wire (Permission "
       "denied)",
       false, kBindOpenFailed,
       "\n\nMotivo: i frame grezzi richiedono il gruppo quorvel:\n"
       "    sudo adduser UTENTE quorvel\n"
       "e poi accedere di nuovo."},
      {"no such device", "lab9", "lab9: No such device exists (SIOCGIFHWADDR: No such device)",
       false, kBindOpenFailed,
       "\n\nMotivo: lab9: No such device exists (SIOCGIFHWADDR: No such device)"},
      {"not an Ethernet interface", "tun0", "tun0: not an Ethernet interface", false,
       kBindOpenFailed, "\n\nMotivo: tun0: not an Ethernet interface"},
      {"no adapter", nullptr, nullptr, false, kBindNoAdapter,
       "\n\nMotivo: nessuna scheda Ethernet trovata su questo PC (l'elenco delle interfacce "
       "Ethernet è vuoto)."},
      {"request event fails", "eth0", nullptr, true, kBindEventFailed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (opener.empty() && c.added.find("quorvel") != std::string::npos) continue;
    FakePacketDriver driver;
    MemoryRegistry registry;
    FaultyEvents events;
    ScriptedPrompt prompt;
    ScopedPacketDriver installDriver(&driver);
    ScopedRegistry installRegistry(&registry);
    ScopedEventSystem installEvents(&events);
    ScopedUserPrompt installPrompt(&prompt);
    ScopedPlatformId nt(kPlatformWinNT);
    registry.AddKey(kNetworkCardsKey);
    if (c.card) {
      registry.SetText(std::string(kNetworkCardsKey) + "\\0", "ServiceName", c.card);
      registry.SetText(std::string(kNetworkCardsKey) + "\\0", "Description", "Card");
    }
    if (c.openError) driver.FailOpen(std::string(kDevicePrefix) + c.card, c.openError);
    if (c.eventFails) events.FailNextCreate();
    std::vector<int> exits;
    ViewSetup setup;
    setup.exit = [&exits](int status) { exits.push_back(status); };
    int code = -1;
    {
      CUpgradeView view(setup);
      code = view.Startup().code;
    }
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(prompt.Texts(), (std::vector<std::string>{*StartupMessage(c.code) + c.added}));
    EXPECT_EQ(exits, (std::vector<int>{0}));
  }
}

}  // namespace
}  // namespace qv
