// The device-lock tests' key, their scratch folder for lock files, and reading back what a
// lock wrote.
#pragma once

#include "tests/image/image_builders.h"
#include "tests/support/file_text.h"

namespace qv::test {

using LockScratch = TempDir;

constexpr char kLockKey[] = "0a4d71000002";

}  // namespace qv::test
