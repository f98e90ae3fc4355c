// attack_test.cpp -- the computer opponent's attack decision: the attack roll and its forcing,
// the categories by distance band, the pop-up started as an action from the fighter process, and
// the refusals of a style change.

#include <algorithm>
#include <vector>

#include "combat/anim/anim_verbs.h"
#include "combat/states/states.h"
#include "kernel/proc/rv_mem.h"
#include "tests/ai/watcher/watcher_fixture.h"

namespace {

constexpr s32 POP_UP = 10;

class Attack : public WatcherTest {
 protected:
  void SetUp() override {
    WatcherTest::SetUp();
    if (HasFatalFailure()) return;
    // A style whose pop-up category has one row: button word 2 (slot 0, stick down), which runs
    // nothing.
    table_ = static_cast<style_table_row*>(get_mem(sizeof(style_table_row)));
    row_ = static_cast<u32*>(get_mem(CMD_ROW_WORDS * 4));
    ASSERT_TRUE(table_ && row_);
    *table_ = {};
    for (s32 w = 0; w < CMD_ROW_WORDS; ++w) row_[w] = CMD_END;
    row_[0] = 2;
    table_->ai[POP_UP].rows = 1;
    table_->ai[POP_UP].table = row_;
    table_->buttons[0][2] = {STYLE_KIND_HIS_SCRIPT, 0};
    style_ = {};
    style_.style_table = table_;
    r[1]->active_moveset = r[1]->styles[0] = &style_;
    r[1]->active_style = 0;
    FaceOffAtSkill4(0);
  }
  style_table_row* table_ = nullptr;
  u32* row_ = nullptr;
  moveset style_{};
};

TEST_F(Attack, AttackRollAndItsForcing) {
  s32 kind = -1;
  // Defend at skill 4: 50 - 20 is raised to 60 per mille before the spread (+0 here).
  ai().ai_state = DRONE_DEFEND;
  draws({{100, 0}, {10, 0}, {1000, 60}});
  EXPECT_EQ(drone_ai_should_be_attacking(&ai(), &kind, 0), 0);
  ai().special_request = 1;
  draws({{100, 0}, {10, 0}, {1000, 59}});
  EXPECT_EQ(drone_ai_should_be_attacking(&ai(), &kind, 0), 1);
  EXPECT_EQ(kind, DRONE_ATTACK_SPECIAL) << "the special request";
  // Forced: the roll fails but the kind's tests still run (no special request now).
  ai().special_request = 0;
  ai().ai_state = DRONE_ATTACK;
  draws({{100, 99},
         {5, 0},
         {1000, 999},  // the attack roll fails
         {100, 0},
         {2, 0},
         {100, 0},  // the combo
         {100, 99},
         {2, 0},
         {100, 99},  // no pop-up
         {100, 99},
         {3, 0},
         {100, 99}});  // no special
  EXPECT_EQ(drone_ai_should_be_attacking(&ai(), &kind, 1), 1);
  EXPECT_EQ(kind, DRONE_ATTACK_COMBO);
  // The override's no attacks, and a fighter not ready.
  g_DroneOverrideInfo.override_bits = DRONE_OVERRIDE_NO_ATTACKS;
  EXPECT_EQ(drone_ai_should_be_attacking(&ai(), &kind, 1), 0);
  g_DroneOverrideInfo.override_bits = 0;
  r[1]->hold = 1;
  EXPECT_EQ(drone_ai_should_be_attacking(&ai(), &kind, 1), 0);
}

TEST_F(Attack, CategoryByDistanceBand) {
  struct {
    f32 distance_sq;
    s32 low, his_state;
    f32 his_height;
    s32 category;
  } const cases[] = {
      {14.61f, 0, 0, 1.0f, 2},   {14.6f, 0, 0, 1.0f, 1},    {5.95f, 1, 0, 1.0f, 1},
      {4.0f, 1, 0, 1.0f, 3},     {4.0f, 0, 0, 1.0f, 1},     {4.5f, 1, 0, 1.0f, 1},
      {2.8f, 0, 0x800, 1.0f, 3}, {2.8f, 0, 0x100, 1.0f, 3}, {2.8f, 0, 0, 0.39f, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance_sq);
    ai().distance_sq = c.distance_sq;
    r[0]->state = c.his_state;
    obj[0]->pos.y = c.his_height;
    EXPECT_EQ(drone_ai_attack_category(&ai(), c.low), c.category);
  }
  // Close, standing tall: close attacks but for the 10 % middle and the low preference's 30 %.
  r[0]->state = 0;
  obj[0]->pos.y = 1.0f;
  ai().distance_sq = 2.0f;
  draws({{100, 10}});
  EXPECT_EQ(drone_ai_attack_category(&ai(), 0), 0);
  draws({{100, 9}});
  EXPECT_EQ(drone_ai_attack_category(&ai(), 0), 1);
  draws({{100, 10}, {100, 29}});
  EXPECT_EQ(drone_ai_attack_category(&ai(), 1), 3);
  // An airborne opponent within close range: the anti-air category.
  r[0]->state = STATE_JUMP_AIRBORNE;
  draws({{100, 10}});
  EXPECT_EQ(drone_ai_attack_category(&ai(), 0), 12);
}

// From inside the fighter process (the return to the stance loop's counter attack), a pop-up is
// still started as an action: the process is moved and marked busy, and the entry that asked goes
// on afterwards, so the return's own jump may replace the pop-up before it runs.
TEST_F(Attack, PopUpIsStartedAsAnActionEvenInProcess) {
  ai().ai_state = DRONE_PASSIVE;
  exit_plyr_proc();
  s32 started = -1;
  as_fighter(1, [&] {
    pop_up_attack_draws();
    started = drone_ai_check_attack(&ai(), 1, 1);
  });
  EXPECT_EQ(started, 1);
  EXPECT_EQ(ai().busy, 1);
  EXPECT_EQ(proc[1]->entry.get(), drone_ai_perform_script_attack);
  EXPECT_EQ(ai().chosen_move, &table_->buttons[0][2]);
  EXPECT_EQ(ai().chosen_move_source, 2);
}

// A special attack at mid range takes a row of the character's own category: a special move of
// his script, run after the skill's wait (source 1). When his style has no move of that category
// to fall back on, a third of the time the computer finds nothing (and will approach), except
// against a grounded opponent.
TEST_F(Attack, ASpecialAttackTakesTheCharactersRowOrFindsNothing) {
  static cmo script{};
  static character_record ch{};
  static u32 stomp_row[CMD_ROW_WORDS];
  script.function_count = 3;
  std::fill(std::begin(stomp_row), std::end(stomp_row), CMD_END);
  stomp_row[0] = CMD_SPECIAL | 1;
  ch = {};
  ch.ai[1] = {1, stomp_row};
  cmo* const own_script = r[1]->script;
  character_record* const own_record = r[1]->char_record;
  r[1]->script = &script;
  r[1]->char_record = &ch;
  ai().ai_state = DRONE_PASSIVE;
  ai().distance_sq = 4.0f;  // the middle band; the style has no row there
  const struct {
    s32 his_state;
    bool third_drawn;
    u32 third;
    bool found;
  } cases[] = {{0, true, 0, false}, {0, true, 1, true}, {STATE_HIT_GROUND, false, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.his_state << " " << c.third);
    r[0]->state = c.his_state;
    ai().no_move_found = 0;
    ai().busy = 0;
    std::vector<draw> rolls = {{100, 0}, {10, 0}, {1000, 999},  // the attack roll, forced
                               {100, 0}, {2, 0},  {100, 99},    // no combo
                               {100, 0}, {2, 0},  {100, 99},    // no pop-up
                               {100, 0}, {3, 0},  {100, 0},     // a special
                               {100, 99}};                      // no low preference
    if (c.third_drawn) rolls.push_back({3, c.third});
    rolls.push_back({1, 0});  // the character's row
    draws(rolls);
    become(1);  // the watcher's turn: the action moves the fighter process
    EXPECT_EQ(drone_ai_check_attack(&ai(), 1, 0), c.found ? 1 : 0);
    EXPECT_EQ(ai().no_move_found, c.found ? 0 : 1);
    if (!c.found) continue;
    EXPECT_EQ(proc[1]->entry.get(), drone_ai_perform_script_attack);
    EXPECT_EQ(ai().chosen_move, &ai().special_entry);
    EXPECT_EQ(ai().chosen_move_source, 1);
    EXPECT_EQ(ai().special_entry.kind, 2);
    EXPECT_EQ(ai().special_entry.value, 1);
  }
  r[1]->script = own_script;
  r[1]->char_record = own_record;
}

TEST_F(Attack, StyleChangeRefusals) {
  struct {
    const char* what;
    void (*set)(Attack&);
    s32 style;
  } const cases[] = {
      {"the override", [](Attack&) { g_DroneOverrideInfo.override_bits = 0x02; }, 1},
      {"a combo", [](Attack& t) { g_DroneAI2.combo_in_progress = 1; }, 1},
      {"a super combo", [](Attack& t) { g_DroneAI2.super_combo_in_progress = 1; }, 1},
      {"in a move", [](Attack& t) { t.r[1]->state = 0x200; }, 1},
      {"the active style", [](Attack&) {}, 0},
      {"the arena style as style 0", [](Attack& t) { t.r[1]->state = 0x200; }, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_DroneOverrideInfo.override_bits = 0;
    ai().combo_in_progress = ai().super_combo_in_progress = 0;
    r[1]->state = 0;
    c.set(*this);
    EXPECT_EQ(drone_ai_force_change_style(&ai(), c.style), 0);
    EXPECT_EQ(r[1]->active_style, 0);
  }
}

TEST_F(Attack, StyleTimerAndCharacterTwentySeven) {
  exec_tick_ctr = 5000;
  ai().next_style_check_tick = 5001;
  EXPECT_EQ(drone_ai_check_change_style(&ai()), 0);
  ai().next_style_check_tick = 5000;
  r[1]->character = 27;
  draws({{4, 1}, {100, 9}, {2, 1}});
  EXPECT_EQ(drone_ai_check_change_style(&ai()), 0);
  EXPECT_EQ(ai().next_style_check_tick, 5000u + 60 + 60);
  ai().next_style_check_tick = 5000;
  draws({{4, 1}, {100, 10}, {2, 1}});
  EXPECT_EQ(drone_ai_check_change_style(&ai()), 1);
  EXPECT_EQ(ai().next_style_check_tick, 5000u + 180 + 120);
  EXPECT_EQ(proc[1]->entry.get(), drone_ai_change_style);
}

}  // namespace
