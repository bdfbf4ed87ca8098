// No shared record on Windows: each user's history is the record.
#include "platform/store_folder.h"

namespace qv {

StoreState OpenStoreFolder(const std::string& /*dir*/, bool /*make*/, const std::string& /*group*/,
                           std::string& why) {
  why.clear();
  return StoreState::kUnreachable;
}

std::optional<std::string> ReadStoreFile(const std::string& dir, const std::string& name,
                                         size_t /*limit*/, std::string& why) {
  why = dir + "\\" + name + ": no record on Windows";
  return std::nullopt;
}

bool StoreFolderTakes(const std::string& dir, size_t /*bytes*/, std::string& why) {
  why = dir + ": no record on Windows";
  return false;
}

std::string StoreFolderPath() { return ""; }

bool MayMakeStoreFolder() { return false; }

}  // namespace qv
