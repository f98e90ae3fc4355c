// neighbours_local.h -- the sample stage's answers in the place of the fighter records, which
// neighbours_install puts into the tables.
#pragma once

#include "fight/game/game_info.h"
#include "fight/neighbours/neighbours.h"
#include "fight/round/round.h"
#include "scene/tracking/tracking.h"

void sample_stage_delete_player(s32 player);
bool sample_stage_render_player(s32 index, render_player* out);
shadow_block* sample_stage_shadow_block(rvpdata_plyr* record);
s32 sample_stage_player_index(rvpdata_plyr* record);
s32 sample_stage_character(rvpdata_plyr* record);
void sample_stage_limb_player(plyr_info_struct* info, limb_player* out);
void sample_stage_limb_fighter(rvpdata_plyr* record, limb_fighter* out);
const char_sound_banks* sample_stage_character_banks(s32 player);
// The weapons whose copies the shadow draws: a sample fighter holds none; a fighter record's come
// from the entry the weapons filled, kept here.
weapon_copy_pair sample_stage_weapon_pair(rvpdata_plyr* record, s32 k);
extern weapon_copy_pair (*standin_real_weapon_pair)(rvpdata_plyr* record, s32 k);

// In the fight's loading, after the arena: the sample arena dressed (an arena that cannot be
// dressed ends the program with status 1), then the fighters made and lit by the fighters' lights.
void sample_stage_start_plyrs();

// The sample players: character 0 for player 1 against character 2 for player 2; the first
// `humans` of them play on ports 0 and 1, the others are the computer's.
void standin_set_up_players(s32 humans);
// The sample fight: the stage alone (the fight makes its fighters) with the sample players, the
// first `humans` of them human; the headless end counts matches from here.
void standin_set_up_sample_fight(s32 humans);
// Without a display, once a match set up by standin_set_up_sample_fight has ended (or the attract
// sequence was restarted since), the program ends with the result on one line.
void end_headless_after_match();
// The screens the headless end goes on to when it does not end.
extern rvproc_entry* standin_real_ladder;
extern rvproc_entry* standin_real_champion;
extern rvproc_entry* standin_real_pselect;
extern rvproc_entry* standin_real_main_menu;
// At power-on, the mode --mode names, started as its select screen would start it (never
// returns); nothing without --mode, or once it was taken. An unknown name ends the program with
// status 2 and a line naming the modes there are.
void standin_start_mode();
