// operations.cpp -- what finisher scripts and the input scanner ask of the machinery: the
// distance window, the circle test against the arena, placing, releasing and bursting the victim,
// the body-slam splat, cloth-boned props and effect spawns at bones.

#include <cmath>

#include "combat/buttons/buttons.h"
#include "combat/motion/motion.h"
#include "fight/game/game_info.h"
#include "finishers/endstrike/endstrike.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_services.h"
#include "platform/os.h"
#include "scene/art/art.h"
#include "scene/display/display.h"

namespace {

// Calls through endstrike_services, so SVC(release_other_player)() reaches the function that
// endstrike_install stored there. The entry must be filled before the call.
#define SVC(entry) SERVICE(endstrike_services, entry)

constexpr s32 PRIORITY_BODYSPLAT = 31;
// Keeps the splat just above the floor; at exactly the ground height the two surfaces would
// compete in the depth test and flicker.
constexpr f32 BODYSPLAT_LIFT = 0.001f;
constexpr sec_slot_handle SHARED_ART_SLOT[2] = {0x3000b, 0x4000b};

// Height is left alone. The flag marks the position as changed, and a null object is skipped, so
// the circle test can pass the camera's object without checking it.
void move_xz(rvobj* obj, f32 dx, f32 dz) {
  if (!obj) return;
  obj->pos.x += dx;
  obj->pos.z += dz;
  obj->motion |= RVOBJ_POS_CHANGED;
}

// The body-slam splat's payload.
struct bodysplat {
  // Has to stay first: the payload is handed around as an rvhdr pointer and cast back to
  // bodysplat.
  rvhdr hdr;
  // Held as an item rather than a bare pointer, so the process can find out through item_check
  // that the object is gone.
  item obj;
  f32 scale;
  f32 end;
  // Added once per tick; its sign decides whether the splat grows or shrinks towards end.
  f32 step;
};
// The three floats take the last 12 of the 28 bytes. Adding or resizing a field stops the build
// here.
static_assert(sizeof(bodysplat) == 28);

// A burst's blood: the limb, the bone (and the one to take when the limb lacks it), the types.
struct burst_row {
  s32 limb;
  s32 bone;
  s32 fallback_bone;  // -1: none
  s32 types[2];       // 0 ends
};
constexpr burst_row kBurstBefore[] = {
    {0, 16, -1, {24, 0}}, {13, 3, 0, {24, 2}}, {3, 19, -1, {2, 0}}, {11, 4, -1, {2, 0}}};
constexpr burst_row kBurstAfter[] = {{14, 15, -1, {24, 0}},
                                     {8, 5, -1, {24, 0}},
                                     {14, 13, 9, {1, 0}},
                                     {12, 1, -1, {1, 0}},
                                     {9, 2, -1, {1, 0}}};
constexpr f32 BURST_PAUSE_TICKS = 10.0f;
constexpr s32 MEATCHUNK_BONE = 13;

void burst_blood(rvpdata_plyr* victim, const burst_row& row) {
  // A limb that is no longer there drops its row quietly, and the other rows still bleed.
  rvobj* limb = as_rvobj(item_check(&victim->limbs[row.limb]));
  if (!limb) return;
  // For the row {14, 13, 9, ...}, limb 14 bleeds at bone 13 if it has one and at bone 9 otherwise.
  // With a fallback of -1 the row's own bone is used even when the lookup finds nothing.
  const s32 bone = obj_bone(limb, row.bone) || row.fallback_bone < 0 ? row.bone : row.fallback_bone;
  // The particle call gets a bone and a limb but no position, so the bone's world position is
  // worked out first.
  auto_calc_limbobj_bone_world_pos(limb, bone);
  for (s32 type : row.types)
    if (type != 0) SVC(start_blood_particles)(type, bone, victim, limb);
}

// Bone id BONE_OBJECT stands for the object itself.
s32 bone_or_object(s32 bone) { return bone == BONE_OBJECT ? -1 : bone; }

// Player 0 gives 1 and player 1 gives 2; with no current player or another number the result is 0.
s32 current_owner_bits() {
  const plyr_info_struct* info = plyr_pdata ? plyr_pdata->plyr_info : nullptr;
  return info && info->plyr_num >= 0 && info->plyr_num < 2 ? 1 << info->plyr_num : 0;
}

// Takes the effect's next emitter, starts it and ties it to the bone, returning the emitter's
// handle rather than the effect's. A zero effect or no further emitter returns 0 and binds
// nothing.
fx_handle start_next(fx_handle effect, rvobj* obj, s32 bone, bool bind_render) {
  const fx_handle emitter = effect ? fx_next_emitter(effect) : 0;
  if (!emitter) return 0;
  fx_resume_emit(emitter);
  if (bind_render)
    fx_bind_render_to_obj_bone(emitter, obj, bone_or_object(bone));
  else
    fx_bind_emitter_to_obj_bone(emitter, obj, bone_or_object(bone));
  return emitter;
}

}  // namespace

// ---- The distance window -------------------------------------------------------------------

s32 endstrike_check_distance(u32 action) {
  // Actions arrive as 32-bit code addresses, so the two finisher processes are recognised by
  // comparing addresses.
  const bool first = action == codeaddr32<rvproc_entry>(do_my_endstrike).raw;
  const bool second = action == codeaddr32<rvproc_entry>(do_my_2nd_endstrike).raw;
  if (!first && !second) return 1;
  const endstrike_info* info = endstrike_info_of(plyr_pdata);
  if (!info) return 0;
  const f32 d2 = xz_distance_between_players();
  // The helper returns a squared distance, hence the root; zero or less becomes 0 before it
  // reaches sqrt.
  const f32 d = d2 <= 0.0f ? 0.0f : std::sqrt(d2);
  const f32 lo = first ? info->min_distance_1 : info->min_distance_2;
  const f32 hi = first ? info->max_distance_1 : info->max_distance_2;
  // Both ends are exclusive. With a window of 1 to 3, a squared distance of 4 gives 2 and passes,
  // while 9 gives 3 and fails.
  return lo < d && d < hi ? 1 : 0;
}

s32 endstrike_record_ready(rvpdata_plyr* record, s32 alt_costume) {
  const endstrike_info* info = endstrike_info_of(record);
  // The first performer is required in either costume; the alternate costume needs the second one
  // as well.
  return info && info->performer_1 != 0 && (alt_costume == 0 || info->performer_2 != 0) ? 1 : 0;
}

// ---- The circle test -----------------------------------------------------------------------

s32 est_bgnd_char_setup_radius_check(const endstrike_circle* c) {
  rvobj* me = plyr_obj;
  rvobj* him = his_obj;
  if (!c || !me || !him) return 0;
  const f32 r = c->radius;
  const f32 rr = r * r;
  const f32 px = me->pos.x - c->centre.x, pz = me->pos.z - c->centre.z;
  const f32 vx = him->pos.x - c->centre.x, vz = him->pos.z - c->centre.z;
  const f32 qp = px * px + pz * pz, qv = vx * vx + vz * vz;
  // Squaring loses the radius's sign, so it is kept here. A radius of -5 asks that both fighters
  // stand at least 5 from the centre, where 5 asks that both be within it.
  const bool inside = r >= 0.0f;
  if (c->mode == 0) return inside ? (qp <= rr && qv <= rr) : (qp >= rr && qv >= rr);

  // A negative radius in move mode would put the nearer fighter on the far side of the centre,
  // still inside the circle: it answers as the test does and moves nothing.
  if (!inside) {
#ifndef NDEBUG
    OSReport("duelforge: a finisher's circle test moves with a negative radius %g\n", r);
#endif
    return qp >= rr && qv >= rr;
  }
  // Picks the fighter farther from the centre, the victim on a tie. If that one is inside, the
  // other is too, and nothing has to move.
  const bool victim_picked = qp <= qv;
  const f32 q = victim_picked ? qv : qp;
  if (q <= rr) return 1;
  // This character's first finisher accepts a victim outside the circle and moves nobody, yet
  // still answers 1.
  if (plyr_pdata && plyr_pdata->character == CIRCLE_CHARACTER_NO_MOVE &&
      g_game_info.endstrike_kind == ENDSTRIKE_FIRST && victim_picked)
    return 1;
  // The shift runs along the line to the centre and leaves the picked fighter at CIRCLE_MOVE_SHARE
  // times r from it. With r 10 and a distance of 20, k is half the share minus 1, and 20 * (1 + k)
  // is 10 times the share.
  const f32 k = q <= 0.0f ? -1.0f : CIRCLE_MOVE_SHARE * r / std::sqrt(q) - 1.0f;
  const f32 dx = (victim_picked ? vx : px) * k, dz = (victim_picked ? vz : pz) * k;
  // Both fighters and the camera take the same shift, so their spacing and the framing stay as
  // they were.
  move_xz(me, dx, dz);
  move_xz(him, dx, dz);
  move_xz(as_rvobj(item_check(&camera_item)), dx, dz);
  return 1;
}

// ---- The victim ----------------------------------------------------------------------------

void set_victim_v3_units_away(f32 x, f32 z) {
  rvobj* me = plyr_obj;
  rvobj* him = his_obj;
  if (!me || !him) return;
  const RVMATRIX* m = me->matrix.get();
  const RVVECTOR v = {x, 0.0f, z};
  // The offset is in the performer's own axes: x along right, z along at. With right (1, 0, 0) and
  // at (0, 0, 1), an offset of x 0 and z 3 puts the victim 3 further along world z. The victim's
  // height is kept.
  him->pos.x = me->pos.x + v.x * m->right.x + v.z * m->at.x;
  him->pos.z = me->pos.z + v.x * m->right.z + v.z * m->at.z;
  him->motion |= RVOBJ_POS_CHANGED;
}

void endstrike_release_other_player() {
  SVC(release_other_player)();
  // Gives the victim's animation full weight again, if there is one.
  if (rvpdata_anim* anim = get_endstrike_state_ptr()->victim_anim.get()) anim->weight = 1.0f;
  constexpr u8 FLAGS =
      RVOBJ_GROUNDED | RVOBJ_PUSH_APART | RVOBJ_HEAD_TRACK | RVOBJ_TIGHTROPE | RVOBJ_FACE_OPPONENT;
  for (rvobj* obj : {plyr_obj, his_obj})
    if (obj) obj->behaviour &= u8(~FLAGS);
}

// Sleeps halfway through, so it must be called from a process that can wait. The limbs are looked
// up afresh for each row, including those after the pause.
void endstrike_explode_victim(plyr_info_struct* victim, f32, f32) {
  rvpdata_plyr* record = victim ? victim->pdata.get() : nullptr;
  if (!record) return;
  SVC(limb_sever_explode_apart)(victim);
  if (const fx_handle chunk = fx("meatchunk")) {
    // The emitter is bound and reset before it resumes, so it starts out at the bone.
    fx_bind_emitter_to_obj_bone(chunk, victim->obj.get(), MEATCHUNK_BONE);
    fx_reset(chunk);
    fx_resume_emit(chunk);
  }
  for (const burst_row& row : kBurstBefore) burst_blood(record, row);
  rvproc_sleep(BURST_PAUSE_TICKS);
  for (const burst_row& row : kBurstAfter) burst_blood(record, row);
}

// ---- The body-slam splat -------------------------------------------------------------------

void start_bodyslam_bodysplat(f32 x, f32 z, f32 start_scale, f32 end_scale, f32 step) {
  rvhdr* data = nullptr;
  // The process comes first because its payload holds the splat. If the model then fails to load,
  // the process is destroyed, as it would have nothing to scale.
  rvproc* process = _create_rvproc_generic_nostack(PID_BODYSPLAT, PRIORITY_BODYSPLAT,
                                                   p_bodyslam_bodysplat, sizeof(bodysplat), &data);
  if (!process) return;
  // Any player number other than 0 becomes 1, which keeps the index within the two art slots.
  const s32 player = plyr_pdata && plyr_pdata->plyr_num != 0 ? 1 : 0;
  rvobj* obj =
      load_named_model_from_slot(SHARED_ART_SLOT[player], "BODYSPLAT", BODYSPLAT_OBJECT_ID, 0);
  if (!obj) {
    rvhdr_destroy(as_rvhdr(process));
    return;
  }
  insert_fgnd_rvobj(obj);
  obj->pos = {x, g_game_info.bgnd.ground_height + BODYSPLAT_LIFT, z};
  obj->motion |= RVOBJ_POS_CHANGED;
  const RVVECTOR one = {1.0f, 1.0f, 1.0f};
  // The object starts at scale 1 on all axes; start_scale is only stored, and first shows after a
  // step has been added. Height stays at 1 because the process writes x and z alone.
  obj_set_scale(obj, &one);
  auto* s = reinterpret_cast<bodysplat*>(data);
  item_set(&s->obj, as_rvhdr(obj));
  s->scale = start_scale;
  s->end = end_scale;
  s->step = step;
}

f32 p_bodyslam_bodysplat() {
  auto* s = reinterpret_cast<bodysplat*>(apdata);
  rvobj* obj = s ? as_rvobj(item_check(&s->obj)) : nullptr;
  if (!obj) return -1.0f;
  s->scale += s->step;
  // The comparison follows the step's direction. From 1 to 2 by 0.5, the first tick applies 1.5
  // and the second reaches 2 and ends, so the end size itself is never applied.
  const bool reached = s->step >= 0.0f ? s->scale >= s->end : s->scale <= s->end;
  if (reached) return -1.0f;
  obj->scale.x = s->scale;
  obj->scale.z = s->scale;
  return 1.0f;
}

// ---- Cloth-boned props ---------------------------------------------------------------------

rvobj* load_cloth_boned_model(const char* name, s32 translucent, s32 player, s32 object_id,
                              const s32* bone_tags, const cloth_param_row* cloth, s32 cloth_rows) {
  // The loader takes translucent last, while this function takes it second, so the arguments are
  // reordered here.
  rvobj* obj = name ? load_named_model_for_player(name, player, object_id, translucent) : nullptr;
  if (!obj) return nullptr;
  insert_fgnd_rvobj(obj);
  if (rvobj* performer = plyr_obj) {
    obj->light_flags = performer->light_flags;
    // Puts the prop on the performer's attachment list. Without a performer it is still loaded and
    // returned, but unattached and with its own light flags.
    rv_insert(as_rvhdr(obj), &performer->attachments);
  }
  // The bones are built before the cloth setup, which works on them.
  build_bones_tbl(obj, bone_tags);
  cloth_bones_init_by_tbl(obj, cloth, cloth_rows);
  return obj;
}

// ---- Effect spawns -------------------------------------------------------------------------

fx_handle pfxhandle_spawn_at_bid(const char* effect, rvobj* obj, s32 bone) {
  return start_next(effect ? fx_by_owner(effect, current_owner_bits()) : 0, obj, bone, false);
}

// Continues an effect already obtained: each call starts the next emitter of the same handle, so
// call order decides which emitter lands on which bone.
fx_handle pfxhandle_spawn_at_bid_next(fx_handle handle, rvobj* obj, s32 bone) {
  return start_next(handle, obj, bone, false);
}

fx_handle pfxhandle_spawn_at_bid_next_bind_render(fx_handle handle, rvobj* obj, s32 bone) {
  return start_next(handle, obj, bone, true);
}

fx_handle pfxhandle_bgnd_spawn_at_sobj_id(const char* effect, s32 id) {
  rvobj* bgnd = g_game_info.bgnd.bgnd_obj.get();
  rvsobj* sobj = bgnd ? obj_find_sobj_by_id(bgnd, u32(id)) : nullptr;
  // The effect is requested only once the arena part has been found, so a wrong id returns 0
  // without touching an effect.
  const fx_handle handle = effect && sobj ? fx_by_owner(effect, FX_OWNER_ARENA) : 0;
  const fx_handle emitter = handle ? fx_next_emitter(handle) : 0;
  if (!emitter) return 0;
  fx_resume_emit(emitter);
  fx_bind_render_to_sobj(emitter, sobj);
  return emitter;
}

void fire_multi_emitter_pfx_via_tbl(const char* effect, const multi_emitter_row* table, rvobj* obj,
                                    fx_handle* out) {
  const fx_handle handle = effect ? fx_by_owner(effect, current_owner_bits()) : 0;
  if (!handle || !table) return;
  // A negative bone ends the table. All rows share one effect handle, so row n gets the n-th
  // emitter taken from it.
  for (s32 n = 0; table[n].bone >= 0; ++n) {
    const fx_handle emitter = start_next(handle, obj, table[n].bone, false);
    // Running out of emitters stops the loop; those already started keep going, and the remaining
    // slots of out are left as they were.
    if (!emitter) return;
    const RVVECTOR& o = table[n].offset;
    fx_set_param_v3(emitter, PFX_EMITTER_POSITION, o.x, o.y, o.z);
    // The caller's array needs a slot for each row before the end row: three rows fill out[0] to
    // out[2].
    if (out) out[n] = emitter;
  }
}
