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

// "de_DE.UTF-8@euro" -> "de_DE".
std::string WithoutCodeset(std::string name) {
  const size_t cut = name.find_first_of(".@");
  if (cut != std::string::npos) name.resize(cut);
  return name;
}

// The languages gettext tries, best first: LANGUAGE's list, then the locale of the texts
// (`messages`, LC_ALL, LC_MESSAGES or LANG as the C library resolved them), each as
// "de_DE" then "de".
std::vector<std::string> LanguagesToTry(const std::string& messages) {
  std::vector<std::string> wanted;
  if (const char* list = std::getenv("LANGUAGE"); list != nullptr) {
    const std::string names = list;
    size_t start = 0;
    while (start <= names.size()) {
      const size_t end = std::min(names.find(':', start), names.size());
      if (end > start) wanted.push_back(WithoutCodeset(names.substr(start, end - start)));
      start = end + 1;
    }
  }
  wanted.push_back(WithoutCodeset(messages));
  std::vector<std::string> tries;
  for (const std::string& w : wanted) {
    tries.push_back(w);
    if (const size_t region = w.find('_'); region != std::string::npos) {
      tries.push_back(w.substr(0, region));
    }
  }
  return tries;
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  g_language.clear();
  g_translating = !IsCLocaleName(messages);
  if (!g_translating) return false;
  if (!dir.empty()) {
    ::bindtextdomain(kTextDomain, dir.c_str());
    // The catalogue gettext will take, named for a toolkit that chooses its own otherwise.
    for (const std::string& language : LanguagesToTry(messages)) {
      if (IsFile(dir + "/" + language + "/LC_MESSAGES/" + kTextDomain + ".mo")) {
        g_language = language;
        break;
      }
    }
    // No catalogue for any of them: the texts as written, whatever a toolkit later puts in
    // LANGUAGE for its own texts.
    if (g_language.empty()) g_translating = false;
  }
  // The untranslated texts are UTF-8; the translated ones come the same way.
  ::bind_textdomain_codeset(kTextDomain, "UTF-8");
  return true;
}

std::string TranslationLanguage() { return g_language; }

void SetToolkitLanguage(const std::string& language) {
  // GTK's own texts (the menus' key names, its dialogs) follow LANGUAGE; ours are chosen.
  ::setenv("LANGUAGE", language.c_str(), 1);
}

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
