/*
 * Checks the verdict on whether an image fits a device, where 0 means it does and 9 to 13 name the
 * test that failed. Each table row starts from two equal default records, applies one edit to the
 * image and one to the device, and compares the code. The edits are small functions that can be
 * nested, so a row states just what differs from the defaults. The free function and the
 * catalogue's method get the same records and must agree. A last test swaps the two records to
 * show whose flags count.
 */
#include "image/compatibility.h"

#include <gtest/gtest.h>

#include <functional>

#include "image/image_catalog.h"
#include "tests/image/image_builders.h"

namespace qv {
namespace {

using test::MakeRecord;
using test::SetIdText;
using Edit = std::function<void(IdentityRecord&)>;

// Overwrites the field from its first byte and leaves later bytes at their defaults when `b` is
// shorter. Nothing checks the width, so `b` must fit the field.
Edit Field(IdField f, test::Bytes b) {
  return [f, b](IdentityRecord& r) { std::copy(b.begin(), b.end(), r.Bytes(f)); };
}
// Keeps the pointer, not a copy of the text, so pass a string literal or something else that
// outlives the edit.
Edit Text(const char* t) {
  return [t](IdentityRecord& r) { SetIdText(r, t); };
}
Edit Flags(uint16_t flags) {
  return [flags](IdentityRecord& r) { r.SetU16(kDownloadControl, flags); };
}
// Applies `a` before `b`, so `b` wins where both touch the same bytes.
Edit Both(Edit a, Edit b) {
  return [a, b](IdentityRecord& r) { a(r), b(r); };
}
const Edit kNone = [](IdentityRecord&) {};
// MakeRecord stores 00 02. With 00 01 on either side the board codes decide and the flags go
// unread: a differing product id still gives 0 under kAll.
const Edit kOldPid = Field(kPidVersion, {0x00, 0x01});

TEST(CompatibilityTest, Table) {
  constexpr uint16_t kAll =
      DC_MATCH_TEXT | DC_MATCH_PRODUCT | DC_MATCH_PROTOCOL | DC_MATCH_FUNCTION;
  // Some rows pin details that are easy to lose. '[' and '{' differ by 0x20, just as the two cases
  // of a letter do, yet must not be folded together. A text filling all 12 bytes has no zero to
  // end it, so the comparison goes on into hwVersion: "MN" against "MO" gives 9, while 'm' against
  // 'M' followed by zero gives 0.
  struct Case {
    const char* name;
    Edit image, device;
    int expected;
  } cases[] = {
      // The rule is chosen by pidVersion on both sides.
      {"flag rule, no flags, all differ", Flags(0),
       Both(Field(kBoardCode, {9, 9, 9, 9, 9, 9}), Field(kProductId, {7, 7})), 0},
      {"old pid on image, board codes equal", Both(kOldPid, Flags(kAll)), Field(kProductId, {7}),
       0},
      {"old pid on device, board codes differ", Flags(kAll),
       Both(kOldPid, Field(kBoardCode, {1, 2, 3, 4, 5, 7})), 13},
      {"pid 02 00 is not 0x0200", Both(Field(kPidVersion, {0x02, 0x00}), Flags(0)),
       Both(Field(kPidVersion, {0x02, 0x00}), Field(kBoardCode, {0})), 13},
      {"protocol flag alone, product differs", Flags(DC_MATCH_PROTOCOL), Field(kProductId, {7}), 0},
      // Each flag and its fields.
      {"product id", Flags(DC_MATCH_PRODUCT), Field(kProductId, {0, 1}), 10},
      {"product mask", Flags(DC_MATCH_PRODUCT), Field(kProductMask, {1}), 10},
      {"protocol id", Flags(DC_MATCH_PROTOCOL), Field(kProtocolId, {1}), 11},
      {"protocol mask", Flags(DC_MATCH_FUNCTION), Field(kProtocolMask, {1}), 12},
      {"function id", Flags(DC_MATCH_FUNCTION), Field(kFunctionId, {1}), 12},
      {"function mask", Flags(DC_MATCH_FUNCTION), Field(kFunctionMask, {0, 1}), 12},
      {"hwVersion and version never count", Flags(kAll),
       Both(Field(kHwVersion, {5, 5}), Field(kVersion, {5, 5})), 0},
      {"first failing test decides", Both(Flags(kAll), Text("abc")),
       Both(Text("abd"), Field(kProductId, {1})), 9},
      {"product before protocol", Flags(kAll),
       Both(Field(kProductId, {1}), Field(kProtocolId, {1})), 10},
      // The text rule.
      {"text case folded", Both(Flags(DC_MATCH_TEXT), Text("ROUTER-x1")), Text("router-X1"), 0},
      {"text proper prefix", Both(Flags(DC_MATCH_TEXT), Text("ROUTER")), Text("ROUTER2"), 9},
      {"text differs beyond letters", Both(Flags(DC_MATCH_TEXT), Text("a[")), Text("a{"), 9},
      {"twelve-byte text runs into hwVersion",
       Both(Both(Flags(DC_MATCH_TEXT), Text("ABCDEFGHIJKL")), Field(kHwVersion, {'M', 'N'})),
       Both(Text("abcdefghijkl"), Field(kHwVersion, {'M', 'O'})), 9},
      {"twelve-byte texts with equal hwVersion",
       Both(Both(Flags(DC_MATCH_TEXT), Text("ABCDEFGHIJKL")), Field(kHwVersion, {'m', 0})),
       Both(Text("abcdefghijkl"), Field(kHwVersion, {'M', 0})), 0},
      {"text ignored without its flag", Flags(DC_MATCH_PRODUCT), Text("other"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IdentityRecord image = MakeRecord(), device = MakeRecord();
    c.image(image);
    c.device(device);
    EXPECT_EQ(CheckCompatibility(image, device), c.expected);
    EXPECT_EQ(CImageCatalog().CheckCompatibility(image, device), c.expected);
  }
}

// The device's record carries the product flag and a different product id. As the device its flag
// is ignored and the result is 0; handed over as the image, the same record gives 10.
TEST(CompatibilityTest, OnlyTheImagesFlagsAreRead) {
  IdentityRecord image = MakeRecord(), device = MakeRecord();
  device.SetU16(kDownloadControl, DC_MATCH_PRODUCT);
  device.SetU16(kProductId, 0x4242);
  EXPECT_EQ(CheckCompatibility(image, device), 0);
  EXPECT_EQ(CheckCompatibility(device, image), 10);
}

}  // namespace
}  // namespace qv
