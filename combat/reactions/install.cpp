// install.cpp -- the handlers bound into the reaction table by name, and the entries the effects,
// the clean-up, the floor moves and the handlers answer in their neighbours' tables.

#include "audio/game/game_sound.h"
#include "combat/cmds/cmds.h"
#include "combat/hits/hits.h"
#include "combat/motion/motion.h"
#include "combat/reactions/reactions_local.h"
#include "combat/roundend/roundend.h"
#include "fight/round/round.h"

// Connects the reaction code to the rest of the fight through two routes that reactions_install
// sets up. Handlers in kHandlers are registered under a string name, while other functions are
// stored as pointers in the service tables of the hits, commands, round-end, motion, round and
// sound code. The table defined here runs the other way: its providers are finishers, arenas and
// ai, and nothing below fills it. Most stored functions go in directly, but the two moves that
// take a fighter record pass through move_fighter, which turns a call on a record into a transfer
// of that fighter's process.
SERVICE_TABLE_DEFINE(reactions_services, REACTIONS_SERVICES, combat_reactions);

namespace {

// One row of the name-to-entry list. The name is the key handed to reaction_handler_bind, and the
// entry is the process body bound under it.
struct binding {
  const char* name;
  rvproc_entry* entry;
};

// Each string spells its function's identifier exactly, so renaming a handler means changing both
// halves of its row. A handler declared in the header gets no name binding until it has a row
// here; r_hit_wall, for example, has none and is reached through hits_services instead.
constexpr binding kHandlers[] = {
    {"r_gut3_onbutt", r_gut3_onbutt},
    {"r_gut3_onfeet", r_gut3_onfeet},
    {"r_gut3_onfeet_hard", r_gut3_onfeet_hard},
    {"r_chest2_stumble", r_chest2_stumble},
    {"r_chest2_separate", r_chest2_separate},
    {"r_chest2_stumble_shake", r_chest2_stumble_shake},
    {"r_face3_onback", r_face3_onback},
    {"r_head3_onback", r_head3_onback},
    {"r_feet3_swept_out", r_feet3_swept_out},
    {"r_feet3_sweptin_rev", r_feet3_sweptin_rev},
    {"r_feet3_sweptout_rev", r_feet3_sweptout_rev},
    {"r_feet3_swept_in", r_feet3_swept_in},
    {"r_combo_breaker", r_combo_breaker},
    {"r_combo_broken_part1", r_combo_broken_part1},
    {"r_combo_broken_part2", r_combo_broken_part2},
    {"r_feet1_stay_close", r_feet1_stay_close},
    {"r_feet1a", r_feet1a},
    {"r_sidehead3_spin", r_sidehead3_spin},
    {"r_sidehead3_dive", r_sidehead3_dive},
    {"r_sidehead3_dive_opposite", r_sidehead3_dive_opposite},
    {"r_throw", r_throw},
    {"r_piston_lo", r_piston_lo},
    {"r_piston_hi", r_piston_hi},
    {"r_stomped", r_stomped},
    {"r_judo_throw1", r_judo_throw1},
    {"r_counter_catch_med", r_counter_catch_med},
    {"r_counter_caught_abort", r_counter_caught_abort},
    {"r_vexmire_spear_1", r_vexmire_spear_1},
    {"r_vexmire_spear_2", r_vexmire_spear_2},
    {"r_esp1_A", r_esp1_A},
    {"r_esp1_B", r_esp1_B},
    {"r_summon_flames", r_summon_flames},
    {"r_frimmel_iceball", r_frimmel_iceball},
    {"r_iceball_reversal", r_iceball_reversal},
    {"r_pallux_slam", r_pallux_slam},
    {"r_odrevan_slam", r_odrevan_slam},
    {"r_saw_blade", r_saw_blade},
    {"r_shocker_fall", r_shocker_fall},
    {"r_post_surf_throw", r_post_surf_throw},
    {"r_fan_lift", r_fan_lift},
    {"r_slamdown_final_hitter", r_slamdown_final_hitter},
    {"r_popup_final_hitter", r_popup_final_hitter},
    {"r_obstacle_falldown", r_obstacle_falldown},
    {"r_enough_air_already", r_enough_air_already},
    {"r_hit_airborn1", r_hit_airborn1},
    {"r_block_hit_p0", r_block_hit_p0},
    {"r_block_hit_p1", r_block_hit_p1},
    {"r_block_hit_p3", r_block_hit_p3},
    {"r_block_hit_p5", r_block_hit_p5},
    {"r_block_hit_projectile", r_block_hit_projectile},
    {"r_corner_repell", r_corner_repell},
    {"r_null", r_null},
    {"r_ysvarra_hit", r_ysvarra_hit},
    {"r_lightning_launch", r_lightning_launch},
    {"r_airborn_small_lift", r_airborn_small_lift},
    {"r_corner_repell_ani", r_corner_repell_ani},
    {"r_charge_launch", r_charge_launch},
};

// The round loop's calls on a fighter record: his process moves into the entry.
template <rvproc_entry* Entry>
void move_fighter(rvpdata_plyr* record) {
  // The entry is a template argument, so each instantiation is a plain function taking only the
  // record and can be stored in a service slot.
  if (!record) return;
  // own_proc is a handle, so it is resolved at call time; when it yields no process, the call does
  // nothing.
  if (rvproc* p = reinterpret_cast<rvproc*>(item_check(&record->own_proc)))
    xfer_player_proc(p, Entry);
}

}  // namespace

void reactions_install() {
  for (const binding& b : kHandlers) reaction_handler_bind(b.name, b.entry);

  // The wrapper drops the picture pointer that show_breaker_over returns.
  hits_services.show_boss_breaker = [](rvpdata_plyr* boss) { show_breaker_over(boss); };
  hits_services.run_reaction_cleanup_function = run_reaction_cleanup_function;
  hits_services.j_counter_caught = j_counter_caught;
  hits_services.r_hit_wall = r_hit_wall;

  combat_cmds_services.got_hit_fx = got_hit_fx;
  combat_cmds_services.whoosh_fx = whoosh_fx;
  combat_cmds_services.set_attackers_attack_region = set_attackers_attack_region;

  // The go_into_ and r_jump_ functions below are stored as bare process entries, without a record
  // argument, unlike the move_fighter slots further down.
  roundend_services.in_fight_random_snd_check = in_fight_random_snd_check;
  roundend_services.go_into_twitch_death = go_into_twitch_death;
  roundend_services.go_into_major_pain = go_into_major_pain;
  roundend_services.r_jump_slambounce_final_hit = r_jump_slambounce_final_hit;
  roundend_services.r_jump_chin3_final_hit = r_jump_chin3_final_hit;

  motion_services.dead_fighter_snd_chain_check = dead_fighter_snd_chain_check;

  round_services.big_boss_taunt_cam_cut = big_boss_taunt_cam_cut;
  snd_services.can_big_boss_make_special_vo_call = can_big_boss_make_special_vo_call;
  round_services.big_boss_wait_for_intro = big_boss_wait_for_intro;
  // The same clean-up function also fills a slot in hits_services, so a change to it affects both
  // callers.
  round_services.run_reaction_cleanup = run_reaction_cleanup_function;
  round_services.getup_from_ground = move_fighter<getup_from_ground>;
  round_services.give_some_distance = move_fighter<give_some_distance>;
}
