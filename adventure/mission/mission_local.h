// mission_local.h -- what the mission module's sources share: the fight queries they read through
// one table (tests replace its entries with a fake fight), the HUD redraws, the live-round test.
#pragma once

#include "adventure/mission/mission.h"

struct rvpdata_plyr;
struct rvpdata_anim;

// The fight runtime as the rules read it.
struct mission_fight_calls {
  s32 (*airborne)(s32 player);         // the player's fighter is in the air
  bool (*become_fighter)(s32 player);  // the running process takes that fighter's context
  void (*reset_fight)(s32 full);       // the fight reset between rounds
  s32 (*right_of_other)(s32 player);   // the fighter stands to the right of the other
  void (*redraw_medals)();             // the round-win medals drawn again from the round wins
  void (*win_effect)();                // the round's result shown (blocks the fight process)
};
extern mission_fight_calls mission_fight;

// The mission HUD's redraws (the move message and the progress counter).
struct mission_hud_calls {
  void (*draw_counter)();
  void (*draw_move_message)();
  void (*round_won_sign)();                  // the round-won sign, shown and gone again
  void (*award_panel)(s32 shown, s32 type);  // the award's panel, shown and gone again
};
extern mission_hud_calls mission_hud;

// Sleeps when the running process can (one with a stack); elsewhere the wait is skipped.
void drone_sleep(f32 ticks);
// Player 0's or 1's fighter process, or null.
rvproc* fighter_process(s32 player);

// The round-live flag of the fight runtime.
bool round_is_live();
// Player 0's or 1's fighter record; null for other numbers or without one.
rvpdata_plyr* fighter_of(s32 player);

// The hero animation's data while the hero's script process runs.
extern rvpdata_anim* current_anim_pdata;

// A function of the mission script run for its answer (the result register); tests replace it.
extern s32 (*mission_script_query)(s32 fn);

// The record's parts that the flow's hooks decide with (tests call them without the processes).
mission_state_t* trial_game_init_record();
s32 mission_load_script(mission_state_t* m);
// The region's fight bundle (made current) and its mission dialog bank.
void trial_load_region_fight_files();
void trial_round_init_rules();

// The round's transforms: the hero's script process into the fighter (round start) and the
// fighter's process back into the hero (a passed mission), each waited for; hero transformed = 1.
void mission_transform_into_player(mission_state_t* m);
void mission_transform_into_monk(mission_state_t* m);
// Places a loaded hero model (its animation process) for the mission and starts its script process.
void trial_place_monk(mission_state_t* m, rvproc* anim_proc);
