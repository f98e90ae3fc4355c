// main_menu.cpp -- the main menu's process and its choices, the controller watcher, the portrait
// table and the menu's game variables.

#include <cstdio>

#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "frontend/menus/menus.h"
#include "kernel/discerr/disc_error.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "saves/card/memcard.h"
#include "scene/art/art.h"

// Runs the main menu as a process: it settles the profiles, loads art and sound, opens the screen
// and then checks once a tick for a choice, a time-out or a disc error. A choice arrives in
// target_game_mode; main_menu_choice_of turns it into a mode of play, a jump and an entry process,
// and main_menu_dispatch carries it out. A second process watches the controller count and tells
// the screen when it changes. menus_install must run before the bank of screen variables can reach
// the functions here, as it puts them into the service tables.
extern rv_file_table msel_art_file_table[];

SERVICE_TABLE_DEFINE(menu_services, MENU_SERVICES, frontend_menus);

// Passes of the menu loop left before attract mode; p_main_menu refills it at each new press and
// counts it down only while do_main_menu_timeout is 1.
s32 main_menu_timeout_ticks = MAIN_MENU_TIMEOUT;
s32 do_main_menu_timeout = 0;
s32 menu_mode_net = -1;

// Sections by character id: "msel_cNN.sec", and "msel_cNN_alt.sec" for the alternate costume.
#define PORTRAIT(id) \
  { "msel_c" #id ".sec", id }
// The alternate flag shares the number with the character id, which stays in the low 16 bits, so
// one field identifies both the character and the costume.
#define PORTRAIT_ALT(id) \
  { "msel_c" #id "_alt.sec", id | PORTRAIT_ALTERNATE }
// The 26 ids are written once and expanded twice, which keeps both halves of the table in the same
// order: row 2 is character 7 and row 2 + 26 = 28 is his alternate costume.
#define PORTRAITS(P)                                                                             \
  P(30), P(31), P(7), P(1), P(10), P(22), P(24), P(6), P(14), P(11), P(21), P(19), P(12), P(18), \
      P(20), P(16), P(9), P(4), P(5), P(23), P(0), P(25), P(8), P(27), P(3), P(15)
const portrait_row portrait_list[PORTRAIT_ROWS] = {PORTRAITS(PORTRAIT), PORTRAITS(PORTRAIT_ALT)};
#undef PORTRAITS
#undef PORTRAIT_ALT
#undef PORTRAIT

namespace {

// The modes of play after which both profiles are dropped when both were loaded: the arcade,
// versus, puzzle and board-game matches.
bool ends_a_two_profile_match(s32 mode) {
  switch (mode) {
    case MODE_OF_PLAY_ARCADE:
    case MODE_OF_PLAY_VERSUS:
    case MODE_OF_PLAY_PUZZLE:
    case MODE_OF_PLAY_BOARD_GAME:
    case MODE_OF_PLAY_BOARD_GAME_FIGHT:
    case MODE_OF_PLAY_BOARD_GAME_OVER: return true;
    default: return false;
  }
}

// After the entry's profile step at most player 1's profile is loaded.
void settle_profiles() {
  // Tests the mode of play of the match just left, so this has to run before enter_main_menu sets
  // the menus' mode.
  if (ends_a_two_profile_match(rv_mode_of_play()) && p1_profile_status == 1 &&
      p2_profile_status == 1)
    unload_player_profiles();
  // With both still loaded, as after a mode not in the list, player 1's stays and player 2's goes.
  // When only player 2 has one, it moves over to player 1.
  if (p1_profile_status == 1 && p2_profile_status == 1)
    unload_p2_player_profile();
  else if (p1_profile_status != 1 && p2_profile_status == 1)
    move_profile_p2_to_p1();
}

// The watcher's data: the controller count it saw last.
struct watcher_pdata {
  rvhdr hdr;
  s32 count;
};

// The present count is stored as the starting value, so the watcher's first run does not report a
// change that never happened. If the process cannot be created, nothing is written and the menu
// goes on without it.
void start_controller_watcher() {
  rvhdr* data = nullptr;
  if (_create_rvproc_generic_nostack(PID_CONTROLLER_WATCHER, CONTROLLER_WATCHER_PRIORITY,
                                     p_controller_watcher, sizeof(watcher_pdata), &data))
    reinterpret_cast<watcher_pdata*>(data)->count = get_num_controllers();
}

[[noreturn]] void return_to_attract_mode() {
  SERVICE(rv_services, atm_reset_current_page)(1);
  gamelogic_jump(JUMP_ATTRACT, SERVICE(main_loop_services, p_attract_mode));
  rvproc_die();  // gamelogic_jump does not return from a process's turn
}

// The entry's steps, in order.
void enter_main_menu() {
  // Drops an error left from before, which the menu loop would otherwise announce on its first
  // pass.
  disc_error_occurred = 0;
  set_section_memory_scheme(SMM_MENU);
  settle_profiles();

  set_mode_of_play(MODE_OF_PLAY_MENUS);
  push_game_state(GAME_STATE_MENUS);
  SERVICE(menu_services, one_player_ladder_init)();

  // Both players go back to computer control here; the one who plays is assigned again after a
  // choice, for adventure in main_menu_dispatch.
  for (plyr_info_struct& player : g_game_info.players) {
    unassign_player(&player);
    player.control_state = PLYR_CONTROL_COMPUTER;
  }
  g_game_info.flags[4] &= u8(~GI4_ATTRACT_DEMO);
  for (plyr_info_struct& player : g_game_info.players) init_plyr_info_struct(&player);
  init_bet_info_struct();

  setup_sound_banks(1);
  wait_for_sound_banks_to_load();

  // The slot is emptied before the new portrait's section is requested for it; the screen is then
  // loaded with the same slot.
  unload_section_slot(MENU_ART_SLOT);
  load_ssf(msel_art_file_table);
  add_art_section_by_name_async(MENU_ART_SLOT, portrait_list[choose_main_menu_portrait()].section);

  start_controller_watcher();

  preload_screen_data(MAIN_MENU_SCREEN, MENU_ART_SLOT);
  if (!load_screen(MAIN_MENU_SCREEN, MENU_ART_SLOT, nullptr, 0)) {
    // Nothing could be chosen: attract mode, as after the time-out.
    OSReport("duelforge: the main menu's screen %s cannot be opened\n", MAIN_MENU_SCREEN);
    return_to_attract_mode();
  }
  SERVICE(menu_services, turn_camera_on)();
  SERVICE(main_loop_services, turn_controllers_on)();

  // The timer is filled and armed only now, so time spent loading does not count against the
  // player. Clearing the target matters as well: the loop tests it first and would act at once on
  // an old choice.
  main_menu_timeout_ticks = MAIN_MENU_TIMEOUT;
  do_main_menu_timeout = 1;
  target_game_mode = TARGET_GAME_MODE_NONE;
}

// The player who chose takes player 1's profile with him when he plays on the second pad.
void profile_follows_the_pad() {
  // menu_player counts from 0, so 1 is the second pad. Nothing moves when the first pad chose or
  // no profile is loaded.
  if (menu_player == 1 && p1_profile_status == 1) move_profile_p1_to_p2();
}

}  // namespace

// Draws rows at random until one is unlocked, at most PORTRAIT_DRAWS times, so a table of mostly
// locked characters cannot hold up the menu. After that it settles for row 0, character 30 in the
// normal costume, without testing the lock.
s32 choose_main_menu_portrait() {
  for (s32 draw = 0; draw < PORTRAIT_DRAWS; ++draw) {
    const s32 row = randu0(PORTRAIT_ROWS);
    const u32 character = portrait_list[row].character;
    if (!is_char_locked(s32(character & 0xFFFF), (character & PORTRAIT_ALTERNATE) ? 1 : 0))
      return row;
  }
  return 0;
}

// A lookup without side effects. A mode of play of -1 means that the current one stays, the last
// field tells whether the profile follows the pad, and an unknown target leads to attract mode.
main_menu_choice main_menu_choice_of(s32 target) {
  const s32 same = -1;
  switch (target) {
    case 2:
      return {MODE_OF_PLAY_ADVENTURE, JUMP_ADVENTURE, SERVICE(menu_services, p_tarvel_mode), false};
    case 4:
    case 5: return {same, JUMP_MENUS, p_main_menu, false};
    case 6: return {MODE_OF_PLAY_ARCADE, JUMP_SELECT, SERVICE(menu_services, p_pselect), true};
    case 7: return {MODE_OF_PLAY_VERSUS, JUMP_SELECT, SERVICE(menu_services, p_pselect), true};
    case 8:
      return {MODE_OF_PLAY_BOARD_GAME, JUMP_MENUS, SERVICE(menu_services, p_bg_pselect), true};
    case 9: return {MODE_OF_PLAY_PUZZLE, JUMP_MENUS, SERVICE(menu_services, p_pz_pselect), true};
    case 11: return {MODE_OF_PLAY_PRACTICE, JUMP_SELECT, SERVICE(menu_services, p_pselect), true};
    case 14: return {same, JUMP_MENUS, SERVICE(menu_services, p_controller_config), false};
    case 15: return {same, JUMP_MENUS, SERVICE(menu_services, p_game_options), false};
    case 16: return {same, JUMP_MENUS, SERVICE(menu_services, p_vistry), false};
    case 17: return {same, JUMP_VAULT, SERVICE(menu_services, p_ossary_mode), false};
    case 18: return {same, JUMP_MENUS, SERVICE(menu_services, p_create_profile), false};
    case 19: return {same, JUMP_MENUS, SERVICE(menu_services, p_view_profile), false};
    case 20: return {same, JUMP_MENUS, SERVICE(menu_services, p_delete_profile), false};
    case 21:
    case 22: return {same, JUMP_MENUS, SERVICE(menu_services, p_soundtrack), false};
    case 23: return {same, JUMP_MENUS, SERVICE(menu_services, p_credits_screen), false};
    default: return {same, JUMP_ATTRACT, SERVICE(main_loop_services, p_attract_mode), false};
  }
}

// The mode of play, the profiles and the players are all settled before the jump, because
// gamelogic_jump does not come back within a process's turn.
void main_menu_dispatch(s32 target) {
  const main_menu_choice choice = main_menu_choice_of(target);
  if (choice.mode_of_play >= 0) set_mode_of_play(choice.mode_of_play);
  if (choice.profile_move) profile_follows_the_pad();
  if (target == 2) {
    game_settings.loading_picture[LOADING_PICTURE_ADVENTURE] = 0;
    SERVICE(menu_services, clear_region_buffer)();
    // Adventure is for one player: both are released first, then only the one who chose is
    // assigned.
    for (plyr_info_struct& player : g_game_info.players) unassign_player(&player);
    assign_player(menu_player);
    SERVICE(menu_services, load_tvd_buffer_from_memcard)();
  } else if (target == 9) {
    SERVICE(menu_services, one_player_ladder_init)();
  }
  gamelogic_jump(choice.jump_mode, choice.entry);
}

// After the entry steps each pass looks at the choice first, then the time-out, then the disc
// error, so a choice made on the last tick wins over attract mode. The loop has no exit of its
// own; it ends through a jump.
f32 p_main_menu() {
  enter_main_menu();
  s32 last_press = last_switch_time;
  for (;;) {
    if (target_game_mode != TARGET_GAME_MODE_NONE) {
      pop_game_state();
      push_game_state(GAME_STATE_MAIN_MENU_SCREEN);
      wait_for_screen_close();
      main_menu_dispatch(target_game_mode);
    }
    // Any change of the last press time refills the timer, whichever button it was.
    if (last_switch_time != last_press) {
      last_press = last_switch_time;
      main_menu_timeout_ticks = MAIN_MENU_TIMEOUT;
    }
    // The count is compared before it is lowered: from 3 the passes see 3, 2 and 1, and the third
    // one leaves. While the time-out is off, the first test fails and the count stands still.
    if (do_main_menu_timeout == 1 && main_menu_timeout_ticks-- <= 1) return_to_attract_mode();
    if (disc_error_occurred) {
      broadcast_screen_forge_event(EVENT_DISC_ERROR_SHOWN, 1);
      // Cleared after the broadcast so that one error is announced once and not on every tick.
      disc_error_occurred = 0;
    }
    rvproc_sleep(1);
  }
}

// Returns after each check instead of looping, so the last count lives in the process data and is
// updated through a reference.
f32 p_controller_watcher() {
  if (!apdata) return -1.0f;
  s32& count = reinterpret_cast<watcher_pdata*>(apdata)->count;
  if (const s32 now = get_num_controllers(); now != count) {
    // Stored before the event is fired, so each change is reported a single time.
    count = now;
    fire_screen_forge_event(EVENT_CONTROLLER_COUNT_CHANGED, 0);
  }
  return 1.0f;
}

f32 p_mode_not_built() {
  OSReport("duelforge: the mode chosen on the main menu is not built yet; back to the menu\n");
  gamelogic_jump(JUMP_MENUS, p_main_menu);
  return -1.0f;
}

// ---- Game variables
// ------------------------------------------------------------------------------

void set_menu_mode(s32 mode) {
  // Values above 3 are ignored and keep the previous mode; negative ones are accepted.
  if (mode <= 3) menu_mode_net = mode;
}

// Falls back to entry 2 of string bank 1 when no profile is loaded; player 2 uses entry 3.
const char* get_p1_player_name() {
  return p1_profile_status == 1 ? p1_profile_common : get_string_by_id(0x10002);
}

const char* get_p2_player_name() {
  return p2_profile_status == 1 ? p2_profile_common : get_string_by_id(0x10003);
}

namespace {

const char* player_name(s32 player) {
  return player == 0 ? get_p1_player_name() : get_p2_player_name();
}

const char* online_account_text(s32 which) {
  return which == 0 ? "NEWACCOUNTNAME" : "NEWACCOUNTPASSWORD";
}

// One portrait is offered because the choice was already made when enter_main_menu loaded its
// section, so variable 9100 has a single portrait to draw from.
s32 get_num_modeselect_portraits() { return 1; }

void get_modeselect_portrait_list(GMTextureInfo_t* info) {
  if (!info || info->count < 1 || !info->textures) return;
  // The texture name is fixed, so the section loaded into the menu slot decides which character
  // appears. Image and alpha go into matching places of the two halves.
  info->textures[0] = load_named_tga_from_slot(MENU_ART_SLOT, "MSEL_PORTRAIT");
  gm_second_textures(info)[0] = load_named_alpha_texture_from_slot(MENU_ART_SLOT, "MSEL_PORTRAIT");
}

}  // namespace

// Connects these functions to the tables through which other modules call them.
void menus_install() {
  gamelogic_services.p_main_menu = p_main_menu;
  gamevar_services.get_num_modeselect_portraits = get_num_modeselect_portraits;
  gamevar_services.get_modeselect_portrait_list = get_modeselect_portrait_list;
  gamevar_services.get_player_name = player_name;
  gamevar_services.get_screens_online_options_text = online_account_text;
  // The option screens.
  gamevar_services.get_brightness_value = get_brightness_value;
  gamevar_services.get_contrast_value = get_contrast_value;
  gamevar_services.get_gamma_value = get_gamma_value;
  gamevar_services.get_color_red_value = get_color_red_value;
  gamevar_services.get_color_green_value = get_color_green_value;
  gamevar_services.get_color_blue_value = get_color_blue_value;
  gamevar_services.adjust_brightness = adjust_brightness;
  gamevar_services.controller_get_texture_index_for_button =
      controller_get_texture_index_for_button;
  gamevar_services.controller_get_player_last_button = controller_get_player_last_button;
  gamevar_services.cconfig_set_current_cell = cconfig_set_current_cell;
  gamevar_services.controller_setup_save_to_profile = controller_setup_save_to_profile;
  gamevar_services.controller_setup_p1_state = controller_setup_p1_state;
  gamevar_services.controller_setup_p2_state = controller_setup_p2_state;
  gamevar_services.get_current_soundtrack = get_current_soundtrack;
  gamevar_services.set_current_soundtrack = set_current_soundtrack;
  gamevar_services.get_soundtrack_text = get_soundtrack_text;
  screen_client_services.reset_video_defaults = reset_video_defaults;
  screen_client_services.adjust_screen_reset = adjust_screen_reset;
  screen_client_services.adjust_screen_position = adjust_screen_position;
  screen_client_services.play_current_soundtrack = play_current_soundtrack;
}
