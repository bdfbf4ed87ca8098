#include <libintl.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
std::string g_language;

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The language gettext takes: the first of LANGUAGE, then the locale's, whose catalogue is
// under `dir` (a region's own, else its language's); "" when none has one.
std::string ChosenLanguage(const std::string& dir) {
  std::vector<std::string> wanted;
  if (const char* list = std::getenv("LANGUAGE"); list != nullptr) {
    const std::string names = list;
    for (size_t start = 0; start <= names.size();) {
      const size_t end = std::min(names.find(':', start), names.size());
      if (end > start) wanted.push_back(names.substr(start, end - start));
      start = end + 1;
    }
  }
  if (const char* locale = std::setlocale(LC_MESSAGES, nullptr)) wanted.push_back(locale);
  for (std::string name : wanted) {
    name = name.substr(0, std::min(name.find('.'), name.find('@')));
    for (const std::string& tried : {name, name.substr(0, name.find('_'))}) {
      if (!tried.empty() && IsFile(dir + "/" + tried + "/LC_MESSAGES/" + kTextDomain + ".mo")) {
        return tried;
      }
    }
  }
  return "";
}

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
  g_language.clear();
  if (!g_translating) {
    // Nor do the toolkit's own texts (the window's key names) follow LANGUAGE then.
    ::unsetenv("LANGUAGE");
    return false;
  }
  // The window's toolkit is told the same language, and its own texts (the key names) take
  // it too: both read LANGUAGE as gettext does.
  g_language = dir.empty() ? "" : ChosenLanguage(dir);
  if (!g_language.empty()) ::setenv("LANGUAGE", g_language.c_str(), 1);
  if (!dir.empty()) ::bindtextdomain(kTextDomain, dir.c_str());
  // The untranslated texts are UTF-8; the translated ones come the same way.
  ::bind_textdomain_codeset(kTextDomain, "UTF-8");
  return true;
}

std::string TranslationLanguage() { return g_language; }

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
