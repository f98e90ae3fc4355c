// fighter_collision_fixture.h -- two fighters (records and bare objects) standing in a fresh fight
// mode, an empty obstacle list, and the arena callback's calls recorded, for the tests of the
// fighters' steps against the obstacles and of the fighting line.
#pragma once

#include <vector>

#include "fight/collision/collision.h"
#include "tests/fight/fighter/fighter_fixture.h"

struct heard_event {
  u32 id;
  u32 type;
  RVVECTOR direction;
  rvpdata_plyr* fighter;
  u8 flags;
};

class FighterCollisionTest : public FighterTest {
 protected:
  void SetUp() override {
    FighterTest::SetUp();
    for (s32 n = 0; n < 2; ++n) {
      plyr_info_struct& info = g_game_info.players[n];
      record[n] = get_rvpdata_plyr();
      ASSERT_NE(record[n], nullptr);
      obj[n] = get_rvobj_frame(RVOBJ_ID_PLAYER_1 + n, nullptr);
      ASSERT_NE(obj[n], nullptr);
      record[n]->plyr_info = &info;
      item_set(&record[n]->obj, as_rvhdr(obj[n]));
      info.pdata = record[n];
      info.obj = obj[n];
    }
    initialize_bgnd_collisions(nullptr);
    heard.clear();
    answer = 0;
    destroy_id = 0;
  }
  void TearDown() override { terminate_bgnd_collisions(); }

  // The arena's callback: records the event and gives `answer` (1 for the obstacle of id
  // `destroy_id` when that is set).
  static s32 arena_callback(obstacle_event* e) {
    heard.push_back({e->id, e->type, *e->direction, e->fighter, e->flags});
    return destroy_id ? e->id == destroy_id : answer;
  }

  // A wall blocking from -x at x = 1 (or from -z at z = 1), far wider and taller than a fighter.
  static obstacle* wall_x(u32 id) {
    return add_quad(id, {1, -5, -5}, {1, -5, 5}, {1, 5, 5}, {1, 5, -5});
  }
  static obstacle* wall_z(u32 id) {
    return add_quad(id, {-5, -5, 1}, {-5, 5, 1}, {5, 5, 1}, {5, -5, 1});
  }
  static obstacle* add_quad(u32 id, RVVECTOR c0, RVVECTOR c1, RVVECTOR c2, RVVECTOR c3) {
    col_shape s{};
    s.kind = COL_QUAD;
    s.quad.corner[0].p = c0;
    s.quad.corner[1].p = c1;
    s.quad.corner[2].p = c2;
    s.quad.corner[3].p = c3;
    return add_shape_to_background_obstacle_list(&s, id);
  }
  static obstacle* add_cylinder(u32 id, RVVECTOR base, f32 radius, f32 height) {
    col_shape s{};
    build_col_shape_vertical_cylinder(&s, &base, radius, height);
    return add_shape_to_background_obstacle_list(&s, id);
  }

  rvpdata_plyr* record[2] = {};
  rvobj* obj[2] = {};
  static inline std::vector<heard_event> heard;
  static inline s32 answer = 0;
  static inline u32 destroy_id = 0;
};
