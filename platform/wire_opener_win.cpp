#include "platform/wire_opener.h"

namespace qv {

// Npcap decides who may open an adapter: there is no opener to run.
std::string WireOpenerPath() { return ""; }

}  // namespace qv
