// The header search over a 64 MiB image whose header lies in its last kilobyte, beside
// plain 64 KiB reads of the same file. The file is made once in /tmp and then reused, so
// both read from the page cache.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "image/image_header.h"
#include "platform/low_file.h"

namespace {

constexpr size_t kFileSize = 64u << 20;
constexpr size_t kHeaderOffset = kFileSize - 700;
const char kPath[] = "/tmp/qv_header_search_bench_64m.bin";

// Pseudo-random filler, so key word first bytes turn up as often as in real firmware.
void MakeFileOnce() {
  struct stat st;
  if (::stat(kPath, &st) == 0 && static_cast<size_t>(st.st_size) == kFileSize) return;
  std::vector<uint8_t> piece(1 << 20);
  uint32_t x = 2463534242u;
  int h = qv::LowCreate(kPath);
  if (h < 0) std::abort();
  for (size_t done = 0; done < kFileSize; done += piece.size()) {
    for (uint8_t& b : piece) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<uint8_t>(x);
    }
    if (done + piece.size() == kFileSize) {
      const char kw[] = "zArIkOn";
      size_t at = kHeaderOffset - done;
      for (size_t i = 0; i < 7; ++i) piece[at + i] = piece[at + 63 + i] = kw[i];
      piece[at + 7 + 50] = 0x20;  // a nonzero version: no marker search
    }
    if (qv::LowWrite(h, piece.data(), static_cast<unsigned>(piece.size())) !=
        static_cast<int>(piece.size())) {
      std::abort();
    }
  }
  qv::LowClose(h);
}

void BM_PlainRead64K(benchmark::State& state) {
  MakeFileOnce();
  std::vector<uint8_t> buf(64 * 1024);
  for (auto _ : state) {
    int h = qv::LowOpen(kPath, qv::kLowReadOnly);
    size_t total = 0;
    int n;
    while ((n = qv::LowRead(h, buf.data(), static_cast<unsigned>(buf.size()))) > 0) total += n;
    qv::LowClose(h);
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
BENCHMARK(BM_PlainRead64K)->Unit(benchmark::kMillisecond);

void BM_HeaderSearch(benchmark::State& state) {
  MakeFileOnce();
  qv::IdentityRecord rec;
  for (auto _ : state) {
    if (qv::LocateImageHeader(kPath, qv::kDefaultKeyword, rec) != qv::kHeaderFound) {
      state.SkipWithError("header not found");
      break;
    }
    benchmark::DoNotOptimize(rec);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
}
BENCHMARK(BM_HeaderSearch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
