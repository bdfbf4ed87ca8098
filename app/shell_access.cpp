/*
 * Holds the one installed shell pointer, unowned and null until Install.
 */
#include "app/shell_access.h"

namespace qv {
namespace {
ShellAccess* g_shell = nullptr;
}  // namespace

ShellAccess* ShellAccess::Current() { return g_shell; }
void ShellAccess::Install(ShellAccess* shell) { g_shell = shell; }

}  // namespace qv
