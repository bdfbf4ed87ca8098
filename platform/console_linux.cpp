#include "platform/console.h"

namespace qv {

// A program here writes wherever it was started from.
void ReachStartingConsole() {}

}  // namespace qv
