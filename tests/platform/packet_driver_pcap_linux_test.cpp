// The system's packet driver where no interface is needed: failed opens and calls on handles that
// are not open. Its behaviour on a wire is tested in tests/wire.
#include <gtest/gtest.h>

#include "platform/packet_driver_pcap.h"

namespace qv {
namespace {

TEST(PcapPacketDriverTest, OpenOfMissingInterfaceFailsWithLibraryText) {
  auto driver = MakePcapPacketDriver();
  for (const char* name : {"\\Device\\qvnosuchif0", "qvnosuchif0", "\\Device\\"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(driver->OpenAdapter(name), -1);
    EXPECT_FALSE(driver->LastError().empty());
  }
  // The prefix is stripped: the error names the interface, not the adapter name.
  driver->OpenAdapter("\\Device\\qvnosuchif0");
  EXPECT_EQ(driver->LastError().rfind("qvnosuchif0", 0), 0u) << driver->LastError();
}

TEST(PcapPacketDriverTest, CallsOnHandlesNotOpenFail) {
  auto driver = MakePcapPacketDriver();
  int32_t medium = 7;
  AdapterRequest request;
  request.oid = kOidGenMediaInUse;
  request.buffer = &medium;
  request.bufferLength = 4;
  const uint8_t frame[64] = {};
  PacketRecord record;
  for (int32_t handle : {-1, 0, 1, 12345}) {
    SCOPED_TRACE(handle);
    EXPECT_NE(driver->MakeRequest(handle, request, nullptr), 0);
    EXPECT_EQ(medium, 7);
    EXPECT_NE(driver->PacketSend(handle, frame, sizeof frame, nullptr), 0);
    driver->PacketRead(handle, &record, nullptr);  // ignored, never completes
    driver->CloseAdapter(handle);                  // ignored
  }
  EXPECT_EQ(record.frameLength, 0u);
}

TEST(PcapPacketDriverTest, PumpsOnlyOpenAdaptersOfADriverWithoutReaderThread) {
  // With reader threads the caller waits on the reads' events instead; a handle that is not
  // open has nothing to pump. Neither waits.
  auto threaded = MakePcapPacketDriver();
  auto pumped = MakePcapPacketDriver({.readerThread = false});
  for (int32_t handle : {-1, 1}) {
    SCOPED_TRACE(handle);
    EXPECT_FALSE(threaded->PumpReads(handle, 60000));
    EXPECT_FALSE(pumped->PumpReads(handle, 60000));
  }
}

}  // namespace
}  // namespace qv
