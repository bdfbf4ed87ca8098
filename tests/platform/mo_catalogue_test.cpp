// The catalogue reader of the systems without gettext: msgfmt's layout in either byte order,
// plural forms by the header's rule, and bytes that are not a catalogue.
#include "platform/mo_catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

// A catalogue as msgfmt lays it out: header, the two tables, then the strings.
std::string MoBytes(const std::vector<std::pair<std::string, std::string>>& texts,
                    bool bigEndian = false) {
  // The texts keep the order given. The format wants the originals sorted, so callers list them in
  // ascending order, the header's empty id first.
  std::string out;
  const auto word = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) {
      // The magic number 0x950412de comes out as de 12 04 95 in little-endian order and as 95 04
      // 12 de in big-endian order.
      const int shift = bigEndian ? 24 - 8 * i : 8 * i;
      out += static_cast<char>((v >> shift) & 0xff);
    }
  };
  const uint32_t n = static_cast<uint32_t>(texts.size());
  // The header is seven words of 4 bytes, and a table entry is a length and an offset, 8 bytes.
  // With one text the tables start at 28 and 36 and the strings at 44.
  const uint32_t originals = 28;
  const uint32_t translations = originals + 8 * n;
  uint32_t at = translations + 8 * n;
  word(0x950412de);
  word(0);
  word(n);
  word(originals);
  word(translations);
  // The last two words are the size and offset of the optional hash table: there is none.
  word(0);
  word(0);
  std::string strings;
  std::vector<std::pair<uint32_t, uint32_t>> ids, strs;
  for (const auto& [id, str] : texts) {
    // The length leaves out the closing NUL, but the offset has to step over it. The count runs on
    // through both loops, as the translations follow the originals.
    ids.push_back({static_cast<uint32_t>(id.size()), at});
    strings += id + '\0';
    at += static_cast<uint32_t>(id.size()) + 1;
  }
  for (const auto& [id, str] : texts) {
    strs.push_back({static_cast<uint32_t>(str.size()), at});
    strings += str + '\0';
    at += static_cast<uint32_t>(str.size()) + 1;
  }
  for (const auto& [length, offset] : ids) word(length), word(offset);
  for (const auto& [length, offset] : strs) word(length), word(offset);
  return out + strings;
}

std::string Header(const std::string& plural) {
  return "Content-Type: text/plain; charset=UTF-8\nPlural-Forms: nplurals=2; plural=" + plural +
         ";\n";
}

TEST(MoCatalogueTest, FindsTranslationsInEitherByteOrder) {
  for (const bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    const std::optional<MoCatalogue> mo =
        MoCatalogue::Parse(MoBytes({{"", Header("(n != 1)")},
                                    {"H/W Types Mismatch!", "Hardwaretyp passt nicht!"},
                                    {"untranslated", ""}},
                                   big));
    ASSERT_TRUE(mo);
    EXPECT_STREQ(mo->Find("H/W Types Mismatch!"), "Hardwaretyp passt nicht!");
    // An empty translation counts as none, so that the caller can fall back on the original.
    EXPECT_EQ(mo->Find("untranslated"), nullptr);
    EXPECT_EQ(mo->Find("not there"), nullptr);
    EXPECT_EQ(mo->Find(""), nullptr);  // the header is no text's translation
  }
}

TEST(MoCatalogueTest, PluralFormFollowsTheHeadersRule) {
  // Singular and plural share one entry with a NUL between them, as do the translated forms. The
  // NUL is added as a character because a literal would end at it.
  const std::string id = std::string("%s adapter") + '\0' + "%s adapters";
  const std::string forms = std::string("one") + '\0' + "more";
  const struct {
    const char* rule;
    unsigned long n;
    const char* want;
  } cases[] = {
      {"(n != 1)", 1, "one"}, {"(n != 1)", 0, "more"}, {"(n != 1)", 2, "more"},
      {"(n > 1)", 0, "one"},  {"(n > 1)", 1, "one"},   {"(n > 1)", 2, "more"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " n=" + std::to_string(c.n));
    const std::optional<MoCatalogue> mo =
        MoCatalogue::Parse(MoBytes({{"", Header(c.rule)}, {id, forms}}));
    ASSERT_TRUE(mo);
    // The rule's value is the index of the form: for n = 0, "(n != 1)" gives 1, "more", while "(n
    // > 1)" gives 0, "one".
    EXPECT_STREQ(mo->FindPlural("%s adapter", "%s adapters", c.n), c.want);
    EXPECT_EQ(mo->FindPlural("%s card", "%s cards", c.n), nullptr);
  }
}

TEST(MoCatalogueTest, RefusesWhatIsNotACatalogue) {
  const std::string good = MoBytes({{"a", "b"}});
  std::string badMagic = good;
  badMagic[0] = 'x';
  std::string pastTheEnd = good;
  // The first entry starts at 28 with its length, so its offset is at 32. The low byte changes
  // from 44 to 127, and the whole catalogue has 48 bytes.
  pastTheEnd[28 + 4] = '\x7f';  // the first text's offset far beyond the bytes
  // The cuts end inside the header, at 12 of its 28 bytes, and inside the strings, where 45 bytes
  // are left and the translation should start at 46.
  for (const std::string& bytes :
       {std::string(), good.substr(0, 12), badMagic, pastTheEnd, good.substr(0, good.size() - 3)}) {
    EXPECT_FALSE(MoCatalogue::Parse(bytes)) << bytes.size();
  }
  EXPECT_FALSE(MoCatalogue::Load("no/such/catalogue.mo"));
}

}  // namespace
}  // namespace qv
