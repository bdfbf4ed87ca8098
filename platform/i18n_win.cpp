// Windows: no gettext run-time is linked, so every text stays as written (the design's texts
// and ours), as in a language without a catalogue.
#include <cstring>
#include <string>

#include "platform/i18n.h"
#include "platform/program_path.h"

namespace qv {

std::string CatalogueDirNearProgram() {
  const std::string path = ProgramPath();
  const size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return "";
  return path.substr(0, slash) + "\\..\\share\\locale";
}

bool StartTranslations(const std::string&) { return false; }

const char* ErrorTextAsWritten(int error) { return std::strerror(error); }

const char* Translate(const char* msgid) { return msgid; }

const char* TranslatePlural(const char* one, const char* many, unsigned long n) {
  return n == 1 ? one : many;
}

}  // namespace qv
