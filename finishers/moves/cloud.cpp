// cloud.cpp -- special moves that leave something in the arena for a while: the smoke cloud that
// knocks an opponent who walks into it, the translucent decoy that flashes, knocks and fades, and
// the bow that grows out of a bone, follows it and shrinks; the cloud's carried and falling
// victims, and the eye glow's switch.

#include "ai/drone/drone.h"
#include "audio/game/game_sound.h"
#include "combat/anim/anim_verbs.h"
#include "combat/hits/hits.h"
#include "combat/motion/motion.h"
#include "combat/reactions/reactions.h"
#include "combat/roundend/roundend.h"
#include "combat/stance/stance.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "finishers/blood/blood.h"
#include "finishers/endstrike/endstrike.h"
#include "finishers/moves/moves.h"
#include "kernel/proc/rv_pdata.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"
#include "scene/anim/rv_anim.h"
#include "scene/pfx/rv_particle.h"

// Runs the timed effects as processes and the opponent's reactions as scripts in his own process.
// Smoke and decoy use one pid per player, so a second start is refused while the first lives, and
// both hit through touch. The decoy's process changes its entry from p_create_decoy to p_decoy to
// p_decoy_shrink, and the bow's from p_bow_ctrl to p_bow_retract. Each duration is counted down by
// game_speed, and the model belongs to its process, so ending the process also removes the model.
// The two destroy functions act on the opponent's effect, not the caller's.
#define MOVES(entry) SERVICE(moves_services, entry)

namespace {

constexpr s32 CHAR_EYES = 6;
constexpr s32 SMOKE_REACTION = 0xF8, DECOY_REACTION = 0xA0;
constexpr f32 CONTACT_DROP = 1.0f, CONTACT_RADIUS = 0.25f, CONTACT_HEIGHT = 1.75f;
// The x angle is minus a quarter turn, in radians.
constexpr RVVECTOR kContactAngles = {-1.5708f, 0.0f, 0.0f};
constexpr u8 GI4_ONLINE = 0x80;
constexpr u8 PLYR_NOT_KNOCKED = 0x02;
// One bone per emitter step, in order, so the count must stay equal to DRESKAR_SMOKE_EMITTERS.
constexpr s32 SMOKE_BONES[DRESKAR_SMOKE_EMITTERS] = {3, 9, 1, 2, 4, 5, 8, 7, 21, 20};
constexpr s32 DECOY_OID = 0xD003, BOW_OID = 0xD002;
constexpr sec_slot_handle DECOY_SLOT[2] = {0x3000A, 0x4000A};
// Both the fade's starting duration and the divisor for its alpha, so the fade starts from full
// strength whatever the value.
constexpr f32 DECOY_FADE_TICKS = 15.0f;
constexpr s32 DECOY_FLASHES = 22, DECOY_PAIRS = 20;
constexpr RwRGBA DECOY_TINT_A = {225, 225, 255, 200}, DECOY_TINT_B = {128, 128, 255, 200};
// Each turn sleeps 2 ticks, so a carried victim waits at most 100 ticks.
constexpr s32 CARRY_TURNS = 50;
constexpr s32 CARRIED_STATE = 0x1200;

// Twenty bone ids and a closing zero. Their order matches the rows of frimmel_clone_bones: index 8
// holds 0x100C, and row 8 there begins with 12. Change both tables together.
const s32 clone_bones[] = {0x1000, 0x1001, 0x1002, 0x1003, 0x1004, 0x1005, 0x1006,
                           0x1009, 0x100C, 0x100D, 0x100E, 0x100F, 0x1010, 0x1011,
                           0x1012, 0x1013, 0x1014, 0x1015, 0x1016, 0x1017, 0};

struct mist_row {
  const char* effect;
  s32 bone;
};
// Row k fills mist[k], and its bone number is a bone of the decoy, not of the fighter.
const mist_row kMist[DECOY_MIST_EFFECTS] = {
    {"decoy_mist", 1},     {"decoy_mist", 2},      {"decoy_mist_head", 9},
    {"decoy_mist_lt", 14}, {"decoy_mist_lt", 18},  {"decoy_mist_rt", 15},
    {"decoy_mist_rt", 19}, {"decoy_mist_shin", 4}, {"decoy_mist_shin", 5}};

rvobj* live(const item& it) { return as_rvobj(item_check(&it)); }

// The player-info record whose object is not `own`.
plyr_info_struct* other_fighter(const rvobj* own) {
  // Does not return null: an object that belongs to neither player gives the first player.
  plyr_info_struct* p = g_game_info.players;
  return p[0].obj.get() == own ? &p[1] : &p[0];
}
s32 player_number_of(const plyr_info_struct* info) {
  return info == &g_game_info.players[1] ? 1 : 0;
}
bool in_throw_or_online(const plyr_info_struct* victim) {
  // True while the victim holds an opponent or the online flag is set; the effects then skip the
  // contact test, but their timers keep running.
  const rvpdata_plyr* v = victim->pdata.get();
  return (v && item_check(&v->held_opponent)) || (g_game_info.flags[4] & GI4_ONLINE);
}

// The contact test of a cloud or decoy at `at`: the trial hook counts the contact, and a victim
// who is neither a boss nor marked against it takes the reaction. The attacker header names him.
void touch(attacker_header* header, plyr_info_struct* victim, const RVVECTOR& at, s32 reaction) {
  RVVECTOR base = at;
  // The cylinder's base lies 1.0 below the effect's position, so the test does not start at the
  // position itself.
  base.y -= CONTACT_DROP;
  if (!MOVES(collide_cylinder_vs_plyr)(victim, &base, &kContactAngles, CONTACT_RADIUS,
                                       CONTACT_HEIGHT))
    return;
  const s32 n = player_number_of(victim);
  // Reported before the exemptions below, so contact with a boss or an exempt victim counts too.
  MOVES(trial_state_collision_check)(1, n);
  rvpdata_plyr* v = victim->pdata.get();
  if (!v || is_big_boss(v) || (v->flags & PLYR_NOT_KNOCKED)) return;
  // The header must be filled before the reaction call, which is given no victim of its own.
  header->his_pdata = v;
  header->his_obj = victim->obj.get();
  item_set(&header->his_proc, as_rvhdr(victim->proc.get()));
  MOVES(reaction_xfer_him)(reaction, 0, 0.0f);
}

// The running process goes on in `entry` from its next turn.
f32 switch_to(rvproc_entry* entry) {
  aproc->entry = entry;
  return 1.0f;
}

// The data pointer is reinterpreted as T, so T must begin with the attacker data's header. The out
// pointer is written only on success, so a caller's null stays null after a failure.
template <class T>
T* new_attacker_proc(s32 pid, rvproc_entry* entry, rvproc** out) {
  rvhdr* data = get_rvpdata_attacker(sizeof(T));
  if (!data) return nullptr;
  rvproc* p = create_rvproc(PRIORITY_CLOUD, get_rvproc_tinystack(nullptr), pid, entry, data);
  if (!p) return nullptr;
  if (out) *out = p;
  return reinterpret_cast<T*>(data);
}

}  // namespace

// Row i is for decoy bone i, and p_create_decoy uses the row number itself as the decoy's bone
// index. Reordering rows would put poses on the wrong bones.
const decoy_bone_pair frimmel_clone_bones[DECOY_PAIRS] = {
    {0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},
    {9, 9},   {12, 10}, {13, 11}, {14, 12}, {15, 13}, {16, 14}, {17, 15},
    {18, 16}, {19, 17}, {20, 18}, {21, 19}, {22, 20}, {23, 21}};

// ---- Eyes ------------------------------------------------------------------------------------

void kill_pallux_eyes() {
  rvpdata_plyr* me = get_my_plyr_pdata();
  // The two effects are found by name alone, so this check keeps other characters from resetting
  // them.
  if (!me || me->character != CHAR_EYES) return;
  fx_reset(fx("eyelt"));
  fx_reset(fx("eyert"));
}

void dizzy_kill_pfx() { kill_pallux_eyes(); }

void wux_debug_script(s32, s32, f32) {}

// ---- The smoke cloud ---------------------------------------------------------------------------

void start_dreskar_smoke(f32 duration) {
  rvpdata_plyr* me = get_my_plyr_pdata();
  rvobj* obj = get_my_plyr_obj();
  if (!me || !obj) return;
  const s32 pid = me->plyr_num == 0 ? PID_SMOKE_1 : PID_SMOKE_2;
  // One cloud per player: a second call while it lives is ignored and does not extend the time.
  if (find_rvproc_pid(pid)) return;
  auto* c = new_attacker_proc<dreskar_smoke_pdata>(pid, p_dreskar_smoke, nullptr);
  if (!c) return;
  item_set(&c->own, as_rvhdr(obj));
  // A copy, so the contact test stays where the cloud began when the fighter walks away.
  c->pos = obj->pos;
  c->duration = duration;
  start_dreskar_smoke_pfx(c);
  drone_ai_set_avoidance_area(&obj->pos, duration);
}

void start_dreskar_smoke_pfx(dreskar_smoke_pdata* c) {
  rvobj* obj = c ? live(c->own) : nullptr;
  if (!obj) return;
  const fx_handle effect = fx("dreskarsmoke");
  fx_reset_emit(effect);
  s32 slot = 0;
  // The step picks the bone and the slot picks the next free handle. If the emitter for step 1 is
  // missing, its bone 9 is passed over, and step 2 puts bone 1 into slot 1.
  for (s32 step = 0; step < DRESKAR_SMOKE_EMITTERS; ++step) {
    const fx_handle e = fx_next_emitter(effect);
    if (!e) continue;
    while (slot < DRESKAR_SMOKE_EMITTERS && c->emitters[slot]) ++slot;
    if (slot == DRESKAR_SMOKE_EMITTERS) break;
    c->emitters[slot] = e;
    fx_resume_emit(e);
    RVVECTOR at;
    // The bone's position is read once, so the smoke starts on the body but does not follow it.
    get_bone_world_pos(obj, SMOKE_BONES[step], &at);
    fx_set_param_v3(e, 0x202, at.x, at.y, at.z);
  }
}

void destroy_dreskar_smoke() {
  rvpdata_plyr* me = get_my_plyr_pdata();
  if (!me) return;
  // Looks for the other player's cloud: player 0 ends the one under PID_SMOKE_2.
  rvproc* p = find_rvproc_pid(me->plyr_num == 0 ? PID_SMOKE_2 : PID_SMOKE_1);
  if (!p) return;
  if (auto* c = reinterpret_cast<dreskar_smoke_pdata*>(pdata_of_proc(p))) {
    // The emitters are stopped first, because their handles live in the data of the process
    // destroyed below.
    for (fx_handle& e : c->emitters) {
      if (e) fx_reset_emit(e);
      e = 0;
    }
    // Read without the live check because the pointer is compared and not followed; it can still
    // tell whose cloud this was.
    const rvobj* own = as_rvobj(c->own.object.get());
    // The number passed is the owner's opponent: player 0's cloud clears the avoidance time of
    // player 1.
    if (own == g_game_info.players[0].obj.get())
      drone_ai_clear_avoidance_area_duration(1);
    else if (own == g_game_info.players[1].obj.get())
      drone_ai_clear_avoidance_area_duration(0);
  }
  rvhdr_destroy(as_rvhdr(p));
}

f32 p_dreskar_smoke() {
  auto* c = reinterpret_cast<dreskar_smoke_pdata*>(apdata);
  rvobj* own = c ? live(c->own) : nullptr;
  if (!own) return -1.0f;
  plyr_info_struct* victim = other_fighter(own);
  // Counted down before the throw and online test, so a throw does not make the cloud last longer.
  c->duration -= game_speed;
  if (c->duration < 0.0f || (g_game_info.flags[0] & GI0_ROUND_OVER)) {
    // Reports the end of contact for the victim, the counterpart of the 1 that touch sends.
    MOVES(trial_state_collision_check)(0, player_number_of(victim));
    return -1.0f;
  }
  if (in_throw_or_online(victim)) return 1.0f;
  touch(&c->victim, victim, c->pos, SMOKE_REACTION);
  // A hit does not end the cloud; it goes on testing until its time or the round runs out.
  return 1.0f;
}

// ---- The cloud's victims -----------------------------------------------------------------------

void dreskar_collision_control_victim(s32 fall) {
  rvpdata_plyr* me = get_my_plyr_pdata();
  if (!me) return;
  // Both fighters get the flag, not just the victim.
  for (plyr_info_struct& info : g_game_info.players)
    if (rvobj* o = info.obj.get()) o->behaviour |= RVOBJ_TIGHTROPE;
  idle_victim();
  plyr_info_struct* his = other_fighter(get_my_plyr_obj());
  // The opponent's own process is moved into the script: a nonzero fall picks the direct drop,
  // zero the carried version.
  if (rvproc* p = his ? his->proc.get() : nullptr)
    xfer_player_proc(p, fall ? dreskar_collide_victim_falldown : dreskar_collide_victim);
}

namespace {
// Entry n of the attacker's (the opponent's) animation table, and of the shared table.
anim_script* attacker_anim(s32 n) {
  // The scripts below run in the victim's process, so "his" player here is the attacker.
  rvpdata_plyr* him = get_his_plyr_pdata();
  return him ? him->anims[n].get() : nullptr;
}
anim_script* shared_ani_entry(s32 n) { return shared_ani[n].get(); }
}  // namespace

f32 dreskar_collide_victim() {
  face_opponent_now();
  init_air_move();
  blend_to_ani(attacker_anim(24), 3, 0.1f);
  set_ani_speed(2.0f);
  force_away(15, 6, 0.11f, 0.975f);
  ani_to_frame_x(15.0f);
  // The force has the opposite sign to the first one, so the victim is driven one way and then
  // back.
  force_away(15, 20, -0.18f, 0.975f);
  ani_to_blend_frame(15.0f);
  for (s32 n = 0; n < CARRY_TURNS; ++n) {
    rvproc_sleep(2.0f);
    // Fetched again after each sleep, since the attacker can change while this process is waiting.
    rvpdata_plyr* him = get_his_plyr_pdata();
    // Once the attacker leaves the carrying state, the victim returns to his stance. jump_sleep
    // does not come back, so the drop below is not played.
    if (him && him->state != CARRIED_STATE) {
      blend_to_stance(0.1f);
      jump_sleep(j_exit, 0.0f);
    }
  }
  // Reached when all the turns pass with the attacker still carrying.
  blend_to_ani(attacker_anim(25), 3, 0.2f);
  ani_to_frame_x(20.0f);
  blend_to_ani(shared_ani_entry(201), 3, 0.1f);
  ani_to_blend_frame(10.0f);
  jump_sleep(j_getup_back_6, 0.0f);
}

// Skips the carry and starts with the same drop animation that ends the carried version; both
// finish with shared animation 201 and the same getup.
f32 dreskar_collide_victim_falldown() {
  blend_to_ani(attacker_anim(25), 3, 0.2f);
  ani_to_frame_x(6.0f);
  slow_ani_x(0.8f, 12.0f);
  stop_me();
  got_hit_fx(0, 2, 4, 3, 2, 0, 0.0f);
  ani_to_frame_x(20.0f);
  // Puts the speed back to normal after the slowed part, before the landing is blended in.
  set_ani_speed(1.0f);
  blend_to_ani(shared_ani_entry(201), 3, 0.1f);
  ani_to_frame_x(50.0f);
  random_hit(5);
  got_hit_fx(4, 9, 1, 0, 0, 0, 0.0f);
  ani_to_blend_frame(10.0f);
  jump_sleep(j_getup_back_6, 0.0f);
}

// ---- The decoy ---------------------------------------------------------------------------------

void start_frimmel_decoy(f32 duration) {
  rvpdata_plyr* me = get_my_plyr_pdata();
  if (!me || !get_my_plyr_obj()) return;
  if (find_rvproc_pid(me->plyr_num == 0 ? PID_DECOY_1 : PID_DECOY_2)) return;
  rvobj* decoy =
      MOVES(load_model_from_slot)(DECOY_SLOT[me->plyr_num == 0 ? 0 : 1], "DECOY", DECOY_OID, 0);
  if (!decoy) return;
  // Nothing owns the model yet, so it has to be destroyed here when its bone table cannot be
  // built.
  if (!build_bones_tbl(decoy, clone_bones)) {
    rvhdr_destroy(as_rvhdr(decoy));
    return;
  }
  pull_bone_hierarchy_rvobj(decoy);
  start_frimmel_decoy_obj(decoy, duration);
}

// Takes over the decoy: if the player or the process is missing, the model is destroyed here, so
// the caller must not use it after a null result.
frimmel_decoy_pdata* start_frimmel_decoy_obj(rvobj* decoy, f32 duration) {
  rvpdata_plyr* me = get_my_plyr_pdata();
  rvobj* obj = get_my_plyr_obj();
  if (!decoy) return nullptr;
  if (!me || !obj) {
    rvhdr_destroy(as_rvhdr(decoy));
    return nullptr;
  }
  decoy->pos = obj->pos;
  decoy->ang = obj->ang;
  decoy->motion |= RVOBJ_POS_SET | RVOBJ_POS_CHANGED | RVOBJ_ANG_SET | RVOBJ_ANG_CHANGED;
  // Hidden until p_create_decoy has copied the fighter's pose, or the model would show in its own
  // pose first.
  hide_obj(decoy);
  decoy->light_flags = 0x2000;
  obj_create_sobjs(decoy);
  obj_set_all_sobjs_priority(decoy, 19);
  insert_fgnd_rvobj(decoy);
  rvproc* p = nullptr;
  auto* d = new_attacker_proc<frimmel_decoy_pdata>(me->plyr_num == 0 ? PID_DECOY_1 : PID_DECOY_2,
                                                   p_create_decoy, &p);
  // The test order matters: the process pointer is set when d is not null, so rv_insert must come
  // second. Once inserted, the decoy is owned by the process and goes with it.
  if (!d || !rv_insert(as_rvhdr(decoy), &p->owned_list)) {
    if (p) rvhdr_destroy(as_rvhdr(p));
    rvhdr_destroy(as_rvhdr(decoy));
    return nullptr;
  }
  item_set(&d->decoy, as_rvhdr(decoy));
  item_set(&d->own, as_rvhdr(obj));
  d->info = me->plyr_info;
  d->pair_count = DECOY_PAIRS;
  d->pairs = frimmel_clone_bones;
  d->duration = duration;
  d->flash_state = 1;
  // Zero makes the first tick drop below zero, so the first flash comes at once; with state 1 it
  // switches to tint A.
  d->flash_timer = 0.0f;
  d->flashes_left = DECOY_FLASHES;
  drone_ai_set_avoidance_area(&obj->pos, duration);
  return d;
}

void destroy_frimmel_decoy() {
  rvpdata_plyr* me = get_my_plyr_pdata();
  if (!me) return;
  // The other player's decoy, as with the smoke.
  rvproc* p = find_rvproc_pid(me->plyr_num == 0 ? PID_DECOY_2 : PID_DECOY_1);
  auto* d = p ? reinterpret_cast<frimmel_decoy_pdata*>(pdata_of_proc(p)) : nullptr;
  if (!d) return;
  rvobj* decoy = live(d->decoy);
  // Without a model there is nothing to fade, so the process ends at once.
  if (!decoy) {
    rvhdr_destroy(as_rvhdr(p));
    return;
  }
  decoy->motion |= RVOBJ_SCALE;
  decoy->scale = {1.0f, 1.0f, 1.0f};
  // From here on the same field counts the fade instead of the decoy's life.
  d->duration = DECOY_FADE_TICKS;
  xfer_proc(p, p_decoy_shrink);
}

f32 p_create_decoy() {
  auto* d = reinterpret_cast<frimmel_decoy_pdata*>(apdata);
  rvobj* decoy = d ? live(d->decoy) : nullptr;
  rvobj* own = d ? live(d->own) : nullptr;
  // The pair table has DECOY_PAIRS rows, so a larger count would read past its end.
  if (!decoy || !own || d->pair_count > DECOY_PAIRS) return -1.0f;
  const decoy_bone_pair* pairs = d->pairs.get();
  for (s32 i = 0; pairs && i < d->pair_count; ++i) {
    const s32 fb = pairs[i].fighter_bone;
    // Skips a row whose bone is outside either skeleton, leaving that decoy bone as the model had
    // it.
    if (fb < 0 || fb >= own->bone_count || i >= decoy->bone_count) continue;
    rvbone* from = obj_bone(own, fb);
    rvbone* to = obj_bone(decoy, i);
    // Copies local matrices, so the decoy's own hierarchy rebuilds the pose; the body's matrix is
    // copied after the loop.
    if (from && to && from->local && to->local) *to->local = *from->local;
  }
  if (own->matrix && decoy->matrix) *decoy->matrix = *own->matrix;
  // Tells RenderWare that the frame changed, so objects attached to it are brought up to date.
  if (decoy->frame) RwFrameUpdateObjects(decoy->frame);
  const s32 bank = d->info ? pfx_plyr_bankowner(d->info.get()) : 0;
  const char* reset = nullptr;
  for (s32 k = 0; k < DECOY_MIST_EFFECTS; ++k) {
    const fx_handle effect = fx_by_owner(kMist[k].effect, bank);
    if (reset != kMist[k].effect) fx_reset(effect);
    reset = kMist[k].effect;
    // The handles are kept so that p_decoy_shrink can stop the same emitters.
    d->mist[k] = pfxhandle_spawn_at_bid_next(effect, decoy, kMist[k].bone);
  }
  unhide_obj(decoy);
  return switch_to(p_decoy);
}

f32 p_decoy() {
  auto* d = reinterpret_cast<frimmel_decoy_pdata*>(apdata);
  rvobj* decoy = d ? live(d->decoy) : nullptr;
  rvobj* own = d ? live(d->own) : nullptr;
  if (!decoy || !own) return -1.0f;
  plyr_info_struct* victim = other_fighter(own);
  d->duration -= game_speed;
  if (d->duration < 0.0f || (g_game_info.flags[0] & GI0_ROUND_OVER)) {
    MOVES(trial_state_collision_check)(0, player_number_of(victim));
    decoy->motion |= RVOBJ_SCALE;
    decoy->scale = {1.0f, 1.0f, 1.0f};
    // Sets up the fade as destroy_frimmel_decoy does, so both ways out enter p_decoy_shrink in the
    // same state.
    d->duration = DECOY_FADE_TICKS;
    return switch_to(p_decoy_shrink);
  }
  d->flash_timer -= game_speed;
  // The test is strictly below zero, so at game speed 1 the timer goes 1, 0, -1 and flashes every
  // second tick; 22 flashes take 43 ticks.
  if (d->flash_timer < 0.0f && d->flashes_left > 0) {
    d->flash_timer = 1.0f;
    d->flash_state = d->flash_state == 1 ? 0 : 1;
    obj_set_color_for_all_materials(decoy, d->flash_state == 0 ? &DECOY_TINT_A : &DECOY_TINT_B);
    if (--d->flashes_left <= 0) {
      d->flashes_left = 0;
      // Ends on tint B whatever the state, so the resting color does not depend on an even number
      // of flashes.
      obj_set_color_for_all_materials(decoy, &DECOY_TINT_B);
    }
  }
  if (in_throw_or_online(victim)) return 1.0f;
  touch(&d->victim, victim, decoy->pos, DECOY_REACTION);
  return 1.0f;
}

f32 p_decoy_shrink() {
  auto* d = reinterpret_cast<frimmel_decoy_pdata*>(apdata);
  if (!d) return -1.0f;
  for (fx_handle e : d->mist) {
    fx_pause_emit(e);
    fx_reset_emit(e);
  }
  // Loops with a sleep inside one call instead of returning each tick, so the emitters above are
  // stopped just once.
  while (d->duration > 0.0f) {
    // Looked up again on each pass, since either object may have gone during the sleep.
    rvobj* decoy = live(d->decoy);
    if (!decoy || !live(d->own)) return -1.0f;
    d->duration -= game_speed;
    // Starts from 200, the alpha of both tints, so the fade begins without a jump. At game speed 1
    // the first pass gives 200 * 14 / 15, cut down to 186. The last pass can go below zero, so it
    // is clamped before the u8 conversion.
    const f32 alpha = 200.0f * d->duration / DECOY_FADE_TICKS;
    obj_for_all_atomics_set_material_alpha(decoy, alpha > 0.0f ? u8(alpha) : 0);
    rvproc_sleep(1.0f);
  }
  const rvobj* own = as_rvobj(d->own.object.get());
  drone_ai_clear_avoidance_area_duration(own == g_game_info.players[0].obj.get() ? 1 : 0);
  // Ending the process releases its owned list, and the decoy with it.
  return -1.0f;
}

// ---- The bow -----------------------------------------------------------------------------------

namespace {
void follow_bone(rvobj* bow, rvobj* own, s32 bone) {
  get_bone_world_pos(own, bone, &bow->pos);
  // Only the turn about y is taken from the fighter, so the bow does not tilt with the bone.
  bow->ang.y = own->ang.y;
  bow->motion |= RVOBJ_POS_CHANGED | RVOBJ_ANG_CHANGED;
}
}  // namespace

void start_bow(s32 bone, f32 duration) {
  rvpdata_plyr* me = get_my_plyr_pdata();
  rvobj* own = get_my_plyr_obj();
  if (!me || !own) return;
  const s32 n = me->plyr_num == 0 ? 0 : 1;
  rvobj* bow = MOVES(load_model_from_slot)(DECOY_SLOT[n], "BOW", BOW_OID, 0);
  // A second try in the next slot, for when the first one gives no model.
  if (!bow) bow = MOVES(load_model_from_slot)(DECOY_SLOT[n] + 1, "BOW", BOW_OID, 0);
  if (!bow) return;
  bow->motion |= RVOBJ_POS_SET | RVOBJ_ANG_SET | RVOBJ_SCALE;
  // Zero height at first; p_bow_ctrl stretches it from here.
  bow->scale = {1.0f, 0.0f, 1.0f};
  insert_fgnd_rvobj(bow);
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(PID_BOW, PRIORITY_CLOUD, p_bow_ctrl,
                                               sizeof(bow_pdata), &data);
  // Until the insert succeeds the bow has no owner, so a failure must destroy both the process and
  // the bow.
  if (!p || !data || !rv_insert(as_rvhdr(bow), &p->owned_list)) {
    if (p) rvhdr_destroy(as_rvhdr(p));
    rvhdr_destroy(as_rvhdr(bow));
    return;
  }
  zero_pdata_payload(sizeof(bow_pdata), data);
  auto* b = reinterpret_cast<bow_pdata*>(data);
  item_set(&b->bow, as_rvhdr(bow));
  item_set(&b->own, as_rvhdr(own));
  b->bone = bone;
  b->duration = duration;
  b->growth = 0.0f;
  // Places the bow at once, so it is on the bone before its process first runs.
  follow_bone(bow, own, bone);
  for (const char* name : {"bowmagic", "bowmagicsparks"}) {
    const fx_handle effect = fx(name);
    // An effect that cannot be found is skipped, and the bow still works without it.
    if (pfx* e = find_pfx_by_handle(effect)) {
      pfx_bind_emitter_to_obj(e, bow, false);
      fx_reset_emit(effect);
      fx_resume_emit(effect);
    }
  }
}

f32 p_bow_ctrl() {
  auto* b = reinterpret_cast<bow_pdata*>(apdata);
  rvobj* bow = b ? live(b->bow) : nullptr;
  rvobj* own = b ? live(b->own) : nullptr;
  if (!bow || !own) return -1.0f;
  b->duration -= game_speed;
  // The growth carries over, so retraction starts from whatever height the bow has reached.
  if (b->duration < 0.0f) return switch_to(p_bow_retract);
  follow_bone(bow, own, b->bone);
  // Adds a tenth per turn and caps at 1.0, so full height takes about ten turns. Unlike the
  // duration, it is not scaled by game_speed.
  b->growth = b->growth + 0.1f > 1.0f ? 1.0f : b->growth + 0.1f;
  bow->scale = {1.0f, b->growth, 1.0f};
  return 1.0f;
}

f32 p_bow_retract() {
  auto* b = reinterpret_cast<bow_pdata*>(apdata);
  rvobj* bow = b ? live(b->bow) : nullptr;
  rvobj* own = b ? live(b->own) : nullptr;
  if (!bow || !own) return -1.0f;
  follow_bone(bow, own, b->bone);
  // Shrinks twice as fast as it grew: from 0.5 the height goes to 0.3 and 0.1, and the next turn
  // falls below zero and ends the process.
  b->growth -= 0.2f;
  if (b->growth < 0.0f) return -1.0f;
  bow->scale = {1.0f, b->growth, 1.0f};
  return 1.0f;
}
