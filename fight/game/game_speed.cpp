// game_speed.cpp -- the frame counters, the game speed that makes 50 Hz play like 60 Hz, and the
// language the game's texts follow.

#include <cmath>

#include "fight/game/game_info.h"
#include "scene/glue/gcutils.h"

s32 exec_tick_ctr = 0;
s32 game_tick_ctr = 0;
s32 network_pause_procs = 0;
s32 gameart_is_loaded = 0;

f32 game_speed = 1.0f;
f32 inverse_game_speed = 1.0f;
f32 sqrt_game_speed = 1.0f;

namespace {
constexpr f32 PAL_GAME_SPEED = 1.2f;           // 60 ticks of play in 50 frames
constexpr f32 INVERSE_OF_ZERO_SPEED = 1.0e9f;  // what a stopped game's inverse reads
}  // namespace

void reset_game_speed() {
  if (rv_refresh_rate() == 50) {
    game_speed = PAL_GAME_SPEED;
    inverse_game_speed = 1.0f / PAL_GAME_SPEED;
    sqrt_game_speed = std::sqrt(PAL_GAME_SPEED);
  } else {
    game_speed = inverse_game_speed = sqrt_game_speed = 1.0f;
  }
}

void set_game_speed(f32 speed) {
  game_speed = speed;
  if (speed == 0.0f) {
    sqrt_game_speed = 0.0f;
    inverse_game_speed = INVERSE_OF_ZERO_SPEED;
    return;
  }
  inverse_game_speed = 1.0f / speed;
  sqrt_game_speed = speed > 0.0f ? std::sqrt(speed) : 0.0f;
}

f32 get_game_speed() { return game_speed; }
f32 get_inverse_game_speed() { return inverse_game_speed; }

// ---- Language ----------------------------------------------------------------------------------

s32 language_setting = 0;

void initialize_language_settings() { language_setting = get_platform_language_setting(); }

s32 get_language() { return language_setting; }

void set_language(s32 language) {
  if (language >= 0 && language <= 4) language_setting = language;
}

s32 get_language_setting() { return language_setting != 0 ? language_setting : 5; }
