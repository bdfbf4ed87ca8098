// lab_image: writes a firmware image for the lab tests and benchmarks, built like the
// demonstration images (sim/demo_images.h) but of any size, version and code segment.
//
//   lab_image OUT [--model 0|1] [--size BYTES] [--version HHHH] [--segment HHHH] [--text T]
//
// Model 0 is the first demonstration device's (R100), model 1 the second's (M200); the
// devices of a lab made with --image-dir take the image's record and so suit it. --text
// puts the bytes T (at most 12) in the record's model text. Prints the image's size in bytes
// on standard output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "sim/demo_images.h"

namespace {

bool Hex16(const char* text, uint16_t& out) {
  char* end = nullptr;
  unsigned long v = std::strtoul(text, &end, 16);
  if (std::strlen(text) != 4 || *end != '\0' || v > 0xFFFF) return false;
  out = static_cast<uint16_t>(v);
  return true;
}

int Usage() {
  std::fprintf(stderr,
               "usage: lab_image OUT [--model 0|1] [--size BYTES] [--version HHHH] "
               "[--segment HHHH] [--text T]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace qv;
  if (argc < 2 || argv[1][0] == '-') return Usage();
  const std::string out = argv[1];
  size_t model = 0;
  size_t size = kDemoImageSize;
  const char* version = nullptr;
  const char* segment = nullptr;
  const char* text = nullptr;
  for (int i = 2; i < argc; i += 2) {
    if (i + 1 >= argc) return Usage();
    std::string key = argv[i];
    const char* value = argv[i + 1];
    if (key == "--model") {
      model = std::strtoul(value, nullptr, 10);
    } else if (key == "--size") {
      size = std::strtoul(value, nullptr, 0);
    } else if (key == "--version") {
      version = value;
    } else if (key == "--segment") {
      segment = value;
    } else if (key == "--text") {
      text = value;
    } else {
      return Usage();
    }
  }
  // The record's code size field is 16 bits; the set caps it as the images do.
  DemoSet set = MakeDemoSet(size);
  if (model >= set.images.size() || size == 0) return Usage();
  IdentityRecord rec = set.images[model].identity;
  uint16_t v;
  if (version) {
    if (!Hex16(version, v)) return Usage();
    // Shown as its two bytes in stored order: "0201" is 02 01.
    rec.Bytes(kVersion)[0] = static_cast<uint8_t>(v >> 8);
    rec.Bytes(kVersion)[1] = static_cast<uint8_t>(v & 0xFF);
  }
  if (segment) {
    if (!Hex16(segment, v)) return Usage();
    rec.SetU16(kCodeSegment, v);
  }
  if (text) {
    const size_t n = std::strlen(text);
    if (n > kIdText.width) return Usage();
    std::memset(rec.Bytes(kIdText), 0, kIdText.width);
    std::memcpy(rec.Bytes(kIdText), text, n);
  }
  std::vector<uint8_t> bytes = BuildImage(rec, size);
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "lab_image: cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("%zu\n", bytes.size());
  return 0;
}
