/*
 * Builds the sentences shown around a session. A text function looks its message up with Tx first
 * and lets FillIn put the device, adapter or reason in place of %s afterwards, so the catalogue is
 * asked for the fixed text, never the filled one. RecordedSessions instead merges two sources, the
 * history file and the store. Nothing is kept between calls, so they can come in any order.
 */
#include "app/session_texts.h"

#include "app/translation.h"
#include "platform/i18n.h"
#include "platform/packet_driver.h"
#include "sim/virtual_wire.h"
#include "workflow/messages.h"
#include "workflow/stop_words.h"

namespace qv {

std::string StopReasonText(const SessionStop& stop) { return StopWhereAndWhy(stop).shown; }

std::vector<HistoryEntry> RecordedSessions(const HistoryWriter* history, const PacketPort& port,
                                           const DeviceStore* store) {
  std::vector<HistoryEntry> sessions;
  HistoryFile file;
  std::string error;
  // With no writer, an empty path or a file that fails to read, `sessions` stays empty and `error`
  // is dropped: the caller cannot tell a failed read from an empty history.
  if (history != nullptr && !history->Path().empty() && ReadHistory(history->Path(), file, error)) {
    sessions =
        SessionsOfWire(HistorySessions(file.entries),
                       InterfaceNameFromAdapterName(port.AdapterName()), VirtualWire::kAdapterName);
  }
  // The store's sessions are merged in even when the history gave none, so a known device still
  // counts after its history is lost.
  if (store == nullptr) return sessions;
  return WithStoreSessions(store->Sessions(), sessions);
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

std::string StoreNotWrittenText(const std::string& why) {
  return FillIn(Tx("Registro dei dispositivi di questo PC non scritto: %s"), {why});
}

std::string StoreRefusedText(const std::string& why) {
  return FillIn(Tx("Il registro dei dispositivi di questo PC non pu\u00f2 essere scritto (%s): "
                   "l'aggiornamento non \u00e8 partito, perch\u00e9 un dispositivo lasciato "
                   "scritto a met\u00e0 verrebbe dimenticato."),
                {why});
}

std::string NoStoreText(const std::string& why) {
  return FillIn(Tx("Nessun registro dei dispositivi di questo PC ti \u00e8 accessibile (%s): "
                   "decide la tua cronologia degli aggiornamenti."),
                {why});
}

// `device` is used only when `writing`; otherwise it may be empty. The program's prefix and the
// line's end stay outside the message ids, so a translation cannot lose them.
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
  // No answer is not a failed upgrade: the text still opens with the success message, but
  // `confirmed` stays false and the icon warns.
  if (!after) {
    box.text = Tx(kMsgUpgradeSucceeded) + "\n" +
               FillIn(Tx("%s non ha risposto dopo il riavvio: la nuova versione %s non \u00e8 "
                         "confermata."),
                      {device, image});
    box.icon = PromptIcon::kExclamation;
    return box;
  }
  const std::string line = device + ": " + before + " -> " + *after;
  // The versions are compared as exact text, so "1.2" and "1.20" differ. From "1.0" with image
  // "1.1", an answer of "1.1" confirms and keeps the information icon.
  if (*after == image) {
    box.text = Tx(kMsgUpgradeSucceeded) + "\n" + line;
    box.confirmed = true;
    return box;
  }
  // The same upgrade answering "1.0" lands here: the warning names 1.0 as running and 1.1 as the
  // image's, `line` shows "1.0 -> 1.0", and `confirmed` stays false.
  box.text = FillIn(Tx("Attenzione: dopo il riavvio %s esegue la versione %s, non la %s "
                       "dell'immagine."),
                    {device, *after, image}) +
             "\n" + line;
  box.icon = PromptIcon::kExclamation;
  return box;
}

}  // namespace qv
