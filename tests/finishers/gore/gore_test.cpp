// gore_test.cpp -- gore debris and severed limbs: kinds and their ring of copies, riding and
// thrown copies, limbs bouncing, sliding and pooling, the body burst, the head pop, pins.

#include "finishers/endstrike/endstrike.h"
#include "tests/finishers/gore/gore_fixture.h"

namespace {

TEST_F(GoreTest, KindsAreFoundByArtIdAndAnUnknownIdUsesNoCopy) {
  // An art id is a set number of 2 in the high half and an item number in the low half. Items 7 to
  // 16 map to kinds 0 to 9, so art(12) gives 12 - 7 = 5. Items 6 and 17 lie just outside that
  // range, and 3 in the high half fails even with a valid item.
  const struct {
    u32 art;
    s32 kind;
  } cases[] = {{art(7), 0},   {art(12), 5},          {art(16), 9},     {art(6), -1},
               {art(17), -1}, {(3u << 16) | 7u, -1}, {0x40000000u, -1}};
  for (const auto& c : cases) EXPECT_EQ(gore2_kind_of(c.art), c.kind) << std::hex << c.art;
  EXPECT_EQ(pbl_gore2_obj_list[5].copies, 10);

  setup_kinds({5});
  // Fresh records read as zero and every copy is parked out of sight.
  pebble* p = gore2_render(5);
  // A fatal assert inside setup_kinds leaves only that helper, not the test, so the pebble is
  // checked here before it is read.
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->count, 10);
  static const gore2_record zero = {};
  for (s32 c = 0; c < 10; ++c) {
    EXPECT_EQ(std::memcmp(gore2_record_of(5, c), &zero, sizeof zero), 0) << c;
    EXPECT_FALSE(gore2_drawn(5, c));
    EXPECT_FLOAT_EQ(pebble_matrix(p, c)->pos.y, -10000.0f);
  }
  EXPECT_EQ(attach_gore2_obj(body_[0], GORE_BONE_SELF, art(99), nullptr, nullptr), -1);
  EXPECT_EQ(attach_gore2_obj(body_[0], 500, art(12), nullptr, nullptr), -1);  // no such bone
  // Both refused requests left the ring index alone: the kind and the bone have to be found before
  // a slot is used up. Otherwise the list of copies expected below would not start at 0.
  EXPECT_EQ(gore2_update_pdata()->next[5], 0);
  // The eleventh copy of ten is the first again.
  std::vector<s32> copies;
  // No copy is freed between requests, so the ring has to reuse its oldest one: the eleventh
  // request takes copy 0 while it is still drawn.
  for (s32 i = 0; i < 11; ++i)
    copies.push_back(attach_gore2_obj(body_[0], 9, art(12), nullptr, nullptr));
  EXPECT_EQ(copies, (std::vector<s32>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
  for (s32 c = 0; c < 10; ++c) EXPECT_TRUE(gore2_drawn(5, c));
  destroy_gore2_obj(art(12), 3);
  destroy_gore2_obj(art(12), 10);  // no such copy: nothing
  destroy_gore2_obj(art(99), 0);   // no such kind: nothing
  EXPECT_FALSE(gore2_drawn(5, 3));
  EXPECT_TRUE(gore2_drawn(5, 4));
}

TEST_F(GoreTest, ARidingCopyFollowsItsBoneAndStopsWhenTheObjectGoes) {
  setup_kinds({0});
  rvobj* rider = get_rvobj_frame(0x7101, nullptr);
  insert_fgnd_rvobj(rider);
  const RVVECTOR at = {2.0f, 1.0f, -1.0f}, offset = {0.0f, 0.5f, 0.0f};
  obj_set_pos(rider, &at);
  update_rvobj(rider);
  // GORE_BONE_SELF rides the object itself rather than one of its bones, which a bare frame object
  // does not have. The offset is given and the angles are null, so only the vector flag joins the
  // riding flag.
  const s32 copy = attach_gore2_obj(rider, GORE_BONE_SELF, art(7), &offset, nullptr);
  ASSERT_EQ(copy, 0);
  EXPECT_EQ(gore2_record_of(0, copy)->flags, GORE2_RIDES | GORE2_HAS_VECTOR);
  frames(1);
  const RVVECTOR pos = pebble_matrix(gore2_render(0), copy)->pos;
  EXPECT_NEAR(pos.x, 2.0f, 1e-5f);
  // The rider is not turned, so the offset simply adds to its position: 1.0 + 0.5 = 1.5.
  EXPECT_NEAR(pos.y, 1.5f, 1e-5f);
  EXPECT_NEAR(pos.z, -1.0f, 1e-5f);
  destroy_rvobj(rider);
  frames(1);
  EXPECT_FALSE(gore2_drawn(0, copy));
}

TEST_F(GoreTest, AThrownCopyBouncesByItsRestitutionThenRestsWithOneSplat) {
  setup_kinds({1});
  struct bounce_case {
    s32 bounces;
    f32 restitution;
  };
  for (const bounce_case& c : {bounce_case{0, 0.5f}, bounce_case{2, 0.5f}}) {
    SCOPED_TRACE(c.bounces);
    // The fake effect layer keeps counting through both cases, so each case compares against the
    // count at its own start.
    const s32 splats = resumed("blsplat");
    const RVVECTOR down = {0.0f, -0.05f, 0.0f};
    start_gore2_pebbles(art(8), GORE_BONE_SELF, body_[0], g_game_info.players[0].pdata, &down,
                        nullptr, nullptr, nullptr, -0.002f, c.bounces, c.restitution);
    // The copy used is the one before the ring's next index. The first throw leaves next at 1 and
    // gives copy 0. The second gives copy 1 whether next has gone on to 2 or wrapped to 0.
    const s32 copy = gore2_update_pdata()->next[1] == 0 ? 1 : gore2_update_pdata()->next[1] - 1;
    gore2_record* r = gore2_record_of(1, copy);
    ASSERT_TRUE(gore2_drawn(1, copy));
    s32 rebounds = 0;
    f32 before = r->vec.y;
    // The limit of 400 frames turns a copy that never comes to rest into a failed check instead of
    // an endless loop.
    for (s32 t = 0; t < 400 && !(r->flags & GORE2_AT_REST); ++t) {
      frames(1);
      // A rebound shows as the vertical speed changing from falling to rising within one frame.
      if (r->vec.y > 0.0f && before <= 0.0f) {
        ++rebounds;
        // Gravity is added before the speed is reflected, so the impact speed is the last frame's
        // speed less 0.002. A copy falling at -0.1 hits at -0.102 and leaves at 0.051 with a
        // restitution of 0.5.
        EXPECT_NEAR(r->vec.y, -(before - 0.002f) * c.restitution, 1e-5f);
      }
      before = r->vec.y;
    }
    EXPECT_TRUE(r->flags & GORE2_AT_REST);
    EXPECT_EQ(rebounds, c.bounces);
    EXPECT_EQ(r->flags & (GORE2_HAS_VECTOR | GORE2_HAS_ANGLES | GORE2_HAS_SCALE), 0);
    // The ground height is 0 in the fixture, so a resting copy lies 0.1 above the ground.
    EXPECT_FLOAT_EQ(pebble_matrix(gore2_render(1), copy)->pos.y, 0.1f);
    EXPECT_EQ(resumed("blsplat") - splats, 1);
    frames(5);  // at rest: no further splat
    EXPECT_EQ(resumed("blsplat") - splats, 1);
  }
}

TEST_F(GoreTest, ALimbReboundsAtThreeTwoOneTimesTheRestitutionThenPoolsAndSplashesOnce) {
  limb_motion_data* m = limb_sever_find_existing_update_proc(info(0), -1, PID_LIMB_BURST);
  ASSERT_NE(m, nullptr);
  // The sound window is counted from the tick of the request, so each later request moves its end
  // further on.
  EXPECT_EQ(m->sound_window_end, u32(exec_tick_ctr) + LIMB_SPLASH_WINDOW);
  EXPECT_EQ(limb_sever_find_existing_update_proc(info(0), -1, PID_HEAD_POP), m);  // one each
  const RVVECTOR down = {0.0f, -0.03f, 0.0f};
  rvobj* foot = limb_sever_set_motion(body_[0], 7, &down, m, 1, 3, 500, 1, -0.004f, 0.0f, 0.3f);
  ASSERT_NE(foot, nullptr);
  EXPECT_EQ(limb_sever_limb_obj(info(0), 7), foot);
  EXPECT_TRUE(limbs(0)->severed_mask & (1u << 7));
  // This tick is a global that the fixture does not reset. Cleared here, it shows below whether
  // this limb's landing set it.
  limb_next_splash_tick = 0;

  std::vector<f32> ratios;
  f32 before = foot->pos_vel.y;
  // The limb's bit in floor_on stays set while it still has to settle on its floor, so its
  // clearing marks the end of the motion.
  for (s32 t = 0; t < 300 && (m->floor_on & (1u << 7)); ++t) {
    frames(1);
    // Refresh the window as a script asking for the motion again would.
    if (t % 30 == 0) limb_sever_find_existing_update_proc(info(0), -1, PID_LIMB_BURST);
    // The ratio is taken against the impact speed with this frame's gravity of -0.004 included;
    // the bare previous speed would give ratios that are too high.
    if (foot->pos_vel.y > 0.0f && before <= 0.0f)
      ratios.push_back(foot->pos_vel.y / -(before - 0.004f));
    before = foot->pos_vel.y;
  }
  ASSERT_EQ(ratios.size(), 3u);
  // The factor is the number of bounces left times the restitution: 3 x 0.3 = 0.9, then 2 x 0.3 =
  // 0.6, then 1 x 0.3 = 0.3. The first rebound is therefore the strongest, and a larger count also
  // makes it higher.
  EXPECT_NEAR(ratios[0], 0.9f, 1e-4f);
  EXPECT_NEAR(ratios[1], 0.6f, 1e-4f);
  EXPECT_NEAR(ratios[2], 0.3f, 1e-4f);
  // At rest on its floor: no motion flags, a pool, the splash sound's next tick set.
  EXPECT_FLOAT_EQ(foot->pos.y, 0.0f);
  EXPECT_EQ(foot->motion & (RVOBJ_POS_VEL | RVOBJ_GRAVITY | RVOBJ_ANG_VEL), 0);
  EXPECT_EQ(resumed("blpuddle"), 1);
  // The loop stops right after the frame in which the limb settled, so the tick counter still
  // belongs to the landing. The wait until the next splash varies, hence a range and not one
  // value.
  EXPECT_GE(limb_next_splash_tick, u32(exec_tick_ctr) + 14);
  EXPECT_LE(limb_next_splash_tick, u32(exec_tick_ctr) + 24);
}

TEST_F(GoreTest, ALimbAtRestAfterTheSplashWindowMakesAPoolWithoutTheSound) {
  limb_motion_data* m = limb_sever_find_existing_update_proc(info(0), -1, PID_LIMB_BURST);
  ASSERT_NE(m, nullptr);
  const RVVECTOR down = {0.0f, -0.01f, 0.0f};
  // With no bounces allowed, the limb settles at its first touch of the floor.
  rvobj* hand = limb_sever_set_motion(body_[0], 1, &down, m, 1, 0, 500, 1, -0.004f, 0.0f, 0.3f);
  ASSERT_NE(hand, nullptr);
  limb_next_splash_tick = 0;
  m->sound_window_end = u32(exec_tick_ctr) - 1;  // the last request is long past
  for (s32 t = 0; t < 300 && (m->floor_on & (1u << 1)); ++t) frames(1);
  EXPECT_EQ(resumed("blpuddle"), 1);
  // The next splash tick stands in for the sound: still 0, it shows that the landing did not reach
  // the splash, although the pool was made.
  EXPECT_EQ(limb_next_splash_tick, 0u);
}

TEST_F(GoreTest, ASlidingLimbSlowsToAStopBeforeItPools) {
  limb_motion_data* m = limb_sever_find_existing_update_proc(info(0), -1, PID_LIMB_BURST);
  ASSERT_NE(m, nullptr);
  const RVVECTOR v = {0.0625f, -0.01f, -0.03125f};
  // Gravity is 0 here, so the limb sinks at a steady -0.01 and its vertical speed becomes exactly
  // 0 only once the floor has stopped it. The count of floor ticks below relies on that.
  rvobj* calf = limb_sever_set_motion(body_[0], 8, &v, m, 1, 0, 500, 1, 0.0f, 0.0f, 0.3f);
  ASSERT_NE(calf, nullptr);
  // The speeds and this step are powers of two, so repeated subtraction reaches exactly 0 without
  // rounding. The larger component takes 0.0625 / 0.015625 = 4 steps.
  limb_sever_update_slide_end_coeff(m, 0.015625f);
  limb_sever_update_slide_end_coeff(nullptr, 0.5f);  // nothing
  s32 ticks_on_floor = 0;
  for (s32 t = 0; t < 300 && (m->floor_on & (1u << 8)); ++t) {
    frames(1);
    if (calf->pos_vel.y == 0.0f) ++ticks_on_floor;
  }
  EXPECT_EQ(calf->pos_vel.x, 0.0f);
  EXPECT_EQ(calf->pos_vel.z, 0.0f);
  EXPECT_EQ(ticks_on_floor, 4);  // the larger component, in its steps
  EXPECT_EQ(resumed("blpuddle"), 1);
  EXPECT_FALSE(m->sliding & (1u << 8));
}

TEST_F(GoreTest, ABodyBurstCutsEveryLimbAndRunsAThousandTicks) {
  limb_sever_explode_apart_plyr_num(2);  // no such player
  limb_sever_explode_apart_plyr_num(-1);
  EXPECT_EQ(limbs(0)->severed_mask, 0u);
  EXPECT_EQ(limbs(1)->severed_mask, 0u);
  EXPECT_EQ(find_rvproc_pid(PID_LIMB_BURST), nullptr);

  limb_sever_explode_apart_plyr_num(0);
  // Fifteen limbs, numbered 0 to 14, fill the bits of 0x7FFF.
  EXPECT_EQ(limbs(0)->severed_mask, 0x7FFFu);
  EXPECT_EQ(limbs(1)->severed_mask, 0u);
  for (s32 l = 0; l < LIMB_COUNT; ++l) EXPECT_NE(limb_sever_limb_obj(info(0), l), nullptr) << l;
  rvproc* proc = find_rvproc_pid(PID_LIMB_BURST);
  ASSERT_NE(proc, nullptr);
  // The process data comes back as a plain header. The cast holds because a process with this id
  // carries limb_motion_data.
  auto* m = reinterpret_cast<limb_motion_data*>(pdata_of_proc(proc));
  EXPECT_EQ(m->ticks_left, 1000);
  EXPECT_FLOAT_EQ(m->restitution, 0.3f);
  EXPECT_EQ(m->moving, 0x7FFFu & ~(1u << 14));  // the torso is put away, not thrown
  EXPECT_FLOAT_EQ(limb_sever_limb_obj(info(0), 14)->pos.y, -1000.0f);
  EXPECT_EQ(m->bounces[0], 2);  // the head
  EXPECT_EQ(m->bounces[13], 3);
  EXPECT_TRUE(body_[0]->motion & RVOBJ_POS_VEL);  // the body flies with the pelvis
  EXPECT_TRUE(limb_sever_limb_obj(info(0), 3)->motion & RVOBJ_ANG_VEL);  // an arm part spins
  // A second burst cuts nothing more and keeps the one process.
  rvobj* head = limb_sever_limb_obj(info(0), 0);
  limb_sever_explode_apart(info(0));
  EXPECT_EQ(limb_sever_limb_obj(info(0), 0), head);
  EXPECT_EQ(find_rvproc_pid(PID_LIMB_BURST), proc);

  // No frame has run since the first burst, so the full 1000 ticks are still ahead. The process
  // must live through all of them and be gone within two more frames.
  frames(1000);
  EXPECT_EQ(find_rvproc_pid(PID_LIMB_BURST), proc);
  frames(2);
  EXPECT_EQ(find_rvproc_pid(PID_LIMB_BURST), nullptr);
}

TEST_F(GoreTest, AHeadPopsUpAndTheFirstCutIsKept) {
  rvobj* head = limb_sever_pop_head_up(info(1), 0.0f, 0.1f, 0.0f, -0.005f);
  ASSERT_NE(head, nullptr);
  rvproc* proc = find_rvproc_pid(PID_HEAD_POP);
  ASSERT_NE(proc, nullptr);
  auto* m = reinterpret_cast<limb_motion_data*>(pdata_of_proc(proc));
  EXPECT_EQ(m->ticks_left, 210);
  EXPECT_EQ(m->bounces[0], 3);
  EXPECT_FLOAT_EQ(m->floor[0], 0.01f);
  EXPECT_GT(head->pos_vel.y, 0.0f);
  // Cutting it again gives the same object; a limb thrown away is never cut a second time.
  EXPECT_EQ(rvh_limb_sever(body_[1], 0, 1), head);
  rvobj* arm = limb_sever_throw_away(info(1), 6, 1);
  ASSERT_NE(arm, nullptr);
  EXPECT_FLOAT_EQ(arm->pos.x, -1000000.0f);
  // The arm object still exists, far off along x, but the fighter no longer gives it out. From
  // here on, null is the answer for this limb from the lookup, the cut and the throw.
  EXPECT_EQ(limb_sever_limb_obj(info(1), 6), nullptr);
  EXPECT_EQ(rvh_limb_sever(body_[1], 6, 1), nullptr);
  EXPECT_EQ(limb_sever_throw_away(info(1), 6, 1), nullptr);
  EXPECT_EQ(rvh_limb_sever(body_[1], 15, 1), nullptr);  // no such limb
}

TEST_F(GoreTest, PinningAFlyingLimbStopsItAndHoldsItToTheBone) {
  limb_motion_data* m = limb_sever_find_existing_update_proc(info(0), -1, PID_LIMB_BURST);
  ASSERT_NE(m, nullptr);
  const RVVECTOR up = {0.0f, 0.2f, 0.0f};
  rvobj* hand = limb_sever_set_motion(body_[0], 4, &up, m, 1, 3, 500, 1, -0.004f, 0.0f, 0.3f);
  ASSERT_NE(hand, nullptr);
  const RVVECTOR offset = {0.0f, 0.1f, 0.0f};
  limb_sever_bone_attach(info(1), 9, &offset, nullptr, info(0), 4, -1, 1);
  // The pin takes the limb out of the motion process; otherwise gravity and the pin would both be
  // moving the hand.
  EXPECT_FALSE(m->moving & (1u << 4));
  EXPECT_EQ(hand->motion & (RVOBJ_POS_VEL | RVOBJ_GRAVITY), 0);
  rvproc* pin = find_rvproc_pid(PID_LIMB_PIN);
  ASSERT_NE(pin, nullptr);
  frames(3);
  rvbone* chest = obj_bone(body_[1], 9);
  RVVECTOR expected;
  // The offset is in the bone's own space, so it goes through the bone's world matrix. That matrix
  // is read after the frames have run, because the fighter's bones may move in each.
  p3_x_mat(&expected, &offset, &chest->world);
  EXPECT_NEAR(hand->pos.x, expected.x, 1e-4f);
  EXPECT_NEAR(hand->pos.y, expected.y, 1e-4f);
  EXPECT_NEAR(hand->pos.z, expected.z, 1e-4f);
  // One tick goes by per frame: 600 - 3 = 597.
  EXPECT_EQ(reinterpret_cast<limb_pin_data*>(pdata_of_proc(pin))->ticks_left, 597);

  // Pinning the limb again reuses its pin; asking for its motion takes the pin away.
  limb_sever_bone_attach(info(1), 9, &offset, nullptr, info(0), 4, -1, 1);
  EXPECT_EQ(find_rvproc_pid(PID_LIMB_PIN), pin);
  EXPECT_EQ(reinterpret_cast<limb_pin_data*>(pdata_of_proc(pin))->ticks_left, LIMB_PIN_TICKS);
  // Here the request names limb 4 instead of -1, and that limb's pin is the one removed, so a new
  // motion does not fight an old pin.
  limb_sever_find_existing_update_proc(info(0), 4, PID_LIMB_BURST);
  EXPECT_EQ(find_rvproc_pid(PID_LIMB_PIN), nullptr);

  // A pin ends on its own after 600 ticks, and at once when the limbs are put back.
  limb_sever_bone_attach(info(1), 9, &offset, nullptr, info(0), 4, -1, 1);
  ASSERT_NE(find_rvproc_pid(PID_LIMB_PIN), nullptr);
  frames(602);
  EXPECT_EQ(find_rvproc_pid(PID_LIMB_PIN), nullptr);
  limb_sever_bone_attach(info(1), 9, &offset, nullptr, info(0), 4, -1, 1);
  // No frame runs between this call and the check, so the pin has to go within the call itself.
  limb_sever_destroy_existing_attach_proc(info(0), 4);
  EXPECT_EQ(find_rvproc_pid(PID_LIMB_PIN), nullptr);
}

TEST_F(GoreTest, TheFinisherCallsReachTheGore) {
  EXPECT_EQ(endstrike_services.start_gore2_update, &start_gore2_update);
  // The finishers reach the gore through a table of function pointers. Calling through the table,
  // and not by name, proves that the entry leads to the real burst.
  endstrike_services.limb_sever_explode_apart(info(1));
  EXPECT_EQ(limbs(1)->severed_mask, 0x7FFFu);
}

}  // namespace
