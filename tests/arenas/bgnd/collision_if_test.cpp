// collision_if_test.cpp -- the arena's answer to fighters meeting its obstacles, in the program
// started on the sample disc with two bare fighters: monitors and their presets fed events by hand
// and by the fighters' real steps, the gates, the collision record's queries, the current
// reaction, danger zones, timers, act-at-time, script processes and the displayed items. The
// routines are those of an arena script assembled in the test; they leave marks in a C table.

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "arenas/bgnd/bgnd.h"
#include "combat/states/states.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/obj/rv_obj.h"
#include "tests/fight/collision/fighter_collision_fixture.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

namespace {

constexpr f32 kEps = 1e-4f;
constexpr int kScriptSlot = BGND_SCRIPT_SLOT;

alignas(8) u32 trace[32];  // the routines' marks: the count, then the marks in order

// Arena script routines; `mark` appends its argument to the trace.
std::string arena_script(bool prison_table) {
  std::string s = R"(
import trace
function mark
  ldtab r1, trace
  ld r5, 0
  ldcol r4, r1, r5, 0, 4, 4
  mov r6, r4
  ld r7, 4
  mul r6, r7
  add r6, r1
  add r6, r7
  ldv r8, v3
  stm r6, r8, 4
  ld r7, 1
  add r4, r7
  stm r1, r4, 4
end
function on_touch
  call mark, 1
  _bgnd_collison_if_set_info
end
function destroy_it
  call mark, 2
  _bgnd_collison_if_set_return_result 1
end
function zone_hit
  call mark, 3
  _bgnd_collison_if_set_info
  _bgnd_collision_if_rx_override 232
end
function rx_seen
  call mark, 4
end
function timer_fn
  call mark, 5
end
function act_fn
  call mark, 6
end
function sleeper
  call mark, 7
  _script_sleep 2
  call mark, 8
end
)";
  // Tables 2 to 110 (the import is table 1): the prison grab's row is table 110's first.
  for (int t = 2; t <= 110; ++t) {
    const bool last = t == 110;
    if (last && prison_table)
      s += "table t110 int int int int int\n  row 1, 2, 3, 4, 5\nend\n";
    else if (last)
      s += "table t110 int int\n  row 1, 2\nend\n";
    else
      s += "table t" + std::to_string(t) + " int\n  row " + std::to_string(t) + "\nend\n";
  }
  return s;
}

class ArenaCollision : public FighterCollisionTest {
 protected:
  void SetUp() override {
    FighterCollisionTest::SetUp();
    static bool registered = register_c_table("trace", trace);
    ASSERT_TRUE(registered);
    load(true);
    for (s32 n = 0; n < 2; ++n) {
      record[n]->his_pdata = record[1 - n];
      record[n]->his_obj = obj[1 - n];
      record[n]->plyr_num = n;
      record[n]->bgnd_reaction_override = -1;
      g_game_info.players[n].plyr_num = n;
    }
    obj[0]->pos = {0, 0, 0};
    obj[1]->pos = {3, 0, 4};
    bg_ = get_rvobj_frame(BGND_OBJECT_ID, nullptr);
    ASSERT_NE(bg_, nullptr);
    g_game_info.bgnd.bgnd_obj = bg_;
    g_game_info.bgnd.bgnd_row = 0;
    g_game_info.bgnd.ground_height = 0.0f;
    g_game_info.flags[0] |= GI0_FIGHTING;
    destroy_background_extras();
    bgnd_collison_if_to_scripts_activate();
  }
  void TearDown() override {
    destroy_background_extras();
    g_game_info.bgnd.bgnd_script = nullptr;
    g_game_info.bgnd.bgnd_obj = nullptr;
    FighterCollisionTest::TearDown();
  }
  void load(bool prison_table) {
    // The script's 110 tables outgrow the fixture's buffers: a larger one in static data.
    alignas(32) static u8 buffer[128 * 1024];
    const std::vector<u8> image = assemble_or_fail(arena_script(prison_table));
    ASSERT_LE(image.size(), sizeof buffer);
    std::memcpy(buffer, image.data(), image.size());
    script_ = cmdscript_load_buffer(kScriptSlot, "arena_test.rvb", nullptr, buffer,
                                    u32(image.size()), (u32(image.size()) + 2047) & ~2047u, false);
    ASSERT_NE(script_, nullptr);
    g_game_info.bgnd.bgnd_script = script_;
    trace[0] = 0;
  }
  u32 f(const char* name) { return u32(fn(script_, name)); }
  static std::vector<u32> marks() { return {trace + 1, trace + 1 + trace[0]}; }

  s32 event(u32 id, rvpdata_plyr* who, bool push, RVVECTOR dir = {1, 0, 0}) {
    dir_ = dir;
    obstacle_event e = {id, u32(get_obstacle_type_from_id(id)), &dir_, who,
                        u8(push ? OBSTACLE_EVENT_TOUCH : 0)};
    return bgnd_collision_to_script_interface(&e);
  }
  // Player 1 walks from P by M against the obstacles.
  RVVECTOR walk(RVVECTOR p, RVVECTOR m) {
    RVVECTOR x = {p.x + m.x, p.y + m.y, p.z + m.z};
    repel_against_obstacle_list(&g_game_info.players[0], &p, &m, &x, &constrain_info);
    return x;
  }
  static void ticks(int n) {
    for (int i = 0; i < n; ++i) rvproc_dispatch();
  }

  cmo* script_ = nullptr;
  rvobj* bg_ = nullptr;
  RVVECTOR dir_ = {};
};

// ---- Monitors ----------------------------------------------------------------------------------

TEST_F(ArenaCollision, PresetsChooseEventsStatesAndTheReportedFighter) {
  bgnd_collision_if_monitor_col_as(0, 21, f("on_touch"), 0);
  EXPECT_EQ(event(21, record[0], false), 0);  // a strike: preset 0 hears pushes only
  EXPECT_TRUE(marks().empty());
  EXPECT_EQ(event(21, record[0], true), 0);
  EXPECT_EQ(marks(), (std::vector<u32>{1}));
  EXPECT_EQ(g_game_info.bgnd.collision_info.collider_obj.get(), obj[0]);
  EXPECT_EQ(g_game_info.bgnd.collision_info.pushed, 1u);

  // Preset 4: only while the fighter is in state 0x609, and a push reports his opponent.
  bgnd_collision_if_monitor_col_as(1, 22, f("on_touch"), 4);
  record[0]->state = 0;
  event(22, record[0], true);
  EXPECT_EQ(marks().size(), 1u);
  record[0]->state = STATE_DANGER_ZONE_ELIGIBLE;
  event(22, record[0], true);
  EXPECT_EQ(marks().size(), 2u);
  EXPECT_EQ(g_game_info.bgnd.collision_info.collider_obj.get(), obj[1]);

  // Preset 2 (state bit 0x400): a push by fighter 2 reports fighter 1; a strike keeps fighter 2.
  bgnd_collision_if_monitor_col_as(2, 23, f("on_touch"), 2);
  record[1]->state = 0x400;
  event(23, record[1], true);
  EXPECT_EQ(g_game_info.bgnd.collision_info.collider_obj.get(), obj[0]);
  record[0]->state = 0x400;
  event(23, record[0], false);
  EXPECT_EQ(g_game_info.bgnd.collision_info.collider_obj.get(), obj[0]);
  EXPECT_EQ(g_game_info.bgnd.collision_info.pushed, 0u);
  EXPECT_EQ(marks().size(), 4u);

  // Preset 1 and presets outside 0 to 5 make nothing; neither does a list outside 0 to 7.
  for (s32 preset : {1, 6, -1}) bgnd_collision_if_monitor_col_as(3, 24, f("on_touch"), preset);
  bgnd_collision_if_monitor_col_as(8, 24, f("on_touch"), 3);
  bgnd_collision_if_monitor_col_as(-1, 24, f("on_touch"), 3);
  event(24, record[0], true);
  EXPECT_EQ(marks().size(), 4u);
}

TEST_F(ArenaCollision, TheResultBitHasTheObstacleDestroyed) {
  add_cylinder(31, {1.0f, -1.0f, 0.0f}, 0.5f, 5.0f);
  bgnd_collision_if_monitor_col_as(0, 31, f("destroy_it"), 3);
  RVVECTOR centre;
  ASSERT_EQ(get_first_shape_center_for_obstacle_id(31, &centre), 1);
  const RVVECTOR x = walk({0, 1, 0}, {0.9f, 0, 0});
  EXPECT_EQ(marks(), (std::vector<u32>{2}));
  EXPECT_EQ(x.x, 0.9f);  // destroyed: it pushes nothing
  EXPECT_EQ(get_first_shape_center_for_obstacle_id(31, &centre), 0);
}

TEST_F(ArenaCollision, DisabledMonitorsAndTheStopFlag) {
  bgnd_collision_if_monitor_col_as(0, 21, f("on_touch"), 3);
  bgnd_collision_if_disable_col(0, 21);
  event(21, record[0], true);
  EXPECT_TRUE(marks().empty());
  bgnd_collision_if_enable_col(0, 21);
  event(21, record[0], true);
  EXPECT_EQ(marks().size(), 1u);

  // A stop-flag monitor ends the search on a push outside state 0x609, before later lists.
  bgnd_collison_if_monitor_col(0, 25, 0, 1, 1, f("on_touch"), 0);
  bgnd_collision_if_monitor_col_as(5, 25, f("destroy_it"), 3);
  record[0]->state = 0;
  EXPECT_EQ(event(25, record[0], true), 0);
  EXPECT_EQ(marks().size(), 1u);
  record[0]->state = STATE_DANGER_ZONE_ELIGIBLE;
  event(25, record[0], true);
  EXPECT_EQ(marks().size(), 2u);  // the first monitor ran
}

TEST_F(ArenaCollision, GatesOfLifeRoundAndDizziness) {
  bgnd_collision_if_monitor_col_as(0, 21, f("on_touch"), 3);
  g_game_info.players[1].life = 0.0f;
  event(21, record[0], true);
  EXPECT_TRUE(marks().empty());
  record[1]->state = STATE_DIZZY;  // the loser awaiting the finisher lets routines run
  event(21, record[0], true);
  EXPECT_EQ(marks().size(), 1u);
  record[1]->state = 0;
  g_game_info.players[1].life = 1.0f;
  g_game_info.flags[0] &= u8(~GI0_FIGHTING);
  event(21, record[0], true);
  EXPECT_EQ(marks().size(), 1u);
  g_game_info.flags[0] |= GI0_FIGHTING;
  record[0]->his_obj = nullptr;  // a fighter without an opponent object
  event(21, record[0], true);
  EXPECT_EQ(marks().size(), 1u);
}

// ---- The collision record --------------------------------------------------------------------

TEST_F(ArenaCollision, CollisionInfoQueriesAndEdits) {
  bgnd_collision_info& c = g_game_info.bgnd.collision_info;
  c = {};
  c.impact[0] = 3.0f;
  c.impact[1] = 1.0f;
  c.impact[2] = 4.0f;
  c.collider_obj = obj[0];
  c.other_obj = obj[1];
  obj[0]->pos = {1, 2, 3};
  obj[1]->pos = {4, 6, 8};
  // Index 0: a unit vector, x and z scaled, y dropped.
  EXPECT_EQ(bgnd_process_collision_info(0, 2.0f, 0, 0, 0, 0, 0, 0, 0), 0.0f);
  const f32 len = std::sqrt(26.0f);
  EXPECT_NEAR(c.impact[0], 6.0f / len, kEps);
  EXPECT_EQ(c.impact[1], 0.0f);
  EXPECT_NEAR(c.impact[2], 8.0f / len, kEps);
  // Index 3: (impact x up) into pad vector 2; pad vector 9 is refused and changes nothing.
  c.impact[0] = 1.0f;
  c.impact[2] = 0.0f;
  bgnd_process_collision_info(3, 2.0f, 999.0f, 2.0f, 0, 0, 0, 0, 0);
  EXPECT_NEAR(g_bgnd_scratch_pad_vectors[2].x, 0.0f, kEps);
  EXPECT_NEAR(g_bgnd_scratch_pad_vectors[2].z, 2.0f, kEps);
  EXPECT_EQ(bgnd_process_collision_info(3, 2.0f, 0, 9.0f, 0, 0, 0, 0, 0), 0.0f);

  struct query {
    s32 index;
    f32 a1;
    f32 want;
  };
  const query queries[] = {
      {10, 0.5f, 4.0f}, {14, 0, 6.0f}, {24, 0, 4.0f}, {32, 0, 8.0f}, {15, 0, 2.0f},
      {50, 0, 1.0f},    {56, 0, 3.0f}, {61, 0, 0.0f}, {-1, 0, 0.0f}, {1, 0, 0.0f},
  };
  for (const query& q : queries)
    EXPECT_NEAR(bgnd_process_collision_info(q.index, q.a1, 0, 0, 0, 0, 0, 0, 0), q.want, kEps)
        << q.index;

  // Indexes that read the running event: fighter 1 at (1, 2, 3), his opponent at (4, 6, 8).
  bgnd_collision_if_monitor_col_as(0, 21, f("on_touch"), 3);
  RVVECTOR d = {0, 0, 0};
  obstacle_event e = {21, 2, &d, record[0], 0};
  g_active_obstacle_event_data = &e;
  EXPECT_NEAR(bgnd_process_collision_info(22, 3.0f, 4.0f, 5.0f, 0, 0, 0, 0, 0),
              (9.0f + 16.0f + 25.0f) / std::sqrt(50.0f), kEps);
  EXPECT_NEAR(bgnd_process_collision_info(58, 2.0f, 0, 1.0f, 0, 0, 0, 0, 0), 2 * 3 + 5, kEps);
  EXPECT_EQ(bgnd_process_collision_info(48, 0, 0, 0, 0, 0, 0, 0, 0), 21.0f);
  EXPECT_EQ(bgnd_process_collision_info(59, 0, 0, 0, 0, 0, 0, 0, 0), 3.0f);
  g_active_obstacle_event_data = nullptr;
  EXPECT_EQ(bgnd_process_collision_info(22, 3.0f, 4.0f, 5.0f, 0, 0, 0, 0, 0), 0.0f);

  // Edits of the record's objects, and the takeover and its release.
  bgnd_process_collision_info(36, 7.0f, 8.0f, 9.0f, 0, 0, 0, 0, 0);
  EXPECT_EQ(obj[1]->pos.y, 8.0f);
  bgnd_process_collision_info(53, -1.0f, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(obj[0]->pos.y, -1.0f);
  c.collider_info = &g_game_info.players[0];
  c.collider_pdata = record[0];
  obj[0]->behaviour = 0xFF;
  obj[0]->extra = 0;
  EXPECT_EQ(bgnd_process_collision_info(7, 0, 0, 0, 0, 0, 0, 0, 0), 0.0f);  // player number 0
  EXPECT_EQ(bgnd_process_collision_info(8, 0, 0, 0, 0, 0, 0, 0, 0), 1.0f);
  EXPECT_TRUE(record[0]->flags & PLYR_HELD_BY_HAZARD);
  EXPECT_EQ(obj[0]->behaviour, u8(0xFF & ~(0x80 | 0x40 | 0x20 | 0x08 | 0x02)));
  EXPECT_EQ(obj[0]->extra, u8(0x40 | 0x08));
  g_active_obstacle_event_data = &e;
  bgnd_process_collision_info(34, 0, 0, 0, 0, 0, 0, 0, 0);
  g_active_obstacle_event_data = nullptr;
  EXPECT_FALSE(record[0]->flags & PLYR_HELD_BY_HAZARD);
  EXPECT_TRUE(record[1]->flags & PLYR_HELD_BY_HAZARD);
}

// Index 13: which side of the camera's line of sight the current fighter stands on.
TEST_F(ArenaCollision, TheCurrentFighterRightOfTheCamerasLineOfSight) {
  const item kept_camera = camera_item;
  rvpdata_plyr* const kept_current = plyr_pdata;
  item_set(&camera_item, as_rvhdr(obj[1]));  // a camera at (0, 0, -10) looking along +z
  obj[1]->pos = {0, 0, -10};
  cam_forward_uv = {0, 0, 1};
  plyr_pdata = record[0];
  struct side {
    f32 x;
    f32 want;
  };
  // Looking along +z, the xz cross product of the line of sight and the camera-to-fighter vector
  // is positive toward -x (the right hand, y up); on the line itself it is 0.
  for (const side& s : {side{-2.0f, 1.0f}, side{2.0f, 0.0f}, side{0.0f, 0.0f}}) {
    obj[0]->pos = {s.x, 0, 0};
    EXPECT_EQ(bgnd_process_collision_info(13, 0, 0, 0, 0, 0, 0, 0, 0), s.want) << s.x;
  }
  plyr_pdata = nullptr;  // no current fighter
  EXPECT_EQ(bgnd_process_collision_info(13, 0, 0, 0, 0, 0, 0, 0, 0), 0.0f);
  item_clear(&camera_item);  // no camera
  plyr_pdata = record[0];
  obj[0]->pos = {-2.0f, 0, 0};
  EXPECT_EQ(bgnd_process_collision_info(13, 0, 0, 0, 0, 0, 0, 0, 0), 0.0f);
  camera_item = kept_camera;
  plyr_pdata = kept_current;
}

TEST_F(ArenaCollision, CurrentReactionValuesAndTheRoutine) {
  record[1]->previous_state = 0x601;
  bgnd_rx_notify(&g_game_info.players[1], 40, -2, 0x1C0);  // not enabled: no routine
  EXPECT_TRUE(marks().empty());
  bgnd_setup_rx_handler(s32(f("rx_seen")));
  bgnd_rx_notify(&g_game_info.players[1], 40, -2, 0x1C0);
  EXPECT_EQ(marks(), (std::vector<u32>{4}));
  g_game_info.bgnd.ground_height = -2.5f;
  g_game_info.bgnd.reaction_value = 0.0f;
  const f32 want[] = {128.0f, 64.0f, 1.0f, 4294967294.0f, -1.0f,      0.0f,
                      -2.5f,  0.0f,  0.0f, 256.0f,        f32(0x601), 0.0f};
  for (s32 n = 0; n < 12; ++n) EXPECT_EQ(bgnd_current_rx_get_info(n), want[n]) << n;
  bgnd_current_rx_set_info(4, 17.8f);  // the danger-zone reaction, truncated
  EXPECT_EQ(record[1]->bgnd_reaction_override, 17);
  EXPECT_TRUE(g_game_info.players[1].bgnd_coll_flags & PLYR_INFO_DANGER_ZONE_RX);
  bgnd_current_rx_set_info(5, 3.5f);
  EXPECT_EQ(bgnd_current_rx_get_info(5), 3.5f);
  // 7: the reacting fighter's opponent is the collider, standing still.
  bgnd_current_rx_set_info(7, 0.0f);
  EXPECT_EQ(g_game_info.bgnd.collision_info.collider_obj.get(), obj[0]);
  EXPECT_EQ(g_game_info.bgnd.collision_info.other_obj.get(), obj[1]);
  EXPECT_EQ(g_game_info.bgnd.collision_info.impact[0], 0.0f);
}

TEST_F(ArenaCollision, ThePrisonGrabWritesItsRowOnlyWhenTheTableHasFiveWords) {
  g_game_info.bgnd.bgnd_row = 2;
  bgnd_collision_if_monitor_col_as(0, 21, f("zone_hit"), 3);
  event(21, record[0], true);
  const u32* row = static_cast<const u32*>(get_data_table(script_, 110));
  EXPECT_EQ(row[4], addr_to_word(obj[0]));
  EXPECT_EQ(record[0]->bgnd_reaction_override, 232);

  load(false);  // a table of two words: nothing written past the row
  bgnd_collision_if_monitor_col_as(0, 21, f("zone_hit"), 3);
  event(21, record[0], true);
  const u32* short_row = static_cast<const u32*>(get_data_table(script_, 110));
  EXPECT_EQ(short_row[0], 1u);
  EXPECT_EQ(short_row[1], 2u);
  EXPECT_EQ(record[0]->bgnd_reaction_override, 232);
}

// ---- Danger zones ------------------------------------------------------------------------------

TEST_F(ArenaCollision, ADangerZoneRunsOnlyWhileEnabled) {
  bgnd_create_danger_zone(BGND_ZONE_BOX, 3, 300, 5.0f, f("zone_hit"));
  bgnd_set_danger_zone_center_position(1.0f, -1.0f, 0.0f);
  EXPECT_EQ(g_active_bgnd_danger_zone, 3u);
  walk({0, 1, 0}, {0.9f, 0, 0});
  EXPECT_TRUE(marks().empty());  // never enabled

  bgnd_enable_danger_zone(3, 1);
  const RVVECTOR x = walk({0, 1, 0}, {0.9f, 0, 0});
  EXPECT_EQ(marks(), (std::vector<u32>{3}));
  EXPECT_EQ(x.x, 0.9f);  // detected, never pushed
  EXPECT_EQ(record[0]->bgnd_reaction_override, 232);
  EXPECT_TRUE(g_game_info.players[0].bgnd_coll_flags & PLYR_INFO_DANGER_ZONE_RX);
  bgnd_clear_danger_zone_callback(record[0]);
  EXPECT_EQ(record[0]->bgnd_reaction_override, -1);
  EXPECT_FALSE(g_game_info.players[0].bgnd_coll_flags & PLYR_INFO_DANGER_ZONE_RX);

  // A setter rebuilds the zone and leaves it disabled.
  bgnd_set_danger_zone_width(2.0f);
  walk({0, 1, 0}, {0.9f, 0, 0});
  EXPECT_EQ(marks().size(), 1u);
  EXPECT_TRUE(bgnd_danger_zones[3].obj.get()->flags & OBSTACLE_DISABLED);
  EXPECT_TRUE(bgnd_danger_zones[3].obj.get()->flags & OBSTACLE_DANGER_ZONE);

  // The debug view: its bit in the third flag byte and the collision shapes drawn.
  bgnd_set_viewing_of_danger_zones(1);
  EXPECT_TRUE(g_game_info.flags[2] & GI2_COLLISION_DRAW_3);
  EXPECT_TRUE(g_game_info.flags[1] & GI1_COLLISION_DEBUG);
  bgnd_set_viewing_of_danger_zones(0);
  EXPECT_FALSE(g_game_info.flags[2] & GI2_COLLISION_DRAW_3);
  EXPECT_FALSE(g_game_info.flags[1] & GI1_COLLISION_DEBUG);
}

TEST_F(ArenaCollision, SettersThatDoNotFitTheShapeChangeNothing) {
  bgnd_create_danger_zone(BGND_ZONE_CYLINDER, 0, 256, 3.0f, 0);
  obstacle* cylinder = bgnd_danger_zones[0].obj.get();
  bgnd_set_danger_zone_depth(4.0f);
  bgnd_set_danger_zone_y_angle(1.0f);
  EXPECT_EQ(bgnd_danger_zones[0].obj.get(), cylinder);
  EXPECT_EQ(bgnd_danger_zones[0].depth, 1.0f);
  EXPECT_EQ(bgnd_danger_zones[0].y_angle, 0.0f);
  bgnd_set_danger_zone_radius(2.5f);
  EXPECT_EQ(bgnd_danger_zones[0].width, 2.5f);

  bgnd_create_danger_zone(BGND_ZONE_BOX, 1, 257, 3.0f, 0);
  obstacle* box = bgnd_danger_zones[1].obj.get();
  bgnd_set_danger_zone_radius(2.0f);
  EXPECT_EQ(bgnd_danger_zones[1].obj.get(), box);
  EXPECT_EQ(bgnd_danger_zones[1].width, 1.0f);

  // Refused creations: kind 3, slot 24, an id outside 256 to 511, a slot in use.
  bgnd_create_danger_zone(3, 2, 258, 1.0f, 0);
  bgnd_create_danger_zone(0, 24, 258, 1.0f, 0);
  bgnd_create_danger_zone(0, 2, 255, 1.0f, 0);
  bgnd_create_danger_zone(0, 1, 259, 1.0f, 0);
  EXPECT_EQ(bgnd_danger_zones[2].obj.get(), nullptr);
  EXPECT_EQ(bgnd_danger_zones[1].obstacle_id, 257u);

  bgnd_delete_danger_zone(5);  // a free slot
  bgnd_delete_danger_zone(30);
  bgnd_delete_danger_zone(1);
  EXPECT_EQ(bgnd_danger_zones[1].obj.get(), nullptr);
  RVVECTOR centre;
  EXPECT_EQ(get_first_shape_center_for_obstacle_id(257, &centre), 0);
  EXPECT_EQ(get_first_shape_center_for_obstacle_id(256, &centre), 1);
}

TEST_F(ArenaCollision, AnInvertedZoneReactsOnLeaving) {
  bgnd_create_danger_zone(BGND_ZONE_INVERTED_CYLINDER, 0, 260, 5.0f, f("zone_hit"));
  bgnd_set_danger_zone_center_position(0.0f, -1.0f, 0.0f);
  bgnd_set_danger_zone_radius(2.0f);
  bgnd_enable_danger_zone(0, 1);
  walk({0, 1, 0}, {0.5f, 0, 0});  // inside
  EXPECT_TRUE(marks().empty());
  walk({1.5f, 1, 0}, {1.0f, 0, 0});  // out of the safe space
  EXPECT_EQ(marks(), (std::vector<u32>{3}));
}

// ---- Processes, timers and act-at-time ---------------------------------------------------------

TEST_F(ArenaCollision, TimersCountDownAndCallOnce) {
  bgnd_init_timers(1);
  bgnd_start_timer(3, 1, f("timer_fn"));  // no timer 3
  bgnd_start_timer(0, 1, f("timer_fn"));
  bgnd_start_timer(1, 0, f("timer_fn"));  // idle
  bgnd_start_timer(2, 3, f("timer_fn"));
  EXPECT_EQ(bgnd_timer_get_tick_count(2), 3u);
  EXPECT_EQ(bgnd_timer_get_tick_count(3), 0u);
  ticks(1);
  EXPECT_EQ(marks(), (std::vector<u32>{5}));
  ticks(2);
  EXPECT_EQ(marks(), (std::vector<u32>{5, 5}));
  ticks(5);
  EXPECT_EQ(marks().size(), 2u);
  EXPECT_EQ(bgnd_timer_get_tick_count(0), 0u);
  // The monitor dies with the background object.
  g_game_info.bgnd.bgnd_obj = nullptr;
  ticks(1);
  EXPECT_EQ(find_rvproc_pid(BGND_PID_TIMER_MONITOR), nullptr);
}

TEST_F(ArenaCollision, ActAtTimeActsOnceWithItsPointUnlessTheLevelChanges) {
  bgnd_act_at_time(1, s32(f("act_fn")), 1.0f, 2.0f, 3.0f);
  bgnd_act_at_time(0, s32(f("act_fn")), 0, 0, 0);  // the count wraps: never
  ticks(1);
  EXPECT_EQ(marks(), (std::vector<u32>{6}));
  EXPECT_EQ(g_bgnd_scratch_pad_vectors[0].z, 3.0f);
  ticks(10);
  EXPECT_EQ(marks().size(), 1u);

  bgnd_act_at_time(3, s32(f("act_fn")), 0, 0, 0);
  ticks(1);
  g_game_info.bgnd.ground_height = -4.0f;  // a level swap
  ticks(5);
  EXPECT_EQ(marks().size(), 1u);
  EXPECT_EQ(find_rvproc_pid(BGND_PID_ACT_AT_TIME), nullptr);  // the one of 0 ticks too
}

TEST_F(ArenaCollision, ScriptProcessesRunTheirRoutineAndEnd) {
  bgnd_start_script_in_proc(0x7001, 0);
  bgnd_start_script_in_proc(0x7002, s32(f("sleeper")));
  ticks(1);
  EXPECT_EQ(find_rvproc_pid(0x7001), nullptr);
  EXPECT_EQ(marks(), (std::vector<u32>{7}));
  ticks(3);
  EXPECT_EQ(marks(), (std::vector<u32>{7, 8}));
  EXPECT_EQ(find_rvproc_pid(0x7002), nullptr);

  bgnd_start_script_in_proc_bigstack(0x7003, s32(f("sleeper")));
  ticks(1);
  bgnd_delete_proc_by_id(0x7003);
  ticks(3);
  EXPECT_EQ(marks(), (std::vector<u32>{7, 8, 7}));
}

// ---- Hand-overs --------------------------------------------------------------------------------

f32 end_of_function() { rvproc_die(); }

TEST_F(ArenaCollision, AHandOverRunsTheArenaFunctionInTheFightersProcess) {
  rvproc* p = _create_rvproc_generic_tinystack(0x7100, 20, p_idle, 0, nullptr);
  ASSERT_NE(p, nullptr);
  set_process_as_scriptable(p);
  get_cmdscript_for_proc(p)->exit_continuation = end_of_function;
  g_game_info.players[0].proc = p;
  xfer_player_proc_to_script(bg_, s32(f("act_fn")));  // no fighter's object: nothing
  xfer_player_proc_to_script(obj[0], s32(f("act_fn")));
  ticks(1);
  EXPECT_EQ(marks(), (std::vector<u32>{6}));
  EXPECT_EQ(find_rvproc_pid(0x7100), nullptr);
  // The process is gone: a later hand-over to it does nothing.
  xfer_player_proc_to_script(obj[0], s32(f("act_fn")));
  ticks(1);
  EXPECT_EQ(marks().size(), 1u);
  g_game_info.players[0].proc = nullptr;
}

// ---- Displayed items ---------------------------------------------------------------------------

TEST_F(ArenaCollision, ItemsTakeSerialsAndBlockOnlyWhenPickupable) {
  const RVVECTOR at = {1.0f, 0.0f, 0.0f}, ang = {};
  bgnd_place_object_at_position(5, 77, &at, &ang, 9);
  bgnd_weapon_place w = {};
  w.item_id[0] = 6;
  w.radius = 0.5f;
  w.height = 5.0f;
  w.shape_center = {1.0f, -1.0f, 0.0f};
  bgnd_place_weapon_at_position(w);
  auto* object =
      reinterpret_cast<bgnd_displayed_item*>(first_rvhdr(&g_game_info.bgnd.bgnd_item_list));
  bgnd_displayed_item* weapon = bgnd_get_item_from_displayed_list(BGND_ITEM_ONE_WEAPON);
  ASSERT_NE(object, nullptr);
  ASSERT_NE(weapon, nullptr);
  EXPECT_EQ(weapon->serial >> 1, (object->serial >> 1) + 1);
  EXPECT_EQ(object->extra, 9u);
  EXPECT_EQ(bgnd_get_item_from_displayed_list(BGND_ITEM_TWO_WEAPONS), nullptr);

  // The object's cylinder (id 0x105) blocks; the weapon's (0x106) is disabled until made
  // pickupable.
  RVVECTOR centre;
  EXPECT_EQ(get_first_shape_center_for_obstacle_id(0x105, &centre), 1);
  delete_obstacle_from_background_by_id(0x105);
  EXPECT_EQ(walk({0, 1, 0}, {0.9f, 0, 0}).x, 0.9f);
  bgnd_make_displayed_item_pickupable_at_active_sobj_pos(BGND_ITEM_ONE_WEAPON);
  EXPECT_EQ(bgnd_get_item_from_displayed_list(BGND_ITEM_ONE_WEAPON), nullptr);
  EXPECT_LT(walk({0, 1, 0}, {0.9f, 0, 0}).x, 0.9f);
  disable_bgnd_obj_repel(weapon);
  EXPECT_EQ(walk({0, 1, 0}, {0.9f, 0, 0}).x, 0.9f);
}

TEST_F(ArenaCollision, TheForgettingClearsTheListsAndTheZones) {
  bgnd_collision_if_monitor_col_as(4, 21, f("on_touch"), 3);
  bgnd_create_danger_zone(BGND_ZONE_BOX, 7, 301, 1.0f, f("zone_hit"));
  bgnd_setup_rx_handler(s32(f("rx_seen")));
  destroy_background_extras();
  for (const rvlist& list : g_bgnd_collision_to_script_if) EXPECT_EQ(list.get(), nullptr);
  for (const bgnd_danger_zone& z : bgnd_danger_zones) EXPECT_EQ(z.obj.get(), nullptr);
  EXPECT_EQ(g_current_reaction_info.enabled, 0u);
  event(21, record[0], true);
  EXPECT_TRUE(marks().empty());
}

}  // namespace
