// The demonstration folder's making, which differs between systems; DefaultDemoDirectory
// (demo_setup.h) is defined beside it.
#pragma once

#include <string>

namespace qv {

// Makes `dir` if missing. A folder in a shared temporary directory may have been planted by
// someone else: true only when it is a real folder of ours that nobody else can write; false
// with one line in `error` otherwise.
bool MakeOwnFolder(const std::string& dir, std::string& error);

}  // namespace qv
