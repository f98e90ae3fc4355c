// install.cpp -- the entries of the pads', the special moves', the move verbs' and the script
// commands' tables that the combat verbs answer.

#include "combat/anim/anim_verbs.h"
#include "combat/states/states.h"
#include "fight/specials/specials.h"
#include "scene/cmds/script_cmds.h"

void combat_install() {
  // The button handlers and the logs.
  pads_services.which_way_is_towards = which_way_is_towards;
  pads_services.is_this_move_disabled_exec = is_this_move_disabled_exec;
  specials_services.plyr_going_to_attack_with_action = plyr_going_to_attack_with_action;
  pads_services.joypad_state_5 = [](plyr_info_struct* player) {
    return player ? joypad_state_5(player->pdata) : 0;
  };

  // The move verbs' choice of animation by the chests facing the screen.
  combat_anim_services.is_my_chest_to_screen = is_my_chest_to_screen;
  combat_anim_services.is_his_chest_to_screen = is_his_chest_to_screen;

  // The move verb of the core script commands that starts a move's animation.
  cmd_combat_services.blend_to_ani = [](anim_script* anim, s32 flags, f32 blend) {
    blend_to_ani(anim, u32(flags), blend);
  };

  // The tests of the core script commands.
  cmd_combat_services.disable_impale_check = disable_impale_check;
  cmd_combat_services.am_i_flipped = am_i_flipped;
  cmd_combat_services.am_i_flipped_or_turned = am_i_flipped_or_turned;
  cmd_combat_services.is_he_flipped = is_he_flipped;
  cmd_combat_services.am_i_on_the_left = am_i_on_the_left;
  // The two objects come as script words holding their addresses.
  cmd_combat_services.am_i_on_the_left2 = [](s32 me, s32 him) {
    return am_i_on_the_left2(word_to_addr<rvobj>(u32(me)), word_to_addr<rvobj>(u32(him)));
  };
  cmd_combat_services.is_my_chest_to_screen = is_my_chest_to_screen;
  cmd_combat_services.is_his_chest_to_screen = is_his_chest_to_screen;
  cmd_combat_services.am_i_blocking = am_i_blocking;
  cmd_combat_services.am_i_airborn = am_i_airborn;
  cmd_combat_services.was_button_pressed = was_button_pressed;
  cmd_combat_services.was_button_and_direction = was_button_and_direction;
  cmd_combat_services.was_i_hit_x_times = was_i_hit_x_times;
}
