/*
 * Keeps a registry in memory as a tree of named nodes, each with child keys and raw byte values.
 * The Set calls and AddKey build the tree from the root, making missing keys on the way; the
 * reading calls go through numbered handles that OpenKey hands out. A handle maps to a plain node
 * pointer, which stays good because nodes are only ever added, until Clear drops handles and tree
 * together. Names match without regard to ASCII case.
 */
#include <algorithm>
#include <utility>

#include "platform/ascii.h"
#include "platform/registry.h"

namespace qv {

struct MemoryRegistry::Node {
  std::string name;
  std::vector<std::unique_ptr<Node>> children;  // in the order added
  std::vector<std::pair<std::string, std::vector<uint8_t>>> values;
};

namespace {

// Empty parts are dropped, so leading, doubled and trailing backslashes do not matter: `\A\\B\`
// gives "A" and "B", and an empty path gives no parts.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '\\') {
      if (!part.empty()) parts.push_back(std::move(part));
      // A moved-from string has no promised content, so it is emptied before the next part.
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

}  // namespace

MemoryRegistry::MemoryRegistry() : root_(std::make_unique<Node>()) {}
MemoryRegistry::~MemoryRegistry() = default;

// Walks down from `from` one part at a time; a path without parts gives `from` itself. With
// `create` false a missing part gives nullptr and the tree is unchanged.
MemoryRegistry::Node* MemoryRegistry::Find(Node* from, const std::string& path, bool create) {
  Node* node = from;
  for (const std::string& part : SplitPath(path)) {
    auto it = std::find_if(node->children.begin(), node->children.end(), [&](const auto& child) {
      return EqualsIgnoreAsciiCase(child->name, part);
    });
    if (it != node->children.end()) {
      node = it->get();
      continue;
    }
    if (!create) return nullptr;
    node->children.push_back(std::make_unique<Node>());
    node->children.back()->name = part;
    node = node->children.back().get();
  }
  return node;
}

void MemoryRegistry::AddKey(const std::string& path) { Find(root_.get(), path, true); }

void MemoryRegistry::SetValue(const std::string& path, const std::string& name,
                              std::vector<uint8_t> data) {
  Node* node = Find(root_.get(), path, true);
  for (auto& [n, d] : node->values) {
    if (EqualsIgnoreAsciiCase(n, name)) {
      d = std::move(data);
      return;
    }
  }
  node->values.emplace_back(name, std::move(data));
}

void MemoryRegistry::SetText(const std::string& path, const std::string& name,
                             const std::string& text) {
  std::vector<uint8_t> data(text.begin(), text.end());
  // The terminating zero is part of the stored data: "ab" is held as three bytes.
  data.push_back(0);
  SetValue(path, name, std::move(data));
}

void MemoryRegistry::SetNumber(const std::string& path, const std::string& name, uint32_t value) {
  // Lowest byte first, whatever the host's order: 0x12345678 is stored as 78 56 34 12.
  SetValue(path, name,
           {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
}

void MemoryRegistry::Clear() {
  // The handles point into the old tree, so they go before it does. next_ keeps counting, so a
  // stale handle does not come to name a new key.
  open_.clear();
  root_ = std::make_unique<Node>();
}

bool MemoryRegistry::OpenKey(RegKey parent, const std::string& path, RegKey* key) {
  Node* from = nullptr;
  if (parent == kLocalMachine) {
    from = root_.get();
  } else if (auto it = open_.find(parent); it != open_.end()) {
    from = it->second;
  }
  if (from == nullptr) return false;
  Node* node = Find(from, path, false);
  if (node == nullptr) return false;
  RegKey handle = next_++;
  open_[handle] = node;
  *key = handle;
  return true;
}

bool MemoryRegistry::EnumKey(RegKey key, uint32_t index, size_t capacity, std::string* name) {
  auto it = open_.find(key);
  if (it == open_.end() || index >= it->second->children.size()) return false;
  const std::string& found = it->second->children[index]->name;
  // The capacity must also cover a terminating zero, though none is copied: a five-letter name
  // needs 6.
  if (found.size() + 1 > capacity) return false;
  *name = found;
  return true;
}

bool MemoryRegistry::QueryValue(RegKey key, const std::string& name, size_t capacity,
                                std::vector<uint8_t>* data) {
  auto it = open_.find(key);
  if (it == open_.end()) return false;
  for (const auto& [n, d] : it->second->values) {
    if (!EqualsIgnoreAsciiCase(n, name)) continue;
    // No room is asked beyond the data itself, and `*data` is left alone on failure.
    if (d.size() > capacity) return false;
    *data = d;
    return true;
  }
  return false;
}

void MemoryRegistry::CloseKey(RegKey key) { open_.erase(key); }

}  // namespace qv
