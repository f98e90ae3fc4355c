// shards.cpp -- the shared sine table that scripts and the pulses read by index.

#include <numbers>

#include "arenas/bgnd/bgnd.h"
#include "arenas/bgnd/bgnd_local.h"
#include "kernel/math/gxmath.h"

f32 soul_sine[SOUL_SINE_ENTRIES];

namespace {

bool sine_built = false;

}  // namespace

void build_sine_table() {
  if (sine_built) return;
  for (s32 i = 0; i < SOUL_SINE_ENTRIES; ++i)
    soul_sine[i] = gxMathSin(2.0f * std::numbers::pi_v<f32> * f32(i) / f32(SOUL_SINE_ENTRIES));
  sine_built = true;
}

s32 build_sine_table_for_scripts() {
  build_sine_table();
  return SOUL_SINE_ENTRIES;
}

f32 get_soul_sine(s32 i) {
  if (i >= 0 && i < SOUL_SINE_ENTRIES) return soul_sine[i];
  DEBUG_REPORT_ONCE("get_soul_sine: entry %d outside 0 to %d\n", i, SOUL_SINE_ENTRIES - 1);
  return 0.0f;
}

// ---- The glass shards' switch -------------------------------------------------------------------

s32 g_kill_shard_fx = 0;

void allow_shard_pfx_now() { g_kill_shard_fx = 0; }
void kill_shard_pfx_now() { g_kill_shard_fx = 1; }
