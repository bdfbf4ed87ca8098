// The image key words: the built-in default and the configured one, with its file.
//
// The configured key word is a value its owner keeps (the application's view and
// quorvel-cli from the key word file, the emulator from its own configuration) and hands to
// every header search. It is 7 raw bytes compared as they are, zero bytes included. The
// file functions touch only the file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/i18n.h"

namespace qv {

constexpr size_t kKeywordSize = 7;
using Keyword = std::array<uint8_t, kKeywordSize>;

constexpr Keyword kDefaultKeyword = {'z', 'A', 'r', 'I', 'k', 'O', 'n'};

// The name under which the key word file is read and written; on a file system that tells
// case apart, any entry equal to it without regard to case stands for it.
constexpr char kKeywordFileName[] = "Version.txt";
// The name given to a key word file created where none exists.
constexpr char kKeywordFileNewName[] = "version.txt";

// The key word as text: its bytes up to the first zero byte.
std::string KeywordText(const Keyword& word);

// The key word file of `dir`: the entry named like kKeywordFileName in any case (an exact
// match preferred), or nullopt when there is none. Reading and writing both go through
// this, so that they always name the same file.
std::optional<std::string> FindKeywordFile(const std::string& dir);

// The key word that the key word file of `dir` gives: its first 7 bytes, cut at the first
// zero byte and padded with zero bytes (an empty file gives seven zero bytes, a longer one
// its first seven); the default when the file is missing or cannot be read.
Keyword LoadKeyword(const std::string& dir);

enum class KeywordStore {
  kStored,       // in force and written
  kBadLength,    // not exactly 7 bytes: nothing changed
  kWriteFailed,  // in force in memory, but the file could not be written
};

// What the key word dialog's OK does: a text of exactly 7 bytes becomes `inForce` at once
// and is written to the key word file of `dir` as exactly those 7 bytes, no line end
// (replacing the existing file, or creating kKeywordFileNewName, through ReplaceWholeFile: a link
// there is replaced, never followed). Any other length changes nothing in `inForce` or on
// disk.
KeywordStore StoreKeyword(const std::string& dir, std::string_view text, Keyword& inForce);

// The message shown for a key word of another length (with its trailing blank).
constexpr char kKeywordLengthMessage[] =
    N_("The valid length of Key Word for Binary file is 7 characters! ");

}  // namespace qv
