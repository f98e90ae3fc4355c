// neighbours_local.h -- the sample stage's answers in the place of the arena and the fighter
// records, which neighbours_install puts into the tables.
#pragma once

#include "fight/game/game_info.h"
#include "fight/neighbours/neighbours.h"
#include "fight/round/round.h"

void sample_stage_delete_player(s32 player);
u32 sample_stage_bgnd_flags();  // the stage's arena-row flags while it is loaded, else 0
const bgnd_sound_row* sample_stage_arena_row();
bool sample_stage_render_player(s32 index, render_player* out);
shadow_block* sample_stage_shadow_block(rvpdata_plyr* record);
s32 sample_stage_player_index(rvpdata_plyr* record);
s32 sample_stage_character(rvpdata_plyr* record);
void sample_stage_limb_player(plyr_info_struct* info, limb_player* out);
void sample_stage_limb_fighter(rvpdata_plyr* record, limb_fighter* out);
const char_sound_banks* sample_stage_character_banks(s32 player);

// The stage's intro camera while it is loaded (else null), and its camera set-up: the first frame
// held half a second, a whoosh as the camera sweeps in and a hold as it slows.
anim_script* sample_stage_intro_camera();
void sample_stage_camera_setup();

// In the fight's loading: the stage as the arena (any arena index; a stage that cannot be read ends
// the program with status 1), with the sample fighters that the stage was configured with.
s32 sample_stage_load_background(s32 arena);
// The stage's start rows for the round loop, and the fighters made and lit by the stage's lights.
round_start_row* sample_stage_start_row(s32 player);
void sample_stage_start_plyrs();

// The sample players: character 0 for player 1 against character 2 for player 2; the first
// `humans` of them play on ports 0 and 1, the others are the computer's.
void standin_set_up_players(s32 humans);
// At power-on, the mode --mode names, started as its select screen would start it (never
// returns); nothing without --mode, or once it was taken. An unknown name ends the program with
// status 2 and a line naming the modes there are.
void standin_start_mode();
