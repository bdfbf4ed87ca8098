// The bash completion of quorvel-cli, made from its tables of commands and options at build
// time (cli/options/make_completion.cpp) so that it offers exactly what the program takes. Pure
// text work; any thread.
#pragma once

#include <string>
#include <string_view>

namespace qv::cli {

// Fills in the completion's template: each @COMMANDS@, @OPTIONS@ (every option's words),
// @VALUE_OPTIONS@ (a case pattern of the options that take a value), @VALUE_CASES@ (the
// case arms that complete a value after its option) and @INLINE_VALUE_CASES@ (those for
// "--option=value"). On a word in @...@ that is none of these returns false with `error`
// naming it; `out` is then unspecified.
bool FillCompletion(std::string_view templateText, std::string& out, std::string& error);

}  // namespace qv::cli
