#include "image/image_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "image/byte_source.h"
#include "image/keyword.h"
#include "tests/image/image_builders.h"
#include "tests/support/read_only_file.h"

namespace qv {
namespace {

using test::Bytes;
using test::KeywordOf;
using test::MakeImage;
using test::MakeRecord;
using test::PutHeader;
using test::PutMarker;

const Keyword kOther = KeywordOf("QwErTyU");

class HeaderTest : public ::testing::Test {
 protected:
  // Runs both the file and the buffer search under configured_ and checks they agree.
  int Locate(const Bytes& image, IdentityRecord& out) {
    std::string path = dir_.Write("image.bin", image);
    IdentityRecord from_file = out, from_buffer = out;
    int file_code = LocateImageHeader(path, configured_, from_file);
    int buffer_code = FindImageHeaderInBuffer(image.data(), image.size(), configured_, from_buffer);
    EXPECT_EQ(file_code, buffer_code);
    EXPECT_EQ(from_file, from_buffer);
    out = from_file;
    return file_code;
  }

  test::TempDir dir_;
  Keyword configured_ = kDefaultKeyword;
};

// The record with a marker-free nonzero version, distinct per tag so the winner shows.
IdentityRecord Tagged(uint8_t tag) { return MakeRecord({{kReserved, {tag}}}); }

struct HeaderCase {
  const char* name;
  Keyword configured;
  Bytes image;
  std::optional<uint8_t> tag;  // the record found, by its tag; nullopt for "not found"
};

std::vector<HeaderCase> HeaderCases() {
  std::vector<HeaderCase> cases;
  const IdentityRecord r1 = Tagged(1), r2 = Tagged(2);

  Bytes whole = test::MakeHeader(r1);
  cases.push_back({"shorter than a header", kDefaultKeyword, Bytes(whole.begin(), whole.end() - 1),
                   std::nullopt});
  cases.push_back({"empty file", kDefaultKeyword, Bytes{}, std::nullopt});
  cases.push_back({"exactly one header", kDefaultKeyword, whole, 1});
  {
    // A key word whose partner at +63 is missing, then a complete header further on.
    Bytes img(300, test::kFiller);
    PutHeader(img, 10, r1);
    std::fill(img.begin() + 73, img.begin() + 80, test::kFiller);
    PutHeader(img, 150, r2);
    cases.push_back({"front without partner, later header", kDefaultKeyword, img, 2});
  }
  {
    // Overlapping candidates: the second key word starts inside the first's record.
    Bytes img(300, test::kFiller);
    PutHeader(img, 20, r1);
    std::fill(img.begin() + 83, img.begin() + 90, test::kFiller);
    PutHeader(img, 40, r2);
    cases.push_back({"overlapping candidate", kDefaultKeyword, img, 2});
  }
  cases.push_back({"default front, configured back", kOther,
                   MakeImage(r1, 500, 123, kDefaultKeyword, kOther), 1});
  cases.push_back({"configured front, default back", kOther,
                   MakeImage(r1, 500, 123, kOther, kDefaultKeyword), 1});
  cases.push_back({"configured both ends", kOther, MakeImage(r1, 500, 123, kOther, kOther), 1});
  cases.push_back({"foreign key word without configuration", kDefaultKeyword,
                   MakeImage(r1, 500, 123, kOther, kDefaultKeyword), std::nullopt});
  cases.push_back({"header ends at the last byte", kDefaultKeyword, MakeImage(r1, 1000, 930), 1});
  {
    Bytes img = MakeImage(r2, 1000, 600);
    PutHeader(img, 400, r1);
    cases.push_back({"two headers, the lower counts", kDefaultKeyword, img, 1});
  }
  {
    // A key word's first byte too close to the end to hold a header.
    Bytes img = MakeImage(r1, 170, 100);
    img.resize(169);
    cases.push_back({"last candidate cut short", kDefaultKeyword, img, std::nullopt});
  }
  const Keyword abc = KeywordOf("abc");
  cases.push_back(
      {"three characters with four zero bytes", abc, MakeImage(r1, 400, 50, abc, abc), 1});
  cases.push_back({"three characters followed by others", abc,
                   MakeImage(r1, 400, 50, KeywordOf("abcdefg"), KeywordOf("abcdefg")),
                   std::nullopt});
  const Keyword zeros{};
  cases.push_back({"seven zero bytes as the configured key word", zeros,
                   MakeImage(r1, 400, 50, zeros, kDefaultKeyword), 1});
  cases.push_back({"seven zero bytes when not configured", kDefaultKeyword,
                   MakeImage(r1, 400, 50, zeros, kDefaultKeyword), std::nullopt});
  return cases;
}

TEST_F(HeaderTest, SearchTable) {
  for (const HeaderCase& c : HeaderCases()) {
    SCOPED_TRACE(c.name);
    configured_ = c.configured;
    IdentityRecord out = MakeRecord({{kReserved, {0xEE}}});
    const IdentityRecord before = out;
    int code = Locate(c.image, out);
    if (c.tag) {
      EXPECT_EQ(code, kHeaderFound);
      EXPECT_EQ(out, Tagged(*c.tag));
    } else {
      EXPECT_EQ(code, kHeaderNotFound);
      EXPECT_EQ(out, before);  // the room is unchanged when there is no header
    }
  }
}

// Every offset modulo 70 across one window boundary, and across the buffered layer's piece
// boundary, where a fault would lose or shift a header.
TEST_F(HeaderTest, HeaderStraddlingReadBoundaries) {
  const IdentityRecord rec = Tagged(7);
  for (size_t base : {size_t{140}, kHeaderSearchPiece + 69, 2 * kHeaderSearchPiece + 69}) {
    for (size_t r = 0; r < 70; ++r) {
      const size_t offset = base - 69 + r;
      SCOPED_TRACE("offset " + std::to_string(offset));
      Bytes img = MakeImage(rec, base + 200, offset);
      // A decoy first byte just before the header keeps the window shifting.
      img[offset - 1] = 'z';
      IdentityRecord out;
      EXPECT_EQ(Locate(img, out), kHeaderFound);
      EXPECT_EQ(out, rec);
    }
  }
}

// The lowest offset rule against a plain reference, over files dense in key word pieces.
TEST_F(HeaderTest, AgreesWithReferenceOnDenseFiles) {
  configured_ = kOther;
  std::mt19937 rng(1234);
  const Bytes alphabet = {'z', 'A', 'r', 'I', 'k', 'O', 'n', 'Q', 0};
  for (int round = 0; round < 300; ++round) {
    Bytes img(std::uniform_int_distribution<size_t>(0, 600)(rng));
    for (uint8_t& b : img) b = alphabet[rng() % alphabet.size()];
    const int plants = static_cast<int>(rng() % 4);
    for (int p = 0; p < plants && img.size() >= 70; ++p) {
      size_t at = rng() % (img.size() - 69);
      const Keyword& front = (rng() & 1) ? kDefaultKeyword : kOther;
      const Keyword& back = (rng() & 1) ? kDefaultKeyword : kOther;
      PutHeader(img, at, MakeRecord({{kReserved, {static_cast<uint8_t>(p)}}}), front, back);
      if (rng() % 3 == 0) img[at + 63 + rng() % 7] ^= 1;  // spoil the back key word
    }
    auto ends_match = [&](size_t at) {
      return std::memcmp(&img[at], kDefaultKeyword.data(), 7) == 0 ||
             std::memcmp(&img[at], kOther.data(), 7) == 0;
    };
    std::optional<size_t> expected;
    for (size_t p = 0; p + 70 <= img.size() && !expected; ++p) {
      if (ends_match(p) && ends_match(p + 63)) expected = p;
    }
    IdentityRecord out;
    int code = Locate(img, out);
    SCOPED_TRACE("round " + std::to_string(round));
    if (!expected) {
      EXPECT_EQ(code, kHeaderNotFound);
      continue;
    }
    IdentityRecord want;
    std::copy_n(&img[*expected + 7], 56, want.bytes.begin());
    // A version of zero sends the search to the marker blocks, of which there are none.
    if (want.U16(kVersion) == 0) {
      EXPECT_EQ(code, kHeaderNotFound);
    } else {
      EXPECT_EQ(code, kHeaderFound);
      EXPECT_EQ(out, want);
    }
  }
}

struct MarkerCase {
  const char* name;
  Bytes header_version;
  std::optional<size_t> marker_at;
  size_t size;
  int code;
  bool from_marker;  // productId, protocolId and version come from the marker
  // An 'N' here: the last byte a stale block buffer would lend to a cut marker.
  std::optional<size_t> stray_n;
};

TEST_F(HeaderTest, MarkerTable) {
  const MarkerCase cases[] = {
      {"marker at the end of the third block", {0x00, 0x00}, 3066, 5000, kHeaderFound, true, {}},
      {"marker one byte early", {0x00, 0x00}, 3065, 5000, kHeaderNotFound, false, {}},
      {"no marker", {0x00, 0x00}, std::nullopt, 5000, kHeaderNotFound, false, {}},
      {"marker in a short last block", {0x00, 0x00}, 3066, 3071, kHeaderNotFound, false, {}},
      {"short last block behind a block ending in N",
       {0x00, 0x00},
       3066,
       3071,
       kHeaderNotFound,
       false,
       2047},
      {"marker filling the last block", {0x00, 0x00}, 3066, 3072, kHeaderFound, true, {}},
      {"nonzero version never looks", {0x01, 0x20}, 3066, 5000, kHeaderFound, false, {}},
  };
  for (const MarkerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const IdentityRecord rec = MakeRecord(
        {{kVersion, c.header_version}, {kProductId, {0x01, 0x02}}, {kProtocolId, {0x03, 0x04}}});
    Bytes img = MakeImage(rec, c.size, 500);
    if (c.marker_at) PutMarker(img, *c.marker_at, {0x11, 0x12}, {0x21, 0x22}, {0x31, 0x32});
    img.resize(c.size, test::kFiller);
    if (c.stray_n) img[*c.stray_n] = 'N';
    IdentityRecord out;
    EXPECT_EQ(Locate(img, out), c.code);
    if (c.code != kHeaderFound) continue;
    IdentityRecord want = rec;
    if (c.from_marker) {
      want = MakeRecord(
          {{kVersion, {0x31, 0x32}}, {kProductId, {0x11, 0x12}}, {kProtocolId, {0x21, 0x22}}});
    }
    EXPECT_EQ(out, want);
  }
}

TEST_F(HeaderTest, FileThatDoesNotOpenIsCodeTwoAndLeavesTheRoom) {
  IdentityRecord out = Tagged(9);
  EXPECT_EQ(LocateImageHeader(dir_.File("missing.bin"), kDefaultKeyword, out), kHeaderOpenFailed);
  EXPECT_EQ(out, Tagged(9));
}

// Both opens read only: the header's, and the marker search's when the version is zero.
TEST_F(HeaderTest, ReadOnlyImageIsFound) {
  const IdentityRecord rec = Tagged(5);
  IdentityRecord zero_version = rec;
  zero_version.SetU16(kVersion, 0);
  test::Bytes with_marker = MakeImage(zero_version, 3072, 77);
  PutMarker(with_marker, 2042, {0x11, 0x12}, {0x21, 0x22}, {0x31, 0x32});
  IdentityRecord from_marker = zero_version;
  std::copy_n(&with_marker[2034], 2, from_marker.Bytes(kProductId));
  std::copy_n(&with_marker[2036], 2, from_marker.Bytes(kProtocolId));
  std::copy_n(&with_marker[2038], 2, from_marker.Bytes(kVersion));
  const struct {
    const char* name;
    Bytes image;
    IdentityRecord expected;
  } cases[] = {
      {"ro.bin", MakeImage(rec, 2000, 77), rec},
      {"ro_marker.bin", with_marker, from_marker},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir_.Write(c.name, c.image);
    // Immutable too where it can be, since root may open a file of mode 0444 for writing.
    test::ScopedReadOnlyFile readOnly(path);
    ASSERT_TRUE(readOnly.made());
    IdentityRecord out;
    EXPECT_EQ(LocateImageHeader(path, kDefaultKeyword, out), kHeaderFound);
    EXPECT_EQ(out, c.expected);
  }
}

TEST_F(HeaderTest, EachSearchUsesTheKeywordItIsHanded) {
  std::string path = dir_.Write("k.bin", MakeImage(Tagged(3), 300, 10, kOther, kOther));
  IdentityRecord out;
  EXPECT_EQ(LocateImageHeader(path, kDefaultKeyword, out), kHeaderNotFound);
  EXPECT_EQ(LocateImageHeader(path, kOther, out), kHeaderFound);
  EXPECT_EQ(LocateImageHeader(path, kDefaultKeyword, out), kHeaderNotFound);
}

}  // namespace
}  // namespace qv
