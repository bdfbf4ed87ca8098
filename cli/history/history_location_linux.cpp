/*
 * Supplies the Linux wording of the location paragraph, marked for translation here and translated
 * by HelpText, which fills the %s.
 */
#include "cli/history/history_location.h"
#include "platform/i18n.h"

namespace qv::cli {

const char* HistoryLocationHelp() {
  return N_(
      "The history is the file $XDG_STATE_HOME/quorvel/history.jsonl\n"
      "(~/.local/state/quorvel/history.jsonl when XDG_STATE_HOME is unset), one JSON line\n"
      "per session; here: %s\n");
}

}  // namespace qv::cli
