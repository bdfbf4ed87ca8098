// Appending a record to a file that several programs may append to at once.
//
// No state; any thread.
#pragma once

#include <string>

namespace qv {

// Appends `record` to the file at `path` (created with mode 0644 when missing) with one
// write on a descriptor opened for appending, so that records of processes appending side
// by side never interleave. A file whose last byte is not a line end (a write cut short)
// gets one before the record, in the same write, so the record never joins the cut line.
// The record is on the disk when this returns true (the file's data synced).
// A link at `path` is refused, never followed, and so is anything but a regular file of
// this process's user (on Windows: anything but a file, a link refused likewise). False with
// `error` set ("PATH: WHY") when the file is refused or cannot be opened, or the record was
// not written whole (a short write, a full disk); nothing is written when refused.
bool AppendRecord(const std::string& path, const std::string& record, std::string& error);

}  // namespace qv
