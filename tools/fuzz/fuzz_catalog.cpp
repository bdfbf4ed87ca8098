// The catalogue reader, and the key word load, over any file content: every entry is read
// without going out of bounds, entries never hold a zero byte, and the walk ends with 7.
// The writer's text, split from the same input, must read back name for name.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "image/image_catalog.h"
#include "image/keyword.h"
#include "tools/fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qv::fuzz::WriteScratch("Bin.id", data, size);
  qv::CImageCatalog catalog(path);
  std::string entry;
  int code;
  int read = 0;
  while ((code = catalog.NextEntry(entry)) == qv::kEntryRead) {
    if (entry.find('\0') != std::string::npos || entry.size() > size) std::abort();
    if (++read > static_cast<int>(size)) std::abort();  // at most one entry per colon
  }
  if (code != qv::kNoSuchEntry || catalog.NextNumber() != read + 1) std::abort();

  qv::fuzz::WriteScratch("Version.txt", data, size);
  qv::Keyword k = qv::LoadKeyword(qv::fuzz::ScratchDir());
  bool ended = false;
  for (uint8_t b : k) {
    if (ended && b != 0) std::abort();
    ended = ended || b == 0;
  }

  // Names split at zero bytes; those the catalogue can hold must come back whole.
  std::vector<std::string> names, kept;
  std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(start, end - start);
    if (!name.empty() && name.find_first_of(":\r\n") == std::string::npos) kept.push_back(name);
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  const std::string written = qv::BuildCatalogueText(names);
  qv::CImageCatalog back(qv::fuzz::WriteScratch(
      "Bin2.id", reinterpret_cast<const uint8_t*>(written.data()), written.size()));
  std::vector<std::string> got;
  while (back.NextEntry(entry) == qv::kEntryRead) got.push_back(entry);
  if (kept.empty()) kept.push_back("Brannek.bin");
  if (got != kept) std::abort();
  return 0;
}
