// Where the history's file is, as `history --help` tells it: each system keeps its users'
// state in a folder of its own.
#pragma once

namespace qv::cli {

// The untranslated paragraph of the help naming the file's location; "%s" is where it is
// on this machine.
const char* HistoryLocationHelp();

}  // namespace qv::cli
