// quorvel-cli info FILE: the image information's thirteen lines for FILE.
#include <ctime>
#include <optional>
#include <ostream>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/output/json.h"
#include "image/image_info.h"
#include "platform/directory.h"
#include "platform/file_digest.h"
#include "platform/terminal_text.h"
#include "workflow/messages.h"

namespace qv::cli {
namespace {

// Declared first because kInfo stores its address and the body names kInfo in its usage error.
int RunInfo(const Invocation& inv);

const Command kInfo{
    "info", "info FILE", N_("print the information lines, size and SHA-256 of FILE"),
    N_("Prints the thirteen lines of the image information for the firmware image FILE, one\n"
       "a line, sorted by name (Board Code first, Version last), then the file's size and its\n"
       "SHA-256 (to compare with the digest its vendor publishes; upgrade --sha256 checks it).\n"
       "The Version line carries the file's date of last change (local time). A path that is\n"
       "missing, unreadable or not a regular file, or a file with no image header under the key\n"
       "word in force: \"File Access Error !\" and a line with the file's name and the reason,\n"
       "status 2. With --json: file, date (YYYY-MM-DD), size, sha256, the record's fields and\n"
       "the lines.\n"),
    RunInfo};

int RunInfo(const Invocation& inv) {
  if (inv.args.size() != 1) return UsageError(inv, kInfo, Tr("expected one FILE"));
  const std::string& path = inv.args[0];
  IdentityRecord rec;
  Text reason;
  // The header is checked before the digest is taken, so a file that is not an image under the key
  // word in force is refused without being hashed. rec is used only after this succeeds.
  if (!ReadImageFile(path, inv.keyword, rec, reason)) {
    return Failure(inv, kExitBadInput, Tr(kMsgFileAccessError), reason);
  }
  std::string digestError;
  // A second, separate access to the file: it can fail although the header was read, and then ends
  // with the same message and status as a bad header.
  const std::optional<FileDigest> digest = DigestFile(path, digestError);
  if (!digest) return Failure(inv, kExitBadInput, Tr(kMsgFileAccessError), Verbatim(digestError));
  // A date that cannot be obtained becomes an empty text and does not stop the command. The lines
  // are built once, for both output forms.
  const std::vector<std::string> lines = InfoLinesForPrinting(rec, FileDateText(path).value_or(""));
  if (inv.options.json) {
    // Starts as null and is replaced only when the modification time can be read, so the date key
    // is present in the document either way.
    Json date = nullptr;
    if (const std::optional<std::time_t> t = FileModificationTime(path)) date = IsoDate(*t);
    WriteDocument(inv, Json{{"ok", true},
                            {"file", path},
                            {"date", date},
                            {"size", digest->size},
                            {"sha256", digest->sha256},
                            {"identity", IdentityRecordJson(rec)},
                            {"lines", lines}});
  } else {
    PrintLines(inv.out, lines);
    // The model's name, as --json's idTextString has it; none for a record without one.
    if (const std::string model = ModelText(rec); !model.empty()) {
      inv.out << "Model : " << TerminalText(model) << '\n';
    }
    // Size and digest come from the same DigestFile result, so they are printed as a pair and not
    // gathered by separate calls.
    inv.out << "Size : " << digest->size << " bytes\n"
            << "SHA-256 : " << digest->sha256 << '\n';
  }
  return kExitOk;
}

}  // namespace

const Command& InfoCommand() { return kInfo; }

}  // namespace qv::cli
