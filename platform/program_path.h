// Where the running program's file is, as the system knows it.
#pragma once

#include <string>

namespace qv {

// The program file's absolute path; empty when the system cannot say.
std::string ProgramPath();

}  // namespace qv
