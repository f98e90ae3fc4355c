// watcher_test.cpp -- the watcher's steps in order (each early step that acts keeps the later ones
// from running), and the perception pass for either player.

#include "combat/states/states.h"
#include "fight/fighter/fighter.h"
#include "frontend/client/client.h"
#include "tests/ai/watcher/watcher_fixture.h"

namespace {

// The tests set fields of the fighters and of player 2's drone record, then run either a whole
// tick through the auxiliary process or the perception pass alone, and compare what changed. A
// whole tick shows how far it got by three traces: the sleep it returns, the distance the
// perception writes, and the names the recorders push into the shared list of calls. Tests that
// call the perception directly make a fighter current first, since the pass takes no argument.
constexpr f32 UNTOUCHED = -7.0f;      // a distance the perception never gives
constexpr f32 FIGHTERS_APART = 4.0f;  // the fixture's fighters stand 2 apart on x

class Watcher : public WatcherTest {};

// Only the row's address matters here: the first test checks whether the pointer to it survives
// the tick, not what the row does.
const s32 kRow[CMD_ROW_WORDS] = {s32(CMD_WAIT | 5), -1};

TEST_F(Watcher, EarlyStepsEndTheTickBeforeThePerception) {
  struct {
    const char* what;
    void (*set)(Watcher&);
    // Whether the command row is still set after the tick; of the three cases only switched-off
    // controllers clear it.
    bool stream_kept;
  } const cases[] = {
      {"controllers off", [](Watcher&) { g_game_info.flags[1] |= GI1_CONTROLLERS_OFF; }, false},
      {"arena takeover", [](Watcher& t) { t.r[1]->flags |= PLYR_HELD_BY_HAZARD; }, true},
      {"fighter process idle", [](Watcher& t) { t.proc[1]->entry = p_idle; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case leaves its flag or process entry behind, so all three are put back before the next
    // one; otherwise an earlier case could be what ends the tick.
    g_game_info.flags[1] = 0;
    r[1]->flags = 0;
    proc[1]->entry = drone_loop;
    ai().distance_sq = UNTOUCHED;
    ai().cmd_row = kRow;
    ai().avoid_area_ticks = 3.0f;
    c.set(*this);
    EXPECT_EQ(tick(), 1.0f);
    EXPECT_EQ(ai().distance_sq, UNTOUCHED);
    // Compared as a bool, so one line covers both the kept and the dropped row.
    EXPECT_EQ(ai().cmd_row != nullptr, c.stream_kept);
    EXPECT_EQ(ai().avoid_area_ticks, 2.0f) << "the area's ticks fall before these steps";
    EXPECT_TRUE(calls.empty());
  }
}

TEST_F(Watcher, ZeroLifeDoesNothingAfterThePerception) {
  g_game_info.players[1].life = 0.0f;
  ai().ai_state = DRONE_DEFEND;
  ai().next_decision_tick = 0;  // a new state would be drawn at once
  // With the first lock out of the way, zero life is what stops the tick, not the attack lock.
  ai().first_lock_pending = 0;
  EXPECT_EQ(tick(), 1.0f);
  // 2 apart squared is 4, so the perception did run before the tick ended.
  EXPECT_EQ(ai().distance_sq, FIGHTERS_APART);
  EXPECT_EQ(ai().my_life, 0.0f);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(ai().ai_state, DRONE_DEFEND);
  EXPECT_EQ(ai().next_decision_tick, 0u);
}

TEST_F(Watcher, SpecialMoveOnItsWayMeetsTheReactionButABossBlocks) {
  character_record boss{};
  boss.flags = CHAR_BIG_BOSS;
  ai().first_lock_pending = 0;
  r[0]->secondary_state = 0x100;
  tick();
  // The whole list is compared, so this also proves that normal blocking did not run in the same
  // tick.
  EXPECT_EQ(calls, std::vector<std::string>{"special reaction"});
  calls.clear();
  r[1]->char_record = &boss;
  tick();
  EXPECT_EQ(calls, std::vector<std::string>{"normal blocking"});
  calls.clear();
  // Takes the local record away before it goes out of scope, and leaves the third tick with
  // neither a boss nor a special move.
  r[1]->char_record = nullptr;
  r[0]->secondary_state = 0;
  tick();
  EXPECT_EQ(calls, std::vector<std::string>{"normal blocking"});
}

TEST_F(Watcher, LockedFighterStopsBeforeTheThreats) {
  ai().first_lock_pending = 1;  // the first perception locks the attacks for 30 ticks
  tick();
  EXPECT_EQ(r[1]->no_attack_until, game_tick_ctr + 30);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(ai().first_lock_pending, 0);
  // The counter now equals no_attack_until, and the fighter is already free at equality. A second
  // lock would have moved that field another 30 ticks on.
  game_tick_ctr += 30;  // the lock runs out, and is not given again
  tick();
  EXPECT_EQ(r[1]->no_attack_until, game_tick_ctr);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(Watcher, AreaToAvoidCountsDownTwiceInTicksThatReachIt) {
  ai().first_lock_pending = 0;
  ai().may_react = 1;
  ai().avoid_area_ticks = 5.0f;
  ai().next_decision_tick = 0xFFFFFFFFu;  // no new state
  tick();
  // 5 falls to 4 at the start of the tick and to 3 when the reactions are reached.
  EXPECT_EQ(ai().avoid_area_ticks, 3.0f);
  r[1]->hold = 1;  // a held fighter stops before the reactions: one step down
  tick();
  EXPECT_EQ(ai().avoid_area_ticks, 2.0f);
}

TEST_F(Watcher, PerceptionByPlayerNumber) {
  g_game_info.players[0].life = 0.25f;
  g_game_info.players[1].life = 0.75f;
  g_game_info.players[0].rounds_won = 1;
  g_game_info.players[1].rounds_won = 0;
  struct {
    s32 player;
    f32 lead, mine, his;
    s32 won;
  } const cases[] = {{0, -0.5f, 0.25f, 0.75f, 1}, {1, 0.5f, 0.75f, 0.25f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.player);
    become(c.player);
    drone_ai_watcher_calculate_data();
    const DroneAI& a = *drone_ai_of(obj[c.player]);
    EXPECT_EQ(a.life_lead, c.lead);
    EXPECT_EQ(a.my_life, c.mine);
    EXPECT_EQ(a.his_life, c.his);
    EXPECT_EQ(a.rounds_won, c.won);
    EXPECT_EQ(a.fighter, r[c.player]);
  }
}

TEST_F(Watcher, CloseRangeIsStrictlyBeyondTheThreshold) {
  become(1);
  obj[0]->pos = {0.0f, 0.0f, 0.0f};
  obj[1]->pos = {2.4384f, 0.0f, 0.0f};
  drone_ai_watcher_calculate_data();
  // 2.4384 squared is about 5.946, where rounding may decide the side, so the expectation repeats
  // the strict comparison. The cases below, 5.76 and about 6.00, are far enough off to be fixed.
  EXPECT_EQ(ai().beyond_close_range, ai().distance_sq > DRONE_CLOSE_RANGE_SQ ? 1 : 0);
  obj[1]->pos = {2.4f, 0.0f, 0.0f};
  drone_ai_watcher_calculate_data();
  EXPECT_EQ(ai().beyond_close_range, 0);
  obj[1]->pos = {2.45f, 0.0f, 0.0f};
  drone_ai_watcher_calculate_data();
  EXPECT_EQ(ai().beyond_close_range, 1);
}

TEST_F(Watcher, SkillRefreshOnlyAfterSixtyTicksAndBlockTicks) {
  become(1);
  exec_tick_ctr = 1000;
  ai().skill_refresh_tick = 1000;
  ai().skill = 3;
  attract_demo();  // the refresh gives 8
  exec_tick_ctr = 1060;
  // 1060 - 1000 is exactly 60, which is not yet enough; at 1061 the difference is 61 and the skill
  // is refreshed.
  drone_ai_watcher_calculate_data();
  EXPECT_EQ(ai().skill, 3);
  exec_tick_ctr = 1061;
  drone_ai_watcher_calculate_data();
  EXPECT_EQ(ai().skill, 8);

  // His block ticks: up while he blocks; down by 5 above 20, else to 0.
  ai().his_block_ticks = 22;
  r[0]->state = STATE_BLOCK;
  drone_ai_watcher_calculate_data();
  EXPECT_EQ(ai().his_block_ticks, 23);
  r[0]->state = 0;
  drone_ai_watcher_calculate_data();
  EXPECT_EQ(ai().his_block_ticks, 18);
  drone_ai_watcher_calculate_data();
  // 23 was above 20 and lost 5, but 18 is not, so it drops straight to 0 instead of 13.
  EXPECT_EQ(ai().his_block_ticks, 0);
}

TEST_F(Watcher, StrongOpponentMarkedAboveDifficultyTwo) {
  become(1);
  g_game_info.round_number = 1;
  // 11 is the smallest whole number over the limit of 10 in round 1, so from here the difficulty
  // option alone decides the mark.
  r[0]->pad_words[0] = 11;  // above 8 x 1 + 2
  set_game_option(GAME_OPTION_FIGHT_DIFFICULTY, 2);
  drone_ai_watcher_calculate_data();
  EXPECT_EQ(ai().strong_opponent, 0);
  set_game_option(GAME_OPTION_FIGHT_DIFFICULTY, 3);
  drone_ai_watcher_calculate_data();
  EXPECT_EQ(ai().strong_opponent, 1);
  EXPECT_EQ(ai().style_switching_opponent, 0);
  r[0]->style_switches = 4;
  drone_ai_watcher_calculate_data();
  EXPECT_EQ(ai().style_switching_opponent, 1);
  set_game_option(GAME_OPTION_FIGHT_DIFFICULTY, 2);
}

}  // namespace
