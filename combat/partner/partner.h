// partner.h -- the partner pair's moves in which the partner waiting behind shows up on the
// partner object for a moment: the round-start intro, the partner projectile, the double charge,
// the two victory entrances, the switch of the style-change button with its watchdog, the switch
// from behind and the exit walk. Each runs in the player's partner process, so the fighter's own
// process goes on meanwhile.
#pragma once

#include "fight/fighter/fighter.h"

constexpr s32 PRIORITY_PARTNER = 8;
constexpr s32 PARTNER_WATCHDOG_TICKS = 300;
// The fighter's side of the switch: its function of the reactions script.
constexpr s32 PARTNER_SWITCH_FUNCTION = 123;

// The data of a partner process: the fighter record first, as the style-change button makes it.
struct partner_pdata {
  rvhdr hdr;
  addr32<rvpdata_plyr> record;
  u32 unused[2];
};

// Starts `body` in a new partner process of the record's player (pid 0xC028 + player number),
// after ending the partner move of that player that runs. Null when it cannot be made.
rvproc* start_partner_move(rvpdata_plyr* record, rvproc_entry* body);
// The round's start: the intro for each player's record with a partner present.
void sidekick_intro_check();
// Script commands of the current fighter.
void umbrelhazeth_sidekick_projectile();
void umbrelhazeth_sidekick_double_charge();
void hazeth_victory_entrance();
void umbrel_victory_entrance();
// The partner-projectile request bit of the current fighter, cleared.
s32 umbrelhazeth_fire_projectile_request();
// n times: the fighter's animation one frame on, facing the opponent at once.
void sidekick_switch_style_swap(s32 n);
// The computer's switch: p_plyr_sidekick_switch in the record's partner process.
void advance_sidekick_with_moveset(rvpdata_plyr* record);
// In the fighter's process: the partner steps in 2.0 beyond the opponent and the fighter steps
// out walking; returns 1.
s32 advance_my_sidekick_from_behind_with_moveset();

f32 p_plyr_sidekick_intro();
f32 p_plyr_sidekick_projectile();
f32 p_plyr_sidekick_charge();
f32 p_plyr_hazeth_entrance();
f32 p_plyr_umbrel_entrance();
f32 p_plyr_sidekick_switch();
f32 p_sidekick_exit_now();
f32 p_sidekick_watchdog_launcher();

// The horizontal unit vector from the opponent's object to the fighter object (0 when they stand
// on one point).
RVVECTOR partner_u(const rvobj* fighter, const rvobj* opponent);

// Fills the partner's entries: the round loop's intro check, the style-change button's switch,
// and the script commands.
void partner_install();
