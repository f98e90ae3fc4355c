// spells_test.cpp -- the spells on a started board: the target test, the casters and their
// available spells, the spell menu driven through the buttons as a player presses them, the
// rescue choice, the targeting and the cast with spell scripts assembled from text, the spell
// scripts' operations, and the board family's script commands walked against their table. Sounds
// are recorded in place of the game's (wrapped at link time).

#include <bit>
#include <string>
#include <vector>

#include "audio/game/game_sound.h"
#include "boardgame/cmds/cmds.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "fight/services.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "kernel/scriptdef/script_command_names.h"
#include "tests/boardgame/turn_fixture.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

namespace {
// Falls back to 0 while no board game data exists, so a sound requested outside a running board
// can still be recorded without reading through a null pointer.
u32 ticks_left() { return rv_chess_pdata ? rv_chess_pdata->manager.turn_ticks_left : 0; }
}  // namespace

// The linker's wrap option sends references to the mangled symbol here, under that symbol's name
// with __wrap_ in front. The name after the prefix must therefore spell the mangled form exactly,
// parameter types included; with another signature the request would no longer land here.
extern "C" hsl_sound_handle __wrap__Z7snd_reqi(s32 id) {
  recorded_sounds.push_back({id, ticks_left()});
  return 0;
}
// The delay is dropped, so a delayed sound is recorded at the tick of its request and not at the
// tick when it would be heard.
extern "C" void __wrap__Z13snd_req_delayii(s32 id, s32) {
  recorded_sounds.push_back({id, ticks_left()});
}

namespace {

// Spell scripts: each acts on the current spell's targets and reports its end.
const char* kSpellScripts =
    "function heal\n"
    "  _rv_chess_spell_set_target_health 0, 0.25\n"
    "  _rv_chess_spell_has_completed\n"
    "end\n"
    "function exchange\n"
    "  _rv_chess_spell_move_target_to_temp_area 0\n"
    "  _rv_chess_spell_move_target_to_target 1, 0\n"
    "  _rv_chess_spell_move_target_from_temp_area_to 1\n"
    "  _rv_chess_spell_has_completed\n"
    "end\n"
    "function rescue\n"
    "  _rv_chess_spell_rescue_current_target\n"
    "  _rv_chess_spell_set_target_health 0, 0.5\n"
    "  _rv_chess_spell_has_completed\n"
    "end\n";

// Short names for the target rules, so that the spell rows and the table of target cases below
// stay on one line each.
constexpr u32 OWN = RVC_RULE_OWN, ENEMY = RVC_RULE_ENEMY, PIECE = RVC_RULE_PIECE;
constexpr u32 EMPTY_OR_OTHER = RVC_RULE_EMPTY_OR_OTHER, DEAD = RVC_RULE_DEAD;
constexpr u32 HOME = RVC_RULE_HOME_ROWS;

// Fixture for a board with two human sides and two spellcasting classes. A test places its pieces,
// then either calls start() and drives the game by button presses and frames, or sets up a spell
// record by hand with record() and targets() and calls the spell functions directly.
class BoardSpells : public BoardTurn {
 protected:
  void SetUp() override {
    BoardTurn::SetUp();
    set_mode_of_play(MODE_OF_PLAY_BOARD_GAME);
    push_game_state(GAME_STATE_BOARD_CONTINUE);
    // Each side gets a connected port that points back to its player, and the player holds the
    // port's number, so the two can be found from each other. Both are marked human because the
    // tests press the buttons for them.
    for (s32 p = 0; p < RVC_SIDES; ++p) {
      plyr_info_struct& player = g_game_info.players[p];
      player.port = p;
      player.control_state = PLYR_CONTROL_HUMAN;
      port_info_struct& port = g_game_info.ports[p];
      port = {};
      port.flags = PORT_CONNECTED;
      port.map = &default_switch_map;
      port.owner = &player;
    }
    g_game_info.flags[1] &= u8(~GI1_CONTROLLERS_OFF);
    G_BOARD_GAME_BIGSTACK_COUNTER = 0;
    // The command system is initialised and both command sets are installed before the text is
    // loaded. If loading fails, the assertion leaves SetUp here, before the null script is
    // searched for its functions.
    init_cmdscript_system();
    script_install();
    boardgame_cmds_install();
    script_ = load_text(RVC_CONFIGURATION_SLOT, kSpellScripts, "board_game_config.rvb");
    ASSERT_NE(script_, nullptr);
    g_board_game_controller.configuration_script = script_;
    // The functions are looked up by name after loading, and the results go into the last field of
    // the spell rows, which ties each spell to the script its cast runs.
    const s32 heal = fn(script_, "heal"), exchange = fn(script_, "exchange");
    const s32 rescue = fn(script_, "rescue");
    // Class 3: heal (own piece), teleport-like exchange (own, then empty or other), rescue, and a
    // protected kill; class 4: kill (enemy), sacrifice (own, then own), exchange, one target.
    tables_[0][0] = {1, {OWN, 0}, 0, {&pages_[0], &pages_[1]}, heal};
    // The second field holds one rule for each target. A second rule of 0 makes a one-target
    // spell, as in slot 0, while OWN followed by EMPTY_OR_OTHER asks for two cells.
    tables_[0][1] = {2, {OWN, EMPTY_OR_OTHER}, 0, {&pages_[0], &pages_[1]}, exchange};
    // The rescue's first target is a dead piece, chosen by class from the graveyard, and only its
    // second is a cell picked with the marker. That is why this spell passes through state 11
    // before the targeting.
    tables_[0][2] = {3, {DEAD, HOME}, 0, {&pages_[0], &pages_[1]}, rescue};
    tables_[0][3] = {4, {ENEMY, 0}, RVC_PROTECTED_BY_4, {&pages_[0], &pages_[1]}, heal};
    // A cleared fifth row follows the four spells. rv_chess_make_spellcaster is handed the table
    // without a count, so the row must stay when spells are added or removed.
    tables_[0][4] = {};
    tables_[1][0] = {5, {ENEMY, 0}, 0, {&pages_[0], &pages_[1]}, heal};
    tables_[1][1] = {6, {OWN, OWN}, 0, {&pages_[0], &pages_[1]}, heal};
    tables_[1][2] = {7, {OWN, ENEMY}, 0, {&pages_[0], &pages_[1]}, exchange};
    tables_[1][3] = {8, {PIECE, 0}, 0, {&pages_[0], &pages_[1]}, heal};
    tables_[1][4] = {};
    // Both calls work on the class in g_active_class_definition, so it is set before them in each
    // pass. Class 3 takes tables_[0] and class 4 takes tables_[1].
    for (s32 c : {3, 4}) {
      g_active_class_definition = &g_board_game_controller.classes[c];
      rv_chess_make_spellcaster(tables_[c - 3]);
      rv_chess_define_class_initial_power(0.75f);
    }
    // Cleared so that a later definition call in a test cannot quietly change class 4, the last
    // one set up.
    g_active_class_definition = nullptr;
  }
  // The ports are emptied because they hold pointers to players and to the switch map, and the
  // controller lets go of the script before the base fixture takes the board down.
  void TearDown() override {
    for (port_info_struct& port : g_game_info.ports) port = {};
    g_board_game_controller.configuration_script = nullptr;
    BoardTurn::TearDown();
  }

  // A piece of the class on (x, y) given its class as the configuration gives it (a caster its
  // spell list), keeping its power.
  rv_chess_piece* piece(s32 side, s32 x, s32 y, u32 piece_class = 0) {
    // The piece is placed as class 0 first because rv_chess_set_piece_type_as takes no piece: it
    // works on g_active_piece_being_defined, which is set just for that call.
    rv_chess_piece* p = place(side, x, y, 0);
    g_active_piece_being_defined = p;
    rv_chess_set_piece_type_as(piece_class, 1);
    g_active_piece_being_defined = nullptr;
    return p;
  }

  // A piece of the side dead in its graveyard.
  rv_chess_piece* dead(s32 side, u32 piece_class) {
    // The piece is built on (9, 9), lifted off the cell by hand and then removed from its team as
    // dead. Several calls in a row can share the cell for that reason, but a test must not keep a
    // living piece there, since its cell would be overwritten.
    rv_chess_piece* p = piece(side, 9, 9, piece_class);
    rvc_cell(pdata.board, 9, 9)->piece = nullptr;
    rv_chess_remove_piece_from_team(p, 1);
    return p;
  }

  // A button of the side to move pressed: its move runs in the side's input monitor.
  void post(rvproc_entry* move) {
    // The monitor's process is redirected to the move, and the frame that follows lets it run.
    // Without that frame a second post would replace the first before it had acted.
    xfer_proc(team(s32(manager().side_to_move & 1))->input_monitor, move);
    frame();
  }
  // Unlike post(), this calls the switch handler directly, so the handler's data must name the
  // player of the side to move. The data is static and outlives the call, and the global pointer
  // is cleared again before the frame runs.
  void press_l1() {
    static switch_pdata_t data;
    data.owner = &g_game_info.players[manager().side_to_move & 1];
    switch_pdata = &data;
    p_board_switch_l1();
    switch_pdata = nullptr;
    frame();
  }
  rv_chess_spell_record* spell() { return manager().spell_record; }
  // Frames until the spell record reaches the state; false when it does not within the limit.
  bool until_state(u32 state, s32 limit = 400) {
    // The state is tested before each frame and once more after the last, so a spell already in
    // the state costs no frame and one that reaches it on the final frame still counts. A missing
    // record counts as not there yet.
    for (s32 n = 0; n < limit; ++n) {
      if (spell() && spell()->state == state) return true;
      frame();
    }
    return spell() && spell()->state == state;
  }
  bool until_closed(s32 limit = 400) {
    // Waits for the record to go, then also requires that the menu's process is gone at that
    // moment. A record cleared while its process lived on would give false.
    for (s32 n = 0; n < limit && spell(); ++n) frame();
    return !spell() && !find_rvproc_pid(RVC_SPELL_HUD_PID);
  }
  bool until_turn_ends(s32 limit = 2000) {
    // Works in one direction only, from side 0 to side 1, so the tests that use it let side 0
    // cast.
    for (s32 n = 0; n < limit && manager().side_to_move == 0; ++n) frame();
    return manager().side_to_move == 1;
  }
  // The marker moved to (x, y) with the direction buttons (viewing quadrant 0: right is +x, down
  // is +y), at most 20 presses.
  void marker_to(s32 x, s32 y) {
    // One press is made in each pass, columns first and then rows, and the marker is read again
    // every time. From (5, 5) to (6, 6) that is one right and one down. The limit keeps a marker
    // that cannot move from looping forever.
    for (s32 n = 0; n < 20; ++n) {
      const s32 mx = pdata.marker_cursor.x, my = pdata.marker_cursor.y;
      if (mx == x && my == y) return;
      post(mx < x ? x_chess_right : mx > x ? x_chess_left : my < y ? x_chess_down : x_chess_up);
    }
    ADD_FAILURE() << "the marker did not reach (" << x << ", " << y << ")";
  }
  // Opens the menu, confirms the spell of the menu slot, and waits for the targeting.
  void open_and_confirm(s32 menu_slot, u32 targeting_state = 17) {
    // The menu slot counts the spells on offer, not the caster's list slots, so a used spell
    // shifts those after it. State 4 is the open menu; a rescue passes 11 as the state to wait
    // for, since its class choice comes before the marker. A failed assertion here leaves this
    // helper only, and the test goes on.
    press_l1();
    ASSERT_TRUE(until_state(4));
    for (s32 i = 0; i < menu_slot; ++i) post(x_chess_down);
    post(x_chess_3);
    ASSERT_TRUE(until_state(targeting_state));
  }

  // A spell record of side 0's first caster and slot, the current spell.
  rv_chess_spell_record& record(rv_chess_piece* caster, s32 slot, u32 rule) {
    // Starts from a cleared record and makes it the manager's current spell in state 21, the one
    // from which completion is accepted. Clearing wipes the targets too, so targets() has to
    // follow this call. The record is shared by all tests, so each one resets the manager's
    // pointer when it is done.
    record_ = {};
    record_.side = caster ? caster->side : 0;
    record_.caster = caster;
    record_.spell_slot = slot;
    record_.rule = rule;
    record_.state = 21;
    manager().spell_record = &record_;
    return record_;
  }
  void targets(s32 x0, s32 y0, s32 x1 = RVC_NO_CELL, s32 y1 = RVC_NO_CELL) {
    // A second target left out becomes RVC_NO_CELL, which stands for a target not chosen.
    record_.target_x[0] = u32(x0);
    record_.target_y[0] = u32(y0);
    record_.target_x[1] = u32(x1);
    record_.target_y[1] = u32(y1);
  }

  cmo* script_ = nullptr;
  // These are static because the spell rows keep the addresses of the pages, and the rows are in
  // turn handed to the class definitions.
  static inline rv_chess_help_page pages_[2] = {{{10, 11, 12}}, {{13, 14, 15}}};
  static inline rv_chess_spell_row tables_[2][5];
  static inline rv_chess_spell_record record_;
};

// ---- The target test ---------------------------------------------------------------------------

TEST_F(BoardSpells, TheTargetTestAppliesPowerCellsProtectionsKindsExclusionsAndTheFirstCell) {
  // Each piece below serves one or more rows of the case table by its cell, class or restriction,
  // so moving one means changing the rows that name its cell.
  rv_chess_piece* caster = piece(0, 0, 0, 3);  // slot 3 refuses targets under restriction 4
  piece(0, 2, 2);
  piece(0, 3, 3, RVC_LEADER);
  piece(1, 5, 5);
  piece(1, 6, 6, 3);
  piece(1, 7, 7, 4);
  piece(1, 1, 5, 1);
  piece(1, 2, 5, 2);
  rv_chess_piece* guarded = piece(1, 4, 5);
  rv_chess_piece* shielded = piece(1, 4, 6);
  guarded->restrictions[4] = 1;  // in force during turn 1
  shielded->restrictions[5] = 1;
  // The plain enemy cases use (5, 5), so the cell is made ordinary; a piece on a power cell is
  // refused whatever the rule, as the one on (9, 5) shows.
  rvc_cell(pdata.board, 5, 5)->special_type = 0;
  piece(1, 8, 5)->restrictions[4] = 0;
  rvc_cell(pdata.board, 9, 5)->special_type = RVC_CELL_POWER;
  piece(1, 9, 5);
  // first_side is the side of the piece on the first target's cell, or 2 when that cell was empty.
  // It matters to the kind that takes an empty cell or a piece of the other side.
  struct target_case {
    const char* name;
    s32 side, slot;
    u32 rule;
    s32 first_side, choosing, x, y;
    s32 expected;
    bool first_here = false;  // target 0 was chosen on this cell
  };
  // For the enemy on (5, 5), kind 7 accepts it after a first target of side 0, refuses it after
  // one of side 1, and after an empty first cell takes any piece. The high bits exclude classes:
  // 0x3A00 is 0x2000, 0x1000, 0x800 and 0x200 together, which refuses classes 4, 3 and 2 and the
  // leader but leaves class 1 allowed.
  const target_case cases[] = {
      {"own piece for own", 0, 0, OWN, 2, 0, 2, 2, 1},
      {"enemy for own", 0, 0, OWN, 2, 0, 5, 5, 0},
      {"empty for own", 0, 0, OWN, 2, 0, 4, 4, 0},
      {"enemy for enemy", 0, 0, ENEMY, 2, 0, 5, 5, 1},
      {"own for enemy", 0, 0, ENEMY, 2, 0, 2, 2, 0},
      {"any piece", 0, 0, PIECE, 2, 0, 2, 2, 1},
      {"empty for any piece", 0, 0, PIECE, 2, 0, 4, 4, 0},
      {"kind 7 empty", 0, 0, EMPTY_OR_OTHER, 0, 1, 4, 4, 1},
      {"kind 7 other side", 0, 0, EMPTY_OR_OTHER, 0, 1, 5, 5, 1},
      {"kind 7 same side", 0, 0, EMPTY_OR_OTHER, 1, 1, 5, 5, 0},
      {"kind 7 after an empty first", 0, 0, EMPTY_OR_OTHER, 2, 1, 2, 2, 1},
      {"kind 16 side 0 row 1", 0, 0, HOME, 2, 0, 4, 1, 1},
      {"kind 16 side 0 row 2", 0, 0, HOME, 2, 0, 4, 2, 0},
      {"kind 16 occupied", 0, 0, HOME, 2, 0, 0, 0, 0},
      {"kind 16 side 1 row 8", 1, 0, HOME, 2, 0, 4, 8, 1},
      {"kind 16 side 1 row 7", 1, 0, HOME, 2, 0, 4, 7, 0},
      {"unknown kind", 0, 0, 5, 2, 0, 2, 2, 0},
      {"0x200 refuses the leader", 0, 0, OWN | 0x200, 2, 0, 3, 3, 0},
      {"0x200 keeps class 0", 0, 0, OWN | 0x200, 2, 0, 2, 2, 1},
      {"0x1000 refuses class 3", 0, 0, ENEMY | 0x1000, 2, 0, 6, 6, 0},
      {"0x2000 refuses class 4", 0, 0, ENEMY | 0x2000, 2, 0, 7, 7, 0},
      {"0x3A00 keeps class 1", 0, 0, ENEMY | 0x3A00, 2, 0, 1, 5, 1},
      {"0x3A00 refuses class 2", 0, 0, ENEMY | 0x3A00, 2, 0, 2, 5, 0},
      {"0x3A00 refuses class 3", 0, 0, ENEMY | 0x3A00, 2, 0, 6, 6, 0},
      {"protected by 4", 0, 3, ENEMY, 2, 0, 4, 5, 0},
      {"expired protection", 0, 3, ENEMY, 2, 0, 8, 5, 1},
      {"restriction 5 without its flag", 0, 3, ENEMY, 2, 0, 4, 6, 1},
      {"a piece on a power cell", 0, 0, ENEMY, 2, 0, 9, 5, 0},
      {"the first target's cell", 0, 0, ENEMY, 2, 1, 5, 5, 0, true},
  };
  // At turn 1 the guarded piece's word of 1 still protects it, while the word of 0 on the piece at
  // (8, 5) has run out.
  manager().turn_counter = 1;
  for (const target_case& c : cases) {
    rv_chess_spell_record& r = record(caster, c.slot, c.rule);
    r.side = c.side;
    r.choosing = c.choosing;
    // Putting target 0 on the tested cell makes the refusal come from the repeated cell, since the
    // same enemy on (5, 5) is accepted for the same rule elsewhere in the table.
    if (c.first_here)
      targets(c.x, c.y);
    else
      targets(RVC_NO_CELL, RVC_NO_CELL);
    EXPECT_EQ(rv_chess_check_spell_target_rules(&r, rvc_cell(pdata.board, c.x, c.y), c.first_side,
                                                c.x, c.y),
              c.expected)
        << c.name;
  }
  // Bit 0x1 refuses a target under restriction 5.
  tables_[0][3].protection_flags = RVC_PROTECTED_BY_5;
  // The caster got its spell list when it was placed, before the flag changed, so the list is
  // updated along with the table row. The outcome is now reversed: the piece under restriction 5
  // is refused and the one under restriction 4 is accepted.
  caster->spells->protection_flags[3] = RVC_PROTECTED_BY_5;
  rv_chess_spell_record& r = record(caster, 3, ENEMY);
  EXPECT_EQ(rv_chess_check_spell_target_rules(&r, rvc_cell(pdata.board, 4, 6), 2, 4, 6), 0);
  EXPECT_EQ(rv_chess_check_spell_target_rules(&r, rvc_cell(pdata.board, 4, 5), 2, 4, 5), 1);
  manager().spell_record = nullptr;
}

// ---- Casters and availability ------------------------------------------------------------------

TEST_F(BoardSpells, OnlyTheFirstTwoCastersOfferSpellsAndRestrictionThreeHidesACastersSpells) {
  // The order of placement decides which casters count, so the class 4 piece supplies numbers 0 to
  // 3 and the class 3 piece 4 to 7. Number 5, for example, is slot 1 of caster 1.
  rv_chess_piece* first = piece(0, 1, 0, 4);
  rv_chess_piece* second = piece(0, 2, 0, 3);
  piece(0, 3, 0, 3);  // a third caster offers nothing
  piece(0, 4, 0);
  rv_chess_spell_record r = {};
  for (s32 slot = 0; slot < 8; ++slot) {
    ASSERT_EQ(rv_chess_spell_hud_locate_spell_num(&r, 0, slot, 0, 0, 0), 1) << slot;
    EXPECT_EQ(r.caster, slot < 4 ? first : second) << slot;
    EXPECT_EQ(r.spell_slot, slot % 4) << slot;
    EXPECT_EQ(r.caster_index, slot / 4) << slot;
  }
  // Number 8 would be the third caster's first spell; the answer 0 shows that the count stops
  // after two casters.
  EXPECT_EQ(rv_chess_spell_hud_locate_spell_num(&r, 0, 8, 0, 0, 0), 0);
  // With no record to fill, the last three arguments turn the search into a question: is number 5
  // the spell with index 1 and slot 1? It is, and changing one of the two to 2 gives 0.
  EXPECT_EQ(rv_chess_spell_hud_locate_spell_num(nullptr, 0, 5, 1, 1, 1), 1);
  EXPECT_EQ(rv_chess_spell_hud_locate_spell_num(nullptr, 0, 5, 1, 2, 1), 0);

  // A used spell drops out of the count; restriction 3 takes all the caster's.
  first->used_spells = 0x2;
  // Bit 1 marks slot 1 as used, so number 0 is still slot 0 but number 1 moves on to slot 2.
  EXPECT_EQ(rv_chess_spell_hud_locate_spell_num(&r, 0, 1, 0, 0, 0), 1);
  EXPECT_EQ(r.spell_slot, 2);
  // The word names the last turn of the restriction. At turns 1 and 3 number 0 therefore falls to
  // the second caster, and at turn 4 the first caster has its spells back.
  first->restrictions[RVC_NO_SPELLS] = 3;
  for (u32 turn : {1u, 3u}) {
    manager().turn_counter = turn;
    ASSERT_EQ(rv_chess_spell_hud_locate_spell_num(&r, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(r.caster, second) << turn;
  }
  manager().turn_counter = 4;  // the counter has passed the word
  ASSERT_EQ(rv_chess_spell_hud_locate_spell_num(&r, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(r.caster, first);
}

// The graveyard holds classes 0, 2, 2 and 4, and the choice runs over classes, so the second piece
// of class 2 adds no step. Starting from -1 upwards gives the lowest class; going up from 4 wraps
// to 0 and going down from 0 wraps to 4. With nobody dead the answer is -1.
TEST_F(BoardSpells, RescueCandidatesCycleOverClassesWithWrapAround) {
  piece(0, 4, 4, LEADER);
  EXPECT_EQ(rv_chess_rescue_candidate(0, -1, 1), -1);
  dead(0, 2);
  dead(0, 0);
  dead(0, 2);
  dead(0, 4);
  EXPECT_EQ(rv_chess_rescue_candidate(0, -1, 1), 0);
  struct step {
    s32 from, direction, expected;
  };
  for (const step& s : {step{0, 1, 2}, step{2, 1, 4}, step{4, 1, 0}, step{0, -1, 4}, step{4, -1, 2},
                        step{2, -1, 0}})
    EXPECT_EQ(rv_chess_rescue_candidate(0, s.from, s.direction), s.expected)
        << s.from << " " << s.direction;
}

TEST_F(BoardSpells, TargetingCommandsMoveByTheBoardDirectionsAndTheScrollKeepsToTheGameSpeed) {
  // Commands start at 1 and the array at 0, hence the shift by one. The values 0 to 7 each occur
  // once, so no two commands share a direction, and command 9 lies outside the range and gives -1.
  const s32 expected[8] = {4, 0, 6, 2, 3, 1, 5, 7};
  for (u32 c = 1; c <= 8; ++c) EXPECT_EQ(rv_chess_spell_command_direction(c), expected[c - 1]);
  EXPECT_EQ(rv_chess_spell_command_direction(9), -1);
  // game_speed is global, so it is kept and put back for the tests that follow.
  const f32 saved = game_speed;
  game_speed = 1.0f;
  EXPECT_EQ(rv_chess_spell_scroll_speed(), 1.0f);
  game_speed = 1.2f;
  EXPECT_FLOAT_EQ(rv_chess_spell_scroll_speed(), 1.3f);
  game_speed = saved;
}

// ---- The menu through the buttons --------------------------------------------------------------

TEST_F(BoardSpells, TheMenuWrapsOverAvailableSpellsAndCancelClosesIt) {
  piece(0, 4, 0, LEADER);
  rv_chess_piece* caster = piece(0, 3, 0, 3);
  piece(1, 4, 9, LEADER);
  caster->used_spells = 0x4;  // slot 2 greyed: the menu counts 0, 1, 3
  start();
  press_l1();
  ASSERT_NE(spell(), nullptr);
  EXPECT_EQ(manager().game_mode, RVC_MODE_SPELLS);
  ASSERT_TRUE(until_state(4));
  post(x_chess_up);  // up on the first wraps to the last available
  // Three spells are on offer, so the last menu position is 2, which stands for slot 3 of the
  // caster's list.
  EXPECT_EQ(spell()->menu_slot, 2);
  post(x_chess_down);  // down on the last wraps to the first
  EXPECT_EQ(spell()->menu_slot, 0);
  post(x_chess_down);
  EXPECT_EQ(spell()->menu_slot, 1);
  // Sound 914 comes once for each of the three menu moves, including the two that wrap.
  EXPECT_EQ(sound_ticks(914).size(), 3u);
  post(x_chess_4);
  ASSERT_TRUE(until_closed());
  EXPECT_EQ(manager().game_mode, RVC_MODE_FREE);
  EXPECT_EQ(manager().side_to_move, 0u);
  EXPECT_EQ(caster->used_spells, 0x4u);
}

// The restriction lasts through turn 5, so the menu opens on a living caster with nothing to
// offer. The extra frames after confirm give a wrong change of state time to show before it is
// checked.
TEST_F(BoardSpells, WithoutAnAvailableSpellConfirmDoesNothingAndCancelCloses) {
  piece(0, 4, 0, LEADER);
  rv_chess_piece* caster = piece(0, 3, 0, 3);
  piece(1, 4, 9, LEADER);
  caster->restrictions[RVC_NO_SPELLS] = 5;
  start();
  press_l1();
  ASSERT_TRUE(until_state(4));
  post(x_chess_3);
  run_frames(5);
  EXPECT_EQ(spell()->state, 4u);
  EXPECT_TRUE(sound_ticks(915).empty());
  post(x_chess_4);
  EXPECT_TRUE(until_closed());
  EXPECT_EQ(manager().game_mode, RVC_MODE_FREE);
}

// Slot 2 is the rescue, and its class choice opens even though no class is there to choose.
// Confirm and up leave it in state 11 with class -1, and cancel is the way out, without costing
// the turn.
TEST_F(BoardSpells, ARescueWithAnEmptyGraveyardOffersNothingAndCancelCloses) {
  piece(0, 4, 0, LEADER);
  piece(0, 3, 0, 3);
  piece(1, 4, 9, LEADER);
  start();
  open_and_confirm(2, 11);
  EXPECT_EQ(spell()->rescue_class, -1);
  post(x_chess_3);
  post(x_chess_up);
  run_frames(3);
  EXPECT_EQ(spell()->state, 11u);
  post(x_chess_4);
  EXPECT_TRUE(until_closed());
  EXPECT_EQ(manager().side_to_move, 0u);
}

// ---- Targeting and casting ---------------------------------------------------------------------

TEST_F(BoardSpells, AOneTargetSpellCastsAfterItsFirstTargetAndEndsTheTurnCountedOnce) {
  piece(0, 4, 0, LEADER);
  rv_chess_piece* caster = piece(0, 3, 0, 3);
  rv_chess_piece* own = piece(0, 6, 6);
  piece(1, 4, 9, LEADER);
  start();
  open_and_confirm(0);
  // The marker starts on (5, 5), which is empty here, so confirming at once tests the refusal
  // before the marker moves to the piece.
  EXPECT_EQ(pdata.marker_cursor.x, 5);
  EXPECT_EQ(pdata.marker_cursor.y, 5);
  // An empty cell is refused with sound 880; the targeting stays open.
  post(x_chess_3);
  EXPECT_EQ(sound_ticks(880).size(), 1u);
  EXPECT_EQ(spell()->state, 17u);
  marker_to(6, 6);
  post(x_chess_3);
  ASSERT_TRUE(until_turn_ends());
  EXPECT_EQ(own->power, 0.25f);
  // The used spells are a bit mask by list slot: casting slot 0 sets 0x1.
  EXPECT_EQ(caster->used_spells, 0x1u);
  EXPECT_EQ(board_game_save_data.sides[0].statistics[RVC_STAT_SPELLS_CAST], 1u);
  EXPECT_EQ(manager().spell_record, nullptr);
  EXPECT_FALSE(find_rvproc_pid(RVC_SPELL_HUD_PID));
}

// The spell is marked used and counted when it is cast, not when it is confirmed in the menu, so
// backing out of the targeting leaves the mask, the statistic and the turn as they were.
TEST_F(BoardSpells, CancelDuringTargetingLeavesTheSpellUnused) {
  piece(0, 4, 0, LEADER);
  rv_chess_piece* caster = piece(0, 3, 0, 3);
  piece(1, 4, 9, LEADER);
  start();
  open_and_confirm(0);
  post(x_chess_4);
  ASSERT_TRUE(until_closed());
  EXPECT_EQ(caster->used_spells, 0u);
  EXPECT_EQ(manager().game_mode, RVC_MODE_FREE);
  EXPECT_EQ(manager().side_to_move, 0u);
  EXPECT_EQ(board_game_save_data.sides[0].statistics[RVC_STAT_SPELLS_CAST], 0u);
}

// The exchange script first lifts the piece of target 0 off the board, then moves target 1 into
// the freed cell, and last puts the held piece on target 1's old cell. The order is needed because
// a placement on an occupied cell is refused.
TEST_F(BoardSpells, ATwoTargetSpellRefusesTheFirstCellAndExchangesThePieces) {
  piece(0, 4, 0, LEADER);
  piece(0, 3, 0, 3);
  rv_chess_piece* own = piece(0, 5, 5);
  rv_chess_piece* enemy = piece(1, 6, 6);
  piece(1, 4, 9, LEADER);
  start();
  open_and_confirm(1);
  post(x_chess_3);  // (5, 5): the own piece
  ASSERT_TRUE(until_state(18));
  EXPECT_EQ(spell()->choosing, 1);
  post(x_chess_3);  // the first target's cell again: refused
  EXPECT_EQ(sound_ticks(880).size(), 1u);
  // The first target was a piece of side 0, so the piece of side 1 on (6, 6) meets the second
  // rule.
  marker_to(6, 6);  // kind 7: a piece of the other side
  post(x_chess_3);
  ASSERT_TRUE(until_turn_ends());
  EXPECT_EQ(rvc_cell(pdata.board, 5, 5)->piece, enemy);
  EXPECT_EQ(rvc_cell(pdata.board, 6, 6)->piece, own);
  EXPECT_EQ(own->x, 6);
  EXPECT_EQ(enemy->x, 5);
}

// State 11 chooses the class and state 18 the cell. The rescue script brings the piece back before
// it sets target 0's power, so the 0.5 lands on the rescued piece now standing on the chosen cell.
TEST_F(BoardSpells, ARescueChoosesAClassThenACellAndBothTargetsAddressTheRescuedPiece) {
  piece(0, 4, 0, LEADER);
  piece(0, 3, 0, 3);
  piece(1, 4, 9, LEADER);
  dead(0, 0);
  rv_chess_piece* two = dead(0, 2);
  start();
  open_and_confirm(2, 11);
  EXPECT_EQ(spell()->rescue_class, 0);
  post(x_chess_right);  // the next class up: 2
  EXPECT_EQ(spell()->rescue_class, 2);
  post(x_chess_3);
  ASSERT_TRUE(until_state(18));
  // The cell has to be empty and in side 0's home rows; row 1 still belongs to them, row 2 does
  // not.
  marker_to(5, 1);
  post(x_chess_3);
  ASSERT_TRUE(until_turn_ends());
  EXPECT_EQ(rvc_cell(pdata.board, 5, 1)->piece, two);
  EXPECT_EQ(two->power, 0.5f);         // target 0 addressed the rescued piece
  EXPECT_EQ(team(0)->live_count, 3u);  // the leader, the caster and the rescued piece
}

// ---- The cast's states -------------------------------------------------------------------------

TEST_F(BoardSpells, CompletionOnlyFromStateTwentyOneAndAForcedFightCountsOnce) {
  piece(0, 4, 0, LEADER);
  rv_chess_piece* caster = piece(0, 3, 0, 3);
  piece(0, 5, 5);
  piece(1, 5, 6);
  piece(1, 4, 9, LEADER);
  start();
  rv_chess_spell_record& r = record(caster, 0, OWN);
  // Completion from any of these states must leave the state alone; only 21 moves on to 23.
  for (u32 state : {20u, 22u, 23u}) {
    r.state = state;
    rv_chess_spell_has_completed();
    EXPECT_EQ(r.state, state);
  }
  r.state = 21;
  rv_chess_spell_has_completed();
  EXPECT_EQ(r.state, 23u);
  // Waiting for the fight is accepted after completion as well: it takes the record from 23 to 22.
  rv_chess_spell_has_completed_but_wait_for_fight();
  EXPECT_EQ(r.state, 22u);

  targets(5, 5, 5, 6);
  EXPECT_EQ(rv_chess_spell_is_this_a_forced_fight(), 1);
  // Starting a fight is run inside a process with a few frames to proceed, and the cast must be
  // counted once along the way. The piece of target 0 becomes the attacker and that of target 1
  // the defender.
  run_in_process([] { rv_chess_spell_force_fight(); });
  run_frames(3);
  EXPECT_EQ(board_game_save_data.sides[0].statistics[RVC_STAT_SPELLS_CAST], 1u);
  EXPECT_EQ(manager().attacker, rvc_cell(pdata.board, 5, 5)->piece);
  EXPECT_EQ(manager().defender, rvc_cell(pdata.board, 5, 6)->piece);
  manager().spell_record = nullptr;
}

TEST_F(BoardSpells, AForcedFightWithoutTwoOpposingPiecesCompletesTheSpellAndTheTurnEnds) {
  piece(0, 4, 0, LEADER);
  rv_chess_piece* caster = piece(0, 3, 0, 3);
  piece(0, 5, 5);
  piece(1, 4, 9, LEADER);
  start();
  // The record comes from the spell menu itself this time, because its process has to carry the
  // cast to the end of the turn. The choices a player would have made are then filled in by hand.
  rv_chess_show_spell_hud(0);
  rv_chess_spell_record* r = spell();
  ASSERT_NE(r, nullptr);
  r->caster = caster;
  r->spell_slot = 1;
  r->target_x[0] = r->target_y[0] = 5;
  r->target_x[1] = 5;
  r->target_y[1] = 6;  // empty
  EXPECT_EQ(rv_chess_spell_is_this_a_forced_fight(), 0);
  // The menu's process goes straight to the cast. The state is then 21, becomes 22 to wait for the
  // fight, and since (5, 6) is empty the forced fight turns it into 23, which lets the cast finish
  // instead of waiting for a fight that never comes.
  xfer_proc(find_rvproc_pid(RVC_SPELL_HUD_PID), p_rv_chess_cast_spell);
  r->state = 21;
  rv_chess_spell_has_completed_but_wait_for_fight();
  rv_chess_spell_force_fight();
  EXPECT_EQ(r->state, 23u);
  ASSERT_TRUE(until_turn_ends());
  EXPECT_EQ(caster->used_spells, 0x2u);
  EXPECT_EQ(board_game_save_data.sides[0].statistics[RVC_STAT_SPELLS_CAST], 1u);
}

// ---- The operations ----------------------------------------------------------------------------

TEST_F(BoardSpells, PowersAreHeldToZeroToOneAndTheBarShowsTheDisplayedPiece) {
  rv_chess_piece* caster = piece(0, 3, 0, 3);
  rv_chess_piece* target = piece(0, 5, 5);
  rv_chess_piece* shown = piece(0, 6, 6);
  shown->power = 0.5f;
  start();
  static rvpdata_screen_obj green;
  green = {};
  green.hdr.vtbl = &vtbl_rvpdata_screen_obj;
  rv_set_instance(&green.hdr.instance);
  item_set(&team(0)->hud_pictures[3], &green.hdr);
  team(0)->team_monitor_data->panel_shown = shown;
  record(caster, 0, OWN);
  targets(5, 5);
  // -0.5 is raised to 0, 1.7 is lowered to 1 and 0.3 is kept; the query must return the held
  // value, not the one asked for.
  for (auto [asked, kept] : {std::pair{-0.5f, 0.0f}, {1.7f, 1.0f}, {0.3f, 0.3f}}) {
    rv_chess_spell_set_target_health(0, asked);
    EXPECT_EQ(target->power, kept) << asked;
    EXPECT_EQ(rv_chess_spell_get_target_health(0), kept);
  }
  // The bar follows the shown piece's power of 0.5, although the changes were made to another
  // piece of the same team.
  EXPECT_EQ(green.scale_x, 3.0f);  // the displayed piece's power, not the target's
  g_board_game_controller.classes[0].initial_power = 0.875f;
  EXPECT_EQ(rv_chess_spell_get_target_max_health(0), 0.875f);  // its class's initial power
  item_clear(&team(0)->hud_pictures[3]);
  team(0)->team_monitor_data->panel_shown = nullptr;
  manager().spell_record = nullptr;
}

// The restriction words hold the last turn in force, and the turn here is 10. In force, 14 plus 3
// gives 17; with replacement it is 10 plus 3, or 13. An expired 4 restarts from the turn, so 2
// more turns give 12 and not 6.
TEST_F(BoardSpells, RestrictionsAreExtendedWhileInForceAndOtherwiseRestarted) {
  rv_chess_piece* caster = piece(0, 3, 0, 3);
  rv_chess_piece* target = piece(1, 5, 5);
  record(caster, 0, ENEMY);
  targets(5, 5, 6, 6);
  manager().turn_counter = 10;
  struct restriction_case {
    const char* name;
    u32 index, before, turns;
    s32 replace;
    u32 word, after;
  };
  const restriction_case cases[] = {
      {"extended while in force", 2, 14, 3, 0, 2, 17},
      {"replaced from the turn", 2, 14, 3, 1, 2, 13},
      {"ending this turn restarts", 4, 10, 3, 0, 4, 13},
      {"expired restarts", 5, 4, 2, 0, 5, 12},
      {"index 6 or more is word 0", 9, 0, 2, 0, 0, 12},
  };
  for (const restriction_case& c : cases) {
    for (u32& w : target->restrictions) w = 0;
    target->restrictions[c.word] = c.before;
    rv_chess_spell_target_add_access_restrictions(0, c.index, c.turns, c.replace);
    EXPECT_EQ(target->restrictions[c.word], c.after) << c.name;
  }
  EXPECT_TRUE(rv_chess_restricted(target, 0));  // a word equal to the counter is in force
  // An empty target: nothing.
  rv_chess_spell_target_add_access_restrictions(1, 2, 5, 0);
  // Target 1 is the empty cell (6, 6): restricting and killing it must do nothing, and its health
  // reads 0.
  rv_chess_spell_kill_target(1);
  EXPECT_EQ(rv_chess_spell_get_target_health(1), 0.0f);
  manager().spell_record = nullptr;
}

// The refusal has to come before the piece leaves its cell, otherwise it would be lost from the
// board. A held piece that cannot be put down stays in the record's held field, so a later
// placement on a free cell can still bring it back.
TEST_F(BoardSpells, APlacementOnAnOccupiedCellIsRefusedBeforeAnythingMoves) {
  rv_chess_piece* caster = piece(0, 3, 0, 3);
  rv_chess_piece* a = piece(0, 5, 5);
  rv_chess_piece* b = piece(1, 6, 6);
  start();
  rv_chess_spell_record& r = record(caster, 0, OWN);
  targets(5, 5, 6, 6);
  rv_chess_spell_move_target_to_target(0, 1);
  EXPECT_EQ(rvc_cell(pdata.board, 5, 5)->piece, a);
  EXPECT_EQ(rvc_cell(pdata.board, 6, 6)->piece, b);
  EXPECT_EQ(a->x, 5);
  // Held off the board, it cannot be put on the occupied cell either: it stays held.
  rv_chess_spell_move_target_to_temp_area(0);
  EXPECT_EQ(r.held, a);
  EXPECT_EQ(rvc_cell(pdata.board, 5, 5)->piece, nullptr);
  rv_chess_spell_move_target_from_temp_area_to(1);
  EXPECT_EQ(r.held, a);
  EXPECT_EQ(rvc_cell(pdata.board, 6, 6)->piece, b);
  rv_chess_spell_move_target_from_temp_area_to(0);
  EXPECT_EQ(r.held, nullptr);
  EXPECT_EQ(rvc_cell(pdata.board, 5, 5)->piece, a);
  // A move onto an empty cell: the piece of the side to move is its last picked piece.
  targets(5, 5, 7, 7);
  rv_chess_spell_move_target_to_target(0, 1);
  EXPECT_EQ(rvc_cell(pdata.board, 5, 5)->piece, nullptr);
  EXPECT_EQ(rvc_cell(pdata.board, 7, 7)->piece, a);
  EXPECT_EQ(manager().last_picked[0], a);
  manager().spell_record = nullptr;
}

// ---- The script commands -----------------------------------------------------------------------

struct command_row {
  // Command numbers start at 1, so the name table and the function table are both read at n - 1.
  u32 n;
  const char* name;
};
// The board family as the compiled scripts number it.
const command_row kFamily[] = {
    {1016, "_rv_chess_load_chess_table"},
    {1017, "_rv_chess_init_piece"},
    {1018, "_rv_chess_blend_to_ani"},
    {1019, "_rv_chess_ani_to_frame_x"},
    {1020, "_rv_chess_ani_1_frame"},
    {1021, "_rv_chess_ani_to_end"},
    {1022, "_rv_chess_ani_to_blend_frame"},
    {1023, "_rv_chess_ani_idle"},
    {1024, "_rv_chess_ani_loop_more_frames"},
    {1025, "_rv_chess_blend_into_cell_orgin_in_x_frames"},
    {1026, "_rv_chess_set_piece_type_as"},
    {1027, "_rv_chess_set_piece_state"},
    {1028, "_bgnd_get_active_sobj_pos"},
    {1029, "_bgnd_no_z_test"},
    {1030, "_bgnd_kill_fx"},
    {1031, "_rv_chess_set_normal_stance_script"},
    {1032, "_rv_chess_blend_to_normal_stance"},
    {1033, "_rv_chess_blend_to_ani_frame"},
    {1034, "_rv_chess_snap_to_stance"},
    {1035, "_rv_chess_check_snap_into_stance"},
    {1036, "_rv_chess_snap_into_cell_orgin_over_x_frames"},
    {1037, "_rv_chess_set_obj_move_weight"},
    {1038, "_rv_chess_blend_into_cell_orgin_in_x_frames_by_caller"},
    {1039, "_rv_chess_blend_to_desired_cell_position_setting"},
    {1040, "_rv_chess_piece_event_from_script"},
    {1041, "_rv_chess_place_special_cell_at"},
    {1042, "_bgnd_add_fx_to_hide"},
    {1043, "_rv_chess_set_ani_speed"},
    {1044, "_rv_chess_glitch_to_ani_frame"},
    {1045, "_rv_chess_set_glitch_stance_flag"},
    {1046, "_rv_chess_check_glitch_into_stance"},
    {1047, "_rv_chess_piece_match_y_ang_to_anim"},
    {1048, "_rv_chess_dont_constrain_piece"},
    {1049, "_rv_chess_snd_request"},
    {1050, "_rv_chess_wait_until_attack_cam_closes_in"},
    {1051, "_rv_chess_activate_my_properties"},
    {1052, "_rv_chess_define_class_initial_power"},
    {1053, "_rv_chess_add_movement_skill"},
    {1054, "_rv_chess_force_away"},
    {1055, "_rv_chess_set_cell_offset"},
    {1056, "_bgnd_active_sobj_no_ztest"},
    {1057, "_rv_chess_get_piece_event_data"},
    {1058, "_rv_chess_stop_me"},
    {1059, "_rv_chess_launch_n_land_ani_with_xz"},
    {1060, "_rv_chess_put_active_piece_at_cell"},
    {1061, "_rv_chess_piece_is_idle"},
    {1062, "_rv_chess_request_piece_script_for_action"},
    {1063, "_rv_chess_rotate_towards_cell"},
    {1064, "_rv_chess_ani_until_reached_destination"},
    {1065, "_rv_chess_deactivate_my_properties"},
    {1066, "_rv_chess_piece_test_and_set_timer"},
    {1067, "_rv_chess_set_piece_event_script"},
    {1068, "_rv_chess_make_spellcaster"},
    {1069, "_rv_chess_spell_has_completed"},
    {1070, "_rv_chess_spell_show_target_portrait"},
    {1071, "_rv_chess_spell_get_target_max_health"},
    {1072, "_rv_chess_spell_set_target_health"},
    {1073, "_rv_chess_spell_move_target_to_target"},
    {1074, "_rv_chess_spell_kill_target"},
    {1075, "_rv_chess_spell_is_this_a_forced_fight"},
    {1076, "_rv_chess_spell_force_fight"},
    {1077, "_rv_chess_spell_has_completed_but_wait_for_fight"},
    {1078, "_rv_chess_spell_target_add_access_restrictions"},
    {1079, "_rv_chess_spell_move_target_to_temp_area"},
    {1080, "_rv_chess_spell_move_target_from_temp_area_to"},
    {1081, "_rv_chess_spell_get_target_health"},
    {1082, "_rv_chess_launch_up"},
    {1083, "_rv_chess_piece_temporarily_gone"},
    {1084, "_rv_chess_get_piece_info"},
    {1085, "_rv_chess_spell_rescue_current_target"},
    {1086, "_rv_chess_launch_fx_at_active_piece_with_offset"},
    {1087, "_rv_chess_set_piece_info"},
    {1088, "_rv_chess_launch_special_fx"},
    {1089, "_rv_chess_piece_die"},
    {1090, "_rv_chess_xfer_piece_from_scripts"},
    {1091, "_rv_chess_snap_to_my_cell_now"},
    {1092, "_rv_chess_blend_to_my_cell_pos"},
    {1093, "_rv_chess_shifter_switch"},
    {1094, "_rv_chess_piece_set_state"},
    {1095, "_rv_chess_queue_up_piece_event"},
    {1097, "_rv_chess_active_piece_near_edge"},
    {1098, "_rv_chess_air_move"},
    {1099, "_rv_chess_fetch_active_defined_teams_class"},
    {1100, "_rv_chess_fetch_active_defined_team"},
    {1103, "_rv_chess_fetch_bp_num_based_on_pchr_num"},
};
// Numbers 1016 to 1095 make 80 rows, and 1097 to 1100 and 1103 make 5 more. The check catches a
// row dropped or added by mistake.
static_assert(std::size(kFamily) == 85);

TEST_F(BoardSpells, EveryCommandOfTheFamilyIsBoundUnderItsNumberOnceEverythingIsInstalled) {
  services_install();
  for (u32 i = 0; i < std::size(kFamily); ++i) {
    const command_row& row = kFamily[i];
    // Up to 1095 the numbers must follow each other without a gap; beyond that the list skips
    // some, so the check stops there.
    if (i > 0 && row.n <= 1095) {
      EXPECT_EQ(row.n, kFamily[i - 1].n + 1) << row.name;
    }
    EXPECT_STREQ(script_command_names[row.n - 1], row.name) << row.n;
    EXPECT_TRUE(script_command_is_bound(row.n)) << row.n << " " << row.name;
  }
}

// The spell commands as a compiled script calls them: arguments from word 1 on, an answer in the
// result word, which a command without one leaves alone.
TEST_F(BoardSpells, SpellCommandsReadTheirArgumentsInOrderAndOnlyQueriesAnswer) {
  rv_chess_piece* caster = piece(0, 3, 0, 3);
  rv_chess_piece* target = piece(1, 5, 5);
  piece(0, 6, 6);
  record(caster, 0, ENEMY);
  targets(5, 5, 6, 6);
  manager().turn_counter = 4;
  static cmdscript state;
  // The commands write their answers to the active script's result word, so a cleared script state
  // is made active before the first call.
  cmdscript_clear(&state);
  active_cmdscript = &state;
  // Builds the argument block as a script would: word 0 holds the count and the arguments follow,
  // at most nine in this array. The array is static, so current_args still points at live memory
  // after the call returns.
  const auto call = [](u32 n, std::initializer_list<u32> args) {
    static u32 words[10];
    u32 k = 0;
    words[k++] = u32(args.size());
    for (u32 a : args) words[k++] = a;
    current_args = words;
    script_callable_function_table[n - 1].get()();
  };
  // A value no command here would answer, so that any write to the result word by a command
  // without an answer shows up.
  constexpr u32 UNTOUCHED = 0xDEADBEEF;
  state.reg[0] = UNTOUCHED;
  // Floats travel as their bit patterns in the argument words, which is why the power can be
  // compared exactly. The restriction in the next call ends at turn 4 plus 3, or 7.
  call(1072, {0, std::bit_cast<u32>(0.4f)});
  call(1078, {0, 2, 3, 0});
  call(1069, {});
  EXPECT_EQ(state.reg[0], UNTOUCHED);
  EXPECT_EQ(target->power, 0.4f);
  EXPECT_EQ(target->restrictions[2], 7u);
  call(1081, {0});
  EXPECT_EQ(std::bit_cast<f32>(state.reg[0]), 0.4f);
  // The pieces on (5, 5) and (6, 6) belong to different sides, which is enough for a forced fight;
  // they need not stand side by side in a row or column.
  call(1075, {});
  EXPECT_EQ(state.reg[0], 1u);
  g_board_game_controller.classes[0].initial_power = 0.875f;
  call(1071, {1});
  EXPECT_EQ(std::bit_cast<f32>(state.reg[0]), 0.875f);
  active_cmdscript = nullptr;
  manager().spell_record = nullptr;
}

}  // namespace
