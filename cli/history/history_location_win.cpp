/*
 * Supplies the Windows wording, where %% keeps the variable's percent signs from reading as a
 * placeholder.
 */
#include "cli/history/history_location.h"
#include "platform/i18n.h"

namespace qv::cli {

const char* HistoryLocationHelp() {
  return N_(
      "The history is the file %%LOCALAPPDATA%%\\quorvel\\history.jsonl, one JSON line per\n"
      "session; here: %s\n");
}

}  // namespace qv::cli
