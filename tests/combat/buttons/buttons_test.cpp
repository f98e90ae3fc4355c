// buttons_test.cpp -- the attack buttons pressed on the pads of two fighters whose style, character
// and reactions scripts are assembled and loaded: the guard, the jump launch's requests, the entry
// chosen by the stick and the ducking states, the special moves tried first with their gates, the
// dispatch of every kind, the throw, the finishing moves' actions and the self-finisher check, the
// attack start, and the special-move tables themselves.

#include "combat/buttons/buttons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fight/specials/specials.h"
#include "kernel/script/script_functions.h"
#include "tests/combat/states/two_fighters.h"
#include "tests/fight/fighter/style_script.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

namespace {

// Logged presses are stamped as NOW minus an age, so the clock starts well above the largest age
// used: a direction 30 ticks old is logged at 4970, never at a negative tick.
constexpr s32 NOW = 5000;
// Registers the scripts' functions mark: the style's r5, the character's r6, the reactions' r7,
// the opponent's script (where a test gives him one of his own) r8.
constexpr s32 STYLE_MARK = 5, OWN_MARK = 6, REACTIONS_MARK = 7, HIS_MARK = 8;

// These are globals because the replacement entries below are plain functions with no access to
// the fixture. SetUp zeroes them, and tests that loop over cases zero the ones they check again.
s32 exits = 0, moves = 0, finishers = 0;
s32 move_state = 0;  // the fighter's state when the move function ran
std::vector<std::string> started;

// Takes the j_exit slot of the script exit table, so a script leaving that way and a refused
// action both show up as one count. Tests dispatch several further passes and still expect a count
// of one.
f32 p_j_exit() {
  ++exits;
  return 1000.0f;
}
// Records the state at the moment of the call, which lets a test prove that the attack start had
// already run. Without a current fighter it records -1.
f32 p_move() {
  ++moves;
  move_state = plyr_pdata ? plyr_pdata->state : -1;
  return 1000.0f;
}
// Each N gives a separate function with the plain signature the services take: 0 logs "first", 1
// "second", 2 "self". A larger N would index past the names.
template <int N>
f32 p_finisher() {
  static const char* const names[] = {"first", "second", "self"};
  started.push_back(names[N]);
  ++finishers;
  return 1000.0f;
}

// A script of `count` functions, function n marking register `mark` with n and leaving through
// j_exit.
std::string marking_functions(s32 count, s32 mark) {
  // For count 64 and mark 6, function 7 loads 7 into r6 and exits. Numbering starts at 1, so a
  // register still holding 0 means that no function of that script ran.
  std::string s;
  for (s32 n = 1; n <= count; ++n)
    s += "function f" + std::to_string(n) + "\n  ld r" + std::to_string(mark) + ", " +
         std::to_string(n) + "\n  _script_exit 6\nend\n";
  return s;
}

// The style table's cell offset of button b's (1 to 4) entry for stick state s.
size_t entry_offset(s32 button, s32 stick) {
  // An entry is 8 bytes, its kind in the first four and its value at +4. Buttons count from 1 and
  // sticks from 0, so button 2's first entry lies STYLE_STICK_STATES * 8 bytes into the buttons.
  return offsetof(style_table_row, buttons) + ((button - 1) * STYLE_STICK_STATES + stick) * 8;
}
// The style function that button b with stick s runs in the default style.
s32 style_function(s32 button, s32 stick) { return (button - 1) * STYLE_STICK_STATES + stick + 1; }

// Loads a separate marking script for each source an attack can come from, so the register that
// changes tells which script ran and its value tells which function. Slot 4 holds the reactions, 5
// and 6 the characters, 7 and 8 the styles.
class Buttons : public TwoFighters {
 protected:
  void SetUp() override {
    // Set ahead of the base SetUp so that the value is already in place when that runs.
    with_stacks = true;
    TwoFighters::SetUp();
    // A fatal assertion in the base SetUp returns only from that function. Without this check the
    // rest would go on with fighters that may not exist.
    if (HasFatalFailure()) return;
    exits = moves = finishers = move_state = 0;
    started.clear();
    exec_tick_ctr = NOW;
    init_switch_log();
    set_mode_of_play(MODE_OF_PLAY_VERSUS);
    push_game_state(GAME_STATE_FIGHT);
    f_endstrike_available = f_endstrike_was_done = 0;
    // The exit table and the reactions script are global, so their old values are kept here for
    // TearDown to put back. Otherwise later tests would run into this fixture's functions.
    saved_exit_ = script_exit_table[SCRIPT_EXIT_J_EXIT];
    script_exit_table[SCRIPT_EXIT_J_EXIT] = p_j_exit;
    saved_reactions_ = reactions_cmo;
    pads_services.which_way_is_towards = [] { return -1.0f; };  // the opponent to the right
    buttons_services.start_endstrike = p_finisher<0>;
    buttons_services.start_2nd_endstrike = p_finisher<1>;
    buttons_services.start_suicide = p_finisher<2>;
    // Makes p_move reachable from a style text, where an entry names it as move:test_move.
    script_move_bind("test_move", p_move);

    // The script has to reach up to DEFAULT_THROW_FUNCTION, because a character without a throw of
    // his own runs that function of it.
    reactions_cmo = load_text(4, marking_functions(DEFAULT_THROW_FUNCTION, REACTIONS_MARK));
    ASSERT_NE(reactions_cmo, nullptr);
    for (s32 n = 0; n < 2; ++n) {
      g_game_info.players[n].plyr_num = n;
      g_game_info.players[n].life = 1.0f;
      g_game_info.ports[n].map = &default_switch_map;
      // Sixty-four functions make 65 the first number the character's script lacks, and the
      // dispatch test relies on that for its missing function.
      r[n]->script = load_text(5 + n, marking_functions(64, OWN_MARK), "character.rvb");
      ASSERT_NE(r[n]->script, nullptr);
      records_[n] = {};
      r[n]->char_record = &records_[n];
      // Only the value half of each entry is written. The kind stays at what the style text gives
      // by default, and the tests expect such an entry to run the style's own script.
      style_script_text text;
      for (s32 b = 1; b <= 4; ++b)
        for (s32 s = 0; s < STYLE_STICK_STATES; ++s)
          text.set(entry_offset(b, s) + 4, "int", std::to_string(style_function(b, s)));
      // One function for each of the four buttons' entries, so every number style_function returns
      // has a function to mark it.
      text.rest = marking_functions(20, STYLE_MARK);
      use_style(n, text);
    }
    for (s32 n = 0; n < 2; ++n) {  // facing each other: the attack start's turn is done at once
      become(n);
      face_opponent_now();
    }
    exit_plyr_proc();
  }
  void TearDown() override {
    script_exit_table[SCRIPT_EXIT_J_EXIT] = saved_exit_;
    reactions_cmo = saved_reactions_;
    // Covers every slot that SetUp and use_style fill. Slot 9 is not among them, so the test that
    // uses it unloads it itself.
    for (s32 slot = 4; slot <= 8; ++slot) unload_script(slot);
    f_endstrike_available = f_endstrike_was_done = 0;
    reset_game_state();
    push_game_state(GAME_STATE_MODE);
    TwoFighters::TearDown();
  }

  // Player n's active style from the text, in slot 7 + n.
  void use_style(s32 n, const style_script_text& text) {
    // The old script goes first so that a test can call this once per case. The moveset is then
    // rebuilt from nothing, since its table pointer led into the script just unloaded.
    unload_script(7 + n);
    moveset& m = styles_[n];
    m = {};
    m.script = load_text(7 + n, text.text(), "style.rvb");
    ASSERT_NE(m.script, nullptr);
    m.style_table = static_cast<style_table_row*>(get_data_table(m.script, 1));
    // The fighter is given pointers into the fixture's own moveset, so both the style list and the
    // active style see the same object, and it has to outlive the fighter's use of it.
    r[n]->styles[0] = r[n]->active_moveset = &m;
    r[n]->style_table = m.style_table;
    r[n]->active_style = 0;
  }

  cmdscript* interpreter(s32 n) { return get_cmdscript_for_proc(proc[n]); }
  // Marks are read from the registers of fighter n's own process. A function of the opponent's
  // script therefore still marks player n when it runs in his process.
  u32 mark(s32 n, s32 reg) { return interpreter(n)->reg[reg]; }
  void clear_marks() {
    for (s32 n = 0; n < 2; ++n)
      for (s32 reg : {STYLE_MARK, OWN_MARK, REACTIONS_MARK, HIS_MARK}) interpreter(n)->reg[reg] = 0;
  }

  // A press of the row on player n's pad: its handler's pass, and the fighter's move's.
  void press(s32 n, s32 row) {
    port_info_struct& port = g_game_info.ports[n];
    // The bit comes from the same default map that SetUp gives the port, so the press arrives as
    // the intended row. It is cleared after one unstack so that one call makes one press.
    port.pressed = default_switch_map.rows[row].switch_bit;
    unstack_switches();
    port.pressed = 0;
    rvproc_dispatch();
    rvproc_dispatch();
  }
  // Player n's direction presses of the rows, `ago` ticks before now each, oldest first.
  void directions(s32 n, std::initializer_list<std::pair<s32, s32>> rows_ago) {
    // Writes straight into the switch log without going through the port or a handler. The pairs
    // {ROW_LEFT, 20}, {ROW_RIGHT, 5} land at ticks 4980 and 4995.
    for (const auto& [row, ago] : rows_ago) log_switch(n, row, NOW - ago, "press", row);
  }
  // The fighter process of player n continues in the entry for one pass.
  void run_entry(s32 n, rvproc_entry* entry) {
    // Skips the pad and the button handler altogether, so the entry's own conditions are what gets
    // tested.
    xfer_proc(proc[n], entry);
    rvproc_dispatch();
  }

  codeaddr32<process_entry_fn> saved_exit_;
  cmo* saved_reactions_ = nullptr;
  // The fighters' char_record pointers lead here, so a test changes a character's throw by writing
  // to his record.
  character_record records_[2];
  moveset styles_[2];
};

// ---- The guard ----------------------------------------------------------------------------------

TEST_F(Buttons, TheGuardLetsAPressThroughOnlyForAFreeLivingControlledFighter) {
  struct {
    const char* what;
    s32 control, state, input_lockout;
    f32 life;
    bool attacks;
  } cases[] = {
      {"standing", PLYR_CONTROL_HUMAN, 0, 0, 1.0f, true},
      {"a mission's fighter", PLYR_CONTROL_SCRIPTED, 0, 0, 1.0f, true},
      {"the finisher stance, although in a move", PLYR_CONTROL_HUMAN, STATE_FINISHER_STANCE, 0,
       1.0f, true},
      {"the input lockout ending this tick", PLYR_CONTROL_HUMAN, 0, 0, 1.0f, true},
      {"the input lockout ending next tick", PLYR_CONTROL_HUMAN, 0, 1, 1.0f, false},
      {"the computer", PLYR_CONTROL_COMPUTER, 0, 0, 1.0f, false},
      {"a joined player", PLYR_CONTROL_JOINED, 0, 0, 1.0f, false},
      {"in a move", PLYR_CONTROL_HUMAN, STATE_DIZZY, 0, 1.0f, false},
      {"blocking", PLYR_CONTROL_HUMAN, STATE_BLOCKING, 0, 1.0f, false},
      {"without life", PLYR_CONTROL_HUMAN, 0, 0, 0.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_marks();
    g_game_info.players[0].control_state = c.control;
    g_game_info.players[0].life = c.life;
    r[0]->state = c.state;
    // The lockout ends on the tick it names: with 0 the limit equals the current tick and the
    // press passes, with 1 it still lies ahead and the press is refused.
    r[0]->no_input_until = game_tick_ctr + c.input_lockout;
    press(0, ROW_RLT);
    EXPECT_EQ(mark(0, STYLE_MARK), c.attacks ? u32(style_function(1, STICK_NEUTRAL)) : 0u);
    // A refused press must leave the state alone as well as run nothing, since a state altered
    // halfway would disturb the move or block in progress.
    if (!c.attacks) {
      EXPECT_EQ(r[0]->state, c.state);
    }
  }
}

TEST_F(Buttons, APressInTheJumpLaunchRequestsAJumpAttackOfThatFighterOnly) {
  struct {
    s32 row;
    s32 want;
  } cases[] = {
      {ROW_RLT, STATE_JUMP_PUNCH_REQUEST}, {ROW_RUP, STATE_JUMP_PUNCH_REQUEST},
      {ROW_RDN, STATE_JUMP_KICK_REQUEST},  {ROW_RRT, STATE_JUMP_KICK_REQUEST},
      {ROW_R1, STATE_JUMP_LAUNCH},         {ROW_R2, STATE_JUMP_LAUNCH},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    // The other fighter gets a state of his own that must survive, which would expose a request
    // written to the wrong player. The R1 and R2 rows leave the launch state as it is.
    r[0]->state = STATE_STEP_FORWARD;
    r[1]->state = STATE_JUMP_LAUNCH;
    press(1, c.row);
    EXPECT_EQ(r[1]->state, c.want);
    EXPECT_EQ(r[0]->state, STATE_STEP_FORWARD);
    EXPECT_EQ(mark(1, STYLE_MARK), 0u);
  }
}

TEST_F(Buttons, TheBlockIsRefusedInAMoveInTheAirAndWhereTheMissionForbidsIt) {
  static s32 blocks = 0;
  // A static initialiser runs once per process, so the count is set again for repeated runs. It is
  // static because a lambda without captures, as a plain function pointer needs, can still reach
  // it.
  blocks = 0;
  stance_services.x_block = [] {
    ++blocks;
    return 1000.0f;
  };
  static s32 allow = 1;
  states_services.trial_block_callback = [](s32) { return allow; };
  press(0, ROW_R2);
  EXPECT_EQ(blocks, 1);
  // From here the mission callback decides: the same press is refused while allow is 0 and
  // accepted at 1. The replaced x_block leaves the fighter's state unchanged, so each press meets
  // a free fighter.
  set_mode_of_play(MODE_OF_PLAY_ADVENTURE_FIGHT);
  allow = 0;
  press(0, ROW_R2);
  EXPECT_EQ(blocks, 1);
  allow = 1;
  press(0, ROW_R2);
  EXPECT_EQ(blocks, 2);
  r[0]->state = STATE_FINISHER_STANCE;  // passes the guard, not the block's own test
  press(0, ROW_R2);
  EXPECT_EQ(blocks, 2);
}

// ---- The entry by the stick ---------------------------------------------------------------------

TEST_F(Buttons, TheStickPicksTheStyleEntryAndDownMakesADuckingAttack) {
  // Player 1 stands on the camera's right: the stick left is toward the opponent.
  const struct {
    // A row of -1 stands for a centred stick, and the loop then holds no row at all.
    s32 row, stick;
  } sticks[] = {{-1, STICK_NEUTRAL},
                {ROW_UP, STICK_UP},
                {ROW_DOWN, STICK_DOWN},
                {ROW_LEFT, STICK_TOWARD},
                {ROW_RIGHT, STICK_AWAY}};
  const s32 buttons[] = {ROW_RLT, ROW_RUP, ROW_RDN, ROW_RRT};
  for (s32 b = 1; b <= 4; ++b)
    for (const auto& s : sticks) {
      SCOPED_TRACE(testing::Message() << "attack " << b << ", stick " << s.stick);
      clear_marks();
      // The previous press left the fighter in an attack state, in which the guard would turn the
      // next one away.
      r[0]->state = 0;
      if (s.row >= 0)
        hold(0, {s.row});
      else
        hold(0, {});
      press(0, buttons[b - 1]);
      EXPECT_EQ(mark(0, STYLE_MARK), u32(style_function(b, s.stick)));
      // Holding down makes a ducking attack for buttons 1, 3 and 4. Attack 2 with the stick down
      // still runs its down entry but keeps the ordinary attack state.
      const s32 want = s.stick == STICK_DOWN && b != 2 ? STATE_ATTACK_DOWN : STATE_ATTACK;
      EXPECT_EQ(r[0]->state, want);
    }
  // The throw ignores the stick.
  hold(0, {ROW_DOWN});
  r[0]->state = 0;
  press(0, ROW_R1);
  EXPECT_EQ(r[0]->state, STATE_ATTACK);
  EXPECT_EQ(mark(0, REACTIONS_MARK), u32(DEFAULT_THROW_FUNCTION));
}

// ---- Special moves ------------------------------------------------------------------------------

TEST_F(Buttons, SpecialMovesComeFirstWhereTheOpponentAllowsThem) {
  // Character 0's attack 1: function 7 of his script for away-toward within 27 ticks, while the
  // opponent has been hit fewer than 2 times.
  r[0]->character = 0;
  for (s32 hits : {1, 2}) {
    SCOPED_TRACE(hits);
    clear_marks();
    // Empties the log so that the directions of the previous round cannot complete this round's
    // sequence.
    init_switch_log();
    r[0]->state = 0;
    r[1]->hit_count = hits;
    // In the log ROW_LEFT counts as away and ROW_RIGHT as toward, the reverse of the held stick in
    // the test above. The older press is 20 ticks back, inside the 27-tick window.
    directions(0, {{ROW_LEFT, 20}, {ROW_RIGHT, 5}});
    press(0, ROW_RLT);
    EXPECT_EQ(mark(0, OWN_MARK), hits < 2 ? 7u : 0u);
    EXPECT_EQ(mark(0, STYLE_MARK), hits < 2 ? 0u : u32(style_function(1, STICK_NEUTRAL)));
  }
}

TEST_F(Buttons, CharacterThirtyOnesSecondTableOnlyAfterTheFirstAndBelowThreeTaunts) {
  r[0]->character = 31;
  // The first case has 5 taunts and still runs function 12, so the limit does not touch the first
  // table. Down-up gives function 24 at 2 taunts and falls through to the style's entry at 3.
  struct {
    const char* what;
    s32 first, second, taunts;
    u32 own, style;
  } cases[] = {
      {"the first table's down-toward", ROW_DOWN, ROW_RIGHT, 5, 12, 0},
      {"the second table's down-up, 2 taunts", ROW_DOWN, ROW_UP, 2, 24, 0},
      {"down-up after 3 taunts", ROW_DOWN, ROW_UP, 3, 0, u32(style_function(1, STICK_NEUTRAL))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    clear_marks();
    init_switch_log();
    r[0]->state = 0;
    r[0]->taunt_count = c.taunts;
    directions(0, {{c.first, 10}, {c.second, 5}});
    press(0, ROW_RLT);
    EXPECT_EQ(mark(0, OWN_MARK), c.own);
    EXPECT_EQ(mark(0, STYLE_MARK), c.style);
  }
}

// ---- Dispatch -----------------------------------------------------------------------------------

TEST_F(Buttons, EveryKindRunsItsScriptOrMoveAndNothingElseEndsTheMove) {
  // Marking r8 instead of r6 tells the opponent's script apart from the fighter's own, which would
  // otherwise leave the same kind of mark.
  r[1]->script = load_text(6, marking_functions(3, HIS_MARK), "his.rvb");
  ASSERT_NE(r[1]->script, nullptr);
  // Each case runs a script, calls the move or just ends. Where nothing can run, the mark stays 0
  // and exactly one exit is counted, so a bad entry still releases the fighter.
  struct {
    const char* what;
    const char* type;
    std::string kind, value;
    s32 reg;
    u32 want_mark;
    s32 want_moves, want_exits;
  } cases[] = {
      {"0: the style's script", "int", "0", "4", STYLE_MARK, 4, 0, 1},
      {"2: his own script", "int", "2", "9", OWN_MARK, 9, 0, 1},
      {"3: the opponent's script in my process", "int", "3", "2", HIS_MARK, 2, 0, 1},
      {"4: the reactions script", "int", "4", "143", REACTIONS_MARK, 143, 0, 1},
      {"1: a move function", "move", "1", "move:test_move", STYLE_MARK, 0, 1, 0},
      {"1 without a move ends the move", "move", "1", "0", STYLE_MARK, 0, 0, 1},
      {"an unknown kind ends the move", "int", "9", "4", STYLE_MARK, 0, 0, 1},
      {"a function the script lacks ends the move", "int", "2", "65", OWN_MARK, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    style_script_text text;
    text.set(entry_offset(1, STICK_NEUTRAL), "int", c.kind);
    text.set(entry_offset(1, STICK_NEUTRAL) + 4, c.type, c.value);
    text.rest = marking_functions(20, STYLE_MARK);
    use_style(0, text);
    clear_marks();
    exits = moves = 0;
    r[0]->state = 0;
    press(0, ROW_RLT);
    for (s32 tick = 0; tick < 5; ++tick) rvproc_dispatch();  // no attack begins again
    EXPECT_EQ(mark(0, c.reg), c.want_mark);
    EXPECT_EQ(moves, c.want_moves);
    EXPECT_EQ(exits, c.want_exits);
    // Converting to std::string compares the text; two const char pointers would compare
    // addresses. The check is limited to number entries, because a move's name is no number for
    // stoi to read.
    if (c.type == std::string("int")) {
      EXPECT_EQ(r[0]->announced_attack[0], std::stoi(c.value));
    }
  }
  // Only one case calls p_move, and move_state is not cleared between cases, so its record is
  // still here after the loop: the attack state was set before the move ran.
  EXPECT_EQ(move_state, STATE_ATTACK);
}

TEST_F(Buttons, AMoveEntryIsAStyleTableOnlyWhenAMoveColumnGivesItsValue) {
  // With kind 1 a number is accepted only when it is 0, an empty move; 4096 makes the table
  // invalid. With kind 2 the number 9 is an ordinary function number and passes.
  struct {
    const char* what;
    size_t entry;
    const char* kind;
    const char* type;
    const char* value;
    bool want;
  } cases[] = {
      {"a button's move by name", entry_offset(2, STICK_NEUTRAL), "1", "move", "move:test_move",
       true},
      {"a button's move left empty", entry_offset(2, STICK_NEUTRAL), "1", "int", "0", true},
      {"a button's move as a number", entry_offset(2, STICK_NEUTRAL), "1", "int", "4096", false},
      {"a button's script function as a number", entry_offset(2, STICK_NEUTRAL), "2", "int", "9",
       true},
      {"the push move as a number", offsetof(style_table_row, push), "1", "int", "4096", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    style_script_text text;
    text.set(c.entry, "int", c.kind).set(c.entry + 4, c.type, c.value);
    // Slot 9 lies outside the fixture's slots, so the fighters' active styles stay loaded while
    // these tables are examined.
    unload_script(9);
    const cmo* script = load_text(9, text.text(), "style.rvb");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(holds_style_table(script), c.want);
  }
  unload_script(9);
}

TEST_F(Buttons, AThrowRunsTheCharactersThrowFunctionOrReactionsFunction143) {
  for (u32 function : {0u, 9u}) {
    SCOPED_TRACE(function);
    clear_marks();
    r[0]->state = 0;
    // A zero here means that the character has no throw of his own and selects the reactions
    // function. With 9, function 9 of his own script runs instead.
    records_[0].button5 = function;
    press(0, ROW_R1);
    if (function == 0) {
      EXPECT_EQ(mark(0, REACTIONS_MARK), u32(DEFAULT_THROW_FUNCTION));
      EXPECT_EQ(temp_throw_switch.kind, STYLE_KIND_REACTIONS);
      EXPECT_EQ(temp_throw_switch.value, DEFAULT_THROW_FUNCTION);
    } else {
      EXPECT_EQ(mark(0, OWN_MARK), function);
      EXPECT_EQ(temp_throw_switch.kind, STYLE_KIND_OWN_SCRIPT);
    }
    EXPECT_EQ(r[0]->block_disabled, 1);
    // The announced value comes from the throw entry just built, so it is 143 for the default
    // throw and 9 for the character's.
    EXPECT_EQ(r[0]->announced_attack[0], temp_throw_switch.value);
  }
}

// ---- The attack start ---------------------------------------------------------------------------

TEST_F(Buttons, TheAttackStartKeepsSomeStatesAndMarksAShovedFightersAttack) {
  static s32 counted = 0;
  counted = 0;
  stance_services.trial_increment_state_value = [](s32, s32 counter, s32) {
    if (counter == TRIAL_COUNT_SHOVE) ++counted;
  };
  // An ordinary state becomes STATE_ATTACK, while the four numbered states and STATE_SHOVED stay
  // as they are. Replacing one of those would lose what the fighter was doing when the attack
  // began.
  struct {
    s32 from, want;
  } cases[] = {{0, STATE_ATTACK},
               {STATE_STEP_FORWARD, STATE_ATTACK},
               {0x4208, 0x4208},
               {0x4209, 0x4209},
               {0x420A, 0x420A},
               {0x1219, 0x1219},
               {STATE_SHOVED, STATE_SHOVED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    r[0]->state = c.from;
    r[0]->block_disabled = 0;
    r[0]->block_requirement = 0;
    obj[0]->behaviour = RVOBJ_HEAD_TRACK;
    as_fighter(0, [] { pre_attack_chores(); });
    EXPECT_EQ(r[0]->state, c.want);
    EXPECT_EQ(r[0]->block_disabled, 1);
    EXPECT_EQ(obj[0]->behaviour & RVOBJ_HEAD_TRACK, 0);
    // A shoved fighter's attack alone raises the block requirement, to 2. One of the seven cases
    // is shoved, which is why the trial counter below ends at 1.
    EXPECT_EQ(r[0]->block_requirement, c.from == STATE_SHOVED ? 2 : 0);
  }
  EXPECT_EQ(counted, 1);
}

// ---- Finishing moves ----------------------------------------------------------------------------

TEST_F(Buttons, FinishingMovesNeedTheWindowADizzyOpponentAndThePartnerInFront) {
  // The partner in front decides for CHAR_PARTNERS: the first finisher needs partner 0, the second
  // partner 1. The self-finisher needs the window but not a dizzy opponent, as its case with state
  // 0 shows.
  struct {
    const char* what;
    rvproc_entry* action;
    s32 character, partner_front, available, his_state;
    const char* want;  // null: refused
  } cases[] = {
      {"first", do_my_endstrike, 0, 0, 1, STATE_DIZZY, "first"},
      {"second", do_my_2nd_endstrike, 0, 1, 1, STATE_DIZZY, "second"},
      {"no window", do_my_endstrike, 0, 0, 0, STATE_DIZZY, nullptr},
      {"opponent not dizzy", do_my_endstrike, 0, 0, 1, 0, nullptr},
      {"partners: first with partner 0", do_my_endstrike, CHAR_PARTNERS, 0, 1, STATE_DIZZY,
       "first"},
      {"partners: first with partner 1", do_my_endstrike, CHAR_PARTNERS, 1, 1, STATE_DIZZY,
       nullptr},
      {"partners: second with partner 1", do_my_2nd_endstrike, CHAR_PARTNERS, 1, 1, STATE_DIZZY,
       "second"},
      {"partners: second with partner 0", do_my_2nd_endstrike, CHAR_PARTNERS, 0, 1, STATE_DIZZY,
       nullptr},
      {"self-finisher", do_my_suicide, 0, 0, 1, 0, "self"},
      {"self-finisher without the window", do_my_suicide, 0, 0, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    started.clear();
    exits = 0;
    // A finisher that starts sets this flag to 1, so it is cleared for every case; a refused one
    // must leave it at 0 and go out through j_exit once.
    f_endstrike_was_done = 0;
    f_endstrike_available = c.available;
    r[0]->character = c.character;
    r[0]->sidekick_active = c.partner_front;
    r[1]->state = c.his_state;
    run_entry(0, c.action);
    if (c.want) {
      EXPECT_EQ(started, std::vector<std::string>{c.want});
      EXPECT_EQ(f_endstrike_was_done, 1);
    } else {
      EXPECT_TRUE(started.empty());
      EXPECT_EQ(exits, 1);
      EXPECT_EQ(f_endstrike_was_done, 0);
    }
  }
}

TEST_F(Buttons, TheSelfFinisherIsScannedOnlyForItsOwnButtonPressedFirst) {
  // Character 0's self-finisher: attack 1 after down, down, up, away.
  r[0]->character = 0;
  f_endstrike_available = 1;
  struct {
    const char* what;
    std::vector<s32> buttons;
    bool finishes;
  } cases[] = {
      {"attack 1", {ROW_RLT}, true},
      {"attack 2", {ROW_RUP}, false},
      {"nothing pressed", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    started.clear();
    init_switch_log();
    p1_current_log_index = p1_log_index;  // the presses before this case are consumed
    directions(0, {{ROW_DOWN, 30}, {ROW_DOWN, 25}, {ROW_UP, 20}, {ROW_LEFT, 15}});
    // The button goes in at 4999, after directions at 4970, 4975, 4980 and 4985, so it is the
    // newest press in the log.
    for (s32 row : c.buttons) log_switch(0, row, NOW - 1, "press", row);
    r[0]->state = STATE_DIZZY;
    // The entry is remembered and put back after the dispatch so that each case starts from the
    // same one, whatever the check left the process running.
    rvproc_entry* const body = proc[0]->entry.get();
    as_fighter(0, [] { check_for_suicide(); });
    rvproc_dispatch();
    xfer_proc(proc[0], body);
    EXPECT_EQ(started, c.finishes ? std::vector<std::string>{"self"} : std::vector<std::string>{});
  }
}

// ---- The tables ---------------------------------------------------------------------------------

TEST(SpecialMoveTables, HoldEveryTableAndEntryOfTheCharacters) {
  const special_move_counts c = count_special_move_tables();
  EXPECT_EQ(c.tables, 105);
  EXPECT_EQ(c.entries, 171);
  // The two kinds of entry make up the total: 117 + 54 = 171. Adding or removing an entry
  // therefore changes two of these numbers.
  EXPECT_EQ(c.special_moves, 117);
  EXPECT_EQ(c.finisher_entries, 54);
  EXPECT_EQ(c.self_finisher_tables, 26);
}

// Copies up to the end marker without including it. A null table and an empty one both give an
// empty vector, so tests that must tell them apart look at the pointer or the first word.
std::vector<u32> words_of(const u32* table) {
  std::vector<u32> w;
  if (!table) return w;
  while (*table != MOVE_SCAN_END) w.push_back(*table++);
  return w;
}

TEST(SpecialMoveTables, EntriesAreWrittenAsTheMatcherReadsThem) {
  const u32 T = SCAN_CODE_TOWARD, A = SCAN_CODE_AWAY, U = SCAN_CODE_UP, D = SCAN_CODE_DOWN;
  // The tables hold an action as a 32-bit code address, so the expected words are built in the
  // same form. In an entry that word comes third, where a special move has its function number,
  // and the direction codes follow, oldest first.
  const u32 first = codeaddr32<rvproc_entry>(do_my_endstrike).raw;
  const u32 second = codeaddr32<rvproc_entry>(do_my_2nd_endstrike).raw;
  const u32 self = codeaddr32<rvproc_entry>(do_my_suicide).raw;
  // Character 0, attack 1: f7 AT 27 0x1203; E1 TDTT; E2 TATA.
  EXPECT_EQ(words_of(special_move_table(0, 1, 0)),
            (std::vector<u32>{0x1203, 0x0300001B, 7, A, T, 0x3FFFFFFE, 0x01000032, first, T, D, T,
                              T, 0x3FFFFFFE, 0x01000032, second, T, A, T, A}));
  // Character 22, attack 1: a three-code special with a 35-tick window.
  EXPECT_EQ(words_of(special_move_table(22, 1, 0)),
            (std::vector<u32>{0x422a, 0x03000023, 11, T, A, D, 0x3FFFFFFE, 0x01000032, first, D, U,
                              A, A}));
  // The self-finisher of character 0: attack 1, DDUA.
  s32 button = 0;
  // The button comes back through the pointer, since this table is looked up by character alone.
  EXPECT_EQ(words_of(self_finisher_table(0, &button)),
            (std::vector<u32>{0x3FFFFFFD, 0x01000032, self, D, D, U, A}));
  EXPECT_EQ(button, 1);
  // The partner character: partner 1's own attack 1, one attack-3 table for both.
  EXPECT_EQ(special_move_table(27, 1, 0)[2], 32u);
  // Word 2 is the function number of the table's first entry, so the two partners run functions 32
  // and 31 for the same attack.
  EXPECT_EQ(special_move_table(27, 1, 1)[2], 31u);
  EXPECT_EQ(words_of(special_move_table(27, 3, 0)), words_of(special_move_table(27, 3, 1)));
  EXPECT_EQ(special_move_table(27, 4, 0)[0], 0x3FFFFFFEu);
  EXPECT_EQ(special_move_table(27, 4, 1)[0], 0x421Fu);
  // The hero's two forms share tables; the self-finisher is the first form's.
  EXPECT_EQ(special_move_table(25, 2, 0), special_move_table(26, 2, 0));
  EXPECT_NE(self_finisher_table(25, &button), nullptr);
  EXPECT_EQ(self_finisher_table(26, &button), nullptr);
  // An empty table, no tables, the last character with one.
  ASSERT_NE(special_move_table(28, 4, 0), nullptr);
  EXPECT_EQ(special_move_table(28, 4, 0)[0], MOVE_SCAN_END);
  for (s32 id : {2, 13, 17, 32, 43})
    for (s32 b = 1; b <= 4; ++b) EXPECT_EQ(special_move_table(id, b, 0), nullptr) << id;
  EXPECT_EQ(special_move_table(36, 1, 0), nullptr);
  EXPECT_EQ(special_move_table(36, 4, 0)[2], 5u);
}

TEST(SpecialMoveTables, TheOpponentGates) {
  rvpdata_plyr him = {};
  // The hit limits differ by character: attack 1 of character 0 closes at 2 hits, that of 11 at 5
  // and that of 27 at 1. A state can close a gate by itself, as for character 19, and character 1
  // stays open even at 50 hits.
  struct {
    s32 character, button, hits, state;
    s32 open;
  } cases[] = {
      {0, 1, 1, 0, 1},       {0, 1, 2, 0, 0},       {11, 1, 4, 0, 1}, {11, 1, 5, 0, 0},
      {12, 1, 4, 0x3203, 0}, {22, 1, 0, 0x0400, 0}, {22, 1, 9, 0, 1}, {27, 1, 1, 0, 0},
      {27, 1, 0, 0, 1},      {10, 2, 0, 0x0401, 0}, {3, 3, 2, 0, 0},  {15, 3, 4, 0, 1},
      {30, 3, 0, 0x0400, 0}, {6, 4, 4, 0x3203, 0},  {26, 4, 4, 0, 1}, {19, 4, 1, 0x421A, 0},
      {19, 4, 1, 0, 1},      {1, 1, 50, 0x0400, 1},
  };
  for (const auto& c : cases) {
    him.hit_count = c.hits;
    him.state = c.state;
    EXPECT_EQ(special_move_gate_open(c.character, c.button, &him), c.open)
        << "character " << c.character << ", attack " << c.button;
  }
}

}  // namespace
