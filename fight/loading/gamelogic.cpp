// gamelogic.cpp -- the fight's top-level process: the load screen up, the fight's art, fonts,
// arena, sound banks and fighters loaded in order, the fight initialised, then the round loop.

#include "audio/game/game_sound.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/util/util.h"
#include "frontend/client/client.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/host.h"
#include "platform/os.h"
#include "scene/glue/gcutils.h"
#include "scene/render/render.h"
#include "scene/twod/twod.h"

SERVICE_TABLE_DEFINE(gamelogic_services, GAMELOGIC_SERVICES, fight_loading);

s32 force_bgnd_num = -1;
s32 round_winner = -1;

namespace {

// The fonts a fight draws with, in the order they are loaded.
constexpr s32 FIGHT_FONTS[] = {5, 4, 0, 1, 3, 17, 20, 29, 31};
constexpr s32 SOUND_BANKS_ARENA = 14, SOUND_BANKS_IN_GAME = 2;
constexpr f32 TICKS_BEFORE_FIRST_PASS = 6, FIRST_PASS_TICKS = 3;

bool valid_arena(s32 arena) { return arena >= 0 && arena < ARENA_COUNT; }

bool one_human() {
  s32 humans = 0;
  for (const plyr_info_struct& info : g_game_info.players)
    humans += info.control_state == PLYR_CONTROL_HUMAN;
  return humans == 1;
}

[[noreturn]] void to_main_menu(const char* why) {
  OSReport("duelforge: %s; the game goes to the main menu\n", why);
  gamelogic_jump(JUMP_MENUS, SERVICE(gamelogic_services, p_main_menu));
  rvproc_die();  // never reached from a process's turn: the jump ends it
}

// The arena of this fight: a forced one first (taken once), else the one chosen, else in an
// arcade fight of one human the ladder's; -1 for none.
s32 choose_arena() {
  s32& arena = g_game_info.bgnd.bgnd_row;
  if (valid_arena(force_bgnd_num)) arena = force_bgnd_num;
  force_bgnd_num = -1;
  if (!valid_arena(arena) && rv_mode_of_play() == MODE_OF_PLAY_ARCADE && one_human())
    arena = SERVICE(gamelogic_services, ladder_get_current_bgnd)();
  return valid_arena(arena) ? arena : -1;
}

void preload_pause_menu() {
  const char* name = SERVICE(gamelogic_services, get_pause_menu_name)();
  const s32 slot = SERVICE(gamelogic_services, get_pause_menu_ssh)();
  if (!name || slot < 0) return;
  unload_section_slot(slot);
  preload_screen_data(name, slot);
}

}  // namespace

f32 p_gamelogic() {
  SERVICE(main_loop_services, turn_controllers_off)();
  const s64 start_msec = debug_get_msec_timer();
  g_game_info.flags[0] &= u8(~GI0_ROUND_SET_UP);
  g_game_info.flags[1] &= u8(~GI1_MATCH_DECIDED);
  f_endstrike_was_done = 0;
  round_winner = 0;

  const s32 mode = rv_mode_of_play();
  set_section_memory_scheme(mode == MODE_OF_PLAY_BOARD_GAME_FIGHT ? SMM_RV_CHESS_FIGHT
                                                                  : SMM_FIGHTING);
  const bool demo = (g_game_info.flags[4] & GI4_ATTRACT_DEMO) != 0;
  if (demo) {
    proc_create(SERVICE(gamelogic_services, p_demo_fight_timer), PID_DEMO_FIGHT_TIMER);
    push_game_state(GAME_STATE_ATTRACT);
  } else {
    push_game_state(GAME_STATE_FIGHT);
  }

  start_load_screen(LOAD_SCREEN_SLOT);
  rvproc_sleep(1.0f);  // the screen draws once before loading begins
  SERVICE(gamelogic_services, turn_camera_on)();

  load_ssf(loading_disc.game_art_bundle);
  load_art_section_language(FIGHTING_ART_SLOT, loading_disc.fighting_art);
  for (s32 font : FIGHT_FONTS) load_font(font);
  set_process_as_scriptable(aproc);
  if (mode == MODE_OF_PLAY_ADVENTURE_FIGHT) SERVICE(gamelogic_services, trial_setup_fight)();
  if (mode == MODE_OF_PLAY_BOARD_GAME_FIGHT) SERVICE(gamelogic_services, rv_chess_in_fight_setup)();
  g_game_info.round_number = 1;

  const s32 arena = choose_arena();
  if (arena < 0) to_main_menu("the fight has no arena");
  if (!SERVICE(gamelogic_services, load_background)(arena))
    SERVICE(gamelogic_services, turn_camera_on)();

  setup_sound_banks(SOUND_BANKS_ARENA);
  SERVICE(gamelogic_services, start_plyrs)();
  setup_sound_banks(SOUND_BANKS_IN_GAME);
  wait_for_sound_banks_to_load();
  for (const plyr_info_struct& info : g_game_info.players)
    if (!info.obj) to_main_menu("a fighter of the fight could not be made");

  g_game_info.flags[0] |= GI0_LOADING_FINISHED;  // the load screen closes
  rvproc_sleep(TICKS_BEFORE_FIRST_PASS);
  start_first_pass_render();
  rvproc_sleep(FIRST_PASS_TICKS);
  end_first_pass_render();
  SERVICE(main_loop_services, turn_camera_off)();

  SERVICE(gamelogic_services, game_init)();
  if (!demo) preload_pause_menu();
  if (host_options().verbose)
    OSReport("duelforge: the fight loaded in %lld ms\n",
             static_cast<long long>(debug_get_msec_timer() - start_msec));
  jump_sleep(SERVICE(gamelogic_services, p_game_loop), 0.0f);
}

void loading_install() {
  rv_services.set_force_bgnd_num = [](s32 arena) { force_bgnd_num = arena; };
  gamelogic_services.start_plyrs = start_plyrs;
}
