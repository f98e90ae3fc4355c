// option_screens.cpp -- the processes of the screens the main menu opens for the options: the game
// options (with the version text on a held button pair), the controller configuration and the
// soundtrack player; and the variables they answer through the bank's shared entries.

#include <cstring>

#include "audio/game/game_sound.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "frontend/menus/menus.h"
#include "kernel/proc/rv_pdata.h"
#include "particles/twod/pfx2d.h"
#include "saves/card/memcard.h"
#include "scene/art/art.h"
#include "scene/twod/twod.h"

const char rvy_version_string[] = "0.142_gc";

namespace {

[[noreturn]] void back_to_main_menu() {
  gamelogic_jump(JUMP_MENUS, p_main_menu);
  rvproc_die();  // gamelogic_jump does not return from a process's turn
}

void open_options_screen(const char* path, rvhdr* data) {
  preload_screen_data(path, MENU_ART_SLOT);
  load_screen(path, MENU_ART_SLOT, data, 0);
}

// The version code's data: frames the button pair has been held.
struct version_code_pdata {
  rvhdr hdr;
  s32 frames;
};

// The soundtrack player's data; its state is the open player's while it lives.
struct soundtrack_pdata {
  rvhdr hdr;
  soundtrack_state state;
};

void vdestroy_soundtrack_pdata(rvhdr* data) {
  if (soundtrack_current == &reinterpret_cast<soundtrack_pdata*>(data)->state)
    soundtrack_current = nullptr;
  data->instance = 0;
  rvhdr_memfree(data);
}

const rv_vtbl vtbl_soundtrack_pdata = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial,
                                       vdestroy_soundtrack_pdata};

// The options screen's sound, held in data linked to its process: a process ended from outside
// (a jump elsewhere) stops the sound with its data.
struct options_voice_pdata {
  rvhdr hdr;
  hsl_sound_handle voice;
};

void vdestroy_options_voice_pdata(rvhdr* data) {
  snd_stop(reinterpret_cast<options_voice_pdata*>(data)->voice);
  data->instance = 0;
  rvhdr_memfree(data);
}

const rv_vtbl vtbl_options_voice_pdata = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial,
                                          vdestroy_options_voice_pdata};

// A new press of a default row on a connected port. The configuration screen has no players
// bound to the ports, so the port is read as it stands.
bool config_press(s32 port, s32 row) {
  const port_info_struct& p = g_game_info.ports[port];
  const u32 bit = default_switch_map.rows[row].switch_bit;
  return (p.flags & PORT_CONNECTED) && bit && (p.pressed & bit) == bit;
}

const char* const button_texture_names[CCONFIG_BUTTONS] = {
    "GC_A_BTN", "GC_X_BTN", "GC_B_BTN", "GC_Y_BTN", "GC_R_BTN", "GC_Z_BTN", "GC_L_BTN"};

}  // namespace

// ---- The game options ---------------------------------------------------------------------------

f32 p_game_options() {
  game_options_begin();
  open_options_screen(OPTIONS_SCREEN, nullptr);
  SERVICE(menu_services, turn_camera_on)();
  turn_controllers_on();
  push_game_state(GAME_STATE_MENUS);
  set_button_repeat_time(OPTIONS_REPEAT_TIME);
  rvhdr* data = nullptr;
  if (_create_rvproc_generic_nostack(PID_VERSION_CODE, VERSION_CODE_PRIORITY, p_version_code,
                                     sizeof(version_code_pdata), &data))
    reinterpret_cast<version_code_pdata*>(data)->frames = 0;
  auto* sound = reinterpret_cast<options_voice_pdata*>(
      get_rvhdr(&vtbl_options_voice_pdata, sizeof(options_voice_pdata)));
  const hsl_sound_handle voice = snd_req(OPTIONS_SOUND);
  if (sound) {
    sound->voice = 0;
    if (rv_insert(&sound->hdr, &aproc->data_list))
      sound->voice = voice;
    else
      rvhdr_destroy(&sound->hdr);
  }
  wait_for_screen_close();
  pop_game_state();
  game_options_end(get_gameoption_exitwithsave());
  turn_controllers_off();
  set_default_button_repeat_time();
  snd_stop(voice);  // a handle names its own sound only: stopping it again later does nothing
  back_to_main_menu();
}

f32 p_version_code() {
  auto* d = reinterpret_cast<version_code_pdata*>(apdata);
  if (!d) return -1.0f;
  if (check_switch(0, ROW_RLT) && check_switch(0, ROW_L1)) {
    if (d->frames < VERSION_CODE_FRAMES) ++d->frames;
    if (d->frames == VERSION_CODE_FRAMES && !version_text_shown()) {
      const s32 x = VERSION_TEXT_X + (screen_width - 640) / 2;
      load_font(0);
      if (rvpdata_string_obj* text =
              string_left_xy(PID_VERSION_CODE, 0, rvy_version_string, x, VERSION_TEXT_Y, 0))
        text->flags |= STRING_OBJ_SHOW_SUPPRESSED;
    }
  } else {
    d->frames = 0;
  }
  return 1.0f;
}

bool version_text_shown() {
  for (rvptr* node = first_rvptr(&screen_obj_list); node; node = next_rvptr(node)) {
    const rvhdr* entry = node->target.get();
    if (entry && entry->vtbl.get() == &vtbl_rvpdata_string_obj &&
        reinterpret_cast<const rvpdata_string_obj*>(entry)->id == PID_VERSION_CODE)
      return true;
  }
  return false;
}

// ---- The controller configuration ---------------------------------------------------------------

void cconfig_poll_presses() {
  for (s32 player = 0; player < 2; ++player) {
    if (cconfig_control_state[player] != 1) continue;
    for (s32 i = 0; i < CCONFIG_BUTTONS; ++i) {
      if (!config_press(player, button_checklist[i])) continue;
      cconfig_state[player].last_button = i + 1;
      cconfig_assign_button(player, button_checklist[i]);
      break;
    }
  }
}

void cconfig_leave() {
  for (s32 player = 0; player < 2; ++player)
    if (cconfig_state[player].save_on_exit) save_profile(player, 1);
  for (s32 port = 0; port < 2; ++port) g_game_info.ports[port].map = &default_switch_map;
}

f32 p_controller_config() {
  for (plyr_info_struct& player : g_game_info.players) unassign_player(&player);
  if (menu_player == 1 && p1_profile_status == 1) move_profile_p1_to_p2();
  cconfig_reset();
  // The players' maps and cells are set before the screen opens: the screen's actions run as it
  // opens, and the cell its lit row chooses must stand.
  for (s32 player = 0; player < 2; ++player) {
    init_temp_switch_map(player, 1);
    cconfig_state[player].last_button = 1;
    cconfig_state[player].current_cell = 1;
  }
  open_options_screen(CONTROLLER_CONFIG_SCREEN, nullptr);
  SERVICE(menu_services, turn_camera_on)();
  turn_controllers_on();
  push_game_state(GAME_STATE_CONTROLLER_CONFIG);
  target_game_mode = TARGET_GAME_MODE_NONE;
  while (target_game_mode == TARGET_GAME_MODE_NONE) {
    cconfig_poll_presses();
    rvproc_sleep(1.0f);
  }
  wait_for_screen_close();
  cconfig_leave();
  back_to_main_menu();
}

s32 cconfig_get_button_textures(GMTextureInfo_t* info) {
  if (!info || !info->textures) return 0;
  s32 n = 0;
  for (; n < CCONFIG_BUTTONS && n < info->count; ++n)
    info->textures[n] = load_named_tga_from_slot(MENU_ART_SLOT, button_texture_names[n]);
  return n;
}

// ---- The soundtrack player ----------------------------------------------------------------------

f32 p_soundtrack() {
  auto* d = reinterpret_cast<soundtrack_pdata*>(
      get_rvhdr(&vtbl_soundtrack_pdata, sizeof(soundtrack_pdata)));
  if (!d || !rv_insert(&d->hdr, &aproc->data_list)) {
    if (d) rvhdr_destroy(&d->hdr);
    back_to_main_menu();
  }
  std::memset(&d->state, 0, sizeof d->state);
  setup_sound_banks(SOUNDTRACK_BANK_SET);
  wait_for_sound_banks_to_load();
  soundtrack_build(&d->state, gp_data.music);
  soundtrack_current = &d->state;
  push_game_state(GAME_STATE_MENUS);
  open_options_screen(SOUNDTRACK_SCREEN, &d->hdr);
  SERVICE(menu_services, turn_camera_on)();
  turn_controllers_on();
  wait_for_screen_close();
  back_to_main_menu();
}

// ---- Their variables ----------------------------------------------------------------------------

void option_screens_install() {
  menu_services.p_game_options = p_game_options;
  menu_services.p_controller_config = p_controller_config;
  menu_services.p_soundtrack = p_soundtrack;
  // The bank's shared entries: the ids of these screens here, the others to whoever answered
  // them before.
  static s32 (*other_matrices)(s32, char***, s32&) = nullptr;
  static s32 (*other_counts)(s32) = nullptr;
  static void (*other_collections)(s32, GMTextureInfo_t*) = nullptr;
  other_matrices = gamevar_services.fill_string_matrix;
  other_counts = gamevar_services.texture_collection_count;
  other_collections = gamevar_services.fill_texture_collection;
  gamevar_services.fill_string_matrix = [](s32 id, char*** rows, s32& columns) -> s32 {
    if (id == 8178) return get_soundtrack_title_list(rows, columns);
    if (other_matrices) return other_matrices(id, rows, columns);
    *rows = nullptr;
    return 0;
  };
  gamevar_services.texture_collection_count = [](s32 id) -> s32 {
    if (id == 8159) return CCONFIG_BUTTONS;
    return other_counts ? other_counts(id) : 0;
  };
  gamevar_services.fill_texture_collection = [](s32 id, GMTextureInfo_t* info) {
    if (id == 8159)
      cconfig_get_button_textures(info);
    else if (other_collections)
      other_collections(id, info);
  };
  // The rumble state the configuration screen shows is the one kept for the profile.
  gamevar_services.get_controller_vibration_string = [](s32 player) -> const char* {
    if (player == 0 || player == 1)
      cconfig_shown_rumble[player] = player == 0 ? p1_rumble_on : p2_rumble_on;
    return get_controller_vibration_string(player);
  };
}
