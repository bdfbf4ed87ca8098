#include "cli/command.h"

namespace qv::cli {
namespace {

// Built on first use, so registrars in any file may run first.
std::vector<Command>& Table() {
  static std::vector<Command> table;
  return table;
}

}  // namespace

const std::vector<Command>& AllCommands() { return Table(); }

const Command* FindCommand(const std::string& name) {
  for (const Command& c : Table()) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

CommandRegistrar::CommandRegistrar(const Command& command) { Table().push_back(command); }

}  // namespace qv::cli
