// Which failed sends count as faults of the link, which as frames dropped for now: by errno
// alone.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/link_fault.h"

namespace qv {
namespace {

TEST(LinkFaultTest, ErrnoOfASendIsTheLinksAFullQueueOrOther) {
  struct Case {
    int err;
    SendFault fault;
  };
  const Case cases[] = {
      {ENETDOWN, SendFault::kLink},  {ENXIO, SendFault::kLink},
      {ENODEV, SendFault::kLink},    {ENOBUFS, SendFault::kDropped},
      {EAGAIN, SendFault::kDropped}, {EWOULDBLOCK, SendFault::kDropped},
      {EMSGSIZE, SendFault::kOther}, {EPERM, SendFault::kOther},
      {EINVAL, SendFault::kOther},   {0, SendFault::kOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    EXPECT_EQ(SendFaultOfErrno(c.err), c.fault);
  }
}

}  // namespace
}  // namespace qv
