// specials_test.cpp -- special-move input tables matched in player 1's own fighter process against
// presses written into his direction log: the window, the facing, the limits on codes and
// entries, the checks by move id, the substitutions and the dispatch of each kind.

#include "fight/specials/specials.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "kernel/script/script_functions.h"
#include "tests/combat/states/two_fighters.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

namespace {

// Every press is logged at NOW minus its age, and SetUp sets exec_tick_ctr to the same number, so
// a press's age in ticks is exact: 25 ago is tick 4975.
constexpr s32 NOW = 5000;
f32 facing = -1.0f;  // which_way_is_towards: below 0, the opponent lies to the right
s32 disabled_move = -1;
s32 distance_ok = 1;
s32 moves = 0, exits = 0;
std::vector<u32> dispatched;  // the actions, as the mission is told of them

// Stands in for a move's process: a matched SCAN_KIND_MOVE entry whose action is MOVE sends the
// fighter process here, and the counter shows that it arrived.
f32 p_special_move() {
  ++moves;
  return 1000.0f;
}
// Takes the place of a script's J exit, so a test can count how often a script left through it.
f32 p_j_exit() {
  ++exits;
  return 1000.0f;
}
// Table words are 32 bits wide, so the function goes in as its packed code address, not as a plain
// pointer.
const u32 MOVE = codeaddr32<rvproc_entry>(p_special_move).raw;

// The kind sits above the window in a single word. The window must stay below 1 <<
// SCAN_KIND_SHIFT, or its high bits would change the kind.
u32 kind(s32 k, u32 window) { return u32(k) << SCAN_KIND_SHIFT | window; }

// A table from entries {move id, kind and window, action, codes...}, ended.
std::vector<u32> table(std::initializer_list<std::vector<u32>> entries) {
  std::vector<u32> t;
  for (const std::vector<u32>& e : entries) t.insert(t.end(), e.begin(), e.end());
  // The scan receives only a pointer, never a length, so the table has to carry its own end word.
  t.push_back(MOVE_SCAN_END);
  return t;
}

// The fixture replaces the services the scan consults with small lambdas that read the variables
// above. A test sets those variables, writes presses, calls scan, and then reads the moves, exits
// and dispatched records.
class Specials : public TwoFighters {
 protected:
  void SetUp() override {
    // This has to be set before the base SetUp, which builds the fighters.
    with_stacks = true;
    TwoFighters::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so it is checked here
    // before the fighters are used.
    if (HasFatalFailure()) return;
    exec_tick_ctr = NOW;
    init_switch_log();
    // An index of -1 means no press has been logged yet; the first one goes to entry 0.
    p1_pad_log_index = p2_pad_log_index = -1;
    facing = -1.0f;
    disabled_move = -1;
    distance_ok = 1;
    moves = exits = 0;
    dispatched.clear();
    f_endstrike_available = 0;
    set_mode_of_play(MODE_OF_PLAY_VERSUS);
    pads_services.which_way_is_towards = [] { return facing; };
    pads_services.is_this_move_disabled_exec = [](s32 move) {
      return move == disabled_move ? 1 : 0;
    };
    specials_services.endstrike_check_distance = [](u32) { return distance_ok; };
    specials_services.pre_attack_chores = [] {};  // the attack's own start is the buttons' test
    // The scan reports each action here even when its kind runs nothing, so the tests can see a
    // match and the final action number separately from its effect.
    specials_services.trial_register_special_move = [](u32 action) {
      dispatched.push_back(action);
    };
    // The exit table and reactions_cmo are globals that outlive the test, so their values are kept
    // for TearDown to put back.
    saved_exit_ = script_exit_table[SCRIPT_EXIT_J_EXIT];
    script_exit_table[SCRIPT_EXIT_J_EXIT] = p_j_exit;
    saved_reactions_ = reactions_cmo;
  }
  void TearDown() override {
    script_exit_table[SCRIPT_EXIT_J_EXIT] = saved_exit_;
    // Put back before the scripts are unloaded, because a test that stopped early may have left it
    // pointing at the script in slot 4.
    reactions_cmo = saved_reactions_;
    f_endstrike_available = 0;
    for (s32 slot : {4, 5, 6}) unload_script(slot);
    TwoFighters::TearDown();
  }

  // Player 1's presses of the rows, `ago` ticks before now each, oldest first.
  void presses(std::initializer_list<std::pair<s32, s32>> rows_ago) {
    for (const auto& [row, ago] : rows_ago) log_switch(0, row, NOW - ago, "press", row);
  }
  // The table scanned in player 1's fighter process; then a pass for a move it continues in.
  // The fighter process is put back in its body afterwards.
  void scan(const std::vector<u32>& t) {
    // Read before the scan, because a match replaces the process's entry. Without the transfer
    // back at the end, a second scan in the same test would find the process still in the move.
    rvproc_entry* const body = proc[0]->entry.get();
    as_fighter(0, [&t] { scan_switch_sequences(t.data()); });
    rvproc_dispatch();
    xfer_proc(proc[0], body);
  }

  codeaddr32<process_entry_fn> saved_exit_;
  cmo* saved_reactions_ = nullptr;
};

// ---- Matching
// ------------------------------------------------------------------------------------

TEST_F(Specials, EveryPressMustLieWithinTheWindowOfNowInclusive) {
  // With a window of 25 the oldest press that counts is at tick 4975. The case of 27 and 25 ticks
  // has only 2 ticks between its presses and still fails, because age is measured from now and not
  // from press to press.
  const std::vector<u32> down_toward =
      table({{0, kind(SCAN_KIND_MOVE, 25), MOVE, SCAN_CODE_DOWN, SCAN_CODE_TOWARD}});
  struct {
    const char* what;
    s32 down_ago, toward_ago;
    bool match;
  } cases[] = {
      {"the first press exactly window ticks old", 25, 10, true},
      {"one tick older", 26, 10, false},
      {"quick among themselves, the first out of the window", 27, 25, false},
      {"both now", 0, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is emptied for each case; otherwise a press left from an earlier case could complete
    // or break the sequence.
    init_switch_log();
    moves = 0;
    presses({{ROW_DOWN, c.down_ago}, {ROW_RIGHT, c.toward_ago}});
    scan(down_toward);
    EXPECT_EQ(moves, c.match ? 1 : 0);
  }
}

// Codes are listed from the oldest press to the newest. With facing at -1 the toward code means
// ROW_RIGHT, and with facing at 1 it means ROW_LEFT, so the same table accepts mirrored input once
// the opponent changes sides.
TEST_F(Specials, TheLastCodeIsTheNewestPressAndFacingSwapsTowardAndAway) {
  const std::vector<u32> t =
      table({{0, kind(SCAN_KIND_MOVE, 50), MOVE, SCAN_CODE_UP, SCAN_CODE_TOWARD, SCAN_CODE_AWAY}});
  struct {
    const char* what;
    f32 facing;
    s32 rows[3];
    bool match;
  } cases[] = {
      {"opponent to the right", -1.0f, {ROW_UP, ROW_RIGHT, ROW_LEFT}, true},
      {"opponent to the right, mirrored input", -1.0f, {ROW_UP, ROW_LEFT, ROW_RIGHT}, false},
      {"opponent to the left", 1.0f, {ROW_UP, ROW_LEFT, ROW_RIGHT}, true},
      {"opponent to the left, unmirrored input", 1.0f, {ROW_UP, ROW_RIGHT, ROW_LEFT}, false},
      {"the presses in the wrong order", -1.0f, {ROW_RIGHT, ROW_LEFT, ROW_UP}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    init_switch_log();
    moves = 0;
    facing = c.facing;
    // Ages of 3, 2 and 1 ticks lie well inside the window of 50, so only order and facing decide
    // these cases.
    presses({{c.rows[0], 3}, {c.rows[1], 2}, {c.rows[2], 1}});
    scan(t);
    EXPECT_EQ(moves, c.match ? 1 : 0);
  }
}

TEST_F(Specials, TheLogRingIsReadBackAcrossItsWrap) {
  // The ring holds 30 entries. These 28 presses fill entries 0 to 27 and are 40 ticks old, outside
  // the window, so only the three that follow can match. The scan must step back from entry 0 to
  // 29 and then 28.
  for (s32 i = 0; i < 28; ++i) presses({{ROW_UP, 40}});
  presses({{ROW_DOWN, 2}, {ROW_DOWN, 1}, {ROW_RIGHT, 0}});  // entries 28, 29 and 0
  ASSERT_EQ(p1_pad_log_index, 0);
  scan(table(
      {{0, kind(SCAN_KIND_MOVE, 25), MOVE, SCAN_CODE_DOWN, SCAN_CODE_DOWN, SCAN_CODE_TOWARD}}));
  EXPECT_EQ(moves, 1);
}

TEST_F(Specials, AThirtyFirstCodeEndsTheWholeScan) {
  presses({{ROW_UP, 1}});
  const std::vector<u32> up = {0, kind(SCAN_KIND_MOVE, 25), MOVE, SCAN_CODE_UP};
  std::vector<u32> long_entry = {0, kind(SCAN_KIND_MOVE, 25), MOVE};
  long_entry.insert(long_entry.end(), SCAN_MAX_CODES + 1, SCAN_CODE_UP);
  std::vector<u32> thirty = {0, kind(SCAN_KIND_MOVE, 25), MOVE};
  thirty.insert(thirty.end(), SCAN_MAX_CODES, SCAN_CODE_UP);

  // The second entry would match the logged press, so a count of 0 shows that the overlong entry
  // stopped the scan instead of being skipped.
  scan(table({long_entry, up}));
  EXPECT_EQ(moves, 0);
  scan(table({thirty, up}));  // thirty codes are an entry that fails; the next still matches
  EXPECT_EQ(moves, 1);
}

TEST_F(Specials, AtMostTwelveEntriesAreLookedAt) {
  presses({{ROW_UP, 1}});
  const std::vector<u32> down = {0, kind(SCAN_KIND_MOVE, 25), MOVE, SCAN_CODE_DOWN};
  const std::vector<u32> up = {0, kind(SCAN_KIND_MOVE, 25), MOVE, SCAN_CODE_UP};
  std::vector<u32> t;
  // Eleven entries that cannot match, since only ROW_UP was pressed. The matching entry then lands
  // in twelfth place in one table and, after one more filler, in thirteenth place in the other.
  for (s32 i = 0; i < SCAN_MAX_ENTRIES - 1; ++i) t.insert(t.end(), down.begin(), down.end());
  std::vector<u32> twelfth = t, thirteenth = t;
  twelfth.insert(twelfth.end(), up.begin(), up.end());
  thirteenth.insert(thirteenth.end(), down.begin(), down.end());
  thirteenth.insert(thirteenth.end(), up.begin(), up.end());
  twelfth.push_back(MOVE_SCAN_END);
  thirteenth.push_back(MOVE_SCAN_END);
  scan(thirteenth);
  EXPECT_EQ(moves, 0);
  scan(twelfth);
  EXPECT_EQ(moves, 1);
}

TEST_F(Specials, NothingIsScannedBeforeTheFirstPressUnlessTheMissionDrivesTheFighter) {
  const std::vector<u32> t = table({{0, kind(SCAN_KIND_MOVE, 25), MOVE, SCAN_CODE_UP}});
  scan(t);
  // A scripted fighter gets past the check for a first press, so this scan really does read the
  // log while its index is still -1.
  g_game_info.players[0].control_state = PLYR_CONTROL_SCRIPTED;
  scan(t);  // the empty log matches nothing, and is read without going outside it
  EXPECT_EQ(moves, 0);
  EXPECT_TRUE(dispatched.empty());
}

// ---- The checks by move id
// -----------------------------------------------------------------------

TEST_F(Specials, FinishingMovesMatchOnlyWithTheWindowOpenAtTheirDistance) {
  // These two presses serve every scan below: a match does not consume them.
  presses({{ROW_DOWN, 1}, {ROW_RIGHT, 0}});
  const std::vector<u32> finisher = table(
      {{u32(MOVE_ID_FINISHER), kind(SCAN_KIND_MOVE, 25), MOVE, SCAN_CODE_DOWN, SCAN_CODE_TOWARD}});
  const std::vector<u32> self = table({{u32(MOVE_ID_SELF_FINISHER), kind(SCAN_KIND_MOVE, 25), MOVE,
                                        SCAN_CODE_DOWN, SCAN_CODE_TOWARD}});
  // Both ids need the open window and are refused in an adventure fight, but only MOVE_ID_FINISHER
  // depends on the distance. Disabling that id leaves the self finisher matching.
  struct {
    const char* what;
    s32 window_open, distance, mode, disabled;
    bool finisher_matches, self_matches;
  } cases[] = {
      {"the window closed", 0, 1, MODE_OF_PLAY_VERSUS, -1, false, false},
      {"the window open", 1, 1, MODE_OF_PLAY_VERSUS, -1, true, true},
      {"out of the finisher's distance", 1, 0, MODE_OF_PLAY_VERSUS, -1, false, true},
      {"an adventure fight", 1, 1, MODE_OF_PLAY_ADVENTURE_FIGHT, -1, false, false},
      {"the finisher id disabled", 1, 1, MODE_OF_PLAY_VERSUS, MOVE_ID_FINISHER, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f_endstrike_available = c.window_open;
    distance_ok = c.distance;
    set_mode_of_play(c.mode);
    disabled_move = c.disabled;
    moves = 0;
    scan(finisher);
    EXPECT_EQ(moves, c.finisher_matches ? 1 : 0);
    moves = 0;
    scan(self);
    EXPECT_EQ(moves, c.self_matches ? 1 : 0);
  }
}

TEST_F(Specials, ALockedFinisherOfTheAdventureHeroDoesNotMatch) {
  presses({{ROW_UP, 1}});
  f_endstrike_available = 1;
  // Names the unlock that the finisher needs. It has no effect until the character is CHAR_HERO,
  // when the unlock is looked up and the answer below is no.
  specials_services.finisher_unlock = [](u32) { return UNLOCK_FINISHER_1; };
  const std::vector<u32> t =
      table({{u32(MOVE_ID_FINISHER), kind(SCAN_KIND_MOVE, 25), MOVE, SCAN_CODE_UP}});
  scan(t);
  EXPECT_EQ(moves, 1);  // any other character has every move
  r[0]->character = CHAR_HERO;
  fighter_services.is_mark_as_unlocked = [](s32, s32, s32) { return 0; };
  scan(t);
  // The counter was not reset, so staying at 1 means the second scan added nothing.
  EXPECT_EQ(moves, 1);
}

TEST_F(Specials, ADisabledSpecialMoveDoesNotMatchAndMoveIdZeroIsNeverChecked) {
  presses({{ROW_UP, 1}});
  disabled_move = 0x4101;
  scan(table({{0x4101, kind(SCAN_KIND_MOVE, 25), MOVE, SCAN_CODE_UP}}));
  EXPECT_EQ(moves, 0);
  disabled_move = 0;
  scan(table({{0, kind(SCAN_KIND_MOVE, 25), MOVE, SCAN_CODE_UP}}));
  EXPECT_EQ(moves, 1);
}

// ---- Substitutions and the dispatch
// --------------------------------------------------------------

TEST_F(Specials, TwoCharactersSubstituteAnAction) {
  presses({{ROW_UP, 1}});
  rvobj* partner = get_rvobj_frame(0x1010, nullptr);
  ASSERT_TRUE(partner);
  struct {
    const char* what;
    s32 character;
    s32 move_id;
    u32 action;
    f32 opponent_x;  // player 1 stands at x = -1
    // Character 3's action 10 becomes 9, but only with a nonzero move id. The partners' 29 becomes
    // 30 when the opponent is nearer than 1.5: from x = -1, 0.49 is 1.49 away and changes it,
    // while 0.5 is exactly 1.5 away and does not.
    u32 want;
  } cases[] = {
      {"character 3", 3, 0x4101, 10, 1.0f, 9},
      {"character 3 with move id 0", 3, 0, 10, 1.0f, 10},
      {"another character", 4, 0x4101, 10, 1.0f, 10},
      {"the partners close", CHAR_PARTNERS, 0x4101, 29, 0.49f, 30},
      {"the partners at 1.5", CHAR_PARTNERS, 0x4101, 29, 0.5f, 29},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dispatched.clear();
    r[0]->character = c.character;
    r[0]->sidekick_active = 1;
    item_set(&r[0]->sidekick_obj, as_rvhdr(partner));
    obj[1]->pos.x = c.opponent_x;
    // Kind 0 dispatches nothing, but the action is reported as it would run.
    scan(table({{u32(c.move_id), kind(0, 25), c.action, SCAN_CODE_UP}}));
    // Stops the test here if nothing was reported, because the next line reads the first element.
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0], c.want);
  }
  destroy_rvobj(partner);
}

TEST_F(Specials, ADispatchMarksTheFighterAndStartsTheAttackUnlessHeIsDizzy) {
  presses({{ROW_UP, 1}});
  // Static so that the captureless lambda can reach it, and set to 0 separately because a static
  // keeps its value if the test is repeated.
  static s32 chores = 0;
  chores = 0;
  specials_services.pre_attack_chores = [] { ++chores; };
  const std::vector<u32> t = table({{0, kind(0, 25), 7, SCAN_CODE_UP}});
  scan(t);
  EXPECT_EQ(r[0]->sequence_word, 1);
  EXPECT_EQ(chores, 1);
  // The dizzy state: the entry still matches, but the attack's start is left out, so chores stays
  // at 1.
  r[0]->state = 0x4203;
  scan(t);
  EXPECT_EQ(chores, 1);
}

TEST_F(Specials, ScriptKindsRunTheFunctionToItsEndAndTheScanGoesOnUntilAMoveExit) {
  presses({{ROW_UP, 1}});
  // Actions number the functions from 1: action 1 runs marks, which returns to the scan, and
  // action 2 runs leaves, which goes out through the J exit that SetUp replaced.
  const char* script =
      "function marks\n  ld r5, 77\nend\n"
      "function leaves\n  ld r6, 88\n  _script_exit 6\nend\n";
  struct {
    s32 kind;
    // Puts the script where that kind looks for it: the active moveset, the fighter's own record
    // or the global reactions.
    void (*place)(rvpdata_plyr* record, cmo* script);
  } cases[] = {
      {SCAN_KIND_STYLE_SCRIPT,
       [](rvpdata_plyr* f, cmo* s) {
         // Static because the fighter's record keeps its address after this lambda has returned.
         static moveset style;
         style = {};
         style.script = s;
         f->active_moveset = &style;
       }},
      {SCAN_KIND_OWN_SCRIPT, [](rvpdata_plyr* f, cmo* s) { f->script = s; }},
      {SCAN_KIND_REACTIONS, [](rvpdata_plyr*, cmo* s) { reactions_cmo = s; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    exits = 0;
    dispatched.clear();
    cmo* s = load_text(4, script, "moves.rvb");
    ASSERT_NE(s, nullptr);
    c.place(r[0], s);
    cmdscript* state = get_cmdscript_for_proc(proc[0]);
    // Cleared so that 77 and 88 left by an earlier kind cannot pass for this one's results.
    state->reg[5] = state->reg[6] = 0;
    // All three entries match the press. The first returns and the scan goes on, the second
    // leaves, and the third is never reached, so the record is 1, 2 and not 1, 2, 1.
    scan(table({{0, kind(c.kind, 25), 1, SCAN_CODE_UP},
                {0, kind(c.kind, 25), 2, SCAN_CODE_UP},
                {0, kind(c.kind, 25), 1, SCAN_CODE_UP}}));
    EXPECT_EQ(state->reg[5], 77u);
    EXPECT_EQ(state->reg[6], 88u);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(dispatched, (std::vector<u32>{1, 2}));  // the exit left the scan
    // The next kind loads into slot 4 again, so nothing may keep pointing at this script.
    r[0]->script = nullptr;
    r[0]->active_moveset = nullptr;
    reactions_cmo = nullptr;
  }
}

TEST_F(Specials, AFunctionTheScriptLacksRunsNothing) {
  presses({{ROW_UP, 1}});
  reactions_cmo = nullptr;
  r[0]->script = load_text(4, "function only\nend\n", "moves.rvb");
  ASSERT_NE(r[0]->script, nullptr);
  // Three ways to have nothing to run: function 2 of a script with one function, a function of
  // reactions that are not loaded, and a move whose address is 0. Each is reported and the scan
  // moves on to the next entry.
  scan(table({{0, kind(SCAN_KIND_OWN_SCRIPT, 25), 2, SCAN_CODE_UP},
              {0, kind(SCAN_KIND_REACTIONS, 25), 1, SCAN_CODE_UP},
              {0, kind(SCAN_KIND_MOVE, 25), 0, SCAN_CODE_UP}}));
  EXPECT_EQ(dispatched, (std::vector<u32>{2, 1, 0}));  // all matched; none could run
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(moves, 0);
  // Cleared before TearDown unloads slot 4, which holds this script.
  r[0]->script = nullptr;
}

}  // namespace
