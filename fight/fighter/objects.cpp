// objects.cpp -- services on a fighter's object: showing, hiding and placing him, extra animations,
// the auxiliary weapon, the puzzle fighters' bone scale, the partner characters' swaps and the
// outgoing partner, and holding a grabbed opponent.

#include <cmath>
#include <utility>

#include "audio/game/game_sound.h"
#include "fight/fighter/fighter.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/cloth/cloth.h"
#include "scene/light/light.h"
#include "scene/morph/morph.h"
#include "scene/render/render.h"

// Shows, hides, places and scales the objects of a fighter, and runs two exchanges with a second
// body: the swap with a partner character and the hold on an opponent. Other objects and processes
// are reached through items that are checked on use, and the partner's routines check again after
// a sleep. create_sidekick prepares a hidden partner object; active_sidekick_swap trades places
// and poses with it and starts p_plyr_sidekick, which lets the outgoing partner step out and then
// vanish. A grab works on the current-fighter globals, takes some behaviour flags from both
// fighters and starts a bone matcher, and release_other_player undoes this.
const RVVECTOR minigame_sd_bid[PUZZLE_SCALE_ROWS] = {
    {0.52430f, 0.34789f, 0.52430f}, {0.55431f, 0.24010f, 0.55431f}, {0.87393f, 0.57632f, 0.87393f},
    {0.67988f, 0.65284f, 0.67988f}, {1.22129f, 1.22129f, 1.22129f}, {0.55431f, 0.55431f, 0.55431f},
    {1.49800f, 1.49800f, 1.49800f}, {0.69322f, 0.69322f, 0.69322f}, {0.78092f, 0.78092f, 0.78092f},
    {0.56518f, 0.56518f, 0.56518f}, {0.54001f, 0.54001f, 0.54001f}};

namespace {

// Arena row flags that show a fighter's shadow box and his reflection double.
constexpr u32 ARENA_SHADOWS = 0x01;
constexpr u32 ARENA_REFLECTIONS = 0x08;
// The fighting line's flags of a fighter object that a grab takes from the held opponent, and
// those it takes from the grabber.
constexpr u8 GRABBED_LINE_FLAGS =
    RVOBJ_GROUNDED | RVOBJ_PUSH_APART | RVOBJ_HEAD_TRACK | RVOBJ_TIGHTROPE | RVOBJ_FACE_OPPONENT;
constexpr u8 GRABBER_LINE_FLAGS = RVOBJ_PUSH_APART | RVOBJ_FACE_OPPONENT;
// What the partner on the partner object loses while he steps out, and gets back to stand.
constexpr u8 PARTNER_STANDING = RVOBJ_GROUNDED | RVOBJ_PULL_DOWN;
constexpr s32 SOUND_STYLE_CHANGE = 3521;
constexpr s32 FUNCTION_STYLE_CHANGE_SWAP = 124;
constexpr s32 ARENA_WITHOUT_LINE_RECORD = 2;  // its swap from behind leaves the line alone
// Index of the entry in the opponent's attached items that release_other_player clears.
constexpr s32 OTHER_FIGHTER = PLYR_ATTACHED - 1;
// The grab's bone matcher: root on root, grabber's share and approach.
constexpr f32 GRAB_APPROACH_TICKS = 5.0f;
constexpr f32 GRAB_GRABBER_SHARE = 0.75f;
// The spawned animation's script and the partner vanishes' animations.
constexpr s32 SPAWNED_ANIM_WORD = 0;
// Indices into the record's own animations; sidekick_cool_vanish picks one by the value of
// sidekick_active.
constexpr s32 VANISH_ANIM_FRONT_0 = 0, VANISH_ANIM_FRONT_1 = 11;

// Gives null when the item names nothing alive or something other than an object, so callers can
// treat both cases as absent.
rvobj* live_obj(const item* it) {
  rvhdr* h = item_check(it);
  return h && h->vtbl.get() == &vtbl_rvobj ? as_rvobj(h) : nullptr;
}

rvpdata_anim* anim_state_of(const item* process) {
  rvhdr* h = item_check(process);
  return h ? as_rvpdata_anim(pdata_of_proc(reinterpret_cast<rvproc*>(h))) : nullptr;
}

// Shows or hides every object on the list of the object's attachments (weapons stay hidden when
// showing); the walk drops the nodes of dead targets.
void set_attached_objects_hidden(rvobj* obj, bool hidden) {
  for (rvptr* n = first_rvptr(&obj->attachments); n; n = next_rvptr(n)) {
    rvhdr* target = n->target;
    // The list can name things of other types, which hide_obj and unhide_obj do not take.
    if (target->vtbl.get() != &vtbl_rvobj) continue;
    rvobj* attached = as_rvobj(target);
    if (hidden)
      hide_obj(attached);
    else if (attached->id != RVOBJ_ID_WEAPON)
      unhide_obj(attached);
  }
}

void place(rvobj* obj, const RVVECTOR* position, const RVVECTOR* angles) {
  RVVECTOR moved;
  // The distance moved has to be taken while the object still holds its old position; the cloth is
  // shifted by it at the end so that it travels with the object.
  v3_sub_v3(&moved, position, &obj->pos);
  obj_set_pos(obj, position);
  obj_set_ang(obj, angles);
  // The angles are normalised before the matrix is built from them, so the matrix and the stored
  // angles agree.
  norm_angles_v3(&obj->ang);
  YXZ_angles_to_RVMATRIX(&obj->ang, obj->matrix);
  update_obj_pos(obj);
  obj_translate_cloth(obj, &moved);
}

// Flip 2 mirrors the object, 1 unmirrors it, 0 leaves it; a change toggles the mirror bits of its
// animation state too.
void flip_to(rvobj* obj, rvpdata_anim* state, s32 flip) {
  if (flip != 1 && flip != 2) return;
  // An object already in the wanted state is left alone, so asking for flip 2 twice does not turn
  // a mirrored object back.
  if (((obj->frame_flags & RVOBJ_FLIPPED) != 0) == (flip == 2)) return;
  // If the state drives this very object, one call toggles both together; otherwise only the
  // object's own bit changes.
  if (state && as_rvobj(item_check(&state->obj)) == obj)
    toggle_obj_and_ani_flips(state);
  else
    obj->frame_flags ^= RVOBJ_FLIPPED;
}

// The record's partner with his object and animation state, all alive.
struct partner {
  rvpdata_plyr* record;
  rvobj* obj;
  rvpdata_anim* anim;
};

// The output may hold null pointers after a false result, and a null record leaves it unwritten,
// so it may be used only on true.
bool partner_of(rvpdata_plyr* record, partner* out) {
  if (!record) return false;
  *out = {record, plyr_pdata_get_sidekick_obj(record), anim_state_of(&record->sidekick_anim_proc)};
  return out->obj && out->anim;
}

// Sleeps a tick at a time until the partner's animation reaches the frame (at once when it has no
// animation or none that long). False when the partner is gone meanwhile.
bool sleep_until_frame(const item* record_item, f32 frame) {
  for (;;) {
    partner p;
    // The partner is looked up afresh on every pass, because the record, object or animation may
    // have been destroyed during the sleep.
    if (!partner_of(as_rvpdata_plyr(item_check(record_item)), &p)) return false;
    const anim_script* anim = p.anim->cur.anim;
    // Waiting for frame 12 of an animation that ends at frame 10 returns at once, since that frame
    // would never come and the loop would not end.
    if (!anim || p.anim->cur.frame >= frame || anim_script_lastframe(anim) < frame) return true;
    rvproc_sleep(1.0f);
  }
}

// Sleeps the ticks; false when the partner is gone meanwhile.
bool sleep_ticks(const item* record_item, f32 ticks) {
  rvproc_sleep(ticks);
  partner p;
  return partner_of(as_rvpdata_plyr(item_check(record_item)), &p);
}

// The data of the outgoing partner's process.
struct sidekick_pdata {
  // The record is kept as an item and not as a pointer, so the process can notice that the fighter
  // has gone while it slept.
  rvhdr hdr;
  item record;
};

}  // namespace

// ---- Showing, hiding, placing ------------------------------------------------------------------

void show_player(rvpdata_plyr* record) {
  if (!record) return;
  rvobj* obj = live_obj(&record->obj);
  if (obj) unhide_obj(obj);
  // The weapon is shown even when the fighter's object is gone; the steps after the next test need
  // the object.
  if (record->weapon_record)
    SERVICE(fighter_services, plyr_weapon_show)(record, record->weapon_record);
  if (!obj) return;
  for (const item* it : {&record->look_obj, &record->spare_obj})
    if (rvobj* o = live_obj(it)) unhide_obj(o);
  set_attached_objects_hidden(obj, false);
  // The arena decides about reflections and shadow boxes, so showing a fighter does not bring them
  // up where the arena has none.
  const u32 arena = SERVICE(render_services, get_bgnd_flags)();
  rvobj* reflection = live_obj(&record->reflection_double);
  if (reflection && (arena & ARENA_REFLECTIONS)) unhide_obj(reflection);
  rvobj* box = live_obj(&record->shadow.box);
  if (box && (arena & ARENA_SHADOWS)) unhide_obj(box);
}

void hide_player(rvpdata_plyr* record, s32 with_weapons) {
  if (!record) return;
  rvobj* obj = live_obj(&record->obj);
  if (obj) hide_obj(obj);
  // Covers style slots 0 to 2, whichever style is active.
  if (with_weapons)
    for (s32 style = 0; style < 3; ++style)
      SERVICE(fighter_services, plyr_weapon_hide)(record, style);
  for (const item* it : {&record->look_obj, &record->spare_obj})
    if (rvobj* o = live_obj(it)) hide_obj(o);
  if (obj) set_attached_objects_hidden(obj, true);
  // The shadow box is hidden only together with a live reflection double; plyr_turn_off_shadowbox
  // keeps the same rule.
  if (rvobj* reflection = live_obj(&record->reflection_double)) {
    hide_obj(reflection);
    if (rvobj* box = live_obj(&record->shadow.box)) hide_obj(box);
  }
}

namespace {
rvpdata_plyr* info_record(plyr_info_struct* info) { return info ? info->pdata.get() : nullptr; }
}  // namespace

// Does nothing without a live box or in an arena without shadows, so it can be called for any
// player info, null included.
void plyr_turn_on_shadowbox(plyr_info_struct* info) {
  rvpdata_plyr* record = info_record(info);
  rvobj* box = record ? live_obj(&record->shadow.box) : nullptr;
  if (box && (SERVICE(render_services, get_bgnd_flags)() & ARENA_SHADOWS)) unhide_obj(box);
}

void plyr_turn_off_shadowbox(plyr_info_struct* info) {
  rvpdata_plyr* record = info_record(info);
  if (!record || !live_obj(&record->reflection_double)) return;
  if (rvobj* box = live_obj(&record->shadow.box)) hide_obj(box);
}

void plyr_turn_on_mirrorguy(plyr_info_struct* info) {
  rvpdata_plyr* record = info_record(info);
  rvobj* reflection = record ? live_obj(&record->reflection_double) : nullptr;
  if (reflection && (SERVICE(render_services, get_bgnd_flags)() & ARENA_REFLECTIONS))
    unhide_obj(reflection);
}

void plyr_turn_off_mirrorguy(plyr_info_struct* info) {
  rvpdata_plyr* record = info_record(info);
  if (rvobj* reflection = record ? live_obj(&record->reflection_double) : nullptr)
    hide_obj(reflection);
}

// Leaves the last position kept for the fighting line as it was, which suits partner objects and
// swaps; move_player updates it.
void move_player_no_constrain_update(rvobj* obj, const RVVECTOR* position, const RVVECTOR* angles) {
  place(obj, position, angles);
}

void move_player(rvobj* obj, const RVVECTOR* position, const RVVECTOR* angles) {
  place(obj, position, angles);
  // Any object other than player 0's counts as player 1's, so this function is meant for the
  // fighters' own objects.
  const s32 player = obj == g_game_info.players[0].obj.get() ? 0 : 1;
  SERVICE(fighter_services, set_constrain_last_pos)(player, position);
}

// ---- Extra animations and the auxiliary weapon -------------------------------------------------

rvproc* plyr_spawn_anim(anim_script* anim, rvproc_entry* body) {
  // The animation plays on the current fighter, so a loaded context is required; without one no
  // process is made.
  if (!plyr_pdata || !plyr_obj) return nullptr;
  rvpdata_anim* state = nullptr;
  rvproc* process = create_rvproc_anim(PID_PLYR_ANIM, body, &state);
  if (!process) return nullptr;
  item_set(&state->obj, as_rvhdr(plyr_obj));
  item_set(&state->fighter, as_rvhdr(plyr_pdata));
  // The script travels as a raw 32-bit address in a spare word of the state, from which
  // spawned_anim_script rebuilds the pointer.
  state->further[SPAWNED_ANIM_WORD] = addr32<anim_script>(anim).raw;
  return process;
}

// Valid only for a state set up by plyr_spawn_anim, since another state may keep something else in
// this word.
anim_script* spawned_anim_script(const rvpdata_anim* state) {
  addr32<anim_script> anim;
  anim.raw = state->further[SPAWNED_ANIM_WORD];
  return anim.get();
}

f32 p_animate_weapon_rest() {
  anim_script* anim = spawned_anim_script(anim_pdata);
  if (!anim) return -1.0f;
  set_anim_script(anim_pdata, anim, 0);
  // The counter runs from 10 down to 0 inclusive, so the pose is applied eleven times, with a
  // one-tick sleep after each.
  for (s32 counter = 10; counter >= 0; --counter) {
    pose_anim(anim_pdata, 0);
    rvproc_sleep(1.0f);  // the wake hook ends the process when its object is gone
  }
  return -1.0f;
}

// Returns null without a context, without a description or when loading fails. The weapon is
// handed to the fighter before it is shown.
rvobj* load_aux_weapon(const void* desc) {
  if (!plyr_pdata || !plyr_obj || !desc) return nullptr;
  rvobj* weapon = SERVICE(fighter_services, load_weapon)(desc, plyr_obj);
  if (!weapon) return nullptr;
  SERVICE(fighter_services, plyr_aux_weapon_grab)(plyr_pdata, weapon);
  unhide_obj(weapon);
  return weapon;
}

// ---- The puzzle fighters' scale ----------------------------------------------------------------

s32 puzzle_fighter_scale_row(s32 bone) {
  // The single bones come before the ranges because some lie inside one: bone 9 would otherwise
  // take row 2, bone 13 row 7 and bone 16 row 8. A bone with no row, such as 47, gives -1 and
  // stays unscaled.
  switch (bone) {
    case 0: return 0;
    case 9: return 3;
    case 13: return 5;
    case 16: return 6;
    case 48: return 6;
    default: break;
  }
  if (bone >= 1 && bone <= 6) return 1;
  if (bone >= 7 && bone <= 11) return 2;
  if (bone >= 12 && bone <= 14) return 7;
  if (bone >= 15 && bone <= 17) return 8;
  if (bone >= 18 && bone <= 21) return 9;
  if (bone == 22 || bone == 23) return 10;
  if (bone >= 24 && bone <= 46) return 4;
  return -1;
}

void puzzle_fighter_scale(rvobj* obj, f32 factor) {
  constexpr s32 LAST_SCALED_BONE = 48;
  for (s32 n = 0; n <= LAST_SCALED_BONE; ++n) {
    const s32 row = puzzle_fighter_scale_row(n);
    rvbone* bone = row < 0 ? nullptr : obj_bone(obj, n);
    // The last bone is also skipped when it has no local data.
    if (!bone || (n == LAST_SCALED_BONE && !bone->local)) continue;
    const RVVECTOR& s = minigame_sd_bid[row];
    bone->flags2 |= RVBONE2_SCALED;
    // A factor of 1 uses the table row as it stands; any other factor scales the row and adds it
    // to 1. With 0.5243 in the row, factor 1 gives 0.5243 but factor 0.5 gives 1.26215, and factor
    // 0 gives 1.
    bone->scale = factor == 1.0f
                      ? s
                      : RVVECTOR{1.0f + factor * s.x, 1.0f + factor * s.y, 1.0f + factor * s.z};
  }
}

// ---- The partner characters --------------------------------------------------------------------

s32 is_sidekick_active(plyr_info_struct* info) {
  rvpdata_plyr* record = info ? info->pdata.get() : nullptr;
  // Without a live partner object the answer is 0, whatever the record's field says.
  if (!record || !plyr_pdata_get_sidekick_obj(record)) return 0;
  return record->sidekick_active;
}

void create_sidekick(s32 n, plyr_info_struct* info) {
  constexpr f32 PARTNER_STANCE_BLEND = 0.1f;
  // The voice is chosen before the tests, so fighters without a partner get theirs here too.
  select_fighter_voice_in_bank(n, 0);
  rvpdata_plyr* record = info ? info->pdata.get() : nullptr;
  if (!record || rv_mode_of_play() == MODE_OF_PLAY_PUZZLE ||
      !SERVICE(fighter_services, has_sidekick)(record))
    return;
  // Set before the model is loaded, so it stays 1 even if no partner object results.
  record->has_sidekick = 1;
  rvobj* partner_obj = SERVICE(fighter_services, load_partner_model)(record);
  if (!partner_obj) return;
  item_set(&record->sidekick_obj, as_rvhdr(partner_obj));
  // Both objects carry both partners' materials: the fighter shows the partner in front, the
  // partner object the one who waits.
  if (rvobj* fighter = live_obj(&record->obj))
    tag_team_activate_player(fighter, record->sidekick_active);
  // The two calls always get opposite flags. With sidekick_active 0 the fighter shows the
  // materials with bit 0x400 and the partner object shows the others.
  tag_team_activate_player(partner_obj, record->sidekick_active ? 0 : 1);
  const RVVECTOR start = {n == 1 ? 1.0f : -1.0f, 1.05f, 0.0f};
  const RVVECTOR facing = {0.0f, RV_HALF_PI, 0.0f};
  move_player_no_constrain_update(partner_obj, &start, &facing);

  rvpdata_anim* state = nullptr;
  if (rvproc* process = create_rvproc_anim(PID_PLYR_ANIM, p_animate, &state)) {
    item_set(&state->obj, as_rvhdr(partner_obj));
    item_set(&record->sidekick_anim_proc, as_rvhdr(process));
    transition_to_anim_script(state, SERVICE(fighter_services, active_style_stance)(record), 0,
                              PARTNER_STANCE_BLEND);
    state->cur.speed = 1.0f;
  }
  // The grounded bit is forced on around ground_me and then put back to its old value, leaving the
  // other flags alone.
  const u8 grounded = partner_obj->behaviour & RVOBJ_GROUNDED;
  partner_obj->behaviour |= RVOBJ_GROUNDED;
  update_bone_hierarchy(partner_obj);
  ground_me(partner_obj);
  partner_obj->behaviour = u8((partner_obj->behaviour & ~RVOBJ_GROUNDED) | grounded);
  // The partner waits out of sight until active_sidekick_swap unhides the object.
  hide_obj(partner_obj);
}

// The record keeps the same fighter object throughout. The partners change places by trading
// materials, positions, angles and poses between the two objects, so pointers to the fighter's
// object still mean the one in front.
void active_sidekick_swap(rvpdata_plyr* record, s32 with_style_change) {
  rvobj* fighter = record ? live_obj(&record->obj) : nullptr;
  partner p;
  if (!fighter || !partner_of(record, &p)) return;
  rvpdata_anim* fighter_anim = anim_state_of(&record->anim_proc);

  unhide_obj(p.obj);
  p.obj->pos_vel = {0.0f, 0.0f, 0.0f};
  // The partner is put on the floor before the positions are swapped, so it is the fighter who
  // ends up at ground height, while the partner object takes over the fighter's height.
  p.obj->pos.y = g_game_info.bgnd.ground_height;

  // The reaction's cleanup runs before anything is exchanged, while the fighter still has the old
  // pose and partner. Zero means there is none to call.
  if (const s32 cleanup = SERVICE(fighter_services, reaction_cleanup_function)(record);
      cleanup && record->script)
    cmdscript_call(record->script, cleanup);

  const s32 old_front = record->sidekick_active;
  record->sidekick_active = old_front ? 0 : 1;
  tag_team_activate_player(fighter, record->sidekick_active);
  // Passing the old value keeps the two objects on opposite partners: if it was 0, the fighter
  // gets 1 and the partner object 0.
  tag_team_activate_player(p.obj, old_front);

  std::swap(fighter->pos, p.obj->pos);
  std::swap(fighter->ang, p.obj->ang);
  if (fighter_anim) {
    std::swap(fighter_anim->cur.move_weight, p.anim->cur.move_weight);
    std::swap(fighter_anim->cur.root_weight, p.anim->cur.root_weight);
  }
  // Remembered now because the partner's bit is about to be overwritten with the fighter's; the
  // fighter receives it further down.
  const u8 partner_flipped = p.obj->frame_flags & RVOBJ_FLIPPED;
  RVMATRIX* from = fighter->matrix;
  RVMATRIX* to = p.obj->matrix;
  // Only the three axis vectors are copied. The fighter's own matrix must stay intact until then
  // and is rebuilt later from the angles taken over in the swap.
  to->right = from->right;
  to->up = from->up;
  to->at = from->at;
  p.obj->frame_flags =
      u8((p.obj->frame_flags & ~RVOBJ_FLIPPED) | (fighter->frame_flags & RVOBJ_FLIPPED));
  update_obj_pos(p.obj);

  // The partner steps out with the fighter's pose; the fighter takes the partner's.
  const anim_slot partner_was = p.anim->cur;
  // The partner's slot was copied just before, because this call overwrites it and the fighter
  // still has to take over that pose.
  if (fighter_anim && fighter_anim->cur.anim) {
    set_anim_script_frame(p.anim, fighter_anim->cur.anim, fighter_anim->cur.flags & ANIM_MIRROR,
                          fighter_anim->cur.frame);
    p.anim->cur.speed = fighter_anim->cur.speed;
  }
  p.obj->behaviour &= u8(~PARTNER_STANDING);

  rvhdr* data = nullptr;
  // The pid includes the player number, so each player's outgoing partner can be ended separately.
  // If no process can be made, nobody would finish the step out, so the partner is hidden at once.
  if (_create_rvproc_generic_tinystack(PID_PLYR_SIDEKICK + record->plyr_num, 8, p_plyr_sidekick,
                                       sizeof(sidekick_pdata), &data))
    item_set(&reinterpret_cast<sidekick_pdata*>(data)->record, as_rvhdr(record));
  else
    hide_obj(p.obj);

  fighter->frame_flags = u8((fighter->frame_flags & ~RVOBJ_FLIPPED) | partner_flipped);
  if (fighter_anim && partner_was.anim)
    set_anim_script_frame(fighter_anim, partner_was.anim, partner_was.flags & ANIM_MIRROR,
                          partner_was.frame);
  fighter->behaviour |= PARTNER_STANDING;
  // The matrix comes from the swapped angles and the bones are updated before ground_me, so the
  // fighter is grounded in the new pose and not the old one.
  YXZ_angles_to_RVMATRIX(&fighter->ang, fighter->matrix);
  update_obj_pos(fighter);
  update_bone_hierarchy(fighter);
  ground_me(fighter);

  select_fighter_voice_in_bank(record->plyr_num, record->sidekick_active);
  if (with_style_change) {
    snd_req(SOUND_STYLE_CHANGE);
    SERVICE(fighter_services, advance_active_moveset)(record);
  }
}

namespace {

// The swaps that land the new front partner by the opponent: the outgoing partner's process ends,
// and the fighter is put `distance` from the opponent (beyond him for a negative one) and `height`
// above the floor. The horizontal unit vector from the opponent to the fighter, or null.
rvobj* swap_beside_opponent(rvpdata_plyr* record, f32 distance, f32 height, RVVECTOR* toward_me) {
  rvobj* fighter = record ? live_obj(&record->obj) : nullptr;
  rvobj* opponent = record ? record->his_obj : nullptr;
  partner p;
  if (!fighter || !opponent || !partner_of(record, &p)) return nullptr;
  // Has to happen before the swap, which starts a new process under the same pid that must
  // survive.
  destroy_rvprocs_pid(PID_PLYR_SIDEKICK + record->plyr_num);
  *toward_me = {fighter->pos.x - opponent->pos.x, 0.0f, fighter->pos.z - opponent->pos.z};
  const f32 length = sqrtf(toward_me->x * toward_me->x + toward_me->z * toward_me->z);
  // With both fighters on one spot the length is 0; skipping the division leaves a zero vector,
  // and the fighter lands on the opponent's position.
  if (length > 0.0f) {
    toward_me->x /= length;
    toward_me->z /= length;
  }
  // The direction is measured before this call, because the swap moves the fighter object to where
  // the partner stood.
  active_sidekick_swap(record, 0);
  // With the opponent at x 0 and the fighter at x 5 the unit vector is 1, so distance -2 lands at
  // x -2, on the far side, and distance 3 at x 3.
  const RVVECTOR target = {opponent->pos.x + distance * toward_me->x,
                           g_game_info.bgnd.ground_height + height,
                           opponent->pos.z + distance * toward_me->z};
  move_player_no_constrain_update(fighter, &target, &fighter->ang);
  return opponent;
}

}  // namespace

void active_sidekick_swap_from_behind(rvpdata_plyr* record) {
  constexpr f32 BEHIND = -2.0f;
  RVVECTOR toward_me;
  rvobj* opponent = swap_beside_opponent(record, BEHIND, 0.0f, &toward_me);
  if (!opponent) return;
  // The outgoing partner disappears at once here, although the swap has just started the process
  // for the step out.
  if (rvobj* partner_obj = plyr_pdata_get_sidekick_obj(record)) hide_obj(partner_obj);
  SERVICE(fighter_services, bgnd_clear_danger_zone_callback)(record);
  // The first argument is the opponent's index: 1 for player 0 and 0 for the other.
  if (g_game_info.bgnd.bgnd_row != ARENA_WITHOUT_LINE_RECORD)
    SERVICE(fighter_services, set_constrain_last_pos)(record->plyr_num ? 0 : 1, &opponent->pos);
  live_obj(&record->obj)->behaviour &= u8(~RVOBJ_FACE_OPPONENT);
}

// Lands 3 units from the opponent on the fighter's own side and 4 above the floor. Nothing follows
// the move, so a failed swap needs no handling.
void active_sidekick_swap_from_sky(rvpdata_plyr* record) {
  constexpr f32 BESIDE = 3.0f, ABOVE = 4.0f;
  RVVECTOR toward_me;
  swap_beside_opponent(record, BESIDE, ABOVE, &toward_me);
}

void active_sidekick_swap_change_style(rvpdata_plyr* record) {
  // Tested here because active_sidekick_swap reports no failure, and the script below should not
  // be redirected without a partner.
  if (!record || !live_obj(&record->obj) || !plyr_pdata_get_sidekick_obj(record)) return;
  active_sidekick_swap(record, 1);
  rvhdr* process = item_check(&record->own_proc);
  cmdscript* state = process ? get_cmdscript_for_proc(reinterpret_cast<rvproc*>(process)) : nullptr;
  if (!state) return;
  state->next_function = FUNCTION_STYLE_CHANGE_SWAP;
  // If the fighter's own process is the one running, the jump is made here; otherwise the function
  // only stays pending in that script's state.
  if (process == as_rvhdr(aproc)) SERVICE(fighter_services, jump_to_pending_script_function)();
}

// Body of the outgoing partner's process. It waits for frames 12 and 17 of the step out, puts the
// partner back on the ground in a stance, gives that ten ticks and then starts the vanish. A wait
// that finds the partner gone ends it.
f32 p_plyr_sidekick() {
  const item* me = &reinterpret_cast<sidekick_pdata*>(apdata)->record;
  constexpr f32 STEP_OUT_FRAME = 12.0f, FOOT_DOWN_FRAME = 17.0f;
  constexpr f32 STANCE_BLEND = 0.1f, STANCE_TICKS = 10.0f;
  if (!sleep_until_frame(me, STEP_OUT_FRAME)) return -1.0f;
  partner p;
  // The result needs no test: the wait returned true right after finding the partner, with no
  // sleep since. The lookup is repeated to obtain pointers that are valid now.
  partner_of(as_rvpdata_plyr(item_check(me)), &p);
  p.obj->behaviour &= u8(~PARTNER_STANDING);
  if (!sleep_until_frame(me, FOOT_DOWN_FRAME)) return -1.0f;
  partner_of(as_rvpdata_plyr(item_check(me)), &p);
  random_foot(0);
  p.obj->behaviour |= PARTNER_STANDING;
  update_bone_hierarchy(p.obj);
  ground_me(p.obj);
  toggle_obj_and_ani_flips(p.anim);
  // Without a stance the partner keeps the current animation and still vanishes.
  if (anim_script* stance = SERVICE(fighter_services, active_style_stance)(p.record))
    transition_to_anim_script(p.anim, stance, ANIM_MODE_LOOP, STANCE_BLEND);
  if (!sleep_ticks(me, STANCE_TICKS)) return -1.0f;
  sidekick_cool_vanish(as_rvpdata_plyr(item_check(me)));
  return -1.0f;
}

void sidekick_cool_vanish(rvpdata_plyr* record) {
  partner p;
  if (!partner_of(record, &p)) return;
  // A local item lets the waits below notice that the record has gone; a plain pointer could not
  // tell. It sleeps, so it has to run inside a process.
  item me;
  item_set(&me, as_rvhdr(record));
  // Read once, so that a further swap during the sleeps cannot move the routine from one branch to
  // the other halfway.
  const s32 front = record->sidekick_active;
  const bool front_0 = front == 0;
  transition_to_anim_script(p.anim,
                            record->anims[front_0 ? VANISH_ANIM_FRONT_0 : VANISH_ANIM_FRONT_1], 0,
                            front_0 ? 0.25f : 0.1f);
  p.anim->cur.speed = front_0 ? 1.2f : 2.0f;
  p.obj->behaviour |= RVOBJ_PULL_DOWN;
  if (!sleep_until_frame(&me, 5.0f)) return;
  p.obj->behaviour &= u8(~PARTNER_STANDING);
  if (front_0) {
    if (!sleep_until_frame(&me, 26.0f)) return;
    snd_req(812);
    obj_set_gravity(p.obj, -0.01f);
  } else {
    snd_req_delay(827, 16);
  }
  // A partner who is already hidden, as after a swap from behind, gets no effect script.
  if (!(p.obj->frame_flags & RVOBJ_HIDDEN) && record->script)
    plyr_start_script_in_plyr_pdata_proc(
        record, PID_SIDEKICK_SCRIPT,
        get_script_function_by_name(record->script, "sidekick_swap_pfx"));
  if (!sleep_ticks(&me, 30.0f)) return;
  // Undoes the gravity set above, so the object does not carry it into its next appearance.
  if (front_0) {
    p.obj->gravity = 0.0f;
    obj_turn_gravity_off(p.obj);
  }
  hide_obj(p.obj);
}

// ---- Grabs -------------------------------------------------------------------------------------

void plyr_grab_other_flip_states(s32 my_flip, s32 his_flip) {
  if (!plyr_pdata || !plyr_obj) return;
  flip_to(plyr_obj, plyr_anim_pdata, my_flip);
  // While a grab is already held only the fighter's own flip is applied; the opponent's flags are
  // not taken twice and no second matcher is started.
  if (item_check(&plyr_pdata->grab_partner) || item_check(&plyr_pdata->held_opponent)) return;
  rvobj* him = his_obj;
  if (!him || !his_pdata) return;
  flip_to(him, anim_state_of(&his_pdata->anim_proc), his_flip);
  him->behaviour &= u8(~GRABBED_LINE_FLAGS);
  plyr_obj->behaviour &= u8(~GRABBER_LINE_FLAGS);
  // Recorded before the matcher is made, so release_other_player can give the opponent's flags
  // back even if no matcher could be started.
  item_set(&plyr_pdata->grab_partner, as_rvhdr(him));
  bone_matcher* matcher = start_bone_matcher(plyr_obj, 0, him, 0, GRAB_APPROACH_TICKS);
  if (!matcher) return;
  matcher->flags_a = BM_KEEP_CHILD_ROT | BM_FACE_AWAY | BM_SHARE_ENDS;
  matcher->parent_share = GRAB_GRABBER_SHARE;
  // Despite its name, held_opponent names the bone matcher; the opponent's object is in
  // grab_partner.
  item_set(&plyr_pdata->held_opponent, as_rvhdr(matcher));
}

void release_other_player() {
  if (!plyr_pdata || !plyr_obj) return;
  plyr_obj->behaviour |= GRABBER_LINE_FLAGS;
  // Tests the raw pointer and not item_check, so the item is cleared even when the held object has
  // died; live_obj then guards the flags.
  if (plyr_pdata->grab_partner.object) {
    if (rvobj* held = live_obj(&plyr_pdata->grab_partner)) held->behaviour |= GRABBED_LINE_FLAGS;
    item_clear(&plyr_pdata->grab_partner);
    if (his_pdata) item_clear(&his_pdata->attached[OTHER_FIGHTER]);
  }
  if (rvhdr* matcher = item_check(&plyr_pdata->held_opponent)) {
    // The item is cleared first, so the record no longer names the matcher while it is being
    // destroyed.
    item_clear(&plyr_pdata->held_opponent);
    rvhdr_destroy(matcher);
    if (rvpdata_anim* his_anim = his_pdata ? anim_state_of(&his_pdata->anim_proc) : nullptr)
      set_root_and_obj_movement_weights(his_anim, 1.0f, 0.0f);
  }
}

s32 check_release_other_player() {
  // Goes by the matcher and not by grab_partner: without a live matcher nothing is released and
  // the answer is 0.
  if (!plyr_pdata || !item_check(&plyr_pdata->held_opponent)) return 0;
  release_other_player();
  return 1;
}
