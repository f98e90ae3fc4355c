// emitter_test.cpp -- the emission schedule, the spawn program and its builders, transfers
// between effects, and the compile step's binding and repairs.

#include "tests/particles/core/pfx_fixture.h"

#include "kernel/math/mtrand2.h"
#include "particles/core/random.h"

#include <cmath>
#include <vector>

namespace {

using PfxEmitter = PfxTest;

// Births of successive frames of one emitter, counted into its cycle as its frame does.
std::vector<s32> births(pfx_emitter_rec* e, const pfx_effect* effect, int frames, f32 dt = 1.0f) {
  // Only the schedule runs here: no particle is made and live_particles stays as the test set it.
  // Successive calls continue from the state left in e.
  std::vector<s32> n;
  for (int i = 0; i < frames; ++i) {
    n.push_back(_pfx_emitter_get_birthcount(e, effect, dt));
    // Added by hand because the birth count is only returned, not recorded. The quota of
    // births_per_cycle is measured against this sum, so without it a cycle would never fill up.
    e->births_this_cycle += n.back();
  }
  return n;
}

TEST_F(PfxEmitter, RateDurationAndFixedCount) {
  pfx_effect* fx = make_effect({.max = 1000});
  pfx_emitter_rec e = {};
  e.rate = 0.5f;
  // Half a birth rounds up, so the birth falls on the first frame of each pair and the second pays
  // it back. Four frames at 0.5 owe two births and two came, which leaves the accumulator at 0.
  EXPECT_EQ(births(&e, fx, 4), (std::vector<s32>{1, 0, 1, 0}));
  EXPECT_EQ(e.accumulator, 0.0f);

  e = {};
  e.rate = 2.0f;
  e.duration = 0.5f;  // below 1.0: no limit
  EXPECT_EQ(births(&e, fx, 3), (std::vector<s32>{2, 2, 2}));
  e = {};
  e.rate = 2.0f;
  e.duration = 1.0f;
  // Each frame earns 2 * 0.5 = 1 birth. Two frames of 0.5 use up the duration of 1.0, so the third
  // gives none and the emitter counts as exhausted.
  EXPECT_EQ(births(&e, fx, 3, 0.5f), (std::vector<s32>{1, 1, 0}));
  EXPECT_TRUE(pfx_emitter_exhausted(&e));

  e = {};
  e.rate = 3.7f;
  e.flags = PFX_EMITTER_FIXED_COUNT;
  // A fixed count ignores the frame time and drops the fraction: 3.7 gives 3 in every frame, where
  // the rate would have earned 3.7 * 0.25 = 0.925.
  EXPECT_EQ(births(&e, fx, 2, 0.25f), (std::vector<s32>{3, 3}));
  // Stopping takes precedence over the fixed count, with both flags set.
  e.flags |= PFX_EMITTER_STOPPED;
  EXPECT_EQ(births(&e, fx, 1), (std::vector<s32>{0}));

  // No more than the effect has room for.
  fx->live_particles = 998;
  e = {};
  e.rate = 5.0f;
  EXPECT_EQ(births(&e, fx, 1), (std::vector<s32>{2}));
  fx->live_particles = 1000;
  EXPECT_EQ(births(&e, fx, 1), (std::vector<s32>{0}));
}

TEST_F(PfxEmitter, CyclesWithQuotaAndLimit) {
  pfx_effect* fx = make_effect({.max = 1000});
  pfx_emitter_rec e = {};
  e.rate = 1.0f;
  e.cycle_length = 3.0f;
  e.births_per_cycle = 2;
  e.cycle_limit = 1;
  pfx_emitter_reset(&e);
  EXPECT_TRUE(pfx_emitter_unused(&e));
  EXPECT_EQ(e.current_cycle_length, 3.0f);
  // A reset leaves the emitter stopped, so the flag has to be cleared before any births can be
  // counted. Each later part of this test does the same after its own reset.
  e.flags &= ~PFX_EMITTER_STOPPED;
  // The quota of the only cycle, then nothing for good.
  EXPECT_EQ(births(&e, fx, 8), (std::vector<s32>{1, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(pfx_emitter_exhausted(&e));
  EXPECT_FALSE(pfx_emitter_unused(&e));

  // Without a limit the cycle restarts forever: two births every three frames.
  e.cycle_limit = 0;
  pfx_emitter_reset(&e);
  e.flags &= ~PFX_EMITTER_STOPPED;
  EXPECT_EQ(births(&e, fx, 9), (std::vector<s32>{1, 1, 0, 1, 1, 0, 1, 1, 0}));
  EXPECT_FALSE(pfx_emitter_exhausted(&e));
  // Cycle numbers start at 0. The restarts fall in frames 4 and 7; the third cycle is used up
  // after frame 9, but its restart would only come with the next frame, so the number is still 2.
  EXPECT_EQ(e.cycle_number, 2);

  // A limit of three cycles gives three cycles.
  e.cycle_limit = 3;
  // A quota of 0 means no quota: at rate 1 each cycle of three frames gives three births, nine in
  // all before the limit ends the emission.
  e.births_per_cycle = 0;
  pfx_emitter_reset(&e);
  e.flags &= ~PFX_EMITTER_STOPPED;
  EXPECT_EQ(births(&e, fx, 12), (std::vector<s32>{1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0}));

  // A frame longer than what is left of the cycle is cut to it.
  e = {};
  e.rate = 1.0f;
  e.cycle_length = 2.5f;
  e.cycle_limit = 1;
  pfx_emitter_reset(&e);
  e.flags &= ~PFX_EMITTER_STOPPED;
  // The frames take 1, 1 and the remaining 0.5 of the cycle. That last half earns half a birth,
  // which rounds up to the third one.
  EXPECT_EQ(births(&e, fx, 3), (std::vector<s32>{1, 1, 1}));
  // Exactly the cycle length and not 3.0, since the time past the end is not counted.
  EXPECT_EQ(e.cycle_time, 2.5f);
  EXPECT_EQ(births(&e, fx, 1), (std::vector<s32>{0}));
}

TEST_F(PfxEmitter, RestartsRefusedPastTheLimitAndResetsOfTheRunningTime) {
  pfx_emitter_rec e = {};
  e.cycle_length = 1.0f;
  e.cycle_limit = 2;
  e.elapsed = 7.0f;
  // With a limit of 2 the emitter may enter cycles 0 and 1. This call moves it to cycle 1; the
  // next would need cycle 2 and is refused with 0.
  EXPECT_EQ(pfx_emitter_restart_cycle(&e), 1);
  EXPECT_EQ(e.cycle_number, 1);
  EXPECT_EQ(e.elapsed, 7.0f) << "the overall duration runs on across cycles";
  EXPECT_FALSE(e.flags & PFX_EMITTER_STOPPED);
  EXPECT_EQ(pfx_emitter_restart_cycle(&e), 0);
  // Unlike a restart, a reset also clears the running time and leaves the emitter stopped.
  pfx_emitter_reset(&e);
  EXPECT_EQ(e.cycle_number, 0);
  EXPECT_EQ(e.elapsed, 0.0f);
  EXPECT_TRUE(e.flags & PFX_EMITTER_STOPPED);
}

TEST_F(PfxEmitter, BuildersRefuseDuplicatesLateAndWrongFields) {
  pfx_emitter_rec e = {};
  ASSERT_NE(pfxvm_spawn_value(&e, PFX_AGE, 0.0f), nullptr);
  EXPECT_EQ(pfxvm_spawn_value(&e, PFX_AGE, 1.0f), nullptr) << "one instruction per field";
  EXPECT_EQ(pfxvm_spawn_line_1i(&e, PFX_FLOAT_A, 1, 2), nullptr) << "needs an int field";
  EXPECT_EQ(pfxvm_spawn_roundrobin_mechanism(&e, PFX_INT_A, 3), nullptr) << "needs a pair";
  EXPECT_EQ(pfxvm_spawn_box(&e, PFX_FLOAT_A, 0, 0, 0, 1, 1, 1), nullptr) << "a point needs room";
  // A colour in a position field is both refused with a null result and reported, so the text is
  // captured while the result is checked inside.
  std::string text =
      reported([&] { EXPECT_EQ(pfxvm_spawn_point_color(&e, PFX_POSITION, {}), nullptr); });
  EXPECT_NE(text.find("Tried to spawn color in mismatched field 0x100"), std::string::npos);

  const pfx_field_id more[] = {PFX_POSITION, PFX_VELOCITY, PFX_FLOAT_A, PFX_FLOAT_B,
                               PFX_INT_A,    PFX_INT_B,    PFX_SIZE};
  // add_emitter_insn is called directly because only the slots matter here, not whether a plain
  // value suits the field. With the age above, these seven fill all eight instructions.
  for (pfx_field_id f : more) ASSERT_NE(add_emitter_insn(&e, PFX_SPAWN_VALUE, f), nullptr);
  text = reported([&] { EXPECT_EQ(pfxvm_spawn_value(&e, PFX_ROTATION, 0.0f), nullptr); });
  EXPECT_NE(text.find("Too many spawn instructions"), std::string::npos);
  EXPECT_EQ(e.spawn_count, 8);

  // This emitter has no instructions at all, so neither a duplicate nor a full program can explain
  // the refusal: the compiled flag alone closes it.
  pfx_emitter_rec compiled = {};
  compiled.flags = PFX_EMITTER_COMPILED;
  EXPECT_EQ(pfxvm_spawn_value(&compiled, PFX_AGE, 0.0f), nullptr);

  pfx_field_masks masks = {};
  pfx_emitter_scan_for_fields(&e, &masks);
  EXPECT_EQ(masks.render, PFX_RF_POSITION | PFX_RF_SIZE);
  EXPECT_EQ(masks.property, PFX_PF_AGE | PFX_PF_VELOCITY | PFX_PF_FLOAT_A | PFX_PF_FLOAT_B |
                                PFX_PF_INT_A | PFX_PF_INT_B);
  // Instructions keep the order in which they were added: age is 0, then the list above follows
  // from 1, which puts PFX_INT_B at 6.
  EXPECT_EQ(pfx_emitter_find_insn(&e, PFX_INT_B), &e.spawn[6]);
}

// One particle from a spawn program of every opcode, checked against the same draws made by
// the random routines directly.
TEST_F(PfxEmitter, EveryOpcodeWritesItsField) {
  pfx_effect* fx = make_effect(
      {.max = 4,
       .render = PFX_RF_POSITION | PFX_RF_COLOR | PFX_RF_TEXCOORD | PFX_RF_SIZE,
       .property = PFX_PF_VELOCITY | PFX_PF_VECTOR_A | PFX_PF_VECTOR_B | PFX_PF_FLOAT_A |
                   PFX_PF_INT_A | PFX_PF_ROUNDROBIN | PFX_PF_TABLE_INDEX,
       .behaviors = 0,
       .emitters = 1});
  static const f32 sizes[] = {0.25f, 0.5f, 0.75f};
  static pfx_table table = {PFX_TYPE_FLOAT, 3, reinterpret_cast<u8*>(const_cast<f32*>(sizes))};
  // The table has to be registered before start_effect, because compiling replaces the slot number
  // in the instruction with the table itself, as checked below on spawn[3].
  pfx_register_table(fx, 0, &table);
  pfx_emitter_rec* e = pfx_get_emitter(fx, 0);
  const RVVECTOR centre = {1, 2, 3}, offset = {0, 0, 0};
  pfxvm_spawn_box(e, PFX_POSITION, 1, 2, 3, 4, 5, 6);
  pfxvm_spawn_point_color(e, PFX_COLOR, {10, 20, 30, 40});
  pfxvm_spawn_uv(e, PFX_TEXCOORD, 0.5f, 0.25f);
  pfxvm_spawn_set_field_from_table(e, PFX_SIZE, 0);
  pfxvm_spawn_sphere(e, PFX_VELOCITY, &centre, 1.0f, 2.0f, 0);
  pfxvm_spawn_from_pos(e, PFX_VECTOR_A, &offset, 2.0f, 0.0f, PFX_POSITION, 1, -7.0f);
  pfxvm_spawn_line_1i(e, PFX_INT_A, 3, 3);
  pfxvm_spawn_roundrobin_mechanism(e, PFX_ROUNDROBIN, 3);
  start_effect(fx);
  ASSERT_TRUE(e->flags & PFX_EMITTER_COMPILED);
  EXPECT_EQ(e->spawn[3].arg.table.table.get(), &table);

  // Nonzero so that the round robin value below shows its dependence on the births made before
  // this one.
  fx->total_births = 10;
  pfxsystem_frame_begin();
  ASSERT_EQ(pfx_frame_begin(fx), 0);
  // Seeded right before the spawn, after the frame has begun, so that nothing drawn earlier can
  // shift the sequence.
  sgenrand(99);
  _pfxvm_execute_spawn(fx, 0);
  EXPECT_EQ(fx->live_particles, 1);
  EXPECT_EQ(fx->total_births, 11);

  sgenrand(99);  // the same draws, made directly
  RVVECTOR box, sphere;
  // The direct draws must follow the order of the spawn program: position box, table row, then
  // velocity sphere. Reordering the builders above without these lines makes the comparisons fail.
  pfx_spawn_box(&box, 1, 2, 3, 4, 5, 6);
  const u32 row = rnd_int(3);
  rnd_sphere(&sphere, &centre, 0, 1.0f, 2.0f);
  const RVVECTOR& pos = particle<RVVECTOR>(fx, PFX_POSITION, 0);
  EXPECT_EQ(pos.x, box.x);
  EXPECT_EQ(pos.z, box.z);
  const pfx_color& color = particle<pfx_color>(fx, PFX_COLOR, 0);
  EXPECT_EQ(color.g, 20);
  EXPECT_EQ(color.a, 40);
  EXPECT_EQ(particle<pfx_uv>(fx, PFX_TEXCOORD, 0).v, 0.25f);
  EXPECT_EQ(particle<f32>(fx, PFX_SIZE, 0), sizes[row]);
  EXPECT_EQ(particle<RVVECTOR>(fx, PFX_VELOCITY, 0).y, sphere.y);
  const RVVECTOR& from = particle<RVVECTOR>(fx, PFX_VECTOR_A, 0);
  // The vector points along the position and is scaled to length 2, so its horizontal part is 2 *
  // |(x, z)| / |(x, y, z)|. Only x and z are compared this way, since y is replaced by the clamp.
  EXPECT_NEAR(std::sqrt(from.x * from.x + from.z * from.z),
              2.0f * std::sqrt(box.x * box.x + box.z * box.z) /
                  std::sqrt(box.x * box.x + box.y * box.y + box.z * box.z),
              1e-3f);
  EXPECT_EQ(from.y, -7.0f) << "clamped";
  EXPECT_EQ(particle<s32>(fx, PFX_INT_A, 0), 3);
  // The expected value is 11: 10 earlier births plus the effect's max of 4, less the 3 given to
  // the builder. That 3 is stored in the second int of the pair.
  EXPECT_EQ(particle<s32>(fx, PFX_ROUNDROBIN, 0), 10 + 4 - 3);
  EXPECT_EQ((&particle<s32>(fx, PFX_ROUNDROBIN, 0))[1], 3);
  pfx_frame_end(fx);
}

TEST_F(PfxEmitter, TheEmitterSpacePlacesNewParticles) {
  pfx_effect* fx = make_effect({.max = 4,
                                .render = PFX_RF_POSITION | PFX_RF_ROTATION,
                                .property = PFX_PF_VELOCITY,
                                .behaviors = 0,
                                .options = PFX_BUILD_EMITTER_MATRIX});
  pfx_emitter_rec* e = pfx_get_emitter(fx, 0);
  pfxvm_spawn_box(e, PFX_POSITION, 1, 0, 0, 0, 0, 0);
  pfxvm_spawn_value(e, PFX_ROTATION, 0.25f);
  pfxvm_spawn_box(e, PFX_VELOCITY, 1, 0, 0, 0, 0, 0);
  // A quarter turn about y (x onto -z) and a move to (10, 0, 0); the emitter sits at y = 2.
  RVMATRIX* m = e->transform;
  const RVVECTOR y = {0, 1, 0};
  // RV_COMBINE_REPLACE overwrites the matrix, so the translation is set after the rotation.
  RVMatrixRotate(m, &y, 90.0f, RV_COMBINE_REPLACE);
  m->pos = {10, 0, 0};
  e->position = {0, 2, 0};
  start_effect(fx);
  pfxsystem_frame_begin();
  pfx_frame_begin(fx);
  // Beginning the frame works out the emitter's world position, matrix translation plus emitter
  // position: (10, 0, 0) + (0, 2, 0).
  EXPECT_NEAR(fx->field_203.y, 2.0f, 1e-6f);
  EXPECT_NEAR(fx->field_203.x, 10.0f, 1e-6f);
  _pfxvm_execute_spawn(fx, 0);
  // The spawned (1, 0, 0) turns to (0, 0, -1) and moves by (10, 2, 0) to (10, 2, -1). The velocity
  // is a direction: it is turned the same way but not moved.
  const RVVECTOR& p = particle<RVVECTOR>(fx, PFX_POSITION, 0);
  const RVVECTOR& v = particle<RVVECTOR>(fx, PFX_VELOCITY, 0);
  EXPECT_NEAR(p.x, 10.0f, 1e-5f);
  EXPECT_NEAR(p.y, 2.0f, 1e-5f);
  EXPECT_NEAR(p.z, -1.0f, 1e-5f);
  EXPECT_NEAR(v.x, 0.0f, 1e-5f);
  EXPECT_NEAR(v.z, -1.0f, 1e-5f);
  // The rotation gains the heading of the matrix's right vector. That is (0, 0, -1) here, so atan2
  // gives minus a quarter turn and the result is about 0.25 - 1.571 = -1.321.
  EXPECT_NEAR(particle<f32>(fx, PFX_ROTATION, 0), 0.25f + std::atan2(m->right.z, m->right.x),
              1e-5f);
  pfx_frame_end(fx);
}

TEST_F(PfxEmitter, TransfersArriveAsNewParticlesCutToTheRoomLeft) {
  const effect_desc desc = {.max = 6, .property = PFX_PF_AGE};
  pfx_effect* source = make_effect({.max = 10, .property = PFX_PF_AGE});
  pfx_effect* target = make_effect(desc);
  pfx_behavior_rec* sb = pfx_behavior(source, 0);
  pfxvm_update_add_constant_v3(sb, PFX_POSITION, 1, 0, 0);
  pfxvm_update_age(sb, PFX_AGE);
  pfx_get_emitter(source, 0)->rate = 4.0f;
  pfxvm_spawn_box(pfx_get_emitter(source, 0), PFX_POSITION, 0, 0, 0, 0, 0, 0);
  pfxvm_update_copy(pfx_behavior(target, 0), PFX_POSITION);
  // Far from anything the source produces, so a particle that kept its spawned position instead of
  // an arrival's would fail the checks in the loop below.
  pfxvm_spawn_box(pfx_get_emitter(target, 0), PFX_POSITION, 100, 100, 100, 0, 0, 0);
  // Neither effect spawns an age although both lay one out, so compiling adds a default and
  // reports it; the text is captured and dropped.
  reported([&] {
    start_effect(source);
    start_effect(target);
  });
  // Static so that the callback can write them without capturing anything.
  static s32 first_new, new_count;
  target->spawn_callback = [](pfx_effect*, s32 first, s32 count) {
    first_new = first;
    new_count = count;
  };

  run_frame({source});
  run_frame({source});
  ASSERT_EQ(source->live_particles, 8);
  // The order matters: the source has to have run for its particles to exist, and the list has to
  // be attached before the target runs, because that run consumes it.
  pfxvm_create_transfer(target, source);
  ASSERT_NE(target->incoming.get(), nullptr);
  EXPECT_EQ(target->incoming->count, 8);
  // Twelve bytes, the size of one position.
  EXPECT_EQ(target->incoming->stride, 12);
  pfx_run(target, 1.0f);
  // One birth and eight arrivals for six places; the arrivals give them their positions.
  EXPECT_EQ(target->live_particles, 6);
  EXPECT_EQ(first_new, 0);
  EXPECT_EQ(new_count, 6);
  EXPECT_EQ(target->incoming.get(), nullptr);
  for (s32 i = 0; i < 6; ++i) {
    const RVVECTOR& p = particle<RVVECTOR>(target, PFX_POSITION, i);
    EXPECT_EQ(p.y, 0.0f) << i;
    // x is 0 for particles born in the source's second frame and 1 for those carried through one
    // step of its update.
    EXPECT_TRUE(p.x == 0.0f || p.x == 1.0f) << i;
  }
  // Arrivals count as births, both in the effect's total and in the emitter's current cycle.
  EXPECT_EQ(target->total_births, 6);
  EXPECT_EQ(pfx_get_emitter(target, 0)->births_this_cycle, 6);

  // A full target takes none, and the list is cleared regardless.
  pfxsystem_frame_begin();
  pfx_run(source, 1.0f);
  pfxvm_create_transfer(target, source);
  pfx_run(target, 1.0f);
  EXPECT_EQ(target->live_particles, 6);
  EXPECT_EQ(target->incoming.get(), nullptr);
}

TEST_F(PfxEmitter, CompileRepairsConflictsReportsThemAndGoesOn) {
  pfx_effect* fx = make_effect({.render = PFX_RF_POSITION | PFX_RF_SIZE | PFX_RF_COLOR,
                                .property = PFX_PF_AGE,
                                .name = "smoke"});
  pfxvm_spawn_value(pfx_get_emitter(fx, 0), PFX_SIZE, 1.0f);
  const std::string text = reported([&] { pfxvm_compile(fx); });
  EXPECT_NE(text.find("effect \"smoke\": Specified both global and per-particle size!"),
            std::string::npos);
  EXPECT_NE(text.find("Age initialized to 0 by default"), std::string::npos);
  EXPECT_NE(text.find("Color initialized to (255, 255, 255, 255) by default"), std::string::npos);
  // The conflict is settled in favour of the size each particle carries.
  EXPECT_FALSE(fx->render_options & PFX_RO_GLOBAL_SIZE);
  const pfx_emitter_rec* e = pfx_get_emitter(fx, 0);
  EXPECT_TRUE(e->flags & PFX_EMITTER_COMPILED);
  // The size spawned above, then the defaults for age and colour, appended in that order. Position
  // gets no default instruction.
  ASSERT_EQ(e->spawn_count, 3);
  EXPECT_EQ(e->spawn[1].field, PFX_AGE);
  EXPECT_EQ(e->spawn[1].offset, 0);
  EXPECT_EQ(e->spawn[1].stream, PFX_STREAM_PROPERTY);
  EXPECT_EQ(e->spawn[2].arg.color.b, 255);
  // Offsets count within a stream: the colour follows the twelve bytes of position in the render
  // stream, while the age starts the property stream at 0.
  EXPECT_EQ(e->spawn[2].offset, 12);

  // A parametric effect draws its colour from a curve: no colour spawn is added.
  pfx_effect* param =
      make_effect({.render = PFX_RF_POSITION | PFX_RF_COLOR, .behaviors = 0, .parametric = true});
  pfxvm_compile(param);
  EXPECT_EQ(pfx_get_emitter(param, 0)->spawn_count, 0);
}

TEST_F(PfxEmitter, ASpawnOfAFieldNotLaidOutLeavesTheEmitterDisabledAndIsReported) {
  pfx_effect* fx = make_effect({.property = PFX_PF_AGE, .name = "dust"});
  pfx_emitter_rec* e = pfx_get_emitter(fx, 0);
  pfxvm_spawn_value(e, PFX_AGE, 0.0f);
  // PFX_FLOAT_A is missing from the property mask given to make_effect, so compiling finds no
  // place to bind this instruction to. One such instruction disables the whole emitter, the valid
  // age spawn included.
  pfxvm_spawn_value(e, PFX_FLOAT_A, 1.0f);
  const std::string text = reported([&] { start_effect(fx); });
#ifdef NDEBUG
  EXPECT_EQ(text.find("emitter 0 spawns"), std::string::npos)
      << "a build without assertions disables the emitter silently";
#else
  EXPECT_NE(text.find("effect \"dust\": emitter 0 spawns field 0x305"), std::string::npos);
#endif
  EXPECT_FALSE(e->flags & PFX_EMITTER_COMPILED);
  run_frame({fx});
  EXPECT_EQ(fx->live_particles, 0) << "never emits";

  // A table of another type does the same.
  pfx_effect* tabled = make_effect({.render = PFX_RF_POSITION | PFX_RF_SIZE});
  // PFX_SIZE holds a float, so the int type is what makes this table unfit.
  static pfx_table ints = {PFX_TYPE_INT, 1, nullptr};
  pfx_register_table(tabled, 1, &ints);
  pfxvm_spawn_set_field_from_table(pfx_get_emitter(tabled, 0), PFX_SIZE, 1);
  reported([&] { start_effect(tabled); });
  EXPECT_FALSE(pfx_get_emitter(tabled, 0)->flags & PFX_EMITTER_COMPILED);
}

}  // namespace
