// Reading quorvel-cli's JSON in tests: nlohmann-json, with a failed parse as nullopt.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace qv::test {

using Json = nlohmann::json;

// The one document in `text` (surrounding blanks and a line end allowed), or nullopt.
inline std::optional<Json> ParseJson(const std::string& text) {
  Json doc = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

}  // namespace qv::test
