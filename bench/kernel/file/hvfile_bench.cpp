// hvfile_bench.cpp -- a 64 MB disc file read through the whole file library in 128 KB
// requests (a few in flight, as streaming callers keep them), against one unbuffered read of
// the same file, the two alternating: the library's mean time and the median of the reads'
// ratios (the goal: at most 1.5).

#include <benchmark/benchmark.h>

#include "bench/bench_report.h"

#include "kernel/mem/game_heaps.h"
#include "kernel/file/hvfile.h"
#include "platform/dvd.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 64 MB over 128 KB gives exactly 512 requests with no short one at the end, so the reading loop
// can demand kRequest bytes from each.
constexpr u32 kFileSize = 64u << 20;
constexpr u32 kRequest = 128u << 10;
constexpr u32 kInFlight = 4;

// Owns the test file, the 64 MB destination buffer and the one-time set-up of the memory system
// and file library.
struct Disc {
  fs::path dir;
  fs::path file;
  u8* buffer = nullptr;

  Disc() {
    dir = fs::temp_directory_path() / "hvfile_bench_disc";
    fs::create_directories(dir);
    file = dir / "stream.bin";
    // A file of the right size left by an earlier run is kept; otherwise 64 chunks of 1 MB are
    // written.
    if (!fs::exists(file) || fs::file_size(file) != kFileSize) {
      std::vector<char> chunk(1 << 20);
      for (std::size_t i = 0; i < chunk.size(); i++) chunk[i] = static_cast<char>(i * 7);
      std::ofstream out(file, std::ios::binary);
      for (u32 i = 0; i < kFileSize / chunk.size(); i++) out.write(chunk.data(), chunk.size());
    }
    buffer = static_cast<u8*>(std::aligned_alloc(32, kFileSize));
    dvd_host_set_root(dir.string().c_str());
    hvMemUserConfigInitMemSystem();
    hvfile_init_for_rv(0);
  }
  ~Disc() {
    std::free(buffer);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Built on the first call, so the file and the library set-up cost nothing until the benchmark
// runs, and torn down at program exit.
Disc& disc() {
  static Disc d;
  return d;
}

// Keeps up to kInFlight requests going through a table of slots, where null means free. next
// counts requests issued and done those completed; since each request carries its own offset and
// destination (request 5 reads and lands at byte 655360), completions may come in any order.
double library_read_ms(hvFile* f, u8* dst) {
  const auto t0 = std::chrono::steady_clock::now();
  hvFileCommand* cmds[kInFlight] = {};
  u32 next = 0, done = 0;
  const u32 count = kFileSize / kRequest;
  while (done < count) {
    for (u32 s = 0; s < kInFlight; s++) {
      if (!cmds[s] && next < count) {
        cmds[s] = hvFileReadAsync(f, static_cast<u64>(next) * kRequest,
                                  dst + static_cast<std::size_t>(next) * kRequest, kRequest, 1,
                                  nullptr, nullptr);
        if (!cmds[s]) std::abort();
        next++;
      }
    }
    hvFileTick();
    std::this_thread::yield();
    for (u32 s = 0; s < kInFlight; s++) {
      _hvFileAsyncResult r;
      if (cmds[s] && hvFileIsCommandCompleted(cmds[s], &r)) {
        // An error or a short read ends the process, so no time is ever reported for an incomplete
        // read.
        if (r.error != 0 || r.value != kRequest) std::abort();
        hvFileFreeCommand(cmds[s]);
        // Emptying the slot lets the next pass issue another request in it.
        cmds[s] = nullptr;
        done++;
      }
    }
  }
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The file is opened and closed outside the timing, as the library's handle is.
double plain_read_ms(const fs::path& path, u8* dst) {
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) std::abort();
  std::setvbuf(fp, nullptr, _IONBF, 0);  // unbuffered: one read(2) straight into dst
  const auto t0 = std::chrono::steady_clock::now();
  if (std::fread(dst, 1, kFileSize, fp) != kFileSize) std::abort();
  const auto t1 = std::chrono::steady_clock::now();
  std::fclose(fp);
  return std::chrono::duration<double, std::milli>(t1 - t0).count();
}

void BM_Read64MB_LibraryVsPlain(benchmark::State& state) {
  Disc& d = disc();
  hvFile* f = hvFileOpen("/game/stream.bin", HVF_OPEN_READ);
  if (!f) {
    state.SkipWithError("could not open the disc file");
    return;
  }
  // This untimed read also touches the whole buffer, so the first timed read does not pay for its
  // fresh pages.
  plain_read_ms(d.file, d.buffer);  // page cache warm for both
  double lib = 0, plain = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    const double l = library_read_ms(f, d.buffer);
    const double p = plain_read_ms(d.file, d.buffer);
    // Manual time is given in seconds, while l is in milliseconds.
    state.SetIterationTime(l / 1000.0);
    lib += l;
    plain += p;
    // Each ratio pairs two neighbouring reads, and the median keeps one disturbed pair from
    // shifting the result.
    ratios.push_back(l / p);
  }
  hvFileClose(f);
  const double n = static_cast<double>(state.iterations());
  state.counters["plain_ms"] = plain / n;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
  bench_report(state, "ms/64MB", lib / n, "ms", bench_median(ratios),
               "one unbuffered read(2) of the same page-cached file");
}
BENCHMARK(BM_Read64MB_LibraryVsPlain)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
