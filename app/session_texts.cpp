#include "app/session_texts.h"

#include "workflow/messages.h"

namespace qv {

std::string QuitHeldLine(const std::string& device) {
  return "Scrittura di " + device +
         " in corso: il programma si chiuder\u00e0 al termine dell'aggiornamento.";
}

std::string CloseHeldLine(const std::string& device) {
  return "Scrittura di " + device +
         " in corso: la finestra si chiuder\u00e0 al termine dell'aggiornamento.";
}

std::string LinkDownLine(const std::string& iface) {
  return "Collegamento assente su " + iface + ": l'aggiornamento attende che ritorni.";
}

std::string ReadingVersionText(const std::string& device) {
  return "Lettura della versione di " + device + "...";
}

std::string HistoryNotWrittenText(const std::string& why) {
  return "Cronologia degli aggiornamenti non scritta: " + why;
}

std::string SignalNoticeLine(const std::string& device, bool writing) {
  if (writing) {
    return "quorvel: " + device +
           " is being written; the program will close when the upgrade ends (two more "
           "signals within 5 s abandon it)\n";
  }
  return "quorvel: the program will close when the exchange with the devices ends (two more "
         "signals within 5 s end it at once)\n";
}

std::string SignalAbandonLine(const std::string& device, bool writing) {
  if (writing) {
    return "quorvel: upgrade abandoned; " + device +
           " is left half-written and must be upgraded again\n";
  }
  return "quorvel: ended at once; no device was being written\n";
}

ReadBackBox JudgeReadBackBox(const std::string& device, const std::string& before,
                             const std::string& image, const std::optional<std::string>& after) {
  ReadBackBox box;
  if (!after) {
    box.text = std::string(kMsgUpgradeSucceeded) + "\n" + device +
               " non ha risposto dopo il riavvio: la nuova versione " + image +
               " non \u00e8 confermata.";
    box.icon = PromptIcon::kExclamation;
    return box;
  }
  const std::string line = device + ": " + before + " -> " + *after;
  if (*after == image) {
    box.text = std::string(kMsgUpgradeSucceeded) + "\n" + line;
    box.confirmed = true;
    return box;
  }
  box.text = "Attenzione: dopo il riavvio " + device + " esegue la versione " + *after +
             ", non la " + image + " dell'immagine.\n" + line;
  box.icon = PromptIcon::kExclamation;
  return box;
}

}  // namespace qv
