/*
 * Holds one constexpr array of getters that both the listing and the case-sensitive lookup by name
 * walk, so a command left out of it is reachable through neither.
 */
#include "cli/command.h"

namespace qv::cli {
namespace {

constexpr CommandGetter kCommands[] = {
    AdaptersCommand, HistoryCommand, IdentityCommand, InfoCommand,
    KeywordCommand,  ListCommand,    MatchCommand,    UpgradeCommand,
};

}  // namespace

std::span<const CommandGetter> Commands() { return kCommands; }

const Command* FindCommand(std::string_view name) {
  for (CommandGetter command : kCommands) {
    if (name == command().name) return &command();
  }
  return nullptr;
}

}  // namespace qv::cli
