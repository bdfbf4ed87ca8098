// Text as a terminal lays it out: the columns UTF-8 text takes (one a character: the
// catalogue's languages have no wide ones) and lines wrapped to a width, for the help of
// both programs. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// The columns `text` takes: one for each character.
size_t TextColumns(std::string_view text);

// `text` with every line longer than `width` columns broken at blanks. A continued line
// starts under the text it continues: under the column after the first gap of two blanks
// (an option's or a command's help), else after a first word ending in ':' ("Usage: "),
// else under the line's own indentation. A break before " | " (another form of a usage) is
// taken first. A word longer than the room stays whole.
std::string WrapLines(const std::string& text, size_t width);

}  // namespace qv
