#include "app/startup_reason.h"

#include "app/translation.h"
#include "platform/i18n.h"
#include "platform/packet_driver_pcap.h"

namespace qv {
namespace {

std::string AddUserCommand() {
  // TRANSLATORS: the word that stands for the user's login name.
  return "sudo adduser " + Tx("UTENTE") + " quorvel";
}

// The lines added after the message, or "" when the outcome's code adds none.
std::string ReasonText(const StartupOutcome& outcome, const std::string& binaryPath) {
  switch (BindFailureReason(outcome.code, outcome.driverError)) {
    case BindReason::kNoAdapter:
      return Tx(
          "Motivo: nessuna scheda Ethernet trovata su questo PC (l'elenco delle "
          "interfacce Ethernet \u00e8 vuoto).");
    case BindReason::kPermission: {
      const std::string adapter = outcome.interfaceName.empty() ? "" : " " + outcome.interfaceName;
      // Each command alone on its line, indented as the explanation's continuations, so that
      // the box does not break it between words and it can be copied whole.
      return FillIn(Tx("Motivo: manca il permesso di aprire la scheda di rete%s.\n"
                       "Per concederlo al programma:\n"
                       "    %s\n"
                       "oppure, dove il pacchetto \u00e8 installato, entrare nel gruppo quorvel "
                       "e accedere di nuovo:\n"
                       "    %s"),
                    {adapter, GrantCommand(binaryPath), AddUserCommand()});
    }
    case BindReason::kNotInGroup:
      return FillIn(Tx("Motivo: i frame grezzi richiedono il gruppo quorvel:\n"
                       "    %s\n"
                       "e poi accedere di nuovo."),
                    {AddUserCommand()});
    case BindReason::kDriver:
      // The driver's text already begins with the interface's name.
      return FillIn(Tx("Motivo: %s"), {DriverTextShown(outcome.driverError)});
    case BindReason::kNone:
      break;
  }
  return "";
}

}  // namespace

std::optional<std::string> StartupBoxText(const StartupOutcome& outcome,
                                          const std::string& binaryPath) {
  if (!outcome.message) return std::nullopt;
  // The message in the user's language: the open failure's two pieces each on their own.
  const std::string message = outcome.code == kBindOpenFailed
                                  ? Tx(kMsgOpenFailedHead) + Tx(kMsgOpenFailedExplanation)
                                  : Tx(outcome.message->c_str());
  const std::string reason = ReasonText(outcome, binaryPath);
  if (reason.empty()) return message;
  return message + "\n\n" + reason;
}

}  // namespace qv
