// stack_test.cpp -- the game-mode stack: pushes that change nothing, the full stack, the base that
// is never popped, and what it says about saving.
#include <gtest/gtest.h>

#include "adventure/tarvel/tarvel.h"
#include "fight/game/game_info.h"

namespace {

class TarvelStack : public testing::Test {
 protected:
  void SetUp() override {
    record_ = {};
    record_.game_mode_top = -1;
    tarvel_pdata = &record_;
    reset_game_state();
  }
  void TearDown() override {
    tarvel_pdata = nullptr;
    reset_game_state();
  }
  tarvel_pdata_t record_;
};

TEST_F(TarvelStack, PushesPopsAndTheBase) {
  EXPECT_EQ(get_tarvel_game_mode(), 0);  // empty reads as free roam
  tarvel_push_game_mode(TGM_FREE_ROAM);
  tarvel_push_game_mode(TGM_NPC);
  tarvel_push_game_mode(TGM_NPC);  // already on top
  EXPECT_EQ(record_.game_mode_top, 1);
  tarvel_push_game_mode(TGM_CUT_SCENE);
  tarvel_push_game_mode(TGM_MAP);
  tarvel_push_game_mode(TGM_CHEST);  // the fifth: ignored
  EXPECT_EQ(record_.game_mode_top, 3);
  EXPECT_EQ(get_tarvel_game_mode(), TGM_MAP);
  EXPECT_TRUE(is_game_mode_in_stack(TGM_NPC));
  EXPECT_FALSE(is_game_mode_in_stack(TGM_CHEST));
  for (int i = 0; i < 6; ++i) tarvel_pop_game_mode();
  EXPECT_EQ(record_.game_mode_top, 0);
  EXPECT_EQ(get_tarvel_game_mode(), TGM_FREE_ROAM);
  tarvel_push_game_mode(TGM_NPC);
  tarvel_wait_pop_game_mode(TGM_CHEST);  // not in the stack: pops at once
  EXPECT_EQ(get_tarvel_game_mode(), TGM_FREE_ROAM);
  // Outside a process nothing can wait: the pop happens at once instead of hanging.
  tarvel_push_game_mode(TGM_NPC);
  tarvel_push_game_mode(TGM_CUT_SCENE);
  tarvel_wait_pop_game_mode(TGM_NPC);
  EXPECT_EQ(get_tarvel_game_mode(), TGM_NPC);
}

TEST_F(TarvelStack, NoRecordMeansFreeRoam) {
  tarvel_pdata = nullptr;
  tarvel_push_game_mode(TGM_NPC);
  tarvel_pop_game_mode();
  EXPECT_EQ(get_tarvel_game_mode(), 0);
  EXPECT_FALSE(is_game_mode_in_stack(TGM_FREE_ROAM));
  EXPECT_EQ(check_skip_conversation_flag(), 0);
}

TEST_F(TarvelStack, NoSavingDuringMeditationAnywhereInTheStack) {
  tarvel_push_game_mode(TGM_FREE_ROAM);
  EXPECT_EQ(tarvel_is_save_allowed(), 1);
  tarvel_push_game_mode(TGM_MEDITATION);
  tarvel_push_game_mode(TGM_INVENTORY);
  EXPECT_EQ(tarvel_is_save_allowed(), 0);
  tarvel_pop_game_mode();
  tarvel_pop_game_mode();
  EXPECT_EQ(tarvel_is_save_allowed(), 1);
  push_game_state(GAME_STATE_ADVENTURE_INTERIOR);
  EXPECT_EQ(tarvel_is_save_allowed(), 0);
}

TEST_F(TarvelStack, SkipConversationFlag) {
  EXPECT_EQ(check_skip_conversation_flag(), 0);
  record_.state_flags = TARVEL_SKIP_CONVERSATION;
  EXPECT_EQ(check_skip_conversation_flag(), 1);
}

}  // namespace
