// spear_variants_test.cpp -- the spear's versions thrown at the camera and upward, each pulled
// back by a script, the scripts' hold on a spear process, and a spear thrown again and again, on
// the spear fixture (a program of its own: each started-program test leaves the heap a little
// fuller, and these would find no room for another chain after the other spear tests).

#include <cmath>
#include <numbers>

#include "scene/display/display.h"
#include "tests/finishers/moves/spear_fixture.h"

extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  sounds.push_back(id);
  return 0x77;
}

TEST_F(Spear, AtTheCameraItStopsThereAndTheRetractBringsItToTheHand) {
  item_set(&camera_item, as_rvhdr(camera));           // at (0, 1, -5)
  EXPECT_EQ(fire_spear_at_camera(r[0], 0), nullptr);  // no time to get there
  rvproc* p = fire_spear_at_camera(r[0], 10);
  ASSERT_TRUE(p);
  auto* d = reinterpret_cast<vn_spear_pdata*>(pdata_of_proc(p));
  EXPECT_EQ(d->flags, VN_SPEAR_CAMERA);
  EXPECT_EQ(get_spearobj_from_spearproc(p), the_spear);
  // From the thrower's position raised by 0.8 to the camera in ten ticks.
  EXPECT_NEAR(the_spear->pos_vel.x, 0.1f, 1e-5f);
  EXPECT_NEAR(the_spear->pos_vel.y, 0.02f, 1e-5f);
  EXPECT_NEAR(the_spear->pos_vel.z, -0.5f, 1e-5f);
  the_spear->pos = {-1.0f, 0.8f, 0.0f};
  update_rvobj(the_spear);
  s32 frames = 0;
  while ((the_spear->motion & RVOBJ_POS_VEL || frames < 3) && frames++ < 40) step();
  EXPECT_FALSE(the_spear->motion & RVOBJ_POS_VEL);  // stopped at the lens
  const f32 dx = the_spear->pos.x - camera->pos.x, dz = the_spear->pos.z - camera->pos.z;
  EXPECT_LT(dx * dx + dz * dz, 0.3f * 0.3f);
  step(5);
  EXPECT_TRUE(find_rvproc_pid(PID_VN_SPEAR));  // it hangs there until a script pulls it back
  retract_spear_from_camera(p);
  for (s32 f = 0; f < 80 && find_rvproc_pid(PID_VN_SPEAR); ++f) step();
  EXPECT_FALSE(find_rvproc_pid(PID_VN_SPEAR));
  const f32 hx = the_spear->pos.x - obj[0]->pos.x, hz = the_spear->pos.z - obj[0]->pos.z;
  EXPECT_LT(hx * hx + hz * hz, 1.5f);  // caught near the hand (a bare fighter's bones: his place)
  EXPECT_EQ(aux_states.back(), (std::pair<s32, s32>{0, 24}));
  item_clear(&camera_item);
}

TEST_F(Spear, UpwardItHangsAboveTheFloorUntilPulledDownToTheHand) {
  g_game_info.bgnd.ground_height = 0.0f;
  const RVVECTOR up = {0.0f, 0.15f, 0.0f};
  the_spear->pos = {-1.0f, 1.0f, 0.0f};
  update_rvobj(the_spear);
  rvproc* p = fire_vn_spear(r[0], &up, -1, 0, nullptr, 1);
  ASSERT_TRUE(p);
  step(3);
  EXPECT_NEAR(std::remainder(the_spear->ang.x, 2.0f * std::numbers::pi_v<f32>), -0.9f, 1e-5f);
  for (s32 f = 0; f < 60 && (the_spear->motion & RVOBJ_POS_VEL); ++f) step();
  EXPECT_FALSE(the_spear->motion & RVOBJ_POS_VEL);
  EXPECT_GT(the_spear->pos.y, 4.0f);
  EXPECT_LT(the_spear->pos.y, 4.0f + 0.3f);  // stopped within two ticks of passing 4
  step(10);
  EXPECT_TRUE(find_rvproc_pid(PID_VN_SPEAR));
  xfer_spearproc_to_retract(p);
  step(2);
  EXPECT_LT(the_spear->pos_vel.y, 0.0f);  // aimed down at the hand
  for (s32 f = 0; f < 60 && find_rvproc_pid(PID_VN_SPEAR); ++f) step();
  EXPECT_FALSE(find_rvproc_pid(PID_VN_SPEAR));  // ended once the hand was above it
  EXPECT_EQ(aux_states.back(), (std::pair<s32, s32>{0, 24}));
}

TEST_F(Spear, ScriptsReachOnlyALiveSpearProcess) {
  rvproc* other = create_rvproc(10, get_rvproc_nostack(nullptr), 0x7123, p_vn_spear4, nullptr);
  ASSERT_TRUE(other);
  EXPECT_EQ(get_spearobj_from_spearproc(other), nullptr);
  EXPECT_EQ(get_spearobj_from_spearproc(nullptr), nullptr);
  destroy_spearproc_bonematcher(other);  // not a spear: nothing
  xfer_spearproc_to_retract(other);
  EXPECT_EQ(other->entry, p_vn_spear4);
  rvhdr_destroy(as_rvhdr(other));
  rvproc* p = throw_scripted(1);
  ASSERT_TRUE(p);
  EXPECT_EQ(get_spearobj_from_spearproc(p), the_spear);
  rvhdr_destroy(as_rvhdr(p));
  EXPECT_EQ(get_spearobj_from_spearproc(p), nullptr);
}

TEST_F(Spear, EveryThrowGetsItsChain) {
  for (s32 n = 0; n < 10; ++n) {
    obj[1]->pos = {1.0f, 0.0f, 4.0f};  // off the line
    rvproc* p = throw_scripted(0);
    ASSERT_TRUE(p);
    step(3);
    ASSERT_TRUE(find_rvproc_pid(PID_VN_SPEAR_CHAIN)) << n;
    xfer_proc(p, p_vn_spear_kill);
    step(10);
    ASSERT_FALSE(find_rvproc_pid(PID_VN_SPEAR)) << n;
  }
}
