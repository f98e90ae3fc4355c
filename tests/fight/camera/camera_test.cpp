// camera_test.cpp -- the fight camera on the renderer kit's camera, without drawing: its making,
// swapping and view, the pre-wake hook, the follow step's framing of two fighters, the shake,
// the offsets, the timed moves and the play position.

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "audio/game/game_sound.h"
#include "combat/states/states.h"
#include "kernel/script/rv_cmdscript.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "scene/anim/rv_anim.h"
#include "tests/fight/camera/camera_fixture.h"

namespace {

constexpr f32 kEps = 1e-4f;
// 1 / tan(36 degrees): the default view's ratio of distance to half width.
constexpr f32 kRatio = 1.3763819f;

// The follow distance the framing asks for fighters d apart along the line (no style margins),
// before its range and hysteresis.
f32 asked_distance(f32 d) { return 1.03f * (0.75f + 0.5f * d) * kRatio; }
// The separation that asks for a distance.
f32 separation_for(f32 dist) { return 2.0f * (dist / (1.03f * kRatio) - 0.75f); }

class Camera_ : public CameraFixture {
 protected:
  void SetUp() override {
    CameraFixture::SetUp();
    if (HasFatalFailure()) return;
    // The line along +x: the camera's side is +z, looking back along -z.
    tightrope_uv = {1, 0, 0};
    tightrope_perp_uv = {0, 0, -1};
    last_camera_distance = CAMERA_MIN_DISTANCE;
    force_midpoint_calculation_update = 0;
    midpoint = {0, 1.55f, 0};
    cam_ang_offset = cam_pos_offset = old_cam_ang_offset = old_cam_pos_offset = {0, 0, 0};
    camera_mode = 1;
    cam->pos = {0, 1, 3};
    cam->ang = {0, 0, 0};
  }
  // Both fighters on the x axis, as the fighting line recorded them.
  void stand(f32 a1, f32 a2) {
    obj[0]->pos = {a1, 0, 0};
    obj[1]->pos = {a2, 0, 0};
    constrain_state.along1 = a1;
    constrain_state.along2 = a2;
  }
  void fighters_still() { record[0]->state = record[1]->state = STATE_STATIONARY; }
  static f32 planar(const RVVECTOR& a, const RVVECTOR& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
  }
};

// ---- Making and the view
// -------------------------------------------------------------------------

TEST_F(Camera_, TheModeSwitchMakesTheCameraItsObjectAndItsProcess) {
  ASSERT_NE(Camera, nullptr);
  EXPECT_EQ(cam->id, 0x1003);
  EXPECT_EQ(cam->motion & (RVOBJ_ANG_VEL | RVOBJ_POS_VEL), RVOBJ_ANG_VEL | RVOBJ_POS_VEL);
  EXPECT_EQ(camera_mat, cam->matrix);
  EXPECT_EQ(RwCameraGetFrame(Camera), cam->frame.get());
  rvproc* p = get_camera_proc();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pid, 0x5005);
  EXPECT_EQ(p->priority, 29);
  EXPECT_TRUE(rvproc_has_stack(p));
  EXPECT_EQ(p->wake_hook.get(), &prewake_camera);
  EXPECT_EQ(p->entry.get(), &p_camera_proc);
  EXPECT_EQ(rec->camera, Camera);
  EXPECT_EQ(rec->flags, 0);
  EXPECT_EQ(camera_mode, 1);
  EXPECT_EQ(camera_speed, 0.05f);
  EXPECT_EQ(RwCameraGetNearClipPlane(Camera), 0.25f);
  EXPECT_EQ(RwCameraGetFarClipPlane(Camera), 125.0f);
  EXPECT_NEAR(RwCameraGetViewWindow(Camera)->x, 0.7265425f, kEps);  // tan 36 degrees
  EXPECT_NEAR(RwCameraGetViewWindow(Camera)->y, 0.5449069f, kEps);  // at 4:3
  EXPECT_EQ(init_camera(), 0);  // one camera: a second call makes nothing
  EXPECT_EQ(get_camera_proc(), p);
}

// Focal length 10.35 gives a view tangent of 1: 90 degrees across, at 4:3; xfer_camera with reset
// brings back 72 degrees, without reset leaves the view.
TEST_F(Camera_, FocalLengthSetsTheViewAndAResetBringsTheDefaultBack) {
  set_camera_focal_length(10.35f);
  EXPECT_NEAR(cam_fov, 90.0f, 1e-3f);
  EXPECT_NEAR(RwCameraGetViewWindow(Camera)->x, 1.0f, kEps);
  EXPECT_NEAR(RwCameraGetViewWindow(Camera)->y, 0.75f, kEps);
  EXPECT_EQ(xfer_camera(p_idle_camera, 0), 0);
  EXPECT_NEAR(RwCameraGetViewWindow(Camera)->x, 1.0f, kEps);
  EXPECT_EQ(get_camera_proc()->entry.get(), &p_idle_camera);
  cam->motion = 0;
  EXPECT_EQ(xfer_camera(p_camera_proc, 1), 1);
  EXPECT_NEAR(RwCameraGetViewWindow(Camera)->x, 0.7265425f, kEps);
  EXPECT_EQ(cam->motion, RVOBJ_ANG_VEL | RVOBJ_POS_VEL);
  EXPECT_EQ(get_camera_proc()->entry.get(), &p_camera_proc);
}

TEST_F(Camera_, XferCameraWithoutAProcessDoesNothing) {
  set_camera_focal_length(10.35f);
  rvhdr_destroy(&get_camera_proc()->hdr);
  EXPECT_EQ(get_camera_proc(), nullptr);
  EXPECT_EQ(get_pdata_of_camera(), nullptr);
  EXPECT_EQ(xfer_camera(p_camera_proc, 1), 0);
  EXPECT_NEAR(RwCameraGetViewWindow(Camera)->x, 1.0f, kEps);  // not reset
  const RVVECTOR v = {1, 2, 3};
  set_camera_destination(&v);  // no record: nothing
}

// A view rectangle sizes the window by its sides: the longer side takes the tangent.
TEST_F(Camera_, ARectangleSizesTheWindowByItsSides) {
  const camera_rect wide = {0, 0, 400, 100}, tall = {0, 0, 100, 400};
  CameraSize(Camera, &wide, 0.5f, DEFAULT_ASPECTRATIO);
  EXPECT_NEAR(RwCameraGetViewWindow(Camera)->x, 0.5f, kEps);
  EXPECT_NEAR(RwCameraGetViewWindow(Camera)->y, 0.125f, kEps);
  CameraSize(Camera, &tall, 0.5f, DEFAULT_ASPECTRATIO);
  EXPECT_NEAR(RwCameraGetViewWindow(Camera)->x, 0.125f, kEps);
  EXPECT_NEAR(RwCameraGetViewWindow(Camera)->y, 0.5f, kEps);
}

// The camera at the origin looking along +z: the picture's edges 36 degrees to either side, the
// left one toward +x (the frame's right row points to the picture's left).
TEST_F(Camera_, ThePrewakeHookReadsTheAxesAndTheViewsEdges) {
  cam->pos = {0, 0, 0};
  update_rvobj(cam);
  field_of_view_ratio = 0;
  prewake_camera(get_camera_proc());
  EXPECT_NEAR(cam_forward_uv.z, 1.0f, kEps);
  EXPECT_NEAR(cam_up_uv.y, 1.0f, kEps);
  EXPECT_NEAR(cam_right_uv.x, 1.0f, kEps);
  EXPECT_NEAR(left_frustum_vector.x, 0.5877853f, kEps);
  EXPECT_NEAR(left_frustum_vector.z, 0.8090170f, kEps);
  EXPECT_NEAR(right_frustum_vector.x, -0.5877853f, kEps);
  EXPECT_NEAR(right_frustum_vector.z, 0.8090170f, kEps);
  EXPECT_NEAR(left_frustum_plane_normal.x, 0.8090170f, kEps);  // pointing out of the view
  EXPECT_NEAR(left_frustum_plane_normal.z, -0.5877853f, kEps);
  EXPECT_NEAR(left_frustum_plane_dist, 0.0f, kEps);
  EXPECT_NEAR(cam_fov, 1.2566371f, 2e-3f);  // 72 degrees
  EXPECT_NEAR(field_of_view_ratio, kRatio, 2e-3f);
}

TEST_F(Camera_, TurningTheCameraOffTakesItOutOfTheWorldAndBlanksTheDisplay) {
  turn_camera_on();
  EXPECT_EQ(RwCameraGetWorld(Camera), World);
  EXPECT_EQ(display_off, 0);
  turn_camera_off();
  EXPECT_EQ(RwCameraGetWorld(Camera), nullptr);
  EXPECT_NE(display_off, 0);
  turn_camera_on();
  EXPECT_EQ(display_off, 0);
}

TEST_F(Camera_, AccessorsWorkOnTheCameraObjectAndNothingWithoutIt) {
  const RVVECTOR p = {1, 2, 3}, a = {0.1f, 0.2f, 0.3f}, v = {0, 0, 0.5f};
  set_camera_position(&p);
  set_camera_angle(&a);
  cam->motion = 0;
  set_camera_velocity(&v);
  EXPECT_EQ(cam->motion, RVOBJ_POS_VEL);
  RVVECTOR out{};
  get_camera_position(&out);
  EXPECT_EQ(out.y, 2.0f);
  get_camera_velocity(&out);
  EXPECT_EQ(out.z, 0.5f);
  RVVECTOR heard{};
  EXPECT_TRUE(SERVICE(snd_services, camera_position)(&heard));
  EXPECT_EQ(heard.z, 3.0f);
  EXPECT_EQ(SERVICE(states_services, camera_obj)(), cam);
  cam_set_ground_plane(0.75f);
  EXPECT_EQ(cam->ground_y, 0.75f);

  // Looking from (1, 2, 3) at (1, 2, 5): straight along +z.
  const RVVECTOR target = {1, 2, 5};
  look_at_target(&target);
  EXPECT_NEAR(cam->ang.x, 0.0f, kEps);
  EXPECT_NEAR(cam->ang.y, 0.0f, kEps);

  const RVVECTOR dest = {4, 5, 6};
  rec->flags = CAMERA_AT_DESTINATION | CAMERA_MIRROR_ANIMATION;
  set_camera_destination(&dest);
  EXPECT_EQ(rec->destination.x, 4.0f);
  EXPECT_EQ(rec->flags, CAMERA_MIRROR_ANIMATION);

  const item kept = camera_item;
  item_clear(&camera_item);
  out = {9, 9, 9};
  get_camera_position(&out);
  EXPECT_EQ(out.x, 9.0f);
  EXPECT_FALSE(SERVICE(snd_services, camera_position)(&heard));
  camera_item = kept;
}

// A cut holds the camera where it was put, aimed at the target.
TEST_F(Camera_, ACutHoldsTheCameraAimedAtItsTarget) {
  const RVVECTOR pos = {0, 2, -4}, target = {0, 2, 0};
  go_to_camera_cut(&pos, &target);
  EXPECT_EQ(get_camera_proc()->entry.get(), &p_hold_camera_in_place);
  EXPECT_EQ(cam->pos.z, -4.0f);
  EXPECT_NEAR(cam->ang.y, 0.0f, kEps);
  for (int i = 0; i < 3; ++i) rvproc_dispatch();
  EXPECT_EQ(cam->pos.z, -4.0f);
}

// ---- The follow step
// -----------------------------------------------------------------------------

// Ten apart: the distance stops at 7.5, pitch 0.4 and 3.875 above the ground, looking back along
// -z from the +z side; the camera covers 2.6 / 7.5 of a tenth of the way in radius and height.
TEST_F(Camera_, FarApartTheDistanceStopsAtItsMostLookingDown) {
  cam->ground_y = 0.5f;
  stand(-5, 5);
  adj_cam_pos();
  EXPECT_FLOAT_EQ(last_camera_distance, 7.5f);
  EXPECT_NEAR(rec->destination.x, 0.0f, kEps);
  EXPECT_NEAR(rec->destination.z, 7.5f, kEps);
  EXPECT_NEAR(rec->destination.y, 4.375f, kEps);
  EXPECT_NEAR(rec->target_angles.x, 0.4f, kEps);
  EXPECT_NEAR(rec->target_angles.y, RV_PI, 1e-3f);
  const f32 rate = 0.1f * 2.6f / 7.5f;
  EXPECT_NEAR(cam->pos.z, 3.0f + 4.5f * rate, 1e-3f);
  EXPECT_NEAR(cam->pos.y, 1.0f + 3.375f * rate, 1e-3f);
  EXPECT_NEAR(cam->ang.x, 0.4f * rate, 1e-3f);
}

// Placing the camera for a level: the intro skipped to the play position, then one follow step
// at once, which reframes still fighters because the placing asked for it.
TEST_F(Camera_, PlacingTheCameraForTheLevelFramesStillFightersAtOnce) {
  stand(-5, 5);
  fighters_still();
  pos_cam_for_current_level();
  EXPECT_EQ(force_midpoint_calculation_update, 0);
  EXPECT_FLOAT_EQ(last_camera_distance, 7.5f);
  EXPECT_NEAR(rec->destination.z, 7.5f, kEps);
  EXPECT_NEAR(rec->destination.y, 3.875f, kEps);
  EXPECT_NEAR(cam->pos.z, 7.5f, 1e-3f);
  EXPECT_NEAR(cam->pos.y, 3.875f, 1e-3f);
}

// Between 3.9 and 7.5 the camera rises and tilts in step: half way (5.7) at pitch 0.25 and height
// 1.55 x 1.75.
TEST_F(Camera_, HalfWayOutTheCameraRisesAndTiltsHalfWay) {
  last_camera_distance = 5.7f;
  stand(0, separation_for(5.7f));
  adj_cam_pos();
  EXPECT_NEAR(last_camera_distance, 5.7f, 1e-3f);
  EXPECT_NEAR(rec->target_angles.x, 0.25f, 1e-3f);
  EXPECT_NEAR(rec->destination.y, 2.7125f, 1e-3f);
}

// Two fighters in their stance are not reframed: the destination stays and the camera keeps
// closing in on it; forcing the update reframes once.
TEST_F(Camera_, FightersInTheirStanceAreNotReframedAndTheCameraKeepsClosingIn) {
  fighters_still();
  stand(-2, 2);
  rec->destination = {1, 1.5f, 4};
  f32 gap = planar(cam->pos, rec->destination);
  for (int i = 0; i < 5; ++i) {
    adj_cam_pos();
    EXPECT_EQ(rec->destination.z, 4.0f);
    const f32 now = planar(cam->pos, rec->destination);
    EXPECT_LT(now, gap);
    gap = now;
  }
  force_midpoint_calculation_update = 1;
  adj_cam_pos();
  EXPECT_EQ(force_midpoint_calculation_update, 0);
  EXPECT_NEAR(rec->destination.x, 0.0f, kEps);
}

// 0.1225 apart along the line keeps the old destination; a little more reframes.
TEST_F(Camera_, FightersAtMostAnEighthApartKeepTheOldDestination) {
  rec->destination = {1, 1.5f, 4};
  stand(0, 0.1225f);
  adj_cam_pos();
  EXPECT_EQ(rec->destination.x, 1.0f);
  stand(0, 0.13f);
  adj_cam_pos();
  EXPECT_NEAR(rec->destination.x, 0.065f, kEps);
  EXPECT_NEAR(rec->destination.z, 2.6f, kEps);
}

// A span that grows while the distance it asks for is below 3.5 keeps the least distance; once it
// asks for more, the distance follows.
TEST_F(Camera_, AGrowingSpanBelowThreeAndAHalfKeepsTheLeastDistance) {
  for (f32 asked : {2.8f, 3.1f, 3.45f}) {
    stand(0, separation_for(asked));
    adj_cam_pos();
    EXPECT_EQ(last_camera_distance, 2.6f) << asked;
  }
  stand(0, separation_for(3.6f));
  adj_cam_pos();
  EXPECT_NEAR(last_camera_distance, 3.6f, 2e-3f);
  EXPECT_NEAR(asked_distance(separation_for(3.6f)), 3.6f, kEps);  // the helper's own check
}

// Changes under a tenth keep the distance; a larger one takes the new distance.
TEST_F(Camera_, ADistanceChangeUnderATenthKeepsTheDistance) {
  last_camera_distance = 5.0f;
  stand(0, separation_for(5.08f));
  adj_cam_pos();
  EXPECT_EQ(last_camera_distance, 5.0f);
  EXPECT_NEAR(rec->destination.z - midpoint.z, 5.0f, kEps);
  stand(0, separation_for(4.93f));
  adj_cam_pos();
  EXPECT_EQ(last_camera_distance, 5.0f);
  stand(0, separation_for(5.2f));
  adj_cam_pos();
  EXPECT_NEAR(last_camera_distance, 5.2f, 2e-3f);
}

// The camera on the -z side stays there: the mirrored destination, looking along +z, before and
// after the fighters change places (and the line its sense).
TEST_F(Camera_, WhenTheFightersSwapSidesTheCameraKeepsItsSide) {
  cam->pos = {0, 1, -3};
  stand(-1, 1);
  adj_cam_pos();
  EXPECT_NEAR(rec->destination.z, -2.6f, kEps);
  EXPECT_NEAR(std::sin(rec->target_angles.y), 0.0f, 1e-3f);
  EXPECT_NEAR(std::cos(rec->target_angles.y), 1.0f, 1e-3f);

  tightrope_uv = {-1, 0, 0};
  tightrope_perp_uv = {0, 0, 1};
  stand(1, -1);
  adj_cam_pos();
  EXPECT_NEAR(rec->destination.z, -2.6f, kEps);
  EXPECT_NEAR(std::cos(rec->target_angles.y), 1.0f, 1e-3f);
  EXPECT_LT(cam->pos.z, 0.0f);
}

// Without a fighter, the fighting line or in another camera mode the step does nothing.
TEST_F(Camera_, TheStepNeedsBothFightersTheLineAndTheFollowMode) {
  stand(-2, 2);
  const RVVECTOR was = cam->pos;
  camera_mode = 0;
  adj_cam_pos();
  camera_mode = 1;
  tightrope_uv = {0, 0, 0};
  adj_cam_pos();
  tightrope_uv = {1, 0, 0};
  g_game_info.players[1].obj = nullptr;
  adj_cam_pos();
  EXPECT_EQ(cam->pos.z, was.z);
  EXPECT_EQ(cam->pos.y, was.y);
}

// The body frames the fighters only in the fight, finisher and puzzle states, and not while the
// fight loads.
TEST_F(Camera_, TheBodyFollowsOnlyInTheFightStatesOutsideLoading) {
  stand(-1, 1);
  const f32 z = cam->pos.z;
  rvproc_dispatch();
  EXPECT_EQ(cam->pos.z, z);  // the mode's own state
  push_game_state(GAME_STATE_FIGHT);
  g_game_info.flags[0] |= GI0_LOADING;
  rvproc_dispatch();
  EXPECT_EQ(cam->pos.z, z);
  g_game_info.flags[0] &= u8(~GI0_LOADING);
  rvproc_dispatch();
  EXPECT_LT(cam->pos.z, z);  // toward 2.6
}

// The offsets are removed before the step moves the camera and added after: the camera at rest on
// its destination shows the offset once, however many steps run.
TEST_F(Camera_, OffsetsAreAddedLastAndRemovedFirst) {
  fighters_still();
  stand(-1, 1);
  rec->destination = cam->pos;
  rec->target_angles = {0.1f, 0.5f, 0};
  cam->ang = {0.1f, 0.5f, 0};
  cam_ang_offset = {0.05f, 0, 0};
  for (int i = 0; i < 4; ++i) adj_cam_pos();
  EXPECT_NEAR(cam->ang.x, 0.15f, kEps);
  cam_ang_offset = {0, 0, 0};
  adj_cam_pos();
  EXPECT_NEAR(cam->ang.x, 0.1f, kEps);
}

// The radial approach turns around the centre: a quarter turn away, the first step covers a tenth
// of the angle at a tenth more of the radius.
TEST_F(Camera_, TheRadialApproachOrbitsTheCentre) {
  cam->pos = {0, 1, 2};
  const RVVECTOR centre = {0, 0, 0}, dest = {4, 3, 0};
  EXPECT_EQ(radial_move_to_game_position(&dest, &centre, 0.1f), 0);
  const f32 angle = 0.1f * RV_HALF_PI, radius = 2.2f;
  EXPECT_NEAR(cam->pos.x, radius * std::sin(angle), 1e-3f);
  EXPECT_NEAR(cam->pos.z, radius * std::cos(angle), 1e-3f);
  EXPECT_NEAR(cam->pos.y, 1.2f, kEps);
  cam->pos = {4, 1, 0.002f};
  EXPECT_EQ(radial_move_to_game_position(&dest, &centre, 0.1f), 1);  // there: left alone
  EXPECT_EQ(cam->pos.y, 1.0f);
}

// Fighters 2 apart along x: the side (d.z, 0, -d.x) / |d| is -z, at the least distance and height.
TEST_F(Camera_, ThePlayPositionFramesTheFightersWithoutHysteresis) {
  cam->ground_y = 0.25f;
  last_camera_distance = 7.5f;
  obj[0]->pos = {1, 0, 0};
  obj[1]->pos = {-1, 0, 0};
  RVVECTOR out{};
  get_play_camera_position(&out);
  EXPECT_NEAR(out.x, 0.0f, kEps);
  EXPECT_NEAR(out.z, -2.6f, kEps);
  EXPECT_NEAR(out.y, 1.8f, kEps);
  obj[0]->pos = {6, 0, 0};  // 7 apart: the distance asked for is 6.13
  get_play_camera_position(&out);
  EXPECT_NEAR(out.x, 2.5f, kEps);
  EXPECT_NEAR(out.z, -asked_distance(7.0f), 2e-3f);
}

// Stationary: the state 0x4200, or the animation process playing the active style's stance.
TEST_F(Camera_, AFighterIsStationaryWhenFallenOrInHisStance) {
  EXPECT_EQ(player_is_stationary(nullptr), 0);
  EXPECT_EQ(player_is_stationary(record[0]), 0);
  record[0]->state = STATE_STATIONARY;
  EXPECT_EQ(player_is_stationary(record[0]), 1);
  record[0]->state = 0;

  static anim_script stance_anim, walk_anim;
  moveset style{};
  style.anims[0] = &stance_anim;
  record[0]->active_moveset = &style;
  rvpdata_anim* state = nullptr;
  rvproc* p = create_rvproc_anim(0x7F20, p_idle, &state);
  ASSERT_NE(p, nullptr);
  item_set(&record[0]->anim_proc, &p->hdr);
  state->cur.anim = &walk_anim;
  EXPECT_EQ(player_is_stationary(record[0]), 0);
  state->cur.anim = &stance_anim;
  EXPECT_EQ(player_is_stationary(record[0]), 1);
  EXPECT_EQ(SERVICE(collision_services, player_is_stationary)(record[0]), 1);
  record[0]->active_moveset = nullptr;
  EXPECT_EQ(player_is_stationary(record[0]), 0);
}

// The margin is the style table's float at 0x7c; one that is not a finite number counts as 0.
TEST_F(Camera_, TheStyleMarginIsTheTablesFloatAt0x7c) {
  static style_table_row table{};
  u32* words = reinterpret_cast<u32*>(&table);
  moveset style{};
  style.style_table = &table;
  record[0]->active_moveset = &style;
  const f32 margin = 0.35f;
  std::memcpy(&words[0x7c / 4], &margin, 4);
  EXPECT_EQ(style_camera_margin(record[0]), 0.35f);
  const f32 not_a_number = std::numeric_limits<f32>::quiet_NaN();
  std::memcpy(&words[0x7c / 4], &not_a_number, 4);
  EXPECT_EQ(style_camera_margin(record[0]), 0.0f);
  style.style_table = nullptr;
  EXPECT_EQ(style_camera_margin(record[0]), 0.0f);
  EXPECT_EQ(style_camera_margin(nullptr), 0.0f);
}

// ---- Shakes
// --------------------------------------------------------------------------------------

// Count 3: the pitch offset at the amplitude for 3 ticks and at 0 for 3, three times; 18 ticks,
// then the process is gone. The yaw shake drives the yaw offset alike.
TEST_F(Camera_, AShakeOfCountThreeLastsEighteenTicks) {
  shake_camera(3, 0.2f);
  rvproc* p = find_rvproc_pid(PID_CAMERA_SHAKE);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->priority, 30);
  for (int tick = 0; tick < 18; ++tick) {
    rvproc_dispatch();
    EXPECT_EQ(cam_ang_offset.x, (tick / 3) % 2 == 0 ? 0.2f : 0.0f) << tick;
    EXPECT_NE(find_rvproc_pid(PID_CAMERA_SHAKE), nullptr) << tick;
  }
  rvproc_dispatch();
  EXPECT_EQ(find_rvproc_pid(PID_CAMERA_SHAKE), nullptr);

  shake_camera_y(1, -0.1f);
  rvproc_dispatch();
  EXPECT_EQ(cam_ang_offset.y, -0.1f);
  EXPECT_EQ(cam_ang_offset.x, 0.0f);
}

// ---- Timed moves
// ---------------------------------------------------------------------------------

// No speeds given: 7.5 in 60 ticks at 0.125 a tick, then finished with the speed reached.
TEST_F(Camera_, AStraightMoveWithoutSpeedsIsEvenOverItsTicks) {
  cam->pos = {0, 0, 0};
  const RVVECTOR end = {7.5f, 0, 0};
  const f32 none = -1.0f;
  f32 final = -1.0f;
  int moves = 0;
  f32 last_x = 0;
  while (move_to_end_point(&end, &none, &final, 0, 1.0f) == 0 && moves < 100) {
    EXPECT_NEAR(cam->pos.x - last_x, 0.125f, 1e-4f) << moves;
    last_x = cam->pos.x;
    ++moves;
  }
  EXPECT_EQ(moves, 60);
  EXPECT_NEAR(cam->pos.x, 7.5f, 1e-3f);
  EXPECT_NEAR(final, 0.125f, 1e-4f);
}

// Both speeds given (0 at each end): the first 12 of 60 ticks accelerate to the desired speed
// (L / 36), the last 12 decelerate back to 0, and a reset ends a move at once.
TEST_F(Camera_, AStraightMoveWithBothSpeedsBlendsOverAFifthAtEachEnd) {
  cam->pos = {0, 0, 0};
  const RVVECTOR end = {0, 0, 36};
  const f32 zero = 0.0f;
  f32 final = 0.0f;
  std::vector<f32> speeds;
  f32 last_z = 0;
  while (move_to_end_point(&end, &zero, &final, 0, 1.0f) == 0 && speeds.size() < 100) {
    speeds.push_back(cam->pos.z - last_z);
    last_z = cam->pos.z;
  }
  ASSERT_GE(speeds.size(), 24u);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(speeds[i], (i + 1) / 12.0f, 1e-3f) << i;
  for (size_t i = 12; i + 12 < speeds.size(); ++i) EXPECT_NEAR(speeds[i], 1.0f, 1e-3f) << i;
  for (int i = 0; i < 12; ++i)
    EXPECT_NEAR(speeds[speeds.size() - 12 + i], (11 - i) / 12.0f, 1e-3f) << i;
  EXPECT_NEAR(final, 0.0f, 1e-3f);

  f32 none = -1.0f;
  EXPECT_EQ(move_to_end_point(&end, &none, &final, 0, 1.0f), 0);  // a new move
  EXPECT_EQ(move_to_end_point(&end, &none, &final, 1, 1.0f), 1);  // reset
}

// A quarter turn at radius 2, downward, in a second: the radius stays, the height goes linearly
// from 1 to 3, and the camera ends at the end point.
TEST_F(Camera_, AnOrbitTurnsAroundTheCentreToTheEnd) {
  cam->pos = {2, 1, 0};
  const RVVECTOR centre = {0, 0, 0}, end = {0, 3, 2};
  const f32 none = -1.0f;
  f32 final = -1.0f;
  int moves = 0;
  while (orbit_position_to_end_point(&centre, &end, &none, &final, 0, 0, 1.0f) == 0 &&
         moves < 100) {
    EXPECT_NEAR(std::hypot(cam->pos.x, cam->pos.z), 2.0f, 1e-3f) << moves;
    ++moves;
  }
  EXPECT_NEAR(moves, 60, 1);
  EXPECT_NEAR(cam->pos.x, 0.0f, 0.06f);
  EXPECT_NEAR(cam->pos.z, 2.0f, 0.06f);
  EXPECT_NEAR(cam->pos.y, 3.0f, 0.05f);
  EXPECT_NEAR(final, RV_HALF_PI / 60.0f * 2.0f, 1e-3f);
}

TEST_F(Camera_, TheMovementVectorCoversTheWayInSixTenthsOfTheTicks) {
  const RVVECTOR from = {0, 0, 0}, to = {0, 3.6f, 0};
  RVVECTOR out{};
  get_target_movement_vector(&from, &to, &out, 1.0f);
  EXPECT_NEAR(out.y, 0.1f, kEps);
  get_target_movement_vector(&from, &to, nullptr, 1.0f);  // nothing
}

}  // namespace
