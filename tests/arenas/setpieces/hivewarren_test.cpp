// hivewarren_test.cpp -- the insect-swarm arena's obstacle callback (the glass case, the columns,
// the front wall's strip and the case's side), the column breaker's pieces, and the level
// change's controller and watcher with the insects moved to the lower floor.

#include <cmath>

#include "arenas/bgnd/bgnd.h"
#include "fight/collision/collision.h"
#include "kernel/proc/rv_pdata.h"
#include "tests/arenas/setpieces/hivewarren_fixture.h"

namespace {

// Hands made-up obstacle events to hive_warren_collision_cb and checks its answer, 1 when the
// obstacle breaks or goes and 0 otherwise, along with the life changes, the broken-case flag and
// the processes it starts. Other tests call the column breaker and the wall check directly, or run
// the level change's controller over many frames. SetUp links the two records as each other's
// opponent, since a fighter knocked into something is hurt while his opponent gets the credit. The
// reaction and collision data are globals, so they are reset around each test.
class HiveWarren : public HiveWarrenTest {
 protected:
  void SetUp() override {
    HiveWarrenTest::SetUp();
    records_[0]->his_pdata = records_[1];
    records_[1]->his_pdata = records_[0];
    records_[0]->plyr_info = &g_game_info.players[0];
    records_[1]->plyr_info = &g_game_info.players[1];
    g_current_reaction_info = {};
    g_active_obstacle_event_data = nullptr;
  }
  void TearDown() override {
    g_current_reaction_info = {};
    // After a case breaks, this holds a link to a fighter's record, so it is emptied before the
    // base fixture cleans up.
    g_game_info.bgnd.collision_info = {};
    g_go_back_to_fight_position = 0;
    HiveWarrenTest::TearDown();
  }
  // An event of the obstacle on fighter n; `push` for a fighter knocked into it.
  obstacle_event event(u32 id, s32 n, bool push, RVVECTOR* v = nullptr) {
    return {id, u32(get_obstacle_type_from_id(id)), v, records_[n],
            u8(push ? OBSTACLE_EVENT_TOUCH : 0)};
  }
  // Null when there is no scene process or it has no data. The level change's controller runs
  // under the same process id with another data type, so this is only for use after a column
  // event.
  static hw_column_data* column_data() {
    rvproc* p = find_rvproc_pid(PID_HW_SCENE);
    if (!p) return nullptr;
    rvptr* node = first_rvptr(&p->data_list);
    return node ? reinterpret_cast<hw_column_data*>(node->target.get()) : nullptr;
  }
  static bool broken() { return g_game_info.bgnd.floor_bytes[0] & BGND_FLOOR_CASE_BROKEN; }
};

TEST_F(HiveWarren, TheGlassCaseBreaksOnlyUnderAStrikeOrAPushInTheDangerZoneState) {
  RVVECTOR v = {2.0f, 0.0f, 0.0f};
  // A push that does not leave the fighter in state 0x609 breaks nothing.
  g_current_reaction_info.flags = 0x100;
  records_[1]->state = 0x400;
  // The same event goes through three calls. State 0x400 with flag 0x100 fails, state 0x609
  // without the flag fails, and only the two together break the case.
  obstacle_event e = event(HW_CASE_A, 1, true, &v);
  EXPECT_EQ(hive_warren_collision_cb(&e), 0);
  EXPECT_FALSE(broken());
  // Not attacking: nothing.
  records_[1]->state = 0x609;
  g_current_reaction_info.flags = 0;
  EXPECT_EQ(hive_warren_collision_cb(&e), 0);
  // Knocked in, in state 0x609: he takes the damage and his opponent is credited.
  g_current_reaction_info.flags = 0x100;
  EXPECT_EQ(hive_warren_collision_cb(&e), 1);
  EXPECT_TRUE(broken());
  ASSERT_EQ(world.life_changes.size(), 1u);
  EXPECT_EQ(world.life_changes[0].first, 1);
  EXPECT_LT(world.life_changes[0].second, 0.0f);
  // The callback has rewritten the event to name the opponent, so a further event needs a new one.
  EXPECT_EQ(e.fighter, records_[0]);
  // The push of 2.0 comes back through the event's pointer, cut down to 0.045.
  EXPECT_NEAR(v.x, 0.045f, 1e-6f);
  const bgnd_collision_info& ci = g_game_info.bgnd.collision_info;
  EXPECT_EQ(ci.collider_pdata.get(), records_[0]);
  EXPECT_EQ(ci.obstacle_id, HW_CASE_A);
  ASSERT_NE(find_rvproc_pid(PID_HW_CASE_ROUTINE), nullptr);
  // A left-over case obstacle goes whoever touches it.
  records_[1]->state = 0;
  obstacle_event left = event(HW_CASE_B, 1, false);
  EXPECT_EQ(hive_warren_collision_cb(&left), 1);
  // Still the one change from before: clearing a left-over obstacle hurts nobody.
  EXPECT_EQ(world.life_changes.size(), 1u);
}

TEST_F(HiveWarren, AStrikeBreaksTheCaseAndNothingBreaksOnceAFighterIsDead) {
  records_[0]->state = 0x1000;
  obstacle_event e = event(HW_CASE_B, 0, false);
  // The dead fighter is the opponent, not the one striking, and the case still holds. The same
  // event breaks it once he has life again.
  g_game_info.players[1].life = 0.0f;
  EXPECT_EQ(hive_warren_collision_cb(&e), 0);
  g_game_info.players[1].life = 0.5f;
  EXPECT_EQ(hive_warren_collision_cb(&e), 1);
  EXPECT_TRUE(broken());
  EXPECT_TRUE(world.life_changes.empty());
}

TEST_F(HiveWarren, AColumnStruckBreaksWithoutDamageAndOneKnockedIntoHurtsAndCreditsHisOpponent) {
  struct {
    u32 id;
    s32 state;
    u32 reaction_flags;
    s32 credited;
    size_t damaged;
    s32 pushed;
  } const cases[] = {{HW_COLUMN_0, 0x1000, 0, 0, 0, 0}, {HW_COLUMN_1, 0x400, 0x100, 1, 1, 1}};
  for (const auto& c : cases) {
    world.life_changes.clear();
    records_[0]->state = c.state;
    g_current_reaction_info.flags = c.reaction_flags;
    RVVECTOR v = {0.0f, 0.0f, 0.02f};
    obstacle_event e = event(c.id, 0, true, &v);
    EXPECT_EQ(hive_warren_collision_cb(&e), 1);
    ASSERT_EQ(world.life_changes.size(), c.damaged);
    hw_column_data* d = column_data();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(item_check(&d->striker), &records_[c.credited]->hdr);
    EXPECT_EQ(d->column, c.id == HW_COLUMN_0 ? 0 : 1);
    EXPECT_EQ(d->pushed, c.pushed);
    // The push of 0.02 reaches the column data as 0.03, one and a half times as strong.
    EXPECT_NEAR(d->impact.z, 0.03f, 1e-6f);
    // Otherwise column_data could find this round's process in the next one.
    destroy_all_rvprocs();
  }
  // An event without a vector throws along +z.
  records_[0]->state = 0x1000;
  obstacle_event e = event(HW_COLUMN_0, 0, false);
  EXPECT_EQ(hive_warren_collision_cb(&e), 1);
  ASSERT_NE(column_data(), nullptr);
  EXPECT_NEAR(column_data()->impact.z, 0.1125f, 1e-6f);
}

TEST_F(HiveWarren, ColumnPiecesFlyAtFourToSixHundredthsWhateverThePush) {
  struct {
    f32 push;
    f32 speed;
  } const cases[] = {{0.01f, 0.04f}, {0.125f, 0.05f}, {5.0f, 0.06f}};
  for (const auto& c : cases) {
    // The pieces flew off in the round before, so they are put back first.
    for (u32 id = 130; id <= 135; ++id) place(id, {4.6f, 1.5f, 1.85f});
    const RVVECTOR v = {c.push, 0.0f, 0.0f};
    hw_start_column_breaking(records_[0], 0, &v, false);
    run_frames(4);
    // The numbers run crosswise: column 0 is sub-object 13 and column 1 is sub-object 12.
    EXPECT_TRUE(is_sobj_hidden(sobj(13)));
    EXPECT_FALSE(is_sobj_hidden(sobj(130)));  // the first piece stays
    RVVECTOR vel;
    sobj_get_pos_vel(sobj(131), &vel);
    // As thrown, or after a tick of damping (0.992).
    EXPECT_NEAR(vel.x, 0.55f * c.speed, 0.55f * c.speed * 0.01f) << c.push;
    EXPECT_EQ(procs_with_pid(PID_HW_PIECE), 5);  // four flying pieces and the flipping one
    EXPECT_EQ(world.count(SND_HW_COLUMN_BREAK), 1);
    destroy_all_rvprocs();
    // Clears the sound counts, so that each round can expect exactly one break.
    world = {};
  }
  // A striker whose opponent has no object breaks nothing.
  g_game_info.players[1].obj = nullptr;
  // The object is removed from both the player slot and the record, so it can be found through
  // neither.
  item_clear(&records_[1]->obj);
  const RVVECTOR v = {1.0f, 0.0f, 0.0f};
  unhide_sobj(sobj(12));
  hw_start_column_breaking(records_[0], 1, &v, false);
  run_frames(4);
  EXPECT_FALSE(is_sobj_hidden(sobj(12)));
  EXPECT_EQ(procs_with_pid(PID_HW_PIECE), 0);
}

TEST_F(HiveWarren, TheFrontWallTakesAFighterFromTheSideOnlyPastDepthTen) {
  // The opponent stands so that the unit vector toward the fighter has z 0.5.
  struct {
    f32 z;
    f32 nz;
    s32 falls;
  } const cases[] = {{9.0f, 0.5f, 0}, {10.0f, 0.5f, 1}, {9.0f, 0.75f, 1}, {12.0f, 0.2f, 0}};
  for (const auto& c : cases) {
    // Completes a vector of length 1: for nz 0.5 the side is about 0.866, and the fighter stands
    // exactly that vector away from his opponent.
    const f32 side = std::sqrt(1.0f - c.nz * c.nz);
    stand(0, {0.0f, 0.0f, c.z});
    stand(1, {-side, 0.0f, c.z - c.nz});
    EXPECT_EQ(hive_warren_react_to_wall_danger_zone_cb(records_[0]), c.falls) << c.z << " " << c.nz;
    // Cleared so that the check below sees what the event sets, not something left by the direct
    // call.
    records_[0]->bgnd_reaction_override = -1;
    obstacle_event e = event(HW_WALL_STRIP, 0, true);
    EXPECT_EQ(hive_warren_collision_cb(&e), 0);
    EXPECT_EQ(records_[0]->bgnd_reaction_override, c.falls ? HW_WALL_REACTION : -1);
  }
}

TEST_F(HiveWarren, TheCaseSideTripsAFighterInLineWithHisOpponentAndTheCase) {
  struct {
    RVVECTOR me;
    s32 reaction;
  } const cases[] = {{{-0.5f, 0.0f, 1.855f}, HW_CASE_REACTION}, {{2.0f, 0.0f, 4.0f}, -1}};
  stand(1, {2.0f, 0.0f, 1.855f});
  for (const auto& c : cases) {
    stand(0, c.me);
    records_[0]->bgnd_reaction_override = -1;
    obstacle_event e = event(HW_CASE_SIDE, 0, true);
    EXPECT_EQ(hive_warren_collision_cb(&e), 0);
    EXPECT_EQ(records_[0]->bgnd_reaction_override, c.reaction);
  }
}

TEST_F(HiveWarren, TheCameraPhasesFollowTheRefreshRate) {
  set_game_speed(1.0f);
  EXPECT_EQ(hw_camera_track_ticks(), 120);
  EXPECT_EQ(hw_camera_swing_ticks(), 100);
  inverse_game_speed = 1.0f / 1.2f;  // 50 Hz
  EXPECT_EQ(hw_camera_track_ticks(), 100);
  // 100 / 1.2 is 83.3, cut to whole ticks.
  EXPECT_EQ(hw_camera_swing_ticks(), 83);
  // The speed is a global that other tests read, so it is put back.
  inverse_game_speed = 1.0f;
}

TEST_F(HiveWarren, TheSceneLaysTheInsectsOnTheLowerFloorAndResumesTheFightWithTwentyEight) {
  ASSERT_NE(start_upper(), nullptr);
  // Set by hand as the start of a level change would leave it; the controller has to clear it when
  // the fight resumes.
  g_game_info.flags[0] |= GI0_LEVEL_TRANSITION;
  hw_scene_data* d = nullptr;
  {
    rvhdr* data = nullptr;
    rvproc* p = _create_rvproc_generic_bigstack(PID_HW_SCENE, PRIORITY_SETPIECE,
                                                p_hive_warren_wall_breaking_controller,
                                                sizeof(hw_scene_data), &data);
    ASSERT_TRUE(p && data);
    // The fields not filled in below start at zero.
    zero_pdata_payload(sizeof(hw_scene_data), data);
    d = reinterpret_cast<hw_scene_data*>(data);
    item_set(&d->victim, &records_[0]->hdr);
    d->first_sleep = HW_SCENE_FIRST_SLEEP;
    // A short scene, which the frame counts below include as their 5.
    d->scene_length = 5;
  }
  run_frames(40 + 1 + 19 + 2);
  EXPECT_EQ(hw_beetles()->count, HW_BEETLES_LOWER_ACTIVE);
  EXPECT_EQ(hw_beetle_recs(hw_beetles())[0].personality, BEETLE_NEWCOMER);
  EXPECT_NE(records_[0]->flags & PLYR_HELD_BY_HAZARD, 0);  // both taken over
  run_frames(5 + 8 + 75 + 5 + 40);
  // After 62 + 133 = 195 frames only the active insects are out. The full number comes within the
  // next 15, together with the release of the fighters.
  EXPECT_EQ(hw_beetles()->count, HW_BEETLES_LOWER_ACTIVE);
  run_frames(15);
  EXPECT_EQ(hw_beetles()->count, HW_BEETLES_LOWER);
  EXPECT_EQ(g_game_info.flags[0] & GI0_LEVEL_TRANSITION, 0);
  EXPECT_EQ(records_[0]->flags & PLYR_HELD_BY_HAZARD, 0);
  EXPECT_EQ(find_rvproc_pid(PID_HW_SCENE), nullptr);
}

}  // namespace
