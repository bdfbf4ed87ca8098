/*
 * Turns an upgrade record into JSON and back through one table whose rows pair a key with a writer
 * and a reader. RecordJson walks the rows to build the object, RecordOfJson walks the same rows
 * over a parsed one, and RecordKeys lists them, so all three agree on keys and order. Readers
 * check a value's JSON type before taking it, so a wrong type does not throw. They pass facts to
 * later rows through the record and the line kind, which is why the order of the rows matters.
 */
#include "workflow/record_schema.h"

#include <chrono>

#include "protocol/frame.h"
#include "workflow/upgrade_history.h"

namespace qv {
namespace {

using Json = nlohmann::ordered_json;
using TimePoint = std::chrono::system_clock::time_point;

Json OrNull(const std::optional<std::string>& s) { return s ? Json(*s) : Json(nullptr); }

// Anything but a string reads as empty text; get on another type would throw.
std::string Text(const Json& v) { return v.is_string() ? v.get<std::string>() : std::string(); }
// Keeps null apart from an empty string, for fields where "not known" differs from "known to be
// empty".
std::optional<std::string> TextOrNone(const Json& v) {
  return v.is_string() ? std::optional<std::string>(v.get<std::string>()) : std::nullopt;
}

// The epoch, a default TimePoint, stands for "no time" and is written as null; TimeOf turns null
// or unreadable text back into it.
Json TimeJson(TimePoint t) { return t == TimePoint{} ? Json(nullptr) : Json(IsoTimeText(t)); }
TimePoint TimeOf(const Json& v) {
  const std::optional<long long> secs = IsoTimeSeconds(Text(v));
  return secs ? TimePoint(std::chrono::seconds(*secs)) : TimePoint{};
}

// A stop is stated where it stopped short, or where an abandoned or cut-off line stands.
bool StatesStop(const UpgradeRecord& r, RecordLine line) {
  return r.stop.cause != StopCause::kNone || LeavesHalfWritten(r, line);
}

// The members are plain function pointers, so a row's lambdas cannot capture anything; all they
// need comes in through the arguments. The reader gets `line` by reference because the "outcome"
// row sets it.
struct Field {
  const char* key;
  Json (*write)(const UpgradeRecord& r, RecordLine line);
  void (*read)(const Json& v, UpgradeRecord& r, RecordLine& line);
};

// The record's fields. Reading runs in this order: "image" sets the size that "block"'s
// count of blocks needs, "outcome" the kind "halfWritten" may widen.
const Field kFields[] = {
    {"session", [](const UpgradeRecord& r, RecordLine) { return Json(r.session); },
     [](const Json& v, UpgradeRecord& r, RecordLine&) { r.session = Text(v); }},
    {"started", [](const UpgradeRecord& r, RecordLine) { return TimeJson(r.started); },
     [](const Json& v, UpgradeRecord& r, RecordLine&) {
       r.started = TimeOf(v);
       // There is no key for `began`: a record counts as begun when its start time could be read.
       r.began = r.started != TimePoint{};
     }},
    {"ended", [](const UpgradeRecord& r, RecordLine) { return TimeJson(r.ended); },
     [](const Json& v, UpgradeRecord& r, RecordLine&) { r.ended = TimeOf(v); }},
    {"adapter", [](const UpgradeRecord& r, RecordLine) { return Json(r.adapter); },
     [](const Json& v, UpgradeRecord& r, RecordLine&) { r.adapter = Text(v); }},
    {"device", [](const UpgradeRecord& r, RecordLine) { return Json(r.device); },
     [](const Json& v, UpgradeRecord& r, RecordLine&) { r.device = Text(v); }},
    {"mac", [](const UpgradeRecord& r, RecordLine) { return Json(FormatMac(r.mac)); },
     [](const Json& v, UpgradeRecord& r, RecordLine&) {
       MacAddress mac{};
       // Parsed into a local first, so text that is no MAC address leaves the record's own value
       // untouched.
       if (ParseMac(Text(v), mac)) r.mac = mac;
     }},
    {"versionBefore", [](const UpgradeRecord& r, RecordLine) { return Json(r.versionBefore); },
     [](const Json& v, UpgradeRecord& r, RecordLine&) { r.versionBefore = Text(v); }},
    {"image",
     [](const UpgradeRecord& r, RecordLine) {
       // Each inner list is a pair that starts with a string, which makes the library build an
       // object and not an array of arrays.
       return Json{{"path", r.imagePath},
                   {"size", r.imageSize ? Json(*r.imageSize) : Json(nullptr)},
                   {"sha256", OrNull(r.imageSha256)},
                   {"version", r.imageVersion}};
     },
     [](const Json& v, UpgradeRecord& r, RecordLine&) {
       if (!v.is_object()) return;
       r.imagePath = Text(v.value("path", Json()));
       r.imageVersion = Text(v.value("version", Json()));
       r.imageSha256 = TextOrNone(v.value("sha256", Json()));
       if (const Json size = v.value("size", Json()); size.is_number_unsigned()) {
         r.imageSize = size.get<uint64_t>();
         // Rounds up, so a part-filled last block counts: kMaxBlock + 1 bytes make 2 blocks, and 0
         // bytes make 0. Without a size the count keeps its default.
         r.stop.blocks = static_cast<uint32_t>((*r.imageSize + kMaxBlock - 1) / kMaxBlock);
       }
     }},
    {"outcome",
     [](const UpgradeRecord& r, RecordLine line) { return Json(LineOutcomeName(r, line)); },
     [](const Json& v, UpgradeRecord& r, RecordLine& line) {
       const std::string name = Text(v);
       // The three kinds of line that are not final carry their kind in place of an outcome, so
       // r.outcome keeps its default for them. Any other name, even one not known, makes the line
       // final.
       line = name == "started"       ? RecordLine::kStarted
              : name == "abandoned"   ? RecordLine::kAbandoned
              : name == "interrupted" ? RecordLine::kInterrupted
                                      : RecordLine::kFinal;
       if (line == RecordLine::kFinal) r.outcome = OutcomeOfName(name);
     }},
    {"result", [](const UpgradeRecord& r, RecordLine) { return Json(r.result); },
     [](const Json& v, UpgradeRecord& r, RecordLine&) {
       // The range is checked before the cast, which would otherwise wrap: 65536 would become
       // result 0.
       if (v.is_number_unsigned() && v.get<uint64_t>() <= 0xFFFF) {
         r.result = static_cast<uint16_t>(v.get<uint64_t>());
       }
     }},
    {"phase",
     [](const UpgradeRecord& r, RecordLine line) {
       // Null for a session with no stop to state; read back, null becomes the start phase.
       return StatesStop(r, line) ? Json(StopPhaseName(r.stop)) : Json(nullptr);
     },
     [](const Json& v, UpgradeRecord& r, RecordLine&) { r.stop.phase = PhaseOfName(Text(v)); }},
    {"block",
     [](const UpgradeRecord& r, RecordLine line) {
       // A block needs both a stated stop and a phase that works through blocks, so a stop during
       // the reset has a phase but a null block.
       return StatesStop(r, line) && StopHasBlock(r.stop) ? Json(r.stop.block) : Json(nullptr);
     },
     [](const Json& v, UpgradeRecord& r, RecordLine&) {
       if (v.is_number_unsigned()) r.stop.block = v.get<uint32_t>();
     }},
    {"cause",
     [](const UpgradeRecord& r, RecordLine) {
       return r.stop.cause == StopCause::kNone ? Json(nullptr) : Json(StopCauseName(r.stop.cause));
     },
     [](const Json& v, UpgradeRecord& r, RecordLine&) {
       // Null leaves the default cause, while a string that is not a known name becomes kUnknown.
       if (v.is_string()) r.stop.cause = StopCauseOfName(v.get<std::string>());
     }},
    {"halfWritten",
     [](const UpgradeRecord& r, RecordLine line) { return Json(LeavesHalfWritten(r, line)); },
     [](const Json& v, UpgradeRecord& r, RecordLine&) {
       r.stop.halfWritten = v.is_boolean() && v.get<bool>();
     }},
    {"halfWrittenBefore",
     [](const UpgradeRecord& r, RecordLine) { return Json(r.halfWrittenBefore); },
     [](const Json& v, UpgradeRecord& r, RecordLine&) {
       r.halfWrittenBefore = v.is_boolean() && v.get<bool>();
     }},
    {"versionAfter", [](const UpgradeRecord& r, RecordLine) { return OrNull(r.versionAfter); },
     [](const Json& v, UpgradeRecord& r, RecordLine&) { r.versionAfter = TextOrNone(v); }},
    // Made from versionAfter and the image's version; written for the reader's sake.
    {"confirmed", [](const UpgradeRecord& r, RecordLine) { return Json(Confirmed(r)); },
     [](const Json&, UpgradeRecord&, RecordLine&) {}},
    {"framesSent", [](const UpgradeRecord& r, RecordLine) { return Json(r.framesSent); },
     [](const Json& v, UpgradeRecord& r, RecordLine&) {
       if (v.is_number_unsigned()) r.framesSent = v.get<uint64_t>();
     }},
    // Milliseconds are all a reader can use; more digits only look precise.
    {"seconds",
     [](const UpgradeRecord& r, RecordLine) {
       // Adding 0.5 before the cut rounds to the nearest millisecond: 1.2346 s becomes 1235.1,
       // then 1235, then 1.235.
       return Json(static_cast<double>(static_cast<long long>(r.seconds * 1000 + 0.5)) / 1000);
     },
     [](const Json& v, UpgradeRecord& r, RecordLine&) {
       if (v.is_number()) r.seconds = v.get<double>();
     }},
};

// Keys of older lines and what they are now.
constexpr struct {
  const char* old;
  const char* now;
} kOldKeys[] = {{"time", "started"}};

}  // namespace

Json RecordJson(const UpgradeRecord& r, RecordLine line) {
  Json o = Json::object();
  for (const Field& f : kFields) o[f.key] = f.write(r, line);
  return o;
}

UpgradeRecord RecordOfJson(const Json& o, RecordLine& line) {
  UpgradeRecord r;
  line = RecordLine::kFinal;
  for (const Field& f : kFields) {
    // The present key wins and an old one is looked up only when it is missing: a line with "time"
    // but no "started" fills the start time through the "started" row.
    auto at = o.find(f.key);
    for (const auto& old : kOldKeys) {
      if (at == o.end() && std::string_view(f.key) == old.now) at = o.find(old.old);
    }
    if (at != o.end()) f.read(*at, r, line);
  }
  // The status has no key of its own; for a refusal it is the result. This waits until after the
  // loop because it needs both the "cause" and the "result" row.
  if (r.stop.cause == StopCause::kRefused) r.stop.status = r.result;
  return r;
}

std::vector<std::string> RecordKeys() {
  std::vector<std::string> keys;
  for (const Field& f : kFields) keys.push_back(f.key);
  return keys;
}

}  // namespace qv
