// No shared record on Windows: each user's history is the record.
#include "platform/store_folder.h"

namespace qv {

StoreState OpenStoreFolder(const std::string& /*dir*/, bool /*make*/, const std::string& /*group*/,
                           std::string& why) {
  why.clear();
  return StoreState::kUnreachable;
}

std::string StoreFolderPath() { return ""; }

bool MayMakeStoreFolder() { return false; }

}  // namespace qv
