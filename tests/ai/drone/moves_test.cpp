// moves_test.cpp -- the computer opponent's move categories on an assembled style script and a
// character's special-move rows: the row counts, the skill window of a style row, the style
// picker with its stream, the special-move conditions, the mix of the two and the restriction
// predicates.

#include <string>

#include "combat/buttons/buttons.h"
#include "combat/states/states.h"
#include "combat/styles/styles.h"
#include "tests/ai/drone/drone_fixture.h"
#include "tests/fight/fighter/style_script.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

namespace {

constexpr u32 SPECIAL = CMD_SPECIAL, HIS_STATE = CMD_HIS_STATE, MAX_COMBO = CMD_MAX_HIS_COMBO,
              NEEDS = CMD_NEEDS_MOVE, FOR_CHAR = CMD_CHARACTER, WAIT = CMD_WAIT;

// A table of 16-word rows, each given by its first words (the rest -1).
std::string rows_table(const std::string& name, const std::vector<std::vector<u32>>& rows) {
  std::string s = "table " + name;
  for (s32 c = 0; c < CMD_ROW_WORDS; ++c) s += " int";
  s += "\n";
  for (const auto& row : rows) {
    s += "  row";
    for (s32 c = 0; c < CMD_ROW_WORDS; ++c)
      s += (c ? ", " : " ") + std::to_string(s32(c < s32(row.size()) ? row[c] : u32(-1)));
    s += "\n";
  }
  return s + "end\n";
}

class Moves : public DroneTest {
 protected:
  void SetUp() override {
    DroneTest::SetUp();
    if (HasFatalFailure()) return;
    r[1]->character = 5;
    g_DroneAI2.ladder_level = 5;
    g_DroneAI2.option_difficulty = 2;
    g_DroneAI2.skill = 3;
  }
  void TearDown() override {
    for (s32 slot : {7, 8}) unload_script(slot);
    DroneTest::TearDown();
  }

  // Player 2's active style: its category `category` the table `rows` (counted at load), its
  // button table's entry i {0, 100 + i}.
  moveset* style_with(s32 category, const std::vector<std::vector<u32>>& rows) {
    style_script_text text;
    text.set(size_t(0x84 + 8 * category), "table", "tab:cat");
    for (s32 i = 0; i < STYLE_ATTACK_BUTTONS * STYLE_STICK_STATES; ++i)
      text.set(size_t(0xf4 + 8 * i), "int", std::to_string(100 + i));
    text.rest = rows_table("cat", rows);
    style_ = {};
    unload_script(8);
    style_.script = load_text(8, text.text(), "style.rvb");
    EXPECT_NE(style_.script, nullptr);
    if (style_.script) {
      style_.style_table = static_cast<style_table_row*>(get_data_table(style_.script, 1));
      generate_ai_table_moveset(&style_);
    }
    r[1]->active_moveset = &style_;
    return &style_;
  }
  // Player 2's own script with `functions` functions and his special-move rows in `category`.
  void specials(s32 category, const std::vector<std::vector<u32>>& rows, s32 functions = 3) {
    std::string text = rows_table("specials", rows);
    for (s32 f = 0; f < functions; ++f) text += "function f" + std::to_string(f) + "\nend\n";
    unload_script(7);
    r[1]->script = load_text(7, text, "fighter.rvb");
    ASSERT_NE(r[1]->script, nullptr);
    ch_ = {};
    ch_.ai[category].table = static_cast<const u32*>(get_data_table(r[1]->script, 1));
    r[1]->char_record = &ch_;
    generate_ai_table_player(r[1]);
  }
  const drone_move_entry* button(s32 i) { return &style_.style_table->buttons[0][0] + i; }

  // Records whose addresses the script's 32-bit fields hold: static, below 4 GB.
  static inline moveset style_{};
  static inline character_record ch_{};
};

TEST_F(Moves, RowCountsOfTheCharacterRecord) {
  specials(1, {{SPECIAL | 1}, {SPECIAL | 2}, {u32(-1)}});
  EXPECT_EQ(ch_.ai[1].rows, 2) << "a closing -1 row is not counted";
  specials(1, {{SPECIAL | 1}, {SPECIAL | 2}});
  EXPECT_EQ(ch_.ai[1].rows, 2);
  specials(1, {{SPECIAL | 1}});
  EXPECT_EQ(ch_.ai[1].rows, 0) << "a table of one row counts none";
  // An address inside a table is no table of the script: empty, never read.
  specials(1, {{SPECIAL | 1}, {SPECIAL | 2}, {SPECIAL | 3}});
  ch_.ai[1].table = ch_.ai[1].table.get() + CMD_ROW_WORDS;
  ch_.ai[2].table = reinterpret_cast<const u32*>(&ch_);  // not in the script at all
  generate_ai_table_player(r[1]);
  EXPECT_EQ(ch_.ai[1].rows, 0);
  EXPECT_EQ(ch_.ai[2].rows, 0);
}

TEST_F(Moves, SkillWindowOfAStyleRow) {
  become(1);
  DroneAI& ai = g_DroneAI2;
  // (L, O, S, n, mode, the window roll, the 5 % roll or none, the last draw's range and value,
  // the index): rows run from plain to strong and the window is worked out by hand.
  constexpr u32 NONE = 1000;
  const struct {
    s32 L, O, S, n, mode;
    u32 roll, widen, range, k;
    s32 index;
  } cases[] = {
      {0, 4, 8, 10, 0, 99, NONE, 2, 1, 1},  // ladder 0: the first two rows only
      {3, 1, 8, 10, 0, 0, NONE, 2, 0, 0},   // option 1 below ladder 4: the same
      {5, 0, 8, 10, 0, 0, NONE, 2, 1, 1},   // option 0: the same
      {5, 2, 3, 4, 0, 50, NONE, 4, 3, 3},   // fewer than 5 rows: any of them
      {5, 2, 3, 10, 0, 50, 50, 5, 4, 4},    // skill 2-3: [0, 5)
      {5, 2, 3, 10, 0, 5, 50, 4, 0, 3},     // its 10 %: [3, 7)
      {5, 2, 8, 10, 0, 30, 50, 4, 3, 9},    // skill 8: [6, 10)
      {5, 2, 8, 10, 0, 62, 50, 8, 7, 7},    // its 5 %: [0, 8)
      {5, 2, 8, 10, 0, 90, 50, 6, 0, 2},    // else [2, 8)
      {5, 2, 3, 10, 1, 50, 50, 6, 0, 2},    // mode 1: [2, 8)
      {5, 2, 3, 10, 2, 5, 50, 7, 6, 6},     // mode 2 opens the bottom: [0, 7)
      {5, 2, 3, 10, 0, 50, 4, 10, 9, 9},    // the 5 % widening: all rows
      {5, 2, 8, 5, 1, 30, 50, 1, 0, 4},     // mode 1 closes [5, 5): [4, 5)
      {5, 2, 3, 10, 3, 50, 50, 2, 1, 9},    // mode 3: the last two
      {3, 2, 3, 10, 0, 50, NONE, 5, 2, 2},  // below ladder 4 no widening roll
  };
  for (const auto& c : cases) {
    ai.ladder_level = c.L;
    ai.option_difficulty = c.O;
    ai.skill = c.S;
    const style_ai_category cat = {c.n, nullptr};
    if (c.widen == NONE)
      draws({{100, c.roll}, {c.range, c.k}});
    else
      draws({{100, c.roll}, {100, c.widen}, {c.range, c.k}});
    EXPECT_EQ(get_random_fightstyle_index(0, &cat, c.mode), c.index)
        << "L " << c.L << " O " << c.O << " S " << c.S << " n " << c.n << " mode " << c.mode
        << " roll " << c.roll;
  }
}

TEST_F(Moves, LadderZeroPicksOnlyTheFirstTwoRowsWhateverTheDraw) {
  become(1);
  g_DroneAI2.ladder_level = 0;
  const style_ai_category cat = {12, nullptr};
  for (u32 roll : {0u, 50u, 99u})
    for (u32 k : {0u, 1u}) {
      draws({{100, roll}, {2, k}});
      EXPECT_EQ(get_random_fightstyle_index(0, &cat, 0), s32(k));
    }
}

TEST_F(Moves, StylePickerSetsUpTheStream) {
  style_with(0, {{7, WAIT | 8, 0}, {FOR_CHAR | 5, 12, 3}, {FOR_CHAR | 9, 1}, {u32(-1)}});
  become(1);
  DroneAI& ai = g_DroneAI2;
  g_DroneAI2.ladder_level = 0;  // rows 0 and 1 only
  // A button row: its entry, and the rest of the row queued.
  draws({{100, 0}, {2, 0}});
  EXPECT_EQ(get_random_fightstyle_attack(&style_, 0, 0), button(7));
  EXPECT_EQ(ai.cmd_index, 1);
  EXPECT_EQ(ai.cmd_character, -1);
  ASSERT_TRUE(ai.cmd_row);
  EXPECT_EQ(u32(ai.cmd_row[ai.cmd_index]), WAIT | 8);
  // A row for this character plays from its second word.
  draws({{100, 0}, {2, 1}});
  EXPECT_EQ(get_random_fightstyle_attack(&style_, 0, 0), button(12));
  EXPECT_EQ(ai.cmd_character, 5);
  EXPECT_EQ(ai.cmd_index, 2);
  // Three rows for another character: nothing, the stream reset.
  g_DroneAI2.ladder_level = 5;
  g_DroneAI2.option_difficulty = 2;
  draws({{100, 50}, {3, 2}, {100, 50}, {3, 2}, {100, 50}, {3, 2}});
  EXPECT_EQ(get_random_fightstyle_attack(&style_, 0, 0), nullptr);
  EXPECT_EQ(ai.cmd_row, nullptr);
  EXPECT_EQ(ai.cmd_character, -1);
  // An empty category gives nothing and draws nothing.
  EXPECT_EQ(get_random_fightstyle_attack(&style_, 1, 0), nullptr);
}

TEST_F(Moves, StylePickerRefusesWhatItCannotPlay) {
  become(1);
  DroneAI& ai = g_DroneAI2;
  ai.ladder_level = 0;
  const struct {
    u32 first;
    const char* why;
  } refused[] = {
      {u32(-1), "an empty row"},
      {WAIT | 5, "a wait first"},
      {CMD_CHANGE_STYLE | 1, "a style change first"},
      {25, "a button word beyond the five buttons"},
      {FOR_CHAR | 5, "a row of the character whose second word ends it"},
  };
  for (const auto& c : refused) {
    style_with(0, {{c.first}, {c.first}, {u32(-1)}});
    ai.cmd_row = reinterpret_cast<const s32*>(&c);  // a stream to be reset
    draws({{100, 0}, {2, 0}, {100, 0}, {2, 0}, {100, 0}, {2, 0}});
    EXPECT_EQ(get_random_fightstyle_attack(&style_, 0, 0), nullptr) << c.why;
    EXPECT_EQ(ai.cmd_row, nullptr) << c.why;
  }
  style_with(0, {{19}, {19}, {u32(-1)}});
  draws({{100, 0}, {2, 0}});
  EXPECT_EQ(get_random_fightstyle_attack(&style_, 0, 0), button(19)) << "the last entry";
  EXPECT_EQ(ai.cmd_row, nullptr) << "a row of one word ends at once";
  // The fifth button is the throw, whatever the stick: the throw button's move, not a read past
  // the style's four buttons.
  for (const u32 word : {20u, 24u}) {
    style_with(11, {{word, 0}, {word, 0}, {u32(-1)}});
    draws({{100, 0}, {2, 0}});
    const drone_move_entry* move = get_random_fightstyle_attack(&style_, 11, 0);
    ASSERT_NE(move, nullptr) << word;
    EXPECT_EQ(move->kind, STYLE_KIND_MOVE);
    EXPECT_EQ(u32(move->value), codeaddr32<rvproc_entry>(x_attack_5).raw);
    EXPECT_EQ(ai.cmd_index, 1) << "the rest of the row queued";
  }
}

TEST_F(Moves, SpecialMoveConditions) {
  become(1);
  DroneAI& ai = g_DroneAI2;
  r[0]->state = 0x101;
  r[0]->combo_count = 2;
  r[1]->disabled_moves[0] = {s32(game_tick_ctr) + 50, 9};
  const struct {
    std::vector<u32> row;
    s32 function;  // 0: refused
  } cases[] = {
      {{SPECIAL | 2}, 2},
      {{SPECIAL | 3}, 3},
      {{SPECIAL | 0}, 0},                     // no function 0
      {{SPECIAL | 4}, 0},                     // beyond the script's three
      {{HIS_STATE | 0x101, SPECIAL | 1}, 0},  // his state equals the condition
      {{HIS_STATE | 0x100, SPECIAL | 1}, 1},
      {{MAX_COMBO | 2, SPECIAL | 1}, 0},  // his combo count has reached it
      {{MAX_COMBO | 3, SPECIAL | 1}, 1},
      {{NEEDS | 9, SPECIAL | 1}, 0},  // move 9 is disabled for 50 more ticks
      {{NEEDS | 8, HIS_STATE | 0x100, MAX_COMBO | 3, SPECIAL | 2}, 2},
      {{HIS_STATE | 0x100, NEEDS | 8, SPECIAL | 2}, 0},  // conditions out of order
      {{WAIT | 4, SPECIAL | 2}, 0},
  };
  for (const auto& c : cases) {
    specials(0, {c.row, c.row, {u32(-1)}});
    ai.cmd_row = reinterpret_cast<const s32*>(ch_.ai[0].table.get());
    ai.cmd_index = 0;
    const drone_move_entry* move = get_special_move();
    if (c.function == 0) {
      EXPECT_EQ(move, nullptr) << "row " << c.row[0];
      EXPECT_EQ(ai.cmd_row, nullptr) << "the stream reset";
    } else {
      ASSERT_EQ(move, &ai.special_entry) << "row " << c.row[0];
      EXPECT_EQ(move->kind, STYLE_KIND_OWN_SCRIPT);
      EXPECT_EQ(move->value, c.function);
    }
  }
}

TEST_F(Moves, ChooseMixesSpecialAndStyleMoves) {
  style_with(11, {{4}, {4}, {u32(-1)}});
  specials(11, {{SPECIAL | 2}, {SPECIAL | 2}, {u32(-1)}});
  become(1);
  g_DroneAI2.ladder_level = 0;
  s32 from_character = -1;
  // A special move drawn at or above the percentage is taken.
  draws({{2, 1}, {100, 75}});
  const drone_move_entry* move = drone_ai_choose_move_from_category(11, 75, &from_character);
  EXPECT_EQ(move, &g_DroneAI2.special_entry);
  EXPECT_EQ(from_character, 1);
  // Below it, the style's move.
  draws({{2, 0}, {100, 74}, {100, 0}, {2, 0}});
  EXPECT_EQ(drone_ai_choose_move_from_category(11, 75, &from_character), button(4));
  EXPECT_EQ(from_character, 0);
  // No style move: the special move after all.
  r[1]->active_moveset = nullptr;
  draws({{2, 0}, {100, 0}});
  EXPECT_EQ(drone_ai_choose_move_from_category(11, 75, &from_character), &g_DroneAI2.special_entry);
  EXPECT_EQ(from_character, 1);
  // Neither: nothing.
  ch_.ai[11].rows = 0;
  EXPECT_EQ(drone_ai_choose_move_from_category(11, 75, &from_character), nullptr);
}

TEST_F(Moves, RestrictionPredicates) {
  become(1);
  EXPECT_EQ(fight_style_restriction_table[0], always_true);
  EXPECT_EQ(fight_style_restriction_table[7](), 1);
  EXPECT_EQ(fight_style_restriction_table[RESTRICTION_TABLE_ENTRIES - 1], nullptr);

  // Throws: (his state, attack phase, the override) -> may he be thrown.
  const struct {
    s32 state, phase, bits, want;
  } throws[] = {
      {0, 0, 0, 1},     {0x101, 0, 0, 0}, {0x302, 0, 0, 0},
      {0x900, 0, 0, 0}, {0x901, 0, 0, 0}, {0x400, 0, 0, 0},
      {0, 3, 0, 0},     {0, 2, 0, 1},     {0, 0, DRONE_OVERRIDE_NO_THROWS, 0},
  };
  for (const auto& c : throws) {
    r[0]->state = c.state;
    r[0]->attack_phase = c.phase;
    g_DroneOverrideInfo.override_bits = c.bits;
    EXPECT_EQ(fight_style_restriction_table[11](), c.want)
        << "state " << c.state << " phase " << c.phase;
  }
  g_DroneOverrideInfo.override_bits = 0;
  r[0]->state = 0;

  // The charge-up waits for its cool-down.
  r[1]->charge_state = s32(game_tick_ctr) + 1;
  EXPECT_EQ(fight_style_restriction_table[8](), 0);
  r[1]->charge_state = s32(game_tick_ctr);
  EXPECT_EQ(fight_style_restriction_table[8](), 1);

  // Reversals: only against a weapon style, never while he rises.
  static moveset his{};
  static style_table_row table{};
  table.weapon[0] = reinterpret_cast<const void*>(&table);
  his.style_table = &table;
  r[0]->active_moveset = &his;
  EXPECT_EQ(fight_style_restriction_table[5](), 1);
  r[0]->state = 0x3204;
  EXPECT_EQ(fight_style_restriction_table[5](), 0);
  r[0]->state = 0;
  table.weapon[0] = nullptr;
  EXPECT_EQ(fight_style_restriction_table[5](), 0);
  r[0]->active_moveset = nullptr;

  // Room behind: nothing stands behind him in this empty arena; no object, no room.
  EXPECT_EQ(drone_ai_clearance_behind(r[1]), 100.0f);
  EXPECT_EQ(fight_style_restriction_table[6](), 1);
  item_set(&r[1]->obj, nullptr);
  EXPECT_EQ(drone_ai_clearance_behind(r[1]), -1.0f);
  EXPECT_EQ(fight_style_restriction_table[6](), 0);
}

}  // namespace
