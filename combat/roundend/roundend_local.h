// roundend_local.h -- what the get-ups, the landing, the round end and the round-end moves share.
#pragma once

#include "combat/roundend/roundend.h"
#include "fight/game/game_info.h"

// True while the running process is player 1's fighter process (pid 0x1001).
inline bool running_p1() { return aproc && aproc->pid == PID_PLYR_PROC; }
// My player-info record (as running_p1 says) and his.
inline plyr_info_struct& my_info() { return g_game_info.players[running_p1() ? 0 : 1]; }
inline plyr_info_struct& his_info() { return g_game_info.players[running_p1() ? 1 : 0]; }
inline bool i_am_dead() { return my_info().life == 0.0f; }
inline bool match_decided() { return (g_game_info.flags[1] & GI1_MATCH_DECIDED) != 0; }
inline bool round_is_over() { return (g_game_info.flags[0] & GI0_ROUND_OVER) != 0; }
// Sleeps the running fighter process `ticks` where it stands.
inline void sleep_ticks(s32 ticks) { rvproc_sleep(f32(ticks)); }
// Continues the running process in `entry`.
[[noreturn]] inline void continue_in(rvproc_entry* entry) { jump_sleep(entry, 0.0f); }
// Shared animation i.
inline anim_script* shared(s32 i) { return shared_ani[i].get(); }
// The record's own character animation i (id 400 + i), or null.
inline anim_script* char_anim(const rvpdata_plyr* record, s32 i) {
  return record ? record->anims[i].get() : nullptr;
}
// The stance return, then speed 1.0 (the return sets it; said again where the moves say it).
void stance_return(f32 rate);
// The computer opponent's loop for a computer-controlled fighter, else j_exit.
[[noreturn]] void exit_to_fight();
