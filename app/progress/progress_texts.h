// What the progress window shows for the transfer engine's reports: its status text, its
// percentage text and its bar, as the window and the LAN window's rows apply them.
// Plain values, no window; on whichever thread holds them.
#pragma once

#include <string>

#include "protocol/upgrade_engine.h"

namespace qv {

// What the progress window shows: its status text, its percentage text and its bar.
struct ProgressWindowTexts {
  std::string status;
  std::string percent;
  int bar = 0;
};
// Updates `shown` for the report `p`: the start clears all three; each write after the
// first sets the bar and the percentage to PhasePercent, each verify after the first the
// bar to it and the percentage to one more; the other phases change only the status.
// False, with `shown` untouched, for a failure: the window keeps what it showed.
bool ApplyToWindow(const TransferProgress& p, ProgressWindowTexts& shown);

}  // namespace qv
