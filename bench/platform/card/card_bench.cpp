// card_bench.cpp -- the memory card's saves and loads on a card that holds the game's file
// (0x74000 bytes): CARDWrite and CARDRead of the profile block's image (16 KB) and of a region
// block (8 KB), a write against a write, flush and rename of the same bytes in a plain file (a
// plain write and close is a counter) and a read against a plain read of them; and the creation
// of the game's file (create, then 58 block writes each followed by its status), which should
// take well under a second, against its bytes written, flushed and renamed once.

#include <benchmark/benchmark.h>

#include "bench/bench_clock.h"
#include "bench/bench_report.h"
#include "platform/card/card.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr u32 kGameFileSize = 0x74000;
constexpr s32 kBlock = 8192;

alignas(32) u8 g_work[CARD_WORKAREA_SIZE];

struct Folder {
  fs::path dir = fs::temp_directory_path() / ("card_bench_" + std::to_string(getpid()));
  Folder() { fs::create_directories(dir); }
  ~Folder() {
    card_host_init(nullptr, nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Folder& folder() {
  static Folder f;
  return f;
}

// A fresh card in slot A, mounted: the game's file created (blocks zero) when asked.
void fresh_card(bool with_game_file, CARDFileInfo* fi) {
  const std::string image = (folder().dir / "bench.card").string();
  card_host_init(nullptr, nullptr);
  std::string why;
  if (card_image_make(image.c_str(), {}, true, &why) != CARD_RESULT_READY) std::abort();
  card_host_insert(CARD_SLOT_A, image.c_str());
  if (CARDMount(CARD_SLOT_A, g_work, nullptr) != CARD_RESULT_READY) std::abort();
  if (with_game_file && CARDCreate(CARD_SLOT_A, "RVQ", kGameFileSize, fi) != CARD_RESULT_READY)
    std::abort();
}

void write_file(const std::string& path, const std::vector<u8>& bytes, bool durable) {
  const std::string target = durable ? path + ".new" : path;
  const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
  if (durable && fsync(fd) != 0) std::abort();
  close(fd);
  if (durable && rename(target.c_str(), path.c_str()) != 0) std::abort();
}

void read_file(const std::string& path, std::vector<u8>& bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || read(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) std::abort();
  close(fd);
}

// One CARDWrite or CARDRead of `bytes` at the start of a block per iteration (the benchmark's
// time), against the same bytes written to a plain file, flushed and renamed into place (a
// write), or read from one (a read); a write also times a plain write and close.
void card_against_files(benchmark::State& state, bool card_write, s32 bytes) {
  CARDFileInfo fi;
  fresh_card(true, &fi);
  std::vector<u8> data(std::size_t(bytes), 0x5A);
  const std::string plain = (folder().dir / "plain.bin").string();
  write_file(plain, data, false);
  double card_s = 0, plain_s = 0, base_s = 0;
  s32 block = 0;
  for (auto _ : state) {
    const s32 offset = (block++ % 57) * kBlock;
    data[0] = u8(block);
    const double t0 = wall_seconds();
    const s32 r = card_write ? CARDWrite(&fi, data.data(), bytes, offset)
                             : CARDRead(&fi, data.data(), bytes, offset);
    const double t1 = wall_seconds();
    if (r != CARD_RESULT_READY) std::abort();
    if (card_write) {
      write_file(plain, data, false);
      plain_s += wall_seconds() - t1;
    }
    const double t2 = wall_seconds();
    if (card_write)
      write_file(plain, data, true);
    else
      read_file(plain, data);
    base_s += wall_seconds() - t2;
    card_s += t1 - t0;
    state.SetIterationTime(t1 - t0);
  }
  const double n = double(state.iterations());
  if (card_write) state.counters["card/write_close"] = plain_s > 0 ? card_s / plain_s : 0;
  state.SetBytesProcessed(int64_t(n * bytes));
  bench_report(state, "time", card_s * 1e6 / n, "us", base_s > 0 ? card_s / base_s : 0,
               card_write ? "a plain file written, flushed and renamed into place"
                          : "a plain read of the same bytes from a file");
}

void BM_WriteProfileBlockImage(benchmark::State& state) {
  card_against_files(state, true, 2 * kBlock);
}
void BM_WriteRegionBlock(benchmark::State& state) { card_against_files(state, true, kBlock); }
void BM_ReadProfileBlockImage(benchmark::State& state) {
  card_against_files(state, false, 2 * kBlock);
}
void BM_ReadRegionBlock(benchmark::State& state) { card_against_files(state, false, kBlock); }

// The game's file made as a blank card first takes it: the create, then each of its 58 blocks
// written and the file's status set after it; against the file's bytes written once to a plain
// file, flushed and renamed into place.
void BM_CreateGameFile(benchmark::State& state) {
  std::vector<u8> block(kBlock, 0x33);
  const std::vector<u8> whole(std::size_t(kGameFileSize), 0x33);
  const std::string plain = (folder().dir / "plain.bin").string();
  double card_s = 0, durable_s = 0;
  for (auto _ : state) {
    CARDFileInfo fi;
    fresh_card(false, &fi);
    const double t0 = wall_seconds();
    if (CARDCreate(CARD_SLOT_A, "RVQ", kGameFileSize, &fi) != CARD_RESULT_READY) std::abort();
    for (s32 b = 0; b < 58; b++) {
      CARDStat st;
      if (CARDWrite(&fi, block.data(), kBlock, b * kBlock) != CARD_RESULT_READY ||
          CARDGetStatus(CARD_SLOT_A, fi.fileNo, &st) != CARD_RESULT_READY)
        std::abort();
      st.iconAddr = 64;
      st.commentAddr = 0;
      CARDSetIconFormat(&st, 0, CARD_STAT_ICON_RGB5A3);
      CARDSetIconSpeed(&st, 0, CARD_STAT_SPEED_SLOW);
      if (CARDSetStatus(CARD_SLOT_A, fi.fileNo, &st) != CARD_RESULT_READY) std::abort();
    }
    const double t1 = wall_seconds();
    write_file(plain, whole, true);
    durable_s += wall_seconds() - t1;
    card_s += t1 - t0;
    state.SetIterationTime(t1 - t0);
  }
  const double n = double(state.iterations());
  bench_report(state, "time", card_s * 1e3 / n, "ms", durable_s > 0 ? card_s / durable_s : 0,
               "the file's bytes written once to a plain file, flushed and renamed");
}

BENCHMARK(BM_WriteProfileBlockImage)->UseManualTime()->Iterations(60);
BENCHMARK(BM_WriteRegionBlock)->UseManualTime()->Iterations(60);
BENCHMARK(BM_ReadProfileBlockImage)->UseManualTime()->Iterations(60);
BENCHMARK(BM_ReadRegionBlock)->UseManualTime()->Iterations(60);
BENCHMARK(BM_CreateGameFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
