// stage_solids_test.cpp -- the sample stage's low wall and pillar, made solid by the stage's
// collision item: fighters walking into them are stopped at their faces, the block of id 0 lets
// them through, and the collision drawing shows them with the fighters' spheres, against a
// reference picture.

#include <gtest/gtest.h>

#include <cmath>

#include "fight/collision/collision.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "fight/neighbours/neighbours.h"
#include "kernel/proc/rv_proc.h"
#include "scene/twod/twod.h"
#include "tests/fight/collision/list_members.h"
#include "tests/game_started.h"
#include "tests/platform/sdl/gx_test_util.h"

namespace {

constexpr u32 kWidth = 640, kHeight = 480, kScale = 4;

// The solids as the stage's collision text places them.
constexpr f32 kWallFace = -7.6f;                   // the wall's side toward the floor's middle
constexpr RVVECTOR kPillar = {2.5f, 0.0f, -7.6f};  // the pillar's base
constexpr f32 kPillarRadius = 0.35f;
constexpr f32 kFighterRadius = 0.3f;  // of the cylinder a fighter is pushed out with

class StageSolids : public GameOnSampleDisc {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_);
    ASSERT_TRUE(sample_stage_enter(2, false));
    stop_uv_scroll_process();
    stop_ani_texture_control();
    // Fighter records with collision records on the sample fighters, as fighter creation
    // makes them.
    for (s32 n = 0; n < 2; ++n) {
      sample_fighter* f = sample_fighter_of(n);
      ASSERT_TRUE(f);
      rvpdata_plyr* record = get_rvpdata_plyr();
      ASSERT_TRUE(record);
      plyr_info_struct& info = g_game_info.players[n];
      record->plyr_info = &info;
      item_set(&record->obj, as_rvhdr(f->obj));
      info.pdata = record;
      info.obj = f->obj;
      init_player_collision(&info);
      ASSERT_TRUE(info.collision);
    }
  }
  void TearDown() override {
    set_collision_render_state(0);
    for (plyr_info_struct& info : g_game_info.players) {
      term_player_collision(&info);  // before the mode switch renews the heap it came from
      info.pdata = nullptr;
    }
    gamelogic_jump(JUMP_FIGHT, p_idle);  // the stage, its processes and the records go
  }

  // Puts player 1 at (x, z), his last position there too, and walks him `ticks` ticks toward -z,
  // 0.05 a tick; his position at the end.
  static RVVECTOR walk(f32 x, f32 z, s32 ticks) {
    rvobj* obj = sample_fighter_of(0)->obj;
    obj->pos = {x, 0.0f, z};
    set_constrain_last_pos(0, &obj->pos);
    for (s32 i = 0; i < ticks; ++i) {
      obj->pos.z -= 0.05f;
      game_frame_logic();
    }
    return obj->pos;
  }
};

TEST_F(StageSolids, TheStageCollisionItemMakesTheWallAndThePillar) {
  // The id-0 block makes an obstacle with nothing in it; the far pillar's shaft (70) stands at the
  // end of the fighting line, the crate (90) on the lower floor, and the arena's load routine adds
  // the ledge's danger zone (256).
  const std::vector<obstacle*> obstacles = members<obstacle>(&constrain_info.obstacles);
  ASSERT_EQ(obstacles.size(), 5u);
  const auto by_id = [&](u32 id) -> obstacle* {
    for (obstacle* o : obstacles)
      if (o->id == id) return o;
    return nullptr;
  };
  for (u32 id : {0u, 61u, 70u, 90u, 256u}) ASSERT_NE(by_id(id), nullptr) << id;
  EXPECT_EQ(members<collision_obj>(&by_id(0)->objects).size(), 0u);
  EXPECT_EQ(members<collision_obj>(&by_id(90)->objects).size(), 1u);
  const std::vector<collision_obj*> solids = members<collision_obj>(&by_id(61)->objects);
  ASSERT_EQ(solids.size(), 2u);
  EXPECT_EQ(col_kind(&solids[0]->shape), COL_CYLINDER);
  EXPECT_EQ(col_kind(&solids[1]->shape), COL_BOX);
}

TEST_F(StageSolids, AFighterCannotWalkThroughTheWallOrThePillar) {
  // Three metres toward -z from z = -6: into the wall, into the pillar, and over the block of
  // id 0 (x -3 to -2, z -7 to -6), which stops nothing.
  const RVVECTOR at_wall = walk(0.0f, -6.0f, 60);
  EXPECT_NEAR(at_wall.z, kWallFace + kFighterRadius, 0.02f);
  EXPECT_NEAR(at_wall.x, 0.0f, 1e-3f);

  const RVVECTOR at_pillar = walk(kPillar.x, -6.0f, 60);
  EXPECT_GE(std::hypot(at_pillar.x - kPillar.x, at_pillar.z - kPillar.z),
            kPillarRadius + kFighterRadius - 1e-3f);
  EXPECT_GT(at_pillar.z, kPillar.z) << "still on the near side";

  const RVVECTOR past_block = walk(-2.5f, -5.5f, 60);
  EXPECT_NEAR(past_block.z, -8.5f, 1e-3f);
}

// The collision drawing with the two fighters before the wall, the camera framing them from the
// middle of the floor: the wall's box behind them and the pillar's cylinder beside them (blue),
// the pillar's camera danger zone round it (green: not triggered), the fighters' body spheres
// (yellow), limb spheres (blue) and body cylinders (green).
TEST_F(StageSolids, TheCollisionDrawingShowsTheSolidsAndTheFighters) {
  sample_fighter_of(0)->obj->pos = {1.0f, 0.0f, -6.2f};
  sample_fighter_of(1)->obj->pos = {-0.4f, 0.0f, -6.2f};
  set_constrain_last_pos(0, &sample_fighter_of(0)->obj->pos);
  set_constrain_last_pos(1, &sample_fighter_of(1)->obj->pos);
  set_collision_render_state(1);
  for (s32 i = 0; i < 240; ++i) game_frame_logic();
  for (s32 i = 0; i < 3; ++i) game_frame();
  gxtest::expect_ref("stage_collision_drawing", gxtest::read_scaled(0, 0, kWidth, kHeight, kScale),
                     kWidth / kScale, kHeight / kScale, 8);
}

}  // namespace
