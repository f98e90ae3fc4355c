// save_bench.cpp -- a quiet profile save (kind 0: no message) as the fight runtime makes it,
// save_profile from its game process: the profile found on its card, copied into the card image
// and the profile block written through the card flows and the device layer (mount, create the
// write image with the header, write, set the status, free space, unmount), timed from the call
// until its process ends. Against the profile block's 10,424 bytes written to a plain file,
// flushed and renamed into place, and against the memory-card library's own write of the same
// image (mount, open, write, close, unmount). The flow's three ticks of sleep are frames the
// benchmark dispatches at once, not waited for.

#include <benchmark/benchmark.h>

#include "bench/bench_clock.h"
#include "bench/bench_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fight/gameutil/gameutil.h"
#include "fight/services.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "saves/card/memcard.h"

namespace fs = std::filesystem;

namespace {

alignas(32) u8 g_work[CARD_WORKAREA_SIZE];
s32 g_saved;

struct Folder {
  fs::path dir = fs::temp_directory_path() / ("save_bench_" + std::to_string(getpid()));
  Folder() { fs::create_directories(dir); }
  ~Folder() {
    card_host_init(nullptr, nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// A card in slot A holding the game's file, player 1's profile in its slot 0.
bool start_game(const Folder& folder) {
  const std::string image = (folder.dir / "bench.card").string();
  std::string why;
  if (card_image_make(image.c_str(), {}, true, &why) != CARD_RESULT_READY) return false;
  services_install();
  hvMemUserConfigInitMemSystem();
  rv_system_reset();
  memcard_services.read_icon_file = [](u8* buffer, u32 capacity) {
    const u32 length = 2112;  // the comments' 64 bytes and one 32 x 32 RGB5A3 frame
    if (capacity < length) return 0u;
    std::memset(buffer, 0x5A, length);
    return length;
  };
  card_host_init(image.c_str(), nullptr);
  init_memcard();
  init_player_profiles();
  update_storage_status(0);
  if (storage_status[0].state != MEMCARD_NO_FILE) return false;
  memcard_profile_block& block = storage_status[0].card_image;
  std::strcpy(block.profiles[0].name, "BENCH");
  block.profiles[0].slot_used = 1;
  block.profiles[0].identity = 1234;
  static u8 image_bytes[MEMCARD_PROFILE_BLOCK_SIZE];
  memcard_profile_block_to_image(block, image_bytes);
  if (save_to_memcard2(0, 0, 1, MEMCARD_FILE_NAME, image_bytes, sizeof image_bytes, 0, nullptr,
                       nullptr) != MEMCARD_SUCCESS)
    return false;
  storage_status[0].state = MEMCARD_SUCCESS;
  memory_load_profile(0, &block.profiles[0]);
  p1_profile_status = 1;
  p1_profile_device = 0;
  p1_profile_slot = 0;
  return true;
}

f32 p_save() {
  g_saved = save_profile(0, SAVE_KIND_QUIET);
  return -1.0f;
}

// save_profile in a game process, its frames dispatched until the process ends.
bool quiet_save() {
  g_saved = -1;
  if (!_create_rvproc_generic_bigstack(0x7001, 10, p_save, 0, nullptr)) return false;
  while (find_rvproc_pid(0x7001)) rvproc_dispatch();
  return g_saved == 1;
}

void plain_write(const std::string& path, const u8* bytes, u32 length) {
  const std::string temporary = path + ".new";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, bytes, length) != ssize_t(length) || fsync(fd) != 0) std::abort();
  close(fd);
  if (rename(temporary.c_str(), path.c_str()) != 0) std::abort();
}

// The library's own write of the header and block image, as one save uses the card.
void library_write(const u8* image, u32 length) {
  CARDFileInfo file;
  if (CARDMount(CARD_SLOT_A, g_work, nullptr) != CARD_RESULT_READY ||
      CARDOpen(CARD_SLOT_A, MEMCARD_FILE_NAME, &file) != CARD_RESULT_READY ||
      CARDWrite(&file, image, s32(length), 0) != CARD_RESULT_READY ||
      CARDClose(&file) != CARD_RESULT_READY || CARDUnmount(CARD_SLOT_A) != CARD_RESULT_READY)
    std::abort();
}

void BM_QuietProfileSave(benchmark::State& state) {
  static Folder folder;
  static const bool started = start_game(folder);
  if (!started) {
    state.SkipWithError("the card could not be prepared");
    return;
  }
  const std::string plain = (folder.dir / "plain.bin").string();
  std::vector<u8> block(MEMCARD_PROFILE_BLOCK_SIZE, 0x5A);
  std::vector<u8> image(2 * MEMCARD_BLOCK_SIZE, 0x5A);  // header and block in whole blocks
  double save_s = 0, plain_s = 0, library_s = 0;
  u32 round = 0;
  for (auto _ : state) {
    ++p1_profile.arcade_wins;  // a change to save
    block[0] = image[0] = u8(++round);
    const double t0 = wall_seconds();
    const bool saved = quiet_save();
    const double t1 = wall_seconds();
    if (!saved) {
      state.SkipWithError("the save failed");
      return;
    }
    plain_write(plain, block.data(), u32(block.size()));
    const double t2 = wall_seconds();
    library_write(image.data(), u32(image.size()));
    const double t3 = wall_seconds();
    save_s += t1 - t0;
    plain_s += t2 - t1;
    library_s += t3 - t2;
    state.SetIterationTime(t1 - t0);
  }
  const double n = double(state.iterations());
  state.counters["save/library_write"] = library_s > 0 ? save_s / library_s : 0;
  bench_report(state, "time", save_s * 1e6 / n, "us", plain_s > 0 ? save_s / plain_s : 0,
               "the profile block's bytes written to a plain file, flushed and renamed");
}

}  // namespace

BENCHMARK(BM_QuietProfileSave)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(60);
