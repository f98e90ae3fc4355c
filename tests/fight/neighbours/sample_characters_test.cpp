// sample_characters_test.cpp -- the fight that `make run` starts from the main menu, on the sample
// disc: the select screen's stand-in loads characters 0 and 2 behind the load screen, then both
// stand in their stance at the stage's start positions, against a reference picture; and the
// sample fighter's skeleton as the fight and combat code number its bones.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iterator>
#include <utility>

#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "kernel/math/mtrand2.h"
#include "kernel/math/rv_math.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/sdl/ax.h"
#include "scene/anim/rv_anim.h"
#include "scene/art/art.h"
#include "scene/morph/morph.h"
#include "scene/twod/twod.h"
#include "tests/game_started.h"
#include "tests/platform/sdl/gx_test_util.h"

namespace {

constexpr u32 kWidth = 640, kHeight = 480, kScale = 4;
constexpr u32 kRoundSeed = 1;

// The skeleton's sides: the left bones of the model lie on +x, their mirrored bones on -x.
constexpr s32 kLeft[] = {1, 4, 7, 10, 12, 15, 18, 20, 22, 24};
constexpr s32 kRight[] = {2, 5, 8, 11, 14, 17, 19, 21, 23, 25};
constexpr s32 kMiddle[] = {0, 3, 6, 9, 13, 16};

class SampleCharacters : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ai_host_set_device(AI_HOST_DEVICE_FILE, nullptr);  // audio frames run when a test asks
    started_ = start_game_on_sample_disc();
    if (!started_) return;
    // The fight as the program starts it, until its round runs; the load screen seen on the way.
    gamelogic_jump(JUMP_SELECT, standin_sample_fight);
    // The loads run on the drive's thread: frames until the round runs, for 60 seconds at most.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(g_game_info.flags[0] & GI0_FIGHTING) && std::chrono::steady_clock::now() < deadline) {
      game_frame_logic();
      load_screen_seen_ = load_screen_seen_ || find_rvproc_pid(PID_LOAD_SCREEN);
    }
    // The computer's choices from the round's start on repeat from run to run, whatever the
    // loads drew before.
    sgenrand(kRoundSeed);
  }
  void SetUp() override {
    ASSERT_TRUE(started_);
    ASSERT_TRUE(g_game_info.flags[0] & GI0_FIGHTING) << "the round never started";
  }
  static plyr_info_struct& info(s32 n) { return g_game_info.players[n]; }
  static rvpdata_anim* main_anim(s32 n) {
    rvproc* p = reinterpret_cast<rvproc*>(item_check(&info(n).pdata->anim_proc));
    return p ? reinterpret_cast<rvpdata_anim*>(pdata_of_proc(p)) : nullptr;
  }

  static inline bool started_ = false, load_screen_seen_ = false;
};

TEST_F(SampleCharacters, BothCharactersAreMadeFromTheirBundleBehindTheLoadScreen) {
  EXPECT_TRUE(load_screen_seen_);
  EXPECT_EQ(find_rvproc_pid(PID_LOAD_SCREEN), nullptr);  // closed once the fight was loaded
  const struct {
    s32 character;
    const char* script;
    s32 control_state;
  } expected[] = {{0, "fighter_0.rvb", PLYR_CONTROL_HUMAN},
                  {2, "fighter_2.rvb", PLYR_CONTROL_COMPUTER}};
  for (s32 n : {0, 1}) {
    SCOPED_TRACE(n);
    const rvpdata_plyr* record = info(n).pdata;
    ASSERT_NE(record, nullptr);
    ASSERT_NE(info(n).obj, nullptr);
    EXPECT_EQ(record->character, expected[n].character);
    EXPECT_EQ(info(n).control_state, expected[n].control_state);
    ASSERT_NE(record->script, nullptr);
    EXPECT_STREQ(record->script->name, expected[n].script);
    // The double that casts the shadow, the facial damage's five frames (the unhurt one and four
    // more bruised), the head icon.
    EXPECT_NE(item_check(&record->reflection_double), nullptr);
    auto* damage = reinterpret_cast<ani_texture_control*>(
        first_rvhdr(&const_cast<rvpdata_plyr*>(record)->anim_textures));
    ASSERT_NE(damage, nullptr);
    EXPECT_EQ(get_ani_texture_numframes(damage), 5);
    EXPECT_NE(get_artid_of_named_item_in_slot(PLAYER_SHARED_SLOT[n], "LILHEAD"), 0u);
    // The style with its table and stance; the character's own animations.
    ASSERT_NE(record->styles[0], nullptr);
    ASSERT_NE(record->styles[0]->style_table.get(), nullptr);
    EXPECT_NE(record->styles[0]->anims[0].get(), nullptr);
    EXPECT_NE(record->anims[0].get(), nullptr);
  }
}

// The height of the lowest sole of a fighter: the points of his ground table on his feet.
f32 lowest_sole(const rvobj* obj) {
  f32 lowest = 1000.0f;
  for (const ground_coll_row* row = obj->ground_colls; row && row->bone >= 0; ++row) {
    RVVECTOR p;
    get_bone_offset_world_pos(obj, row->bone, &row->offset, &p);
    lowest = std::min(lowest, p.y - row->radius);
  }
  return lowest;
}

TEST_F(SampleCharacters, BothStandInTheirStanceAtTheStartPositions) {
  const RVVECTOR start[2] = {{1.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}};
  const f32 heading[2] = {-RV_PI * 0.5f, RV_PI * 0.5f};
  // Grounded on his soles: the stance's sway, which the root motion gives the object, neither
  // lifts him off the floor nor sinks him into it, tick after tick (grounding follows the pose a
  // tick later: half a millimetre of sway). The computer's fighter may start to step meanwhile,
  // which the grounding follows as closely.
  for (s32 tick = 0; tick < 40; ++tick) {
    game_frame_logic();
    for (s32 n : {0, 1}) {
      const rvobj* obj = info(n).obj;
      ASSERT_NE(obj->ground_colls.get(), nullptr) << n;
      ASSERT_NEAR(lowest_sole(obj), g_game_info.bgnd.ground_height, n == 0 ? 1e-3f : 5e-3f)
          << "player " << n + 1 << ", tick " << tick;
    }
  }
  for (s32 n : {0, 1}) {
    SCOPED_TRACE(n);
    const rvobj* obj = info(n).obj;
    EXPECT_NEAR(obj->pos.x, start[n].x, 1e-3f);
    EXPECT_NEAR(obj->pos.z, start[n].z, 1e-3f);
    EXPECT_NEAR(std::remainder(obj->ang.y - heading[n], 2.0f * RV_PI), 0.0f, 1e-3f);
    EXPECT_FALSE(obj->frame_flags & RVOBJ_HIDDEN);
    rvpdata_anim* anim = main_anim(n);
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->cur.anim.get(), info(n).pdata->styles[0]->anims[0].get());
  }
  // The lower half of the frame, the fighters on the floor: the banner and the lamp above them
  // move from the stage's set-up, a number of frames before the round that the loads decide. The
  // camera closes in on the fighters in their stance until it stands still; the picture is taken
  // then, for the frames it takes depend on where the loads left it.
  const rvobj* camera = camera_object();
  ASSERT_NE(camera, nullptr);
  // Still in place and in its angles: it turns toward the fighters a while after it stops.
  RVVECTOR last = camera->pos, last_ang = camera->ang;
  for (s32 i = 0, still = 0; i < 900 && still < 10; ++i) {
    game_frame();
    const bool moved = camera->pos.x != last.x || camera->pos.y != last.y ||
                       camera->pos.z != last.z || camera->ang.x != last_ang.x ||
                       camera->ang.y != last_ang.y || camera->ang.z != last_ang.z;
    still = moved ? 0 : still + 1;
    last = camera->pos;
    last_ang = camera->ang;
  }
  gxtest::expect_ref("sample_characters_in_stance",
                     gxtest::read_scaled(0, kHeight / 2, kWidth, kHeight / 2, kScale),
                     kWidth / kScale, kHeight / 2 / kScale, 8);
  // Player 1, character 0, with his spear in his hand, lit as he is: the left half of the same
  // frame from below the moving banner (his head) to his knees, at half size.
  gxtest::expect_ref("sample_character_0_holds_the_spear",
                     gxtest::read_scaled(0, 128, kWidth / 2, 272, 2), kWidth / 4, 136, 8);
  // The life bars the round slid in across the top, each read where its body is opaque, so the
  // moving stage behind them does not show.
  constexpr u32 kBarY = 44, kBarH = 20, kBarW = 256;
  for (const auto& [name, x] : {std::pair{"life_bar_player_1", 24u}, {"life_bar_player_2", 360u}})
    gxtest::expect_ref(name, gxtest::read_scaled(x, kBarY, kBarW, kBarH, kScale), kBarW / kScale,
                       kBarH / kScale, 8);
}

// Character 0's spear, loaded by his start-up function from its description, lies in his right
// hand's grip (bone 25, or the bone that mirrors it while he is mirrored): each tick its matrix
// takes the grip's turn, and its grip point, half its shaft ahead of its origin, sits on the grip
// bone; it is lit by his lights.
TEST_F(SampleCharacters, CharacterZeroHoldsHisSpearInHisRightGripLitLikeHim) {
  rvpdata_plyr* record = info(0).pdata;
  rvobj* body = info(0).obj;
  rvobj* spear = as_rvobj(item_check(&record->aux_weapon));
  ASSERT_NE(spear, nullptr);
  EXPECT_FALSE(spear->frame_flags & RVOBJ_HIDDEN);
  EXPECT_NE(body->light_flags, 0u);
  EXPECT_EQ(spear->light_flags, body->light_flags);
  auto* m = reinterpret_cast<bone_matcher*>(item_check(&record->aux_matcher));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->parent_bone, 25);
  for (s32 tick = 0; tick < 30; ++tick) {
    game_frame_logic();
    // The grip as the matcher read it this tick: the bone that mirrors 25 while he is mirrored.
    const s32 grip = (body->frame_flags & RVOBJ_FLIPPED) && body->flip_bones
                         ? flip_bone(body->flip_bones, 25)
                         : 25;
    const rvbone* bone = obj_bone(body, grip);
    ASSERT_NE(bone, nullptr);
    const RVVECTOR offset = {0.0f, 0.0f, 0.5f};
    RVVECTOR held;
    get_bone_offset_world_pos(body, grip, &offset, &held);
    SCOPED_TRACE(tick);
    EXPECT_NEAR(spear->matrix->pos.x, held.x, 0.02f);
    EXPECT_NEAR(spear->matrix->pos.y, held.y, 0.02f);
    EXPECT_NEAR(spear->matrix->pos.z, held.z, 0.02f);
    EXPECT_NEAR(v3_dot_v3(&spear->matrix->at, &bone->world.at), 1.0f, 0.01f);
    EXPECT_GT(held.y, 0.5f);  // in his hand, not at his feet
  }
}

// The shared animations at their numbers: the sample fighter's three at 0 to 2, the reactions' hit
// (25 frames) at 3, the dash back (21 frames) at 8, the jumps toward (41 frames) and away (37) at
// 120 and 121, each ending in its landing, the roll-ups (41 frames each) at 122, 124 to 127 and
// 146 between the get-ups from the face (31 frames) at 145 and from sitting (31) at 147; the
// numbers between are empty.
TEST_F(SampleCharacters, TheSharedTableHoldsTheJumpsAtTheirNumbers) {
  const struct {
    s32 index;
    u32 frames;  // 0: empty
  } cases[] = {{0, 61},   {1, 33},  {2, 25},   {3, 25},   {4, 0},    {7, 0},   {8, 21},
               {9, 0},    {119, 0}, {120, 41}, {121, 37}, {122, 41}, {123, 0}, {124, 41},
               {127, 41}, {128, 0}, {145, 31}, {146, 41}, {147, 31}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    const anim_script* anim = shared_ani[c.index].get();
    if (c.frames == 0) {
      EXPECT_EQ(anim, nullptr);
      continue;
    }
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->index, c.index);
    EXPECT_EQ(anim->frame_count, c.frames);
  }
}

// The skeleton's numbered bones in the model's rest pose: the left bones on +x, each mirrored
// bone at the same place on -x, the middle ones on x = 0; every one of them is there.
TEST_F(SampleCharacters, TheNumberedBonesAreTheLeftRightAndMiddleOfTheBody) {
  constexpr s32 kObjectId = 0x7F20;  // a pid no part of the game uses
  rvobj* obj = load_named_model_from_slot(PLAYER_CHAR_SLOT[0], "COSTUME", kObjectId, 0);
  ASSERT_NE(obj, nullptr);
  ASSERT_TRUE(build_bones_tbl(obj, sample_fighter_bones));
  update_bone_hierarchy(obj);
  const auto at = [&](s32 bone) {
    RVVECTOR p = {};
    EXPECT_NE(obj_bone(obj, bone), nullptr) << bone;
    if (obj_bone(obj, bone)) get_bone_world_pos(obj, bone, &p);
    return p;
  };
  for (size_t i = 0; i < std::size(kLeft); ++i) {
    SCOPED_TRACE(kLeft[i]);
    const RVVECTOR left = at(kLeft[i]), right = at(kRight[i]);
    EXPECT_GT(left.x, 0.01f);
    EXPECT_NEAR(right.x, -left.x, 1e-4f);
    EXPECT_NEAR(right.y, left.y, 1e-4f);
    EXPECT_NEAR(right.z, left.z, 1e-4f);
  }
  for (s32 bone : kMiddle) EXPECT_NEAR(at(bone).x, 0.0f, 1e-4f) << bone;
  destroy_rvobj(obj);
}

}  // namespace
