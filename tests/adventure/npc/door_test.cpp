// door_test.cpp -- what an NPC's commands do with the doors, the triggers and the hero on the
// started sample disc: a door path assigned by its door id (the doors' own hook, kept through a
// reset of the hooks) and the door opened from the NPC's path; a trigger fired only with a
// running NPC; the hero turned toward a point a tenth of a radian a tick without waiting.
#include <gtest/gtest.h>

#include <cmath>

#include "adventure/cmds/cmds.h"
#include "adventure/npc/npc.h"
#include "tests/adventure/cmds/call_command.h"
#include "tests/adventure/trig/trig_fixture.h"

namespace {

// A gate (template 7, object 41 at (10, 0, 10)) that jumps between its two states.
constexpr char kRegion[] = R"(
table object_states int int int table float float float
  row 7, -1, 1, tab:gate, 1.5707964, 2.25, 1.0
end
table gate int float float float float float float float float float float float float
  row -1, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0
  row -1, 0.0, 0.0, 0.0, 0.0, 2.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0
end
function fired_by_npc
  _PROBE 7
end
)";

constexpr s32 GATE_DOOR_ID = (1 << 28) | 41;

class NpcDoors : public TrigFixture {
 protected:
  void SetUp() override {
    TrigFixture::SetUp();
    ASSERT_TRUE(load_stateful_region(kRegion));
    gate_ = add_gate();
    ASSERT_TRUE(gate_);
    tarvel_cmds_install();
    npc_hooks_reset();
    row_ = npc_data_row{};
    row_.model = nullptr;
    row_.materials[0] = -1;
    npc_ = add_npc(&row_);
    ASSERT_NE(npc_, nullptr);
    g_active_npc = npc_;
  }
  void TearDown() override {
    g_active_npc = nullptr;
    npc_list_reset();
    destroy_rvprocs_pid(0xa01e);
    TrigFixture::TearDown();
  }
  tarvel_sobj_info* gate_ = nullptr;
  tarvel_npc_struct* npc_ = nullptr;
  static inline npc_data_row row_;  // in the low memory a script word reaches
  static inline f32 point_[3];
};

TEST_F(NpcDoors, ADoorPathByItsIdAndTheDoorOpenedFromIt) {
  generate_door_paths();
  const tarvel_door_path* door = get_door_path(GATE_DOOR_ID);
  ASSERT_TRUE(door);
  ASSERT_NE(npc_hooks.door_path, nullptr);  // the doors' hook survives a reset of the hooks
  call_command(502, {u32(GATE_DOOR_ID), 0});
  EXPECT_EQ(npc_->path.table, reinterpret_cast<const npc_waypoint*>(door));
  EXPECT_EQ(npc_->path.path_number, GATE_DOOR_ID);
  EXPECT_EQ(npc_->path.rows, DOOR_PATH_ROWS);
  EXPECT_EQ(npc_->path.current, 0);
  EXPECT_FLOAT_EQ(row_.pos[0], door->points[0].position[0]);
  EXPECT_FLOAT_EQ(row_.pos[2], door->points[0].position[2]);

  ASSERT_EQ(gate_->current_state, 0);
  call_command(499, {});
  for (int i = 0; i < 60 && gate_->current_state != 1; ++i) game_frame_logic();
  EXPECT_EQ(gate_->current_state, 1);

  // Off the door path (home), the command opens nothing.
  object_set_state(gate_, 0);
  call_command(502, {u32((1 << 28) | 99), 0});
  EXPECT_EQ(npc_->path.table, nullptr);
  call_command(499, {});
  frames(5);
  EXPECT_EQ(gate_->current_state, 0);
  EXPECT_FALSE(item_check(&gate_->door_process));
}

TEST_F(NpcDoors, ATriggerIsFiredOnlyWithARunningNpc) {
  const s32 fn = get_script_function_by_name(script_, "fired_by_npc");
  trigger_struct* t =
      add_temporary_trigger(900, 0, TRIGGER_IN_RANGE, 1, fn, 50.0f, 0.0f, 50.0f, 1.0f);
  ASSERT_TRUE(t);
  g_active_npc = nullptr;
  call_command(440, {900});
  EXPECT_FALSE(item_check(&t->process));
  g_active_npc = npc_;
  call_command(440, {901});  // no such trigger
  call_command(440, {900});
  EXPECT_TRUE(item_check(&t->process));
  frames(1);
  EXPECT_EQ(fired, (std::vector<u32>{7}));
}

TEST_F(NpcDoors, TheHeroTurnsTowardAPointWithoutWaiting) {
  place_hero(0.0f, 0.0f, 0.0f);
  point_[0] = 10.0f;  // due east of the hero: heading pi / 2
  point_[1] = 0.0f;
  point_[2] = 0.0f;
  call_command(542, {addr_to_word(point_)});
  EXPECT_FLOAT_EQ(hero_->ang.y, 0.0f);  // the command returns at once
  frames(5);
  EXPECT_NEAR(hero_->ang.y, 0.5f, 1e-4f);
  frames(20);
  EXPECT_NEAR(hero_->ang.y, 1.5707964f, 1e-4f);
}

}  // namespace
