// behavior_test.cpp -- update programs carrying particles from frame to frame: what each
// instruction writes, the order it needs, and the builders' refusals.

#include "tests/particles/core/pfx_fixture.h"

#include <cmath>

namespace {

using PfxBehavior = PfxTest;

// An effect of one behaviour whose emitter gives every particle the same start: position p,
// velocity v, age 0, colour c; `program` adds the update instructions.
template <class Program>
pfx_effect* effect_with(Program program, RVVECTOR p = {0, 0, 0}, RVVECTOR v = {0, 0, 0},
                        pfx_color c = {200, 100, 50, 255}, s32 max = 8) {
  pfx_effect* fx = make_effect({.max = max,
                                .render = PFX_RF_POSITION | PFX_RF_COLOR,
                                .property = PFX_PF_VELOCITY | PFX_PF_AGE | PFX_PF_INT_A});
  pfx_emitter_rec* e = pfx_get_emitter(fx, 0);
  pfxvm_spawn_box(e, PFX_POSITION, p.x, p.y, p.z, 0, 0, 0);
  pfxvm_spawn_box(e, PFX_VELOCITY, v.x, v.y, v.z, 0, 0, 0);
  pfxvm_spawn_value(e, PFX_AGE, 0.0f);
  pfxvm_spawn_point_color(e, PFX_COLOR, c);
  pfxvm_spawn_line_1i(e, PFX_INT_A, 1, 1);
  program(pfx_behavior(fx, 0));
  start_effect(fx);
  return fx;
}

// Rate 0 with half a birth carried: the first frame births one particle, later frames none.
void one_birth(pfx_effect* fx) {
  pfx_get_emitter(fx, 0)->rate = 0.0f;
  pfx_get_emitter(fx, 0)->accumulator = 0.5f;
}

// The oldest particle sits last: the carried particles follow this frame's births.
template <class T>
T& oldest(pfx_effect* fx, pfx_field_id field) {
  return particle<T>(fx, field, fx->live_particles - 1);
}

TEST_F(PfxBehavior, AgeAddAndConstantsCarryParticlesForward) {
  pfx_effect* fx = effect_with(
      [](pfx_behavior_rec* b) {
        pfxvm_update_age(b, PFX_AGE);
        pfxvm_update_add(b, PFX_POSITION, PFX_VELOCITY);
        pfxvm_update_add_constant_v3(b, PFX_VELOCITY, 0, -1, 0);
        pfxvm_update_copy(b, PFX_COLOR);
        pfxvm_update_copy(b, PFX_INT_A);
      },
      {0, 10, 0}, {1, 0, 0});
  pfx_get_emitter(fx, 0)->flags |= PFX_EMITTER_FIXED_COUNT;  // one birth a frame
  for (int i = 0; i < 4; ++i) run_frame({fx}, 0.5f);
  // Born in the first frame; carried through three steps of half a tick. Velocity is added
  // from last frame's value, before this frame's gravity.
  EXPECT_EQ(fx->live_particles, 4);
  EXPECT_FLOAT_EQ(oldest<f32>(fx, PFX_AGE), 1.5f);
  const RVVECTOR& p = oldest<RVVECTOR>(fx, PFX_POSITION);
  EXPECT_FLOAT_EQ(p.x, 1.5f);
  EXPECT_FLOAT_EQ(p.y, 10.0f - 0.5f * (0.0f + 0.5f + 1.0f));
  EXPECT_FLOAT_EQ(oldest<RVVECTOR>(fx, PFX_VELOCITY).y, -1.5f);
  EXPECT_EQ(oldest<pfx_color>(fx, PFX_COLOR).g, 100);
  EXPECT_EQ(oldest<s32>(fx, PFX_INT_A), 1);
  EXPECT_EQ(particle<f32>(fx, PFX_AGE, 0), 0.0f) << "this frame's birth comes first";
}

// Vector fields are read four floats at a time where their element holds a fourth: a write
// still changes only the field's own twelve bytes, and a field that ends its element (velocity,
// alone in the property stream here) is read as three.
TEST_F(PfxBehavior, VectorInstructionsWriteOnlyTheirOwnField) {
  pfx_effect* fx = make_effect(
      {.max = 8, .render = PFX_RF_POSITION | PFX_RF_COLOR, .property = PFX_PF_VELOCITY});
  ASSERT_EQ(fx->property_stride, 12);
  pfx_emitter_rec* e = pfx_get_emitter(fx, 0);
  pfxvm_spawn_box(e, PFX_POSITION, 1, 2, 3, 0, 0, 0);
  pfxvm_spawn_box(e, PFX_VELOCITY, 2, 4, 6, 0, 0, 0);
  pfxvm_spawn_point_color(e, PFX_COLOR, {10, 20, 30, 40});
  pfx_behavior_rec* b = pfx_behavior(fx, 0);
  pfxvm_update_copy(b, PFX_COLOR);  // written before the position beside it
  pfxvm_update_add(b, PFX_POSITION, PFX_VELOCITY);
  pfxvm_update_add_constant_v3(b, PFX_VELOCITY, 1, 1, 1);
  pfxvm_update_mul_scalar(b, PFX_VELOCITY, 2, 3, 4);
  start_effect(fx);
  one_birth(fx);
  run_frame({fx});
  run_frame({fx}, 0.5f);
  ASSERT_EQ(fx->live_particles, 1);
  const RVVECTOR& p = oldest<RVVECTOR>(fx, PFX_POSITION);
  EXPECT_EQ(p.x, 2.0f);
  EXPECT_EQ(p.y, 4.0f);
  EXPECT_EQ(p.z, 6.0f);
  const RVVECTOR& v = oldest<RVVECTOR>(fx, PFX_VELOCITY);
  EXPECT_EQ(v.x, 5.0f);
  EXPECT_EQ(v.y, 13.5f);
  EXPECT_EQ(v.z, 26.0f);
  const pfx_color c = oldest<pfx_color>(fx, PFX_COLOR);
  EXPECT_EQ(c.r, 10);
  EXPECT_EQ(c.g, 20);
  EXPECT_EQ(c.b, 30);
  EXPECT_EQ(c.a, 40);
}

TEST_F(PfxBehavior, AProgramThatCopiesOnlyPositionLosesEveryOtherField) {
  pfx_effect* fx = effect_with([](pfx_behavior_rec* b) { pfxvm_update_copy(b, PFX_POSITION); },
                               {3, 4, 5}, {7, 7, 7});
  run_frame({fx});
  run_frame({fx});
  run_frame({fx});
  ASSERT_EQ(fx->live_particles, 3);
  EXPECT_EQ(oldest<RVVECTOR>(fx, PFX_POSITION).y, 4.0f);
  // The carried particle's velocity is whatever this frame's memory held at its place.
  EXPECT_NE(oldest<RVVECTOR>(fx, PFX_VELOCITY).x, 7.0f);
  EXPECT_EQ(particle<RVVECTOR>(fx, PFX_VELOCITY, 0).x, 7.0f) << "a birth has it";
}

TEST_F(PfxBehavior, MultiplyingAScalarWorksOnThisFramesValue) {
  pfx_effect* fx = effect_with(
      [](pfx_behavior_rec* b) {
        pfxvm_update_copy(b, PFX_VELOCITY);
        pfxvm_update_mul_scalar(b, PFX_VELOCITY, 0.5f, 2.0f, 1.0f);
      },
      {}, {4, 4, 4});
  run_frame({fx});
  run_frame({fx});
  run_frame({fx});
  const RVVECTOR& v = oldest<RVVECTOR>(fx, PFX_VELOCITY);
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, 16.0f);
  EXPECT_EQ(v.z, 4.0f);
}

TEST_F(PfxBehavior, BounceOffTheFloor) {
  auto bouncing = [](pfx_behavior_rec* b) {
    pfxvm_update_age(b, PFX_AGE);
    pfxvm_update_add(b, PFX_POSITION, PFX_VELOCITY);
    pfxvm_update_copy(b, PFX_VELOCITY);
    pfxvm_update_bounce(b, PFX_POSITION, PFX_VELOCITY, PFX_INT_A, 0.5f);
  };
  // Falling at 2 a tick from y = 1: below the floor after one step, one bounce left.
  pfx_effect* fx = effect_with(bouncing, {0, 1, 0}, {0, -2, 0});
  one_birth(fx);
  run_frame({fx});
  run_frame({fx});
  // y = -1 < 0: the counter drops to 0, the velocity turns to (0, 1, 0), y becomes 0.
  EXPECT_EQ(fx->live_particles, 1);
  EXPECT_EQ(oldest<s32>(fx, PFX_INT_A), 0);
  EXPECT_EQ(oldest<RVVECTOR>(fx, PFX_VELOCITY).y, 1.0f);
  EXPECT_EQ(oldest<RVVECTOR>(fx, PFX_POSITION).y, 0.0f);
  // Up to 1, then back down below the floor with no bounces left: it rests there.
  run_frame({fx});
  oldest<RVVECTOR>(fx, PFX_VELOCITY).y = -3.0f;
  run_frame({fx});
  EXPECT_EQ(oldest<RVVECTOR>(fx, PFX_POSITION).y, 0.0f);
  EXPECT_EQ(oldest<RVVECTOR>(fx, PFX_VELOCITY).y, 0.0f);
  EXPECT_EQ(oldest<s32>(fx, PFX_INT_A), 0);

  // The floor is system field 0x500.
  pfx_effect* high = effect_with(bouncing, {0, 1, 0}, {0, -0.5f, 0});
  pfxsystem_set_global(PFX_ENVIRONMENT, 0.75f);
  run_frame({high});
  run_frame({high});
  EXPECT_EQ(oldest<RVVECTOR>(high, PFX_POSITION).y, 0.75f);
}

TEST_F(PfxBehavior, FadeRampAndTextureFramesFollowTheAge) {
  static const pfx_color ramp[] = {{0, 0, 0, 0}, {100, 200, 0, 50}, {200, 0, 100, 250}};
  static pfx_uv frames[] = {{0, 0}, {0.5f, 0}, {0, 0.5f}, {0.5f, 0.5f}};
  static pfx_texture_anim anim = {4, 0, 1.0f, 0.5f, 0.5f, frames};
  struct Case {
    const char* what;
    void (*program)(pfx_behavior_rec*);
    f32 age;  // of the oldest particle after the frames run
    pfx_color color;
  };
  const Case cases[] = {
      {"fade at exactly its start keeps the start alpha",
       [](pfx_behavior_rec* b) {
         pfxvm_update_age(b, PFX_AGE);
         pfxvm_update_fade_alpha(b, PFX_COLOR, PFX_AGE, 2.0f, 4.0f, 200, 0);
       },
       2.0f,
       {200, 100, 50, 200}},
      {"fade halfway",
       [](pfx_behavior_rec* b) {
         pfxvm_update_age(b, PFX_AGE);
         pfxvm_update_fade_alpha(b, PFX_COLOR, PFX_AGE, 0.0f, 4.0f, 200, 0);
       },
       2.0f,
       {200, 100, 50, 100}},
      {"fade of no length is over at once",
       [](pfx_behavior_rec* b) {
         pfxvm_update_age(b, PFX_AGE);
         pfxvm_update_fade_alpha(b, PFX_COLOR, PFX_AGE, 1.0f, 0.0f, 200, 7);
       },
       2.0f,
       {200, 100, 50, 7}},
      {"ramp between its second and third colours",
       [](pfx_behavior_rec* b) {
         pfxvm_update_age(b, PFX_AGE);
         pfxvm_update_lerp_color(b, PFX_COLOR, PFX_AGE, 4.0f, 1, 1, ramp);
       },
       2.0f,
       {150, 100, 50, 150}},
      {"ramp past its last colour",
       [](pfx_behavior_rec* b) {
         pfxvm_update_age(b, PFX_AGE);
         pfxvm_update_lerp_color(b, PFX_COLOR, PFX_AGE, 0.5f, 1, 1, ramp);
       },
       2.0f,
       {200, 0, 100, 250}},
      {"a one-colour ramp is constant",
       [](pfx_behavior_rec* b) {
         pfxvm_update_age(b, PFX_AGE);
         pfxvm_update_lerp_color(b, PFX_COLOR, PFX_AGE, 1.0f, 0, 2, ramp);
       },
       2.0f,
       {200, 0, 100, 250}},
  };
  for (const Case& c : cases) {
    SetUp();
    pfx_effect* fx = effect_with(c.program);
    run_frame({fx});
    run_frame({fx});
    run_frame({fx});
    ASSERT_EQ(oldest<f32>(fx, PFX_AGE), c.age) << c.what;
    const pfx_color got = oldest<pfx_color>(fx, PFX_COLOR);
    EXPECT_EQ(got.r, c.color.r) << c.what;
    EXPECT_EQ(got.g, c.color.g) << c.what;
    EXPECT_EQ(got.b, c.color.b) << c.what;
    EXPECT_EQ(got.a, c.color.a) << c.what;
  }

  // Texture frames: age 10 at one tick a frame over 4 frames holds frame 3, or loops to 2.
  EXPECT_EQ(pfx_texture_getframe(&anim, 10.0f), 3);
  anim.mode = 1;
  EXPECT_EQ(pfx_texture_getframe(&anim, 10.0f), 2);
  anim.mode = 5;
  EXPECT_EQ(pfx_texture_getframe(&anim, 10.0f), 3) << "other modes hold too";
  SetUp();
  pfx_effect* fx =
      make_effect({.max = 4, .render = PFX_RF_POSITION | PFX_RF_TEXCOORD, .property = PFX_PF_AGE});
  pfx_behavior_rec* b = pfx_behavior(fx, 0);
  pfxvm_update_age(b, PFX_AGE);
  pfxvm_update_animate_texture(b, PFX_TEXCOORD, PFX_AGE, 1.0f, 3, 1, 0);
  b->update[1].arg.texanim.record = &anim;  // as the effect builder patches it
  reported([&] { start_effect(fx); });
  one_birth(fx);
  run_frame({fx});
  // Ages 1, 2 and 3 over three frames from frame 1: frames 2 and 3 of the table, then held.
  for (const pfx_uv want : {pfx_uv{0, 0.5f}, pfx_uv{0.5f, 0.5f}, pfx_uv{0.5f, 0.5f}}) {
    run_frame({fx});
    EXPECT_EQ(oldest<pfx_uv>(fx, PFX_TEXCOORD).u, want.u);
    EXPECT_EQ(oldest<pfx_uv>(fx, PFX_TEXCOORD).v, want.v);
  }
}

TEST_F(PfxBehavior, AttractAssignAndWrapBox) {
  // Rate 1 snaps onto the target, rate 0 stays where it was.
  for (f32 rate : {1.0f, 0.0f}) {
    SetUp();
    pfx_effect* fx = effect_with(
        [rate](pfx_behavior_rec* b) {
          pfxvm_update_attract(b, PFX_POSITION, PFX_EFFECT_VECTOR_2, rate);
        },
        {1, 2, 3});
    fx->field_201 = {9, 9, 9};
    run_frame({fx});
    run_frame({fx});
    EXPECT_EQ(oldest<RVVECTOR>(fx, PFX_POSITION).x, rate == 1.0f ? 9.0f : 1.0f) << rate;
  }

  SetUp();
  pfx_effect* fx = effect_with(
      [](pfx_behavior_rec* b) { pfxvm_update_assign(b, PFX_POSITION, PFX_EMITTER_WORLD); });
  run_frame({fx});
  pfx_get_emitter(fx, 0)->position = {4, 5, 6};
  run_frame({fx});
  EXPECT_EQ(oldest<RVVECTOR>(fx, PFX_POSITION).z, 6.0f);
  pfx_behavior_rec dummy = {};
  pfxvm_update_assign(&dummy, PFX_VELOCITY, PFX_EMITTER_WORLD);
  EXPECT_EQ(dummy.update_count, 0) << "only position from emitter 0's world position";

  // A box of half size 1 around the effect position + 2 x at (0, 0, 1): z from 1 to 3, ends
  // included; a point outside moves back by whole box sizes.
  SetUp();
  const RVVECTOR half = {1, 1, 1};
  fx = effect_with(
      [&half](pfx_behavior_rec* b) {
        pfxvm_update_add(b, PFX_POSITION, PFX_VELOCITY);
        pfxvm_update_wrapbox(b, PFX_POSITION, &half, 2.0f);
        pfxvm_update_copy(b, PFX_VELOCITY);
      },
      {0, 0, 2}, {0, 0, 0.75f});
  RVMatrixSetIdentity(&fx->transform);
  fx->transform.pos = {0, 0, 0};
  one_birth(fx);
  run_frame({fx});
  for (f32 z : {2.75f, 1.5f, 2.25f, 3.0f, 1.75f}) {
    run_frame({fx});
    EXPECT_EQ(oldest<RVVECTOR>(fx, PFX_POSITION).z, z);
    EXPECT_EQ(oldest<RVVECTOR>(fx, PFX_POSITION).x, 0.0f);
  }
}

// Attraction to a particle field: the behaviour's particles go towards its own first particle's
// value of last frame, read at that field's place in the element. Birth k carries vector A
// (10 k, 0, 0) and velocity (7, 7, 7), which lies first in the property element; behaviour 1
// takes the particles older than one tick and pulls them onto the target with rate 1.
TEST_F(PfxBehavior, AttractionToAParticleFieldTakesTheBehavioursOwnFirstParticle) {
  pfx_effect* fx = make_effect({.max = 16,
                                .render = PFX_RF_POSITION,
                                .property = PFX_PF_VELOCITY | PFX_PF_AGE | PFX_PF_VECTOR_A,
                                .behaviors = 2});
  pfx_emitter_rec* e = pfx_get_emitter(fx, 0);
  pfxvm_spawn_box(e, PFX_POSITION, 0, 0, 0, 0, 0, 0);
  pfxvm_spawn_box(e, PFX_VELOCITY, 7, 7, 7, 0, 0, 0);
  pfxvm_spawn_value(e, PFX_AGE, 0.0f);
  pfxvm_spawn_box(e, PFX_VECTOR_A, 0, 0, 0, 0, 0, 0);
  e->flags |= PFX_EMITTER_FIXED_COUNT;  // one birth a frame
  fx->spawn_callback = [](pfx_effect* effect, s32, s32 count) {
    const s32 index = pfx_behavior(effect, 0)->added - count;
    for (s32 k = 0; k < count; ++k)
      particle<RVVECTOR>(effect, PFX_VECTOR_A, index + k) = {
          10.0f * static_cast<f32>(effect->total_births - count + k), 0, 0};
  };
  pfx_behavior_rec* b0 = pfx_behavior(fx, 0);
  pfx_behavior_rec* b1 = pfx_behavior(fx, 1);
  for (pfx_behavior_rec* b : {b0, b1}) {
    pfxvm_update_age(b, PFX_AGE);
    pfxvm_update_copy(b, PFX_VELOCITY);
    pfxvm_update_copy(b, PFX_VECTOR_A);
  }
  pfxvm_update_copy(b0, PFX_POSITION);
  pfxvm_update_attract(b1, PFX_POSITION, PFX_VECTOR_A, 1.0f);
  pfxvm_change_on_greater(b0, PFX_AGE, 1.5f, b1);
  start_effect(fx);
  ASSERT_NE(get_field_offset(fx, PFX_VECTOR_A), 0);
  for (int frame = 1; frame <= 6; ++frame) {
    // Behaviour 1's first particle of this frame is the target of the next.
    const s32 carried = b1->count;
    const f32 target = carried > 0 ? particle<RVVECTOR>(fx, PFX_VECTOR_A, b0->count).x : 0.0f;
    run_frame({fx});
    // The particles carried in behaviour 1 follow those that joined it this frame.
    for (s32 i = fx->live_particles - carried; i < fx->live_particles; ++i) {
      const RVVECTOR& p = particle<RVVECTOR>(fx, PFX_POSITION, i);
      EXPECT_EQ(p.x, target) << "frame " << frame << ", particle " << i;
      EXPECT_EQ(p.y, 0.0f) << "frame " << frame << ", particle " << i;
    }
    if (frame >= 5) {
      EXPECT_GE(carried, 2) << "frame " << frame;
    }
  }
}

TEST_F(PfxBehavior, BuildersDropWhatDoesNotFit) {
  pfx_behavior_rec b = {};
  pfxvm_update_age(&b, PFX_VELOCITY);
  pfxvm_update_add(&b, PFX_POSITION, PFX_AGE);
  pfxvm_update_mul_scalar(&b, PFX_AGE, 1, 1, 1);
  pfxvm_update_add_constant(&b, PFX_POSITION, 1);
  pfxvm_update_roundrobin(&b, PFX_INT_A);
  EXPECT_EQ(b.update_count, 0) << "fields of the wrong type";
  for (int i = 0; i < 12; ++i) pfxvm_update_copy(&b, PFX_POSITION);
  pfxvm_update_age(&b, PFX_AGE);  // a thirteenth goes to the scratch instruction
  EXPECT_EQ(b.update_count, 12);
  EXPECT_EQ(b.update[11].opcode, PFX_UPDATE_COPY);

  pfx_behavior_rec c = {};
  pfxvm_update_copy(&c, PFX_POSITION);
  pfxvm_update_bounce(&c, PFX_POSITION, PFX_VELOCITY, PFX_INT_A, 1.0f);
  ASSERT_EQ(c.update_count, 3);
  EXPECT_EQ(c.update[1].opcode, PFX_UPDATE_PUSH_FIELD);
  EXPECT_EQ(c.update[1].field.id, PFX_INT_A);
  pfxvm_update_make_last_insn_first(&c);
  EXPECT_EQ(c.update[0].opcode, PFX_UPDATE_BOUNCE);
  EXPECT_EQ(c.update[1].opcode, PFX_UPDATE_COPY);

  pfx_field_masks read = {}, written = {};
  pfx_behavior_scan_fields(&c, &read, &written);
  EXPECT_EQ(written.render, PFX_RF_POSITION);
  EXPECT_EQ(written.property, PFX_PF_INT_A);
  EXPECT_EQ(read.render, PFX_RF_POSITION);
  EXPECT_EQ(read.property, PFX_PF_VELOCITY | PFX_PF_INT_A);
}

}  // namespace
