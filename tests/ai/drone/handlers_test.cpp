// handlers_test.cpp -- the nine AI state handlers with recording fakes of the actions they try:
// their order and where each stops, the rolls between them, the actions they start in the
// fighter's process; the clean-up at a mode switch; the opponent's script commands and the
// entries it fills for hit resolution.

#include <string>
#include <vector>

#include "combat/hits/hits.h"
#include "combat/states/states.h"
#include "kernel/script/script_functions.h"
#include "tests/ai/drone/drone_fixture.h"

namespace {

std::vector<std::string> calls;
std::vector<std::string> starting;  // the actions that answer 1

s32 answer(const std::string& what) {
  calls.push_back(what);
  for (const std::string& s : starting)
    if (s == what) return 1;
  return 0;
}

f32 p_range_attack() { return 1000.0f; }
f32 p_knockdown() { return 1000.0f; }
f32 p_script_attack() { return 1000.0f; }

class Handlers : public DroneTest {
 protected:
  void SetUp() override {
    DroneTest::SetUp();
    if (HasFatalFailure()) return;
    calls.clear();
    starting.clear();
#define FAKE(entry, name) ai_services.entry = [](DroneAI*) { return answer(name); }
    FAKE(drone_ai_check_change_style, "style");
    FAKE(drone_ai_check_push, "push");
    FAKE(drone_ai_check_for_throw, "throw");
    FAKE(drone_ai_check_for_extreme_throw, "extreme");
    FAKE(drone_ai_check_for_aggressive_throw, "aggressive throw");
    FAKE(drone_ai_check_for_evade_attack, "evade attack");
    FAKE(drone_ai_check_for_passive_movement, "passive move");
    FAKE(drone_ai_check_for_aggressive_movement, "aggressive move");
    FAKE(drone_ai_check_for_defend_movement, "defend move");
    FAKE(drone_ai_check_for_evade_movement, "evade move");
    FAKE(drone_ai_check_for_big_boss_passive_movement, "boss passive move");
    FAKE(drone_ai_check_for_big_boss_aggressive_movement, "boss aggressive move");
    FAKE(drone_ai_check_for_berserker_movement, "berserker move");
    FAKE(drone_ai_check_for_knockdown_movement, "knockdown move");
    FAKE(drone_ai_check_for_dodge_movement, "dodge move");
    FAKE(drone_ai_check_for_ducker_movement, "ducker move");
#undef FAKE
    ai_services.drone_ai_check_attack = [](DroneAI*, s32 force, s32 in_process) {
      return answer("attack " + std::to_string(force) + " " + std::to_string(in_process));
    };
    ai_services.drone_ai_perform_range_attack = p_range_attack;
    ai_services.drone_ai_perform_knockdown = p_knockdown;
    ai_services.drone_ai_perform_script_attack = p_script_attack;
    g_game_info.players[1].proc = proc[1];
    proc[1]->entry = drone_loop;
    become(1);
  }

  // Runs player 2's handler of `state` with these draws; the calls it made.
  std::vector<std::string> run(drone_ai_state state, std::initializer_list<draw> rolls = {}) {
    calls.clear();
    proc[1]->entry = drone_loop;
    g_DroneAI2.busy = 0;
    draws(rolls);
    g_DroneAIJumpTable[state]();
    return calls;
  }
  rvproc_entry* started() const { return g_DroneAI2.busy ? proc[1]->entry.get() : nullptr; }

  using list = std::vector<std::string>;
};

TEST_F(Handlers, JumpTableInStateOrder) {
  drone_ai_state_handler* const order[] = {
      drone_ai_passive,      drone_ai_attack,      drone_ai_defend,
      drone_ai_evade,        drone_ai_mass_attack, drone_ai_berserk,
      drone_ai_dodge_attack, drone_ai_knockdown,   drone_ai_ducker};
  for (s32 s = 0; s < DRONE_STATE_COUNT; ++s) EXPECT_EQ(g_DroneAIJumpTable[s], order[s]) << s;
}

TEST_F(Handlers, EachTriesItsActionsInOrderAndStopsAtTheFirstStarted) {
  const struct {
    drone_ai_state state;
    const char* starts;  // the action that starts something, or none
    list want;
  } cases[] = {
      {DRONE_PASSIVE, "", {"passive move"}},
      {DRONE_ATTACK,
       "",
       {"style", "extreme", "attack 0 0", "throw", "aggressive move", "attack 0 0"}},
      {DRONE_ATTACK, "style", {"style"}},
      {DRONE_ATTACK, "attack 0 0", {"style", "extreme", "attack 0 0"}},
      {DRONE_ATTACK,
       "aggressive move",
       {"style", "extreme", "attack 0 0", "throw", "aggressive move"}},
      {DRONE_EVADE, "", {"evade attack", "evade move", "extreme", "throw"}},
      {DRONE_EVADE, "evade move", {"evade attack", "evade move"}},
  };
  for (const auto& c : cases) {
    starting = {c.starts};
    EXPECT_EQ(run(c.state), c.want) << "state " << c.state << " starting " << c.starts;
  }
}

TEST_F(Handlers, RollsBetweenTheActions) {
  const struct {
    drone_ai_state state;
    std::vector<draw> rolls;
    const char* starts;
    list want;
  } cases[] = {
      // Defend: an attack six times in ten, else a push; an attack tried skips the push.
      {DRONE_DEFEND, {{100, 59}}, "", {"attack 0 0", "extreme", "defend move"}},
      {DRONE_DEFEND, {{100, 60}}, "", {"push", "extreme", "defend move"}},
      {DRONE_DEFEND, {{100, 59}}, "attack 0 0", {"attack 0 0"}},
      {DRONE_DEFEND, {{100, 60}}, "push", {"push"}},
      // Berserk: a push one time in two, then a forced attack.
      {DRONE_BERSERK,
       {{100, 49}},
       "",
       {"berserker move", "extreme", "throw", "push", "attack 1 0"}},
      {DRONE_BERSERK, {{100, 50}}, "", {"berserker move", "extreme", "throw", "attack 1 0"}},
      // Dodge attack: a forced attack one time in eight.
      {DRONE_DODGE_ATTACK, {{8, 0}}, "", {"style", "attack 1 0", "extreme", "dodge move"}},
      {DRONE_DODGE_ATTACK, {{8, 1}}, "", {"style", "extreme", "dodge move"}},
      // Ducker far from an attack: an attack two times in ten, a throw 65 times in 1000.
      {DRONE_DUCKER, {{100, 19}, {1000, 64}}, "", {"style", "ducker move", "attack 0 0", "throw"}},
      {DRONE_DUCKER, {{100, 20}, {1000, 65}}, "", {"style", "ducker move"}},
  };
  g_DroneAI2.distance_sq = 9.0f;
  for (const auto& c : cases) {
    starting = {c.starts};
    calls.clear();
    proc[1]->entry = drone_loop;
    std::vector<u16> values;
    for (const draw& d : c.rolls) values.push_back(randu0_draw(d.n, d.k));
    random_script(values.data(), u32(values.size()));
    g_DroneAIJumpTable[c.state]();
    EXPECT_EQ(calls, c.want) << "state " << c.state << " first roll " << c.rolls[0].k;
  }
}

TEST_F(Handlers, KnockdownActsOnAboutOneTickInTenAtMidRange) {
  DroneAI& ai = g_DroneAI2;
  ai.distance_sq = 4.0f;  // between 2.81 and 5.95
  s32 acted = 0;
  for (u32 roll = 0; roll < 100; ++roll) {
    run(DRONE_KNOCKDOWN, {{100, roll}, {100, 99}});
    if (started() == p_knockdown) ++acted;
  }
  EXPECT_EQ(acted, 10);

  // Acting: a push one time in two, the throws, then the follow-up in the fighter's process.
  EXPECT_EQ(run(DRONE_KNOCKDOWN, {{100, 95}, {100, 10}}),
            (list{"knockdown move", "push", "extreme", "throw"}));
  EXPECT_EQ(started(), p_knockdown);
  EXPECT_EQ(ai.busy, 1);
  // Close in, no roll for the range.
  ai.distance_sq = 2.0f;
  EXPECT_EQ(run(DRONE_KNOCKDOWN, {{100, 50}}), (list{"knockdown move", "extreme", "throw"}));
  EXPECT_EQ(started(), p_knockdown);
  // Nothing while he ducks or beyond close range; nothing after a throw.
  r[0]->state = STATE_CROUCHING;
  EXPECT_EQ(run(DRONE_KNOCKDOWN), (list{"knockdown move"}));
  EXPECT_EQ(started(), nullptr);
  r[0]->state = 0;
  ai.distance_sq = 6.0f;
  EXPECT_EQ(run(DRONE_KNOCKDOWN), (list{"knockdown move"}));
  EXPECT_EQ(started(), nullptr);
  ai.distance_sq = 2.0f;
  starting = {"throw"};
  run(DRONE_KNOCKDOWN, {{100, 50}});
  EXPECT_EQ(started(), nullptr);
}

TEST_F(Handlers, MassAttackByPhase) {
  DroneAI& ai = g_DroneAI2;
  character_record boss{};
  boss.flags = CHAR_BIG_BOSS;
  boss.ai[AI_CAT_MID_RANGE].rows = 1;
  boss.ai[AI_CAT_LONG_RANGE].rows = 1;
  r[1]->char_record = &boss;
  ai.phase_timer = 100;  // no phase change while it runs

  // The passive phase: its movement, then a special move at range two times in a hundred.
  ai.passive_phase = 1;
  ai.distance_sq = 20.0f;
  EXPECT_EQ(run(DRONE_MASS_ATTACK, {{100, 1}}), (list{"boss passive move"}));
  EXPECT_EQ(started(), p_range_attack);
  run(DRONE_MASS_ATTACK, {{100, 2}});
  EXPECT_EQ(started(), nullptr);
  ai.distance_sq = 3.0f;  // up close no category, no roll
  run(DRONE_MASS_ATTACK, {{100, 0}});
  EXPECT_EQ(started(), nullptr);
  boss.ai[AI_CAT_LONG_RANGE].rows = 0;  // a category without rows: no roll
  ai.distance_sq = 20.0f;
  run(DRONE_MASS_ATTACK, {{100, 0}});
  EXPECT_EQ(started(), nullptr);
  boss.ai[AI_CAT_LONG_RANGE].rows = 1;

  // The aggressive phase: option 4 always attacks; the aggressive throw nine times in ten; the
  // range five times in a hundred; the movement.
  ai.passive_phase = 0;
  ai.option_difficulty = 4;
  ai.distance_sq = 10.0f;
  EXPECT_EQ(run(DRONE_MASS_ATTACK, {{100, 89}, {100, 5}}),
            (list{"attack 0 0", "aggressive throw", "boss aggressive move"}));
  EXPECT_EQ(run(DRONE_MASS_ATTACK, {{100, 90}, {100, 4}}), (list{"attack 0 0"}));
  EXPECT_EQ(started(), p_range_attack);
  // Option 0: an attack 55 times in a hundred, the throw 70.
  ai.option_difficulty = 0;
  EXPECT_EQ(run(DRONE_MASS_ATTACK, {{100, 55}, {100, 70}, {100, 99}}),
            (list{"boss aggressive move"}));
  EXPECT_EQ(run(DRONE_MASS_ATTACK, {{100, 54}, {100, 69}, {100, 99}}),
            (list{"attack 0 0", "aggressive throw", "boss aggressive move"}));
  // Another option: 75 each.
  ai.option_difficulty = 2;
  EXPECT_EQ(run(DRONE_MASS_ATTACK, {{100, 74}, {100, 89}, {100, 99}}),
            (list{"attack 0 0", "aggressive throw", "boss aggressive move"}));
  r[1]->char_record = nullptr;
}

TEST_F(Handlers, DuckerAnswersAnAttackUpCloseWithALowOne) {
  DroneAI& ai = g_DroneAI2;
  // A style whose low category's rows press entry 2 (a low attack) and entry 0 (not one).
  static u32 rows[3][CMD_ROW_WORDS];
  for (auto& row : rows)
    for (u32& w : row) w = u32(-1);
  rows[0][0] = 2;
  rows[1][0] = 0;
  static style_table_row table{};
  table.ai[AI_CAT_LOW] = {2, rows[0]};
  table.buttons[0][2] = {STYLE_KIND_STYLE_SCRIPT, 40};
  static moveset style{};
  style.style_table = &table;
  r[1]->active_moveset = &style;
  ai.ladder_level = 0;  // the first two rows
  ai.distance_sq = 2.0f;
  r[0]->state = STATE_ATTACKING;

  // Standing: a low attack one time in ten of the seven in ten.
  EXPECT_EQ(run(DRONE_DUCKER, {{100, 69}, {100, 9}, {100, 0}, {2, 0}}), list{});
  EXPECT_EQ(started(), p_script_attack);
  EXPECT_EQ(ai.chosen_move, &table.buttons[0][2]);
  EXPECT_EQ(ai.chosen_move_source, 2);
  // Crouching: no second roll. A row that is no low attack starts nothing, and ends the handler.
  r[1]->state = STATE_CROUCHING;
  ai.chosen_move = nullptr;
  EXPECT_EQ(run(DRONE_DUCKER, {{100, 0}, {100, 0}, {2, 1}}), list{});
  EXPECT_EQ(started(), nullptr);
  EXPECT_EQ(ai.chosen_move, nullptr);
  r[1]->state = 0;
  EXPECT_EQ(run(DRONE_DUCKER, {{100, 0}, {100, 10}}), list{});
  EXPECT_EQ(started(), nullptr);
  // The roll of seven in ten fails, his blow must be blocked low, or he is not attacking: the
  // ducker's other steps.
  EXPECT_EQ(run(DRONE_DUCKER, {{100, 70}, {100, 99}, {1000, 999}}), (list{"style", "ducker move"}));
  r[0]->block_requirement = 1;
  EXPECT_EQ(run(DRONE_DUCKER, {{100, 99}, {1000, 999}}), (list{"style", "ducker move"}));
  r[0]->block_requirement = 0;
  r[0]->state = 0;
  EXPECT_EQ(run(DRONE_DUCKER, {{100, 99}, {1000, 999}}), (list{"style", "ducker move"}));
  r[1]->active_moveset = nullptr;
}

TEST_F(Handlers, CleanupLeavesNoPointerIntoTheFight) {
  static const drone_move_entry move = {0, 1};
  static const s32 row[CMD_ROW_WORDS] = {};
  for (DroneAI* ai : {&g_DroneAI1, &g_DroneAI2}) {
    ai->chosen_move = &move;
    ai->cmd_row = row;
    ai->victim_handler = [](DroneAI*) { return s32(0); };
    ai->boss_stage = 3;
  }
  SERVICE(main_loop_services, cleanup_drone_ai)();
  for (const DroneAI* ai : {&g_DroneAI1, &g_DroneAI2}) {
    EXPECT_EQ(ai->fighter, nullptr);
    EXPECT_EQ(ai->chosen_move, nullptr);
    EXPECT_EQ(ai->cmd_row, nullptr);
    EXPECT_EQ(ai->victim_handler, nullptr);
    EXPECT_EQ(ai->boss_stage, 0);
    EXPECT_EQ(ai->cmd_character, -1);
  }
}

TEST_F(Handlers, ScriptCommandsAndHitResolutionsEntries) {
  exit_plyr_proc();
  // _drone_ai_increase_big_boss_stage with a word that is no fighter's record: the stage rises,
  // nobody is struck.
  static s32 struck = 0;
  struck = 0;
  ai_services.boss_stage_strike = [](rvpdata_plyr* target) { struck = target->plyr_num + 1; };
  u32 words[2] = {1, 0x1234};
  current_args = words;
  script_callable_function_table[707 - 1].get()();
  EXPECT_EQ(g_DroneAI1.boss_stage, 1);
  EXPECT_EQ(struck, 0);
  words[1] = addr_to_word(r[1]);
  script_callable_function_table[707 - 1].get()();
  EXPECT_EQ(g_DroneAI1.boss_stage, 2);
  EXPECT_EQ(struck, 1) << "player 2's stage strikes player 1";
  // _force_ai_style does nothing; the command is bound.
  EXPECT_TRUE(script_command_is_bound(1144));
  EXPECT_TRUE(script_command_is_bound(680));

  // Hit resolution's entries: a computer boss's damage scale from his record's window.
  r[1]->computer_controlled = 1;
  g_DroneAI2.option_difficulty = 3;
  g_DroneAI2.boss_window_end_tick = u32(game_tick_ctr) + 10;
  EXPECT_EQ(SERVICE(hits_services, drone_ai_get_big_boss_damage_scale)(r[1]), 0.65f);
  g_DroneAI2.boss_window_end_tick = 0;
  EXPECT_EQ(SERVICE(hits_services, drone_ai_get_big_boss_damage_scale)(r[1]), 0.32f);
  become(1);
  g_DroneAI2.cmd_row = reinterpret_cast<const s32*>(words);
  SERVICE(hits_services, drone_ai_reset_ai_cmd)();
  EXPECT_EQ(g_DroneAI2.cmd_row, nullptr);
}

}  // namespace
