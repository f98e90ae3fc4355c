// fighter_procs_test.cpp -- the random character (its bound of draws and its costume odds), the
// transfer of a fighter process into another body, and the auxiliary process's wait and ticks.

#include <vector>

#include "kernel/math/mtrand2.h"
#include "kernel/script/rv_cmdscript.h"
#include "tests/fight/fighter/fighter_fixture.h"

namespace {

class FighterProcs : public FighterTest {
 protected:
  void SetUp() override {
    FighterTest::SetUp();
    asked.clear();
    unlocked_on = 0;
    palettes_resolved = 0;
  }

  // The profile's answer: every pair is locked except the one asked on call `unlocked_on`
  // (counting from 1; 0: none) or, with `unlocked_on` -1, every pair is free.
  struct pair {
    s32 character, alt_costume;
  };
  static inline std::vector<pair> asked;
  static inline s32 unlocked_on = 0;
  static inline s32 palettes_resolved = 0;
  void install_profile() {
    fighter_services.is_char_locked = [](s32 character, s32 alt_costume) {
      asked.push_back({character, alt_costume});
      return unlocked_on == -1 || s32(asked.size()) == unlocked_on ? 0 : 1;
    };
    fighter_services.resolve_alternate_palettes = [](plyr_info_struct*) { ++palettes_resolved; };
  }
};

TEST_F(FighterProcs, BothPlayersGetTheFirstFreeDrawAndThePalettesAreResolvedOnce) {
  install_profile();
  unlocked_on = -1;
  const u16 draws[] = {randu0_draw(44, 7), randu0_draw(4, 0), randu0_draw(44, 43),
                       randu0_draw(4, 3)};
  random_script(draws, 4);
  g_game_info.players[1].flags[0] = PLYR_ALT_COSTUME;  // a costume left by the last choice
  rnd_plyrs();
  EXPECT_EQ(g_game_info.players[0].character, 7);
  EXPECT_EQ(g_game_info.players[0].flags[0], PLYR_ALT_COSTUME);
  EXPECT_EQ(g_game_info.players[1].character, 43);
  EXPECT_EQ(g_game_info.players[1].flags[0], 0);
  EXPECT_EQ(asked.size(), 2u);
  EXPECT_EQ(palettes_resolved, 1);
}

// The 49th draw is still taken; a player whose 49 draws are all locked gets character 0 in the
// normal costume without a 50th.
TEST_F(FighterProcs, ARandomCharacterTakesAtMostFortyNineDraws) {
  install_profile();
  sgenrand(38);
  unlocked_on = RANDOM_CHARACTER_DRAWS;
  g_game_info.players[1].flags[0] = PLYR_ALT_COSTUME;
  rnd_plyrs();
  ASSERT_EQ(asked.size(), 2u * RANDOM_CHARACTER_DRAWS);
  const pair taken = asked[RANDOM_CHARACTER_DRAWS - 1];
  EXPECT_EQ(g_game_info.players[0].character, taken.character);
  EXPECT_EQ((g_game_info.players[0].flags[0] & PLYR_ALT_COSTUME) != 0, taken.alt_costume == 1);
  EXPECT_EQ(g_game_info.players[1].character, 0);
  EXPECT_EQ(g_game_info.players[1].flags[0], 0);
  for (const pair& p : asked) {
    EXPECT_GE(p.character, 0);
    EXPECT_LT(p.character, CHARACTER_COUNT);
  }
}

TEST_F(FighterProcs, TheAlternateCostumeComesUpOnceInTheOddsGiven) {
  install_profile();
  unlocked_on = -1;
  sgenrand(7);
  for (u32 odds : {4u, 25u}) {
    constexpr s32 kDraws = 5000;
    s32 alternates = 0;
    for (s32 i = 0; i < kDraws; ++i) {
      plyr_info_struct info{};
      draw_random_character(&info, odds);
      alternates += (info.flags[0] & PLYR_ALT_COSTUME) != 0;
    }
    const f32 expected = f32(kDraws) / f32(odds);
    EXPECT_NEAR(f32(alternates), expected, expected * 0.2f) << "one in " << odds;
  }
}

// ---- The fighter process's transfer
// ------------------------------------------------------------

s32 new_body_turns = 0;
f32 p_new_body() {
  ++new_body_turns;
  return 1.0f;
}

TEST_F(FighterProcs, ATransferDropsTheInterpretersCallsAndKeepsItsPendingFunction) {
  rvproc* p =
      create_rvproc(8, get_rvproc_tinystack(nullptr), PID_PLYR_PROC, player_sleep_forever, nullptr);
  ASSERT_TRUE(p);
  set_process_as_scriptable(p);
  cmdscript* state = get_cmdscript_for_proc(p);
  ASSERT_TRUE(state);
  game_frame_logic();
  EXPECT_TRUE(rvproc_lives(p));  // the first body only sleeps
  state->frame = &state->frames[2];
  state->state = CMDSCRIPT_RUNNING;
  state->next_function = 123;

  new_body_turns = 0;
  xfer_player_proc(p, p_new_body);
  EXPECT_EQ(state->frame.get(), &state->frames[0]);
  EXPECT_EQ(state->state, CMDSCRIPT_IDLE);
  EXPECT_EQ(state->next_function, 123);
  game_frame_logic();
  EXPECT_EQ(new_body_turns, 1);

  rvproc* plain = create_rvproc(8, get_rvproc_nostack(nullptr), PID_PLYR_PROC + 1,
                                player_sleep_forever, nullptr);
  ASSERT_TRUE(plain);
  xfer_player_proc(plain, p_new_body);  // a process without an interpreter
  game_frame_logic();
  EXPECT_EQ(new_body_turns, 3);
}

// ---- The auxiliary process
// ---------------------------------------------------------------------

struct aux_seen {
  std::vector<f32> damage[2];
  std::vector<rvpdata_plyr*> watched, ticked;
};
aux_seen seen;

rvproc* aux_process(rvpdata_plyr* r) {
  rvproc* p = create_rvproc(8, get_rvproc_nostack(nullptr), PID_PLYR_AUX_PROC + r->plyr_num,
                            p_plyr_aux, as_rvhdr(r));
  p->wake_hook = pw_plyr_hook;
  p->sleep_hook = ps_plyr_hook;
  return p;
}

TEST_F(FighterProcs, TheAuxiliaryProcessWaitsForTheOpponentThenBleedsAndWatchesEveryTick) {
  seen = {};
  fighter_services.damage_p1 = [](f32 amount) { seen.damage[0].push_back(amount); };
  fighter_services.damage_p2 = [](f32 amount) { seen.damage[1].push_back(amount); };
  fighter_services.drone_ai_watcher = [](rvpdata_plyr* r) { seen.watched.push_back(r); };
  rvpdata_plyr* r[2];
  for (s32 n = 0; n < 2; ++n) {
    r[n] = get_rvpdata_plyr();
    r[n]->plyr_num = n;
    r[n]->plyr_info = &g_game_info.players[n];
    g_game_info.players[n].pdata = r[n];
    r[n]->tick_callback = [](rvpdata_plyr* record) { seen.ticked.push_back(record); };
  }
  r[0]->bleed_rate = 0.25f;
  r[1]->bleed_rate = 0.5f;
  ASSERT_TRUE(aux_process(r[0]) && aux_process(r[1]));
  rvobj* obj = get_rvobj_frame(RVOBJ_ID_PLAYER_1, nullptr);
  ASSERT_TRUE(obj);

  g_game_info.players[0].obj = obj;  // player 2's process may go on, player 1's waits
  game_frame_logic();
  EXPECT_TRUE(seen.damage[0].empty());
  EXPECT_EQ(seen.damage[1], std::vector<f32>{-0.5f});
  EXPECT_EQ(seen.ticked, std::vector<rvpdata_plyr*>{r[1]});

  g_game_info.players[1].obj = obj;
  seen = {};
  game_frame_logic();
  EXPECT_EQ(seen.damage[0], std::vector<f32>{-0.25f});
  EXPECT_EQ(seen.damage[1], std::vector<f32>{-0.5f});
  EXPECT_EQ(seen.ticked, (std::vector<rvpdata_plyr*>{r[0], r[1]}));
  EXPECT_TRUE(seen.watched.empty());

  // No bleeding once the round is over or the match decided; the computer's watcher instead of
  // the tick callback.
  r[1]->computer_controlled = 1;
  for (u8* flag : {&g_game_info.flags[0], &g_game_info.flags[1]}) {
    const u8 bit = flag == &g_game_info.flags[0] ? GI0_ROUND_OVER : GI1_MATCH_DECIDED;
    *flag |= bit;
    seen = {};
    game_frame_logic();
    EXPECT_TRUE(seen.damage[0].empty() && seen.damage[1].empty());
    EXPECT_EQ(seen.ticked, std::vector<rvpdata_plyr*>{r[0]});
    EXPECT_EQ(seen.watched, std::vector<rvpdata_plyr*>{r[1]});
    *flag &= u8(~bit);
  }
}

}  // namespace
