// roundend_test.cpp -- a fighter on the floor and at a round's end, on the two fighters of the
// stance tests: the stay-down rule through the get-ups, the landing time of a launch and the
// animation timed to it, the combo message, the verb table, the routing of winner and loser,
// staying down dead with its requests, a boss who stands while dead, the taunts' life, the
// winner's waits and the dizzy partner of weapons.

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "combat/cmds/cmds.h"
#include "combat/roundend/roundend.h"
#include "combat/states/states.h"
#include "fight/loading/loading.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "fight/util/util.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/script/rv_cmdscript.h"
#include "tests/combat/stance/stance_fixture.h"
#include "tools/rvbasm.h"

namespace {

// Process bodies and service stubs are plain function pointers with no room for state, so they
// report here. SetUp empties the list, and a test that loops over cases must empty it again
// itself.
std::vector<std::string> marks;

// Each name gives an instance with its own address, so one template serves as several distinct
// process entries. A template argument has to be an object with static storage, not a string
// literal, hence the named arrays below.
template <const char* Name>
f32 p_mark() {
  // One entry leaves one mark: the long sleep returned next keeps the body from running again
  // while the test looks, so counting marks counts entries.
  marks.push_back(Name);
  return 1000.0f;
}
constexpr char kMajorPain[] = "major pain", kTwitch[] = "twitch";

// A process body that runs one verb of the current fighter and then sleeps.
template <void (*Verb)()>
f32 p_run() {
  Verb();
  // Reached only when the verb comes back. A verb that sends the process to another entry leaves
  // no such mark, which is how the routing tests tell "moved on" from "did nothing".
  marks.push_back("returned");
  return 1000.0f;
}

// The arguments of one call of the registration service, kept so a test can check both that the
// call came and what it carried.
struct combo_record {
  s32 player, hits;
  f32 damage;
};
std::vector<combo_record> combos;

// Fixture that adds a live, undecided round to the stance tests' two fighters: own animations,
// full lives and stubbed services. SetUp gives the globals known values, since they outlive a
// single test.
class RoundEnd : public StanceTest {
 protected:
  void SetUp() override {
    StanceTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so without this check
    // the code below would go on with fighters that may not exist.
    if (HasFatalFailure()) return;
    marks.clear();
    combos.clear();
    for (s32 i :
         {SHARED_ANI_GETUP_BACK_3, SHARED_ANI_GETUP_BACK_6, SHARED_ANI_GETUP_BACK_9,
          SHARED_ANI_GETUP_BACK_12, SHARED_ANI_GETUP_FRONT_4, SHARED_ANI_GETUP_FRONT_6,
          SHARED_ANI_GETUP_FRONT_10, SHARED_ANI_GETUP_FRONT_12, SHARED_ANI_GETUP_SIT_6,
          SHARED_ANI_GETUP_SIT_12, SHARED_ANI_VICTORY_TURN, SHARED_ANI_FALL, SHARED_ANI_DIZZY}) {
      // The table is global, so the old entry is saved before it is overwritten, and TearDown
      // writes it back.
      saved_.push_back({i, shared_ani[i]});
      shared_ani[i] = animation(60);  // each its own, so the test can tell which one plays
    }
    for (s32 n = 0; n < 2; ++n) {
      // The character records start zeroed, so neither fighter has the boss flag until a test sets
      // it on characters_[0].
      record[n]->char_record = &characters_[n];
      g_game_info.players[n].life = 1.0f;
      record[n]->life_raise_factor = 1.0f;
    }
    // The complement is computed as an int, so it is cast back to u8 before it masks the byte.
    // Only the named bits change.
    g_game_info.flags[0] &= u8(~(GI0_ROUND_OVER | GI0_ARENA_FINISHER | GI0_ARENA_FINISHER_DONE));
    g_game_info.flags[1] &= u8(~GI1_MATCH_DECIDED);
    f_endstrike_finished = f_endstrike_was_done = f_endstrike_available = 0;
    go_into_major_pain_please = go_into_twitch_death_please = 0;
    round_winner = 0;
    // The wall verbs and the push are another module's; here they do nothing.
    combat_cmds_services.wall_eligible_off = [] {};
    combat_cmds_services.force_away = [](s32, s32, f32, f32) {};
    // Both throes are replaced by bodies that log their name and sleep, so a test sees which one
    // was entered without running it.
    roundend_services.go_into_major_pain = p_mark<kMajorPain>;
    roundend_services.go_into_twitch_death = p_mark<kTwitch>;
    // The lambda captures nothing, as it has to convert to a plain function pointer. That is why
    // combos lies outside the fixture.
    roundend_services.trial_register_combo = [](s32 player, s32 hits, f32 damage) {
      combos.push_back({player, hits, damage});
    };
  }
  void TearDown() override {
    // Puts back the animations SetUp replaced, so later tests find the shared table as it was.
    for (const auto& [i, a] : saved_) shared_ani[i] = a;
    for (void* b : tables_) free_mem(b);  // before the mode switch renews their heap
    g_game_info.flags[0] &= u8(~(GI0_ROUND_OVER | GI0_FIGHTING));
    g_game_info.flags[1] &= u8(~GI1_MATCH_DECIDED);
    f_endstrike_finished = 0;
    round_winner = 0;
    StanceTest::TearDown();
  }

  void round_over(bool match_decided) {
    // This only sets bits. A test that goes from a decided case to an undecided one must clear
    // GI1_MATCH_DECIDED first, as the routing test does.
    g_game_info.flags[0] |= GI0_ROUND_OVER;
    if (match_decided) g_game_info.flags[1] |= GI1_MATCH_DECIDED;
  }
  // Frames until player 1's process runs `entry`, at most `limit`.
  s32 until(rvproc_entry* entry, s32 limit = 300) {
    // The count is 0 if the process is already there and equals the limit if it never arrives, so
    // a caller proves arrival by checking that the result is below the limit.
    s32 n = 0;
    while (where(0) != entry && n < limit) {
      frame();
      ++n;
    }
    return n;
  }
  // A style whose table names a weapon, in game memory.
  moveset* armed_style() {
    auto* table = static_cast<style_table_row*>(get_mem(sizeof(style_table_row)));
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the caller gets null.
    EXPECT_TRUE(table);
    if (!table) return nullptr;
    *table = {};
    table->weapon[0] = table;  // any address: the test is only whether one is named
    // From here tables_ owns the block and TearDown frees it, even if the test stops early.
    tables_.push_back(table);
    armed_[armed_count_] = {};
    armed_[armed_count_].style_table = table;
    armed_[armed_count_].anims[0] = stance;
    // The result points into the fixture and stays valid for the whole test. The array has room
    // for three calls per test.
    return &armed_[armed_count_++];
  }

  character_record characters_[2] = {};
  moveset armed_[3] = {};
  s32 armed_count_ = 0;
  std::vector<void*> tables_;

 private:
  std::vector<std::pair<s32, addr32<anim_script>>> saved_;
};

TEST_F(RoundEnd, ADeadFighterStaysDownFromEveryGetupWhileTheMatchGoesOn) {
  // The number beside each get-up is the pose it must leave in getup_word when the fighter stays
  // down instead of rising.
  const std::pair<rvproc_entry*, s32> getups[] = {
      {j_getup_back_9, 0},   {j_getup_back_6, 1},  {j_getup_back_12, 2}, {j_getup_back_3, 3},
      {j_getup_front_12, 4}, {j_getup_sit_6, 5},   {j_getup_sit_12, 6},  {j_getup_front_4, 7},
      {j_getup_front_6, 8},  {j_getup_front_10, 9}};
  round_over(false);
  g_game_info.players[0].life = 0.0f;
  for (const auto& [entry, pose] : getups) {
    // No get-up uses -1, so a pose left by the previous round of the loop cannot pass for a fresh
    // one.
    record[0]->getup_word = -1;
    // Starts from a moving body, so the zeros checked below show that the get-up stopped it.
    obj[0]->pos_vel = {0.1f, 0.2f, 0.3f};
    start(0, entry);
    frames(3);
    EXPECT_EQ(where(0), j_stay_down_dead) << pose;
    EXPECT_EQ(record[0]->getup_word, pose);
    EXPECT_EQ(record[0]->state, STATE_KNOCKED_OUT) << pose;
    if (pose != 0) {  // the back get-up tests death alone, velocity untouched
      EXPECT_EQ(obj[0]->pos_vel.x, 0.0f) << pose;
      EXPECT_EQ(obj[0]->pos_vel.y, 0.0f) << pose;
    }
  }
  EXPECT_TRUE(marks.empty());  // no throe was asked for
}

TEST_F(RoundEnd, OnceTheMatchIsDecidedADeadLoserGetsUpUnlessDizzyFinishedOrOnHisBack) {
  round_over(true);
  // Player 2 wins, which makes player 1, whose process is watched, the dead loser.
  round_winner = ROUND_WINNER_P2;
  g_game_info.players[0].life = 0.0f;
  start(0, j_getup_back_6);
  frames(2);
  // The plain case: match decided, not dizzy, no finishing move and not on his back, so the
  // get-up's own animation plays although his life is 0.
  EXPECT_EQ(anim[0]->cur.anim.get(), shared_ani[SHARED_ANI_GETUP_BACK_6].get());

  struct stay_case {
    const char* what;
    rvproc_entry* getup;
    s32 pose, state;
    s32 finished;
  };
  // Each row adds one reason to stay down. The last two use the same get-up that has just played
  // above, so only the dizzy state or the finished flag can make the difference.
  const stay_case stays[] = {
      {"on his back", j_getup_back_9, 0, 0, 0},
      {"dizzy", j_getup_back_6, 1, STATE_DIZZY, 0},
      {"after the finishing move", j_getup_back_6, 1, 0, 1},
  };
  for (const stay_case& c : stays) {
    // Puts the stance back first; otherwise the get-up animation from the case before could still
    // be current and spoil the checks that it does not play.
    play(0, stance, 0.0f, 1.0f);
    record[0]->getup_word = -1;
    record[0]->state = c.state;
    f_endstrike_finished = c.finished;
    start(0, c.getup);
    frames(2);
    EXPECT_EQ(record[0]->getup_word, c.pose) << c.what;
    EXPECT_NE(anim[0]->cur.anim.get(), shared_ani[SHARED_ANI_GETUP_BACK_6].get()) << c.what;
    EXPECT_NE(anim[0]->cur.anim.get(), shared_ani[SHARED_ANI_GETUP_BACK_9].get()) << c.what;
  }
  // Checked after the loop, so it speaks for the last case, the one after the finishing move.
  EXPECT_EQ(where(0), j_stay_down_dead);  // the rule still says stay there: he lies on
}

TEST_F(RoundEnd, TheLandingTimeOfALaunch) {
  // The arguments are speed, gravity and height. The discriminant is 0 + 2 * 0.02 * 1 = 0.04, its
  // root is 0.2, and 0.2 / 0.02 gives 10 ticks.
  EXPECT_NEAR(launch_land_ticks(0.0f, -0.02f, 1.0f), 10.0f, 1e-4f);
  // From below the ground the discriminant is raised to 0.001.
  EXPECT_NEAR(launch_land_ticks(0.0f, -0.02f, -1.0f), std::sqrt(0.001f) / 0.02f, 1e-4f);
  // Without gravity the shortest time, never a division by 0.
  EXPECT_EQ(launch_land_ticks(0.1f, 0.0f, 1.0f), 1.0f);
}

f32 p_launch() {
  // Starts at frame 5 with frame 25 as the landing frame, no upward speed and gravity -0.02. The
  // fall is thus the 10-tick one worked out in the test above.
  launch_n_land_ani(shared_ani[SHARED_ANI_FALL].get(), 0, 5.0f, 1.0f, 25.0f, 0.0f, -0.02f, 1.0f);
  marks.push_back("landed");
  return 1000.0f;
}

TEST_F(RoundEnd, TheLandFramePlaysAtTheSpeedThatReachesItOnLanding) {
  // With these bits off nothing holds or pulls the fighter before the launch, and the gravity bit
  // coming on later marks the moment the launch has taken effect.
  obj[0]->behaviour &= u8(~(RVOBJ_GROUNDED | RVOBJ_PULL_DOWN));
  obj[0]->motion &= u8(~RVOBJ_GRAVITY);
  obj[0]->pos_vel = {0.0f, 0.0f, 0.0f};
  // The feet offset is added so that the height that counts for the fall is exactly 1, which the
  // expected speed depends on.
  obj[0]->pos.y = obj[0]->ground_y + 1.0f + LAUNCH_FEET_OFFSET;
  start(0, p_launch);
  s32 n = 0;
  while (!(obj[0]->motion & RVOBJ_GRAVITY) && n++ < 30) frame();
  // The wait gives up after 30 frames. This tells a real launch from a loop that ran out, before
  // speed and gravity are read.
  ASSERT_TRUE(obj[0]->motion & RVOBJ_GRAVITY);
  EXPECT_NEAR(anim[0]->cur.speed, 2.0f, 1e-3f);  // (25 - 5) frames in 10 ticks
  EXPECT_NEAR(obj[0]->gravity, -0.02f, 1e-6f);
}

TEST_F(RoundEnd, TheComboMessageShowsForThreeHitsOrTwoThatTookMoreThanFifteenHundredths) {
  struct combo_case {
    s32 hits;
    f32 damage;
    bool shown;
  };
  // The cases sit on both sides of each limit: two hits need more than 0.15, three need no
  // minimum, and a single hit shows nothing even at 0.9.
  for (const combo_case& c : {combo_case{2, 0.15f, false}, combo_case{2, 0.16f, true},
                              combo_case{3, 0.01f, true}, combo_case{1, 0.9f, false}}) {
    // Text left by an earlier case would be found by the search below and make a case that shows
    // nothing look as if it had.
    destroy_rvprocs_pid(PID_COMBO_TEXT);
    combos.clear();
    // The verb works on the current fighter, so the test takes player 1's place here and must give
    // it back with exit_plyr_proc.
    ASSERT_TRUE(become_plyr1_proc());
    record[0]->combo_count = record[0]->hit_count = record[0]->air_hit_count = c.hits;
    record[0]->combo_damage = c.damage;
    check_for_combo_message();
    exit_plyr_proc();
    EXPECT_EQ(find_rvproc_pid(PID_COMBO_TEXT) != nullptr, c.shown) << c.hits << " " << c.damage;
    ASSERT_EQ(combos.size(), 1u);  // registered with the mission either way
    EXPECT_EQ(combos[0].hits, c.hits);
    EXPECT_EQ(combos[0].damage, c.damage);
    // The check uses up the combo: counters and damage are back at 0 whether or not a message was
    // shown, so the next combo starts from nothing.
    EXPECT_EQ(record[0]->combo_count + record[0]->hit_count + record[0]->air_hit_count, 0);
    EXPECT_EQ(record[0]->combo_damage, 0.0f);
  }
  destroy_rvprocs_pid(PID_COMBO_TEXT);
}

TEST_F(RoundEnd, TheVerbTableCallsOnlyItsFilledSlots) {
  ASSERT_TRUE(become_plyr1_proc());
  // The hit count is the witness: slot 51 sets it to 0, so a 4 that survives the bad numbers shows
  // that none of them reached that verb.
  record[0]->hit_count = 4;
  record[0]->script_floats[0] = 2.0f;
  // These calls must return quietly. Slot 42 is empty, as checked below, and the negative numbers
  // would index before the table.
  for (s32 n : {42, 3, -1, 53, 1000, -100000}) qov_call(n);
  EXPECT_EQ(record[0]->hit_count, 4);
  qov_call(51);
  EXPECT_EQ(record[0]->hit_count, 0);
  exit_plyr_proc();
  EXPECT_EQ(qov_function_pointers[42], nullptr);
  EXPECT_NE(qov_function_pointers[13], nullptr);
}

TEST_F(RoundEnd, ADeadFighterInAnUndecidedRoundGoesIntoMajorPainOnce) {
  round_over(false);
  g_game_info.players[0].life = 0.0f;
  go_into_major_pain_please = 1;
  go_into_twitch_death_please = 1;  // asked for after a decided match only
  start(0, j_stay_down_dead);
  frames(3);
  ASSERT_EQ(marks, std::vector<std::string>{kMajorPain});
  // Going into the throe uses up its request, while the twitch request stays, as this match is
  // undecided.
  EXPECT_EQ(go_into_major_pain_please, 0);
  EXPECT_EQ(go_into_twitch_death_please, 1);
  // A second entry with the request already spent: he now stays in this process and no further
  // mark appears.
  start(0, j_stay_down_dead);
  frames(5);
  EXPECT_EQ(marks.size(), 1u);
  EXPECT_EQ(where(0), j_stay_down_dead);
  EXPECT_EQ(record[0]->state, STATE_KNOCKED_OUT);
}

TEST_F(RoundEnd, ADeadBossStandsUntilHisLifeReturns) {
  characters_[0].flags = CHAR_BIG_BOSS;
  round_over(false);
  g_game_info.players[0].life = 0.0f;
  start(0, j_stay_down_dead);
  frames(30);
  EXPECT_EQ(where(0), j_stay_down_dead);
  // The boss is in the same process as any dead fighter, but he plays his stance instead of lying
  // down.
  EXPECT_EQ(anim[0]->cur.anim.get(), stance);
  // Both the round-over bit and his life are put back before he is expected to leave the stay-down
  // process.
  g_game_info.flags[0] &= u8(~GI0_ROUND_OVER);
  g_game_info.players[0].life = 1.0f;
  frames(5);
  EXPECT_NE(where(0), j_stay_down_dead);
  EXPECT_TRUE(marks.empty());
}

// A test-only boss's script: his death is the function named "boss_death", wherever it lies;
// here it sets a state no other code sets. Without that function he dies all the same.
TEST_F(RoundEnd, ADefeatedBossRunsTheFunctionNamedBossDeathOfHisScript) {
  constexpr s32 DEATH_STATE = 0x4321;
  // Looks for a free slot from the top down. Stopping at 0 counts as finding none, so slot 0 is
  // never used.
  s32 slot = SCRIPT_SLOT_COUNT - 1;
  while (slot > 0 && cmdscript_of_slot(slot)) --slot;
  ASSERT_GT(slot, 0) << "no free script slot";
  const struct {
    const char* what;
    const char* source;
    s32 state;
  } cases[] = {
      {"with the function",
       "function victory\n  _set_my_state 0x1111\nend\n"
       "function boss_death\n  _set_my_state 0x4321\nend\n",
       DEATH_STATE},
      {"without it", "function victory\n  _set_my_state 0x1111\nend\n", STATE_STANCE},
  };
  // In the first script victory comes before boss_death and sets 0x1111, so picking a function by
  // position would give the wrong state. Without boss_death the state must stay STATE_STANCE.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<u8> image;
    std::string errors;
    ASSERT_TRUE(rvbasm_assemble(c.source, "boss.rvs", &image, &errors)) << errors;
    void* mem = get_mem(u32(image.size()));
    ASSERT_NE(mem, nullptr);
    // The assembled image lives in a host vector, so it is copied into game memory for the loader.
    // The test owns that block and frees it after unloading.
    std::memcpy(mem, image.data(), image.size());
    cmo* script = cmdscript_load_buffer(slot, "boss.rvb", nullptr, mem, u32(image.size()),
                                        u32(image.size()), false);
    ASSERT_NE(script, nullptr);
    characters_[0].flags = CHAR_BIG_BOSS;
    record[0]->script = script;
    record[0]->state = STATE_STANCE;
    set_process_as_scriptable(proc[0]);
    // The case before left this at 1, so it is cleared to show that each death sets it anew.
    f_endstrike_finished = 0;
    start(0, big_boss_death);
    frames(3);
    EXPECT_EQ(record[0]->state, c.state);
    EXPECT_EQ(f_endstrike_finished, 1);   // the round flow goes on either way
    EXPECT_EQ(where(0), big_boss_death);  // and he lies as he fell
    // The order matters: the fighter drops his pointer, then the slot is unloaded, and only then
    // is the buffer freed, so nothing still refers to memory given back.
    record[0]->script = nullptr;
    unload_script(slot);
    free_mem(mem);
  }
}

TEST_F(RoundEnd, TheRoundsEndSendsWinnerAndLoserToTheirMoves) {
  struct route_case {
    const char* what;
    s32 winner;
    bool decided, loser_dizzy, finished, finisher_done;
    rvproc_entry* want;  // null: the check returns
  };
  // Player 1 runs the check in every case, so the winner column decides whether he is tested as
  // winner or loser. A loser not yet dizzy goes to dizzy; one already dizzy falls.
  const route_case cases[] = {
      {"a loser who is not dizzy", ROUND_WINNER_P2, true, false, false, false, dizzy},
      {"a dizzy loser", ROUND_WINNER_P2, true, true, false, false, fall_dead},
      {"a loser whose finisher has ended", ROUND_WINNER_P2, true, false, true, false, fall_dead},
      {"a loser after a finisher was done", ROUND_WINNER_P2, true, false, true, true, nullptr},
      {"a loser of an undecided match", ROUND_WINNER_P2, false, false, false, false, fall_dead},
      {"the winner after the finisher window", ROUND_WINNER_P1, true, false, true, false, victory},
      {"the winner after a finisher was done", ROUND_WINNER_P1, true, false, true, true, nullptr},
      {"the winner of an undecided match", ROUND_WINNER_P1, false, false, false, false, nullptr},
  };
  for (const route_case& c : cases) {
    marks.clear();
    // round_over never clears this bit, so without this line the undecided cases would inherit a
    // decided match from the rows before them.
    g_game_info.flags[1] &= u8(~GI1_MATCH_DECIDED);
    round_over(c.decided);
    round_winner = c.winner;
    record[0]->flags = c.loser_dizzy ? PLYR_DIZZY : 0;
    record[0]->state = 0;
    f_endstrike_finished = c.finished;
    f_endstrike_was_done = c.finisher_done;
    start(0, p_run<end_of_round_check>);
    frames(2);
    if (c.want) {
      EXPECT_EQ(where(0), c.want) << c.what;
      EXPECT_TRUE(marks.empty()) << c.what;
    } else {
      EXPECT_EQ(marks, std::vector<std::string>{"returned"}) << c.what;
    }
  }
  // TearDown resets f_endstrike_finished but not this flag, and the last case may have left it
  // set.
  f_endstrike_was_done = 0;
}

TEST_F(RoundEnd, AMissionFightWithoutStandardMessagesWrapsUpOrSkipsByStateAndFlag) {
  struct wrapup_case {
    const char* what;
    s32 state;
    u8 flags;
    s32 winner;
    std::string want;
  };
  // A knocked-out loser and a fighter held by a hazard skip the wrap-up, the latter even as the
  // winner. Being dizzy alone does not skip it. The number in the wanted mark is 1 for a win and 0
  // for a loss.
  const wrapup_case cases[] = {
      {"the winner", 0, 0, ROUND_WINNER_P1, "wrapup 1"},
      {"the loser", 0, 0, ROUND_WINNER_P2, "wrapup 0"},
      {"a dizzy loser", 0, PLYR_DIZZY, ROUND_WINNER_P2, "wrapup 0"},
      {"a knocked-out loser", STATE_KNOCKED_OUT, 0, ROUND_WINNER_P2, "skip"},
      {"a fighter held by a hazard", 0, PLYR_HELD_BY_HAZARD, ROUND_WINNER_P1, "skip"},
  };
  const s32 mode = rv_mode_of_play();
  set_mode_of_play(MODE_OF_PLAY_ADVENTURE_FIGHT);
  round_services.trial_show_standard_fight_messages = [] { return 0; };
  roundend_services.end_of_trial_wrapup = [](s32 won) {
    marks.push_back("wrapup " + std::to_string(won));
  };
  roundend_services.skip_end_of_trial_wrapup = [] { marks.push_back("skip"); };
  for (const wrapup_case& c : cases) {
    marks.clear();
    round_over(true);
    round_winner = c.winner;
    record[0]->state = c.state;
    record[0]->flags = c.flags;
    start(0, p_run<end_of_round_check>);
    frames(2);
    // Two marks in this order: the service was called once, and the check then came back to its
    // caller rather than sending the fighter to another process.
    EXPECT_EQ(marks, (std::vector<std::string>{c.want, "returned"})) << c.what;
  }
  set_mode_of_play(mode);
}

// One start gives exactly one taunt, as the sleep keeps the body from running again, so the change
// in life over a frame is a single gain.
f32 p_taunt() {
  taunt_raise_my_life_bar();
  return 1000.0f;
}

// A fighter's round starts with three combo breakers (a capture fight's from the board game),
// his attack, block and pad words cleared, not dizzy, no taunts yet; the round's end stops both
// fighters' bleeding.
TEST_F(RoundEnd, TheRoundChoresRestoreTheBreakersAndClearTheRoundsWords) {
  // Differs from the usual 3, so the count shows whether the board game's value was asked for.
  roundend_services.rv_chess_set_breaker_value = [] { return 7; };
  const s32 saved_mode = get_mode_of_play();
  for (const auto [mode, breakers] :
       {std::pair{MODE_OF_PLAY_VERSUS, 3}, std::pair{MODE_OF_PLAY_BOARD_GAME_FIGHT, 7}}) {
    SCOPED_TRACE(mode);
    set_mode_of_play(mode);
    rvpdata_plyr& me = *record[0];
    me.combo_breakers_left = 0;
    // Every word starts at 5, so a 0 afterwards can only come from the chores.
    for (s32& w : me.attack_info) w = 5;
    for (s32& w : me.block_loop_words) w = 5;
    me.pad_words[0] = me.pad_words[1] = 5;
    me.announced_attack[0] = 5;
    me.flags |= PLYR_DIZZY;
    me.taunt_count = 2;
    start(0, p_run<player_initialize_chores>);
    frames(1);
    EXPECT_EQ(marks, std::vector<std::string>{"returned"});
    marks.clear();
    EXPECT_EQ(me.combo_breakers_left, breakers);
    for (s32 w : me.attack_info) EXPECT_EQ(w, 0);
    for (s32 w : me.block_loop_words) EXPECT_EQ(w, 0);
    // The OR of the three words is 0 only if each of them is 0.
    EXPECT_EQ(me.pad_words[0] | me.pad_words[1] | me.announced_attack[0], 0);
    EXPECT_EQ(me.flags & PLYR_DIZZY, 0);
    EXPECT_EQ(me.taunt_count, 0);
  }
  set_mode_of_play(saved_mode);
  record[0]->bleed_rate = record[1]->bleed_rate = 0.01f;
  // Called straight from the test, with no fighter made current, because it works on both players
  // at once.
  player_postround_chores();
  EXPECT_EQ(record[0]->bleed_rate, 0.0f);
  EXPECT_EQ(record[1]->bleed_rate, 0.0f);
}

TEST_F(RoundEnd, TauntsGiveLessLifeEachTimeAndNoneWhileSomebodyIsDead) {
  g_game_info.flags[0] |= GI0_FIGHTING;  // lives change only while the fight runs
  g_game_info.players[0].life = 0.5f;
  // A gain is 0.1 times the raise factor, and each taunt then multiplies the factor by 0.8: 1,
  // 0.8, 0.64. Life goes from 0.5 to 0.744.
  const f32 want[] = {0.1f, 0.08f, 0.064f};
  for (f32 gain : want) {
    const f32 before = g_game_info.players[0].life;
    start(0, p_taunt);
    frames(1);
    EXPECT_NEAR(g_game_info.players[0].life - before, gain, 1e-5f);
  }
  g_game_info.players[1].life = 0.0f;
  start(0, p_taunt);
  frames(1);
  EXPECT_NEAR(g_game_info.players[0].life, 0.744f, 1e-5f);
  // The refused taunt gave no life but still lowered the factor: four taunts make 0.8 to the
  // fourth power, 0.4096.
  EXPECT_NEAR(record[0]->life_raise_factor, 0.4096f, 1e-5f);
  // The lockout is the taunting style's.
  record[0]->active_style = 1;
  record[0]->style_lockout_until[0] = record[0]->style_lockout_until[1] = 0;
  start(0, p_taunt);
  frames(1);
  EXPECT_EQ(record[0]->style_lockout_until[0], 0);
  // Player 2 is still dead here, so the lockout comes even with a taunt that gives no life, and
  // only style 1, the active one, gets it.
  EXPECT_EQ(record[0]->style_lockout_until[1], game_tick_after(TAUNT_LOCKOUT_TICKS));
}

TEST_F(RoundEnd, AWinnerWithoutAVictoryScriptWaitsAtMost240TicksThenStandsIn4253) {
  play(0, move, 0.0f, 0.0f);  // a move that never ends
  start(0, victory);
  // 200 frames lie inside the wait and the 60 after them pass its end at 240, so the two state
  // checks fall on either side of it.
  frames(200);
  EXPECT_EQ(record[0]->state, STATE_VICTORY);
  frames(60);
  EXPECT_EQ(record[0]->state, STATE_VICTORY_NO_SCRIPT);
  EXPECT_EQ(where(0), victory);
}

TEST_F(RoundEnd, ADizzyFighterOfWeaponsEndsOnAnUnarmedStyleOrAfterThreeTries) {
  record[0]->character = CHAR_BLADES_AND_JAW;
  // Each slot gets its own moveset with a weapon, so no switch of style can find an unarmed one
  // and only the limit on tries ends the search.
  for (s32 i = 0; i < 3; ++i) record[0]->styles[i] = armed_style();
  ASSERT_TRUE(record[0]->styles[2]);
  record[0]->active_style = 0;
  record[0]->active_moveset = record[0]->styles[0];
  start(0, dizzy);
  frames(120);
  EXPECT_EQ(record[0]->state, STATE_DIZZY);  // every style armed: he gave up after three
  EXPECT_TRUE(record[0]->flags & PLYR_DIZZY);

  // One unarmed style: he stops on it.
  record[0]->styles[1] = &style[0];
  record[0]->active_style = 0;
  record[0]->active_moveset = record[0]->styles[0];
  // The first half left STATE_DIZZY here, so it is cleared to make the last check prove that the
  // state was set again.
  record[0]->state = 0;
  auto* unarmed = static_cast<style_table_row*>(get_mem(sizeof(style_table_row)));
  ASSERT_TRUE(unarmed);
  *unarmed = {};
  tables_.push_back(unarmed);
  style[0].style_table = unarmed;  // a table naming no weapon
  start(0, dizzy);
  frames(120);
  // He starts on armed style 0 and styles 1 is the only unarmed one, so ending on it shows that
  // the search stops there.
  EXPECT_EQ(record[0]->active_moveset, &style[0]);
  EXPECT_EQ(record[0]->state, STATE_DIZZY);
}

TEST_F(RoundEnd, TheBackRollupCheckFollowsTheStickAndDownWithASideIsTheCrouch) {
  struct roll_case {
    const char* what;
    bool on_right;  // player 1 stands right of his opponent on the screen
    std::initializer_list<s32> held;
    rvproc_entry* want;  // null: the check returns
  };
  // Left and right change meaning with the side he stands on, as only the direction away from the
  // opponent rolls back. Up and down alone are tested from the left side.
  const roll_case cases[] = {
      {"down and right", false, {ROW_DOWN, ROW_RIGHT}, back_to_crouch},
      {"down and right, on the right", true, {ROW_DOWN, ROW_RIGHT}, back_to_crouch},
      {"down alone", false, {ROW_DOWN}, back_rollup_right},  // out, the chest to the screen
      {"back on the left", false, {ROW_LEFT}, j_ass_rollup},
      {"back on the right", true, {ROW_RIGHT}, j_ass_rollup},
      {"toward him", false, {ROW_RIGHT}, nullptr},
      {"up", false, {ROW_UP}, back_rollup_left},  // in
      {"nothing", false, {}, nullptr},
  };
  for (const roll_case& c : cases) {
    marks.clear();
    // The two stand at opposite signs of x, so flipping one sign swaps their sides.
    obj[0]->pos.x = c.on_right ? 1.0f : -1.0f;
    obj[1]->pos.x = -obj[0]->pos.x;
    // The stick is held before the process starts, because the check reads it in the single frame
    // that follows.
    hold(0, c.held);
    start(0, p_run<back_rollup_check>);
    frames(1);
    if (c.want) {
      EXPECT_EQ(where(0), c.want) << c.what;
    } else {
      EXPECT_EQ(marks, std::vector<std::string>{"returned"}) << c.what;
    }
    hold(0, {});
  }
  // A dead fighter does not roll.
  g_game_info.players[0].life = 0.0f;
  // Up made a living fighter roll in the table above, so a plain return here is due to his life
  // being 0.
  hold(0, {ROW_UP});
  marks.clear();
  start(0, p_run<back_rollup_check>);
  frames(1);
  EXPECT_EQ(marks, std::vector<std::string>{"returned"});
}

TEST_F(RoundEnd, PressesMadeWhileDizzyDoNotPileUpInTheInputLog) {
  p1_log_index = 4;
  p1_switch_log[4] = {7, 123, nullptr, 0, 7};
  // The reader stands at entry 1 while the newest press is entry 4, so there is a backlog. Once he
  // is dizzy the reader must be at 4, with the presses between passed over.
  p1_current_log_index = 1;
  start(0, dizzy);
  frames(90);
  ASSERT_EQ(record[0]->state, STATE_DIZZY);
  EXPECT_EQ(p1_current_log_index, 4);
  EXPECT_EQ(p1_current_switch_bit, 7);
  EXPECT_EQ(p1_current_switch_time, 123);
  p1_log_index = 5;
  p1_switch_log[5] = {4, 130, nullptr, 0, 4};
  // One frame is enough to take in the new press, so the log is followed during the dizziness and
  // not only at its start.
  frames(1);
  EXPECT_EQ(p1_current_log_index, 5);
  f_endstrike_finished = 1;  // the window closes: he falls
  EXPECT_LT(until(fall_dead, 5), 5);
  // The log is global, so the entries written here are emptied and both indexes put to -1 before
  // another test reads them.
  p1_switch_log[4].row = p1_switch_log[5].row = -1;
  p1_log_index = p1_current_log_index = -1;
}

}  // namespace
