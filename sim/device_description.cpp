/*
 * Turns a line of comma-separated items into a DeviceConfig. ParseDeviceDescription cuts the text
 * at the commas and passes the items in order to Apply, which picks the parser for the key and
 * writes straight into the configuration, so a later item may overwrite what an earlier one left.
 * The small parsers report failure by returning false; only the image file reader supplies its own
 * reason, and ParseDeviceDescription words the message for the rest. Parsing stops at the first
 * item that fails.
 */
#include "sim/device_description.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "image/image_header.h"

namespace qv {
namespace {

// Keeps empty parts: "3::5" cut at ':' gives "3", "" and "5", and an empty text gives one empty
// part, so callers can rely on the number of fields. The parts are views into the text, which must
// outlive them.
std::vector<std::string_view> Split(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Reads the whole text as one number from 0 to `max`; `out` is written only on success.
bool Number(std::string_view text, uint64_t max, uint64_t& out) {
  std::string s(text);
  // strtoull would accept a sign and turn -1 into the largest value, so a leading sign is refused
  // first.
  if (s.empty() || s[0] == '-' || s[0] == '+') return false;
  errno = 0;
  char* end = nullptr;
  unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  // Overflow shows in errno, which is why it is cleared before the call; a leftover character,
  // such as the x in 12x, shows in `end`.
  if (errno != 0 || *end != '\0' || v > max) return false;
  out = v;
  return true;
}

// The cast loses nothing as long as `max` fits T, which the caller must see to: 0xFFFF for a
// uint16_t, 0x7FFFFFFF for an int.
template <typename T>
bool Unsigned(std::string_view text, uint64_t max, T& out) {
  uint64_t v;
  if (!Number(text, max, v)) return false;
  out = static_cast<T>(v);
  return true;
}

// "0.05" or "5%".
bool Share(std::string_view text, double& out) {
  std::string s(text);
  bool percent = !s.empty() && s.back() == '%';
  if (percent) s.pop_back();
  if (s.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (*end != '\0') return false;
  // 5% becomes 0.05, and 150% becomes 1.5, which the range check then refuses. That check is
  // written as a negation so that a NaN, which strtod can parse, fails too.
  if (percent) v /= 100.0;
  if (!(v >= 0.0 && v <= 1.0)) return false;
  out = v;
  return true;
}

// Hex digits giving exactly `width` bytes, in stored order.
bool HexBytes(std::string_view text, size_t width, uint8_t* out) {
  if (text.size() != 2 * width) return false;
  for (size_t i = 0; i < width; ++i) {
    uint64_t v;
    // Takes two digits at a time behind a 0x prefix: 0130 gives the bytes 01 and 30. A character
    // that is no hex digit stops the conversion early, and Number then fails.
    if (!Number("0x" + std::string(text.substr(2 * i, 2)), 0xFF, v)) return false;
    out[i] = static_cast<uint8_t>(v);
  }
  return true;
}

bool ParsePhase(std::string_view text, Phase& out) {
  static constexpr std::pair<const char*, Phase> kNames[] = {
      {"identify", Phase::kIdentify}, {"start", Phase::kStart}, {"write", Phase::kWrite},
      {"verify", Phase::kVerify},     {"reset", Phase::kReset},
  };
  for (const auto& [name, phase] : kNames) {
    if (text == name) {
      out = phase;
      return true;
    }
  }
  return false;
}

bool ParseField(std::string_view text, ReplyField& out) {
  static constexpr std::pair<const char*, ReplyField> kNames[] = {
      {"type", ReplyField::kType},       {"command", ReplyField::kCommand},
      {"seq", ReplyField::kSeq},         {"offset", ReplyField::kOffset},
      {"segment", ReplyField::kSegment}, {"length", ReplyField::kLength},
  };
  for (const auto& [name, field] : kNames) {
    if (text == name) {
      out = field;
      return true;
    }
  }
  return false;
}

// BLOCK:STATUS, so 3:0x5 refuses block 3 with status 5.
bool ParseRefusal(std::string_view text, BlockRefusal& out) {
  std::vector<std::string_view> p = Split(text, ':');
  return p.size() == 2 && Unsigned(p[0], 0xFFFFFFFF, out.block) &&
         Unsigned(p[1], 0xFFFF, out.status);
}

// PHASE:FIELD:MASK[:COUNT]; write:seq:0x1:2 flips the lowest bit of the sequence field in the
// first two write replies.
bool ParseCorruption(std::string_view text, Corruption& out) {
  std::vector<std::string_view> p = Split(text, ':');
  if (p.size() != 3 && p.size() != 4) return false;
  if (!ParsePhase(p[0], out.phase) || !ParseField(p[1], out.field)) return false;
  // XOR with 0 would change nothing, so a zero mask counts as a bad value.
  if (!Unsigned(p[2], 0xFFFF, out.mask) || out.mask == 0) return false;
  out.count = -1;
  return p.size() == 3 || Unsigned(p[3], 0x7FFFFFFF, out.count);
}

// Whole seconds, as milliseconds (at most an hour).
bool Seconds(std::string_view text, uint32_t& ms) {
  uint32_t seconds;
  if (!Unsigned(text, 3600, seconds)) return false;
  // At most 3600 * 1000 = 3600000, well inside 32 bits.
  ms = seconds * 1000;
  return true;
}

// PHASE:BLOCK:SECONDS; BLOCK counts only for write and verify and is 0 otherwise.
bool ParsePowerCut(std::string_view text, PowerCut& out) {
  std::vector<std::string_view> p = Split(text, ':');
  if (p.size() != 3 || !ParsePhase(p[0], out.phase) || !Unsigned(p[1], 0xFFFFFFFF, out.block) ||
      !Seconds(p[2], out.offMs)) {
    return false;
  }
  // write:3:10 passes, while start:3:10 fails, because a block index is compared only for write
  // and verify.
  return out.block == 0 || out.phase == Phase::kWrite || out.phase == Phase::kVerify;
}

// Applies one key=value item. False when the value does not parse.
bool Apply(std::string_view key, std::string_view value, bool hasValue, DeviceConfig& c,
           bool& known, std::string& error) {
  // Set at once, so that an early false means a bad value; only falling past the last key clears
  // it.
  known = true;
  DeviceFaults& f = c.faults;
  if (key == "twice") {
    f.ackTwice = true;
    // A bare flag, so twice=1 is refused. The keys below need an equals sign, though the value
    // after it may be empty, as in text=.
    return !hasValue;
  }
  if (!hasValue) return false;
  if (key == "mac") return ParseMac(std::string(value), c.mac);
  // This and identity= fill the whole record, so version, segment, board and text items last only
  // when they come after it.
  if (key == "image")
    return IdentityFromImageFile(std::string(value), c.keyword, c.identity, error);
  if (key == "identity") return HexBytes(value, kIdentityRecordSize, c.identity.bytes.data());
  if (key == "version") return HexBytes(value, kVersion.width, c.identity.Bytes(kVersion));
  if (key == "board") return HexBytes(value, kBoardCode.width, c.identity.Bytes(kBoardCode));
  if (key == "segment") {
    uint16_t seg;
    // Four hex digits without a prefix, so 1000 means 0x1000.
    if (value.size() != 4 || !Unsigned("0x" + std::string(value), 0xFFFF, seg)) return false;
    c.identity.SetU16(kCodeSegment, seg);
    return true;
  }
  if (key == "text") {
    if (value.size() > kIdText.width) return false;
    uint8_t* t = c.identity.Bytes(kIdText);
    // Cleared first, so that a shorter text is padded with zeros and nothing of an earlier one
    // stays behind it.
    std::memset(t, 0, kIdText.width);
    std::memcpy(t, value.data(), value.size());
    return true;
  }
  if (key == "type") {
    if (value == "0000")
      c.types = TypeAnswer::kType0000;
    else if (value == "8888")
      c.types = TypeAnswer::kType8888;
    else if (value == "both")
      c.types = TypeAnswer::kBoth;
    else
      return false;
    return true;
  }
  if (key == "latency") return Unsigned(value, 600000, f.latencyMs);
  if (key == "erase") return Unsigned(value, 600000, f.eraseDelayMs);
  if (key == "loss") return Share(value, f.lossIn) && Share(value, f.lossOut);
  if (key == "loss-in") return Share(value, f.lossIn);
  if (key == "loss-out") return Share(value, f.lossOut);
  if (key == "seed") return Unsigned(value, UINT64_MAX, f.seed);
  // emplace() engages the optional before the value is parsed, so after a bad value the fault is
  // still set; the configuration must not be used when parsing fails.
  if (key == "refuse-start") return Unsigned(value, 0xFFFF, f.refuseStart.emplace());
  if (key == "refuse-reset") return Unsigned(value, 0xFFFF, f.refuseReset.emplace());
  if (key == "refuse-write") return ParseRefusal(value, f.refuseWrite.emplace());
  if (key == "refuse-verify") return ParseRefusal(value, f.refuseVerify.emplace());
  if (key == "silent" || key == "mute") {
    Phase p;
    if (!ParsePhase(value, p)) return false;
    // silent=write sets 4 + 8 + 16 = 28, that is write, verify and reset; mute=write sets 4 alone.
    // Repeated items add their bits to those already set.
    f.silentPhases |= key == "silent" ? PhasesFrom(p) : PhaseBit(p);
    return true;
  }
  // Each item adds an entry, unlike the refusals above, where the last item for a key replaces the
  // earlier one.
  if (key == "wrong") return ParseCorruption(value, f.corruptions.emplace_back());
  if (key == "boot") return Seconds(value, f.bootMs);
  if (key == "powercut") return ParsePowerCut(value, f.powerCut.emplace());
  known = false;
  return false;
}

}  // namespace

bool IdentityFromImageFile(const std::string& path, const Keyword& keyword, IdentityRecord& out,
                           std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
  if (in.bad()) {
    error = path + ": read failed";
    return false;
  }
  if (FindImageHeaderInBuffer(bytes.data(), bytes.size(), keyword, out) != kHeaderFound) {
    error = path + ": no image header";
    return false;
  }
  return true;
}

bool ParseDeviceDescription(std::string_view text, uint64_t seed, DeviceConfig& out,
                            std::string& error) {
  // Nothing of a previous configuration survives. The given seed goes in before the items, so that
  // a seed= item wins over it.
  out = DeviceConfig{};
  out.faults.seed = seed;
  bool have_mac = false;
  for (std::string_view item : Split(text, ',')) {
    // Lets a trailing or doubled comma pass.
    if (item.empty()) continue;
    size_t eq = item.find('=');
    std::string_view key = item.substr(0, eq);
    std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
    bool known = false;
    std::string why;
    // Whether there was an equals sign is passed separately, because "twice" and "twice=" both
    // give an empty value.
    if (!Apply(key, value, eq != std::string_view::npos, out, known, why)) {
      error = !known         ? "unknown device key '" + std::string(key) + "'"
              : !why.empty() ? why
                             : "bad value in '" + std::string(item) + "'";
      return false;
    }
    have_mac = have_mac || key == "mac";
  }
  if (!have_mac) {
    error = "a device needs mac=";
    return false;
  }
  return true;
}

// A key added to Apply, or a changed default or width, needs its line edited here by hand; no code
// ties the two together.
std::string DeviceDescriptionHelp() {
  return R"(  mac=AA:BB:CC:DD:EE:FF   the device's address (required)
  image=FILE              identity record from the header of this image file
  identity=HEX            the whole 56-byte identity record, 112 hex digits
  version=HHHH            the record's version, its two bytes as shown (0130)
  segment=HHHH            the record's code segment (1000)
  board=HHHHHHHHHHHH      the record's board code, six bytes
  text=TEXT               the record's id text, at most 12 characters
  type=0000|8888|both     type fields answered (default both); others are ignored
  latency=MS              delay of every reply
  erase=MS                extra delay of the reply to the first write after a start
  loss=SHARE              share of frames lost in each direction (0.05 or 5%)
  loss-in=SHARE           share of frames to the device lost before it sees them
  loss-out=SHARE          share of its replies lost
  seed=N                  seed of the loss draws (default: --seed plus the device's place)
  refuse-start=STATUS     answer the start with this status
  refuse-write=BLOCK:STATUS   answer write block BLOCK (0 = first) with STATUS, not storing it
  refuse-verify=BLOCK:STATUS  answer verify block BLOCK with STATUS
  refuse-reset=STATUS     answer the reset with this status (the device does not reset)
  silent=PHASE            neither handle nor answer PHASE and every later phase
  mute=PHASE              neither handle nor answer PHASE only (repeatable)
                          PHASE: identify, start, write, verify, reset
  wrong=PHASE:FIELD:MASK[:COUNT]
                          XOR FIELD of the replies of PHASE with MASK, for the first COUNT
                          replies (default all); FIELD: type, command, seq, offset,
                          segment, length (repeatable)
  twice                   send every acknowledgement twice
  boot=SECONDS            after an accepted reset, neither handle nor answer anything for
                          SECONDS (booting), then answer with the identity in the flash
  powercut=PHASE:BLOCK:SECONDS
                          lose power at the frame of PHASE (write, verify: of block BLOCK;
                          other phases: their first frame, BLOCK 0), once: the session is
                          lost and nothing is handled for SECONDS; then back with the flash
                          as it stood, refusing blocks (status 0x3) until a new start
  Numbers (STATUS, MASK, BLOCK, N) are decimal or 0x-hex. Items apply left to right.
)";
}

}  // namespace qv
