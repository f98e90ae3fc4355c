// animation_test.cpp -- animated cameras on the sample disc's camera model, without drawing: an
// animation that carries the camera one unit along x a frame, played tick by tick through its
// events (hold, sound, script calls, end) at game speeds 1, 0.5 and 1.2; the held first frame; the
// mirror and parent transforms; the model's reuse and loss; the intro's two ends and the intro of
// round one run in a process of its own. The sound requests are recorded by the test in place of
// the game's (pan_vol_snd_req wrapped at link time).

#include <cmath>
#include <cstring>
#include <vector>

#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_services.h"
#include "scene/cmds/script_cmds.h"
#include "tests/fight/camera/camera_fixture.h"
#include "tools/animwriter.h"

namespace {

struct heard_sound {
  s32 id;
  f32 pan, volume;
  s32 frame;  // the camera's x when it was asked for: the frame posed last
};
std::vector<heard_sound> sounds;

}  // namespace

extern "C" hsl_sound_handle __wrap__Z15pan_vol_snd_reqiff(s32 id, f32 pan, f32 volume) {
  const rvobj* c = camera_object();
  sounds.push_back({id, pan, volume, c ? s32(std::lround(c->pos.x)) : -1});
  return 0;
}

namespace {

constexpr f32 kEps = 1e-3f;

// Eleven frames: the camera bone at rest, its root going from the origin to x = 10, one unit a
// frame; the camera then looks along -z (the half turn of the bone's axes).
const char* const kAlongX = R"(
frames 11
channel pos bone 0
  0 0 0 0
  10 10 0 0
)";
// Thirteen frames, the root one unit up a frame.
const char* const kUp = R"(
frames 13
channel pos bone 0
  0 0 0 0
  12 0 12 0
)";

class CameraAnimation : public CameraFixture {
 protected:
  void SetUp() override {
    CameraFixture::SetUp();
    if (HasFatalFailure()) return;
    sounds.clear();
    set_game_speed(1.0f);
    cam_ang_offset = cam_pos_offset = old_cam_ang_offset = old_cam_pos_offset = {0, 0, 0};
    g_game_info.flags[1] &= u8(~GI1_INTRO_DONE);
  }
  void TearDown() override {
    reset_game_speed();
    for (void* b : blocks_) free_mem(b);
    FighterCollisionTest::TearDown();
  }

  anim_script* load(const char* text) {
    AnimDesc desc;
    std::string errors;
    std::vector<u8> block;
    EXPECT_TRUE(anim_parse(text, "test", &desc, &errors)) << errors;
    EXPECT_TRUE(anim_write(desc, &block, &errors)) << errors;
    void* mem = get_mem(u32(block.size()));
    if (!mem) return nullptr;
    std::memcpy(mem, block.data(), block.size());
    blocks_.push_back(mem);
    EXPECT_TRUE(anim_block_load(mem, u32(block.size()), "test"));
    return static_cast<anim_script*>(mem);
  }

  // Plays the animation from the test (no waiting), returning to p_idle_camera.
  void run(anim_script* anim, const camera_event* events = nullptr) {
    camera_init_animation(anim, p_idle_camera);
    camera_set_anim_aux_data(events);
    camera_run_animation(0);
  }
  // The camera's x after each tick until the animation has ended (at most `limit` ticks).
  std::vector<s32> play(s32 limit = 40) {
    std::vector<s32> xs;
    for (s32 i = 0; i < limit && get_camera_proc()->entry.get() == &p_animate_camera_move; ++i) {
      rvproc_dispatch();
      xs.push_back(s32(std::lround(cam->pos.x)));
    }
    return xs;
  }

  std::vector<void*> blocks_;
};

// ---- Playing -----------------------------------------------------------------------------------

// Each tick poses the next frame and copies it into the camera; the camera looks along -z; the
// body returns to the one it was started from after frame 9 has shown (frame 10 plus a step lies
// beyond the last frame), with the camera object's integration flags back.
TEST_F(CameraAnimation, TheCameraFollowsTheBoneFrameByFrameAndReturns) {
  anim_script* anim = load(kAlongX);
  ASSERT_NE(anim, nullptr);
  const u8 motion = cam->motion;
  run(anim);
  rvobj* model = as_rvobj(item_check(&rec->camera_model));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->id, 0x900d);
  EXPECT_NE(find_in_rvlist(as_rvhdr(model), &cam->attachments), nullptr);  // dies with the camera
  EXPECT_NE(model->extra & RVOBJ_FIXED_SPEED, 0);
  rvproc_dispatch();
  EXPECT_EQ(cam->motion & (RVOBJ_ANG_SET | RVOBJ_ANG_VEL | RVOBJ_POS_SET | RVOBJ_POS_VEL), 0);
  EXPECT_NEAR(cam->pos.x, 0.0f, kEps);
  EXPECT_NEAR(camera_mat->at.z, -1.0f, kEps);
  EXPECT_NEAR(camera_mat->right.x, -1.0f, kEps);
  EXPECT_NEAR(std::cos(cam->ang.y), -1.0f, kEps);  // heading half a turn
  EXPECT_NEAR(cam->ang.x, 0.0f, kEps);
  EXPECT_EQ(play(), (std::vector<s32>{1, 2, 3, 4, 5, 6, 7, 8, 9, 9}));
  EXPECT_EQ(get_camera_proc()->entry.get(), &p_idle_camera);
  EXPECT_EQ(cam->motion, motion);
}

// Events at speeds 1 and 0.5: a hold at 3 keeps frame 3 one more tick, a sound at 5 is asked for
// with its pan (b) and volume (a) once the frame is beyond its time, a record of another kind is
// stepped over, and the end record stops the list. At half speed the times double (6 and 10).
TEST_F(CameraAnimation, EventsComeOneATickAtTheirTimesScaledByTheGameSpeed) {
  anim_script* anim = load(kAlongX);
  const camera_event events[] = {{CAMERA_EVENT_HOLD, 3.9f, 0, 0, 0},
                                 {CAMERA_EVENT_SOUND, 5.0f, 0x123, 0.7f, -0.5f},
                                 {9, 5.0f, 0, 0, 0},
                                 {CAMERA_EVENT_END, 0.0f, 0, 0, 0},
                                 {CAMERA_EVENT_SOUND, 0.0f, 0x456, 1, 0}};
  run(anim, events);
  rvproc_dispatch();
  // Frame 4 is beyond 3 (the time's whole part): held; the sound at frame 6; frame 7 steps over
  // the unknown kind, frame 8 reads the end.
  EXPECT_EQ(play(), (std::vector<s32>{1, 2, 3, 3, 5, 6, 7, 8, 9, 9}));
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].id, 0x123);
  EXPECT_EQ(sounds[0].pan, -0.5f);
  EXPECT_EQ(sounds[0].volume, 0.7f);
  EXPECT_EQ(sounds[0].frame, 5);  // asked for in the pass that poses frame 6
  EXPECT_EQ(rec->events, nullptr);

  sounds.clear();
  set_game_speed(0.5f);
  run(anim, events);
  rvproc_dispatch();
  // The hold's time 6: frame 7 is held. The sound's 10: the model ignores the game speed and
  // stops at frame 10 before any frame lies beyond 10.
  EXPECT_EQ(play(), (std::vector<s32>{1, 2, 3, 4, 5, 6, 6, 8, 9, 9}));
  EXPECT_TRUE(sounds.empty());
}

// At 50 Hz (game speed 1.2) the times shrink by 1/1.2 (the sound's 7 to 5.83) and the end test adds
// 1.2 a tick: frame 9 is the last one posed, frame 8 the last shown.
TEST_F(CameraAnimation, AtFiftyHertzEventTimesShrinkAndTheEndComesATickSooner) {
  anim_script* anim = load(kAlongX);
  const camera_event events[] = {{CAMERA_EVENT_SOUND, 7.0f, 7, 1, 0},
                                 {CAMERA_EVENT_END, 0.0f, 0, 0, 0}};
  set_game_speed(1.2f);
  run(anim, events);
  rvproc_dispatch();
  EXPECT_EQ(play(), (std::vector<s32>{1, 2, 3, 4, 5, 6, 7, 8, 8}));
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].frame, 5);
}

// A hold handled more than a frame after its time holds nothing: here it waits behind a sound of
// the same time, one event a tick.
TEST_F(CameraAnimation, ALateHoldHoldsNothing) {
  anim_script* anim = load(kAlongX);
  const camera_event events[] = {{CAMERA_EVENT_SOUND, 2.0f, 1, 1, 0},
                                 {CAMERA_EVENT_SOUND, 2.0f, 2, 1, 0},
                                 {CAMERA_EVENT_HOLD, 2.0f, 0, 0, 0},
                                 {CAMERA_EVENT_END, 0.0f, 0, 0, 0}};
  run(anim, events);
  rvproc_dispatch();
  EXPECT_EQ(play(), (std::vector<s32>{1, 2, 3, 4, 5, 6, 7, 8, 9, 9}));
  EXPECT_EQ(sounds.size(), 2u);
}

// The arena's and the adventure's script calls go to their services with the function number.
TEST_F(CameraAnimation, ScriptEventsCallTheArenaAndTheAdventure) {
  static std::vector<s32> arena, adventure;
  arena.clear();
  adventure.clear();
  camera_services.bgnd_script_function = [](s32 f) { arena.push_back(f); };
  camera_services.adventure_script_function = [](s32 f) { adventure.push_back(f); };
  const camera_event events[] = {{CAMERA_EVENT_ARENA_SCRIPT, 1.0f, 12, 0, 0},
                                 {CAMERA_EVENT_ADVENTURE_SCRIPT, 1.0f, 34, 0, 0},
                                 {CAMERA_EVENT_END, 0.0f, 0, 0, 0}};
  run(load(kAlongX), events);
  play();
  EXPECT_EQ(arena, std::vector<s32>{12});
  EXPECT_EQ(adventure, std::vector<s32>{34});
}

// The intro pause holds the first frame n ticks more, once: the pause is spent by the run.
TEST_F(CameraAnimation, AnIntroPauseHoldsTheFirstFrameOncePerRun) {
  anim_script* anim = load(kAlongX);
  camera_init_animation(anim, p_idle_camera);
  cam_set_intro_cam_pause_ticks(4.0f);
  camera_run_animation(0);
  EXPECT_EQ(play(8), (std::vector<s32>{0, 0, 0, 0, 0, 1, 2, 3}));
  EXPECT_EQ(rec->intro_pause, 0.0f);
  run(anim);
  EXPECT_EQ(play(3), (std::vector<s32>{0, 1, 2}));
}

// A second run keeps the model and its state and plays the new animation; the speed scales the
// animation's steps.
TEST_F(CameraAnimation, ASecondRunReusesTheModel) {
  run(load(kAlongX));
  play();
  rvhdr* model = item_check(&rec->camera_model);
  rvhdr* state = item_check(&rec->anim_record);
  ASSERT_NE(model, nullptr);
  ASSERT_NE(state, nullptr);
  camera_init_animation(load(kUp), p_idle_camera);
  cam_set_intro_cam_speed(2.0f);
  camera_run_animation(0);
  EXPECT_EQ(item_check(&rec->camera_model), model);
  EXPECT_EQ(item_check(&rec->anim_record), state);
  rvproc_dispatch();
  rvproc_dispatch();
  EXPECT_NEAR(cam->pos.y, 2.0f, kEps);
  EXPECT_NEAR(cam->pos.x, 0.0f, kEps);
}

// A ranged run plays only its frames.
TEST_F(CameraAnimation, ARangedRunPlaysFromItsStartToItsEnd) {
  camera_init_animation(load(kAlongX), p_idle_camera);
  camera_run_animation_start_end(0, 1, 3.0f, 6.0f);
  EXPECT_EQ(play(), (std::vector<s32>{3, 4, 5, 5}));
}

// The model dying (with whatever owned it) sends the body back at once.
TEST_F(CameraAnimation, WithoutItsModelTheBodyReturnsAtOnce) {
  run(load(kAlongX));
  rvproc_dispatch();
  item_destroy(&rec->camera_model);
  rvproc_dispatch();
  EXPECT_EQ(get_camera_proc()->entry.get(), &p_idle_camera);
}

// Without a camera process nothing runs and a waiting caller is not held.
TEST_F(CameraAnimation, WithoutACameraProcessNothingWaits) {
  rvhdr_destroy(&get_camera_proc()->hdr);
  camera_init_animation(load(kAlongX), nullptr);
  camera_run_animation(1);  // returns
  EXPECT_EQ(get_pdata_of_camera(), nullptr);
  EXPECT_EQ(get_intro_camera_path(), 0);
}

// ---- Mirror and parent -------------------------------------------------------------------------

// Plane 1 negates the up row's y, 2 the at row's z, 3 the right row's x; plane 0 after 1 leaves
// the flag set with the identity, any other plane sets it with the identity.
TEST_F(CameraAnimation, MirrorPlanes) {
  camera_init_animation(nullptr, nullptr);
  EXPECT_EQ(rec->flags & CAMERA_MIRROR_ANIMATION, 0);
  struct row {
    s32 plane;
    RVVECTOR diagonal;
  };
  for (const row& r : {row{1, {1, -1, 1}}, row{2, {1, 1, -1}}, row{3, {-1, 1, 1}},
                       row{7, {1, 1, 1}}, row{0, {1, 1, 1}}}) {
    camera_set_animation_mirror_plane(r.plane);
    EXPECT_EQ(rec->mirror_matrix.right.x, r.diagonal.x) << r.plane;
    EXPECT_EQ(rec->mirror_matrix.up.y, r.diagonal.y) << r.plane;
    EXPECT_EQ(rec->mirror_matrix.at.z, r.diagonal.z) << r.plane;
    EXPECT_NE(rec->flags & CAMERA_MIRROR_ANIMATION, 0) << r.plane;
  }
  camera_init_animation(nullptr, nullptr);
  camera_set_animation_mirror_plane(0);
  EXPECT_EQ(rec->flags & CAMERA_MIRROR_ANIMATION, 0);
}

// Mirrored through plane 3 the root's x runs the other way, and the right row's x, turned by the
// mirror, is turned back by the negation; with plane 0 after 1 the matrix is the identity but the
// camera's right row is still negated.
TEST_F(CameraAnimation, AMirroredAnimationRunsReflected) {
  anim_script* anim = load(kAlongX);
  camera_init_animation(anim, p_idle_camera);
  camera_set_animation_mirror_plane(3);
  camera_run_animation(0);
  EXPECT_EQ(play(4), (std::vector<s32>{0, -1, -2, -3}));
  EXPECT_NEAR(camera_mat->right.x, -1.0f, kEps);
  EXPECT_NEAR(camera_mat->at.z, -1.0f, kEps);

  camera_init_animation(anim, p_idle_camera);
  camera_set_animation_mirror_plane(1);
  camera_set_animation_mirror_plane(0);
  camera_run_animation(0);
  EXPECT_EQ(play(3), (std::vector<s32>{0, 1, 2}));
  EXPECT_NEAR(camera_mat->right.x, 1.0f, kEps);
  EXPECT_NEAR(camera_mat->at.z, -1.0f, kEps);
}

// The parent turns the path a quarter turn about y and moves it: frame 2's (2, 0, 0) lands at
// (0, 0, -2) + (5, 1, 0). Parent last or first, a yaw commutes with the bone at rest.
TEST_F(CameraAnimation, TheParentMatrixTurnsAndMovesThePath) {
  anim_script* anim = load(kAlongX);
  for (s32 first : {0, 1}) {
    camera_init_animation(anim, p_idle_camera);
    const RVVECTOR at = {5, 1, 0}, angles = {0, RV_HALF_PI, 0};
    camera_set_animation_parent_angle(&angles, first);
    camera_set_animation_parent_position(&at);
    EXPECT_EQ((rec->flags & CAMERA_PARENT_MATRIX) != 0, first == 1);
    camera_run_animation(0);
    play(3);
    EXPECT_NEAR(cam->pos.x, 5.0f, kEps) << first;
    EXPECT_NEAR(cam->pos.y, 1.0f, kEps) << first;
    EXPECT_NEAR(cam->pos.z, -2.0f, kEps) << first;
    // The camera's at (-z at rest) turned a quarter: -x.
    EXPECT_NEAR(camera_mat->at.x, -1.0f, kEps) << first;
  }
}

// The shake's offsets turn the animated camera on top of its pose, about the world's axes: a pitch
// offset of 0.2 tilts the camera looking along -z up by 0.2.
TEST_F(CameraAnimation, OffsetsTurnTheAnimatedCamera) {
  run(load(kAlongX));
  cam_ang_offset = {0.2f, 0, 0};
  rvproc_dispatch();
  EXPECT_NEAR(cam->ang.x, -0.2f, kEps);
  EXPECT_EQ(old_cam_ang_offset.x, 0.2f);
  cam_ang_offset = {0, 0, 0};
}

// ---- The intro's ends --------------------------------------------------------------------------

// The animated intro's end: intro done, follow mode, the destination where the camera stopped.
TEST_F(CameraAnimation, TheAnimatedIntroEndsWhereTheCameraStopped) {
  camera_mode = 0;
  force_midpoint_calculation_update = 1;
  camera_init_animation(load(kAlongX), p_animated_intro_done);
  camera_run_animation(0);
  play();
  rvproc_dispatch();
  EXPECT_EQ(get_camera_proc()->entry.get(), &p_animated_intro_done);
  EXPECT_EQ(intro_done(), 1);
  EXPECT_EQ(camera_mode, 1);
  EXPECT_EQ(force_midpoint_calculation_update, 0);
  EXPECT_NEAR(rec->destination.x, 9.0f, kEps);
  EXPECT_NEAR(rec->target_angles.y, cam->ang.y, kEps);
  EXPECT_EQ(rec->flags & CAMERA_AT_DESTINATION, 0);
  EXPECT_EQ(SERVICE(cmd_camera_services, p_animated_intro_done), &p_animated_intro_done);
}

// Skipping: fighters 2 apart on x put the camera at the play position (0, 1.55 + ground, -2.6),
// aimed at their middle 3 tan 0.1 below 1.55.
TEST_F(CameraAnimation, SkippingTheIntroPutsTheCameraAtThePlayPosition) {
  obj[0]->pos = {1, 0, 0};
  obj[1]->pos = {-1, 0, 0};
  cam->ground_y = 0.25f;
  skip_camera_intro();
  EXPECT_NEAR(cam->pos.x, 0.0f, kEps);
  EXPECT_NEAR(cam->pos.z, -2.6f, kEps);
  EXPECT_NEAR(cam->pos.y, 1.8f, kEps);
  const f32 drop = cam->pos.y - (1.8f - 3.0f * std::tan(0.1f));
  EXPECT_NEAR(cam->ang.x, std::atan2(drop, 2.6f), kEps);  // pitch down toward them
  EXPECT_NEAR(std::cos(cam->ang.y), 1.0f, kEps);          // looking along +z
  EXPECT_EQ(intro_done(), 1);
  EXPECT_EQ(camera_mode, 1);
  EXPECT_EQ(force_midpoint_calculation_update, 1);
}

// Freezing keeps the pose: the camera object no longer integrates its velocities.
TEST_F(CameraAnimation, AFrozenCameraStaysPut) {
  const RVVECTOR v = {1, 0, 0};
  set_camera_velocity(&v);
  xfer_camera(p_animate_and_freeze, 0);
  rvproc_dispatch();  // the object's own step may still move it this tick
  const RVVECTOR before = cam->pos;
  rvproc_dispatch();
  rvproc_dispatch();
  EXPECT_EQ(cam->motion, 0);
  EXPECT_EQ(cam->pos.x, before.x);
}

// ---- The intro of round one --------------------------------------------------------------------

// The round loop's process runs the intro and goes on once it has played.
s32 intro_finished = 0;
f32 p_intro_runner() {
  play_fight_intro();
  intro_finished = 1;
  for (;;) rvproc_sleep(1000.0f);
}

class FightIntro : public CameraAnimation {
 protected:
  static inline anim_script* intro = nullptr;
  static inline std::vector<const char*> calls;
  static inline s32 path_in_setup = -1, path_at_end = -1;
  static inline const camera_event kEvents[] = {{CAMERA_EVENT_SOUND, 1.0f, 0x99, 1, 0},
                                                {CAMERA_EVENT_END, 0.0f, 0, 0, 0}};

  void SetUp() override {
    CameraAnimation::SetUp();
    intro = load(kAlongX);
    calls.clear();
    intro_finished = 0;
    camera_services.bgnd_intro_camera_animation = [] { return intro; };
    // The arena's set-up gives a pause and events; they must reach the animation.
    camera_services.bgnd_anim_camera_setup = [] {
      calls.push_back("setup");
      path_in_setup = get_intro_camera_path();
      cam_set_intro_cam_pause_ticks(2.0f);
      camera_set_anim_aux_data(kEvents);
    };
    camera_services.bgnd_anim_camera_ended = [] {
      calls.push_back("ended");
      path_at_end = get_intro_camera_path();
    };
    turn_camera_off();
    _create_rvproc_generic_bigstack(0x7E01, 31, p_intro_runner, 0, nullptr);
  }
  // Frames until the runner has finished (at most `limit`); the ticks it took.
  s32 run_intro(s32 limit = 200) {
    s32 ticks = 0;
    while (!intro_finished && ticks < limit) {
      rvproc_dispatch();
      ++ticks;
    }
    return ticks;
  }
};

TEST_F(FightIntro, TheArenasIntroPlaysBetweenItsScriptsAndEndsTheIntro) {
  const s32 ticks = run_intro();
  ASSERT_EQ(intro_finished, 1);
  EXPECT_EQ(calls, (std::vector<const char*>{"setup", "ended"}));
  EXPECT_EQ(path_in_setup, 1);
  EXPECT_EQ(path_at_end, 1);
  EXPECT_EQ(get_intro_camera_path(), 0);
  EXPECT_EQ(get_camera_proc()->entry.get(), &p_animated_intro_done);
  EXPECT_EQ(intro_done(), 1);
  EXPECT_NE(RwCameraGetWorld(Camera), nullptr);  // turned on
  ASSERT_EQ(sounds.size(), 1u);                  // the set-up's events played
  EXPECT_EQ(sounds[0].id, 0x99);
  // Eleven ticks of animation and two of pause, give or take the runner's place in the tick.
  EXPECT_GE(ticks, 12);
  EXPECT_LE(ticks, 15);
}

TEST_F(FightIntro, InPracticeAndWithoutAnAnimationTheIntroIsSkipped) {
  obj[0]->pos = {1, 0, 0};
  obj[1]->pos = {-1, 0, 0};
  set_mode_of_play(MODE_OF_PLAY_PRACTICE);
  run_intro();
  ASSERT_EQ(intro_finished, 1);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(intro_done(), 1);
  EXPECT_NEAR(cam->pos.z, -2.6f, kEps);
  EXPECT_NE(RwCameraGetWorld(Camera), nullptr);
  EXPECT_NE(get_camera_proc()->entry.get(), &p_animate_camera_move);
  set_mode_of_play(MODE_OF_PLAY_ARCADE);

  intro = nullptr;
  g_game_info.flags[1] &= u8(~GI1_INTRO_DONE);
  intro_finished = 0;
  _create_rvproc_generic_bigstack(0x7E01, 31, p_intro_runner, 0, nullptr);
  run_intro();
  EXPECT_EQ(intro_finished, 1);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(intro_done(), 1);
}

}  // namespace
