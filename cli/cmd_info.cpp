// quorvel-cli info FILE: the image information dialog's thirteen lines for FILE.
#include <ostream>

#include "cli/cli_common.h"
#include "cli/command.h"
#include "cli/json.h"
#include "image/image_header.h"
#include "image/image_info.h"

namespace qv::cli {
namespace {

int RunInfo(const Invocation& inv);

const Command kInfo{
    "info", "info FILE", "print the thirteen lines of the image information for FILE",
    "Prints the thirteen lines of the image information dialog for the firmware image FILE,\n"
    "one a line, in the order its sorted list shows them (Board Code first, Version last).\n"
    "The Version line carries the file's date of last change (local time).\n"
    "A file that cannot be read or holds no header: \"File Access Error !\", status 2.\n",
    RunInfo};
const CommandRegistrar kRegisterInfo(kInfo);

int RunInfo(const Invocation& inv) {
  if (inv.args.size() != 1) return UsageError(inv, kInfo, "expected one FILE");
  const std::string& path = inv.args[0];
  IdentityRecord rec;
  if (LocateImageHeader(path, rec) != kHeaderFound) return Fail(inv.err, kFileAccessError);
  const std::vector<std::string> lines = InfoLinesForPrinting(rec, FileDateText(path).value_or(""));
  if (inv.options.json) {
    inv.out << JsonObject()
                   .Add("file", path)
                   .Add("date", FileDateText(path).value_or(""))
                   .AddRaw("identity", IdentityRecordJson(rec))
                   .Add("lines", lines)
                   .Text()
            << '\n';
  } else {
    PrintLines(inv.out, lines);
  }
  return kExitOk;
}

}  // namespace
}  // namespace qv::cli
