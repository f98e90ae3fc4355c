// cmds.cpp -- the small fighters' script commands: each reads its arguments in script order and
// calls the routine of the same name; queries leave their answer in the result register. The
// commands that end the move stop the script into the exit body, which runs when the script ends.

#include <bit>
#include <iterator>

#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "puzzle/fighters/fighters_local.h"

namespace {

// Works on the active script only; with none active nothing is stored and the call has no effect.
// The body is kept for later rather than called, so the rest of the command still finishes first.
void stop_into(process_entry_fn* body) {
  if (cmdscript* s = active_cmdscript) {
    s->exit_continuation = body;
    s->state = CMDSCRIPT_STOP;
  }
}

// Has no return statement, so it relies on pz_fighter_long_exit not coming back to its caller.
f32 long_exit_body() { pz_fighter_long_exit(); }
f32 end_him_body() {
  pz_end_him_request();
  return 0.0f;
}

// Script arguments count from 1, and the reader chosen for each must match the type the script
// passes in that position. Only rows that call set_r0 give the script an answer.
const script_binding kBindings[] = {
    {705, "_pz_fighter_create_space_between_fighters_for_special_moves",
     [] { pz_fighter_create_space_between_fighters_for_special_moves(); }},
    {758, "_pz_fighter_register_move",
     [] {
       pz_fighter_register_move(word_arg(1), word_arg(2), word_arg(3), word_arg(4), word_arg(5));
     }},
    {759, "_pz_fighter_exit", [] { stop_into(pz_fighter_exit_body); }},
    {760, "_pz_fighter_long_exit", [] { stop_into(long_exit_body); }},
    {761, "_pz_fighter_check_breakout", [] { set_r0(pz_fighter_check_breakout()); }},
    {762, "_pz_fighter_step_throw_into_check", [] { pz_fighter_step_throw_into_check(); }},
    {763, "_pz_fighter_release_other_player", [] { pz_fighter_release_other_player(int_arg(1)); }},
    {764, "_pz_fighter_move_into_fighting_position",
     [] { pz_fighter_move_into_fighting_position(); }},
    {765, "_pz_fighter_check_to_toggle_obj_and_ani_flips",
     [] { pz_fighter_check_to_toggle_obj_and_ani_flips(int_arg(1)); }},
    {766, "_pz_fighter_dont_fudge_desired_distance",
     [] { pz_fighter_dont_fudge_desired_distance(); }},
    {767, "_pz_fighter_force_repel_during_attack", [] { pz_fighter_force_repel_during_attack(); }},
    {768, "_pz_fighter_create_space_between_fighters",
     [] { pz_fighter_create_space_between_fighters(); }},
    {769, "_pz_fighter_shaking", [] { pz_fighter_shaking(); }},
    {771, "_suspend_in_midair", [] { suspend_in_midair(float_arg(1)); }},
    {772, "_pz_fighter_inline_force_away_with_ani",
     [] {
       // The argument types alternate here: 1 and 3 are floats, 2 and 4 are words. The result goes
       // back to the script through set_r0.
       set_r0(pz_fighter_inline_force_away_with_ani(float_arg(1), word_arg(2), float_arg(3),
                                                    word_arg(4)));
     }},
    {790, "_pz_fighter_force_reaction_in_ticks",
     [] { pz_fighter_force_reaction_in_ticks(int_arg(1), int_arg(2)); }},
    {816, "_pz_fighter_wipe_blood_off_hands", [] { pz_fighter_wipe_blood_off_hands(); }},
    {819, "_pz_fighter_fetch_distance_to_center_pos",
     [] { set_r0(pz_fighter_fetch_distance_to_center_pos()); }},
    {820, "_pz_fighter_function", [] { pz_fighter_function(word_arg(1)); }},
    {821, "_pz_fighter_reaction_xfer_him", [] { pz_fighter_reaction_xfer_him(int_arg(1)); }},
    {839, "_pz_fighter_allow_continuation", [] { pz_fighter_allow_continuation(); }},
    {840, "_pz_fighter_disallow_continuation", [] { pz_fighter_disallow_continuation(); }},
    {841, "_pz_fighter_reset_continuation", [] { pz_fighter_reset_continuation(); }},
    {842, "_pz_fighter_allow_easy_continuation", [] { pz_fighter_allow_easy_continuation(); }},
};
// Fails the build when a row is dropped or added by accident; a new command has to raise this
// count too.
static_assert(std::size(kBindings) == 24);

}  // namespace

// Makes no request itself: end_him_body does so once the script has ended. The result is 0 even
// when no script was active to be stopped.
s32 pz_end_him_request_command() {
  stop_into(end_him_body);
  return 0;
}

// Hands over the whole table in one call. The table has static storage, so its rows outlive this
// function.
void puzzle_fighters_cmds_install() {
  script_bind_family("puzzle_fighters_cmds_install", kBindings);
}
