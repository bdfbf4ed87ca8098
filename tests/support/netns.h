// Network namespaces joined by a veth pair: a private wire for tests that send real frames.
//
// A NetnsPair makes two namespaces and a veth pair with one end in each, and removes both
// namespaces (and so the pair) when destroyed, also when a test fails. Names carry the
// process id, so parallel runs never collide; RemoveStaleNetns clears what a killed run left.
// ScopedNetns moves only the calling thread, for as long as it lives: a socket opened meanwhile
// (a packet socket, say) stays in that namespace after the thread moves back. Nothing here
// touches an interface of the machine itself. Needs root; NetnsUnavailableReason says why not.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/mac_address.h"

namespace qv {

// Runs `argv` (argv[0] searched in PATH) and waits for it. Returns its exit status, or -1
// when it could not be started or did not exit normally. Standard output and error go to
// `output` when given.
int RunCommand(const std::vector<std::string>& argv, std::string* output = nullptr);
// The same inside namespace `ns`, through `ip netns exec`.
int RunInNetns(const std::string& ns, const std::vector<std::string>& argv,
               std::string* output = nullptr);

// Why namespaces cannot be made on this machine ("not root", "no ip command"), or "".
std::string NetnsUnavailableReason();
// True when QV_REQUIRE_NETNS=1: a test that cannot make namespaces must fail, not skip.
bool NetnsRequired();

// Skips the test with `reason`, or fails it when namespaces are required. Nothing happens
// for an empty reason.
#define QV_SKIP_WITHOUT_NETNS(reason)                                                  \
  do {                                                                                 \
    const std::string qv_netns_reason_ = (reason);                                     \
    if (!qv_netns_reason_.empty()) {                                                   \
      if (::qv::NetnsRequired()) FAIL() << "QV_REQUIRE_NETNS=1: " << qv_netns_reason_; \
      GTEST_SKIP() << "needs network namespaces: " << qv_netns_reason_;                \
    }                                                                                  \
  } while (0)

struct VethPairConfig {
  std::string nsA, nsB;  // namespace names
  std::string ifA, ifB;  // interface names (at most 15 characters), ifA in nsA, ifB in nsB
  MacAddress macA{}, macB{};
};

// Names unique to this process and call, marked with `tag` (a letter or two), and fixed
// locally administered addresses 02:51:56:00:00:0a (A) and 02:51:56:00:00:0b (B).
VethPairConfig UniqueVethPair(const std::string& tag);

class NetnsPair {
 public:
  // Makes both namespaces and the veth pair between them, turns IPv6 off in both (so the
  // kernel puts no frames of its own on the wire) and sets both ends up. On failure removes
  // what it made, returns nullptr and says why in `error`.
  static std::unique_ptr<NetnsPair> Create(const VethPairConfig& config, std::string& error);
  NetnsPair(const NetnsPair&) = delete;
  NetnsPair& operator=(const NetnsPair&) = delete;
  // Removes both namespaces. Close captures opened in them first, or they keep the
  // namespaces (not their names) alive until they close.
  ~NetnsPair();

  const VethPairConfig& config() const { return config_; }

 private:
  explicit NetnsPair(const VethPairConfig& config) : config_(config) {}
  VethPairConfig config_;
};

// Moves the calling thread into namespace `ns` until destroyed, then back.
class ScopedNetns {
 public:
  explicit ScopedNetns(const std::string& ns);
  ScopedNetns(const ScopedNetns&) = delete;
  ScopedNetns& operator=(const ScopedNetns&) = delete;
  ~ScopedNetns();

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  int home_ = -1;
  bool moved_ = false;
  std::string error_;
};

// Removes the namespaces that UniqueVethPair(tag) named for processes that no longer run.
void RemoveStaleNetns(const std::string& tag);

}  // namespace qv
