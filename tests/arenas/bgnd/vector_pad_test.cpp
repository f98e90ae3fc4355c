// vector_pad_test.cpp -- the active sub-object and the vector pad: choosing the sub-object (by id,
// in a preloaded model, or none), the operations on it and their refusal without one, the pad's
// arithmetic and sources, and pad indexes outside the pad.

#include <bit>
#include <cmath>
#include <numbers>

#include "tests/arenas/bgnd/toolkit_fixture.h"

namespace {

constexpr f32 kPi = std::numbers::pi_v<f32>;
// Copies the bits of the constant rather than converting its number, since a plain cast to f32
// would give another value. The velocity setter leaves a component alone when it receives exactly
// this float.
constexpr f32 kKeep = std::bit_cast<f32>(BGND_KEEP_VALUE_BITS);

using VectorPad = ArenaToolkit;

// Indexes the global array with no range check, so v must lie in 0 to SPAD_VECTOR_COUNT - 1. The
// tests of bad indexes go through the spad functions and use this only to look at valid vectors.
RVVECTOR& pad(s32 v) { return g_bgnd_scratch_pad_vectors[v]; }

TEST_F(VectorPad, TheKeepValueIs555999Point625) { EXPECT_EQ(kKeep, 555999.625f); }

TEST_F(VectorPad, TheActiveSubObjectIsChosenByIdAndOnlyItsFieldsChange) {
  bgnd_set_active_sobj(7);
  ASSERT_EQ(bgnd_active_sobj(), sobj(7));
  // Position and angle get three different numbers each, so a swapped component would show.
  bgnd_set_active_sobj_pos(1.0f, 2.0f, 3.0f);
  bgnd_set_active_sobj_ang(0.1f, 0.2f, 0.3f);
  bgnd_set_active_sobj_scale(2.0f, 2.0f, 2.0f);
  bgnd_set_active_sobj_zoffset(-0.5f);
  bgnd_set_active_sobj_rop(14);
  bgnd_active_sobj_no_ztest();
  bgnd_active_sobj_no_zwrite();
  rvsobj* s = sobj(7);
  expect_v3(s->pos, 1.0f, 2.0f, 3.0f);
  expect_v3(s->ang, 0.1f, 0.2f, 0.3f);
  expect_v3(s->scale, 2.0f, 2.0f, 2.0f);
  // Each setter must raise its motion flag as well as write its field; the mask lets other motion
  // bits be anything.
  EXPECT_EQ(s->motion & (RVOBJ_POS_SET | RVOBJ_ANG_SET | RVOBJ_SCALE),
            RVOBJ_POS_SET | RVOBJ_ANG_SET | RVOBJ_SCALE);
  EXPECT_EQ(s->z_offset, -0.5f);
  EXPECT_EQ(s->priority, 14);
  EXPECT_EQ(s->render & (RVSOBJ_NO_ZTEST | RVSOBJ_NO_ZWRITE), RVSOBJ_NO_ZTEST | RVSOBJ_NO_ZWRITE);
  // Sub-object 5 was never chosen, so its flags must still be clear. This catches a write that
  // lands on another sub-object of the same background.
  EXPECT_EQ(sobj(5)->render & (RVSOBJ_NO_ZTEST | RVSOBJ_NO_ZWRITE), 0);

  bgnd_hide_active_sobj();
  EXPECT_TRUE(hidden(s));
  EXPECT_EQ(bgnd_is_active_sobj_hidden(), 1);
  bgnd_unhide_active_sobj();
  EXPECT_EQ(bgnd_is_active_sobj_hidden(), 0);
}

TEST_F(VectorPad, TheVelocityKeepsEachComponentPassedAsTheKeepValue) {
  bgnd_set_active_sobj(5);
  bgnd_set_active_sobj_pos_vel(1.0f, 1.0f, 1.0f);
  // From (1, 1, 1) the two keep values hold x and z at 1 while y takes 2.
  bgnd_set_active_sobj_pos_vel(kKeep, 2.0f, kKeep);
  expect_v3(sobj(5)->pos_vel, 1.0f, 2.0f, 1.0f);
  EXPECT_TRUE(sobj(5)->motion & RVOBJ_POS_VEL);
  // Drag multiplies per component: 1 * 0.5, 2 * 0.25 and 1 * 2, which gives (0.5, 0.5, 2).
  bgnd_apply_active_sobj_pos_vel_drag(0.5f, 0.25f, 2.0f);
  expect_v3(sobj(5)->pos_vel, 0.5f, 0.5f, 2.0f);
  bgnd_reset_sobj(5);
  expect_v3(sobj(5)->pos_vel, 0.0f, 0.0f, 0.0f);
  EXPECT_FALSE(sobj(5)->motion & (RVOBJ_POS_VEL | RVOBJ_ANG_VEL));
}

TEST_F(VectorPad, TurningAboutTheOriginMovesThePositionAndSetsTheHeadingAtOnce) {
  bgnd_set_active_sobj(5);
  bgnd_set_active_sobj_pos(2.0f, 1.0f, 0.0f);
  // With x = 2, z = 0 and a quarter turn, x' is 2 * 0 + 0 * 1 = 0 and z' is 0 * 0 - 2 * 1 = -2,
  // while y stays 1. The tolerance absorbs the rounding of sine and cosine.
  bgnd_rotate_xz_about_orgin_active_sobj(kPi / 2);
  // x' = x cos a + z sin a, z' = z cos a - x sin a.
  expect_v3(sobj(5)->pos, 0.0f, 1.0f, -2.0f, 1e-3f);
  EXPECT_NEAR(sobj(5)->ang.y, kPi / 2, 1e-5f);
  const RwMatrix* m = RwFrameGetMatrix(RpAtomicGetFrame(sobj(5)->atomic));
  EXPECT_NEAR(m->pos.z, -2.0f, 1e-3f);  // the frame took it without waiting for a tick
}

TEST_F(VectorPad, ProcessingIndexSixTurnsByTheArcCosineAndOtherIndexesDoNothing) {
  bgnd_set_active_sobj(5);
  bgnd_set_active_sobj_ang(1.0f, 1.0f, 1.0f);
  EXPECT_EQ(bgnd_process_active_sobj_info(5, 0.0f, 0.5f), 0.0f);
  expect_v3(sobj(5)->ang, 1.0f, 1.0f, 1.0f);
  // Index 6 takes the arc cosine of the second argument and adds the third: acos(0) + 0.5, about
  // 2.07, goes to y, and the 1s in x and z become 0. Both calls return 0, so only the angle tells
  // them apart.
  EXPECT_EQ(bgnd_process_active_sobj_info(6, 0.0f, 0.5f), 0.0f);
  expect_v3(sobj(5)->ang, 0.0f, kPi / 2 + 0.5f, 0.0f, 1e-3f);
}

TEST_F(VectorPad, WithoutAnActiveSubObjectTheOperationsDoNothing) {
  bgnd_set_active_sobj(5);
  // Sub-object 5 is chosen first because a missing id must drop the earlier choice. If 5 stayed
  // active, the calls below would move and hide it and the closing loop would fail.
  bgnd_set_active_sobj(42);  // no such id
  EXPECT_EQ(bgnd_active_sobj(), nullptr);
  bgnd_set_active_sobj_pos(1.0f, 1.0f, 1.0f);
  bgnd_set_active_sobj_pos_vel(1.0f, 1.0f, 1.0f);
  bgnd_rotate_xz_about_orgin_active_sobj(1.0f);
  bgnd_hide_active_sobj();
  bgnd_update_active_rvsobj();
  // The 9s are a marker: without an active sub-object the getter leaves the caller's vector as it
  // was, so a caller has to initialise it.
  RVVECTOR out{9.0f, 9.0f, 9.0f};
  bgnd_get_active_sobj_pos(&out);
  expect_v3(out, 9.0f, 9.0f, 9.0f);
  EXPECT_EQ(bgnd_is_active_sobj_hidden(), 0);
  for (u32 id : kBackgroundIds) {
    expect_v3(sobj(id)->pos, 0.0f, 0.0f, 0.0f);
    EXPECT_FALSE(hidden(sobj(id)));
  }
}

TEST_F(VectorPad, ASubObjectThatDiesLeavesNoActiveSubObject) {
  bgnd_set_active_sobj(5);
  rvhdr_destroy(&sobj(5)->hdr);
  EXPECT_EQ(bgnd_active_sobj(), nullptr);
  bgnd_set_active_sobj_pos(1.0f, 1.0f, 1.0f);  // nothing to write through
}

TEST_F(VectorPad, APreloadSlotShowsItsModelAndTakesTheIdOrTheFirstSubObject) {
  // Must be registered before the preload, as the wrapped loader returns null for a name it does
  // not find here. SetUp empties the map for each test.
  test_models["PROP"] = {3, 4};
  rvobj* prop = bgnd_preload_named_model("PROP", 2);
  ASSERT_TRUE(prop);
  EXPECT_TRUE(prop->frame_flags & RVOBJ_HIDDEN);
  bgnd_set_active_sobj_in_obj(2, 4);
  EXPECT_EQ(bgnd_active_sobj(), obj_find_sobj_by_id(prop, 4));
  EXPECT_FALSE(prop->frame_flags & RVOBJ_HIDDEN);
  // An id the model lacks falls back to its first sub-object, unlike bgnd_set_active_sobj, which
  // leaves none active.
  bgnd_set_active_sobj_in_obj(2, 77);
  EXPECT_EQ(bgnd_active_sobj(), obj_first_sobj(prop));
  bgnd_set_active_sobj_in_obj(BGND_OBJ_SLOT, 7);
  EXPECT_EQ(bgnd_active_sobj(), sobj(7));
  // Nothing was preloaded into slot 3, and the other numbers give no object either. The first pass
  // must also clear sub-object 7, chosen just above.
  for (u32 slot : {3u, 14u, 15u, 0xFFFFFFFFu}) {
    bgnd_set_active_sobj_in_obj(slot, 4);
    EXPECT_EQ(bgnd_active_sobj(), nullptr) << slot;
  }
}

TEST_F(VectorPad, PadArithmetic) {
  spad_set_vector_setting(1, 3.0f, 2.0f, 4.0f);
  spad_set_vector_setting(2, 1.0f, 1.0f, 1.0f);
  // The destination comes first: vector 3 = vector 1 - vector 2 = (3 - 1, 2 - 1, 4 - 1).
  spad_sub_vectors(3, 1, 2);
  expect_v3(pad(3), 2.0f, 1.0f, 3.0f);
  spad_add_vector(3, 1.0f, -1.0f, 0.5f);
  expect_v3(pad(3), 3.0f, 0.0f, 3.5f);
  spad_set_vector_y(3, 7.0f);
  expect_v3(pad(3), 3.0f, 7.0f, 3.5f);
  // 3 * 1 + 2 * 1 + 4 * 1 = 9; x and z alone would give 7.
  EXPECT_FLOAT_EQ(spad_xz_dot_xz(1, 2), 9.0f);  // all three components
  // The length does leave y out: sqrt(3 * 3 + 4 * 4) = 5.
  EXPECT_NEAR(spad_xz_length_vector(1), 5.0f, 1e-5f);
  spad_set_vector_setting(4, 0.0f, 6.0f, 0.0f);
  EXPECT_EQ(spad_xz_length_vector(4), 0.0f);
  spad_set_vector_setting(5, 1.0f, 0.0f, 1.0f);
  spad_set_vector_setting(6, 0.0f, 9.0f, 2.0f);
  // Only x and z count: (1, 1) and (0, 2) have dot product 2 and lengths sqrt(2) and 2, so the
  // cosine is 1 / sqrt(2). The 9 in y has no effect.
  EXPECT_NEAR(spad_xz_cos_two_vectors(5, 6), std::sqrt(0.5f), 1e-4f);
  EXPECT_EQ(spad_xz_cos_two_vectors(5, 4), 0.0f);  // no horizontal part: no angle
  // Normalising uses all three components, 9 + 4 + 16 = 29, and overwrites vector 1, so it follows
  // the checks that read the old value.
  spad_norm_vector(1);
  expect_v3(pad(1), 3.0f / std::sqrt(29.0f), 2.0f / std::sqrt(29.0f), 4.0f / std::sqrt(29.0f),
            1e-4f);
  spad_set_vector_setting(7, 0.0f, 0.0f, 0.0f);
  // A zero vector stays zero instead of turning into NaN through a division by its length.
  spad_norm_vector(7);
  expect_v3(pad(7), 0.0f, 0.0f, 0.0f);
  spad_set_vector_setting(8, 1.0f, 5.0f, 0.0f);
  spad_rotate_xz_vector(8, kPi);
  expect_v3(pad(8), -1.0f, 5.0f, 0.0f, 1e-3f);
}

TEST_F(VectorPad, AComponentIsReadByAxisAndAnyOtherAxisReadsX) {
  spad_set_vector_setting(0, 1.0f, 2.0f, 3.0f);
  const struct {
    s32 axis;
    f32 value;
  } cases[] = {{0, 1.0f}, {1, 2.0f}, {2, 3.0f}, {7, 1.0f}, {-1, 1.0f}};
  for (const auto& c : cases) EXPECT_EQ(spad_get_pos(0, c.axis), c.value) << c.axis;
}

TEST_F(VectorPad, HeadingsWrapIntoOneTurn) {
  // The two angles are added and the vector becomes (sin a, 0, cos a). Here the sum is a full
  // turn, which points along z just as 0 does.
  spad_set_heading_vector_to(0, kPi, kPi);
  expect_v3(pad(0), 0.0f, 0.0f, 1.0f, 1e-3f);
  spad_set_heading_vector_to(1, kPi / 4, kPi / 4);
  expect_v3(pad(1), 1.0f, 0.0f, 0.0f, 1e-3f);
  spad_set_heading_vector_to(2, -kPi / 2, 0.0f);
  expect_v3(pad(2), -1.0f, 0.0f, 0.0f, 1e-3f);
  // The direction (1, 0, 0) heads a quarter turn round; -a half turn wraps to 3/4 of a turn.
  spad_set_y_angle_plus_offset_from_xz_vector(3, 1.0f, 0.0f, -kPi);
  expect_v3(pad(3), 0.0f, 1.5f * kPi, 0.0f, 1e-3f);
}

TEST_F(VectorPad, SourcesReadTheSceneAndTheCollisionRecord) {
  bgnd_set_active_sobj(7);
  bgnd_set_active_sobj_pos(1.0f, 2.0f, 3.0f);
  bgnd_set_active_sobj_ang(0.5f, 0.6f, 0.7f);
  rvobj* other = get_rvobj_frame(0x7001, nullptr);
  rvobj* collider = get_rvobj_frame(0x7002, nullptr);
  other->pos = {4.0f, 5.0f, 6.0f};
  other->ang = {0.1f, 0.2f, 0.3f};
  collider->pos = {7.0f, 8.0f, 9.0f};
  collider->ang = {1.1f, 1.2f, 1.3f};
  bgnd_collision_info& c = g_game_info.bgnd.collision_info;
  c.other_obj = other;
  c.collider_obj = collider;
  c.impact[0] = 1.0f;
  c.impact[1] = -2.0f;
  c.impact[2] = 0.5f;
  // Sources 1 and 49 both read the collider's position, but 1 sets y to 0. Sources 2 and 23 read
  // the active sub-object, 16 and 17 the other object, 54 the collider's angle.
  const struct {
    s32 source;
    RVVECTOR value;
  } cases[] = {
      {1, {7.0f, 0.0f, 9.0f}},  {2, {1.0f, 2.0f, 3.0f}},    {16, {4.0f, 5.0f, 6.0f}},
      {17, {0.1f, 0.2f, 0.3f}}, {23, {0.5f, 0.6f, 0.7f}},   {49, {7.0f, 8.0f, 9.0f}},
      {54, {1.1f, 1.2f, 1.3f}}, {3, {-1.0f, -1.0f, -1.0f}},  // not a source: unchanged
  };
  for (const auto& k : cases) {
    // Refilled before each row so that a source that writes nothing is seen as -1s, not as the
    // previous row's result.
    spad_set_vector_setting(4, -1.0f, -1.0f, -1.0f);
    spad_set_vector(4, k.source);
    expect_v3(pad(4), k.value.x, k.value.y, k.value.z);
  }
  spad_scale_vector(0, SPAD_SOURCE_IMPACT, 2.0f);
  expect_v3(pad(0), 2.0f, -4.0f, 1.0f);
  // A small source number means a pad vector: vector 0, just set to (2, -4, 1), is halved into
  // vector 1.
  spad_scale_vector(1, 0, 0.5f);
  expect_v3(pad(1), 1.0f, -2.0f, 0.5f);
}

TEST_F(VectorPad, PadIndexesOutsideThePadReadZeroAndWriteNothing) {
  // Ones everywhere make a stray write visible, even one of zeros.
  for (s32 v = 0; v < SPAD_VECTOR_COUNT; ++v) spad_set_vector_setting(v, 1.0f, 1.0f, 1.0f);
  for (s32 bad : {-1, 9, 240, 1 << 20}) {
    spad_set_vector_setting(bad, 5.0f, 5.0f, 5.0f);
    spad_add_vector(bad, 5.0f, 5.0f, 5.0f);
    spad_sub_vectors(bad, 0, 1);
    // A bad operand must cancel the whole operation. Read as zero, it would leave 0 - 1 = -1 in
    // vector 0, and the last loop would catch it.
    spad_sub_vectors(0, bad, 1);
    // The second argument can also name a source outside the pad, as SPAD_SOURCE_IMPACT does in
    // the test above, so 9 takes the place of 240 in this call.
    spad_scale_vector(0, bad == 240 ? 9 : bad, 3.0f);
    spad_scale_vector(bad, 0, 3.0f);
    spad_set_vector(bad, 2);
    spad_norm_vector(bad);
    spad_rotate_xz_vector(bad, 1.0f);
    spad_set_heading_vector_to(bad, 0.0f, 0.0f);
    EXPECT_EQ(spad_get_pos(bad, 0), 0.0f);
    EXPECT_EQ(spad_xz_dot_xz(bad, 0), 0.0f);
    EXPECT_EQ(spad_xz_length_vector(bad), 0.0f);
    EXPECT_EQ(spad_xz_cos_two_vectors(0, bad), 0.0f);
  }
  for (s32 v = 0; v < SPAD_VECTOR_COUNT; ++v) expect_v3(pad(v), 1.0f, 1.0f, 1.0f);
}

}  // namespace
