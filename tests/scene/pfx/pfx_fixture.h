// pfx_fixture.h -- effect objects in a running kernel with the renderer: the object fixture plus
// the particle system, the effect render lists in the reset and a small spawning effect.
#pragma once

#include "scene/pfx/rv_particle.h"
#include "tests/scene/obj/obj_fixture.h"

class PfxObjTest : public ObjTest {
 protected:
  void SetUp() override {
    ObjTest::SetUp();
    pfxsystem_init();
    pfxsystem_globals = {};
    rvpfx_install();
    rv_system_reset();
  }

  void TearDown() override {
    apfx = nullptr;
    ObjTest::TearDown();
  }

  // A frame of the main loop with the particle system's frame first, as the render starts it.
  void pfx_frame() {
    pfxsystem_frame_begin();
    frame();
  }

  // Emitter 0 spawns positions at its origin, one particle per tick; no behaviours.
  static void spawn_points(pfx_effect* effect) {
    pfx_emitter_rec* e = pfx_get_emitter(effect, 0);
    e->rate = 1.0f;
    pfxvm_spawn_value(e, PFX_SIZE, 1.0f);
    pfxvm_spawn_point_color(e, PFX_COLOR, {255, 255, 255, 255});
  }

  // A process entry that emits for the running effect.
  static f32 p_emit() {
    pfx_effect* e = &apfx->effect;
    for (s32 i = 0; i < e->emitter_count; i++) pfx_emitter_run_frame(e, i, 1.0f);
    return 1.0f;
  }

  // An effect with its own process (pid 0x4321), compiled and emitting, not stopped.
  pfx* make_pfx(s32 emitters = 1, rvproc** process = nullptr) {
    pfx_build_info build = {};
    build.emitter_count = emitters;
    pfx* p = nullptr;
    rvproc* proc = new_pfx_create_raw_userdata(&build, 0, 32, PFX_RF_POSITION, 0, spawn_points,
                                               0x4321, p_emit, &p);
    EXPECT_NE(p, nullptr);
    if (!p) return nullptr;
    pfxvm_compile(&p->effect);
    if (process) *process = proc;
    return p;
  }
};

// Particles counted as drawn by one render of the effect.
inline s32 drawn_by(pfx* p) {
  pfx_count_begin();
  render_pfx(p);
  pfx_count_end();
  return global_particle_count;
}
