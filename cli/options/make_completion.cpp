// make_completion TEMPLATE OUTPUT: writes quorvel-cli's bash completion, the template filled
// in from the program's tables (cli/options/bash_completion.h). Run by the build; installs nothing.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cli/options/bash_completion.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_completion TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    std::cerr << "make_completion: cannot read " << argv[1] << '\n';
    return 1;
  }
  std::string filled, error;
  if (!qv::cli::FillCompletion(text.str(), filled, error)) {
    std::cerr << "make_completion: " << argv[1] << ": " << error << '\n';
    return 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << filled;
  out.close();
  if (!out) {
    std::cerr << "make_completion: cannot write " << argv[2] << '\n';
    return 1;
  }
  return 0;
}
