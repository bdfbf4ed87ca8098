// Text from outside the program (a device, an image, a file's name, the history) made safe
// to write on a terminal: nothing in it can move the cursor, change colours, clear the
// screen, or split the program's own lines and columns. Pure functions; any thread.
//
// Each byte of a control character is written as "\xHH" (two lowercase hex digits), as
// `ls -b` shows a file's name: the C0 controls 0x00-0x1F, DEL 0x7F, and the C1 controls
// U+0080-U+009F in their UTF-8 form (U+009B, the 8-bit CSI, is "\xc2\x9b"). Each byte that
// is not part of valid UTF-8 (a lone 0x9B, a cut, overlong or surrogate sequence, a byte
// 0xF5-0xFF) is written the same way, so the result is always valid UTF-8 of printable
// characters. Everything else (accents, other scripts) passes unchanged. A backslash stays
// as it is, so a Windows path reads as it stands; the result is therefore not reversible,
// and escaping it again changes nothing.
#pragma once

#include <string>
#include <string_view>

namespace qv {

// `text` as one field: its tabs and line ends are escaped too, so it can neither split a
// tab-separated line nor start a new one.
std::string TerminalText(std::string_view text);

// `text` as lines of the program's own that hold fields: as TerminalText, but each line
// feed stays one.
std::string TerminalLines(std::string_view text);

}  // namespace qv
