#include "app/session_texts.h"

#include "app/translation.h"
#include "platform/i18n.h"
#include "workflow/messages.h"

namespace qv {

std::string StopReasonText(const std::optional<std::string>& phase, std::optional<uint32_t> block,
                           const std::optional<std::string>& cause, int status) {
  if (!phase && !cause) return "";
  std::string where;
  const std::string b = block ? std::to_string(*block) : "?";
  if (phase == "write") {
    where = FillIn(Tx(N_("scrittura del blocco %s")), {b});
  } else if (phase == "verify") {
    where = FillIn(Tx(N_("verifica del blocco %s")), {b});
  } else if (phase == "reset") {
    where = Tx(N_("reset"));
  } else {
    where = Tx(N_("avvio"));
  }
  std::string why;
  if (cause == "refused") {
    why = phase == "reset"
              ? Tx(N_("rifiutato dal dispositivo"))
              : FillIn(Tx(N_("rifiutato dal dispositivo (stato %s)")), {std::to_string(status)});
  } else if (cause == "no-answer") {
    why = Tx(N_("il dispositivo non risponde"));
  } else if (cause == "resend-failed") {
    why = Tx(N_("frame non rispedito"));
  } else if (cause == "image-unreadable") {
    why = Tx(N_("immagine non leggibile"));
  } else if (cause == "adapter-gone") {
    why = Tx(N_("scheda di rete scomparsa"));
  }
  return why.empty() ? where : where + ": " + why;
}

std::vector<HistoryEntry> RecordedSessions(const HistoryWriter* history) {
  if (history == nullptr || history->Path().empty()) return {};
  HistoryFile file;
  std::string error;
  if (!ReadHistory(history->Path(), file, error)) return {};
  return HistorySessions(file.entries);
}

std::string QuitDeferredLine(const std::string& device) {
  return FillIn(Tx("Scrittura di %s in corso: il programma si chiuder\u00e0 al termine "
                   "dell'aggiornamento."),
                {device});
}

std::string CloseDeferredLine(const std::string& device) {
  return FillIn(Tx("Scrittura di %s in corso: la finestra si chiuder\u00e0 al termine "
                   "dell'aggiornamento."),
                {device});
}

std::string LinkDownLine(const std::string& iface) {
  return FillIn(Tx("Collegamento assente su %s: l'aggiornamento attende che ritorni."), {iface});
}

std::string ReadingVersionText(const std::string& device) {
  return FillIn(Tx("Lettura della versione di %s..."), {device});
}

std::string HistoryNotWrittenText(const std::string& why) {
  return FillIn(Tx("Cronologia degli aggiornamenti non scritta: %s"), {why});
}

std::string SignalNoticeLine(const std::string& device, bool writing) {
  if (writing) {
    return "quorvel: " +
           FillIn(Tx("%s is being written; the program will close when the upgrade ends (two "
                     "more signals within 5 s abandon it)"),
                  {device}) +
           "\n";
  }
  return "quorvel: " +
         Tx("the program will close when the exchange with the devices ends (two more signals "
            "within 5 s end it at once)") +
         "\n";
}

std::string SignalAbandonLine(const std::string& device, bool writing) {
  if (writing) {
    return "quorvel: " +
           FillIn(Tx("upgrade abandoned; %s is left half-written and must be upgraded again"),
                  {device}) +
           "\n";
  }
  return "quorvel: " + Tx("ended at once; no device was being written") + "\n";
}

ReadBackBox JudgeReadBackBox(const std::string& device, const std::string& before,
                             const std::string& image, const std::optional<std::string>& after) {
  ReadBackBox box;
  if (!after) {
    box.text = Tx(kMsgUpgradeSucceeded) + "\n" +
               FillIn(Tx("%s non ha risposto dopo il riavvio: la nuova versione %s non \u00e8 "
                         "confermata."),
                      {device, image});
    box.icon = PromptIcon::kExclamation;
    return box;
  }
  const std::string line = device + ": " + before + " -> " + *after;
  if (*after == image) {
    box.text = Tx(kMsgUpgradeSucceeded) + "\n" + line;
    box.confirmed = true;
    return box;
  }
  box.text = FillIn(Tx("Attenzione: dopo il riavvio %s esegue la versione %s, non la %s "
                       "dell'immagine."),
                    {device, *after, image}) +
             "\n" + line;
  box.icon = PromptIcon::kExclamation;
  return box;
}

}  // namespace qv
