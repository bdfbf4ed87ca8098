#include <libintl.h>

#include <clocale>
#include <cstring>
#include <string>

#include "platform/i18n.h"
#include "platform/program_path.h"

namespace qv {

std::string CatalogueDirNearProgram() {
  const std::string path = ProgramPath();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash) + "/../share/locale";
}

namespace {

// Chosen once at start-up, before any thread that translates.
bool g_translating = false;

}  // namespace

bool StartTranslations(const std::string& dir) {
  std::setlocale(LC_ALL, "");
  // Numbers and dates as a program reads them: only the texts follow the language.
  std::setlocale(LC_NUMERIC, "C");
  // The C library's own texts (strerror, and libpcap's through it) stay as they were: they
  // go into documents, and the driver's text is matched against them.
  ::bindtextdomain("libc", "/dev/null");
  // gettext honours LANGUAGE in C.UTF-8; a script that asks for the C locale in any form
  // gets the texts as written.
  g_translating = !IsCLocaleName(std::setlocale(LC_MESSAGES, nullptr));
  if (!g_translating) return false;
  if (!dir.empty()) ::bindtextdomain(kTextDomain, dir.c_str());
  // The untranslated texts are UTF-8; the translated ones come the same way.
  ::bind_textdomain_codeset(kTextDomain, "UTF-8");
  return true;
}

// The C library chooses, and wx asks the same environment.
std::string TranslationLanguage() { return ""; }

const char* SystemErrorTextAsWritten(int error) {
  const char* c = ::strerrordesc_np(error);
  return c ? c : std::strerror(error);
}

const char* Translate(const char* msgid) {
  if (!g_translating || msgid == nullptr || *msgid == '\0') return msgid;  // "": the header
  return ::dgettext(kTextDomain, msgid);
}

const char* TranslatePlural(const char* one, const char* many, unsigned long n) {
  if (!g_translating) return n == 1 ? one : many;
  return ::dngettext(kTextDomain, one, many, n);
}

}  // namespace qv
