// reactions.cpp -- what a small fighter does when a blow of the other lands: the puzzle's own
// reaction entry with its 57-row table (no damage, no block decision, no breaker: the fighters
// only act the boards out), the reaction that fires after a delay, the routines the table names,
// the bodies that run a reaction's script function, and small commands of moves and reactions.

#include <cmath>

#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/cmds/cmds.h"
#include "combat/hits/hits.h"
#include "combat/motion/motion.h"
#include "combat/reactions/reactions.h"
#include "combat/roundend/roundend.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "fight/game/game_info.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "puzzle/fighters/fighters_local.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"

// Turns a reaction number into a new body for the opponent's process. pz_fighter_reaction_xfer_him
// takes the attacker from apdata, resets the victim while the player context is swapped to him,
// then moves his process to a table routine or to a body that runs a script function. The script
// bodies learn their function number from the victim's interpreter, where the entry has to leave
// it before the transfer. The routines then run in the victim's process, sleep between animation
// steps and hand over to another body such as the fighter entry or a getup. A delayed reaction
// waits in a small process of its own and borrows apdata for the call.
s32 pz_last_reaction = -1;

namespace {

pz_fighters_engine& E = g_pz_fighters_engine;

// The attacker's first animation played on his victim (his character animations from entry 20).
constexpr s32 kGrabVictimAnim = 20;

anim_script* pz_ani(s32 n) {
  return n >= 0 && n < PZ_SHARED_ANI_COUNT ? pz_shared_ani[n].get() : nullptr;
}
anim_script* fight_ani(s32 n) {
  return n >= 0 && n < SHARED_ANI_COUNT ? shared_ani[n].get() : nullptr;
}
// Entry n of the opponent's active moveset.
anim_script* his_moveset_ani(s32 n) {
  // The routines here run in the victim's process, so "his" moveset is the attacker's: the spear
  // reactions play animations the attacker brings along.
  rvpdata_plyr* him = get_his_plyr_pdata();
  if (!him || !him->active_moveset || n < 0 || n >= MOVESET_ANIMS) return nullptr;
  return him->active_moveset->anims[n].get();
}

rvproc* proc_of(item* it) { return reinterpret_cast<rvproc*>(item_check(it)); }

// Moves the current player's separate animation process to another body, and does nothing when
// that process is gone. Routines pick p_animate before loops that merely sleep, since they do not
// step the animation themselves.
void anim_proc_to(rvproc_entry* body) {
  rvpdata_plyr* me = get_my_plyr_pdata();
  if (rvproc* p = me ? proc_of(&me->anim_proc) : nullptr) xfer_proc(p, body);
}

// Height is ignored and no root is taken, so callers compare with a squared limit: dx 0.6 and dz
// 0.8 give 1.0. A missing fighter gives 0, which reads as "already close" and ends the wait in the
// spear tug.
f32 squared_ground_distance() {
  rvobj* me = get_my_plyr_obj();
  rvobj* him = get_his_plyr_obj();
  if (!me || !him) return 0.0f;
  const f32 dx = me->pos.x - him->pos.x, dz = me->pos.z - him->pos.z;
  return dx * dx + dz * dz;
}

// Never returns, which is why the f32 bodies that finish with it have no return statement.
[[noreturn]] void to(rvproc_entry* body) { jump_sleep(body, 0.0f); }

// The script-function bodies: the function whose number the entry left in the interpreter runs
// to its end in this process, in the named script.
[[noreturn]] void run_function(cmo* script) {
  // Runs in the victim's process after the transfer, so active_cmdscript should be the interpreter
  // whose next_function the entry filled in.
  cmdscript* state = active_cmdscript;
  if (!state || !script) {
    OSReport("duelforge: a puzzle reaction's script function has no %s; the fighter stands\n",
             state ? "script" : "interpreter");
    // Without an interpreter or script there is nothing to run; the fighter goes back to the
    // normal entry instead of being left in the reaction.
    blend_to_stance(0.1f);
    to(p_plyr_pz_fighter_entry);
  }
  // The stack is cleared before the new function is set up, because the reaction interrupts
  // whatever this interpreter was doing and its leftovers must not lie under the new call.
  cmdscript_reset_stack();
  cmdscript_setup_execution(script, state->next_function);
  call_player_script_function(script);
}

}  // namespace

// ---- The table ----------------------------------------------------------------------------------

namespace {
constexpr u32 R = PZ_RX_ROUTINE;
}  // namespace

// The row's position is the reaction number, so rows cannot be moved or inserted without changing
// the callers' numbers. Reaction 17, for example, is {4, 80}: function 80 of the shared puzzle
// script. A row of kind R ignores the function number and jumps straight to its routine. Kind 3
// takes the function from the attacker's character script, so reaction 48 runs function 18 there.
const pz_xfer_entry pz_tbl_xfer_addresses[PZ_REACTIONS] = {
    {4, 57, nullptr, 0, 1},
    {4, 58, nullptr, 0, 1},
    {4, 60, nullptr, 0, 1},
    {4, 63, nullptr, 0, 1},
    {4, 62, nullptr, 0, 1},
    {R, 0, r_pz_fighter_block_hi, 0, 1},
    {R, 0, r_pz_fighter_block_lo, 0, 1},
    {4, 68, nullptr, 0, 2},
    {4, 69, nullptr, 0, 2},
    {4, 70, nullptr, 0, 1},
    {4, 72, nullptr, 0, 1},
    {4, 73, nullptr, 0, 1},
    {4, 74, nullptr, 0, 2},
    {4, 76, nullptr, 0, 1},
    {4, 77, nullptr, 0, 1},
    {4, 78, nullptr, 0, 2},
    {4, 75, nullptr, 0, 2},
    {4, 80, nullptr, 0, 1},
    {4, 81, nullptr, 0, 1},
    {4, 82, nullptr, 0, 0x12},
    {4, 79, nullptr, 0, 1},
    {R, 0, pz_fighter_grinding_reaction, 0, 1},
    {4, 84, nullptr, 0, 1},
    {4, 85, nullptr, 0, 1},
    {4, 88, nullptr, 0, 1},
    {4, 87, nullptr, 0, 1},
    {R, 0, r_pz_fighter_feet3_swept_out, 0, 2},
    {4, 89, nullptr, 0, 1},
    {4, 90, nullptr, 0, 0x12},
    {4, 71, nullptr, 0, 1},
    {R, 0, r_pz_fighter_dizzyfall3_with_holdface, 0, 1},
    {4, 67, nullptr, 0, 1},
    {4, 86, nullptr, 0, 1},
    {R, 0, r_pz_fighter_almost_in_grinder, 0, 1},
    {R, 0, r_pz_fighter_spear_hit, 0, 0x12},
    {R, 0, r_pz_fighter_spear_tug, 0, 0x12},
    {4, 83, nullptr, 0, 1},
    {4, 59, nullptr, 0, 1},
    {4, 66, nullptr, 0, 1},
    {4, 11, nullptr, 0, 2},
    {4, 9, nullptr, 0, 2},
    {4, 10, nullptr, 0, 2},
    {4, 12, nullptr, 0, 2},
    {4, 65, nullptr, 3, 1},
    {4, 64, nullptr, 0, 1},
    {4, 56, nullptr, 0, 1},
    {4, 61, nullptr, 0, 1},
    {R, 0, r_pz_pallux_slam, 0, 0x32},
    {3, 18, nullptr, 3, 0x12},
    {3, 17, nullptr, 0, 0x12},
    {3, 24, nullptr, 0, 0x12},
    {3, 14, nullptr, 5, 0x42},
    {3, 20, nullptr, 5, 0x12},
    {3, 25, nullptr, 0, 0x12},
    {R, 0, pz_fighter_r_null, 0, 1},
    {3, 21, nullptr, 3, 1},
    {R, 0, r_pz_fighter_rx_get_to_point, 3, 1},
};

// ---- The entry ----------------------------------------------------------------------------------

void pz_fighter_reaction_xfer_him(s32 reaction) {
  if (E.reactions_off) return;
  if (reaction < 0 || reaction >= PZ_REACTIONS) {
    // A number from script data outside the table: there is no row to run.
    OSReport("duelforge: puzzle reaction %d is not 0 to %d; ignored\n", reaction, PZ_REACTIONS - 1);
    return;
  }
  // The current player data must be the attacker's here. Code running in another process, such as
  // the delayed reaction or the projectile, has to point apdata at him first.
  rvpdata_plyr* attacker = as_rvpdata_plyr(apdata);
  if (!attacker || !attacker->his_pdata) return;
  const pz_xfer_entry& row = pz_tbl_xfer_addresses[reaction];
  rvpdata_plyr* victim = attacker->his_pdata;
  // The attacker's handle to the victim's process is tried first, then the victim's own. If both
  // are gone the function leaves before it has changed anything on either fighter.
  rvproc* victim_proc = proc_of(&attacker->his_proc);
  if (!victim_proc) victim_proc = proc_of(&victim->own_proc);
  if (!victim_proc) return;
  his_obj = attacker->his_obj;
  his_pdata = victim;
  cmdscript* interpreter = get_cmdscript_for_proc(victim_proc);
  pz_last_reaction = reaction;

  // Written directly while the attacker is still current, and set again through set_my_state after
  // the cleanup and move setup, so that 0x600 stands whatever those calls did to the state.
  victim->state = 0x600;
  // From here to the second swap the "my" helpers act on the victim. The two swaps must stay
  // paired, so no early return may be added between them.
  swap_active_plyr_proc();
  if (victim->reaction_sound) {
    snd_stop(victim->reaction_sound);
    // The handle is cleared with the stop, so a later reaction does not try to stop the same sound
    // again.
    victim->reaction_sound = 0;
  }
  // The victim was holding somebody when he was hit. The hold is released, and the processes of
  // the players other than him are sent to j_exit, so that they do not go on with a body that
  // belongs to the hold.
  if (item_check(&victim->held_opponent)) {
    release_other_player();
    for (plyr_info_struct& info : g_game_info.players)
      if (info.pdata && info.pdata != victim)
        if (rvproc* p = proc_of(&info.pdata->own_proc)) xfer_player_proc(p, j_exit);
  }
  if (rvpdata_anim* anim = get_my_plyr_anim_pdata()) anim->cur.flags |= ANIM_ROOT_STILL;
  // A reaction can be cut off while its animation runs slowly, for instance at 0.45 in the spear
  // tug; the next one starts again from normal speed.
  set_ani_speed(1.0f);
  if (victim->flags & PLYR_FROZEN_LOOK) SERVICE(hits_services, unfreeze_player)();
  anim_proc_to(p_anim_idle);
  // Reaction 45 is the one pz_fighter_give_present queues for the receiver. Removing the present
  // there would take it away in the middle of the handover.
  if (reaction != 45) pz_fighter_kill_present();
  // Reaction 4 is what the projectile itself delivers, and its process ends on its own right after
  // the call. Another reaction marks a projectile still under way as killed.
  if (reaction != 4) pz_fighter_kill_global_projectile();
  SERVICE(hits_services, run_reaction_cleanup_function)(victim);
  // The air bit wins over the ground bit, so flags 0x3 would start an air move. Bit 0x4 is looked
  // at only on the ground path.
  if (row.flags & 0x2) {
    init_air_move_no_aniproc();
  } else if (row.flags & 0x1) {
    init_ground_move_no_aniproc();
    if (row.flags & 0x4) init_3d_move_no_aniproc();
  }
  set_my_state(0x600);
  // The second swap starts from the victim, so apdata is pointed at him once more before the
  // context goes back to the attacker.
  apdata = as_rvhdr(victim);
  swap_active_plyr_proc();

  switch (row.kind) {
    case 4:
    case 0:
    case 2:
    case 3: {
      // Must come before the transfer: the body reads the number when it starts. Kinds 4, 0, 2 and
      // 3 differ just in whose script it indexes: the shared puzzle script, the victim's active
      // moveset, the victim's character, or his opponent's character.
      if (interpreter) interpreter->next_function = s32(row.function);
      rvproc_entry* body = row.kind == 4   ? r_pz_call_script_function
                           : row.kind == 0 ? r_call_player_script_function
                           : row.kind == 2 ? r_call_character_cmo_function
                                           : r_call_other_pz_player_char_script_function;
      xfer_player_proc(victim_proc, body);
      break;
    }
    default: xfer_player_proc(victim_proc, row.routine);
  }
}

// ---- The forced reaction ------------------------------------------------------------------------

f32 p_force_reaction() {
  auto* r = reinterpret_cast<pz_forced_reaction_record*>(apdata);
  if (!r) return -1.0f;
  // Called once a tick: 1.0 asks for the next tick and a negative value ends the process. The
  // count drops before the test, so 30 ticks mean 29 waits and the reaction on the 30th call; a
  // count of 1 or less fires on the first.
  if (--r->ticks_left > 0) return 1.0f;
  rvhdr* own = apdata;
  // If the attacker is gone by now, the reaction is dropped and the process just ends.
  if (rvpdata_plyr* attacker = r->attacker.get()) {
    apdata = as_rvhdr(attacker);
    pz_fighter_reaction_xfer_him(s32(r->reaction));
  }
  // apdata is this process's own record, lent out for the call because the reaction entry finds
  // the attacker through it.
  apdata = own;
  return -1.0f;
}

// The fighter who calls this becomes the attacker and carries on at once. If no process can be
// made, the reaction simply does not happen.
void pz_fighter_force_reaction_in_ticks(s32 reaction, s32 ticks) {
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_tinystack(PID_PZ_SMALL, 31, p_force_reaction,
                                        sizeof(pz_forced_reaction_record), &data) ||
      !data)
    return;
  // The record is filled after the process is created, which relies on the new process not running
  // before this function is done.
  auto* r = reinterpret_cast<pz_forced_reaction_record*>(data);
  r->ticks_left = ticks;
  r->reaction = u32(reaction);
  r->attacker = get_my_plyr_pdata();
}

// ---- The script-function bodies -----------------------------------------------------------------

f32 r_pz_call_script_function() { run_function(pz_shared_cmo); }

f32 r_call_player_script_function() {
  rvpdata_plyr* me = get_my_plyr_pdata();
  run_function(me && me->active_moveset ? me->active_moveset->script : nullptr);
}

f32 r_call_character_cmo_function() {
  rvpdata_plyr* me = get_my_plyr_pdata();
  run_function(me ? me->script : nullptr);
}

// The opponent of the reacting fighter is the attacker, so this runs a function from the
// attacker's script on the victim.
f32 r_call_other_pz_player_char_script_function() {
  rvpdata_plyr* him = get_his_plyr_pdata();
  run_function(him ? him->script : nullptr);
}

// Runs a shared puzzle function and then continues at `then`; control does not come back to the
// caller. Functions count from 1, so 0 and numbers above function_count go straight to `then`, as
// does a missing interpreter or script.
void pz_run_shared_function(s32 n, rvproc_entry* then) {
  cmdscript* state = active_cmdscript;
  if (!state || !pz_shared_cmo || n < 1 || n > pz_shared_cmo->function_count) to(then);
  state->next_function = n;
  cmdscript_reset_stack();
  cmdscript_setup_execution(pz_shared_cmo, n);
  // Set after the setup call, so that setting up the function cannot overwrite where the process
  // goes next.
  state->exit_continuation = then;
  call_player_script_function(pz_shared_cmo);
}

// ---- The routines -------------------------------------------------------------------------------

f32 pz_fighter_r_null() {
  rvproc_sleep(8.0f);
  blend_to_stance(0.1f);
  to(j_exit);
}

f32 r_pz_pallux_slam() {
  got_hit_fx(2, 13, 4, 0, 0, 2, 0.0f);
  init_air_move();
  face_opponent_now();
  stop_me();
  rvobj* me = get_my_plyr_obj();
  // With his speed stopped, a slight positive gravity lets him drift upward during the 50 ticks of
  // the hold. The -0.1 set afterwards drives him down for the slam.
  if (me) me->gravity = 0.0018f;
  // The coming sleep does not step the animation, so the animation process has to play it.
  anim_proc_to(p_animate);
  rvpdata_plyr* him = get_his_plyr_pdata();
  blend_to_ani(him ? him->anims[kGrabVictimAnim].get() : nullptr, 0, 0.1f);
  rvproc_sleep(50.0f);
  if (me) me->gravity = -0.1f;
  snd_req(0x254);
  blend_to_ani(fight_ani(113), 3, 0.2f);
  set_ani_speed(1.0f);
  ani_to_frame_x(6.0f);
  // The impact sounds, effects and the bounce must wait for the ground; the fall takes as long as
  // his height demands.
  wait_to_land();
  snd_req(0x255);
  snd_req(0x1d7);
  set_my_state(0x3203);
  init_air_move();
  got_hit_fx(4, 9, 1, 0, 0, 2, 0.0f);
  set_ani_speed(0.6f);
  // The bounce after the impact: a small launch under weaker gravity, in state 0x3203 until frame
  // 34, where the second impact returns him to 0x600.
  launch_me_up(0.08f, -0.003f);
  ani_to_frame_x(34.0f);
  set_my_state(0x600);
  got_hit_fx(4, 9, 1, 0, 0, 2, 0.0f);
  random_hit(9);
  SERVICE(combat_cmds_services, quorrin_function)(0);
  init_ground_move();
  stop_me();
  ani_to_end();
  to(j_getup_back_6);
}

f32 r_pz_fighter_spear_hit() {
  stop_me();
  init_air_move();
  set_my_state(0x603);
  got_hit_fx(2, 5, 1, 0, 0, 0, 0.0f);
  blend_to_ani(his_moveset_ani(64), 3, 0.1f);
  ani_to_frame_x(83.0f);
  set_my_state(0x604);
  ani_to_end();
  to(p_plyr_pz_fighter_entry);
}

f32 r_pz_fighter_spear_tug() {
  blend_to_ani(his_moveset_ani(65), 3, 0.1f);
  ani_to_end();
  snd_req(0xd70);
  myvel_his_angle_y(0.0f, -0.05f, -0.05f);
  blend_to_ani(his_moveset_ani(66), 0, 0.1f);
  set_ani_speed(0.45f);
  // Drags him until he is within one unit of the attacker on the ground. The limit of 120 ticks
  // lets the routine go on when the distance never closes.
  for (s32 t = 0; t < 120 && squared_ground_distance() > 1.0f; ++t) rvproc_sleep(1.0f);
  init_ground_move();
  stop_me();
  set_my_state(0x4204);
  blend_to_ani(his_moveset_ani(67), 3, 0.2f);
  set_ani_speed(1.3f);
  ani_loop_more_frames(120.0f);
  pz_fighter_exit();
}

// The push of the almost-in-grinder reaction by the fighter's x: {above |x|, speed, decay}; none
// at 1.45 or beyond.
void pz_grinder_push(f32 x, f32* speed, f32* decay) {
  // Bands are tested from the outside in with strict limits, so exactly 1.35 belongs to the
  // second. At x = -1.3 the result is 0.0415 with decay 0.8. Closer to the edge the push is
  // weaker, and from 1.45 the speed stays 0, which makes the caller skip the push.
  const f32 a = std::fabs(x);
  *speed = 0.0f, *decay = 0.0f;
  if (a >= 1.45f) return;
  if (a > 1.35f)
    *speed = 0.03f, *decay = 0.9f;
  else if (a > 1.2f)
    *speed = 0.0415f, *decay = 0.8f;
  else if (a > 1.1f)
    *speed = 0.05f, *decay = 0.8f;
  else
    *speed = 0.06f, *decay = 0.8f;
}

// The table needs a plain function address, so this wrapper looks up the hazard service when the
// reaction runs.
f32 pz_fighter_grinding_reaction() { return SERVICE(pz_hazard_services, r_pz_fighter_grinding)(); }

f32 r_pz_fighter_almost_in_grinder() {
  face_opponent_now();
  shake_hit_voice(0, 0, 4, 0.02f);
  rvobj* me = get_my_plyr_obj();
  f32 speed = 0.0f, decay = 0.0f;
  pz_grinder_push(me ? me->pos.x : 0.0f, &speed, &decay);
  if (speed > 0.0f) force_away(6, 4, speed, decay);
  blend_to_ani(pz_ani(86), 3, 0.1f);
  ani_to_frame_x(10.0f);
  // Read again because the push has been moving him during the ten frames; the position at the
  // start no longer tells whether he reached the post.
  const f32 x = me ? me->pos.x : 0.0f;
  const f32 pan = x < -1.35f ? -0.5f : 0.5f;
  for (s32 id : {0x1ab9, 0xd8a, 0xd5d}) pan_snd_req(id, pan);
  snd_req_delay(0xd5d, 5);
  snd_req_delay(0xd89, 5);
  snd_req_delay(0xd8a, 8);
  snd_req_delay(0xd8d, 10);
  // The post effect shows only beyond 1.35 on either side. It takes its height from the fighter
  // but its place from the post, shifted 0.4 by player number.
  if (me && (x < -1.35f || x > 1.35f)) {
    const s32 player = get_my_plyr_num();
    RVVECTOR post = {};
    pz_fighter_get_grinder_post(player, &post);
    bgnd_launch_fx_at_position("post_blood", post.x + (player == 1 ? 0.4f : -0.4f), me->pos.y,
                               post.z);
    // The call names no effect, so it has to directly follow the launch it is meant for.
    if (player == 1) bgnd_set_fx_ang_y(RV_PI);
  }
  set_ani_speed(0.85f);
  ani_to_blend_frame(10.0f);
  to(p_plyr_pz_fighter_entry);
}

f32 r_pz_fighter_feet3_swept_out() {
  face_opponent_now();
  got_hit_fx(2, 7, 0, 0, 0, 16, 0.0f);
  rvobj* me = get_my_plyr_obj();
  if (me) me->behaviour &= u8(~(0x08 | 0x20));
  pz_fighter_set_y_constrain(me, 1, 0.3f);
  // Two versions of the same fall exist; the one that fits the side he shows to the screen is
  // chosen once, before the blend.
  const bool facing_screen = is_my_chest_to_screen() != 0;
  blend_to_ani_INOUT(fight_ani(facing_screen ? 81 : 79), nullptr, 0.2f, 1.0f, 0.8f);
  ani_to_frame_x(20.0f);
  SERVICE(reactions_services, large_ground_fx)();
  land_chores(0xd7f, 0xcb8, 0.0f, 0.0f);
  pz_fighter_set_y_constrain(me, 1, 0.3f);
  ani_to_end();
  to(j_getup_back_9);
}

f32 r_pz_fighter_dizzyfall3_with_holdface() {
  face_opponent_now();
  wall_eligible_on();
  got_hit_fx(0, 1, 0, 2, 0, 0, 0.0f);
  snd_major_hit_voice();
  force_away(2, 2, 0.04f, 0.4f);
  blend_to_ani(pz_ani(66), 11, 0.1f);
  ani_to_frame_x(95.0f);
  got_hit_fx(0, 12, 0, 4, 0, 1, 0.0f);
  random_hit(9);
  ani_to_end();
  // A fighter who should break out skips the long fall. Otherwise animation 222 plays until it is
  // over or the breakout comes, and both paths meet at the getup.
  if (!pz_fighter_should_he_breakout()) {
    init_ground_move_no_aniproc();
    head_tracking_off();
    tightrope_restrictions_off();
    set_ani_speed(0.6f);
    set_ani_weight(0.5f);
    if (rvpdata_anim* anim = get_my_plyr_anim_pdata())
      transition_to_anim_script(anim, fight_ani(222), 0, 0.05f);
    rvproc_sleep(1.0f);
    ani_to_frame_x(2.0f);
    init_air_move();
    set_ani_speed(0.9f);
    ani_to_frame_x(12.0f);
    // The animation data is fetched anew each tick because it may vanish during a sleep. The frame
    // has to pass the last one, not just equal it, so the last frame is still shown.
    while (rvpdata_anim* anim = get_my_plyr_anim_pdata()) {
      if (anim->cur.frame > anim_script_lastframe(anim->cur.anim.get()) ||
          pz_fighter_should_he_breakout())
        break;
      ani_1_frame();
      rvproc_sleep(1.0f);
    }
  }
  pz_fighter_set_y_constrain(get_my_plyr_obj(), 1, 0.3f);
  to(j_getup_back_6);
}

namespace {
bool block_holds() {
  rvpdata_plyr* me = get_my_plyr_pdata();
  rvpdata_plyr* him = get_his_plyr_pdata();
  // Both blocks carry bit 0x800: the low state 0x900 is 0x800 + 0x100 and the high 0xa00 is 0x800
  // + 0x200. The block ends when his state loses that bit, when the opponent's state returns to 0,
  // or when either fighter is gone.
  return me && (me->state & 0x800) && him && him->state != 0;
}
}  // namespace

f32 r_pz_fighter_block_lo() {
  stop_me();
  init_ground_move();
  random_hit(1);
  if (rvpdata_plyr* me = get_my_plyr_pdata()) me->block_loop_words[0] = get_his_attack_counter();
  // The animation process idles while ani_to_end steps the entry animation; it is set to p_animate
  // before the loop below, which only sleeps.
  anim_proc_to(p_anim_idle);
  blend_to_ani(fight_ani(186), 3, 0.2f);
  set_ani_speed(1.0f);
  ani_to_end();
  anim_proc_to(p_animate);
  blend_to_ani(fight_ani(185), 0, 0.2f);
  set_ani_speed(0.5f);
  do {
    init_ground_move();
    // Set again on each pass and before the first test, so block_holds sees whether something
    // changed the state during the one tick of sleep.
    set_my_state(0x900);
    nudge_towards_him(0.2f);
    rvproc_sleep(1.0f);
  } while (block_holds());
  to(p_plyr_pz_fighter_entry);
}

f32 r_pz_fighter_block_hi() {
  stop_me();
  init_ground_move();
  random_hit(1);
  if (rvpdata_plyr* me = get_my_plyr_pdata()) me->block_loop_words[0] = get_his_attack_counter();
  // Unlike the low block, the state is set once, before the loop, so a change made from outside
  // lasts and ends the block.
  set_my_state(0xa00);
  blend_to_ani(fight_ani(171), 0, 0.5f);
  anim_proc_to(p_animate);
  set_ani_speed(1.0f);
  force_forward(6, 3, 0.01f, 0.5f);
  do {
    nudge_towards_him(0.2f);
    rvproc_sleep(1.0f);
  } while (block_holds());
  to(p_plyr_pz_fighter_entry);
}

// ---- Small commands -----------------------------------------------------------------------------

f32 pz_fighter_inline_force_away_with_ani(f32 speed, u32 push_ticks, f32 decay, u32 decay_ticks) {
  // 3.1428 is about pi, half a turn from his own facing, so he slides backward. Full speed lasts
  // push_ticks, then each decay tick multiplies it: speed 0.1 with decay 0.5 goes 0.05, 0.025,
  // 0.0125. What remains afterwards stays on the object.
  myvel_my_angle_y(3.1428f, speed, speed);
  for (u32 i = 0; i < push_ticks; ++i) {
    ani_1_frame();
    rvproc_sleep(1.0f);
  }
  rvobj* me = get_my_plyr_obj();
  for (u32 i = 0; i < decay_ticks; ++i) {
    if (me) me->pos_vel.x *= decay, me->pos_vel.z *= decay;
    ani_1_frame();
    rvproc_sleep(1.0f);
  }
  return 0.0f;
}

// Hangs the current fighter in the air: the vertical speed is put aside and given back afterwards,
// so a rise or fall resumes where it stopped. Horizontal speed is kept. Gravity is switched on at
// the end even if it was off before.
void suspend_in_midair(f32 ticks) {
  rvobj* me = get_my_plyr_obj();
  if (!me) return;
  me->motion &= u8(~RVOBJ_GRAVITY);
  const f32 saved = me->pos_vel.y;
  me->pos_vel.y = 0.0f;
  rvproc_sleep(ticks);
  me->pos_vel.y = saved;
  me->motion |= RVOBJ_GRAVITY;
}

// Easy continuation includes the plain permission. The plain call below takes the easy bit away
// again, and the reset clears only the request and leaves the permissions alone.
void pz_fighter_allow_easy_continuation() { E.current.cont[0] |= PZ_CONT_EASY | PZ_CONT_ALLOWED; }
void pz_fighter_allow_continuation() {
  E.current.cont[0] = u8((E.current.cont[0] & ~PZ_CONT_EASY) | PZ_CONT_ALLOWED);
}
void pz_fighter_reset_continuation() { E.current.cont[0] &= u8(~PZ_CONT_REQUESTED); }

void pz_fighter_clear_out_external_forces() {
  pz_fighter_clear_out_all_external_forces(get_my_plyr_obj());
}
// Vertical speed is left as it is, so a fighter in the air goes on rising or falling.
void pz_fighter_clear_out_all_external_forces(rvobj* obj) {
  if (!obj) return;
  obj->pos_vel.x = 0.0f;
  obj->pos_vel.z = 0.0f;
}
