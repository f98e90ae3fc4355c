// kill_test.cpp -- kill and change instructions, the hand-over of particles between
// behaviours and their packing, round-robin lifetimes, and initial instructions.

#include "tests/particles/core/pfx_fixture.h"

#include "kernel/math/mtrand2.h"
#include "particles/core/random.h"

#include <algorithm>
#include <vector>

namespace {

using PfxKill = PfxTest;

// An effect whose particle k (k-th birth, one a frame) has position (k, 0, 0) and age 0,
// carried by `behaviors` behaviours that age and copy everything.
pfx_effect* numbered(s32 behaviors, s32 max = 32) {
  pfx_effect* fx = make_effect({.max = max,
                                .render = PFX_RF_POSITION,
                                .property = PFX_PF_AGE | PFX_PF_FLOAT_A,
                                .behaviors = behaviors});
  pfx_emitter_rec* e = pfx_get_emitter(fx, 0);
  pfxvm_spawn_value(e, PFX_AGE, 0.0f);
  pfxvm_spawn_value(e, PFX_FLOAT_A, 0.0f);
  for (s32 i = 0; i < behaviors; ++i) {
    pfx_behavior_rec* b = pfx_behavior(fx, i);
    pfxvm_update_copy(b, PFX_POSITION);
    pfxvm_update_age(b, PFX_AGE);
    pfxvm_update_copy(b, PFX_FLOAT_A);
  }
  // Numbers the new particles through the spawn callback.
  fx->spawn_callback = [](pfx_effect* effect, s32, s32 count) {
    const s32 index = pfx_behavior(effect, 0)->added - count;
    for (s32 k = 0; k < count; ++k)
      particle<RVVECTOR>(effect, PFX_POSITION, index + k) = {
          static_cast<f32>(effect->total_births - count + k), 0, 0};
  };
  return fx;
}

std::vector<s32> numbers(pfx_effect* fx, s32 first, s32 count) {
  std::vector<s32> n;
  for (s32 i = first; i < first + count; ++i)
    n.push_back(static_cast<s32>(particle<RVVECTOR>(fx, PFX_POSITION, i).x));
  std::sort(n.begin(), n.end());
  return n;
}

TEST_F(PfxKill, PercentKillsFollowTheDraw) {
  for (f32 percent : {100.0f, 0.0f, 50.0f}) {
    SetUp();
    pfx_effect* fx = numbered(1);
    pfx_get_emitter(fx, 0)->flags |= PFX_EMITTER_FIXED_COUNT;
    pfx_get_emitter(fx, 0)->rate = 20.0f;
    pfxvm_kill_percent(pfx_behavior(fx, 0), percent);
    start_effect(fx);
    sgenrand(77);
    run_frame({fx});
    // The particles are tested in place: each kill swaps the last one in and tests again.
    sgenrand(77);
    s32 expected = 0;
    for (s32 left = 20; left > 0;) {
      if (percent > static_cast<f32>(rnd_int(100))) {
        --left;
      } else {
        ++expected;
        --left;
      }
    }
    EXPECT_EQ(fx->live_particles, expected) << percent;
    const bool some = expected > 0 && expected < 20;
    EXPECT_TRUE(percent == 50.0f ? some : expected == (percent == 0.0f ? 20 : 0)) << expected;
  }
  pfx_behavior_rec b = {};
  pfxvm_kill_percent(&b, 101.0f);
  pfxvm_kill_percent(&b, -1.0f);
  EXPECT_EQ(b.kill_count, 0);
}

TEST_F(PfxKill, FailingParticlesInARowAreAllRemoved) {
  pfx_effect* fx = numbered(1);
  start_effect(fx);
  for (int i = 0; i < 4; ++i) run_frame({fx});
  // This frame the stream holds births 4, 3, 2, 1, 0 in that order: 2 fails, 0 is swapped in
  // and fails, then 1 is swapped in and fails.
  pfx_behavior_rec* b = pfx_behavior(fx, 0);
  pfxvm_kill_on_intersect_plane_x(b, 2.5f);
  bind_behavior_to_effect(b, fx);
  run_frame({fx});
  EXPECT_EQ(numbers(fx, 0, fx->live_particles), (std::vector<s32>{3, 4}));

  SetUp();
  fx = numbered(1);
  pfxvm_kill_on_greater(pfx_behavior(fx, 0), PFX_AGE, 0.5f);
  start_effect(fx);
  for (int i = 0; i < 5; ++i) run_frame({fx});
  EXPECT_EQ(fx->live_particles, 1) << "only this frame's birth is young enough";
}

TEST_F(PfxKill, ChangesHandParticlesToTheNextBehaviourIntact) {
  // Behaviour 0 keeps particles for two ticks, then behaviour 1 marks them (float A = 1); the
  // emitter keeps adding to behaviour 0 while particles move on.
  pfx_effect* fx = numbered(2);
  pfx_behavior_rec* b0 = pfx_behavior(fx, 0);
  pfx_behavior_rec* b1 = pfx_behavior(fx, 1);
  b1->update_count = 0;
  pfxvm_update_copy(b1, PFX_POSITION);
  pfxvm_update_age(b1, PFX_AGE);
  pfxvm_update_add_constant(b1, PFX_FLOAT_A, 1.0f);
  pfxvm_change_on_greater(b0, PFX_AGE, 1.5f, b1);
  start_effect(fx);
  for (int frame = 1; frame <= 8; ++frame) {
    run_frame({fx});
    ASSERT_EQ(fx->live_particles, frame);
    // Births 0 .. frame - 1: the newest two in behaviour 0, the rest in behaviour 1.
    const s32 in_first = std::min(frame, 2);
    ASSERT_EQ(b0->count, in_first);
    ASSERT_EQ(b1->count, frame - in_first);
    std::vector<s32> first, second;
    for (s32 k = frame - in_first; k < frame; ++k) first.push_back(k);
    for (s32 k = 0; k < frame - in_first; ++k) second.push_back(k);
    EXPECT_EQ(numbers(fx, 0, in_first), first) << "frame " << frame;
    EXPECT_EQ(numbers(fx, in_first, frame - in_first), second) << "frame " << frame;
    // Particle n moves at age 2 (frame n + 3) with the threshold 1.5 as its age, and ages on
    // in behaviour 1, which counts its own ticks in float A.
    for (s32 i = in_first; i < frame; ++i) {
      const s32 n = static_cast<s32>(particle<RVVECTOR>(fx, PFX_POSITION, i).x);
      EXPECT_EQ(particle<f32>(fx, PFX_AGE, i), static_cast<f32>(frame - n) - 1.5f) << n;
      EXPECT_EQ(particle<f32>(fx, PFX_FLOAT_A, i), static_cast<f32>(frame - 3 - n)) << n;
    }
  }
}

TEST_F(PfxKill, AChangeOnASharedValueMovesTheWholeBehaviour) {
  pfx_effect* fx = numbered(2);
  pfx_behavior_rec* b0 = pfx_behavior(fx, 0);
  pfxvm_change_on_greater(b0, PFX_ENVIRONMENT, 5.0f, pfx_behavior(fx, 1));
  start_effect(fx);
  for (int i = 0; i < 3; ++i) run_frame({fx});
  EXPECT_EQ(b0->count, 3);
  pfxsystem_set_global(PFX_ENVIRONMENT, 6.0f);
  run_frame({fx});
  EXPECT_EQ(b0->count, 0);
  EXPECT_EQ(pfx_behavior(fx, 1)->count, 4);
  EXPECT_EQ(pfxsystem_globals.environment, 6.0f) << "the shared value is left alone";
  EXPECT_EQ(numbers(fx, 0, 4), (std::vector<s32>{0, 1, 2, 3}));
}

TEST_F(PfxKill, IntegerFieldsCompareAsIntegers) {
  pfx_effect* fx = make_effect({.max = 8, .property = PFX_PF_INT_A});
  pfxvm_spawn_line_1i(pfx_get_emitter(fx, 0), PFX_INT_A, 2, 2);
  pfx_behavior_rec* b = pfx_behavior(fx, 0);
  pfxvm_update_copy(b, PFX_INT_A);
  pfxvm_kill_on_greater(b, PFX_INT_A, 1.5f);  // 2 > 1, where the int's bits as a float are not
  start_effect(fx);
  run_frame({fx});
  run_frame({fx});
  EXPECT_EQ(fx->live_particles, 0);
}

TEST_F(PfxKill, RoundRobinKeepsTheNewest) {
  pfx_effect* fx = make_effect({.max = 10, .property = PFX_PF_ROUNDROBIN});
  pfxvm_spawn_roundrobin_mechanism(pfx_get_emitter(fx, 0), PFX_ROUNDROBIN, 4);
  pfx_get_emitter(fx, 0)->rate = 2.0f;
  pfx_behavior_rec* b = pfx_behavior(fx, 0);
  pfxvm_update_roundrobin(b, PFX_ROUNDROBIN);
  pfxvm_kill_roundrobin(b, PFX_ROUNDROBIN);
  start_effect(fx);
  s32 most = 0;
  for (int i = 0; i < 30; ++i) {
    run_frame({fx});
    most = std::max(most, fx->live_particles);
  }
  // A particle born after B births lives while the total stays within B + 10 - 4.
  EXPECT_EQ(fx->total_births, 60);
  EXPECT_EQ(most, 6);
  EXPECT_EQ(fx->live_particles, 6);
}

TEST_F(PfxKill, FifthKillAndInitialInstructionsAreDropped) {
  pfx_behavior_rec b = {};
  for (int i = 0; i < 5; ++i) pfxvm_kill_on_greater(&b, PFX_AGE, static_cast<f32>(i));
  for (int i = 0; i < 5; ++i) pfxvm_initial_set_float_range(&b, PFX_AGE, static_cast<f32>(i), 0);
  EXPECT_EQ(b.kill_count, 4);
  EXPECT_EQ(b.initial_count, 4);
  EXPECT_EQ(b.kill[3].threshold.value, 3.0f);
  EXPECT_EQ(b.initial[3].arg.range.a, 3.0f);
  EXPECT_EQ(b.update_count, 0) << "nothing spilled into the next list";

  // A component test needs a field that holds the component.
  pfx_behavior_rec c = {};
  pfxvm_change_on_y_less(&c, PFX_AGE, 0.0f, nullptr);
  EXPECT_EQ(c.kill_count, 0);
  pfxvm_change_on_y_less(&c, PFX_VELOCITY, 0.0f, nullptr);
  EXPECT_EQ(c.kill[0].component, 4);
}

TEST_F(PfxKill, InitialInstructionsAdjustOnlyTheParticlesThatJoined) {
  pfx_effect* fx = make_effect({.max = 8, .property = PFX_PF_VELOCITY | PFX_PF_AGE});
  pfx_emitter_rec* e = pfx_get_emitter(fx, 0);
  pfxvm_spawn_box(e, PFX_VELOCITY, 1, 2, 3, 0, 0, 0);
  pfxvm_spawn_value(e, PFX_AGE, 1.0f);
  pfx_behavior_rec* b = pfx_behavior(fx, 0);
  pfxvm_update_copy(b, PFX_VELOCITY);
  pfxvm_update_copy(b, PFX_AGE);
  pfxvm_initial_reflect(b, PFX_VELOCITY);
  pfxvm_initial_add_v3(b, PFX_VELOCITY, PFX_EFFECT_VECTOR_2);
  pfxvm_initial_multiply_float_range(b, PFX_AGE, 3.0f, 0.0f);
  pfxvm_initial_divert(b, PFX_VELOCITY, 0.0f, 0.0f);  // no bend: the vector is kept
  fx->field_201 = {10, 10, 10};
  start_effect(fx);
  run_frame({fx});
  run_frame({fx});
  for (s32 i = 0; i < 2; ++i) {
    const RVVECTOR& v = particle<RVVECTOR>(fx, PFX_VELOCITY, i);
    EXPECT_NEAR(v.x, 11.0f, 1e-5f);
    EXPECT_NEAR(v.y, 8.0f, 1e-5f);
    EXPECT_NEAR(v.z, 13.0f, 1e-5f);
    EXPECT_EQ(particle<f32>(fx, PFX_AGE, i), 3.0f) << "applied once, when it joined";
  }

  pfx_behavior_rec none = {};
  pfxvm_initial_reflect(&none, PFX_AGE);
  pfxvm_initial_add_v3(&none, PFX_VELOCITY, PFX_AGE);
  EXPECT_EQ(none.initial_count, 0);
}

TEST_F(PfxKill, TargetsAreFixedUpToTheFollowingBehaviourOnly) {
  static pfx_behavior_rec scratch[3];
  pfx_effect* fx = numbered(3);
  pfx_behavior_rec* b0 = pfx_behavior(fx, 0);
  pfxvm_change_on_greater(b0, PFX_AGE, 1.0f, &scratch[1]);
  pfxvm_change_on_greater(b0, PFX_AGE, 2.0f, &scratch[2]);
  pfxvm_change_on_greater(pfx_behavior(fx, 1), PFX_AGE, 2.0f, &scratch[2]);
  pfxvm_change_on_greater(pfx_behavior(fx, 2), PFX_AGE, 2.0f, nullptr);
  pfx_behaviors_fixup_targets(fx->behaviors, scratch, 3);
  EXPECT_EQ(b0->kill[0].target.get(), pfx_behavior(fx, 1));
  EXPECT_EQ(b0->kill[1].target.get(), nullptr) << "a skip becomes a kill";
  EXPECT_EQ(pfx_behavior(fx, 1)->kill[0].target.get(), pfx_behavior(fx, 2));
  EXPECT_EQ(pfx_behavior(fx, 2)->kill[0].target.get(), nullptr);
}

}  // namespace
