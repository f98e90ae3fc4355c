// parametric_test.cpp -- parametric effects: slots filled by the spawn program, closed-form
// motion, lifetime and lowest height, curves, and the slot ring.

#include "tests/particles/core/pfx_fixture.h"

#include <cmath>

namespace {

using PfxParametric = PfxTest;

// One frame of a parametric effect, as the effect-update process runs it.
void param_frame(pfx_effect* fx, f32 dt = 1.0f) {
  pfxsystem_frame_begin();
  fx->time += dt;
  if (pfx_frame_begin(fx) == 0) {
    pfx_parametric_spawn(fx, dt);
    pfx_parametric_update(fx);
  } else {
    fx->live_particles = 0;
  }
  pfx_frame_end(fx);
}

pfx_effect* spray(s32 max, u32 render = PFX_RF_POSITION) {
  pfx_effect* fx = make_effect({.max = max,
                                .render = render,
                                .property = PFX_PF_VELOCITY,
                                .behaviors = 0,
                                .parametric = true});
  pfx_emitter_rec* e = pfx_get_emitter(fx, 0);
  pfxvm_spawn_box(e, PFX_VELOCITY, 1, 0, 0, 0, 0, 0);
  e->position = {0, 5, 0};
  e->rate = 0.0f;
  e->accumulator = 0.5f;  // one birth, in the first frame
  pfx_parametric_block* block = fx->parametric;
  block->lifetime = 3.0f;
  start_effect(fx);
  EXPECT_TRUE(e->flags & PFX_EMITTER_COMPILED);
  return fx;
}

TEST_F(PfxParametric, DrawnUpToExactlyItsLifetime) {
  pfx_effect* fx = spray(4);
  fx->parametric->vertical_acceleration = -0.25f;
  const pfx_parametric_slot& slot = pfx_parametric_slots(fx->parametric)[0];
  for (int frame = 1; frame <= 5; ++frame) {
    param_frame(fx);
    const f32 a = static_cast<f32>(frame - 1);
    EXPECT_EQ(fx->live_particles, frame <= 4 ? 1 : 0) << "age " << a;
    EXPECT_EQ(fx->frame_slots[fx->slot].live, fx->live_particles);
    if (fx->live_particles) {
      // No drag: linear motion plus the vertical term.
      const RVVECTOR& p = particle<RVVECTOR>(fx, PFX_POSITION, 0);
      EXPECT_FLOAT_EQ(p.x, a);
      EXPECT_FLOAT_EQ(p.y, 5.0f - 0.25f * a * a);
    }
  }
  EXPECT_EQ(slot.birth_time, 1.0f);
  EXPECT_EQ(slot.start.y, 5.0f);
  EXPECT_EQ(slot.velocity.x, 1.0f);
  EXPECT_EQ(fx->total_births, 1);
}

TEST_F(PfxParametric, DragLowestHeightAndCurves) {
  pfx_effect* fx = spray(4, PFX_RF_POSITION | PFX_RF_SIZE | PFX_RF_COLOR);
  pfx_parametric_block* block = fx->parametric;
  block->lifetime = 2.0f;
  block->drag_base = 0.5f;
  block->acceleration = {0, 0, 1};
  block->size_curve[0] = 3.0f;
  block->size_curve_length = 1;
  block->size_growth = 0.5f;
  block->color_curve[0] = {0, 0, 0, 255};
  block->color_curve[1] = {200, 100, 50, 55};
  block->color_curve_length = 2;
  struct Expect {
    f32 x, z, size;
    pfx_color color;
  };
  const Expect expect[] = {{0, 0, 3.0f, {0, 0, 0, 255}},
                           {0.5f, 0.5f, 3.5f, {100, 50, 25, 155}},
                           {0.5f, 0.5f, 4.0f, {200, 100, 50, 55}}};
  for (const Expect& e : expect) {
    param_frame(fx);
    ASSERT_EQ(fx->live_particles, 1);
    EXPECT_FLOAT_EQ(particle<RVVECTOR>(fx, PFX_POSITION, 0).x, e.x);
    EXPECT_FLOAT_EQ(particle<RVVECTOR>(fx, PFX_POSITION, 0).z, e.z);
    EXPECT_FLOAT_EQ(particle<f32>(fx, PFX_SIZE, 0), e.size) << "a one-sample curve is constant";
    const pfx_color c = particle<pfx_color>(fx, PFX_COLOR, 0);
    EXPECT_EQ(c.r, e.color.r);
    EXPECT_EQ(c.b, e.color.b);
    EXPECT_EQ(c.a, e.color.a);
  }
  // A particle not above the lowest height is not drawn.
  block->lowest_height = 5.0f;
  block->lifetime = 10.0f;
  param_frame(fx);
  EXPECT_EQ(fx->live_particles, 0);
}

TEST_F(PfxParametric, SlotsAreReusedInARing) {
  pfx_effect* fx = spray(3);
  pfx_emitter_rec* e = pfx_get_emitter(fx, 0);
  e->rate = 2.0f;
  fx->parametric->lifetime = 100.0f;
  param_frame(fx);  // the half birth carried in, and two
  EXPECT_EQ(fx->parametric->next_slot, 0);
  EXPECT_EQ(fx->live_particles, 3);
  param_frame(fx);  // no room: the births count only against the drawn particles
  param_frame(fx);
  EXPECT_EQ(fx->live_particles, 3);
  EXPECT_EQ(fx->total_births, 3);

  // Per-particle rotation from the slot, spun by age.
  pfx_effect* spin = make_effect(
      {.max = 2, .render = PFX_RF_POSITION | PFX_RF_ROTATION, .behaviors = 0, .parametric = true});
  pfx_emitter_rec* se = pfx_get_emitter(spin, 0);
  pfxvm_spawn_line_1f(se, PFX_PARAM_ROTATION, 0.5f, 0.5f);
  pfxvm_require_field(spin, PFX_PARAM_ROTATION);
  spin->render_options2 |= PFX_RO2_ROTATION_BY_AGE;
  spin->parametric->lifetime = 10.0f;
  se->rate = 0.0f;
  se->accumulator = 0.5f;
  start_effect(spin);
  param_frame(spin);
  param_frame(spin);
  param_frame(spin);
  EXPECT_EQ(particle<f32>(spin, PFX_ROTATION, 0), 2.0f * 0.5f);
}

}  // namespace
