// quorvel-cli in the user's language. ctest runs these with QV_TEST_LOCALES naming the
// compiled test locales (German among them); elsewhere they are skipped. What a person reads
// is German; what a program reads (--json, --progress=json) is the same as in the C locale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "cli/command.h"
#include "platform/text_columns.h"
#include "sim/demo_images.h"
#include "tests/cli/cli_run.h"
#include "tests/cli/json_reader.h"
#include "tests/image/image_builders.h"

namespace qv {
namespace {

using test::CliResult;
using test::RunCli;

class CliLanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* locales = std::getenv("QV_TEST_LOCALES");
    if (locales == nullptr) GTEST_SKIP() << "run by ctest with the test locales";
    german_ = {std::string("LOCPATH=") + locales, "LC_ALL", "LANGUAGE", "LC_MESSAGES",
               "LANG=de_DE.UTF-8"};
  }
  // A run in a folder of its own holding the demonstration images, as a first run has it.
  CliResult Run(std::vector<std::string> args, const std::vector<std::string>& env) {
    test::TempDir dir;
    for (const DemoImage& image : MakeDemoSet(1024).images) dir.Write(image.fileName, image.bytes);
    args.insert(args.begin(), {"--demo", "-C", dir.path(), "--pace-ms", "0"});
    return RunCli(dir.path(), args, "", env);
  }
  static std::string NewImage() { return MakeDemoSet(1024).images[0].fileName; }
  static std::string OldImage() { return MakeDemoSet(1024).images[1].fileName; }
  std::vector<std::string> german_;
};

TEST_F(CliLanguageTest, GermanUpgradeShowsGerman) {
  const CliResult r = Run({"upgrade", "ZK000001", NewImage()}, german_);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Aktualisierung erfolgreich!\nZK000001: 0105 -> 0201\n");
  EXPECT_NE(r.err.find("Gerät wird geprüft..."), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Identität von ZK000001 wird gelesen"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Verifica dispositivo"), std::string::npos) << r.err;

  const CliResult refused = Run({"upgrade", "ZK000002", NewImage()}, german_);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("Hardwaretyp passt nicht!\nquorvel-cli: "), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("das Image ist nicht für die Hardware von ZK000002"),
            std::string::npos)
      << refused.err;

  // The system's error texts too, from the catalogue.
  const CliResult missing = Run({"info", "nothing.bin"}, german_);
  EXPECT_NE(missing.err.find("nothing.bin: Datei oder Verzeichnis nicht gefunden"),
            std::string::npos)
      << missing.err;

  const CliResult help = Run({"--help"}, german_);
  EXPECT_EQ(help.out.rfind("Aufruf: quorvel-cli [OPTION]... BEFEHL [ARG]...\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("  upgrade DEVICE[,DEVICE...] [FILE]"), std::string::npos);
}

// Every help, in every language, fits an 80-column terminal: no line over 79 characters.
TEST_F(CliLanguageTest, EveryHelpInEveryLanguageFitsEightyColumns) {
  std::vector<std::vector<std::string>> helps = {{"--help"}};
  for (cli::CommandGetter command : cli::Commands()) helps.push_back({command().name, "--help"});
  for (const char* language : {"C", "de", "en", "es", "fr", "it"}) {
    std::vector<std::string> env = german_;
    env[2] = std::string("LANGUAGE=") + language;
    if (std::string(language) == "C") env = {"LC_ALL=C", "LANGUAGE"};
    for (const std::vector<std::string>& args : helps) {
      SCOPED_TRACE(std::string(language) + " " + args[0]);
      const CliResult r = Run(args, env);
      ASSERT_EQ(r.status, 0) << r.err;
      size_t start = 0, lines = 0;
      for (size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = r.out.substr(start, end - start);
        EXPECT_LE(TextColumns(line), 79u) << line;
        ++lines;
      }
      EXPECT_GT(lines, 3u);
    }
  }
}

// The C locale in any of its names keeps the texts as written, LANGUAGE or not (gettext
// alone would follow LANGUAGE in C.UTF-8).
TEST_F(CliLanguageTest, TheCLocaleIgnoresLanguage) {
  const CliResult c = Run({"--help"}, {"LANGUAGE"});
  for (const char* locale : {"C", "POSIX", "C.UTF-8"}) {
    SCOPED_TRACE(locale);
    const CliResult r = Run({"--help"}, {std::string("LC_ALL=") + locale, "LANGUAGE=de"});
    EXPECT_EQ(r.out, c.out);
  }
  EXPECT_EQ(c.out.rfind("Usage: quorvel-cli", 0), 0u) << c.out;
}

// What programs read keeps its words: the documents of a success, a refusal and a usage
// error, and the progress lines, are those of the C locale (the time taken aside).
TEST_F(CliLanguageTest, GermanJsonIsTheCLocalesJson) {
  // No search in these (a search takes seconds): each names its FILE.
  const std::vector<std::vector<std::string>> runs = {
      {"--json", "upgrade", "ZK000001", NewImage()},
      {"--json", "upgrade", "ZK000002", NewImage()},
      {"--json", "upgrade", "ZK000001", "missing.bin"},
      {"--json", "--jobs=0", "upgrade", "ZK000001"},
      {"--json", "-q", "upgrade", "ZK000002", OldImage()},
      {"--json", "upgrade", "ZK000001,ZK000002", NewImage()},
  };
  for (const std::vector<std::string>& args : runs) {
    SCOPED_TRACE(args[args.size() - 2] + " " + args.back());
    CliResult c = Run(args, {});
    CliResult de = Run(args, german_);
    EXPECT_EQ(de.status, c.status);
    for (CliResult* r : {&c, &de}) {
      ASSERT_TRUE(test::ParseJson(r->out)) << r->out;
      // Timings, the clock's times, the session ids and the folders are the runs' own, not
      // texts.
      r->out = std::regex_replace(r->out, std::regex("\"seconds\":[0-9.e+-]+"), "\"seconds\":0");
      r->out = std::regex_replace(r->out, std::regex("\"(started|ended|session|path)\":\"[^\"]*\""),
                                  "\"$1\":\"T\"");
    }
    EXPECT_EQ(de.out, c.out);
  }
  // --progress=json alone on standard error: each line's texts as in the C locale.
  const CliResult progress = Run({"--progress=json", "upgrade", "ZK000001", NewImage()}, german_);
  EXPECT_NE(progress.err.find("\"status\":\"Verifica dispositivo...\""), std::string::npos)
      << progress.err;
  EXPECT_EQ(progress.err.find("geprüft"), std::string::npos) << progress.err;
}

}  // namespace
}  // namespace qv
