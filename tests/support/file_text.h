// A file's whole content, as the tests read back what a program or a lock wrote.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace qv::test {

// The bytes of the file at `path`, unchanged (no line ends translated); "" when it cannot be
// read.
inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qv::test
