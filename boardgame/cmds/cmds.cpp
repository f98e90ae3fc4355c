// cmds.cpp -- the board game's script commands: each reads its arguments in script order and
// calls the routine of the same name; queries leave their answer in the result register.

#include "boardgame/cmds/cmds.h"

#include <bit>
#include <iterator>

#include "boardgame/boardgame.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"

namespace {

const script_binding kBindings[] = {
    {1016, "_rv_chess_load_chess_table",
     [] { rv_chess_load_chess_table(word_to_addr<const u32>(current_args[1])); }},
    {1017, "_rv_chess_init_piece", [] { rv_chess_init_piece(word_arg(1), word_arg(2)); }},
    {1026, "_rv_chess_set_piece_type_as",
     [] { rv_chess_set_piece_type_as(word_arg(1), word_arg(2)); }},
    {1031, "_rv_chess_set_normal_stance_script",
     [] { rv_chess_set_normal_stance_script(word_arg(1)); }},
    {1041, "_rv_chess_place_special_cell_at",
     [] {
       rv_chess_place_special_cell_at(word_arg(1), word_arg(2), word_arg(3), float_arg(4),
                                      float_arg(5), float_arg(6), float_arg(7), int_arg(8));
     }},
    {1052, "_rv_chess_define_class_initial_power",
     [] { rv_chess_define_class_initial_power(float_arg(1)); }},
    {1053, "_rv_chess_add_movement_skill",
     [] { rv_chess_add_movement_skill(word_arg(1), word_arg(2), word_arg(3), word_arg(4)); }},
    {1067, "_rv_chess_set_piece_event_script",
     [] { rv_chess_set_piece_event_script(word_arg(1), word_arg(2)); }},
    {1068, "_rv_chess_make_spellcaster",
     [] { rv_chess_make_spellcaster(word_to_addr<const rv_chess_spell_row>(current_args[1])); }},
    {1093, "_rv_chess_shifter_switch",
     [] { rv_chess_shifter_switch(word_arg(1), word_arg(2), float_arg(3), float_arg(4)); }},
    {1099, "_rv_chess_fetch_active_defined_teams_class",
     [] { set_r0(u32(rv_chess_fetch_active_defined_teams_class(int_arg(1)))); }},
    {1100, "_rv_chess_fetch_active_defined_team",
     [] { set_r0(addr_to_word(rv_chess_fetch_active_defined_team())); }},
    {1103, "_rv_chess_fetch_bp_num_based_on_pchr_num",
     [] { set_r0(u32(rv_chess_fetch_bp_num_based_on_pchr_num(int_arg(1)))); }},
};
static_assert(std::size(kBindings) == 13);

}  // namespace

void boardgame_cmds_install() { script_bind_family("boardgame_cmds_install", kBindings); }
