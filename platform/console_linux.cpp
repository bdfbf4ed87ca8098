#include <iostream>

#include "platform/console.h"

namespace qv {

// A program here writes wherever it was started from.
void ReachStartingConsole() {}

// A terminal takes the locale's bytes; the programs speak UTF-8 in a UTF-8 locale.
struct ConsoleText::Streams {};
ConsoleText::ConsoleText() = default;
ConsoleText::~ConsoleText() = default;

bool ReadAnswerLine(std::string& line) { return static_cast<bool>(std::getline(std::cin, line)); }

}  // namespace qv
