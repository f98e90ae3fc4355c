// pause_menu.cpp -- the pause menu: who may open it with START, its process that runs while the
// game is frozen, the screen and art slot it opens, and what each exit does.

#include "audio/game/game_sound.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "frontend/client/client.h"
#include "frontend/menus/menus.h"
#include "frontend/pause/pause.h"
#include "kernel/proc/rv_services.h"
#include "platform/os.h"
#include "puzzle/puzzle.h"
#include "scene/display/display.h"

SERVICE_TABLE_DEFINE(pause_services, PAUSE_SERVICES, frontend_pause);

namespace {

bool controllers_are_off() { return (g_game_info.flags[1] & GI1_CONTROLLERS_OFF) != 0; }

// The running pause menu's data, for the pad scan's controllers-off updates.
pause_menu_pdata* running_pause_menu() {
  rvproc* process = find_rvproc_pid(PID_PAUSE_MENU);
  return process ? reinterpret_cast<pause_menu_pdata*>(pdata_of_proc(process)) : nullptr;
}

void set_pause_menu_controllers_off(s32 off) {
  if (pause_menu_pdata* d = running_pause_menu()) d->controllers_off = off;
}

}  // namespace

const char* get_pause_menu_name() {
  return rv_mode_of_play() == MODE_OF_PLAY_ADVENTURE ? ADVENTURE_PAUSE_SCREEN : PAUSE_MENU_SCREEN;
}

bool pause_menu_may_open(const plyr_info_struct* presser) {
  if (!presser || presser->control_state != PLYR_CONTROL_HUMAN) return false;
  if (find_rvproc_pid(SCREEN_TICK_PID) || find_rvproc_pid(PID_PAUSE_MENU)) return false;
  if (rv_mode_of_play() == MODE_OF_PLAY_PUZZLE &&
      (display_off != 0 || (g_game_info.flags[0] & GI0_LOADING)))
    return false;
  return true;
}

s32 open_pause_menu(s32 port) {
  // A scheme without a pause slot would load the screen's art over slot 0: no pause menu there.
  if (get_pause_menu_ssh() == 0) {
    OSReport("duelforge: no pause menu in section memory scheme %d\n",
             int(get_current_section_memory_scheme()));
    return 0;
  }
  // The controllers come on before the menu's process exists: turning them on updates a running
  // menu's copy of the bit, which would lose the state the game paused in.
  const s32 controllers_off = controllers_are_off() ? 1 : 0;
  turn_controllers_on();
  rvhdr* data = nullptr;
  rvproc* process = _create_rvproc_generic_bigstack(PID_PAUSE_MENU, PAUSE_MENU_PRIORITY,
                                                    p_pause_menu, sizeof(pause_menu_pdata), &data);
  if (!process) {
    if (controllers_off) turn_controllers_off();
    return 0;
  }
  process->flags |= RVPROC_RUN_PAUSED;
  auto* d = reinterpret_cast<pause_menu_pdata*>(data);
  d->port = port;
  d->controllers_off = controllers_off;
  pause_procs(1);
  return 1;
}

f32 p_pause_menu_switch() {
  const plyr_info_struct* presser = switch_pdata ? switch_pdata->owner.get() : nullptr;
  if (pause_menu_may_open(presser)) open_pause_menu(presser->port);
  return -1.0f;
}

pause_menu_exit pause_menu_exit_of(s32 target) {
  switch (target) {
    case 2: return {JUMP_ADVENTURE, SERVICE(menu_services, p_tarvel_mode)};
    case 5: return {JUMP_MENUS, p_main_menu};
    case 6:
    case 7:
    case 8:
    case 9:
    case 11: {
      // The select screens the main menu starts for the same choice.
      const main_menu_choice choice = main_menu_choice_of(target);
      return {choice.jump_mode, choice.entry};
    }
    default: return {0, nullptr};
  }
}

f32 p_pause_menu() {
  auto* d = reinterpret_cast<pause_menu_pdata*>(apdata);
  if (!d) return -1.0f;
  const s32 port = d->port;
  eat_switch_edge(port, ROW_START);
  g_game_info.flags[2] |= GI2_PAUSE_MENU;
  if (port >= 0 && port < PORT_COUNT) {
    if (const plyr_info_struct* owner = g_game_info.ports[port].owner.get())
      pause_player = owner->plyr_num;
  }
  set_default_switch_maps();

  load_screen(get_pause_menu_name(), get_pause_menu_ssh(), nullptr, 0);
  pause_all_game_sounds();
  while (find_rvproc_pid(SCREEN_TICK_PID)) {
    pause_procs(1);
    rvproc_sleep(1.0f);
  }

  g_game_info.flags[2] &= u8(~GI2_PAUSE_MENU);
  const s32 target = target_game_mode;
  const pause_menu_exit exit = pause_menu_exit_of(target);
  if (target == 5) {
    pop_game_state();
    push_game_state(GAME_STATE_MENUS);
  }

  flush_controller_switch_buffers();
  eat_switch_edge(port, ROW_START);
  rvproc_sleep(1.0f);
  pause_procs(0);
  unpause_all_game_sounds();

  if (exit.entry) {
    if (target != 2 && game_save_loop_count != 0) ck_do_profile_save();
    if (__mini_game_display_ctrl) xfer_puzzle_exit(1);
    gamelogic_jump(exit.jump_mode, exit.entry);
    return -1.0f;
  }
  if (d->controllers_off) turn_controllers_off();
  set_game_switch_maps();
  return -1.0f;
}

void pause_install() {
  pads_services.p_pause_menu_switch = p_pause_menu_switch;
  pads_services.set_pause_menu_controllers_off = set_pause_menu_controllers_off;
  gamelogic_services.get_pause_menu_ssh = get_pause_menu_ssh;
  gamelogic_services.get_pause_menu_name = get_pause_menu_name;
  screen_client_services.start_movelist = start_movelist;
  screen_client_services.movelist_change_style = movelist_change_style;
  screen_client_services.movelist_change_move = movelist_change_move;
  gamevar_services.movelist_get_counter = movelist_get_counter;
  gamevar_services.movelist_get_character_name = movelist_get_character_name;
  // The move list's strings (matrix 101) before whatever answered the other matrices.
  static s32 (*others)(s32, char***, s32&) = nullptr;
  others = gamevar_services.fill_string_matrix;
  gamevar_services.fill_string_matrix = [](s32 id, char*** rows, s32& columns) -> s32 {
    if (id == 101) return get_movelist_strings(rows, columns);
    return others ? others(id, rows, columns) : (*rows = nullptr, 0);
  };
}
