// disc_error_wiring.cpp -- the disc-error screen joined to the game at start-up: its neighbours
// (sound, rumble, the player's language, the art flag, the game font's drawing) and its callback
// on the disc drive; and the fight runtime's rumble stops it calls, until the controllers' code
// exists.

#include "audio/game/game_sound.h"
#include "fight/standin/standin.h"
#include "kernel/discerr/disc_error.h"
#include "kernel/proc/rv_proc.h"
#include "platform/sdl/pad.h"
#include "scene/render/render.h"

namespace {
constexpr s32 PID_RUMBLE = 0x2064;
constexpr s32 PAD_PORTS = 4;
}  // namespace

void turn_rumble_off(s32 port) { PADControlMotor(port, PAD_MOTOR_STOP); }

void turn_all_rumble_motors_off() {
  if (find_rvproc_pid(PID_RUMBLE)) destroy_rvprocs_pid(PID_RUMBLE);
  for (s32 port = 0; port < PAD_PORTS; ++port) turn_rumble_off(port);
}

void install_disc_error_screen() {
  disc_error_neighbours& d = disc_error_services;
  d.pause_all_game_sounds = pause_all_game_sounds;
  d.unpause_all_game_sounds = unpause_all_game_sounds;
  d.turn_all_rumble_motors_off = turn_all_rumble_motors_off;
  d.get_language_setting = get_language_setting;
  d.gameart_is_loaded = &gameart_is_loaded;
  d.draw_text_with_game_font = draw_text_with_game_font;
  disc_error_init();
}
