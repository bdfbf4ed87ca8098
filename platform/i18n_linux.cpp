#include <libintl.h>
#include <unistd.h>

#include <clocale>
#include <string>

#include "platform/i18n.h"

namespace qv {

std::string CatalogueDirNearProgram() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<size_t>(n) >= path.size()) return "";
  path.resize(static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash) + "/../share/locale";
}

void StartTranslations(const std::string& dir) {
  std::setlocale(LC_ALL, "");
  // Numbers and dates as a program reads them: only the texts follow the language.
  std::setlocale(LC_NUMERIC, "C");
  if (!dir.empty()) ::bindtextdomain(kTextDomain, dir.c_str());
  // The untranslated texts are UTF-8; the translated ones come the same way.
  ::bind_textdomain_codeset(kTextDomain, "UTF-8");
}

const char* Translate(const char* msgid) {
  if (msgid == nullptr || *msgid == '\0') return msgid;  // "" would give the header
  return ::dgettext(kTextDomain, msgid);
}

const char* TranslatePlural(const char* one, const char* many, unsigned long n) {
  return ::dngettext(kTextDomain, one, many, n);
}

}  // namespace qv
