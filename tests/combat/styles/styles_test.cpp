// styles_test.cpp -- the change of style on two fighters whose style scripts are assembled and
// loaded into their slots: the order of the styles, the partner character's two, the weapons and
// the hook, the style-change button pressed on the pad and its finisher stance, the computer's
// row counts.

#include "combat/styles/styles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kernel/script/script_functions.h"
#include "tests/combat/states/two_fighters.h"
#include "tests/fight/fighter/style_script.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

namespace {

// Runs style changes on two fighters and checks both the resulting style and the side effects on
// the way. Style scripts are built as text, loaded into the players' slots and tied to their
// movesets by style(); a test then picks a starting style and either presses the button through
// the pad pass or calls the advance directly. Replaced service entries append to the shared calls
// list, and a substitute for the j_exit script counts into exits. Both are globals because plain
// function pointers cannot reach the fixture, so SetUp has to empty them for each test.
struct call {
  std::string what;
  s32 a = 0;
  const void* p = nullptr;
};
std::vector<call> calls;
s32 exits = 0;  // turns the fighter process spent in j_exit

// The long sleep it returns keeps the process from being counted again by the dispatches that
// follow, so one exit adds one.
f32 p_j_exit() {
  ++exits;
  return 1000.0f;
}
// Overlays the data of the partner switch process, so the header must stay first and the record
// directly behind it.
struct partner_switch_data {
  rvhdr hdr;
  addr32<rvpdata_plyr> record;
};
// Keeps the pid and the record it was started with, so the test can tell which process ran and for
// which fighter.
f32 p_partner_switch() {
  const auto* data = reinterpret_cast<const partner_switch_data*>(pdata_of_proc(aproc));
  calls.push_back({"partner switch", aproc->pid, data->record.get()});
  return -1.0f;
}

// A recognisable address instead of a real animation. It is compared as a pointer, and the
// replaced blend_to_stance does not look at it, so it must never be played.
anim_script* const STANCE = reinterpret_cast<anim_script*>(0x1000);

class Styles : public TwoFighters {
 protected:
  void SetUp() override {
    // Must precede the base SetUp, which chooses the kind of stack while it creates the processes.
    with_stacks = true;
    TwoFighters::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone; without this check the
    // code below could use null records.
    if (HasFatalFailure()) return;
    calls.clear();
    exits = 0;
    set_mode_of_play(MODE_OF_PLAY_VERSUS);
    push_game_state(GAME_STATE_FIGHT);
    f_endstrike_available = 0;
    // The table is shared by the whole program, so the entry is kept here and put back in
    // TearDown.
    saved_exit_ = script_exit_table[SCRIPT_EXIT_J_EXIT];
    script_exit_table[SCRIPT_EXIT_J_EXIT] = p_j_exit;
    combat_anim_services.blend_to_stance = [](f32) { calls.push_back({"stance"}); };
    styles_services.drop_active_weapon_to_original_position = [](rvpdata_plyr* r) {
      calls.push_back({"drop", 0, r});
    };
    styles_services.plyr_weapon_hide = [](s32 aux, void* weapons, rvpdata_plyr*) {
      calls.push_back({"hide", aux, weapons});
    };
    styles_services.plyr_weapon_show = [](s32 aux, void* weapons, rvpdata_plyr*) {
      calls.push_back({"show", aux, weapons});
    };
    styles_services.plyr_weapon_grab = [](rvpdata_plyr*, s32 slot, rvobj* weapon) {
      calls.push_back({"grab", slot, weapon});
    };
    styles_services.show_fighting_style = [](moveset* style, s32 player) {
      calls.push_back({"sign", player, style});
    };
    for (s32 n = 0; n < 2; ++n) {
      g_game_info.players[n].plyr_num = n;
      // press_style_change takes its bit from this same map, so the pad pass finds the
      // style-change row under it.
      g_game_info.ports[n].map = &default_switch_map;
      for (s32 i = 0; i < 3; ++i) {
        // Player 1 gets movesets 0 to 2 and player 2 gets 3 to 5. Each is then cleared, which
        // leaves it without a style table until style() loads one.
        r[n]->styles[i] = &global_movesets[3 * n + i];
        *r[n]->styles[i] = {};
      }
      r[n]->active_style = NO_ACTIVE_STYLE;
    }
  }
  void TearDown() override {
    // The shared state goes back first and the base TearDown, which leaves a borrowed context,
    // runs last. The slots are unloaded whether or not the test filled them.
    script_exit_table[SCRIPT_EXIT_J_EXIT] = saved_exit_;
    for (s32 slot = 4; slot <= 10; ++slot) unload_script(slot);
    f_endstrike_available = 0;
    reset_game_state();
    push_game_state(GAME_STATE_MODE);
    TwoFighters::TearDown();
  }

  // Style i of player n from the script's text, loaded into its slot as the fighter's are.
  moveset* style(s32 n, s32 i, const style_script_text& text = {}) {
    // Returns the moveset even when loading fails: ASSERT cannot be used in a function that
    // returns a value, hence the EXPECT followed by a plain check.
    moveset* m = r[n]->styles[i];
    m->script = load_text(PLAYER_SCRIPT_SLOT[n] + 1 + i, text.text(), "style.rvb");
    EXPECT_NE(m->script, nullptr);
    if (!m->script) return m;
    // Repeats by hand the links the style code relies on: data table 1 is the style table, its
    // style word is copied into the moveset, and the first animation is the stance.
    m->style_table = static_cast<style_table_row*>(get_data_table(m->script, 1));
    m->style_word = s32(m->style_table->style_word);
    m->anims[0] = STANCE;
    return m;
  }

  // A press of the style-change button on player n's pad, and the pass that follows it.
  void press_style_change(s32 n) {
    // The pressed bit lives for one pad pass and is cleared before the dispatch, so one call is
    // one press. The dispatch then gives the fighter, or a process the press started, its turn.
    port_info_struct& port = g_game_info.ports[n];
    port.pressed = default_switch_map.rows[ROW_L1].switch_bit;
    unstack_switches();
    port.pressed = 0;
    rvproc_dispatch();
  }
  bool called(const std::string& what) const {
    for (const call& c : calls)
      if (c.what == what) return true;
    return false;
  }

  codeaddr32<process_entry_fn> saved_exit_;
};

// ---- The order of the styles ------------------------------------------------------------------

TEST_F(Styles, AStyleWithoutATableIsSkippedSoTheButtonGoesZeroOneZeroOne) {
  // Style 2 is left without a table, so from 1 the search passes over 2 and wraps to 0.
  style(0, 0);
  style(0, 1);
  advance_active_moveset(r[0]);  // the fight's set-up: -1 becomes 0
  std::vector<s32> seen = {r[0]->active_style};
  for (s32 press = 0; press < 3; ++press) {
    press_style_change(0);
    seen.push_back(r[0]->active_style);
  }
  EXPECT_EQ(seen, (std::vector<s32>{0, 1, 0, 1}));
  EXPECT_EQ(r[0]->active_moveset, r[0]->styles[1]);
  EXPECT_EQ(r[0]->style_table, r[0]->styles[1]->style_table.get());
  EXPECT_EQ(r[0]->weapon_record, r[0]->styles[1]->weapons);
  EXPECT_EQ(active_style_stance(r[0]), STANCE);
  EXPECT_EQ(exits, 3);  // each press sends the standing fighter through x_advance_moveset
  // The presses came from player 1's pad, so player 2 must still have no style.
  EXPECT_EQ(r[1]->active_style, NO_ACTIVE_STYLE);
}

TEST_F(Styles, TheNextStyleByCharacterPartnerAndMissingTables) {
  // The search tries the styles after the current one in a circle: from 0 with 1 and 2 missing it
  // comes back to 0. The partner character alternates between 0 and 1, and from the arena style
  // takes the number of the partner in front; other characters return to 0 whatever partner_front
  // says.
  struct {
    const char* what;
    s32 character, partner_front, from;
    bool tables[3];
    s32 want;
  } cases[] = {
      {"the first call", 0, 0, NO_ACTIVE_STYLE, {true, true, true}, 0},
      {"1 to 2", 0, 0, 1, {true, true, true}, 2},
      {"2 wraps", 0, 0, 2, {true, true, true}, 0},
      {"two missing in a row fall back to 0", 0, 0, 0, {true, false, false}, 0},
      {"missing 2 after 1 wraps to 0", 0, 0, 1, {true, true, false}, 0},
      {"an arena style returns to 0", 0, 1, ARENA_WEAPON_STYLE, {true, true, true}, 0},
      {"partners: 0 to 1", CHAR_PARTNERS, 0, 0, {true, true, true}, 1},
      {"partners: never 2", CHAR_PARTNERS, 0, 1, {true, true, true}, 0},
      {"partners: arena style, partner 1 in front",
       CHAR_PARTNERS,
       1,
       ARENA_WEAPON_STYLE,
       {true, true, true},
       1},
      {"partners: arena style, partner 0 in front",
       CHAR_PARTNERS,
       0,
       ARENA_WEAPON_STYLE,
       {true, true, true},
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the moveset first removes the table an earlier case loaded; otherwise a style meant
    // to be missing would still be found.
    for (s32 i = 0; i < 3; ++i) {
      *r[0]->styles[i] = {};
      if (c.tables[i]) style(0, i);
    }
    r[0]->character = c.character;
    r[0]->sidekick_active = c.partner_front;
    r[0]->active_style = c.from;
    advance_active_moveset(r[0]);
    EXPECT_EQ(r[0]->active_style, c.want);
    EXPECT_EQ(r[0]->active_moveset, r[0]->styles[c.want]);
  }
}

TEST_F(Styles, APartnerCharacterPressingNeverReachesStyleTwo) {
  // All three styles have tables, so skipping style 2 is due to the character and not to a missing
  // table. Five presses are more than a full round of three.
  for (s32 i = 0; i < 3; ++i) style(0, i);
  r[0]->character = CHAR_PARTNERS;
  advance_active_moveset(r[0]);
  for (s32 press = 0; press < 5; ++press) {
    press_style_change(0);
    EXPECT_NE(r[0]->active_style, 2);
  }
}

// ---- Weapons, the hook and the sign -----------------------------------------------------------

plyr_style_hook_fn* const HOOK = [](rvpdata_plyr* record, void* weapons) {
  calls.push_back({"hook", record->active_style, weapons});
};

TEST_F(Styles, AWeaponStyleTakesItsLiveWeaponsShowsThemAndRunsTheHookTwice) {
  // The entry at 0x08 naming a table is what makes this a weapon style; the plain script of style
  // 0 leaves it out.
  style_script_text armed;
  armed.set(0x08, "table", "tab:sword");
  armed.rest = "table sword int\n  row 1\nend\n";
  style(0, 0);
  moveset* weapon_style = style(0, 1, armed);
  EXPECT_EQ(is_weapon_style(weapon_style), 1);
  EXPECT_EQ(is_weapon_style(r[0]->styles[0]), 0);
  EXPECT_EQ(is_weapon_style(nullptr), 0);
  rvobj* sword = get_rvobj_frame(0x1008, nullptr);
  ASSERT_TRUE(sword);
  item_set(&weapon_style->weapons[2], as_rvhdr(sword));  // slots 0, 1 and 3 hold nothing
  r[0]->moveset_callback = HOOK;
  r[0]->active_style = 0;
  r[0]->active_moveset = r[0]->styles[0];

  // The expected order is drop, grab, show, hook, hook, sign. Only the filled weapon slot is
  // grabbed, so there is one grab, with slot number 2.
  advance_active_moveset(r[0]);
  ASSERT_EQ(r[0]->active_style, 1);
  void* weapons = weapon_style->weapons;
  // An ASSERT, since the lines below index the list and would read past its end if a call were
  // missing.
  ASSERT_EQ(calls.size(), 6u);
  EXPECT_EQ(calls[0].what, "drop");
  EXPECT_EQ(calls[1].what, "grab");
  EXPECT_EQ(calls[1].a, 2);
  EXPECT_EQ(calls[1].p, sword);
  EXPECT_EQ(calls[2].what, "show");
  EXPECT_EQ(calls[2].a, 1);
  EXPECT_EQ(calls[2].p, weapons);
  for (size_t i : {3u, 4u}) {
    EXPECT_EQ(calls[i].what, "hook");
    EXPECT_EQ(calls[i].a, 1);  // the new style is active when the hook runs
    EXPECT_EQ(calls[i].p, weapons);
  }
  EXPECT_EQ(calls[5].what, "sign");
  EXPECT_EQ(calls[5].p, weapon_style);

  // Leaving it hides its weapons (without the auxiliary ones); a plain style runs the hook once.
  calls.clear();
  advance_active_moveset(r[0]);
  ASSERT_EQ(r[0]->active_style, 0);
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].what, "drop");
  EXPECT_EQ(calls[1].what, "hide");
  EXPECT_EQ(calls[1].a, 0);
  EXPECT_EQ(calls[1].p, weapons);
  EXPECT_EQ(calls[2].what, "hook");
  EXPECT_EQ(calls[3].what, "sign");
  destroy_rvobj(sword);
}

// ---- The button --------------------------------------------------------------------------------

TEST_F(Styles, TheButtonDoesNothingForAFighterWhoMayNotChange) {
  struct {
    const char* what;
    // Takes both the record and the player info because some of the conditions are kept in one and
    // some in the other.
    void (*make)(rvpdata_plyr* record, plyr_info_struct* info);
  } cases[] = {
      {"frozen", [](rvpdata_plyr* f, plyr_info_struct*) { f->flags |= PLYR_FROZEN_LOOK; }},
      {"blocking", [](rvpdata_plyr* f, plyr_info_struct*) { f->state = STATE_BLOCK; }},
      {"attacking", [](rvpdata_plyr* f, plyr_info_struct*) { f->state = STATE_ATTACK; }},
      {"no life", [](rvpdata_plyr*, plyr_info_struct* p) { p->life = 0.0f; }},
      {"a joined player",
       [](rvpdata_plyr*, plyr_info_struct* p) { p->control_state = PLYR_CONTROL_JOINED; }},
  };
  style(0, 0);
  style(0, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes what the previous case set, so each refusal rests on its own condition. exits is not
    // reset, so it has to stay 0 over all the cases.
    r[0]->flags = 0;
    r[0]->state = 0;
    g_game_info.players[0].life = 1.0f;
    g_game_info.players[0].control_state = PLYR_CONTROL_HUMAN;
    r[0]->active_style = 0;
    c.make(r[0], &g_game_info.players[0]);
    press_style_change(0);
    EXPECT_EQ(r[0]->active_style, 0);
    EXPECT_EQ(exits, 0);
  }
}

TEST_F(Styles, DuringAMoveTheStyleChangesWithoutInterruptingIt) {
  style(0, 0);
  // A second style is loaded so that the change has somewhere to go. In contrast to a standing
  // fighter, this one is not sent to j_exit.
  style(0, 1);
  r[0]->active_style = 0;
  r[0]->state = STATE_DIZZY;  // a move, neither attack nor block
  press_style_change(0);
  EXPECT_EQ(r[0]->active_style, 1);
  EXPECT_EQ(exits, 0);
  EXPECT_EQ(r[0]->state, STATE_DIZZY);
}

TEST_F(Styles, APartnerPairSwitchesInThePartnerProcess) {
  styles_services.p_plyr_sidekick_switch = p_partner_switch;
  style(0, 0);
  style(0, 1);
  r[0]->active_style = 0;
  r[0]->has_sidekick = 1;
  press_style_change(0);
  EXPECT_EQ(r[0]->active_style, 0);  // the switch changes it, not the button
  EXPECT_EQ(exits, 1);               // the standing fighter still leaves through j_exit
  // Searched by name, since the place of the switch among the other recorded calls does not matter
  // here.
  const auto it = std::find_if(calls.begin(), calls.end(),
                               [](const call& c) { return c.what == "partner switch"; });
  ASSERT_NE(it, calls.end());
  EXPECT_EQ(it->a, PID_PLYR_SIDEKICK);
  EXPECT_EQ(it->p, r[0]);
}

// ---- The finisher stance -----------------------------------------------------------------------

TEST_F(Styles, WithAFinisherAvailableTheButtonHoldsTheFinisherStanceAtMost480Ticks) {
  style(0, 0);
  style(0, 1);
  r[0]->active_style = 0;
  f_endstrike_available = 1;
  press_style_change(0);
  EXPECT_EQ(r[0]->state, STATE_FINISHER_STANCE);
  EXPECT_EQ(r[0]->active_style, 1);
  EXPECT_TRUE(called("stance"));
  s32 ticks = 0;
  // The limit of 1000 turns a stance that never ends into a failed count instead of an endless
  // loop.
  while (exits == 0 && ticks < 1000) {
    EXPECT_EQ(r[0]->state, STATE_FINISHER_STANCE);
    rvproc_dispatch();
    ++ticks;
  }
  // The dispatch inside the press does not use up a tick: the counter still stands at 480 after
  // it, and the 480th dispatch of the loop makes the exit.
  EXPECT_EQ(ticks, FINISHER_STANCE_TICKS);
  EXPECT_EQ(r[0]->finisher_style, 0);
  EXPECT_EQ(r[0]->active_style, 1);  // one change only
}

TEST_F(Styles, TheFinisherStanceEndsAtOnceWhenFinishersStopBeingAvailable) {
  style(0, 0);
  r[0]->active_style = 0;
  f_endstrike_available = 1;
  press_style_change(0);
  // Ten dispatches bring the counter from 480 to 470. The next one sees that finishers are no
  // longer available and leaves without counting down, so 470 remains.
  for (s32 tick = 0; tick < 10; ++tick) rvproc_dispatch();
  EXPECT_EQ(exits, 0);
  f_endstrike_available = 0;
  rvproc_dispatch();
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(r[0]->finisher_style, FINISHER_STANCE_TICKS - 10);
}

TEST_F(Styles, ASecondPressInTheFinisherStanceChangesStyleTheNormalWay) {
  style(0, 0);
  style(0, 1);
  r[0]->active_style = 0;
  f_endstrike_available = 1;
  press_style_change(0);
  ASSERT_EQ(r[0]->state, STATE_FINISHER_STANCE);
  // Finishers are still available, yet a press made inside the stance does not start it again: it
  // moves the style from 1 back to 0, clears the counter and sends the fighter out once.
  press_style_change(0);
  EXPECT_EQ(r[0]->active_style, 0);
  EXPECT_EQ(r[0]->state, 0);
  EXPECT_EQ(r[0]->finisher_style, 0);
  EXPECT_EQ(exits, 1);
}

// In a move the press sets the counter to 480 and leaves state and style alone, whereas without a
// finisher available the same press would change the style at once.
TEST_F(Styles, InAMoveTheFinisherButtonOnlyArmsTheCounter) {
  style(0, 0);
  style(0, 1);
  r[0]->active_style = 0;
  r[0]->state = STATE_DIZZY;
  f_endstrike_available = 1;
  press_style_change(0);
  EXPECT_EQ(r[0]->finisher_style, FINISHER_STANCE_TICKS);
  EXPECT_EQ(r[0]->state, STATE_DIZZY);
  EXPECT_EQ(r[0]->active_style, 0);
}

// ---- The script command and the computer's counts ----------------------------------------------

TEST_F(Styles, AdvanceMyMovesetChangesTheStyleOfTheRunningFightersPlayer) {
  for (s32 n = 0; n < 2; ++n) {
    style(n, 0);
    style(n, 1);
    r[n]->active_style = 0;
  }
  // The command takes no argument and finds its player through the running process. Player 2 goes
  // first, so a version that always picked player 1 would fail on the next line.
  as_fighter(1, [] { advance_my_moveset(); });
  EXPECT_EQ(r[0]->active_style, 0);
  EXPECT_EQ(r[1]->active_style, 1);
  as_fighter(0, [] { advance_my_moveset(); });
  EXPECT_EQ(r[0]->active_style, 1);
  EXPECT_EQ(r[1]->active_style, 1);
}

TEST_F(Styles, TheComputersRowCountsLeaveOutAClosingMinusOneRow) {
  style_script_text text;
  // A closing row that starts with -1 is not counted: {4, 5, -1} gives 2 and {4, -1} gives 1,
  // while {4, 5, 7} gives all 3. A table of a single row counts 0 whether it holds 4 or -1.
  const struct {
    const char* table;
    std::vector<s32> firsts;
    s32 want;
  } categories[] = {
      {"closed", {4, 5, -1}, 2},  {"open", {4, 5, 7}, 3}, {"one", {4}, 0},
      {"one_closed", {4, -1}, 1}, {"only_end", {-1}, 0},
  };
  s32 c = 0;
  for (const auto& cat : categories) {
    // The table entries lie 8 bytes apart, so category 0 is written at 0x84 and category 4 at
    // 0xA4. The increment leaves c at 5, the index the narrow table takes.
    text.set(0x84 + 8 * c++, "table", std::string("tab:") + cat.table);
    text.rest += computer_table(cat.table, cat.firsts);
  }
  // A table whose rows are not 64 bytes is not used.
  text.set(0x84 + 8 * c, "table", "tab:narrow");
  text.rest += "table narrow int int\n  row 1, 2\n  row 3, 4\nend\n";
  // The script is assembled from the text here, so every table has to be added before this call.
  moveset* m = style(0, 0, text);
  generate_ai_table_moveset(m);
  for (s32 i = 0; i < c; ++i) EXPECT_EQ(m->style_table->ai[i].rows, categories[i].want) << i;
  EXPECT_EQ(m->style_table->ai[c].rows, 0);
  EXPECT_EQ(m->style_table->ai[c + 1].rows, 0);  // no table
}

}  // namespace
