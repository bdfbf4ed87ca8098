#include <cerrno>

#include "platform/i18n.h"

namespace qv {
namespace {

// The errors a file, a folder or the wire meets, in the words of the GNU C library: the
// catalogue has them in every language, as the C runtime of Windows has none and the C
// library's own are kept English for the documents.
struct ErrnoWords {
  int error;
  const char* text;
};
constexpr ErrnoWords kErrnoWords[] = {
    {EPERM, N_("Operation not permitted")},
    {ENOENT, N_("No such file or directory")},
    {EIO, N_("Input/output error")},
    {ENXIO, N_("No such device or address")},
    {EAGAIN, N_("Resource temporarily unavailable")},
    {ENOMEM, N_("Cannot allocate memory")},
    {EACCES, N_("Permission denied")},
    {EBUSY, N_("Device or resource busy")},
    {EEXIST, N_("File exists")},
    {ENODEV, N_("No such device")},
    {ENOTDIR, N_("Not a directory")},
    {EISDIR, N_("Is a directory")},
    {EINVAL, N_("Invalid argument")},
    {EMFILE, N_("Too many open files")},
    {EFBIG, N_("File too large")},
    {ENOSPC, N_("No space left on device")},
    {EROFS, N_("Read-only file system")},
    {ENAMETOOLONG, N_("File name too long")},
    {ELOOP, N_("Too many levels of symbolic links")},
    {ENETDOWN, N_("Network is down")},
};

const char* Words(int error) {
  for (const ErrnoWords& w : kErrnoWords) {
    if (w.error == error) return w.text;
  }
  return nullptr;
}

}  // namespace

const char* ErrorTextAsWritten(int error) {
  const char* words = Words(error);
  return words ? words : SystemErrorTextAsWritten(error);
}

const char* ErrorTextShown(int error) {
  const char* words = Words(error);
  return words ? Translate(words) : SystemErrorTextAsWritten(error);
}

}  // namespace qv
