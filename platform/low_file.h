// Low-level file calls on handles: the image file and the key word file. Files that others
// read whole are written through ReplaceWholeFile (replace_file.h), never here.
//
// Handles are small non-negative integers; -1 means the call failed. Binary mode always.
// Thread-compatible (no shared state beyond the operating system's).
#pragma once

#include <cstdint>
#include <string>

namespace qv {

constexpr int kLowReadOnly = 0;
constexpr int kLowReadWrite = 1;

// Opens an existing file; -1 on failure.
int LowOpen(const std::string& path, int mode);
// Creates or truncates a file for reading and writing; -1 on failure. On Linux a link at
// `path` fails too, never followed.
int LowCreate(const std::string& path);
// Reads up to `count` bytes; returns the count read, 0 at the end, -1 on error.
int LowRead(int handle, void* buf, unsigned count);
// Writes `count` bytes; returns the count written or -1.
int LowWrite(int handle, const void* buf, unsigned count);
// Moves to `offset` from the start (whence 0), the current position (1) or the end (2);
// returns the new position or -1.
int64_t LowSeek(int handle, int64_t offset, int whence);
// Closes the handle; returns 0 or -1.
int LowClose(int handle);

}  // namespace qv
