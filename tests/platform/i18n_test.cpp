// The catalogue seam: the filling in of a text's arguments, and what the choice of a
// language leaves alone.
#include "platform/i18n.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qv {
namespace {

TEST(FillInTest, ArgumentsInOrderOrByNumber) {
  const struct {
    const char* format;
    std::vector<std::string> args;
    const char* out;
  } cases[] = {
      {"%s of %s", {"1", "2"}, "1 of 2"},
      {"%2$s, not %1$s", {"a", "b"}, "b, not a"},
      {"100 %% done", {}, "100 % done"},
      {"%s and %s", {"only"}, "only and "},     // a missing argument is left out
      {"50 % left %d", {"x"}, "50 % left %d"},  // not a directive: kept
      {"%0$s %3$s|", {"a"}, "%0$s |"},          // no argument 0; none 3
      {"ends with %", {}, "ends with %"},
      {"Scrittura di %s in corso", {"ZK000001"}, "Scrittura di ZK000001 in corso"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FillIn(c.format, c.args), c.out) << c.format;
  }
}

TEST(CLocaleNameTest, CPosixAndCWithACharset) {
  for (const char* name : {"C", "POSIX", "C.UTF-8", "C.utf8"}) EXPECT_TRUE(IsCLocaleName(name));
  for (const char* name : {"de_DE.UTF-8", "en_US", "Ca_ES", ""}) EXPECT_FALSE(IsCLocaleName(name));
}

// Run by ctest under the compiled German test locale (QV_TEST_LOCALES); skipped elsewhere.
// The C library's texts go into documents and are matched against libpcap's: German texts
// of ours must not make them German.
TEST(TranslationsTest, TheCLibrarysTextsStayInEnglish) {
  const char* locales = std::getenv("QV_TEST_LOCALES");
  if (locales == nullptr) GTEST_SKIP() << "run by ctest with the test locales";
  ::setenv("LOCPATH", locales, 1);
  ::setenv("LANG", "de_DE.UTF-8", 1);
  ::unsetenv("LC_ALL");
  ::unsetenv("LANGUAGE");
  EXPECT_TRUE(StartTranslations(""));
  EXPECT_STREQ(std::strerror(EPERM), "Operation not permitted");
  EXPECT_STREQ(std::strerror(ENOENT), "No such file or directory");
}

// The window takes its language as the command line does: LANGUAGE's first with a
// catalogue, then the locale's; none in the C locale.
TEST(TranslationsTest, LanguageFirstThenTheLocale) {
  const char* locales = std::getenv("QV_TEST_LOCALES");
  if (locales == nullptr) GTEST_SKIP() << "run by ctest with the test locales";
  const std::string dir = CatalogueDirNearProgram();
  ::setenv("LOCPATH", locales, 1);
  ::unsetenv("LC_ALL");
  ::setenv("LANG", "de_DE.UTF-8", 1);
  const struct {
    const char* language;  // nullptr: unset
    const char* chosen;
  } cases[] = {{"fr", "fr"}, {"nl:it_IT", "it"}, {nullptr, "de"}, {"nl", "de"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language ? c.language : "(unset)");
    if (c.language) {
      ::setenv("LANGUAGE", c.language, 1);
    } else {
      ::unsetenv("LANGUAGE");
    }
    EXPECT_TRUE(StartTranslations(dir));
    EXPECT_EQ(TranslationLanguage(), c.chosen);
  }
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::setenv("LANGUAGE", "de", 1);
  EXPECT_FALSE(StartTranslations(dir));
  EXPECT_EQ(TranslationLanguage(), "");
  ::unsetenv("LC_ALL");
}

}  // namespace
}  // namespace qv
