// spear_stuck_test.cpp -- the spear stuck in the victim's bone, on the spear fixture with posed
// bones (a program of its own, for room for the chains): held by its matcher and pulled in, and
// the scripted spear that waits for its script, which may give it another holder and pull it back.

#include <algorithm>
#include <cmath>
#include <vector>

#include "fight/fighter/fighter.h"
#include "scene/morph/morph.h"
#include "scene/pfx/rv_particle.h"
#include "tests/finishers/moves/posed_bones.h"
#include "tests/finishers/moves/spear_fixture.h"

extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  sounds.push_back(id);
  return 0x77;
}

// A spear thrown at the victim's bone 9 sticks there: held by a matcher at rate 0.4, stopped, no
// longer a threat; 25 ticks later it is pulled in for 50 more, and then its chain's wave starts
// again for the way back.
TEST_F(Spear, AStuckSpearIsHeldInTheVictimThenPulledIn) {
  with_bones(obj[1], 10);
  pose_bone(obj[1], 9, {0.0f, 1.0f, 0.0f});
  with_bones(the_spear, 1);
  face(1, kHalfPi);  // his back to the thrower: he cannot block
  rvproc* p = throw_scripted(0);
  ASSERT_TRUE(p);
  s32 frames = 0;
  while (std::find(sounds.begin(), sounds.end(), SND_VN_SPEAR_STICK) == sounds.end() &&
         frames++ < 40)
    step();
  ASSERT_TRUE(find_rvproc_pid(PID_VN_SPEAR));
  auto* d = reinterpret_cast<vn_spear_pdata*>(pdata_of_proc(p));
  auto* m = reinterpret_cast<bone_matcher*>(item_check(&d->bone_matcher));
  ASSERT_TRUE(m);
  EXPECT_EQ(as_rvobj(item_check(&m->parent)), obj[1]);
  EXPECT_EQ(m->parent_bone, 9);
  EXPECT_EQ(m->parent_share, 0.4f);
  EXPECT_FALSE(the_spear->motion & RVOBJ_POS_VEL);
  EXPECT_EQ(r[0]->projectile_word, 0);
  const auto* c = static_cast<vn_spear_chain*>(pfx_user_data(as_pfx(item_check(&d->chain))));
  ASSERT_TRUE(c);
  std::vector<rvproc_entry*> entries;
  for (s32 tick = 0; tick < 75; ++tick) {
    ASSERT_TRUE(find_rvproc_pid(PID_VN_SPEAR)) << "ended after " << tick << " ticks stuck";
    entries.push_back(p->entry.get());
    step();
  }
  EXPECT_EQ(std::count(entries.begin(), entries.end(), p_vn_spear3_pre), 25);
  EXPECT_EQ(std::count(entries.begin(), entries.end(), p_vn_spear3), 50);
}

// Once pulled in, the stuck spear rides the victim's bone back: it goes home when the victim has
// come within squared reach 1.5 of the thrower, or at once when the thrower turns away from it.
TEST_F(Spear, AStuckSpearRidesTheVictimAndReturnsWhenHeIsPulledInOrTheThrowerTurns) {
  // Frames as the main loop runs them, the victim's chest kept posed where his object stands (the
  // bone hierarchy's pass, which these bare fighters lack).
  const auto ride = [this](s32 frames) {
    for (s32 f = 0; f < frames; ++f) {
      force_calc_bone_world_mat(obj[1], 9);
      step();
    }
  };
  for (const bool turn : {false, true}) {
    SCOPED_TRACE(turn ? "the thrower turns" : "the victim is pulled in");
    obj[1]->pos = {1.0f, 0.0f, 0.0f};
    update_rvobj(obj[1]);
    with_bones(obj[1], 10);
    pose_bone(obj[1], 9, {0.0f, 1.0f, 0.0f});
    with_bones(the_spear, 1);
    face(0, kHalfPi);
    face(1, kHalfPi);  // his back to the thrower: he cannot block
    aux_states.clear();
    rvproc* p = throw_scripted(0);
    ASSERT_TRUE(p);
    for (s32 f = 0; f < 120 && find_rvproc_pid(PID_VN_SPEAR) && p->entry.get() != p_vn_spear4; ++f)
      ride(1);
    ASSERT_TRUE(find_rvproc_pid(PID_VN_SPEAR));
    ASSERT_EQ(p->entry.get(), p_vn_spear4);
    // The victim comes toward the thrower (at x -1) in steps; the spear stays in his chest.
    for (const f32 x : {0.6f, 0.3f}) {
      obj[1]->pos.x = x;
      update_rvobj(obj[1]);
      ride(3);
      ASSERT_TRUE(find_rvproc_pid(PID_VN_SPEAR)) << "home early, victim at x " << x;
      RVVECTOR chest;
      get_bone_world_pos(obj[1], 9, &chest);
      EXPECT_NEAR(the_spear->pos.x, chest.x, 0.05f);
      EXPECT_NEAR(the_spear->pos.y, 1.0f, 0.05f);
      EXPECT_EQ(the_spear->pos.x, the_spear->matrix->pos.x);
    }
    EXPECT_EQ(aux_states.back().first, 1);  // still thrown
    if (turn) {
      face(0, -kHalfPi);
    } else {
      obj[1]->pos.x = -0.2f;  // the spear meets him about a metre from the thrower
      update_rvobj(obj[1]);
    }
    ride(3);
    EXPECT_FALSE(find_rvproc_pid(PID_VN_SPEAR));
    EXPECT_EQ(aux_states.back(), (std::pair<s32, s32>{0, 24}));  // in hand again
    face(0, kHalfPi);
    step();
  }
}

TEST_F(Spear, AScriptedStuckSpearWaitsForItsScriptWhichMayGiveItAnotherHolder) {
  with_bones(obj[1], 10);
  pose_bone(obj[1], 9, {0.0f, 1.0f, 0.0f});
  with_bones(the_spear, 1);
  r[0]->collision_result = 1;
  rvproc* p = throw_scripted(1);
  ASSERT_TRUE(p);
  for (s32 f = 0; f < 40 && p->entry.get() != player_sleep_forever; ++f) step();
  ASSERT_EQ(p->entry.get(), player_sleep_forever);
  EXPECT_EQ(sounds.back(), SND_VN_SPEAR_STICK);
  auto* d = reinterpret_cast<vn_spear_pdata*>(pdata_of_proc(p));
  auto* m = reinterpret_cast<bone_matcher*>(item_check(&d->bone_matcher));
  ASSERT_TRUE(m);
  item matcher;
  item_set(&matcher, &m->hdr);
  EXPECT_EQ(m->parent_share, 0.25f);
  EXPECT_TRUE(m->flags_a & 0x40);
  step(100);  // held until the script moves it on
  EXPECT_EQ(p->entry.get(), player_sleep_forever);

  rvobj* post = get_rvobj_frame(0x7124, nullptr);
  ASSERT_TRUE(post);
  with_bones(post, 10);
  post->pos = {4.0f, 0.0f, 2.0f};
  update_rvobj(post);
  insert_rvobj_spearproc_parentobjitem(nullptr, p);  // no object: nothing
  EXPECT_EQ(as_rvobj(item_check(&m->parent)), obj[1]);
  insert_rvobj_spearproc_parentobjitem(post, p);
  EXPECT_EQ(as_rvobj(item_check(&m->parent)), post);
  step(10);  // the spear and its new holder close the gap of 2 between them
  EXPECT_GT(the_spear->pos.z, 1.0f);
  EXPECT_LT(std::fabs(post->pos.z - the_spear->pos.z), 0.5f);

  destroy_spearproc_bonematcher(p);
  EXPECT_FALSE(item_check(&matcher));
  xfer_spearproc_to_retract(p);
  step(2);
  EXPECT_EQ(p->entry.get(), p_vn_spear4);
  EXPECT_TRUE(the_spear->motion & RVOBJ_POS_VEL);
  rvhdr_destroy(as_rvhdr(post));
}
