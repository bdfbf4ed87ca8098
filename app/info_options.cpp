/*
 * Scans the arguments for a help or version request and prints the answer to the given stream. The
 * version goes out untranslated, while the help first loads the catalogue, gathers its translated
 * parts in one buffer and wraps them as a whole.
 */
#include "app/info_options.h"

#include <ostream>
#include <sstream>
#include <string_view>

#include "platform/i18n.h"
#include "platform/text_columns.h"
#include "platform/version.h"

namespace qv {
namespace {

constexpr char kProgram[] = "quorvel";
constexpr char kVersion[] = QV_VERSION;

// Before the window system: the C library's catalogue, the one the windows read too.
void PrintHelp(std::ostream& shown) {
  // Has to come first, as the Translate calls below depend on the catalogue it loads.
  StartTranslations(CatalogueDirNearProgram());
  // Wrapping waits for the translated text, whose line lengths differ from one language to
  // another.
  std::ostringstream out;
  out << FillIn(Translate(N_("Usage: %s [--demo] [FILE]\n")), {kProgram})
      << Translate(
             N_("Finds the Veltra devices on this PC's Ethernet segment, pairs the one chosen "
                "with a\n"
                "firmware image (*.bin) of the working directory and upgrades it, in a window.\n"
                "FILE is opened as the document and joins the recent files; the image written is\n"
                "still the one the device list pairs with the device, or the one picked there.\n"))
      << '\n'
      << Translate(N_("Options:\n"
                      "      --demo      an in-process virtual wire with two emulated devices, no\n"
                      "                  special rights and no network needed\n"
                      "  -h, --help      this text\n"
                      "  -V, --version   the version\n"))
      << '\n'
      << Translate(N_("quorvel-cli does the same on the command line.\n"));
  // Within an 80-column console in every language.
  shown << WrapLines(out.str(), 79);
}

}  // namespace

std::optional<int> AnswerInfoOption(int argc, const char* const* argv, std::ostream& out) {
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const std::string_view arg(argv[i]);
    // In "quorvel -- --help" the scan ends here and the result is nullopt, so a file may bear an
    // option's name.
    if (arg == "--") break;
    if (arg == "-h" || arg == "--help") {
      PrintHelp(out);
      return 0;
    }
    if (arg == "-V" || arg == "--version") {
      out << kProgram << ' ' << kVersion << '\n';
      return 0;
    }
  }
  // Other arguments, such as --demo, are passed over without being judged.
  return std::nullopt;
}

}  // namespace qv
