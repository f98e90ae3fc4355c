// pfx_fixture.cpp -- the particle tests' effect store and their set-up.

#include "tests/particles/core/pfx_fixture.h"

#include "kernel/math/mtrand2.h"

#include <cstring>

namespace {

constexpr int kEffects = 8;
constexpr int kBlockBytes = 160 * 1024;

// Static, so that the records' 32-bit address fields can hold them.
pfx_effect effects[kEffects];
// The block size is a multiple of 16, so aligning the array aligns every effect's block, which the
// layout checks rely on.
alignas(16) u8 blocks[kEffects][kBlockBytes];
int used;

}  // namespace

// Resets the shared state and takes back the effect store, so effects made before a repeated call
// must no longer be used. The generator is seeded before the random table is reloaded, to keep
// runs repeatable.
void PfxTest::SetUp() {
  pfxsystem_init();
  pfxsystem_globals = {};
  metrics_interface none = {};
  pfxmetrics_set_interface(&none);
  pfxmetrics_begin_frame();
  pfxmetrics_begin_frame();
  used = 0;
  sgenrand(1234);
  reload_rnd_tbl();
}

void PfxTest::TearDown() { g_current_effect = nullptr; }

// Masks, particle count and parametric flag must be set before the estimate, since the block is
// sized and carved from them. The first emitter, if there is one, starts at one birth per time
// unit.
pfx_effect* make_effect(const effect_desc& desc, pfx_size_record* size_out) {
  if (used == kEffects) {
    ADD_FAILURE() << "the fixture holds " << kEffects << " effects";
    return nullptr;
  }
  pfx_effect* e = &effects[used];
  u8* block = blocks[used++];
  pfxvm_init(e);
  e->max_particles = desc.max;
  e->render_mask = desc.render;
  e->property_mask = desc.property;
  e->parametric_table = desc.parametric ? 1 : 0;
  pfx_build_info build = {};
  build.behavior_count = desc.behaviors;
  build.metrics_entries = desc.metrics;
  build.emitter_count = desc.emitters;
  build.options = desc.options;
  build.extra_bytes = desc.extra;
  build.user_bytes = desc.user;
  build.name = desc.name;
  pfx_size_record size = {};
  pfx_estimate_size(e, &size, &build);
  EXPECT_LE(size.total, kBlockBytes);
  pfx_set_memory(e, block, &size);
  if (desc.name) std::strcpy(e->name, desc.name);
  if (pfx_emitter_rec* emitter = pfx_get_emitter(e, 0)) emitter->rate = 1.0f;
  if (size_out) *size_out = size;
  return e;
}

// Compiles the spawn programs, so a test adds its instructions before this call.
void start_effect(pfx_effect* effect) {
  pfxvm_compile(effect);
  pfx_frame_begin(effect);
  pfx_frame_end(effect);
  pfx_behaviors_frame_begin(effect);
}

void run_frame(std::initializer_list<pfx_effect*> list, f32 dt) {
  // Once per frame, however many effects run in it.
  pfxsystem_frame_begin();
  for (pfx_effect* e : list) pfx_run(e, dt);
}
