#include "workflow/upgrade_busy.h"

namespace qv {

bool upgradeBusy = false;

}  // namespace qv
