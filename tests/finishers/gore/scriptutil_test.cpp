// scriptutil_test.cpp -- the fight-script utilities on the sample stage's two fighters: the
// geometry about the arena's centre, the gated gusher, the counters and the landing routine's
// arena gate.

#include <numbers>

#include "finishers/scriptutil/scriptutil.h"
#include "tests/finishers/gore/gore_fixture.h"

namespace {

using FightScriptUtilities = GoreTest;

TEST_F(FightScriptUtilities, TheInverseSquareRootIsCloseAfterTwoNewtonSteps) {
  // The product of the result and the true root is 1 when exact, so one tolerance measures the
  // relative error across twelve orders of magnitude.
  for (f32 x : {1e-6f, 0.25f, 1.0f, 2.0f, 3.0f, 1000.0f, 1e6f})
    EXPECT_NEAR(fast_inv_sqrt(x) * std::sqrt(x), 1.0f, 1e-5f) << x;
  // Zero gives 0 instead of infinity, so a vector scaled by the result stays zero.
  EXPECT_EQ(fast_inv_sqrt(0.0f), 0.0f);
  RVVECTOR u;
  const RVVECTOR zero = {0.0f, 5.0f, 0.0f};
  unit_xz(&u, &zero);  // no length in the ground plane: the zero vector
  EXPECT_EQ(u.x, 0.0f);
  EXPECT_EQ(u.z, 0.0f);
}

TEST_F(FightScriptUtilities, AFighterTurnsToFaceTheCentre) {
  // Heading 0 looks along +z and headings stay positive. From (3, 1, 0) the centre lies along -x,
  // which is 1.5 pi and not -0.5 pi. From (0, 0, 2) it lies along -z, so pi plus the offset of
  // 0.5.
  const struct {
    RVVECTOR pos;
    f32 offset, heading;
  } cases[] = {
      {{3.0f, 1.0f, 0.0f}, 0.0f, 1.5f * std::numbers::pi_v<f32>},
      {{0.0f, 0.0f, -2.0f}, 0.0f, 0.0f},
      {{0.0f, 0.0f, 2.0f}, 0.5f, std::numbers::pi_v<f32> + 0.5f},
  };
  for (const auto& c : cases) {
    obj_set_pos(body_[1], &c.pos);
    rvh_set_plyr_to_center_ang_offset(1, c.offset);
    EXPECT_NEAR(body_[1]->ang.y, c.heading, 1e-4f) << c.pos.x << " " << c.pos.z;
  }
  // The height of 1 does not count: only x and z decide whether there is a direction to the
  // centre.
  const RVVECTOR origin = {0.0f, 1.0f, 0.0f};
  obj_set_pos(body_[0], &origin);
  body_[0]->ang.y = 0.25f;
  rvh_set_plyr_to_center_ang_offset(0, 0.0f);  // on the centre: unchanged
  EXPECT_EQ(body_[0]->ang.y, 0.25f);
}

TEST_F(FightScriptUtilities, TheVictimDirectionIsPlusOneOutsideAndMinusOneInside) {
  const RVVECTOR victim = {2.0f, 0.0f, 0.0f}, outside = {4.0f, 0.0f, 0.0f},
                 inside = {1.0f, 0.0f, 0.0f}, beside = {2.0f, 0.0f, 3.0f};
  obj_set_pos(body_[1], &victim);
  // The dot is between the unit vectors from centre to victim and from victim to attacker. With
  // the victim at x = 2, an attacker at 4 gives +1 and one at 1 gives -1; one level with him in x
  // stands at a right angle and gives 0.
  for (const auto& [attacker, dot] :
       {std::pair{outside, 1.0f}, std::pair{inside, -1.0f}, std::pair{beside, 0.0f}}) {
    obj_set_pos(body_[0], &attacker);
    EXPECT_NEAR(rvh_get_victim_to_tr_dot(0), dot, 1e-4f) << attacker.x;
  }
  const RVVECTOR v = {0.0f, 9.0f, 2.0f};
  // The last case left the attacker 3 along z from the victim, so the unit direction is (0, 0, 1)
  // and the result is v.z = 2. The height of 9 is ignored and v is not normalised.
  EXPECT_NEAR(rvobj_pos_pos_dot_normal_xz(body_[1], body_[0], &v), 2.0f, 1e-4f);
  EXPECT_EQ(rvobj_pos_pos_dot_normal_xz(nullptr, body_[0], &v), 0.0f);
}

TEST_F(FightScriptUtilities, TheScriptGusherWaitsForTheFullBloodLevel) {
  for (s32 level : {0, 1, 2}) {
    game_settings.blood_level = level;
    EXPECT_EQ(rvh_start_gusher(1, 9, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f), nullptr) << level;
  }
  EXPECT_EQ(find_rvproc_pid(PID_GUSHER), nullptr);
  game_settings.blood_level = 3;
  gusher_rec* g = rvh_start_gusher(1, 9, 0.0f, 1.0f, 0.0f, 0.0f, 0.1f, 0.0f);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->fighter.get(), g_game_info.players[1].pdata.get());
  EXPECT_NE(find_in_rvlist(&g->hdr, &gusher_list), nullptr);
  // The gusher refers to a fighter record that TearDown destroys, so it is removed first.
  gusher_destroy_list();
}

TEST_F(FightScriptUtilities, CountersAndCollisionWordsOfTheCurrentFighter) {
  // The current fighter is a global shared with the running game. It is put back at the end, since
  // the record used here does not outlive the test.
  rvpdata_plyr* saved = plyr_pdata;
  plyr_pdata = nullptr;
  increment_taunts_performed();  // nothing without a current fighter
  EXPECT_EQ(get_taunts_performed(), 0);
  plyr_pdata = g_game_info.players[0].pdata;
  increment_taunts_performed();
  increment_taunts_performed();
  EXPECT_EQ(get_taunts_performed(), 2);
  collision_result_dont_care();
  EXPECT_EQ(get_collision_result(), 3);
  clear_collision_result();
  EXPECT_EQ(get_collision_result(), COLLISION_NONE);
  EXPECT_EQ(get_adjusted_speed(0.7f, 3.0f), 0.7f);
  EXPECT_EQ(is_reaction_xfer_him_allowed(), 1);
  EXPECT_EQ(is_local_plyr(), 1);
  plyr_pdata = saved;
}

TEST_F(FightScriptUtilities, TheLandingRoutineRunsOnlyInItsArena) {
  // Outside its arena nothing runs, even without an arena script; in it, a missing script is
  // refused quietly.
  cmdscript* before = active_cmdscript;
  g_game_info.bgnd.bgnd_row = 0;
  check_bgnd_effect();
  g_game_info.bgnd.bgnd_row = LANDING_EFFECT_ARENA;
  // The raw pointer is kept so that the stage gets its own script back after the call without one.
  cmo* script = g_game_info.bgnd.bgnd_script.get();
  g_game_info.bgnd.bgnd_script = nullptr;
  check_bgnd_effect();
  g_game_info.bgnd.bgnd_script = script;
  EXPECT_EQ(active_cmdscript, before);
}

}  // namespace
