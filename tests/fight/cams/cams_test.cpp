// cams_test.cpp -- the camera bodies that scripts and modes switch in, without drawing: the
// scripted camera's movement and look, its script process, the victory and kick cameras, the
// special-move swing, the camera-relative sound terms, the interaction camera, the attract
// director, the vault glide and the board game's Bezier flight and cursor chase.

#include <cmath>
#include <cstring>
#include <set>

#include "fight/cams/cams.h"
#include "fight/collision/collision.h"
#include "fight/game/game_info.h"
#include "tests/fight/camera/camera_fixture.h"

namespace {

// Tolerance for results that pass through float arithmetic. Where a camera is meant to be put
// exactly on its goal the tests use EXPECT_EQ instead.
constexpr f32 kEps = 1e-4f;

// Puts the camera at the origin at rest, heading 0, which looks along +z with +x on the picture's
// left. Tests write cam->pos and cam->ang directly and run either a single step function or whole
// process ticks.
class Cams : public CameraFixture {
 protected:
  void SetUp() override {
    CameraFixture::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so its failure has to
    // be looked for here, before cam is dereferenced.
    if (HasFatalFailure()) return;
    // The scripted camera's settings are global and would otherwise carry over from the test
    // before.
    init_scripted_camera();
    cam_ang_offset = cam_pos_offset = old_cam_ang_offset = old_cam_pos_offset = {0, 0, 0};
    g_game_info.bgnd.ground_height = 0.0f;
    cam->pos = {0, 0, 0};
    cam->ang = {0, 0, 0};
    cam->pos_vel = cam->ang_vel = {0, 0, 0};
    aim_axes();
  }
  void TearDown() override {
    // The walls a test adds sit in a global list; left there, they would block the cameras of
    // later tests.
    purge_global_collision_list();
    CameraFixture::TearDown();
  }
  // The camera's axes from its present angles, as the pre-wake hook reads them.
  void aim_axes() {
    // The object is updated before the hook runs, so that the axes follow the angles just written.
    // A test that writes cam->ang and depends on the axes, cam_right_uv for one, has to call
    // aim_axes again.
    update_rvobj(cam);
    prewake_camera(get_camera_proc());
  }
  // Each tick dispatches the processes, so a camera body and a script process running beside it
  // both advance.
  void ticks(int n) {
    for (int i = 0; i < n; ++i) rvproc_dispatch();
  }
  // The camera in charge is identified by the entry function of the one camera process; comparing
  // its address tells whether a switch or a hand-back has happened.
  rvproc_entry* body() { return get_camera_proc()->entry.get(); }
  // A thin wall across the z axis at z, far wider and taller than the scenes here.
  static void wall_z(f32 z) {
    col_shape s{};
    // The base at -50 with a height of 100 puts the scenes, which lie near y = 0, well inside the
    // wall's extent. The thickness of 0.2 puts the faces 0.1 either side of z.
    const RVVECTOR at = {0, -50, z};
    build_col_shape_vertical_box(&s, &at, 100.0f, 100.0f, 0.2f, 0.0f);
    add_shape_to_global_collision_list(&s, 0);
  }
};

// ---- The scripted camera -----------------------------------------------------------------------

TEST_F(Cams, AbsoluteMovementCoversItsRateOfTheWayAndSnapsWithinAHundredth) {
  camera_set_movement_mode(CAM_MOVE_ABSOLUTE);
  camera_set_movement_offset_explicit(4, 0, 0);
  // The rate is a share of the way that remains: a quarter of 4 gives 1, then a quarter of the
  // remaining 3 gives 1.75.
  camera_set_movement_rate(0.25f);
  scripted_camera_step();
  EXPECT_NEAR(cam->pos.x, 1.0f, kEps);
  EXPECT_EQ(camera_is_pos_move_done(), 0);
  scripted_camera_step();
  EXPECT_NEAR(cam->pos.x, 1.75f, kEps);
  int n = 0;
  // The remaining distance shrinks to three quarters a step, and 4 * 0.75^21 is just under 0.01,
  // so about 21 steps are needed in all. The limit of 100 keeps a camera that never arrives from
  // hanging the test.
  while (!camera_is_pos_move_done() && n < 100) {
    scripted_camera_step();
    ++n;
  }
  EXPECT_EQ(cam->pos.x, 4.0f);  // put exactly on it, not approached for ever
  EXPECT_LT(n, 30);
}

TEST_F(Cams, AGlitchPlacesTheCameraExactlyForOneTickAndIsCleared) {
  camera_set_movement_mode(CAM_MOVE_ABSOLUTE);
  camera_set_look_mode(CAM_LOOK_POINT);
  camera_set_movement_offset_explicit(0, 2, -5);
  camera_set_lookat_offset_explicit(0, 2, 0);
  camera_set_movement_rate(0.1f);
  camera_set_rotation_rate(0.1f);
  // With both rates at 0.1 an ordinary step would cover a tenth of the way; the flag makes this
  // one step cover all of it, in position and in look.
  camera_set_glitch_flag();
  scripted_camera_step();
  EXPECT_EQ(cam->pos.z, -5.0f);
  EXPECT_EQ(cam->pos.y, 2.0f);
  EXPECT_NEAR(norm_angle(cam->ang.y), 0.0f, kEps);  // looking straight at +z
  EXPECT_EQ(scripted_camera_data.glitch, 0);
  // The new goal is 10 away from z = -5, so a tenth of the way ends at -6. A flag still set would
  // have gone straight to -15.
  camera_set_movement_offset_explicit(0, 2, -15);
  scripted_camera_step();
  EXPECT_NEAR(cam->pos.z, -6.0f, kEps);  // the next tick moves by the rate again
}

TEST_F(Cams, AngleModeTwoSnapsOntoTheAnglesAndModeOneStopsShort) {
  for (s32 mode : {CAM_LOOK_ANGLES, CAM_LOOK_ANGLES_SNAP}) {
    init_scripted_camera();
    // The first mode's pass leaves the camera near heading 1, so the second has to be turned back
    // to 0 to have a way to go.
    cam->ang = {0, 0, 0};
    camera_set_look_mode(mode);
    camera_set_lookat_offset_explicit(0.2f, 1.0f, 0);
    camera_set_rotation_rate(0.5f);
    int n = 0;
    // The turn is reported done in both modes; they differ in what is left over. At rate 0.5 the
    // heading's error of 1 halves each step and is below 1e-3 after ten.
    while (!camera_is_ang_move_done() && n < 100) {
      scripted_camera_step();
      ++n;
    }
    ASSERT_LT(n, 100);
    if (mode == CAM_LOOK_ANGLES_SNAP) {
      EXPECT_EQ(cam->ang.y, 1.0f);
    } else {
      EXPECT_NE(cam->ang.y, 1.0f);
      EXPECT_NEAR(cam->ang.y, 1.0f, 1e-3f);
    }
  }
}

TEST_F(Cams, ABlockedPathStopsTheCameraAtTheWall) {
  // The wall stands halfway along the path from z = 0 to z = -6.
  wall_z(-3.0f);
  camera_set_check_tarvel_collisions_flag(1);
  camera_set_movement_mode(CAM_MOVE_ABSOLUTE);
  camera_set_look_mode(CAM_LOOK_POINT);
  camera_set_movement_offset_explicit(0, 1, -6);
  camera_set_lookat_offset_explicit(0, 1, 0);
  camera_set_glitch_flag();
  scripted_camera_step();  // the cut ignores the check
  EXPECT_EQ(cam->pos.z, -6.0f);
  // Brought back by hand to the side from which the wall is in the way.
  cam->pos = {0, 1, 0};
  // At rate 1 an unblocked step would reach -6 at once, so stopping at -2.9 can come from the wall
  // alone.
  camera_set_movement_rate(1.0f);
  scripted_camera_step();
  EXPECT_NEAR(cam->pos.z, -2.9f, 1e-3f);  // the wall's near face
  // Being blocked also resets the movement and look modes that were set above.
  EXPECT_EQ(scripted_camera_data.movement_mode, 0);
  EXPECT_EQ(scripted_camera_data.look_mode, 0);
}

TEST_F(Cams, MirroredSettersTurnTheirAnglesTheOtherWay) {
  // The test changes who attacks and who is attacked in the camera's record; the copy lets it put
  // both back at the end.
  const rvpdata_camera saved = *rec;
  obj[0]->pos = {-1, 0, 5};
  obj[1]->pos = {1, 0, 5};
  camera_set_attacker(obj[0]);
  camera_set_victim(obj[1]);
  camera_special_function(0);  // looking along +z: +x is on the picture's left
  EXPECT_EQ(camera_get_mirror_flag(), 1);
  // The attacker at x = -1 is on the picture's right, which sets the mirror flag. The heading runs
  // from him to the victim along +x, hence pi / 2.
  EXPECT_NEAR(scripted_camera_data.attacker_heading, RV_PI / 2, 1e-3f);
  camera_setup_tightrope_angle_offset(0.1f, 0.5f);
  EXPECT_NEAR(scripted_camera_data.lookat_offset.y, RV_TWO_PI - 0.5f, 1e-5f);
  camera_setup_radial_position(2.0f, 0.0f, 1.5f);
  EXPECT_EQ(scripted_camera_data.radial_angle, 0.0f);  // 2 pi reduced
  // Argument 1 switches the mirroring off: the same 0.5 that was stored as 2 pi - 0.5 is now kept
  // as given.
  camera_special_function(1);
  camera_setup_tightrope_angle_offset(0.1f, 0.5f);
  EXPECT_EQ(scripted_camera_data.lookat_offset.y, 0.5f);
  // With the roles swapped the attacker stands on the picture's left, so choosing the side again
  // leaves the flag clear.
  camera_set_attacker(obj[1]);
  camera_set_victim(obj[0]);
  camera_special_function(0);
  EXPECT_EQ(camera_get_mirror_flag(), 0);
  rec->attacker = saved.attacker;
  rec->victim = saved.victim;
}

TEST_F(Cams, PausingThePlayerStopsTheGameSpeedAlone) {
  // The inverse is not derived again from a speed of 0, which would mean dividing by zero; it
  // keeps its value through the pause.
  const f32 inverse = inverse_game_speed;
  camera_pause_player();
  EXPECT_EQ(game_speed, 0.0f);
  EXPECT_EQ(inverse_game_speed, inverse);
  camera_unpause_player();
  EXPECT_GT(game_speed, 0.0f);
}

TEST_F(Cams, AScriptWithoutHoldHandsBackAndAHoldScriptLastsUntilExit) {
  ASSERT_EQ(body(), &p_camera_proc);
  ASSERT_EQ(run_camera_script(nullptr, 1, 0), 1);
  EXPECT_EQ(body(), &p_scripted_camera);
  // The null script has nothing to run, so without hold a single tick hands the camera back and
  // ends the script process.
  rvproc_dispatch();
  EXPECT_EQ(body(), &p_camera_proc);
  EXPECT_EQ(find_rvproc_pid(PID_CAMERA_SCRIPT), nullptr);

  ASSERT_EQ(run_camera_script(nullptr, 1, 1), 1);
  rvproc* script = find_rvproc_pid(PID_CAMERA_SCRIPT);
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(script->priority, 29);
  ticks(200);
  EXPECT_EQ(body(), &p_scripted_camera);
  EXPECT_NE(find_rvproc_pid(PID_CAMERA_SCRIPT), nullptr);
  // A second script replaces the first, and still returns to the fight camera.
  ASSERT_EQ(run_camera_script(nullptr, 1, 1), 1);
  // No tick is dispatched after this call: the body and the script process have to change within
  // it.
  camera_exit_script();
  EXPECT_EQ(body(), &p_camera_proc);
  EXPECT_EQ(find_rvproc_pid(PID_CAMERA_SCRIPT), nullptr);
}

// ---- The victory and kick cameras --------------------------------------------------------------

// The winner at the origin facing +z; the camera looking at him from either side of his facing
// ends on the mirror image (x negated) of the other's shot.
TEST_F(Cams, TheVictoryShotMirrorsWithTheCamerasSide) {
  const victory_camera_params params = {1.0f, 0.3f, 1.6f, 0.2f, 1.2f, 0, 0.5f};
  obj[0]->pos = {0, 0, 0};
  obj[0]->ang = {0, 0, 0};
  obj[1]->pos = {0, 0, 3};
  RVVECTOR shot[2];
  for (int side = 0; side < 2; ++side) {
    // Side 0 stands at x = -4 looking along +x, side 1 at x = 4 looking along -x, so both face the
    // winner at the origin.
    cam->pos = {side ? 4.0f : -4.0f, 1.5f, 0};
    cam->ang = {0, side ? -RV_PI / 2 : RV_PI / 2, 0};
    aim_axes();
    // The winner is handed over through this global; do_victory_camera takes just the shot's
    // parameters.
    plyr_obj = obj[0];
    mode_of_play = 0;
    do_victory_camera(&params);
    ASSERT_EQ(body(), &generic_victory_camera);
    ticks(60);
    shot[side] = cam->pos;
    EXPECT_NEAR(cam->pos.y, 1.6f, 0.2f);  // within the move's last step
  }
  EXPECT_NEAR(shot[0].x, -shot[1].x, 1e-3f);
  EXPECT_NEAR(shot[0].z, shot[1].z, 1e-3f);
  // Two shots at x = 0 would also pass as mirror images, so the shot must be clearly off to one
  // side.
  EXPECT_GT(std::fabs(shot[0].x), 0.5f);
  // Not in an adventure fight.
  xfer_camera(p_camera_proc, 1);
  mode_of_play = MODE_OF_PLAY_ADVENTURE_FIGHT;
  do_victory_camera(&params);
  EXPECT_EQ(body(), &p_camera_proc);
  mode_of_play = 0;
}

// The switch to the kick camera happens in the call itself; the missing bone is found out on the
// body's first tick, which gives the camera back.
TEST_F(Cams, AKickWithoutTheFightersBoneHandsBackToTheFightCamera) {
  camera_set_attacker(obj[0]);  // a bare object: no bones
  kick_the_camera();
  EXPECT_EQ(body(), &kick_camera);
  rvproc_dispatch();
  EXPECT_EQ(body(), &p_camera_proc);
}

// ---- The special-move camera -------------------------------------------------------------------

TEST_F(Cams, ASpecialMoveSwingFramesAfterItsMoveTicksAndHandsBackAfterHoldPlusOne) {
  RVVECTOR framing[2];
  for (int left = 0; left < 2; ++left) {
    cam->pos = {0, 2, 6};
    cam->ang = {0, RV_PI, 0};
    // Seen from z = 6 looking along -z, +x is on the picture's right, so the first pass has the
    // attacker on the right and the second on the left.
    obj[0]->pos = {left ? -1.0f : 1.0f, 0, 0};
    obj[1]->pos = {left ? 1.0f : -1.0f, 0, 0};
    obj[0]->ang = {0, 0, 0};
    special_move_cam_setup2(0.5f, 3.0f, 1.5f, 0.3f, 0.1f, 10, 30, 0, obj[0], obj[1]);
    ASSERT_EQ(body(), &p_special_move_cam);
    ticks(10);
    framing[left] = cam->pos;
    // The orbit turns with the attacker's side. On the right he is at x = 1 and the camera ends at
    // 1 + 3 sin 0.5 = 2.438, on the left at -2.438, both times at z = 3 cos 0.5 = 2.633.
    const f32 orbit = left ? -0.5f : 0.5f;
    EXPECT_NEAR(cam->pos.x, obj[0]->pos.x + std::sin(orbit) * 3.0f, 1e-3f);
    EXPECT_NEAR(cam->pos.z, std::cos(orbit) * 3.0f, 1e-3f);
    EXPECT_NEAR(cam->pos.y, 1.5f, 1e-4f);
    EXPECT_NEAR(norm_angle(cam->ang.y), norm_angle(left ? -0.3f : 0.3f), 1e-3f);
    // The hold of 30 is counted from the start of the swing, not after its 10 move ticks: the body
    // is still in place after 31 ticks and goes on the 32nd.
    ticks(21);
    EXPECT_EQ(body(), &p_special_move_cam);  // 31 ticks of the swing and its hold
    // Cleared just before the last tick, so that the 1 found afterwards must have been set by the
    // hand-back.
    force_midpoint_calculation_update = 0;
    rvproc_dispatch();
    EXPECT_EQ(body(), &p_camera_proc);
    EXPECT_EQ(force_midpoint_calculation_update, 1);
  }
  EXPECT_NEAR(framing[0].x - 1.0f, -(framing[1].x + 1.0f), 1e-3f);  // mirror images
}

TEST_F(Cams, NoSpecialMoveCameraInADemonstration) {
  g_game_info.flags[4] |= GI4_ATTRACT_DEMO;
  special_move_cam_setup2(0.5f, 3.0f, 1.5f, 0.3f, 0.1f, 10, 30, 0, obj[0], obj[1]);
  // Cleared before the check, since the flags are global and a failed expectation must not leave
  // later tests in a demonstration.
  g_game_info.flags[4] &= u8(~GI4_ATTRACT_DEMO);
  EXPECT_EQ(body(), &p_camera_proc);
}

// ---- Camera-relative terms ---------------------------------------------------------------------

TEST_F(Cams, PanIsZeroAheadMinusOneRightAndTwoBehind) {
  // Pan counts quarter turns from straight ahead, positive to the left. Straight behind is two of
  // them and may come out with either sign, hence the absolute value below.
  const RVVECTOR ahead = {0, 0, 5}, behind = {0, 0, -5};
  const RVVECTOR right = {cam_right_uv.x * 5, 0, cam_right_uv.z * 5};
  const RVVECTOR left = {-cam_right_uv.x * 5, 0, -cam_right_uv.z * 5};
  EXPECT_NEAR(get_pan_value(&ahead), 0.0f, 1e-3f);
  EXPECT_NEAR(get_pan_value(&right), -1.0f, 1e-3f);
  EXPECT_NEAR(get_pan_value(&left), 1.0f, 1e-3f);
  EXPECT_NEAR(std::fabs(get_pan_value(&behind)), 2.0f, 1e-3f);
  EXPECT_EQ(get_pan_value(&cam->pos), 0.0f);  // on the camera: no direction
}

TEST_F(Cams, VolumeIsOneAtNearAndZeroAtFarAlsoWithoutABand) {
  struct {
    // Between near and far the volume is (far - d) / (far - near): at 6 it is 4 / 8. It is held at
    // 0 beyond far but not held at 1 inside near, where distance 1 gives 9 / 8. With far equal to
    // near there is no band to divide by, and the volume steps from 1 to 0 at that distance.
    f32 d, far, near, volume;
  } cases[] = {
      {2, 10, 2, 1.0f},   {10, 10, 2, 0.0f},    {12, 10, 2, 0.0f}, {6, 10, 2, 0.5f},
      {1, 10, 2, 1.125f}, {2.999f, 3, 3, 1.0f}, {3, 3, 3, 0.0f},   {4, 3, 3, 0.0f},
  };
  for (const auto& c : cases) {
    const RVVECTOR p = {0, 0, c.d};
    EXPECT_NEAR(get_volume_from_distance(&p, c.far, c.near), c.volume, 1e-3f) << c.d;
  }
}

// ---- The interaction camera --------------------------------------------------------------------

class Interaction : public Cams {
 protected:
  void SetUp() override {
    Cams::SetUp();
    if (HasFatalFailure()) return;
    hero_ = obj[0];
    partner_ = obj[1];
    // The camera asks for its two people through these hooks, so a test can supply bare objects
    // for them.
    cams_services.tarvel_hero = [] { return hero_; };
    cams_services.conversation_partner = [] { return partner_; };
    obj[0]->pos = {1, 0, 0};
    obj[1]->pos = {-1, 0, 0};
    // Which side was chosen, the ticks left and the blocked mark persist between placements, so
    // each test starts from zeros.
    std::memset(&g_ic_data, 0, sizeof g_ic_data);
  }
  // Static because the hooks' lambdas capture nothing and so have no fixture instance to read
  // from.
  static inline rvobj* hero_ = nullptr;
  static inline rvobj* partner_ = nullptr;
};

TEST_F(Interaction, AFirstPlacementNearerInItsMirrorImageMirrorsTheConversation) {
  // The line runs from the partner to the hero along +x (heading pi / 2); angle 1 puts the camera
  // at heading pi / 2 + 1, its mirror image at pi / 2 - 1: the camera stands near that one.
  RVVECTOR u;
  uv_from_angle_y(&u, RV_PI / 2 - 1.0f);
  cam->pos = {u.x * 4, 1, u.z * 4};
  g_ic_data.fresh_script = 1;
  interaction_cam_set_target_info(20, 1.0f, 4.0f, 1.0f, 0.0f, 0.0f, 1.0f);
  check_reverse_interaction_cam_targets();
  EXPECT_EQ(g_ic_data.mirrored, 1);
  // The mirrored angle is stored as 2 pi - 1, about 5.283; added to the line's heading it gives
  // the direction pi / 2 - 1 where the camera stands.
  EXPECT_NEAR(g_ic_data.camera_angle, RV_TWO_PI - 1.0f, 1e-5f);
  EXPECT_EQ(g_ic_data.ticks_left, 20);  // a swing, not a cut
  // No longer the script's first placement: the side is not chosen again, and the mirroring
  // already decided turns 0.5 into 2 pi - 0.5.
  g_ic_data.fresh_script = 0;
  g_ic_data.ticks_left = 0;
  interaction_cam_set_target_info(20, 0.5f, 4.0f, 1.0f, 0.0f, 0.0f, 1.0f);
  check_reverse_interaction_cam_targets();
  EXPECT_NEAR(g_ic_data.camera_angle, RV_TWO_PI - 0.5f, 1e-5f);
}

TEST_F(Interaction, AnOppositeSideFirstPlacementIsACut) {
  RVVECTOR u;
  uv_from_angle_y(&u, RV_PI / 2 + RV_PI - 1.0f);  // nearest pi - a
  cam->pos = {u.x * 4, 1, u.z * 4};
  g_ic_data.fresh_script = 1;
  interaction_cam_set_target_info(20, 1.0f, 4.0f, 1.0f, 0.0f, 0.0f, 1.0f);
  check_reverse_interaction_cam_targets();
  // The 20 ticks asked for shrink to one and the cut is recorded, while the conversation stays
  // unmirrored.
  EXPECT_EQ(g_ic_data.ticks_left, 1);
  EXPECT_EQ(g_ic_data.glitched, 1);
  EXPECT_EQ(g_ic_data.mirrored, 0);
}

TEST_F(Interaction, ABlockedCameraHoldsAndNoLongerHangsTheNextPlacement) {
  cam->pos = {0, 1, 0};
  g_ic_data.fresh_script = 1;
  // The angle of pi / 2 asks for a place 4 off the line to one side, at z = -4 or, mirrored, at z
  // = 4. A wall on both sides blocks it either way.
  wall_z(1.0f);
  wall_z(-1.0f);
  interaction_cam_set_target_info(30, RV_PI / 2, 4.0f, 1.0f, 0.0f, 0.0f, 1.0f);
  ASSERT_EQ(body(), &p_interaction_cam);
  ticks(3);
  EXPECT_EQ(g_ic_data.blocked, 1);
  // Without the block 27 of the 30 ticks would still be left after three.
  EXPECT_EQ(g_ic_data.ticks_left, 0);  // the next placement does not wait for it
  EXPECT_LT(std::fabs(cam->pos.z), 1.0f);
}

TEST_F(Interaction, OneTickOrFewerAfterScalingIsACut) {
  interaction_cam_set_target_info(1.1f, 1.0f, 4.0f, 1.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_EQ(g_ic_data.ticks_left, 1);
  EXPECT_EQ(interaction_cam_glitched(), 1);
}

// ---- Mode cameras ------------------------------------------------------------------------------

TEST_F(Cams, TheAttractDirectorStartsOnTheGameCameraAndNeverRepeatsAShot) {
  attract_shot s{};
  // No shot has been shown yet, so the first choice is the fixed one, the game camera.
  s.shot = -1;
  s.camera = cam;
  attract_next_shot(&s);
  EXPECT_EQ(s.shot, ATTRACT_GAMECAM);
  std::set<s32> seen;
  for (int i = 0; i < 200; ++i) {
    const s32 last = s.shot;
    attract_next_shot(&s);
    EXPECT_NE(s.shot, last);
    EXPECT_GE(s.ticks_left, 240);
    EXPECT_LT(s.ticks_left, 600);
    seen.insert(s.shot);
  }
  // All four shots have to turn up within the 200 changes, so none is left out for good.
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(Cams, TheSweepWidensToSevenAndRisesToFour) {
  attract_shot s{};
  s.camera = cam;
  s.shot = ATTRACT_SWEEP;
  // The table's functions are called directly, without the director, so no change of shot can
  // interrupt the sweep.
  attract_cam_setup_table[ATTRACT_SWEEP].setup(&s);
  attract_cam_setup_table[ATTRACT_SWEEP].update(&s);
  EXPECT_NEAR(s.radius, 3.03f, 1e-5f);
  EXPECT_NEAR(s.height, 2.01f, 1e-5f);
  // At 0.03 and 0.01 an update, 7 is about 133 updates off and 4 about 199, so 400 run well past
  // both and show that the values stop at their limits.
  for (int i = 0; i < 400; ++i) attract_cam_setup_table[ATTRACT_SWEEP].update(&s);
  EXPECT_EQ(s.radius, 7.0f);
  EXPECT_EQ(s.height, 4.0f);
  EXPECT_EQ(s.angular_speed, 0.01f);
}

TEST_F(Cams, TheVaultCameraReportsArrivalOnlyWithinAHundredth) {
  xfer_camera(p_ossary_camera_proc, 1);
  ticks(2);
  EXPECT_EQ(cam->pos.x, OSSARY_CAMERA_START.x);
  const RVVECTOR to = {OSSARY_CAMERA_START.x + 1, OSSARY_CAMERA_START.y, OSSARY_CAMERA_START.z};
  set_camera_destination(&to);
  int arrived_at = -1;
  for (int i = 0; i < 100 && arrived_at < 0; ++i) {
    // Measured before the tick: the flag may come only on a tick that began within 0.01 of the
    // goal, and that tick also puts the camera exactly on it.
    const f32 before = dist_v3_to_v3(&cam->pos, &to);
    rvproc_dispatch();
    if (rec->flags & CAMERA_AT_DESTINATION) {
      arrived_at = i;
      EXPECT_LT(before, 0.01f);
      EXPECT_EQ(cam->pos.x, to.x);
    }
  }
  // Shows a glide and not a jump; it also fails if the camera never arrived and the value is still
  // -1.
  EXPECT_GT(arrived_at, 10);
}

// ---- The board game's cameras ------------------------------------------------------------------

TEST_F(Cams, TheBezierPathStartsOnItsFirstPointAndEndsOnItsLast) {
  bezier_camera b;
  const RVVECTOR p0 = {0, 0, 0}, p1 = {1, 2, 0}, p2 = {3, 2, 0}, p3 = {4, 0, 0};
  BezierCamera_Init(&b, &p0, &p1, &p2, &p3, 0.0f);
  BezierCamera_SetOverallCameraTimeInTicks(&b, 10);
  RVVECTOR out;
  ASSERT_EQ(BezierCamera_GetNextPoint(&b, &out), 0);
  EXPECT_EQ(out.x, 0.0f);
  // Counts the calls that returned 0, the first one included. The call that ends the path returns
  // something else but still writes the last point to out.
  int n = 1;
  while (BezierCamera_GetNextPoint(&b, &out) == 0 && n < 100) ++n;
  EXPECT_EQ(out.x, 4.0f);
  EXPECT_EQ(out.y, 0.0f);
  EXPECT_GE(n, 10);
  EXPECT_LE(n, 12);
}

// The flight ends on the path's last point, the look point on its target, and calls back once.
TEST_F(Cams, TheBoardFlightEndsOnTheLastPointLookingAtTheTarget) {
  static int arrivals = 0, looks = 0;
  // Statics outlive the test, so a repeated run in the same process would start with the old
  // counts.
  arrivals = looks = 0;
  const RVVECTOR p0 = {0, 30, -33}, p1 = {5, 25, -20}, p2 = {5, 15, -14}, p3 = {0, 11, -14};
  BezierCamera_Init(&g_bezier_cam, &p0, &p1, &p2, &p3, 0.0f);
  BezierCamera_SetOverallCameraTimeInTicks(&g_bezier_cam, 20);
  g_chess_cam = {};
  g_chess_cam.target_look_point = {0, 0, 4};
  // Shorter than the flight's 20 ticks, so after ten the look has finished and the arrival has
  // not.
  g_chess_cam.look_ticks = 8;
  g_chess_cam.arrived = [] { ++arrivals; };
  g_chess_cam.look_finished = [] { ++looks; };
  xfer_camera(p_rv_chess_cam_bezier_controller, 1);
  ticks(10);
  EXPECT_EQ(arrivals, 0);
  EXPECT_EQ(looks, 1);
  // Forty ticks in all, twice the flight's length, so a callback repeated after the end would show
  // in the counts.
  ticks(30);
  EXPECT_EQ(arrivals, 1);
  EXPECT_EQ(looks, 1);
  EXPECT_EQ(cam->pos.x, p3.x);
  EXPECT_EQ(cam->pos.y, p3.y);
  EXPECT_EQ(cam->pos.z, p3.z);
  EXPECT_EQ(g_chess_cam.look_point.z, 4.0f);
}

TEST_F(Cams, TheCursorChaseNeverMovesMoreThanAQuarterATick) {
  static RVVECTOR piece = {0, 0, 0};
  static int token = 0;
  cams_services.chess_piece_under_cursor = [](RVVECTOR* p) -> void* {
    *p = piece;
    // The same address as chased_piece, so the cursor counts as still being on the piece that is
    // chased.
    return &token;
  };
  g_chess_cam = {};
  g_chess_cam.chased_piece = &token;
  cam->pos = {3, 11, -14};
  RVVECTOR last = cam->pos;
  // The camera lines up with the piece's x and keeps the height and depth it started with. The 3
  // units take at least twelve steps of 0.25.
  const RVVECTOR goal = {0, 11, -14};
  for (int i = 0; i < 40 && g_chess_cam.chased_piece; ++i) {
    chess_cam_chase_step();
    EXPECT_LE(dist_v3_to_v3(&cam->pos, &last), 0.25f + 1e-5f);
    last = cam->pos;
    // Set again after each step, so that a step which ends the chase does not stop the loop by
    // itself.
    g_chess_cam.chased_piece = &token;
    if (dist_v3_to_v3(&cam->pos, &goal) < 0.1f) break;
  }
  // Tighter than the 0.1 that leaves the loop, so the step that gets that close has to land on the
  // goal.
  EXPECT_NEAR(cam->pos.x, 0.0f, 1e-3f);
}

}  // namespace
