// Windows: no gettext run-time; the catalogues msgfmt made for Linux are read by a reader of
// our own, so that both systems show the same texts. The language is LANGUAGE's list where
// it is set, else LC_ALL, LC_MESSAGES or LANG, else Windows' user interface language; the C
// locale named in those keeps every text as written, as on Linux.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_info.h"
#include "platform/i18n.h"
#include "platform/mo_catalogue.h"
#include "platform/program_path.h"

namespace qv {
namespace {

// Chosen once at start-up, before any thread that translates.
std::optional<MoCatalogue> g_catalogue;
std::string g_language;

bool IsFolder(const std::string& path) {
  const std::optional<FileInfo> info = ReadFileInfo(path);
  return info && info->kind == FileKind::kDirectory;
}

const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// "de_DE.UTF-8@euro" -> "de_DE".
std::string WithoutCodeset(std::string name) {
  const size_t cut = name.find_first_of(".@");
  if (cut != std::string::npos) name.resize(cut);
  return name;
}

// Windows' user interface language as "de_DE"; "" when it does not say.
std::string WindowsLanguage() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name,
                       LOCALE_NAME_MAX_LENGTH, 0) == 0) {
    return "";
  }
  std::string out;
  for (const wchar_t* c = name; *c != L'\0'; ++c) {
    if (*c > 0x7f) return "";
    out += *c == L'-' ? '_' : static_cast<char>(*c);
  }
  return out;
}

// The languages to try, best first ("de_DE", then "de"); empty for the C locale.
std::vector<std::string> Languages() {
  const char* locale = Env("LC_ALL");
  if (locale == nullptr) locale = Env("LC_MESSAGES");
  if (locale == nullptr) locale = Env("LANG");
  if (locale != nullptr && IsCLocaleName(locale)) return {};
  std::vector<std::string> wanted;
  if (const char* list = Env("LANGUAGE")) {
    std::string names = list;
    size_t start = 0;
    while (start <= names.size()) {
      const size_t end = std::min(names.find(':', start), names.size());
      if (end > start) wanted.push_back(WithoutCodeset(names.substr(start, end - start)));
      start = end + 1;
    }
  }
  if (locale != nullptr) {
    wanted.push_back(WithoutCodeset(locale));
  } else if (const std::string windows = WindowsLanguage(); !windows.empty()) {
    wanted.push_back(windows);
  }
  std::vector<std::string> tries;
  for (const std::string& w : wanted) {
    tries.push_back(w);
    if (const size_t region = w.find('_'); region != std::string::npos) {
      tries.push_back(w.substr(0, region));
    }
  }
  return tries;
}

}  // namespace

// Beside the program in the download (DIR\locale), else as in a build tree.
std::string CatalogueDirNearProgram() {
  const std::string path = ProgramPath();
  const size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return "";
  const std::string dir = path.substr(0, slash);
  if (IsFolder(dir + "\\locale")) return dir + "\\locale";
  return dir + "\\..\\share\\locale";
}

bool StartTranslations(const std::string& dir) {
  // Every text is UTF-8, the ones as written too. A console is written and read in its own
  // characters (console.h), so its code pages, which every later program in it inherits,
  // are left alone.
  const std::vector<std::string> languages = Languages();
  if (languages.empty()) return false;
  for (const std::string& language : languages) {
    if (dir.empty()) break;
    g_catalogue =
        MoCatalogue::Load(dir + "\\" + language + "\\LC_MESSAGES\\" + kTextDomain + ".mo");
    if (g_catalogue) {
      g_language = language;
      break;
    }
  }
  return true;
}

std::string TranslationLanguage() { return g_language; }

// The toolkit's texts on Windows are its own catalogue's, chosen with ours.
void SetToolkitLanguage(const std::string&) {}

const char* SystemErrorTextAsWritten(int error) { return std::strerror(error); }

const char* Translate(const char* msgid) {
  if (!g_catalogue || msgid == nullptr) return msgid;
  const char* text = g_catalogue->Find(msgid);
  return text != nullptr ? text : msgid;
}

const char* TranslatePlural(const char* one, const char* many, unsigned long n) {
  const char* text = g_catalogue ? g_catalogue->FindPlural(one, many, n) : nullptr;
  if (text != nullptr) return text;
  return n == 1 ? one : many;
}

}  // namespace qv
