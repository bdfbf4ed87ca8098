/*
 * Resolves the /proc/self/exe link to the program's path, turning any failure into an empty
 * string.
 */
#include <filesystem>
#include <system_error>

#include "platform/program_path.h"

namespace qv {

std::string ProgramPath() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? "" : path.string();
}

}  // namespace qv
