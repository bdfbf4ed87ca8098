// Finding the image header (key word, IdentityRecord, key word) in a firmware image file,
// and the marker block that completes a header whose version is zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/identity_record.h"
#include "image/keyword.h"

namespace qv {

constexpr int kHeaderFound = 0;
constexpr int kHeaderOpenFailed = 2;
constexpr int kHeaderNotFound = 3;

// Searches `path` for the lowest 70-byte run of a key word (the default or `configured`),
// 56 record bytes and a key word; completes the record from the first marker block when its
// version is zero. The file is opened for reading only. Returns kHeaderFound with the
// record in `out`; kHeaderOpenFailed when the file does not open (nothing written to
// `out`); kHeaderNotFound when there is no header, or the version is zero and there is no
// marker block (then `out` may hold the header's bytes).
int LocateImageHeader(const std::string& path, const Keyword& configured, IdentityRecord& out);

// The same search over bytes in memory (the device emulator's flash), with the same key
// words and marker rule. Returns kHeaderFound or kHeaderNotFound.
int FindImageHeaderInBuffer(const uint8_t* data, size_t size, const Keyword& configured,
                            IdentityRecord& out);

}  // namespace qv
