// region_memory_bench.cpp -- a full region's memory: 200 triggers and 149 characters captured into
// the region buffer and written to the region's block of the card through the card flows (quiet
// kind), then the block read back through the flows and the region restored from it. Each against
// the card layer's own write or read of the block's bytes at the same place (save_to_memcard2,
// load_from_memcard2). The sample region has no triggers or pickups yet, so a full region stands
// for it: the buffer's worst case. The flows' ticks of sleep are frames dispatched at once.

#include <benchmark/benchmark.h>

#include "bench/bench_clock.h"
#include "bench/bench_report.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "adventure/npc/npc.h"
#include "adventure/trig/trig.h"
#include "fight/services.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "saves/card/memcard.h"

namespace fs = std::filesystem;

namespace {

constexpr s32 REGION = 1;
constexpr s32 SLOT = 0;

struct Folder {
  fs::path dir = fs::temp_directory_path() / ("region_memory_bench_" + std::to_string(getpid()));
  Folder() { fs::create_directories(dir); }
  ~Folder() {
    card_host_init(nullptr, nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

npc_data_row g_rows[REGION_NPCS_STORED];
tarvel_pdata_t g_mode;  // the mode record the triggers hang on

// A card in slot A holding the game's file with player 1's profile in slot 0; a region of 200
// triggers and 149 characters on their paths.
bool start(const Folder& folder) {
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
  memcard_services.validate_region_buffer = validate_region_block;
  card_host_init(image.c_str(), nullptr);
  init_memcard();
  init_player_profiles();
  update_storage_status(0);
  memcard_profile_block& block = storage_status[0].card_image;
  std::strcpy(block.profiles[SLOT].name, "BENCH");
  block.profiles[SLOT].slot_used = 1;
  static u8 image_bytes[MEMCARD_PROFILE_BLOCK_SIZE];
  memcard_profile_block_to_image(block, image_bytes);
  if (save_to_memcard2(0, 0, 1, MEMCARD_FILE_NAME, image_bytes, sizeof image_bytes, 0, nullptr,
                       nullptr) != MEMCARD_SUCCESS)
    return false;
  storage_status[0].state = MEMCARD_SUCCESS;
  memory_load_profile(0, &block.profiles[SLOT]);
  p1_profile_status = 1;
  p1_profile_device = 0;
  p1_profile_slot = SLOT;
  p1_profile_tarvel->current_region = REGION;
  p1_profile_tarvel->regions_saved = 1u << (REGION - 1);
  p1_profile_tarvel->place_saved = 1;

  g_mode.game_mode_top = -1;
  g_mode.current_tile = -1;
  g_mode.region_number = REGION;
  tarvel_pdata = &g_mode;
  for (s32 i = 0; i < REGION_TRIGGERS; ++i) {
    trigger_struct* t = add_temporary_trigger(1000 + i, 0, 0, i & 1, 0, f32(i), 0.0f, 0.0f, 1.0f);
    if (!t) return false;
    t->flags &= u8(~TRF_TEMPORARY);
  }
  for (s32 i = 0; i < REGION_NPCS_STORED; ++i) {
    g_rows[i].pos[0] = f32(i);
    g_rows[i].pos[2] = -f32(i);
    tarvel_npc_struct* npc = add_npc(&g_rows[i]);
    if (!npc) return false;
    npc->path.path_number = PATH_WORLD_TRIP;
    npc->slots[i % NPC_ROW_EVENTS].enabled = 1;
  }
  tarvel_region_memory_install();
  return true;
}

s32 g_result;
u8 g_image[MEMCARD_REGION_BLOCK_SIZE];

f32 p_save_region() {
  save_tarv_memory_to_tvd_buffer(REGION);
  region_buffer_to_image(tarv_region_data_buffer, g_image);
  g_result = save_tarvel_region_to_memcard_w_error(0, SLOT, SAVE_KIND_QUIET, REGION, g_image);
  return -1.0f;
}

f32 p_load_region() {
  g_result = load_tarvel_region_from_memcard_w_error(0, SAVE_KIND_QUIET, SLOT, REGION, g_image);
  if (g_result == 1) {
    region_buffer_from_image(g_image, &tarv_region_data_buffer);
    g_result = load_tarv_memory_from_tvd_buffer();
  }
  return -1.0f;
}

// The step in a game process, its frames dispatched until the process ends; whether it did its
// work.
bool run(f32 (*step)()) {
  g_result = -1;
  if (!_create_rvproc_generic_bigstack(0x7001, 10, step, 0, nullptr)) return false;
  while (find_rvproc_pid(0x7001)) rvproc_dispatch();
  return g_result == 1;
}

void BM_RegionMemory(benchmark::State& state) {
  static Folder folder;
  static const bool started = start(folder);
  if (!started) {
    state.SkipWithError("the card and the region could not be prepared");
    return;
  }
  const u32 at = memcard_region_offset(SLOT, REGION);
  std::vector<u8> bytes(MEMCARD_REGION_BLOCK_SIZE, 0x5A);
  double save_s = 0, write_s = 0, load_s = 0, read_s = 0;
  for (auto _ : state) {
    const double t0 = wall_seconds();
    const bool saved = run(p_save_region);
    const double t1 = wall_seconds();
    const bool loaded = run(p_load_region);
    const double t2 = wall_seconds();
    if (!saved || !loaded) {
      state.SkipWithError(saved ? "the restore failed" : "the save failed");
      return;
    }
    // The card layer's own write and read of the block's bytes at its place.
    if (save_to_memcard2(0, at, 0, MEMCARD_FILE_NAME, bytes.data(), u32(bytes.size()), 0, nullptr,
                         nullptr) != MEMCARD_SUCCESS)
      state.SkipWithError("the card's own write failed");
    const double t3 = wall_seconds();
    if (load_from_memcard2(0, at, MEMCARD_FILE_NAME, bytes.data(), u32(bytes.size()), nullptr,
                           nullptr, nullptr) != MEMCARD_SUCCESS)
      state.SkipWithError("the card's own read failed");
    const double t4 = wall_seconds();
    save_s += t1 - t0;
    load_s += t2 - t1;
    write_s += t3 - t2;
    read_s += t4 - t3;
    state.SetIterationTime(t2 - t0);
  }
  const double n = double(state.iterations());
  state.counters["save_us"] = save_s * 1e6 / n;
  state.counters["restore_us"] = load_s * 1e6 / n;
  state.counters["restore/card_read"] = read_s > 0 ? load_s / read_s : 0;
  bench_report(state, "capture_and_save", save_s * 1e6 / n, "us",
               write_s > 0 ? save_s / write_s : 0,
               "the card layer's own write of the block's bytes at its place");
}

}  // namespace

BENCHMARK(BM_RegionMemory)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(40);
