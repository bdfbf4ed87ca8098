// Which failed sends count as faults of the link: by errno, or by libpcap's text when errno
// did not survive.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/link_fault.h"

namespace qv {
namespace {

TEST(LinkFaultTest, LinkErrorsByNumberOrTextOthersNot) {
  struct Case {
    int err;
    const char* text;
    bool link;
  };
  const Case cases[] = {
      {ENETDOWN, "", true},
      {ENXIO, "", true},
      {ENODEV, "", true},
      {ENOBUFS, "", true},
      {EAGAIN, "", true},
      {EWOULDBLOCK, "", true},
      {0, "lab0: send: Network is down", true},
      {0, "lab0: send: No such device or address", true},
      {0, "lab0: send: No such device", true},
      {0, "lab0: send: No buffer space available", true},
      {0, "lab0: send: Resource temporarily unavailable", true},
      {0, "lab0: The interface disappeared", true},
      {0, "The interface went down", true},
      {EMSGSIZE, "lab0: send: Message too long", false},
      {EPERM, "lab0: send: Operation not permitted", false},
      {EINVAL, "", false},
      {0, "", false},
      // errno from some later call, text of a fault that is not the link's.
      {ENOENT, "lab0: send: Bad address", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.err) + " '" + c.text + "'");
    EXPECT_EQ(IsLinkFault(c.err, c.text), c.link);
  }
}

}  // namespace
}  // namespace qv
