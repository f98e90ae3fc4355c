// mode_tables_fuzz.cpp -- the puzzle mode's script from outside bytes: loaded as a compiled
// script, its super-move, arena and sequence tables read and their shapes checked, then every
// sequence the checks let through validated as a match would draw it.
//
// Input: a compiled script (the sample disc's puzzle script is the regression seed).

#include <cstring>

#include "fuzz/fuzz_support.h"
#include "kernel/script/rv_cmdscript.h"
#include "puzzle/puzzle.h"

namespace {
constexpr int kSlot = 11;
constexpr u32 kMaxBytes = 64 * 1024;
alignas(32) u8 g_buffer[kMaxBytes];  // program data lies below 4 GB, as script buffers must
pz_ctrl g_ctrl;                      // and as the mode's records do
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    fuzz_start_heaps();
    init_cmdscript_system();
    return true;
  }();
  (void)started;
  if (size > kMaxBytes) return 0;
  FuzzHeapGuard guard;
  std::memcpy(g_buffer, data, size);
  cmo* script = cmdscript_load_buffer(kSlot, "puzzle.rvb", nullptr, g_buffer, u32(size),
                                      (u32(size) + 2047) & ~2047u, false);
  if (!script) return 0;
  pz_mode_tables tables{};
  if (pz_read_mode_tables(script, &tables)) {
    fuzz_require(tables.super_move_rows >= 0 && tables.arena_rows >= 0 && tables.sequence_rows >= 0,
                 "negative row counts (%d, %d, %d)", tables.super_move_rows, tables.arena_rows,
                 tables.sequence_rows);
    g_ctrl = {};
    for (s32 i = 0; i < 4; ++i) pz_choose_sequence(&g_ctrl, &tables);
  }
  unload_script(kSlot);
  return 0;
}
