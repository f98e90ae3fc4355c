// pickup_cmds.cpp -- the script commands of the pickups, the chests and the interiors: each reads
// its arguments in script order and calls the operation of the same name. An item row, an
// interior description or a table passes as the address of its table.
#include <iterator>
#include <optional>

#include "adventure/cmds/cmds.h"
#include "adventure/trig/trig.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"

namespace {

// The item row (or table) that argument k names, when it may be used as a reference.
std::optional<const void*> row_at(int k) { return script_ref_arg<const void>(k); }

// Most rows that name an item go through row_at and call the operation when the reference is
// accepted, so a refused one makes the command do nothing. Rows with a result must still write R0
// in that case. The six interior camera queries share two operations, with the axis fixed by the
// row as 0, 1 or 2 for x, y and z; the position queries also pass on the script's word, while the
// angle queries do not read theirs.
const script_binding kPickupBindings[] = {
    SCRIPT_CALL_ROW(409, "_setup_interior_fighting_arena", "", 0,
                    [] { setup_interior_fighting_arena(); }),
    SCRIPT_CALL_ROW(414, "_get_building_id_for_exterior", "", 'i',
                    [] { set_r0(get_building_id_for_exterior()); }),
    SCRIPT_CALL_ROW(415, "_get_doors_for_exterior", "", 'i',
                    [] { set_r0(get_doors_for_exterior()); }),
    SCRIPT_CALL_ROW(416, "_close_exterior_doors", "ii", 0,
                    [] { close_exterior_doors(int_arg(1), int_arg(2)); }),
    SCRIPT_CALL_ROW(421, "_start_subobject_pulsing_effect", "i", 0,
                    [] { start_subobject_pulsing_effect(int_arg(1)); }),
    SCRIPT_CALL_ROW(423, "_turn_to_face_interior_door", "", 0,
                    [] { turn_to_face_interior_door(); }),
    SCRIPT_CALL_ROW(448, "_spawn_pui", "iii", 0,
                    [] {
                      // What is tested is the optional, so this asks whether the reference was
                      // accepted, not whether the address is nonzero. The same holds for the other
                      // rows built on row_at.
                      if (const auto row = row_at(1)) spawn_pui(*row, int_arg(2), int_arg(3));
                    }),
    SCRIPT_CALL_ROW(449, "_pickup_pui", "i", 0,
                    [] {
                      if (const auto row = row_at(1)) pickup_pui(*row);
                    }),
    SCRIPT_CALL_ROW(450, "_pickup_dynamic_pui", "i", 0,
                    [] {
                      if (const auto row = row_at(1)) pickup_dynamic_pui(*row);
                    }),
    SCRIPT_CALL_ROW(451, "_kill_pui", "i", 0,
                    [] {
                      if (const auto row = row_at(1)) kill_pui(*row);
                    }),
    SCRIPT_CALL_ROW(452, "_spawn_dynamic_pui", "i", 'i',
                    [] {
                      const auto row = row_at(1);
                      // A refused row still writes 0, because the script reads R0 either way and
                      // would otherwise pick up whatever was left there.
                      set_r0(row ? spawn_dynamic_pui(*row) : 0);
                    }),
    SCRIPT_CALL_ROW(453, "_spawn_dynamic_pui_critical", "i", 'i',
                    [] {
                      const auto row = row_at(1);
                      // Follows _spawn_dynamic_pui, refused rows included; the one difference is
                      // the operation called.
                      set_r0(row ? spawn_dynamic_pui_critical(*row) : 0);
                    }),
    SCRIPT_CALL_ROW(454, "_kill_dynamic_pui", "i", 0,
                    [] {
                      if (const auto row = row_at(1)) kill_dynamic_pui(*row);
                    }),
    SCRIPT_CALL_ROW(471, "_pui_delay_spawn", "if", 0,
                    [] {
                      // The delay is a float, so it must be read with float_arg, in step with the
                      // 'f' in the row's letters.
                      if (const auto row = row_at(1)) pui_delay_spawn(*row, float_arg(2));
                    }),
    SCRIPT_CALL_ROW(472, "_pui_set_color", "ibbbb", 0,
                    [] {
                      // Each colour part arrives as a word and is cut to its low 8 bits, not
                      // clamped: 300 becomes 44 and -1 becomes 255.
                      if (const auto row = row_at(1))
                        pui_set_color(*row, u8(int_arg(2)), u8(int_arg(3)), u8(int_arg(4)),
                                      u8(int_arg(5)));
                    }),
    SCRIPT_CALL_ROW(473, "_pui_set_kill_time", "iii", 0,
                    [] {
                      if (const auto row = row_at(1))
                        pui_set_kill_time(*row, int_arg(2), int_arg(3));
                    }),
    SCRIPT_CALL_ROW(474, "_pui_play_pfx", "iis", 0,
                    [] {
                      // The effect is given as text, the third word, and is fetched once the item
                      // row has been accepted.
                      if (const auto row = row_at(1))
                        pui_play_pfx(*row, int_arg(2), script_text_arg(3));
                    }),
    SCRIPT_CALL_ROW(475, "_pui_play_pfx_sequence", "iii", 0,
                    [] {
                      // Here the third word is a table, not a text as in _pui_play_pfx, so it
                      // needs its own reference check. Both must pass before anything plays.
                      if (const auto row = row_at(1))
                        if (const auto sequence = row_at(3))
                          pui_play_pfx_sequence(*row, int_arg(2), *sequence);
                    }),
    SCRIPT_CALL_ROW(486, "_stop_chest_camera_script", "", 0, [] { stop_chest_camera_script(); }),
    SCRIPT_CALL_ROW(504, "_give_reward_to_player", "i", 0,
                    [] {
                      if (const auto row = row_at(1)) give_reward_to_player(*row);
                    }),
    SCRIPT_CALL_ROW(505, "_give_ossary_key_to_player", "ii", 0,
                    [] {
                      if (const auto row = row_at(1)) give_ossary_key_to_player(*row, int_arg(2));
                    }),
    SCRIPT_CALL_ROW(506, "_open_chest_and_unlock_vistry", "ii", 0,
                    [] {
                      // A refused chest row stops the whole command, so nothing is unlocked
                      // either.
                      if (const auto row = row_at(1))
                        open_chest_and_unlock_vistry(*row, int_arg(2));
                    }),
    SCRIPT_CALL_ROW(507, "_open_chest_and_give_item_to_player", "ii", 0,
                    [] {
                      // Both references are checked before the operation runs, so a refused item
                      // leaves the chest closed instead of opening it with nothing to give.
                      if (const auto chest = row_at(1))
                        if (const auto item = row_at(2))
                          open_chest_and_give_item_to_player(*chest, *item);
                    }),
    SCRIPT_CALL_ROW(508, "_set_reference_pui", "i", 0,
                    [] {
                      if (const auto row = row_at(1)) set_reference_pui(*row);
                    }),
    SCRIPT_CALL_ROW(509, "_get_pickup_object", "", 'i',
                    [] { set_r0(s32(addr_to_word(get_pickup_object()))); }),
    SCRIPT_CALL_ROW(510, "_set_hero_position_relative_to_chest", "", 0,
                    [] { set_hero_position_relative_to_chest(); }),
    SCRIPT_CALL_ROW(
        615, "_start_tarvel_interior", "iiiiiii", 0,
        [] {
          // The interior keeps its tables and reads them while the hero is inside: each must be a
          // reference the script holds (0 for none), else nothing starts.
          const auto interior = script_ref_arg<interior_description>(1);
          // The interior is unwrapped because it is passed on as a pointer; words 2 to 6 are just
          // checked here and passed on as words below. The checks come before the start, so a bad
          // table cannot leave an interior half set up. Word 7 is a plain number and needs no
          // check.
          if (!interior || !script_ref_ok<room_object_row>(2) || !script_ref_ok<u32>(3) ||
              !script_ref_ok<void>(4) || !script_ref_ok<void>(5) || !script_ref_ok<void>(6))
            return;
          // The casts to u32 keep the bits of an address whose top bit is set: 0x80001000 reads as
          // a negative int and comes out unchanged.
          start_tarvel_interior(*interior, u32(int_arg(2)), u32(int_arg(3)), u32(int_arg(4)),
                                u32(int_arg(5)), u32(int_arg(6)), int_arg(7));
        }),
    SCRIPT_CALL_ROW(616, "_get_ir_cam_pos_x", "i", 'f',
                    [] { set_r0(get_ir_cam_pos(0, int_arg(1))); }),
    SCRIPT_CALL_ROW(617, "_get_ir_cam_pos_y", "i", 'f',
                    [] { set_r0(get_ir_cam_pos(1, int_arg(1))); }),
    SCRIPT_CALL_ROW(618, "_get_ir_cam_pos_z", "i", 'f',
                    [] { set_r0(get_ir_cam_pos(2, int_arg(1))); }),
    SCRIPT_CALL_ROW(619, "_get_ir_cam_ang_x", "i", 'f', [] { set_r0(get_ir_cam_ang(0)); }),
    SCRIPT_CALL_ROW(620, "_get_ir_cam_ang_y", "i", 'f', [] { set_r0(get_ir_cam_ang(1)); }),
    SCRIPT_CALL_ROW(621, "_get_ir_cam_ang_z", "i", 'f', [] { set_r0(get_ir_cam_ang(2)); }),
    SCRIPT_CALL_ROW(622, "_interior_exit_button_script", "", 0,
                    [] { interior_exit_button_script(); }),
    SCRIPT_CALL_ROW(655, "_get_pui_status", "i", 'i',
                    [] {
                      const auto row = row_at(1);
                      // The 0 for a refused row looks the same to the script as a status of 0, so
                      // a script cannot use this query to test whether the reference was good.
                      set_r0(row ? get_pui_status(*row) : 0);
                    }),
    SCRIPT_CALL_ROW(656, "_set_pui_status", "ii", 0,
                    [] {
                      if (const auto row = row_at(1)) set_pui_status(*row, int_arg(2));
                    }),
};
// Adding or removing a row means changing this number too.
static_assert(std::size(kPickupBindings) == 36);

}  // namespace

// Registers the whole table in one call. Unlike the NPC family's install it sets no hooks, so the
// rows are all it contributes.
void pickup_cmds_install() { script_bind_family("pickup_cmds_install", kPickupBindings); }
