// snd_local.h -- what the sound module's files share: the bank rows of each family, reading the
// neighbours' services, and playing one row of the sound table.
#pragma once

#include "audio/game/game_sound.h"
#include "kernel/proc/rv_services.h"

// ---- Bank rows by family -------------------------------------------------------------------
constexpr s32 SB_FRONT_END = 1;
constexpr s32 SB_FRONT_END_MUSIC = 2;
constexpr s32 SB_LADDER_MUSIC = 3;
constexpr s32 SB_VAULT = 5;
constexpr s32 SB_FINISHER_MUSIC = 8;
constexpr s32 SB_ENDING_MUSIC = 9;
constexpr s32 SB_FIRST_ARENA = 10;  // 23 arena banks
constexpr s32 SB_ARENAS = 23;
constexpr s32 SB_FIRST_CHARACTER = 33;  // 28 character banks
constexpr s32 SB_CHARACTERS = 28;
constexpr s32 SB_BOARD = 90;
constexpr s32 SB_BOARD_MUSIC = 91;
constexpr s32 SB_BOARD_TRANSITIONS = 92;
constexpr s32 SB_ADV_INTRO = 93;
constexpr s32 SB_ADV_MAP = 94;
constexpr s32 SB_FIRST_ADV_REGION = 95;         // 8 region maps
constexpr s32 SB_FIRST_ADV_REGION_VOICE = 103;  // 8 region voice banks
constexpr s32 SB_ADV_REGIONS = 8;
constexpr s32 SB_ADV_MISSION = 111;
constexpr s32 SB_ADV_MISSION_VOICE = 112;
constexpr s32 SB_FIRST_PUZZLE_SUPER = 115;  // 12 super-move banks
constexpr s32 SB_PUZZLE_SUPERS = 12;
constexpr s32 SB_FIRST_PUZZLE_FIGHTER = 127;  // 2
constexpr s32 SB_PUZZLE_FINISHERS = 7;

// The voice bank of a voice group: rows 65 to 87 hold groups 0 to 22, row 88 group 24 and
// row 89 group 23.
constexpr s32 voice_bank_row(s32 group) {
  return group == 23 ? 89 : group == 24 ? 88 : SB_FIRST_VOICES + group;
}

// ---- Neighbours ------------------------------------------------------------------------------
inline bool snd_puzzle_mode() { return rv_mode_of_play() == MODE_OF_PLAY_PUZZLE; }
inline rvhdr* snd_player_fighter(s32 player) {
  return SERVICE(snd_services, player_fighter)(player);
}

// ---- Playing -----------------------------------------------------------------------------------
inline f32 snd_clamp(f32 v, f32 lo, f32 hi) { return v < lo ? lo : v > hi ? hi : v; }
inline bool snd_valid_id(s32 id) { return id >= 0 && id < SND_TABLE_ROWS; }

// Stops the sound if it still plays, and clears the handle.
inline void snd_stop_and_forget(hsl_sound_handle* handle) {
  snd_stop(*handle);
  *handle = 0;
}

// Plays row id at the caller's volume through the plain play call.
hsl_sound_handle snd_play_row(s32 id, f32 volume);
// The same with pan (clamped to -2..2) and pitch (clamped to 0.5..1.5).
hsl_sound_handle snd_play_row_pan_pitch(s32 id, f32 pan, f32 volume, f32 pitch);
// Plays the row of a request that snd_calculate_volume accepted, from its bank at its volume,
// with pan and pitch clamped as above.
hsl_sound_handle snd_play_computed(const snd_volume_request& request, f32 pan, f32 pitch);
