#include "platform/link_fault.h"

#include <cerrno>
#include <cstring>

namespace qv {
namespace {

constexpr int kLinkErrors[] = {ENETDOWN, ENXIO, ENODEV, ENOBUFS, EAGAIN, EWOULDBLOCK};
// libpcap's own words for an interface that went down or away under an open capture.
constexpr std::string_view kLibraryTexts[] = {"The interface went down",
                                              "The interface disappeared"};

}  // namespace

bool IsLinkFault(int err, std::string_view text) {
  for (int e : kLinkErrors) {
    if (err == e) return true;
    // The text of the C library in use, which is what libpcap formatted.
    if (text.find(std::strerror(e)) != std::string_view::npos) return true;
  }
  for (std::string_view t : kLibraryTexts) {
    if (text.find(t) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace qv
