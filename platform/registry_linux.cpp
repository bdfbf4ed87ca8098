// The host registry on Linux: the machine's Ethernet interfaces as network cards.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "platform/ascii.h"
#include "platform/registry.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

constexpr unsigned long kArpHrdEther = 1;
constexpr unsigned long kIffLoopback = 0x8;

// Nullopt means the file cannot be opened or holds nothing; a blank first line comes back as an
// empty string, so callers test for both.
std::optional<std::string> ReadLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

std::optional<unsigned long> ReadNumber(const fs::path& path) {
  std::optional<std::string> line = ReadLine(path);
  if (!line || line->empty()) return std::nullopt;
  try {
    // Base 0 goes by the prefix, so flags written as 0x1003 and a type written as 1 both parse;
    // text without digits or out of range throws and becomes nullopt.
    return std::stoul(*line, nullptr, 0);
  } catch (...) {
    return std::nullopt;
  }
}

// The model where the bus gives one (USB devices name their product), else the driver.
std::string DeviceText(const fs::path& ifDir) {
  std::error_code ec;
  fs::path device = ifDir / "device";
  // The ".." is resolved after the device link is followed, so it names the parent of the real
  // device directory, not the interface's own directory.
  for (const fs::path& p : {device / "product", device / ".." / "product", device / "model"}) {
    if (auto text = ReadLine(p); text && !text->empty()) return *text;
  }
  fs::path driver = fs::read_symlink(device / "driver", ec);
  if (!ec && !driver.filename().empty()) return driver.filename().string();
  return "Ethernet";
}

struct Interface {
  unsigned long index;
  std::string name;
  std::string description;
};

std::vector<Interface> EthernetInterfaces(const std::string& root) {
  std::vector<Interface> found;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(root, ec)) {
    fs::path dir = entry.path();
    std::string name = dir.filename().string();
    std::optional<unsigned long> type = ReadNumber(dir / "type");
    std::optional<unsigned long> flags = ReadNumber(dir / "flags");
    // Without a readable type the interface is dropped, but unreadable flags do not exclude it.
    if (!type || *type != kArpHrdEther || name == "lo") continue;
    if (flags && (*flags & kIffLoopback)) continue;
    // An unreadable index becomes the largest value, which sorts that interface last; the name
    // then settles ties.
    unsigned long index = ReadNumber(dir / "ifindex").value_or(~0ul);
    found.push_back({index, name, DeviceText(dir) + " (" + name + ")"});
  }
  std::sort(found.begin(), found.end(), [](const Interface& a, const Interface& b) {
    return a.index != b.index ? a.index < b.index : a.name < b.name;
  });
  return found;
}

bool IsCardsKey(const std::string& path) {
  std::string_view a = path;
  while (!a.empty() && a.back() == '\\') a.remove_suffix(1);
  return EqualsIgnoreAsciiCase(a, kNetworkCardsKey);
}

class HostRegistry final : public MemoryRegistry {
 public:
  explicit HostRegistry(std::string root) : root_(std::move(root)) {}

  bool OpenKey(RegKey parent, const std::string& path, RegKey* key) override {
    // Refresh clears the whole tree, which would turn open handles unknown in the middle of a
    // walk, so the list is rebuilt only while none is open; otherwise the existing one is served.
    if (parent == kLocalMachine && IsCardsKey(path) && OpenHandles() == 0) Refresh();
    return MemoryRegistry::OpenKey(parent, path, key);
  }

 private:
  void Refresh() {
    Clear();
    AddKey(kNetworkCardsKey);
    int n = 0;
    for (const Interface& i : EthernetInterfaces(root_)) {
      // Cards are numbered by position, not by interface index: indexes 2 and 5 become "0" and
      // "1".
      std::string card = std::string(kNetworkCardsKey) + "\\" + std::to_string(n++);
      SetText(card, "ServiceName", i.name);
      SetText(card, "Description", i.description);
    }
  }

  std::string root_;
};

}  // namespace

std::unique_ptr<Registry> MakeHostRegistry(const std::string& sysClassNet) {
  return std::make_unique<HostRegistry>(sysClassNet);
}

}  // namespace qv
