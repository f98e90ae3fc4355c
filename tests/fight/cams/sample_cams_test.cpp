// sample_cams_test.cpp -- the cameras the sample disc's scripts ask for, on the sample stage with
// its two fighters, rendered headless: the sample character's victory shot and the special-move
// swing of his sliding sweep, each run from the character script the disc's build assembled in
// player 1's fighter process, and the sample arena's scripted shot run as a camera script. The
// two framings against reference pictures.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "fight/cams/cams.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "scene/twod/twod.h"
#include "tests/combat/stance/stance_fixture.h"
#include "tests/platform/sdl/gx_test_util.h"

namespace {

constexpr int CHARACTER_SLOT = 8;
constexpr u32 kWidth = 640, kHeight = 480, kScale = 4;

cmo* run_script = nullptr;
s32 run_function = 0;

// The fighter's process runs the character's function.
f32 p_run_function() {
  cmdscript_reset_stack();
  cmdscript_setup_execution(run_script, run_function);
  call_player_script_function(run_script);
}

class SampleCams : public StanceTest {
 protected:
  void SetUp() override {
    StanceTest::SetUp();
    if (HasFatalFailure()) return;
    // The banner's scroll and the lamp's texture stand still: the pictures show the framing.
    stop_uv_scroll_process();
    stop_ani_texture_control();
    character_ = load(CHARACTER_SLOT, "fighter_0.rvb");
    ASSERT_TRUE(character_);
    // The moves' animations: the punch and the kick slots play a held move.
    style[0].anims[11] = move;
    style[0].anims[12] = move;
    set_process_as_scriptable(proc[0]);
    ASSERT_TRUE(camera_object());
    ASSERT_TRUE(get_pdata_of_camera());
  }
  void TearDown() override {
    unload_script(CHARACTER_SLOT);
    StanceTest::TearDown();
  }

  // The script the disc's build assembled, loaded from game memory into the slot.
  cmo* load(int slot, const char* name) { return load_built_script(slot, DF_SAMPLE_BUILD, name); }
  // Player 1 runs the character's function by name.
  void run(const char* name) {
    run_function = get_script_function_by_name(character_, name);
    ASSERT_GT(run_function, 0) << name;
    run_script = character_;
    start(0, p_run_function);
  }
  static rvproc_entry* body() { return get_camera_proc()->entry.get(); }
  static void expect_picture(const char* ref) {
    for (s32 i = 0; i < 3; ++i) game_frame();
    gxtest::expect_ref(ref, gxtest::read_scaled(0, 0, kWidth, kHeight, kScale), kWidth / kScale,
                       kHeight / kScale, 8);
  }

  cmo* character_ = nullptr;
};

// The victory function hands the camera its framing table where it lies; the camera turns toward
// him, then moves over the travel time onto the table's destination beside him and holds there,
// looking at the framed point.
TEST_F(SampleCams, TheVictoryShotFramesTheWinnerByTheCharactersTable) {
  const auto* params =
      static_cast<const victory_camera_params*>(get_data_table_by_name("victory_camera"));
  ASSERT_NE(params, nullptr);
  EXPECT_GT(params->turn_ticks, 0);
  run("victory");
  frames(2);
  ASSERT_EQ(body(), &generic_victory_camera);
  EXPECT_EQ(get_pdata_of_camera()->victory_params, reinterpret_cast<const f32*>(params));
  EXPECT_EQ(get_pdata_of_camera()->attacker, obj[0]);
  frames(params->turn_ticks + s32(params->travel_time * 60.0f) + 30);
  ASSERT_EQ(body(), &generic_victory_camera);  // holding the shot
  const rvobj* cam = camera_object();
  EXPECT_NEAR(cam->pos.y, g_game_info.bgnd.ground_height + params->height, 0.02f);
  // The camera one unit from the framed point, which lies `reach` from the winner.
  const RVVECTOR& w = obj[0]->pos;
  const f32 from_winner = std::hypot(cam->pos.x - w.x, cam->pos.z - w.z);
  EXPECT_GT(from_winner, 1.0f - params->reach - 0.02f);
  EXPECT_LT(from_winner, 1.0f + params->reach + 0.02f);
  expect_picture("cams_sample_victory");
}

// The sliding sweep of player 1, on the left: the swing is mirrored, reaches the framing low at his
// side after its move ticks and hands back to the fight camera after hold ticks + 1.
TEST_F(SampleCams, TheSweepSwingsTheCameraLowBesideTheFighter) {
  obj[1]->pos.x = 2.0f;  // out of the sweep's reach
  run("slide_sweep");
  frames(1);
  ASSERT_EQ(body(), &p_special_move_cam);
  EXPECT_EQ(as_rvobj(item_check(&smc_data.object)), obj[0]);
  EXPECT_LT(smc_data.orbit_angle, 0.0f);  // mirrored for the fighter on the left
  const s32 moves = smc_data.move_ticks, hold = smc_data.hold_ticks;
  EXPECT_GT(moves, 0);
  EXPECT_GT(hold, moves);
  frames(moves);
  const rvobj* cam = camera_object();
  const f32 a = obj[0]->ang.y + smc_data.orbit_angle;
  EXPECT_NEAR(cam->pos.x, obj[0]->pos.x + std::sin(a) * smc_data.radius, 0.02f);
  EXPECT_NEAR(cam->pos.z, obj[0]->pos.z + std::cos(a) * smc_data.radius, 0.02f);
  EXPECT_NEAR(cam->pos.y, smc_data.height, 0.02f);
  expect_picture("cams_sample_sweep");  // three frames of the hold
  // Hold ticks + 1 ticks from the set-up, which the camera may have met in its first frame or in
  // the next one.
  frames(hold + 1 - (1 + moves + 3));
  EXPECT_EQ(body(), &p_special_move_cam);
  frames(2);
  EXPECT_EQ(body(), &p_camera_proc);
}

// The arena's scripted shot: a cut to its first place, a glide to its second while turning to the
// floor's middle, and the camera it found back once the script ends.
TEST_F(SampleCams, TheArenasScriptedShotCutsGlidesAndHandsBack) {
  cmo* arena = g_game_info.bgnd.bgnd_script.get();
  ASSERT_TRUE(arena);
  const s32 shot = get_script_function_by_name(arena, "scripted_shot");
  ASSERT_GT(shot, 0);
  rvproc_entry* before = body();
  ASSERT_EQ(run_camera_script(arena, shot, 0), 1);
  EXPECT_EQ(body(), &p_scripted_camera);
  const rvobj* cam = camera_object();
  frames(3);
  EXPECT_NEAR(cam->pos.x, 5.0f, 1e-4f);
  EXPECT_NEAR(cam->pos.y, 4.0f, 1e-4f);
  EXPECT_NEAR(cam->pos.z, -6.0f, 1e-4f);
  s32 ticks = 0;
  while (!(camera_is_pos_move_done() && camera_is_ang_move_done()) && ticks < 600) {
    frames(1);
    ++ticks;
  }
  ASSERT_LT(ticks, 600);
  EXPECT_NEAR(cam->pos.x, 2.5f, 0.011f);
  EXPECT_NEAR(cam->pos.y, 1.4f, 0.011f);
  EXPECT_NEAR(cam->pos.z, -3.0f, 0.011f);
  // Looking from there at (0, 1.2, 0).
  RVVECTOR toward;
  const RVVECTOR look = {0.0f, 1.2f, 0.0f};
  v3_sub_v3(&toward, &look, &cam->pos);
  RVVECTOR angles;
  v3_to_xy_ang(&angles, &toward);
  EXPECT_NEAR(ang_sub_ang(norm_angle(angles.y), norm_angle(cam->ang.y)), 0.0f, 0.01f);
  EXPECT_NE(item_check(&camera_script_monitor_item), nullptr);
  frames(40);  // its half-second hold, then the end
  EXPECT_EQ(item_check(&camera_script_monitor_item), nullptr);
  EXPECT_EQ(body(), before);
  EXPECT_EQ(find_rvproc_pid(PID_CAMERA_SCRIPT), nullptr);
}

}  // namespace
