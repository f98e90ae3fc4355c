// hits.cpp -- hit resolution (reaction_xfer_him), the damage operations, the queries on the current
// attack's reaction, the loadable slots, the boss's remap, the attacker header and the process
// entries a reaction runs in.

#include "combat/hits/hits.h"

#include <bitset>
#include <cstddef>

#include "audio/game/game_sound.h"

#include "combat/anim/anim_verbs.h"
#include "combat/cmds/cmds.h"
#include "combat/lifebars/lifebars.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "combat/styles/styles.h"
#include "fight/pads/pads.h"
#include "fight/util/util.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"
#include "scene/cmds/script_cmds.h"

// Turns a landed blow into its consequences for the victim. reaction_xfer_him finds the victim
// through the running process's data, settles air hit, block, damage, combo counts and combo
// breaker, and dispatch then moves his process into the handler or script function that the
// reaction's table row names. A script function's number travels in the process's cmdscript, where
// the r_call entries pick it up after the move. Steps that act on the current fighter need the
// globals switched to the victim and back before dispatch. The direct damage calls skip all this
// and share only the final scaling.
SERVICE_TABLE_DEFINE(hits_services, HITS_SERVICES, combat_hits);

// Set to 1 by x_block when the computer misjudges a low attack. It then refuses the computer's
// block decision in reaction_xfer_him, which clears it after the damage of that blow.
s32 g_drone_faked_out;

// ---- The attacker header ------------------------------------------------------------------------

const rv_vtbl vtbl_rvpdata_attacker = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial,
                                       vdestroy_rvpdata_generic};

namespace {

struct attacker_pdata {
  rvhdr hdr;
  attacker_header victim;
};
// A fighter record's opponent fields are the same header in the same place.
static_assert(offsetof(rvpdata_plyr, his_proc) == offsetof(attacker_pdata, victim.his_proc));
static_assert(offsetof(rvpdata_plyr, his_pdata) == offsetof(attacker_pdata, victim.his_pdata));
static_assert(offsetof(rvpdata_plyr, his_obj) == offsetof(attacker_pdata, victim.his_obj));

}  // namespace

rvhdr* get_rvpdata_attacker(u32 size) {
  // A caller may ask for extra room behind the header but never gets less than the header needs.
  if (size < sizeof(attacker_pdata)) size = sizeof(attacker_pdata);
  rvhdr* data = get_rvhdr(&vtbl_rvpdata_attacker, size);
  // Starts without a victim; until the fields are filled, reaction_xfer_him refuses blows from
  // this process.
  if (data) *pdata_attacker_header(data) = {};
  return data;
}

attacker_header* pdata_attacker_header(rvhdr* data) {
  // The vtable's address serves as the type tag. A fighter's record carries another one and gives
  // null here, which is why blow_victim tries it first.
  if (!data || data->vtbl.get() != &vtbl_rvpdata_attacker) return nullptr;
  return &reinterpret_cast<attacker_pdata*>(data)->victim;
}

// True means only that the data has a place for a victim; the pointers themselves may still be
// null, so callers check them. On false, out is left untouched.
bool blow_victim(rvhdr* data, attacker_header* out) {
  if (!data) return false;
  if (rvpdata_plyr* record = as_rvpdata_plyr(data)) {
    *out = {record->his_proc, record->his_pdata, record->his_obj};
    return true;
  }
  const attacker_header* header = pdata_attacker_header(data);
  if (!header) return false;
  *out = *header;
  return true;
}

namespace {

// ---- Small helpers ------------------------------------------------------------------------------

constexpr f32 STANDARD_SCALE = 0.8f, WEAPON_OR_BOSS_SCALE = 1.15f;
constexpr f32 BLOCKED_SCALE = 0.1f, HUMAN_BOSS_SCALE = 0.9f;
constexpr f32 BOSS_HELD_SCALE = 0.15f, BOSS_HELD_THRESHOLD = 0.06f;
constexpr s32 SECONDARY_BOSS_HELD = 0x100;  // the attacker's secondary state that holds the boss
constexpr s32 PID_FORCE = 0x1005;           // + player number
constexpr s32 PID_PROJECTILE = 0x2026, PID_SPEAR = 0x5019;
// Processes that are not fighters themselves. victim_context lets them act as the victim's player
// for the steps that need the fighter globals.
constexpr s32 kBorrowingPids[] = {PID_PROJECTILE, PID_SPEAR, 0xB00E, 0xB00F,
                                  0xB011,         0xB012,    0x501D};
constexpr s32 STATE_STUCK_TO_OBJECT = 0x4210;  // repulsion of his arena object was off
constexpr s32 STATE_BOSS_UNGUARDED = 0x060D;   // the boss takes requirement 6 without a block
constexpr s32 STATE_SPEAR_AIR_BITS = 0x606;
constexpr u32 ANIM_RECORD_HIT = 0x40;  // set on the victim's animation when a blow lands

bool ahead(s32 tick) { return !tick_not_later(tick, game_tick_ctr); }

rvproc* proc_of(const item* it) { return reinterpret_cast<rvproc*>(item_check(it)); }

// The row that dispatch and the queries read: a loadable id takes kind and target from its slot.
xfer_entry effective_row(s32 reaction) {
  // A copy, so that putting a slot's kind and target into it does not alter the shared table.
  // Flags, power and launch kind stay those of the table row.
  xfer_entry row = tbl_xfer_addresses[reaction];
  if (reaction >= LOADABLE_REACTION_FIRST &&
      reaction < LOADABLE_REACTION_FIRST + LOADABLE_REACTION_SLOTS) {
    const xfer_entry& slot = g_loadable_reaction_scripts[reaction - LOADABLE_REACTION_FIRST];
    row.kind = slot.kind;
    row.target = slot.target;
  }
  return row;
}

// The standard scaling of damage done to the victim, taken off player `player`'s life and added to
// the victim's combo damage.
void take_scaled_damage(rvpdata_plyr* victim, s32 player, f32 amount) {
  // Each factor multiplies the last: 0.10 becomes 0.08, and 0.092 if the victim is a big boss or
  // should block with a weapon. Being both still applies the 1.15 once.
  amount *= STANDARD_SCALE;
  if (const rvpdata_plyr* attacker = victim->his_pdata; attacker && ahead(attacker->boost_until))
    amount *= attacker->boost_multiplier;
  if (is_big_boss(victim) || should_weapon_block(victim)) amount *= WEAPON_OR_BOSS_SCALE;
  adjust_player_life(player, -amount);
  // The combo total counts the damage after scaling, the same amount that was taken off the life.
  victim->combo_damage += amount;
}

// The block test by the blow's requirement on the victim's blocking.
bool blocks(rvpdata_plyr* victim, s32 requirement) {
  // The two cases exclude each other: a duck block fails against the standing requirements and a
  // standing block against the ducking ones.
  const bool any = is_plyr_blocking(victim) != 0;
  const bool ducking = any && is_plyr_duck_blocking(victim);
  switch (requirement) {
    case BLOCK_STANDING:
    case BLOCK_STANDING_4:
    case BLOCK_STANDING_7: return any && !ducking;
    case BLOCK_DUCKING:
    case BLOCK_DUCKING_8: return ducking;
    case BLOCK_ANY:
    case BLOCK_ANY_9: return any;
    default: return false;  // 2 and 6 nothing, 3 only the computer's own decision
  }
}

// Step 12's cancellations of a computer victim's own block.
bool drone_block_allowed(rvpdata_plyr* victim, const rvobj* obj, s32 requirement) {
  if (requirement == BLOCK_BOSS_ONLY) return false;
  // Both must be nonzero: a fighter at height 0, or one with no vertical speed, passes this test
  // and is judged by is_plyr_airborn below.
  if (obj && obj->pos_vel.y != 0.0f && obj->pos.y != 0.0f) return false;
  if (victim->block_disabled || victim->launched) return false;
  if (ahead(victim->no_block_until[0]) || ahead(victim->no_block_until[1])) return false;
  if (victim->state == STATE_DIZZY || victim->state == STATE_KNOCKED_OUT) return false;
  if (obj && is_plyr_airborn(const_cast<rvobj*>(obj), victim)) return false;
  return g_drone_faked_out != 1;
}

// A blocked blow plays a reaction chosen by its power alone, not the one it would have caused;
// powers 4 and 5 share theirs.
s32 block_reaction(s32 power) {
  switch (power) {
    case 0: return REACTION_BLOCK_P0;
    case 3: return REACTION_BLOCK_P3;
    case 4:
    case 5: return REACTION_BLOCK_P5;
    case POWER_PROJECTILE: return REACTION_BLOCK_PROJECTILE;
    default: return REACTION_AIR_HIT;
  }
}

// The victim's fighter globals for the steps that act on "me": from a fighter process his
// opponent, from a process that borrows (projectiles, the spear, decoys) the victim's player;
// undone by leave().
struct victim_context {
  // Remembers what enter() managed to do, so that leave() undoes exactly that and nothing when the
  // globals were never changed.
  enum { KEPT, SWAPPED, BORROWED } how = KEPT;

  void enter(s32 pid, const rvobj* victim_obj) {
    // Tests for either of the two fighter processes, whose ids are consecutive.
    if (pid == PID_PLYR_PROC || pid == PID_PLYR_PROC + 1) {
      swap_active_plyr_proc();
      how = SWAPPED;
      return;
    }
    for (s32 p : kBorrowingPids) {
      if (p != pid) continue;
      // Any object other than the second player's, a missing one included, selects the first
      // player. BORROWED is recorded only on success, so a failed attempt is not undone.
      const bool p2 = victim_obj && victim_obj == get_plyr_obj_plyr_num(1);
      if (p2 ? become_plyr2_proc() : become_plyr1_proc()) how = BORROWED;
      return;
    }
  }
  void leave() {
    if (how == SWAPPED) swap_active_plyr_proc();
    if (how == BORROWED) exit_plyr_proc();
    // Back to KEPT, so a second leave() cannot swap the globals again.
    how = KEPT;
  }
};

// Reported once per reaction id: a row naming a handler that no module bound (a module left out of
// the program). The victim leaves the reaction at once rather than hang in it.
std::bitset<REACTION_COUNT> reported_unbound;

rvproc_entry* handler_or_exit(s32 reaction, u32 handler) {
  if (rvproc_entry* entry = reaction_handler_entry(handler)) return entry;
  // One bit per reaction id keeps an unbound row from filling the log when the same blow lands
  // repeatedly.
  if (!reported_unbound.test(size_t(reaction))) {
    reported_unbound.set(size_t(reaction));
    OSReport("duelforge: reaction %d names handler %s, which nothing binds; the victim leaves it\n",
             reaction, reaction_handler_name(handler));
  }
  return j_exit_react;
}

// Step 27: the victim's process moves into the reaction.
void dispatch(s32 reaction, const xfer_entry& row, rvproc* process, rvpdata_plyr* victim,
              rvobj* victim_obj) {
  rvproc_entry* entry = nullptr;
  switch (row.kind) {
    case XFER_C_HANDLER: {
      rvproc_entry* handler = handler_or_exit(reaction, row.target);
      // Leaving at once, he keeps no blend or lockout of an earlier move.
      if (handler == j_exit_react)
        victim->exit_words[0] = victim->exit_words[1] = victim->exit_words[2] = 0;
      xfer_player_proc(process, handler);
      return;
    }
    case XFER_ARENA_SCRIPT:
      // Arena scripts are started through a service that takes the victim's object, not through
      // the cmdscript path at the end.
      SERVICE(hits_services, xfer_player_proc_to_script)(victim_obj, s32(row.target));
      return;
    case XFER_SHARED_SCRIPT: entry = r_call_script_function; break;
    case XFER_OWN_SCRIPT: entry = r_call_player_char_script_function; break;
    case XFER_ATTACKER_SCRIPT: {
      // For a CHAR_PARTNERS victim, function 57 is looked up in his own script; other rows of this
      // kind use the attacker's.
      constexpr u32 PARTNERS_OWN_FUNCTION = 57;
      const bool own = victim->character == CHAR_PARTNERS && row.target == PARTNERS_OWN_FUNCTION;
      entry = own ? r_call_player_char_script_function : r_call_other_player_char_script_function;
      break;
    }
    default: return;
  }
  // The script kinds need a cmdscript in the victim's process to carry the function number.
  // Without one he is not moved at all, and only the report is written.
  cmdscript* state = get_cmdscript_for_proc(process);
  if (!state) {
    OSReport("duelforge: reaction %d runs a script function in a fighter process without one\n",
             reaction);
    return;
  }
  // Must be stored before the process moves, because the entry reads it as soon as it runs.
  state->next_function = s32(row.target);
  xfer_player_proc(process, entry);
}

// The running script function of the pending number, from a fresh stack; a script that lacks it
// ends the reaction through its exit.
[[noreturn]] void run_pending_function(cmo* script) {
  cmdscript* state = active_cmdscript;
  const s32 function = state ? state->next_function : 0;
  // Function numbers start at 1. With 12 functions, 1 to 12 are accepted, while 0, which also
  // stands for a missing state, and 13 end the reaction.
  if (!script || !state || function < 1 || function > script->function_count) {
    OSReport("duelforge: a reaction names function %d of %s, which it lacks; the reaction ends\n",
             function, script ? script->name : "no script");
    jump_sleep(j_exit_react, 0.0f);
  }
  // Drops what an interrupted function left on the stack, so the new function starts from an empty
  // one.
  cmdscript_reset_stack();
  cmdscript_setup_execution(script, function);
  call_player_script_function(script);
}

}  // namespace

// ---- Hit resolution -----------------------------------------------------------------------------

s32 big_boss_reaction_remap(s32 reaction) {
  if (reaction == REACTION_COMBO_BROKEN_2) {
    // The remap is not told which player is the boss, so both records are checked for the breaker
    // display.
    for (s32 n = 0; n < 2; ++n) {
      rvpdata_plyr* record = get_plyr_pdata_plyr_num(n);
      if (record && is_big_boss(record)) SERVICE(hits_services, show_boss_breaker)(record);
    }
  }
  // An entry of -1 means that the boss keeps the reaction, and ids beyond the table pass through
  // unchanged.
  if (reaction >= 0 && reaction < BIG_BOSS_TABLE_SIZE && big_boss_reaction_tbl[reaction] != -1)
    return big_boss_reaction_tbl[reaction];
  return reaction;
}

s32 reaction_xfer_him(s32 reaction, s32 requirement, f32 damage) {
  // Step 1 and the refusals of ids without a reaction and of processes without a victim.
  if (g_game_info.flags[0] & (GI0_ARENA_FINISHER | GI0_LEVEL_TRANSITION)) return 0;
  if (f_endstrike_was_done) return 0;
  if (!reaction_id_valid(reaction)) return 0;
  attacker_header header;
  // The blow belongs to the running process, be it a fighter or a projectile; the victim comes
  // from that process's data. Nothing has been changed yet, so the refusals up to here can simply
  // return 0.
  if (!aproc || !blow_victim(apdata, &header) || !header.his_pdata) return 0;
  rvpdata_plyr* victim = header.his_pdata;
  // Taken from the victim's own opponent field, so for a projectile it is the fighter behind it.
  // It may be null, hence the tests further down.
  rvpdata_plyr* attacker = victim->his_pdata;
  rvobj* victim_obj = header.his_obj;
  plyr_info_struct* victim_info = victim->plyr_info;
  if (!victim_info) return 0;

  // Steps 2 and 3.
  const s32 launch = tbl_xfer_addresses[reaction].launch_kind;
  // The launch kind above was read for the id as passed in, so the remap does not change whether
  // the blow launches. Flags and power come from the row after the remap.
  const bool boss = is_big_boss(victim) != 0;
  if (boss) {
    reaction = big_boss_reaction_remap(reaction);
    rvpdata_plyr* holder = nullptr;
    // The holder is the opponent of whichever player owns the struck object.
    if (victim_obj && victim_obj == get_plyr_obj_plyr_num(0)) holder = get_plyr_pdata_plyr_num(1);
    if (victim_obj && victim_obj == get_plyr_obj_plyr_num(1)) holder = get_plyr_pdata_plyr_num(0);
    if (holder && (holder->secondary_state & SECONDARY_BOSS_HELD)) {
      // Cuts only the larger blows: 0.20 becomes 0.03, while 0.06 or less passes in full. The
      // other boss scale is not applied in this case.
      if (damage > BOSS_HELD_THRESHOLD) damage *= BOSS_HELD_SCALE;
    } else {
      damage *= victim->computer_controlled
                    ? SERVICE(hits_services, drone_ai_get_big_boss_damage_scale)(victim)
                    : HUMAN_BOSS_SCALE;
    }
  }
  // Stays bound to this row for the rest of the function. When reaction later becomes an air hit,
  // a block or a breaker, the flags tested are still those of the original blow.
  const xfer_entry& row = tbl_xfer_addresses[reaction];

  // Step 4.
  victim->open_when_hit = 0;
  victim->attack_word = 0;
  if (victim_obj) {
    victim_obj->behaviour |= RVOBJ_TIGHTROPE;
    victim_obj->behaviour &= u8(~RVOBJ_FACE_OPPONENT);
  }
  victim->block_requirement = requirement;

  // Step 5: the air hit.
  bool forced_air = false;
  if (victim_obj && is_plyr_airborn(victim_obj, victim)) {
    // Counts only hits on a victim already in a hit state, so the blow that first catches him in
    // the air is not included.
    if (victim->state & STATE_HIT) ++victim->air_hit_count;
    // A reaction not made for the air is replaced by the common air hit, and the flag later forces
    // the air movement as well.
    if (!(row.flags & XFER_AIR_OK)) {
      reaction = REACTION_AIR_HIT;
      forced_air = true;
    }
  }

  // Steps 6 to 10, in the victim's context.
  const s32 pid = aproc->pid;
  victim_context context;
  context.enter(pid, victim_obj);
  // False when the globals could not be switched to the victim. Steps that act on the current
  // fighter are then skipped, so that they do not touch the wrong one.
  const bool as_victim = plyr_pdata == victim;

  snd_stop(victim->reaction_sound);
  victim->reaction_sound = 0;
  rvobj* attacker_obj = attacker ? as_rvobj(item_check(&attacker->obj)) : nullptr;
  if (reaction_cleanup_function(victim) && item_check(&victim->obj) && attacker_obj)
    SERVICE(hits_services, run_reaction_cleanup_function)(victim);

  victim->projectile_word = 0;
  if (attacker) attacker->projectile_word = 0;
  SERVICE(hits_services, normal_scale)(victim);
  if (anim_script* rest = SERVICE(hits_services, weapon_rest_anim)(victim); rest && as_victim)
    plyr_spawn_anim(rest, p_animate_weapon_rest);
  // Kept for previous_state, because the state itself is overwritten further down.
  const s32 kept_state = victim->state;
  if (victim_obj) SERVICE(hits_services, clear_wall_mark)(victim_obj);

  // If the victim was holding the other player, that player goes back to his stance before the
  // victim starts to react.
  if (as_victim && check_release_other_player()) {
    if (rvproc* held = proc_of(&victim->his_proc)) xfer_player_proc(held, glitch_to_stance_j_exit);
  }

  rvpdata_anim* victim_anim = fighter_anim_state(victim);
  if (victim_anim) {
    victim_anim->cur.flags |= ANIM_RECORD_HIT;
    victim_anim->cur.speed = 1.0f;
  }
  // One process id per player: 0x1005 for player number 0 and 0x1006 for 1.
  destroy_rvprocs_pid(PID_FORCE + victim->plyr_num);

  // Steps 11 to 13: the block.
  const s32 state_at_block_test = victim->state;
  bool blocked = blocks(victim, requirement);
  bool computer_blocked = false;
  // The computer is asked only when he was not already in a suitable block. computer_blocked marks
  // this late decision and changes the return value.
  if (victim->computer_controlled && !blocked) {
    victim->ai_words[AI_WORD_BLOCKING_IN_REACTION] = 0;
    if (SERVICE(hits_services, drone_ai_check_block_at_reactions)() &&
        drone_block_allowed(victim, victim_obj, requirement)) {
      if (as_victim) face_opponent_now();
      victim->ai_words[AI_WORD_BLOCKING_IN_REACTION] = 1;
      blocked = computer_blocked = true;
    }
  }
  // Comes after both ways of blocking, so an unblockable blow cancels a block held in time as well
  // as the computer's late one.
  if (requirement == BLOCK_NONE || (row.flags & XFER_UNBLOCKABLE))
    blocked = computer_blocked = false;
  // Placed after the cancellation above, so a boss counts as blocking a BLOCK_BOSS_ONLY blow even
  // if its row is unblockable, except in that one state.
  if (boss && requirement == BLOCK_BOSS_ONLY && victim->state != STATE_BOSS_UNGUARDED)
    blocked = true;

  // Steps 14 and 15: the damage.
  damage *= blocked ? BLOCKED_SCALE : victim->damage_multiplier;
  const rvproc* victim_proc = proc_of(&header.his_proc);
  // A victim whose process has gone, or has any other id, is treated as player index 1.
  const s32 player = victim_proc && victim_proc->pid == PID_PLYR_PROC ? 0 : 1;
  // A nonzero answer cancels the damage only; the reaction, the hit counts and the rest still
  // follow.
  if (SERVICE(hits_services, check_damage_valid_yq)(player, damage)) damage = 0.0f;
  if (rv_mode_of_play() == MODE_OF_PLAY_ADVENTURE_FIGHT)
    damage = SERVICE(hits_services, trial_damage_callback)(player, requirement, damage);
  // A blocked 0.10 comes in as 0.01, since the block factor replaces the victim's own multiplier,
  // and leaves his life as 0.008 after the standard scaling.
  take_scaled_damage(victim, player, damage);
  // A blow that takes the last of the life cannot count as blocked, so that he gets the real
  // reaction. This has to follow the damage and precede the block branch.
  if (victim_info->life == 0.0f) blocked = computer_blocked = false;
  g_drone_faked_out = 0;

  // Steps 17 and 18.
  bool face_attacker = false;
  if (blocked) {
    // The attacker learns the outcome here: 2 for a blocked blow, 1 for one that connected. Flying
    // attacks, for example, test for a contact before the next one.
    if (attacker) attacker->collision_result = 2;
    reaction = block_reaction(row.power);
  } else {
    // Records that the hit landed while he was unable to block, either by the disable flag or by a
    // lockout still running. It must be read before a launch clears block_disabled.
    victim->open_when_hit = victim->block_disabled || ahead(victim->no_block_until[0]) ? 1 : 0;
    if (attacker) attacker->collision_result = 1;
    if (launch == LAUNCH_LAUNCHER) {
      victim->launched = 1;
      victim->block_disabled = 0;
      if (victim_obj) victim_obj->behaviour |= RVOBJ_FACE_OPPONENT;
      face_attacker = true;
    } else if (launch == LAUNCH_GROUND || launch == LAUNCH_RESET_BLOCKS) {
      victim->launched = victim->block_disabled = 0;
      // The lockouts go as well, so the victim may block again; LAUNCH_GROUND leaves them running.
      if (launch == LAUNCH_RESET_BLOCKS) victim->no_block_until[0] = victim->no_block_until[1] = 0;
    }
    ++victim->hit_count;
    // Tested before the increment: a nonzero count means that at least one earlier hit belongs to
    // this combo.
    if (!(victim_info->bgnd_coll_flags & PLYR_LIGHT_GREEN) && victim->combo_count != 0 && as_victim)
      SERVICE(hits_services, check_for_combo_message)();
    ++victim->combo_count;
    if (as_victim) SERVICE(hits_services, drone_ai_hit)();
    // Landing a blow also ends the attacker's own run of hits taken without an answer.
    ++victim->unanswered_hits;
    if (attacker) attacker->unanswered_hits = 0;
  }

  // Steps 19 to 21.
  if (rvproc* victim_anim_proc = proc_of(&victim->anim_proc))
    xfer_proc(victim_anim_proc, p_anim_idle);
  // The first match wins, so a forced air hit gets air movement even when its row asks for ground
  // movement.
  if (as_victim) {
    if (forced_air || (row.flags & XFER_AIR_MOVE))
      init_air_move_no_aniproc();
    else if (row.flags & XFER_GROUND_MOVE)
      init_ground_move_no_aniproc();
    else if (row.flags & XFER_3D_MOVE)
      init_3d_move_no_aniproc();
  }
  // Must be read before the next lines overwrite the victim's state, or a dizzy victim would never
  // be recognised.
  const bool dizzy = victim->state == STATE_DIZZY || (attacker && attacker->state == STATE_DIZZY);
  victim->previous_state = kept_state;
  victim->state = STATE_HIT_GROUND;
  if (pid == PID_SPEAR && forced_air) victim->state |= STATE_SPEAR_AIR_BITS;
  if ((victim->flags & PLYR_FROZEN_LOOK) && as_victim) SERVICE(hits_services, unfreeze_player)();
  SERVICE(hits_services, stop_prison_grab_proc)();
  if (victim->computer_controlled && as_victim) SERVICE(hits_services, drone_ai_reset_ai_cmd)();

  // Step 22: the combo breaker.
  const bool wants_break =
      victim->computer_controlled
          ? (as_victim && SERVICE(hits_services, drone_ai_check_combo_breaker)())
          : (check_switch(victim->switch_record, ROW_R2) && joypad_state_5(victim) == STICK_TOWARD);
  // The wish alone is not enough: the fight must be running, the row breakable and a breaker left.
  // Each success spends one, so with two left a third attempt changes nothing.
  if (wants_break && (g_game_info.flags[0] & GI0_FIGHTING) && (row.flags & XFER_BREAKABLE) &&
      victim->combo_breakers_left > 0) {
    --victim->combo_breakers_left;
    reaction = REACTION_COMBO_BREAKER;
  }

  // Steps 23 to 25.
  context.leave();
  // Looked up again after the services above. If the process has gone, damage and counts stand but
  // no reaction starts.
  rvproc* process = proc_of(&header.his_proc);
  // 0 tells the caller that the computer blocked at the last moment. A block already held before
  // the blow still returns 1.
  const s32 result = computer_blocked ? 0 : 1;
  if (!process) return result;
  // Needs the attacker's globals back, so it can only follow context.leave(). For a projectile
  // they are not his, and the turn is skipped.
  if (face_attacker && plyr_pdata == attacker) face_opponent_now();
  // He was stuck to an arena object whose repulsion was off; the blow frees him, so it is turned
  // on again.
  if (state_at_block_test == STATE_STUCK_TO_OBJECT)
    SERVICE(hits_services, enable_bgnd_obj_repel)(victim->bgnd_repel_obj);
  const plyr_info_struct* p1 = &g_game_info.players[0];
  const plyr_info_struct* p2 = &g_game_info.players[1];
  const bool someone_dead = p1->life == 0.0f || p2->life == 0.0f;
  // The zone survives only an unblocked blow whose row keeps it, on a victim who is no boss, with
  // a requirement other than BLOCK_DUCKING, and with both players alive or one of them dizzy.
  if (blocked || !(row.flags & XFER_KEEP_DANGER_ZONE) || boss || requirement == BLOCK_DUCKING ||
      (someone_dead && !dizzy))
    SERVICE(fighter_services, bgnd_clear_danger_zone_callback)(victim);
  if (rv_mode_of_play() != MODE_OF_PLAY_PUZZLE) {
    // Looked up afresh, because reaction may by now be a block, an air hit or a breaker, and the
    // arena should hear about the one that plays.
    const xfer_entry& final_row = tbl_xfer_addresses[reaction];
    SERVICE(hits_services, bgnd_rx_notify)(victim_info, reaction, final_row.power, final_row.flags);
  }

  // Steps 26 to 28.
  if (victim->bgnd_reaction_override != -1 && reaction_id_valid(victim->bgnd_reaction_override))
    reaction = victim->bgnd_reaction_override;
  // Runs last because it takes the victim's process away from what it was doing. The arena's
  // override above wins even over a block or a combo breaker.
  dispatch(reaction, effective_row(reaction), process, victim, victim_obj);
  return result;
}

void reaction_xfer_him_nohit(s32 reaction) {
  rvpdata_plyr* him = his_pdata;
  // Applies only to a launched victim; for any other the call has no effect.
  if (!him || !him->launched) return;
  // Offsets the increment that an unblocked blow makes: 3 goes to 2 here and back to 3.
  // combo_count gets no such correction and still rises.
  --him->hit_count;
  reaction_xfer_him(reaction, BLOCK_NONE, 0.0f);
}

// ---- Queries and slots --------------------------------------------------------------------------

namespace {

const xfer_entry* current_attack_row(s32 player) {
  // Any number other than 1 selects the first player.
  const rvpdata_plyr* record = get_plyr_pdata_plyr_num(player == 1 ? 1 : 0);
  if (!record || !reaction_id_valid(record->own_attack_reaction)) return nullptr;
  return &tbl_xfer_addresses[record->own_attack_reaction];
}

}  // namespace

u32 reaction_fetch_current_flags(s32 player) {
  const xfer_entry* row = current_attack_row(player);
  return row ? row->flags : 0;
}

s32 reaction_fetch_current_power_level(s32 player) {
  // Reported when there is no record or no valid attack reaction, so a caller always gets a power
  // level.
  constexpr s32 NO_ATTACK_POWER = 2;
  const xfer_entry* row = current_attack_row(player);
  return row ? row->power : NO_ATTACK_POWER;
}

void load_script_as_reaction(u32 slot, s32 function) {
  // The slot is unsigned, so a negative number from a caller turns into a huge one and is refused
  // here too. Only the target is replaced; the slot keeps its kind.
  if (slot >= u32(LOADABLE_REACTION_SLOTS)) return;
  g_loadable_reaction_scripts[slot].target = u32(function);
}

// ---- Damage -------------------------------------------------------------------------------------

void damage_player(rvpdata_plyr* record, f32 amount) {
  if (!record) return;
  // Goes straight to the scaling: no block, no damage_multiplier, no validity check and no
  // reaction. An amount of 0.10 costs 0.08 without a boost or the boss factor.
  take_scaled_damage(record, record->plyr_num == 0 ? 0 : 1, amount);
}

void damage_him(f32 amount) { damage_player(his_pdata, amount); }

void damage_me(f32 amount) {
  if (!plyr_pdata || !aproc) return;
  // The player follows from the running process's id rather than from plyr_pdata, which can point
  // to the opponent while the globals are swapped.
  damage_player(get_plyr_pdata_plyr_num(aproc->pid == PID_PLYR_PROC ? 0 : 1), amount);
}

void damage_p1(f32 amount) { damage_player(get_plyr_pdata_plyr_num(0), amount); }
void damage_p2(f32 amount) { damage_player(get_plyr_pdata_plyr_num(1), amount); }

void close_combo_counts() {
  // All four belong to one combo and are reset together; a leftover combo_count would make the
  // next first hit look like a continuation.
  if (!plyr_pdata) return;
  plyr_pdata->hit_count = plyr_pdata->air_hit_count = plyr_pdata->combo_count = 0;
  plyr_pdata->combo_damage = 0.0f;
}

// Takes the same arguments that reaction_xfer_him passes to the trial damage callback and hands
// the damage back unchanged.
f32 keep_damage(s32, s32, f32 damage) { return damage; }

// ---- Process entries ----------------------------------------------------------------------------

f32 r_call_script_function() { run_pending_function(reactions_cmo); }

f32 r_call_player_char_script_function() {
  run_pending_function(plyr_pdata ? plyr_pdata->script : nullptr);
}

// Runs in the victim's process but takes the script of his opponent, since the function number was
// written for the attacker's script.
f32 r_call_other_player_char_script_function() {
  run_pending_function(plyr_pdata && plyr_pdata->his_pdata ? plyr_pdata->his_pdata->script
                                                           : nullptr);
}

void jump_to_pending_script_function() { jump_sleep(r_call_script_function, 0.0f); }

void boss_stage_strike(rvpdata_plyr* target) {
  if (!target) return;
  // Set directly because this strike does not pass through reaction_xfer_him; no damage or hit
  // count is applied here.
  target->block_disabled = 1;
  target->launched = 1;
  SERVICE(hits_services, run_reaction_cleanup_function)(target);
  rvproc* process = proc_of(&target->own_proc);
  cmdscript* state = process ? get_cmdscript_for_proc(process) : nullptr;
  if (!state) {
    OSReport("duelforge: a boss stage strikes player %d, whose fighter process runs no script\n",
             target->plyr_num + 1);
    return;
  }
  // As in dispatch, the number is stored first, since r_call_script_function reads it once the
  // process has moved.
  state->next_function = BOSS_STAGE_STRIKE_FUNCTION;
  xfer_player_proc(process, r_call_script_function);
}

f32 r_ZZZZZZZ() { return 1.0f; }

// ---- Install ------------------------------------------------------------------------------------

void hits_install() {
  // Binds the handler by name, so that a table row naming it finds an entry instead of falling
  // back to j_exit_react.
  reaction_handler_bind("r_ZZZZZZZ", r_ZZZZZZZ);
  fighter_services.damage_p1 = damage_p1;
  fighter_services.damage_p2 = damage_p2;
  fighter_services.jump_to_pending_script_function = jump_to_pending_script_function;
  cmd_combat_services.reaction_xfer_him_nohit = reaction_xfer_him_nohit;

  // The attack verbs of the core commands, their words in the order scripts write them: the end
  // frame, the region, the size, the attack value, the reaction, the damage, the requirement.
  cmd_combat_services.ani_col_abort = [](f32 end_frame, s32 region, f32 size, f32 attack,
                                         s32 reaction, f32 damage, s32 block) {
    // Only the order changes: scripts put the end frame, size and attack value between the ids,
    // while the function takes region, reaction and requirement first.
    return ani_col_abort(region, reaction, block, end_frame, size, attack, damage);
  };
  cmd_combat_services.two_player_animation = two_player_animation;
  cmd_combat_services.two_player_animation_match_attacker = two_player_animation_match_attacker;
  cmd_combat_services.two_player_animation_flip = two_player_animation_flip;
  // Words: the animation, the speed, the frame, the his-animation flag, the flip flag.
  cmd_combat_services.two_player_animation_blend = [](anim_script* anim, f32 speed, f32 frame,
                                                      s32 his_anim, s32 flip) {
    two_player_animation_blend(anim, his_anim, flip, speed, frame);
    // The command slot expects a number back, which two_player_animation_blend does not supply
    // here.
    return 0.0f;
  };

  // The combat family's commands.
  combat_cmds_services.ani_to_frame_x_col = ani_to_frame_x_col;
  combat_cmds_services.air_collision_pause = air_collision_pause;
  combat_cmds_services.step_throw_into_check = step_throw_into_check;
  combat_cmds_services.step_throw_outof_retract = step_throw_outof_retract;
  combat_cmds_services.qov_release_other_player = qov_release_other_player;
  combat_cmds_services.qov_too_close_repell = qov_too_close_repell;
  combat_cmds_services.damage_me = damage_me;
  combat_cmds_services.damage_him = damage_him;
}
