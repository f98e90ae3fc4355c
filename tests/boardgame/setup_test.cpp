// setup_test.cpp -- the game's definition (default, attract demo, passed in; the characters drawn
// with their 50-draw limit), a side's reset with the computer's strategy, the knowledge the sides
// gain from a fight, and the mode's clean-up.

#include <gtest/gtest.h>

#include <vector>

#include "boardgame/boardgame.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "frontend/client/client.h"
#include "kernel/math/mtrand2.h"
#include "tests/boardgame/boardgame_fixture.h"

namespace {

// Scripted draws of randu0(26) giving these entries of the characters' list.
void draw_entries(const std::vector<u32>& entries) {
  std::vector<u16> draws;
  for (u32 e : entries) draws.push_back(randu0_draw(RVC_ROSTER_ROWS, e));
  random_script(draws.data(), u32(draws.size()));
}

using characters = std::vector<s32>;
characters side_characters(s32 side) {
  const s32* c = g_chess_definition_info.sides[side].characters;
  return characters(c, c + RVC_DEFINITION_SLOTS);
}

}  // namespace

class BoardSetup : public BoardGameTest {
 protected:
  void SetUp() override {
    BoardGameTest::SetUp();
    g_chess_definition_info = {};
    fighter_services.is_char_locked = [](s32, s32) { return 0; };
    reset_game_state();
    push_game_state(GAME_STATE_BOARD_CONTINUE);
  }
  void TearDown() override {
    random_script(nullptr, 0);
    BoardGameTest::TearDown();
  }
};

// No definition passed in: two humans in arena 16, each side's characters drawn in slot order.
TEST_F(BoardSetup, DefaultGameIsTwoHumansInArena16) {
  draw_entries({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  rv_chess_set_default_chess_game();
  EXPECT_EQ(g_chess_definition_info.arena, 16u);
  EXPECT_EQ(g_chess_definition_info.valid, 1u);
  EXPECT_EQ(g_chess_definition_info.sides[0].computer, 0u);
  EXPECT_EQ(g_chess_definition_info.sides[1].computer, 0u);
  EXPECT_EQ(side_characters(0), (characters{0, 1, 3, 4, 5}));
  EXPECT_EQ(side_characters(1), (characters{6, 7, 8, 9, 10}));
}

// A character already in an earlier slot of the side, or locked, is drawn again; the other side
// draws on its own and may field the same characters.
TEST_F(BoardSetup, DrawSkipsTakenAndLockedCharacters) {
  fighter_services.is_char_locked = [](s32 character, s32 costume) {
    return s32(costume == 0 && character == 3);
  };
  // Side 0: 0; 0 again, 3 locked, then 1; 4; 5; 6. Side 1: 0, 1, 4, 5, 6.
  draw_entries({0, 0, 2, 1, 3, 4, 5, 0, 1, 3, 4, 5});
  rv_chess_set_default_chess_game();
  EXPECT_EQ(side_characters(0), (characters{0, 1, 4, 5, 6}));
  EXPECT_EQ(side_characters(1), (characters{0, 1, 4, 5, 6}));
}

// A slot makes at most 50 draws: the 50th gives character 0 even when it drew a free one, and the
// next slot draws afresh. With every character locked, every slot takes character 0.
TEST_F(BoardSetup, FiftyFailedDrawsGiveCharacterZero) {
  fighter_services.is_char_locked = [](s32 character, s32) { return s32(character != 7); };
  std::vector<u32> entries(49, 0);  // character 0, locked
  entries.push_back(6);             // character 7, free, but the 50th draw
  entries.push_back(6);             // the next slot takes it
  draw_entries(entries);
  rv_chess_definition& d = g_chess_definition_info;
  d.arena = 3;
  d.sides[0].computer = 1;
  rv_chess_set_up_passed_in_chess_game();
  EXPECT_EQ(side_characters(0), (characters{0, 7, 0, 0, 0}));

  fighter_services.is_char_locked = [](s32, s32) { return 1; };
  rv_chess_set_up_passed_in_chess_game();
  EXPECT_EQ(side_characters(0), (characters{0, 0, 0, 0, 0}));
}

// The attract demo: an arena of the board arenas drawn, both sides the computer's.
TEST_F(BoardSetup, DemoGameDrawsItsArenaForTwoComputers) {
  const u16 arena = randu0_draw(5, 3);
  random_script(&arena, 1);
  rv_chess_set_default_chess_demo_game();
  EXPECT_EQ(g_chess_definition_info.arena, 20u);
  EXPECT_EQ(g_chess_definition_info.sides[0].computer, 1u);
  EXPECT_EQ(g_chess_definition_info.sides[1].computer, 1u);
  EXPECT_EQ(g_chess_definition_info.valid, 1u);
}

// A passed-in game keeps an arena below 35 and a human side's characters; an arena of 35 or more
// is drawn, and a computer side's characters are drawn.
TEST_F(BoardSetup, PassedInGameDrawsOnlyWhatItLeavesOpen) {
  rv_chess_definition& d = g_chess_definition_info;
  d = {34, {{0, 0, {2, 4, 6, 8, 10}}, {1, 0, {2, 4, 6, 8, 10}}}, 1};
  draw_entries({0, 1, 2, 3, 4});
  rv_chess_set_up_passed_in_chess_game();
  EXPECT_EQ(d.arena, 34u);
  EXPECT_EQ(side_characters(0), (characters{2, 4, 6, 8, 10}));
  EXPECT_EQ(side_characters(1), (characters{0, 1, 3, 4, 5}));

  d.arena = 35;
  d.sides[1].computer = 0;
  const u16 arena = randu0_draw(5, 1);
  random_script(&arena, 1);
  rv_chess_set_up_passed_in_chess_game();
  EXPECT_EQ(d.arena, 1u);
  EXPECT_EQ(side_characters(1), (characters{0, 1, 3, 4, 5}));
}

// A side's reset: no pieces, knowledge 4 of every class, the computer's strategy from the board
// game's difficulty and a roll of 100.
TEST_F(BoardSetup, TeamInitDrawsTheStrategyByDifficulty) {
  struct strategy_row {
    s32 difficulty;
    u32 roll, strategy;
  };
  const strategy_row rows[] = {{0, 99, 0}, {1, 50, 0}, {2, 19, 0}, {2, 20, 2}, {2, 59, 2},
                               {2, 60, 4}, {2, 94, 4}, {2, 95, 1}, {3, 0, 2},  {3, 20, 3},
                               {3, 45, 1}, {3, 89, 1}, {3, 90, 5}, {4, 44, 3}, {4, 45, 1},
                               {4, 54, 1}, {4, 55, 5}, {4, 99, 5}, {9, 55, 5}, {-1, 99, 0}};
  const s32 kept = game_settings.boardgame_difficulty;
  rv_chess_team* t = team(1);
  for (const strategy_row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.difficulty << ", " << r.roll);
    t->live_count = t->dead_count = 3;
    t->ai_step = 2;
    for (u32& k : t->knowledge_base) k = 9;
    game_settings.boardgame_difficulty = r.difficulty;
    const u16 roll = randu0_draw(100, r.roll);
    random_script(&roll, 1);
    rv_chess_team_init(1);
    EXPECT_EQ(t->strategy[0], r.strategy);
    EXPECT_EQ(t->live_count + t->dead_count + t->ai_step, 0u);
    for (u32 k : t->knowledge_base) EXPECT_EQ(k, 4u);
  }
  game_settings.boardgame_difficulty = kept;
}

// In the attract demo a second roll decides: below 50 strategy 1, below 60 strategy 3, else 5.
TEST_F(BoardSetup, DemoTeamRedrawsItsStrategy) {
  push_game_state(GAME_STATE_ATTRACT);
  const u32 rolls[][2] = {{49, 1}, {50, 3}, {59, 3}, {60, 5}};
  for (const auto& r : rolls) {
    const u16 draws[2] = {randu0_draw(100, 0), randu0_draw(100, r[0])};
    random_script(draws, 2);
    rv_chess_team_init(0);
    EXPECT_EQ(team(0)->strategy[0], r[1]) << r[0];
  }
}

class BoardKnowledge : public BoardSetup {
 protected:
  // A fight of a side-0 piece of class c0 against a side-1 piece of class c1, each side losing
  // the given life, won by `winner`.
  void fight(u32 c0, f32 loss0, u32 c1, f32 loss1, s32 winner) {
    board_game_save_data.fight_start_lives[0] = 1.0f;
    board_game_save_data.fight_start_lives[1] = 0.96f;
    rv_chess_piece* p0 = place(0, 1, 1, c0);
    rv_chess_piece* p1 = place(1, 8, 8, c1);
    ASSERT_TRUE(p0 && p1);
    p0->power = 1.0f - loss0;
    p1->power = 0.96f - loss1;
    rv_chess_team_init(0);
    rv_chess_team_init(1);
    rv_chess_calc_knowledge_base(p0, p1, winner);
  }
  const u32* knowledge(s32 side) { return team(side)->knowledge_base; }
};

// Side 0 loses 0.05, side 1 0.95, side 0 wins: ratings (8, 1), then (8, 0), then (10, 0); side 0
// learns 2 of the loser's class, side 1 learns 7 of the winner's.
TEST_F(BoardKnowledge, OneSidedWinTeachesBothSides) {
  fight(0, 0.05f, 2, 0.95f, 1);
  EXPECT_EQ(knowledge(0)[2], 2u);
  EXPECT_EQ(knowledge(1)[0], 7u);
  EXPECT_EQ(knowledge(0)[0], 4u);
  EXPECT_EQ(knowledge(1)[2], 4u);
}

// The same the other way round, where side 0's rating reaches 0 and is not lowered below it.
TEST_F(BoardKnowledge, RatingOfZeroIsNotLoweredFurther) {
  fight(1, 0.95f, 0, 0.05f, 2);
  EXPECT_EQ(knowledge(0)[0], 7u);
  EXPECT_EQ(knowledge(1)[1], 2u);
}

// Losses within 0.2 of each other rate both sides 4 before the winner's adjustment.
TEST_F(BoardKnowledge, EvenLossesRateBothAlike) {
  fight(1, 0.5f, 2, 0.35f, 2);
  EXPECT_EQ(knowledge(0)[2], 4u);  // (4 + 4) / 2
  EXPECT_EQ(knowledge(1)[1], 3u);  // (4 + 3) / 2
}

// What a side learns of a spellcaster it learns of both spellcaster classes, outright.
TEST_F(BoardKnowledge, SpellcastersAreLearntTogether) {
  fight(4, 0.05f, 3, 0.95f, 1);
  EXPECT_EQ(knowledge(0)[3], 0u);
  EXPECT_EQ(knowledge(0)[4], 0u);
  EXPECT_EQ(knowledge(1)[3], 10u);
  EXPECT_EQ(knowledge(1)[4], 10u);
}

// The clean-up between modes leaves no configuration, mode data or active record.
TEST_F(BoardSetup, CleanupClearsTheModesGlobals) {
  g_board_game_controller.classes[2].skill_count = 3;
  g_active_team = team(0);
  g_active_piece = g_active_piece_being_defined = place(0, 1, 1);
  g_active_class_definition = &g_board_game_controller.classes[2];
  rv_chess_cleanup();
  EXPECT_EQ(rv_chess_pdata, nullptr);
  EXPECT_EQ(g_board_game_controller.roster, nullptr);
  EXPECT_EQ(g_board_game_controller.classes[2].skill_count, 0u);
  EXPECT_EQ(g_board_game_controller.classes[2].event_scripts[0], RVC_NO_SCRIPT);
  EXPECT_EQ(g_active_team, nullptr);
  EXPECT_EQ(g_active_piece, nullptr);
  EXPECT_EQ(g_active_piece_being_defined, nullptr);
  EXPECT_EQ(g_active_class_definition, nullptr);
}
