// quorvel-cli info FILE: the image information's thirteen lines for FILE.
#include <sys/stat.h>

#include <ostream>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/json.h"
#include "image/image_info.h"
#include "workflow/messages.h"

namespace qv::cli {
namespace {

int RunInfo(const Invocation& inv);

const Command kInfo{
    "info", "info FILE", N_("print the thirteen information lines of FILE"),
    N_("Prints the thirteen lines of the image information for the firmware image FILE, one\n"
       "a line, sorted by name (Board Code first, Version last). The Version line carries the\n"
       "file's date of last change (local time). A path that is missing, unreadable or not a\n"
       "regular file, or a file with no image header under the key word in force: \"File\n"
       "Access Error !\" and a line with the file's name and the reason, status 2. With\n"
       "--json: file, date (YYYY-MM-DD), the record's fields and the lines.\n"),
    RunInfo};

int RunInfo(const Invocation& inv) {
  if (inv.args.size() != 1) return UsageError(inv, kInfo, Tr("expected one FILE"));
  const std::string& path = inv.args[0];
  IdentityRecord rec;
  Text reason;
  if (!ReadImageFile(path, rec, reason)) {
    // Two parts on inv.err: the application's own message, then the tool's line with the path and
    // the reason. With --json the document carries both.
    return Failure(inv, kExitBadInput, Tr(kMsgFileAccessError), reason);
  }
  // A date that cannot be read is passed as an empty text, not as nullopt, so InfoLinesForPrinting
  // treats it as given and leaves the Version line's trailing blanks.
  const std::vector<std::string> lines = InfoLinesForPrinting(rec, FileDateText(path).value_or(""));
  if (inv.options.json) {
    struct stat st {};
    // Stays null in the document when stat fails; the command still succeeds, as the record has
    // been read by then.
    Json date = nullptr;
    if (::stat(path.c_str(), &st) == 0) date = IsoDate(st.st_mtime);
    WriteDocument(inv, Json{{"ok", true},
                            {"file", path},
                            {"date", date},
                            {"identity", IdentityRecordJson(rec)},
                            {"lines", lines}});
  } else {
    PrintLines(inv.out, lines);
  }
  return kExitOk;
}

}  // namespace

// kInfo has internal linkage, so other files reach the command through this function.
const Command& InfoCommand() { return kInfo; }

}  // namespace qv::cli
