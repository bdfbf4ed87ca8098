// A strict reader of one JSON document, for tests that check quorvel-cli's --json output:
// anything that is not exactly one well-formed value (with blanks around it) is rejected.
//
//   std::optional<Json> doc = ParseJson(text);
//   EXPECT_EQ(doc->At("devices")[0].At("name").str, "ZK000001");
#pragma once

#include <cctype>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

struct Json {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  double number = 0;
  std::string str;
  std::vector<Json> items;
  std::map<std::string, Json> fields;

  bool Has(const std::string& key) const { return fields.count(key) != 0; }
  // The field `key`; a null value when missing, so that a failed expectation reads well.
  const Json& At(const std::string& key) const {
    static const Json kMissing;
    auto it = fields.find(key);
    return it == fields.end() ? kMissing : it->second;
  }
  const Json& operator[](size_t i) const {
    static const Json kMissing;
    return i < items.size() ? items[i] : kMissing;
  }
};

class JsonReader {
 public:
  explicit JsonReader(const std::string& text) : s_(text) {}

  std::optional<Json> Document() {
    Json v;
    if (!Value(v, 0)) return std::nullopt;
    Blank();
    if (i_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  void Blank() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool Eat(char c) {
    Blank();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  bool Word(const char* w) {
    const std::string word(w);
    if (s_.compare(i_, word.size(), word) != 0) return false;
    i_ += word.size();
    return true;
  }
  bool String(std::string& out) {
    if (!Eat('"')) return false;
    while (i_ < s_.size()) {
      const char c = s_[i_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return false;
      const char e = s_[i_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          if (i_ + 4 > s_.size()) return false;
          const std::string hex = s_.substr(i_, 4);
          if (hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
          const long cp = std::strtol(hex.c_str(), nullptr, 16);
          i_ += 4;
          if (cp > 0xFF) return false;  // the tool writes only \u00XX
          out += static_cast<char>(cp);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }
  bool Number(double& out) {
    const size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    if (i_ >= s_.size() || !std::isdigit(static_cast<unsigned char>(s_[i_]))) return false;
    while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.' ||
                              s_[i_] == 'e' || s_[i_] == 'E' || s_[i_] == '+' || s_[i_] == '-')) {
      ++i_;
    }
    char* end = nullptr;
    const std::string text = s_.substr(start, i_ - start);
    out = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
  }
  bool Value(Json& v, int depth) {
    if (depth > 32) return false;
    Blank();
    if (i_ >= s_.size()) return false;
    const char c = s_[i_];
    if (c == '{') {
      ++i_;
      v.kind = Json::kObject;
      if (Eat('}')) return true;
      do {
        std::string key;
        Json item;
        if (!String(key) || !Eat(':') || !Value(item, depth + 1)) return false;
        if (!v.fields.emplace(key, std::move(item)).second) return false;  // no duplicates
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      ++i_;
      v.kind = Json::kArray;
      if (Eat(']')) return true;
      do {
        Json item;
        if (!Value(item, depth + 1)) return false;
        v.items.push_back(std::move(item));
      } while (Eat(','));
      return Eat(']');
    }
    if (c == '"') {
      v.kind = Json::kString;
      return String(v.str);
    }
    if (Word("true") || Word("false")) {
      v.kind = Json::kBool;
      v.boolean = s_[i_ - 1] == 'e' && s_.compare(i_ - 4, 4, "true") == 0;
      return true;
    }
    if (Word("null")) return true;
    v.kind = Json::kNumber;
    return Number(v.number);
  }

  const std::string& s_;
  size_t i_ = 0;
};

inline std::optional<Json> ParseJson(const std::string& text) {
  return JsonReader(text).Document();
}

}  // namespace qv::test
