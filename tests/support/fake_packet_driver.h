// A scripted packet driver for tests: every call can be made to fail, and every call is
// recorded.
//
// Opens succeed for any name not scripted to fail and give handles 100, 101, ... Requests
// answer the three information requests of the port from the scripted medium and own MAC;
// requests and sends on a handle that is not open fail with 1. Reads are queued in order and
// stay pending until the test completes them with CompleteRead(), which stores the bytes and
// signals the read's event through EventSystem::Current(); closing a handle drops its pending
// reads, as an adapter would. The test owns the driver and installs it (ScopedPacketDriver).
// Calls may come from any thread; the recorded views are for the test thread once the calls
// under test have returned.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/mac_address.h"
#include "platform/packet_driver.h"
#include "platform/scoped_install.h"

namespace qv {

class FakePacketDriver final : public PacketDriver {
 public:
  static constexpr int32_t kFirstHandle = 100;
  static constexpr MacAddress kDefaultOwnMac = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  static constexpr int kAlways = -1;

  // One information request as the driver saw it.
  struct Request {
    int32_t handle;
    uint32_t type;
    uint32_t oid;
    uint32_t length;
    uint32_t setValue;  // the 32-bit value of a set request, 0 for a query
  };
  // One read as queued, in the order of PacketRead calls.
  struct Read {
    int32_t handle;
    PacketRecord* record;
    Event* done;
    bool pending;  // not yet completed nor dropped
  };

  // --- Script.
  // OpenAdapter(name) returns -1 and LastError() gives `error`.
  void FailOpen(const std::string& name, const std::string& error = "cannot open adapter");
  // Requests for `oid` return `code` (nonzero) once `okFirst` of them have succeeded. With
  // `fillBuffer` a failing query still writes its answer into the buffer first.
  void FailRequest(uint32_t oid, int code = 1, int okFirst = 0, bool fillBuffer = false);
  void ClearRequestFailures();
  // The medium code the medium query reports (0, 802.3, unless set).
  void SetMedium(int32_t medium);
  void SetOwnMac(const MacAddress& mac);
  // The next `count` sends fail with `code` (kAlways: every later send); a link fault
  // (kPacketSendLinkFault) leaves `error` as LastError().
  void FailSends(int count, int code = 1, const std::string& error = "link is down");

  // --- Completing reads.
  // Completes read number `index` of Reads(): stores `bytes` (cut to the record's capacity),
  // sets frameLength and signals the read's event. `claimedLength` makes frameLength lie, as
  // a faulty driver might. False when that read is not pending.
  bool CompleteRead(size_t index, const std::vector<uint8_t>& bytes,
                    std::optional<uint32_t> claimedLength = std::nullopt);
  // Completes the oldest pending read. False when none is pending.
  bool CompleteNextRead(const std::vector<uint8_t>& bytes);

  // --- Record.
  std::vector<std::string> Opens() const;  // every name handed to OpenAdapter
  int CloseCount(int32_t handle) const;
  int TotalCloses() const;
  bool IsOpen(int32_t handle) const;
  std::vector<Request> Requests() const;
  std::vector<Request> RequestsFor(uint32_t oid) const;
  std::vector<std::vector<uint8_t>> Sent() const;  // frames the driver accepted
  int SendAttempts() const;                        // accepted or not
  std::vector<Read> Reads() const;
  size_t PendingReads() const;
  // Every call in order, one short line each: "open NAME", "close H", "request H TYPE OID",
  // "send H LEN", "read H". For tests of the order of steps.
  std::vector<std::string> Calls() const;

  // PacketDriver:
  int32_t OpenAdapter(const std::string& name) override;
  void CloseAdapter(int32_t handle) override;
  int MakeRequest(int32_t handle, AdapterRequest& request, Event* done) override;
  int PacketSend(int32_t handle, const uint8_t* frame, uint32_t length, Event* sent) override;
  void PacketRead(int32_t handle, PacketRecord* record, Event* done) override;
  std::string LastError() const override;

 private:
  struct RequestFailure {
    int code;
    int okLeft;
    bool fillBuffer;
  };
  void Answer(AdapterRequest& request);  // mu_ held
  bool CompleteLocked(size_t index, const std::vector<uint8_t>& bytes,
                      std::optional<uint32_t> claimedLength, Event** done);

  mutable std::mutex mu_;
  std::map<std::string, std::string> open_failures_;
  std::map<uint32_t, RequestFailure> request_failures_;
  int32_t medium_ = kMedium8023;
  MacAddress own_mac_ = kDefaultOwnMac;
  int fail_sends_ = 0;
  int fail_send_code_ = 1;
  std::string fail_send_error_;
  int32_t next_handle_ = kFirstHandle;
  std::set<int32_t> open_;
  std::string last_error_;

  std::vector<std::string> opens_;
  std::map<int32_t, int> closes_;
  std::vector<Request> requests_;
  std::vector<std::vector<uint8_t>> sent_;
  int send_attempts_ = 0;
  std::vector<Read> reads_;
  std::vector<std::string> calls_;
};

// Installs a driver for the lifetime of a scope.
using ScopedPacketDriver = ScopedInstall<PacketDriver>;

}  // namespace qv
