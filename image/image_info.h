// The thirteen lines that describe an image's identity record, as the image information
// dialog adds them to its sorted list and as quorvel-cli prints them, and the file date
// shown on the Version line. Pure functions; any thread.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "image/identity_record.h"

namespace qv {

constexpr size_t kInfoLineCount = 13;
// How the Version line begins.
constexpr char kVersionLineHead[] = "Version : ";

// The lines in the order they are added, each ending in "\n": Version (with two blanks and
// `date`), Board Code, Pid Version, Download Control, Function ID, Function Mask, Hardware
// Version, Product ID, Product Mask, Protocol ID, Protocol Mask (each as the hex of its
// bytes in stored order), Code Segment ("%04X" of its little-endian value) and Code Size
// ("%d" of it).
std::vector<std::string> ImageInfoLines(const IdentityRecord& rec, const std::string& date);

// The lines in the order a sorted list box shows them (Board Code first, Version last).
std::vector<std::string> SortInfoLines(std::vector<std::string> lines);

// `t` in local time as "%Y, %m, %d" (2000, 05, 17).
std::string FormatFileDate(std::time_t t);

// The last-modification date of `path` formatted as above; nullopt when it cannot be read.
std::optional<std::string> FileDateText(const std::string& path);

}  // namespace qv
