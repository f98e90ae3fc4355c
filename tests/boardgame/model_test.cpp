// Tests of the board game's records and definition commands, and of their script commands.

#include <bit>

#include "boardgame/cmds/cmds.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "tests/boardgame/boardgame_fixture.h"

namespace {

using Definitions = BoardGameTest;

// The first four calls run while no class is being defined, so each must leave the classes at the
// values they had after the setup. The event scripts start as 0xABABAB00 rather than 0, so even a
// stray write of 0 would show.
TEST_F(Definitions, ClassCommandsFillTheClassBeingDefinedAndNothingWithoutOne) {
  rv_chess_define_class_initial_power(0.5f);
  rv_chess_add_movement_skill(0, 1, 3, 0);
  rv_chess_set_piece_event_script(0, 7);
  rv_chess_make_spellcaster(nullptr);
  for (const rv_chess_class_definition& c : g_board_game_controller.classes) {
    EXPECT_EQ(c.initial_power, 0.0f);
    EXPECT_EQ(c.skill_count, 0u);
    EXPECT_EQ(c.event_scripts[0], 0xABABAB00u);
    EXPECT_EQ(c.class_flags, 0u);
  }

  rv_chess_class_definition& c = g_board_game_controller.classes[2];
  g_active_class_definition = &c;
  rv_chess_define_class_initial_power(0.75f);
  // Nine skills are offered to a table of eight. The expected words pack the start into the high
  // half and the steps into the low half: i = 0 gives start 1 and steps 9, so 0x00010009; i = 7
  // gives start 8 and steps 2, so 0x00080002.
  for (u32 i = 0; i < 9; ++i) rv_chess_add_movement_skill(i % 2, i + 1, 9 - i, i == 0 ? 0x200 : 0);
  rv_chess_set_piece_event_script(63, 11);
  // Event 63 is the last slot. 64 is one past it, and 0xFFFFFFFF is what -1 becomes as an unsigned
  // number, so a signed range check would let it through.
  rv_chess_set_piece_event_script(64, 12);
  rv_chess_set_piece_event_script(0xFFFFFFFFu, 13);
  EXPECT_EQ(c.initial_power, 0.75f);
  ASSERT_EQ(c.skill_count, 8u);  // the ninth is ignored
  EXPECT_EQ(c.skills[0].kind, 0u);
  EXPECT_EQ(c.skills[0].start_steps, 0x00010009u);
  EXPECT_EQ(c.skills[0].flags, 0x200u);
  EXPECT_EQ(c.skills[7].kind, 1u);
  EXPECT_EQ(c.skills[7].start_steps, 0x00080002u);
  EXPECT_EQ(c.event_scripts[63], 11u);
  for (s32 e = 0; e < 63; ++e) EXPECT_EQ(c.event_scripts[e], 0xABABAB00u) << e;
}

TEST_F(Definitions, InitPiecePlacesThePieceOnItsStartingCellMirroredForSide1) {
  g_active_team = team(1);
  rv_chess_init_piece(9, 1);  // id 9 starts on (2, 1), for side 1 on (2, 8)
  rv_chess_piece* piece = team(1)->pieces[9];
  EXPECT_EQ(g_active_piece_being_defined, piece);
  EXPECT_EQ(team(1)->live_count, 1u);
  EXPECT_EQ(piece->id, 9);
  EXPECT_EQ(piece->side, 1);
  EXPECT_EQ(piece->x, 2);
  EXPECT_EQ(piece->y, 8);
  EXPECT_EQ(piece->power, 1.0f);
  EXPECT_EQ(piece->character, 2);
  EXPECT_EQ(piece->roster_index, 1u);
  ASSERT_NE(piece->move_map, nullptr);
  EXPECT_EQ(rvc_cell(pdata.board, 2, 8)->piece, piece);
  // Cells are stored column by column, at x * 10 + y: (2, 8) is cell 28.
  EXPECT_EQ(pdata.board->cells[28].piece, piece);
  // A cell is 2 world units wide and the board is centred on the origin, so a centre lies at 2 *
  // index - 9: x = 2 gives -5 and y = 8 gives 7.
  EXPECT_EQ(pdata.board->cells[28].position[0], -5.0f);
  EXPECT_EQ(pdata.board->cells[28].position[2], 7.0f);

  g_active_team = team(0);
  rv_chess_init_piece(7, 0);  // (8, 0)
  EXPECT_EQ(rvc_cell(pdata.board, 8, 0)->piece, team(0)->pieces[7]);
}

TEST_F(Definitions, ARefusedPieceLeavesNothingBeingDefined) {
  struct refusal {
    u8 side;
    u32 element;
    u8 id;
    u32 roster;
  };
  // Each row spoils one argument and keeps the others acceptable: side 2, id 16, element 17, then
  // roster indices 3 and 4.
  const refusal refusals[] = {
      {2, 0, 0, 0}, {0, 0, 16, 0}, {0, 17, 0, 0}, {0, 0, 0, 3}, {0, 0, 0, 4},
  };
  for (const refusal& r : refusals) {
    g_active_class_definition = &g_board_game_controller.classes[1];
    // Class 1 gets a power unlike the earlier piece's 1.0, so applying the class to that piece by
    // mistake would change its power to 0.25.
    rv_chess_define_class_initial_power(0.25f);
    // This piece becomes the one being defined. The refusal that follows must clear that pointer,
    // or the next two commands would alter this piece instead of doing nothing.
    rv_chess_piece* before = rv_chess_create_piece(0, 5, 5, 3, 3, 2, 1, 1.0f);  // 11 characters
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(rv_chess_create_piece(r.side, r.element, r.id, 4, 4, r.roster, 1, 0.5f), nullptr);
    EXPECT_EQ(g_active_piece_being_defined, nullptr);
    rv_chess_set_piece_type_as(1, 0);
    rv_chess_set_normal_stance_script(99);
    EXPECT_EQ(before->piece_class, 0u);
    EXPECT_EQ(before->power, 1.0f);
    EXPECT_EQ(before->stance_script, 0xABABAB00u);
    EXPECT_EQ(rvc_cell(pdata.board, 4, 4)->piece, nullptr);
  }
  g_active_team = team(0);
  rv_chess_init_piece(16, 0);
  // The pieces the loop made directly with rv_chess_create_piece are not in this count either.
  EXPECT_EQ(team(0)->live_count, 0u);
  EXPECT_EQ(g_active_piece_being_defined, nullptr);
}

TEST_F(Definitions, PieceTypeGivesClassStancePowerAndSpells) {
  static const rv_chess_help_page pages[2] = {{{1, 2, 3}}, {{4, 5, 6}}};
  // The fourth field of a row becomes the protection flags of the spell named by its first. The
  // last row stands behind the end row, so its flags 0x7 and its help page must not reach the
  // piece.
  static const rv_chess_spell_row spells[] = {
      {0, 1, 0, 0x4, {&pages[0], nullptr}, 20},
      {1, 2, 3, 0x1, {&pages[1], &pages[0]}, 21},
      {2, 0, 0, 0x5, {nullptr, nullptr}, 0},  // ends the table
      {3, 0, 0, 0x7, {&pages[1], nullptr}, 22},
  };
  static const u32 stance_table[] = {40, 41};
  g_board_game_controller.stance = stance_table;
  rv_chess_class_definition* classes = g_board_game_controller.classes;
  g_active_class_definition = &classes[3];
  rv_chess_define_class_initial_power(0.6f);
  rv_chess_set_piece_event_script(0, 30);
  rv_chess_make_spellcaster(spells);
  g_active_class_definition = &classes[1];
  rv_chess_define_class_initial_power(0.4f);

  rv_chess_piece* caster = place(0, 1, 0);
  // With 0 as the second argument the piece takes the class's power, 0.6. Its stance comes from
  // the class's event script 0, which was set to 30 above.
  rv_chess_set_piece_type_as(3, 0);
  EXPECT_EQ(classes[3].class_flags, 0x80000000u);
  EXPECT_EQ(caster->piece_class, 3u);
  EXPECT_EQ(caster->power, 0.6f);
  EXPECT_EQ(caster->stance_script, 30u);
  EXPECT_EQ(caster->default_stance_script, 30u);
  ASSERT_NE(caster->spells, nullptr);
  EXPECT_EQ(caster->spells->protection_flags[0], 0x4u);
  EXPECT_EQ(caster->spells->protection_flags[1], 0x1u);
  EXPECT_EQ(caster->spells->protection_flags[2], 0u);
  EXPECT_EQ(caster->spells->protection_flags[3], 0u);
  EXPECT_EQ(caster->spells->help[1][0], &pages[1]);
  EXPECT_EQ(caster->spells->help[1][1], &pages[0]);
  EXPECT_EQ(caster->spells->help[3][0], nullptr);

  // A class without a stance script takes the stance table's first word; keep power keeps it.
  rv_chess_piece* fighter = place(0, 2, 0);
  // The 1 keeps the piece's own power of 1.0 where class 1 would give 0.4.
  rv_chess_set_piece_type_as(1, 1);
  EXPECT_EQ(fighter->power, 1.0f);
  EXPECT_EQ(fighter->stance_script, 40u);
  EXPECT_EQ(fighter->spells, nullptr);

  // While a piece is active, only its current stance changes.
  g_active_piece = caster;
  // The fighter was the last piece defined, yet the active piece takes the script; its default
  // stance stays 30, so the normal stance is not lost.
  rv_chess_set_normal_stance_script(55);
  g_active_piece = nullptr;
  EXPECT_EQ(caster->stance_script, 55u);
  EXPECT_EQ(caster->default_stance_script, 30u);
  EXPECT_EQ(fighter->stance_script, 40u);
}

TEST_F(Definitions, FetchCommandsReadTheRosterAndTheDefinition) {
  EXPECT_EQ(rv_chess_fetch_bp_num_based_on_pchr_num(2), 1);
  EXPECT_EQ(rv_chess_fetch_bp_num_based_on_pchr_num(9), 3);
  EXPECT_EQ(rv_chess_fetch_bp_num_based_on_pchr_num(4), 0);  // no row holds character 4

  g_chess_definition_info.sides[1] = {1, 0, {50, 51, 52, 53, 54}};
  EXPECT_EQ(rv_chess_fetch_active_defined_teams_class(5), 0);  // no side is being defined
  g_active_team = team(1);
  EXPECT_EQ(rv_chess_fetch_active_defined_team(), team(1));
  // The five characters are not in class order: classes 3 and 4 share the third entry, 52, and an
  // unknown class such as 9 gets the last one, 54, as class 0 does.
  const s32 expected[] = {54, 53, 51, 52, 52, 50, 54};  // classes 0 to 5, then 9
  for (s32 c = 0; c < 7; ++c)
    EXPECT_EQ(rv_chess_fetch_active_defined_teams_class(c == 6 ? 9 : c), expected[c]) << c;
  g_chess_definition_info = {};
}

// The commands as a compiled script calls them: arguments from word 1 on, answers in register 0.
TEST_F(Definitions, ScriptCommandsPassTheirArgumentsInOrder) {
  boardgame_cmds_install();
  // Word 0 holds the argument count, and command n sits at index n - 1 of the table. The words are
  // static so that current_args still points at live storage after the call returns.
  const auto call = [](u32 n, std::initializer_list<u32> args) {
    static u32 words[10];
    u32 k = 0;
    words[k++] = u32(args.size());
    for (u32 a : args) words[k++] = a;
    current_args = words;
    script_callable_function_table[n - 1].get()();
  };
  static cmdscript state;
  cmdscript_clear(&state);
  // Commands that answer write to the registers of the active script, so one must be set before
  // the fetch commands run.
  active_cmdscript = &state;

  rv_chess_class_definition& c = g_board_game_controller.classes[0];
  g_active_class_definition = &c;
  call(1052, {std::bit_cast<u32>(0.3f)});
  call(1053, {1, 2, 5, 0x200});
  call(1067, {4, 77});
  EXPECT_EQ(c.initial_power, 0.3f);
  EXPECT_EQ(c.skills[0].kind, 1u);
  EXPECT_EQ(c.skills[0].start_steps, 0x00020005u);
  EXPECT_EQ(c.skills[0].flags, 0x200u);
  EXPECT_EQ(c.event_scripts[4], 77u);

  g_active_team = team(0);
  call(1017, {3, 1});
  ASSERT_EQ(g_active_piece_being_defined, team(0)->pieces[3]);
  // Class 0 without keeping the power: the piece takes the 0.3 set through command 1052 above.
  call(1026, {0, 0});
  call(1031, {88});
  EXPECT_EQ(team(0)->pieces[3]->power, 0.3f);
  EXPECT_EQ(team(0)->pieces[3]->stance_script, 88u);

  // A trap on (4, 5); a cell off the board or a type of 3 or more is refused.
  const u32 one = std::bit_cast<u32>(1.0f), two = std::bit_cast<u32>(2.0f);
  call(1041, {4, 5, 2, one, two, 0, 0, 0});
  // The refused calls carry 2.0 as their first parameter, so a type 3 wrongly accepted on (4, 5)
  // would replace the 1.0 there. A y of 10 needs its own check, since 4 * 10 + 10 is the index of
  // (5, 0).
  call(1041, {10, 5, 2, two, 0, 0, 0, 0});
  call(1041, {4, 10, 2, two, 0, 0, 0, 0});
  call(1041, {4, 5, 3, two, 0, 0, 0, 0});
  const rv_chess_cell* cell = rvc_cell(pdata.board, 4, 5);
  EXPECT_EQ(cell->special_type, 2u);
  EXPECT_EQ(cell->parameters[0], 1.0f);
  EXPECT_EQ(cell->parameters[1], 2.0f);

  call(1103, {9});
  EXPECT_EQ(state.reg[0], 3u);
  call(1100, {});
  // A pointer is answered as a 32-bit word, so the team is compared in that form.
  EXPECT_EQ(state.reg[0], addr_to_word(team(0)));
  active_cmdscript = nullptr;
}

}  // namespace
