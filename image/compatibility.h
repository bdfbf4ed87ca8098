// Whether a firmware image fits a device, judged from their two identity records.
// Pure function; any thread.
#pragma once

#include "image/identity_record.h"

namespace qv {

constexpr int kCompatible = 0;
constexpr int kTextMismatch = 9;
constexpr int kProductMismatch = 10;
constexpr int kProtocolMismatch = 11;
constexpr int kFunctionMismatch = 12;
constexpr int kBoardCodeMismatch = 13;

// The image's record first, the device's second: only the image's downloadControl is read.
// When both pidVersion values are 0x0200 the image's flags choose the fields that must
// agree (text 9, product 10, protocol 11, function 12, tested in that order); otherwise the
// board codes must be equal (13). Returns 0 when the image fits.
int CheckCompatibility(const IdentityRecord& image, const IdentityRecord& device);

}  // namespace qv
