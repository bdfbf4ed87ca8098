#include <windows.h>

#include <cstdio>
#include <iostream>

#include "platform/console.h"

namespace qv {
namespace {

bool LeadsSomewhere(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN;
}

}  // namespace

void ReachStartingConsole() {
  const bool out = LeadsSomewhere(STD_OUTPUT_HANDLE);
  const bool err = LeadsSomewhere(STD_ERROR_HANDLE);
  if (out && err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  FILE* reopened = nullptr;
  if (!out && freopen_s(&reopened, "CONOUT$", "w", stdout) == 0) std::cout.clear();
  if (!err && freopen_s(&reopened, "CONOUT$", "w", stderr) == 0) std::cerr.clear();
}

}  // namespace qv
