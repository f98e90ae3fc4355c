// verbs.cpp -- the short verbs through which arena scripts dress and animate their arena: the
// background object's sub-objects by id, their materials, textures, morphs and texture scrolls,
// other objects and lights, the fighters' display switches, the camera's zones and the small
// services scripts read.

#include <cmath>
#include <numbers>

#include "arenas/bgnd/bgnd.h"
#include "arenas/bgnd/bgnd_local.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "kernel/proc/rv_services.h"
#include "scene/anim/rv_anim.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/light/light.h"
#include "scene/morph/morph.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

// The background object's sub-object with the id, after its records are made when `create`.
rvsobj* bgnd_sobj(s32 id, bool create) {
  rvobj* bg = retrieve_bgnd_obj();
  if (!bg) return nullptr;
  // Making the records has to come before the lookup. Without create, an id that has no record
  // yields null, and the callers then do nothing.
  if (create) obj_create_sobjs_by_id(bg, u32(id));
  return obj_find_sobj_by_id(bg, u32(id));
}

// {key count, keys}: the key count leaves out the closing key.
template <size_t N>
constexpr morph_anim morph_script(const morph_key (&keys)[N]) {
  // Three keys give a count of 2, nine give 8. The keys are referred to, not copied, so the array
  // must live as long as the script does.
  return {N - 1, keys};
}

// Each key reads frame, from target, to target, share reached. Here target 1 is full at frame 90
// and target 0 is back at frame 180; the next two scripts do the same over 280 and 480 frames.
constexpr morph_key linear_slow_keys[] = {{0, 0, 0, 0.0f}, {90, 0, 1, 1.0f}, {180, 1, 0, 1.0f}};
constexpr morph_key linear_140_keys[] = {{0, 0, 0, 0.0f}, {140, 0, 1, 1.0f}, {280, 1, 0, 1.0f}};
constexpr morph_key linear_240_keys[] = {{0, 0, 0, 0.0f}, {240, 0, 1, 1.0f}, {480, 1, 0, 1.0f}};
// A rise from target 0 to 1 and the fall back, in quarter steps at the given frames.
#define RISE_AND_FALL(a, b, c, d, e, f, g, h, i)                                           \
  {                                                                                        \
    {a, 0, 1, 0.0f}, {b, 0, 1, 0.25f}, {c, 0, 1, 0.5f}, {d, 0, 1, 0.75f}, {e, 0, 1, 1.0f}, \
        {f, 1, 0, 0.25f}, {g, 1, 0, 0.5f}, {h, 1, 0, 0.75f}, {i, 1, 0, 1.0f},              \
  }
// The uneven frames trace a cosine ease: (1 - cos(pi * t / 240)) / 2 is 0.25 at frame 80, 0.5 at
// 120 and 0.75 at 160. Moving one of these frames bends the curve.
constexpr morph_key cos_keys[] = RISE_AND_FALL(0, 80, 120, 160, 240, 320, 360, 400, 480);
// The same ease with a rise of 140 frames, its steps cut down to whole frames: a third of 140 is
// 46.67, stored as 46.
constexpr morph_key cos_fast_keys[] = RISE_AND_FALL(0, 46, 70, 93, 140, 186, 210, 233, 280);
// The same ease again with a rise of 75 frames; the halfway point of 37.5 is stored as 37.
constexpr morph_key cloudspire_banner_keys[] = RISE_AND_FALL(0, 25, 37, 50, 75, 100, 112, 125, 150);
#undef RISE_AND_FALL
// Six targets in a ring: 1 to 2 from frame 0, then on round to 1 again, 24 frames a step.
#define RING_STEP(from, to, start)                                                             \
  {start + 6, from, to, 0.25f}, {start + 12, from, to, 0.5f}, {start + 18, from, to, 0.75f}, { \
    start + 24, from, to, 1.0f                                                                 \
  }
// One opening key and six steps of four make 25 keys. The last step ends at frame 144 fully on
// target 1, the shape the ring starts from, so a loop closes without a jump. Target 0 takes no
// part.
constexpr morph_key morvast_banner_keys[] = {
    {0, 1, 2, 0.0f},     RING_STEP(1, 2, 0),  RING_STEP(2, 3, 24), RING_STEP(3, 4, 48),
    RING_STEP(4, 5, 72), RING_STEP(5, 6, 96), RING_STEP(6, 1, 120)};
#undef RING_STEP

}  // namespace

const morph_anim linear_slow_script = morph_script(linear_slow_keys);
const morph_anim linear_140_script = morph_script(linear_140_keys);
const morph_anim linear_240_script = morph_script(linear_240_keys);
const morph_anim cos_script = morph_script(cos_keys);
const morph_anim cos_fast_script = morph_script(cos_fast_keys);
const morph_anim cloudspire_banner_script = morph_script(cloudspire_banner_keys);
const morph_anim morvast_banner_script = morph_script(morvast_banner_keys);

// Each slot refers to the control record of a running scroll. A slot counts as taken only while
// item_check still finds that record.
item bgnd_uv_scroll_control_item[BGND_UV_SLOTS];

void forget_verbs() {
  // Drops the references only; the scrolls are not destroyed, as bgnd_init_all_uv_scroll_w_control
  // would do.
  for (item& slot : bgnd_uv_scroll_control_item) item_clear(&slot);
}

// ---- Sub-objects of the background object ----------------------------------------------------

void bgnd_hide_sobj(s32 id) {
  if (rvsobj* s = bgnd_sobj(id, true)) hide_sobj(s);
}
void bgnd_unhide_sobj(s32 id) {
  if (rvsobj* s = bgnd_sobj(id, true)) unhide_sobj(s);
}
void bgnd_hide_sobj_and_children(s32 id) {
  if (rvsobj* s = bgnd_sobj(id, true)) hide_sobj_and_children(s);
}
void bgnd_unhide_sobj_and_children(s32 id) {
  if (rvsobj* s = bgnd_sobj(id, true)) unhide_sobj_and_children(s);
}

void bgnd_hide_sobj_list(const s32* ids) {
  // Zero ends the list, so id 0 cannot be an entry. A null list does nothing.
  for (; ids && *ids; ++ids) bgnd_hide_sobj(*ids);
}

void bgnd_unhide_sobj_list(const s32* ids) {
  // Ids 99 and 101 belong with sub-object 202, 100 and 102 with 203: while that one is hidden
  // the rest of the list stays hidden too.
  const auto hidden = [](s32 id) {
    // Looks without creating, so that asking about 202 or 203 does not make their records.
    rvsobj* s = bgnd_sobj(id, false);
    return s && is_sobj_hidden(s);
  };
  for (; ids && *ids; ++ids) {
    const s32 id = *ids;
    // This leaves the whole list, not just one entry, so order matters. With 202 hidden, {202, 99}
    // shows both because 202 is shown first, while {99, 202} stops at once and shows neither.
    if ((id == 99 || id == 101) && hidden(202)) return;
    if ((id == 100 || id == 102) && hidden(203)) return;
    bgnd_unhide_sobj(id);
  }
}

void bgnd_sobj_set_pos(s32 id, f32 x, f32 y, f32 z) {
  if (rvsobj* s = bgnd_sobj(id, true)) {
    s->pos = {x, y, z};
    s->motion |= RVOBJ_POS_SET;
  }
}
void bgnd_sobj_set_rel_pos(s32 id, f32 dx, f32 dy, f32 dz) {
  if (rvsobj* s = bgnd_sobj(id, false)) {
    // Offsets build on the current position: two calls with dx = 2 move the sub-object by 4.
    s->pos = {s->pos.x + dx, s->pos.y + dy, s->pos.z + dz};
    s->motion |= RVOBJ_POS_SET;
  }
}
void bgnd_sobj_set_pos_vel(s32 id, f32 vx, f32 vy, f32 vz) {
  if (rvsobj* s = bgnd_sobj(id, true)) {
    s->pos_vel = {vx, vy, vz};
    s->motion |= RVOBJ_POS_VEL;
  }
}
void bgnd_sobj_set_ang(s32 id, f32 x, f32 y, f32 z) {
  if (rvsobj* s = bgnd_sobj(id, true)) {
    s->ang = {x, y, z};
    s->motion |= RVOBJ_ANG_SET;
  }
}
void bgnd_rotate_sobj(s32 id, f32 ax, f32 ay, f32 az) {
  if (rvsobj* s = bgnd_sobj(id, true)) {
    // Sets a turning speed, not an angle; bgnd_sobj_set_ang sets the angle itself, and
    // bgnd_reset_sobj stops the turning.
    s->ang_vel = {ax, ay, az};
    s->motion |= RVOBJ_ANG_VEL;
  }
}
void bgnd_sobj_get_ang(s32 id, RVVECTOR* out) {
  // Even a read makes the records first. When the sub-object is still not found, out keeps what it
  // held.
  rvsobj* s = bgnd_sobj(id, true);
  if (s && out) *out = s->ang;
}
f32 bgnd_sobj_get_x_pos(s32 id) {
  rvsobj* s = bgnd_sobj(id, true);
  // A missing sub-object reads as 0, just like one that really stands at 0; the getters below
  // share this.
  return s ? s->pos.x : 0.0f;
}
f32 bgnd_sobj_get_y_pos(s32 id) {
  rvsobj* s = bgnd_sobj(id, true);
  return s ? s->pos.y : 0.0f;
}
f32 bgnd_sobj_get_z_pos(s32 id) {
  rvsobj* s = bgnd_sobj(id, true);
  return s ? s->pos.z : 0.0f;
}
f32 bgnd_get_sobj_ang_y(s32 id) {
  rvsobj* s = bgnd_sobj(id, true);
  return s ? s->ang.y : 0.0f;
}
void bgnd_apply_zoffset(s32 id, f32 z) {
  if (rvsobj* s = bgnd_sobj(id, true)) s->z_offset = z;
}
void bgnd_sobj_set_priority(s32 id, s32 priority) {
  if (rvsobj* s = bgnd_sobj(id, true)) sobj_set_priority(s, priority);
}
void bgnd_always_face_y(s32 id) {
  if (rvsobj* s = bgnd_sobj(id, true)) s->render |= RVSOBJ_FACE_CAMERA;
}
void bgnd_no_z_test(s32 id) {
  if (rvsobj* s = bgnd_sobj(id, true)) s->render |= RVSOBJ_NO_ZTEST;
}
void bgnd_no_z_write(s32 id) {
  if (rvsobj* s = bgnd_sobj(id, true)) s->render |= RVSOBJ_NO_ZWRITE;
}
void bgnd_sobj_set_alpha(s32 id, s32 alpha) {
  rvsobj* s = bgnd_sobj(id, false);
  // Only the low eight bits of alpha survive the cast: 255 is the highest usable value and 256
  // wraps to 0. A sub-object without an atomic has no material to change.
  if (s && s->atomic) set_atomic_material_alpha(s->atomic, u8(alpha));
}
void bgnd_make_object_transl(s32 id) {
  if (rvsobj* s = bgnd_sobj(id, false)) sobj_set_transl_flag(s);
}
void bgnd_make_rvobj_transl(rvobj* obj) {
  // Flags the object's first sub-object only; others need make_subobject_transl.
  if (rvsobj* s = obj ? obj_first_sobj(obj) : nullptr) sobj_set_transl_flag(s);
}
void make_subobject_transl(rvsobj* sobj) {
  if (sobj) sobj_set_transl_flag(sobj);
}

void bgnd_sobj_start_morph(rvobj* obj, s32 id, s32 type) {
  if (!obj) return;
  // Every type other than 1, 4 and 6 plays the slow linear script. The remaining scripts above
  // cannot be chosen through this verb.
  const morph_anim* anim = type == 1   ? &cos_script
                           : type == 4 ? &cos_fast_script
                           : type == 6 ? &cloudspire_banner_script
                                       : &linear_slow_script;
  obj_start_morph(obj, u32(id), anim, MORPH_MODE_LOOP);
  // Shows the whole object, not just the morphing sub-object, so starting a morph undoes an
  // earlier hide of the object.
  obj->frame_flags &= u8(~RVOBJ_HIDDEN);
}

void bgnd_create_sobjs() {
  if (rvobj* bg = retrieve_bgnd_obj()) obj_create_sobjs_by_id(bg, 0);
}

// ---- Materials and textures -------------------------------------------------------------------

namespace {

sec_slot_handle bgnd_texture_slot() {
  // Chosen anew on each call from the current background row, so the row must be set before
  // textures are appended.
  return g_game_info.bgnd.bgnd_row == BGND_ROW_LADDER ? BGND_ART_SLOT_LADDER : BGND_ART_SLOT;
}

ani_texture_control* material_control(s32 id, s32 material_id) {
  rvsobj* s = bgnd_sobj(id, false);
  // Null covers a missing sub-object, atomic or control alike, and the frame and rate verbs below
  // treat all three as nothing to do.
  return s && s->atomic ? find_atc_for_atomic_material_id(s->atomic, material_id) : nullptr;
}

}  // namespace

void bgnd_append_texture_to_material(s32 id, s32 material_id, const char* texture, s32 flag) {
  rvsobj* s = bgnd_sobj(id, true);
  if (s && s->atomic && texture)
    append_texture_by_name_to_atomic_material_id(bgnd_texture_slot(), texture, s->atomic,
                                                 material_id, flag);
}

void bgnd_append_texture_to_material_tbl(const bgnd_texture_row* rows) {
  // A row with id 0 ends the table. A row without a texture does not: it is passed over and the
  // next one is read.
  for (; rows && rows->id; ++rows)
    bgnd_append_texture_to_material(rows->id, rows->material_id, rows->texture.get(), rows->flag);
}

void bgnd_swap_textures(s32 id, s32 material_id, s32 frame) {
  // Swapping is between two frames only, so 2 or -1 is ignored here; bgnd_sobj_set_ani_frame
  // passes on any frame.
  if (frame != 0 && frame != 1) return;
  if (ani_texture_control* c = material_control(id, material_id)) set_ani_texture_frame(c, frame);
}

void bgnd_swap_textures_tbl(const bgnd_material_row* rows, s32 frame) {
  for (; rows && rows->id; ++rows) bgnd_swap_textures(rows->id, rows->material_id, frame);
}

void bgnd_sobj_set_ani_frame(s32 id, s32 material_id, s32 frame) {
  if (ani_texture_control* c = material_control(id, material_id)) set_ani_texture_frame(c, frame);
}

void bgnd_sobj_set_ani_framerate(s32 id, s32 material_id, f32 rate) {
  if (ani_texture_control* c = material_control(id, material_id))
    set_ani_texture_framerate(c, rate);
}

bgnd_wiff bgnd_wiff_of_type(s32 type) {
  switch (type) {
    case 2: return {"CK_THUNDER", BGND_ART_SLOT};
    case 3: {
      const s32 mode = rv_mode_of_play();
      // Modes 9 and 10 take the bolt from the board game's slot; the name stays the same.
      return {"BV_BOLT", mode == 9 || mode == 10 ? BGND_ART_SLOT_BOARD_GAME : BGND_ART_SLOT};
    }
    case 4: return {"OSSARY_SINGLEFIRE", BGND_ART_SLOT_VAULT};
    case 5: return {"DX_PINCONES1", BGND_ART_SLOT};
    case 6: return {"DX_LIONSHADOW1", BGND_ART_SLOT};
    case 7: return {"GREEN_FIRE_WIF", BGND_ART_SLOT};
    // Types 0 and 1 and any unknown type land here, so a caller always gets a name and a slot.
    default: return {"SINGLEFIRE", 0x10005};
  }
}

void bgnd_replace_tex_with_wiff_and_ani(s32 id, const char* texture, f32 rate, s32 frame,
                                        s32 type) {
  rvsobj* s = bgnd_sobj(id, true);
  if (!s) return;
  const bgnd_wiff wiff = bgnd_wiff_of_type(type);
  ani_texture_control* c =
      replace_sobj_texture_with_named_wiff(&s->hdr, wiff.slot, wiff.name, texture);
  // Rate and frame belong to the control that the replacement returns, so they can only be set
  // after it, and not at all when it gives none.
  if (!c) return;
  set_ani_texture_framerate(c, rate);
  set_ani_texture_frame(c, frame);
}

void bgnd_force_specularity_off_for_material(s32 id, s32 material_id) {
  rvsobj* s = bgnd_sobj(id, false);
  RpGeometry* g = s && s->atomic ? RpAtomicGetGeometry(s->atomic) : nullptr;
  if (!g) return;
  // Material id 0 stands for all materials of the geometry. They belong to the geometry, not the
  // atomic, so other atomics sharing it lose their highlights too.
  if (material_id == 0) {
    for (s32 i = 0; i < g->matList.numMaterials; ++i)
      g->matList.materials[i]->surfaceProps.specular = 0.0f;
  } else if (RpMaterial* m = sobj_find_material_by_id(s, u32(material_id))) {
    m->surfaceProps.specular = 0.0f;
  }
}

void bgnd_sobj_set_texture_kl_values(s32 id, s32 material_id, s32 dual, f32 k, s32 l) {
  // The mipmap K and L values have no counterpart in this renderer: the material is looked up
  // as the scripts expect, and nothing is set.
  (void)id, (void)material_id, (void)dual, (void)k, (void)l;
}

void obj_sobj_set_material(rvsobj* sobj, s32 alpha, s32 specular) {
  if (!sobj || !sobj->atomic) return;
  // Needs the atomic checked above; alpha again keeps only its low eight bits.
  force_atomic_material_alpha(sobj->atomic, u8(alpha));
  set_atomic_material_specular(sobj->atomic, specular);
}

// ---- Texture scrolls --------------------------------------------------------------------------

namespace {

uv_scroll_control* start_scroll(s32 id, f32 u1, f32 v1, f32 u2, f32 v2, s32 flag) {
  rvobj* bg = retrieve_bgnd_obj();
  if (!bg) return nullptr;
  uv_scroll_control* c = start_sobj_uv_scroll(&bg->hdr, id, u1, v1, u2, v2);
  // Only the exact value 1 turns on camera facing. This happens whether or not the scroll itself
  // started.
  if (flag == 1)
    if (rvsobj* s = obj_find_sobj_by_id(bg, u32(id))) s->render |= RVSOBJ_FACE_CAMERA;
  return c;
}

// The slot's live control record, or null; a slot outside 0 to 7 is refused.
uv_scroll_control* slot_control(s32 slot, const char* op) {
  if (slot < 0 || slot >= BGND_UV_SLOTS) {
    DEBUG_REPORT_ONCE("%s: texture-scroll slot %d outside 0 to %d\n", op, slot, BGND_UV_SLOTS - 1);
    return nullptr;
  }
  // Null also means an empty slot or a scroll that has ended, without a report. The cast needs hdr
  // to be the first member of uv_scroll_control.
  return reinterpret_cast<uv_scroll_control*>(item_check(&bgnd_uv_scroll_control_item[slot]));
}

}  // namespace

void bgnd_start_sobj_uv_scroll(s32 id, f32 u1, f32 v1, f32 u2, f32 v2, s32 flag) {
  // The control record is not kept, so the slot verbs below cannot change or stop a scroll started
  // this way.
  start_scroll(id, u1, v1, u2, v2, flag);
}

void bgnd_start_sobj_uv_scroll_tbl(const bgnd_uv_scroll_row* rows) {
  // The rates run u1, v1, u2, v2, and a row with id 0 ends the table.
  for (; rows && rows->id; ++rows)
    start_scroll(rows->id, rows->rates[0], rows->rates[1], rows->rates[2], rows->rates[3],
                 rows->flag);
}

s32 bgnd_start_sobj_uv_scroll_w_control(s32 id, s32 flag, s32 slot, f32 u1, f32 v1, f32 u2,
                                        f32 v2) {
  if (slot < 0 || slot >= BGND_UV_SLOTS) {
    DEBUG_REPORT_ONCE("bgnd_start_sobj_uv_scroll_w_control: slot %d outside 0 to %d\n", slot,
                      BGND_UV_SLOTS - 1);
    return 0;
  }
  // A slot with a live scroll refuses a second one before anything starts, so the running scroll
  // carries on untouched. A slot whose scroll has ended counts as free.
  if (item_check(&bgnd_uv_scroll_control_item[slot])) return 0;
  uv_scroll_control* c = start_scroll(id, u1, v1, u2, v2, flag);
  if (!c) return 0;
  // Stored only after a successful start, so a result of 1 means the slot can now be steered and
  // destroyed.
  item_set(&bgnd_uv_scroll_control_item[slot], &c->hdr);
  return 1;
}

void bgnd_set_sobj_uv_scroll_rate_values(s32 slot, f32 u1, f32 v1, f32 u2, f32 v2) {
  if (uv_scroll_control* c = slot_control(slot, "bgnd_set_sobj_uv_scroll_rate_values")) {
    // Changes how fast both layers move; their present offsets are left alone.
    c->speed_u1 = u1;
    c->speed_v1 = v1;
    c->speed_u2 = u2;
    c->speed_v2 = v2;
  }
}

void bgnd_set_sobj_uv_scroll_abs_values(s32 slot, f32 u1, f32 v1, f32 u2, f32 v2) {
  if (uv_scroll_control* c = slot_control(slot, "bgnd_set_sobj_uv_scroll_abs_values")) {
    // Places the two layers directly, u into x and v into y. The speeds stay as they were.
    c->first.pos.x = u1;
    c->first.pos.y = v1;
    c->second.pos.x = u2;
    c->second.pos.y = v2;
  }
}

void bgnd_destroy_sobj_uv_scroll_w_control(s32 slot) {
  if (slot_control(slot, "bgnd_destroy_sobj_uv_scroll_w_control"))
    item_destroy(&bgnd_uv_scroll_control_item[slot]);
  // The range is tested again because slot_control gives null both for a bad slot and for an ended
  // scroll: the first must not be indexed, the second still holds a stale reference to drop.
  if (slot >= 0 && slot < BGND_UV_SLOTS) item_clear(&bgnd_uv_scroll_control_item[slot]);
}

void bgnd_init_all_uv_scroll_w_control() {
  // Frees all slots, so that bgnd_start_sobj_uv_scroll_w_control will accept them again.
  for (s32 slot = 0; slot < BGND_UV_SLOTS; ++slot) bgnd_destroy_sobj_uv_scroll_w_control(slot);
}

// ---- Other objects, lights and fighters ------------------------------------------------------

void set_obj_pos(rvobj* obj, f32 x, f32 y, f32 z) {
  if (!obj) return;
  obj->pos = {x, y, z};
  // Whole objects use the CHANGED bits, while sub-objects use the SET bits; the two are not
  // interchangeable.
  obj->motion |= RVOBJ_POS_CHANGED;
}

void set_obj_ang(rvobj* obj, f32 x, f32 y, f32 z) {
  if (!obj) return;
  obj->ang = {x, y, z};
  obj->motion |= RVOBJ_ANG_CHANGED;
}

void set_obj_light_flags(rvobj* obj, u32 flags) {
  // Replaces the whole word, so flags left out of the argument are lost.
  if (obj) obj->light_flags = flags;
}

s32 animate_obj(rvobj* obj, anim_script* anim, s32 bone_table, s32 a4, s32 a5, f32 speed,
                s32 root_flag) {
  if (!obj || !anim) return 0;
  rvpdata_anim* state = nullptr;
  // The animation runs as its own process, and state is filled in only when that process could be
  // made; a result of 0 tells the script nothing was started.
  if (!create_rvproc_anim(BGND_PID_ANIMATE_OBJ, p_animate, &state)) return 0;
  item_set(&state->obj, &obj->hdr);
  // The script passes the table's address as a word; 0 skips the step and leaves the object's
  // bones as they are.
  if (bone_table) build_bones_tbl(obj, word_to_addr<const s32>(u32(bone_table)));
  obj->further_words[0] = u32(a4);
  obj->further_words[1] = u32(a5);
  set_anim_script(state, anim, BGND_ANIMATE_OBJ_MODE);
  // Written after set_anim_script so that the caller's speed is the one left standing.
  state->cur.speed = speed;
  if (root_flag) set_root_and_obj_movement_weights(state, 0.0f, 1.0f);
  // The script receives the address of the animation state as a word, not a process id.
  return s32(addr_to_word(state));
}

void bgnd_light_set_color(s32 id, f32 r, f32 g, f32 b) {
  // Only objects in the foreground list are searched. An id that is absent, or an object without a
  // light, changes nothing.
  rvobj* obj = find_obj_by_id(&fgnd_rvobj_list, id);
  rvj_rplight* light = obj ? find_rvj_rplight_in_obj(obj) : nullptr;
  if (!light || !light->light) return;
  const RwRGBAReal colour{r, g, b, 0.0f};
  RpLightSetColor(light->light, &colour);
}

f32 bgnd_blood_control(s32 kind, s32 on) {
  if (kind == 0) {
    u8& floor = g_game_info.bgnd.floor_bytes[0];
    // Only bit 0 of on counts: 1 and 3 set the blood bit, 0 and 2 clear it. The other bits of the
    // byte are kept.
    floor = u8((floor & ~BGND_FLOOR_BLOOD) | ((on & 1) ? BGND_FLOOR_BLOOD : 0));
  }
  return 0.0f;
}

namespace {

// Fn on the reflection double (and, when `box`, the shadow box) of both fighters.
void for_both_reflections(void (*fn)(rvobj* obj), bool box) {
  for (s32 n = 0; n < 2; ++n) {
    rvpdata_plyr* record = get_plyr_pdata_plyr_num(n);
    if (!record) continue;
    // Doubles and boxes are held by weak items, so each is checked on its own and a fighter
    // lacking one is simply passed over.
    if (rvhdr* o = item_check(&record->reflection_double)) fn(as_rvobj(o));
    if (box)
      if (rvhdr* o = item_check(&record->shadow.box)) fn(as_rvobj(o));
  }
}

}  // namespace

// Any non-zero value shows. This is the one caller that includes the shadow boxes; the mirror
// verbs leave them alone.
void bgnd_shadow_control(s32 on) { for_both_reflections(on ? unhide_obj : hide_obj, true); }
void bgnd_unhide_mirror_guys() { for_both_reflections(unhide_obj, false); }
void bgnd_hide_mirror_guys() { for_both_reflections(hide_obj, false); }

void bgnd_clear_face_opponent_flags() {
  for (s32 n = 0; n < 2; ++n)
    if (rvobj* obj = get_plyr_obj_plyr_num(n)) obj->behaviour &= u8(~RVOBJ_FACE_OPPONENT);
}

void bgnd_reset_players_animation_height() {
  rvobj* obj = get_my_plyr_obj();
  const rvpdata_anim* state = get_my_plyr_anim_pdata();
  if (!obj || !state) return;
  // Height is rebuilt from the ground plus the animation's root height, dropping whatever y held
  // before: ground 0.5 and root 1.0 give 1.5.
  obj->pos.y = obj->ground_y + state->cur.root_acc.y;
  obj->motion |= RVOBJ_POS_CHANGED;
}

f32 bgnd_get_anim_info(s32 kind) {
  rvpdata_anim* state = kind == 0 ? get_my_plyr_anim_pdata() : nullptr;
  // Other kinds and a missing animation both give 0, which a script cannot tell from frame 0.
  return state ? plyr_anim_get_frame(state) : 0.0f;
}

// ---- The camera's zones -------------------------------------------------------------------------

void obj_sobj_cam_frustum_test_into_transparent(rvobj* obj, s32 id, f32 radius_scale,
                                                f32 height_offset) {
  rvsobj* s = obj ? obj_find_sobj_by_id(obj, u32(id)) : nullptr;
  if (!s || !s->atomic) return;
  // The zone may be refused, so its size and height are set only when one comes back.
  if (danger_zone* z =
          add_background_danger_zone(s->atomic, DANGER_ZONE_TRANSLUCENT, DANGER_ZONE_BETWEEN))
    set_danger_zone_properties(z, radius_scale, height_offset);
}

void bgnd_sobj_cam_frustum_test_into_transparent(s32 id, f32 radius_scale, f32 height_offset) {
  // The background object is passed on unchecked because the callee accepts null.
  obj_sobj_cam_frustum_test_into_transparent(retrieve_bgnd_obj(), id, radius_scale, height_offset);
}

void bgnd_sobj_cam_volume_test_steer_over(s32 id, f32 radius_scale, f32 height_offset) {
  rvsobj* s = bgnd_sobj(id, false);
  if (!s || !s->atomic) return;
  // The same steps as for transparency, but this zone lifts the camera when it is inside, rather
  // than fading what stands between.
  if (danger_zone* z = add_background_danger_zone(s->atomic, DANGER_ZONE_LIFT, DANGER_ZONE_INSIDE))
    set_danger_zone_properties(z, radius_scale, height_offset);
}

// ---- Small services -------------------------------------------------------------------------

f32 script_fabs(f32 x) { return std::fabs(x); }
// 90 degrees become about 1.5708; rad_to_degrees is the inverse.
f32 degrees_to_rad(f32 x) { return x * std::numbers::pi_v<f32> / 180.0f; }
f32 rad_to_degrees(f32 x) { return x * 180.0f / std::numbers::pi_v<f32>; }
f32 int_to_float(s32 x) { return f32(x); }
// A plain cast is undefined in C++ for floats outside the s32 range, so the conversion goes
// through the helper.
s32 float_to_int(f32 x) { return trunc_s32_sat(x); }

s32 bgnd_get_int(s32 n) {
  // Cases 2 to 4 turn single bits of this byte into 0 or 1. An unknown n also gives 0, the same as
  // a flag that is off.
  const u8 flags = g_game_info.flags[0];
  switch (n) {
    case 0: return 1;
    case 1: return s32(g_game_info.bgnd.bgnd_level_num);
    case 2: return (flags & GI0_ROUND_SET_UP) ? 1 : 0;
    case 3: return (flags & GI0_LOADING) ? 1 : 0;
    case 4: return (flags & GI0_FIGHTING) ? 1 : 0;
    case 5: return intro_done();
    default: return 0;
  }
}

f32 bgnd_get_float(s32 n) { return n == 0 ? g_game_info.bgnd.ground_height : 0.0f; }
s32 bgnd_get_u32(s32) { return 0; }

f32 bgnd_get_camera_z_pos() {
  const rvobj* cam = camera_object();
  // Without a camera the answer is 0, which is also a valid position.
  return cam ? cam->pos.z : 0.0f;
}

f32 bgnd_get_camera_y_angle() {
  const rvobj* cam = camera_object();
  return cam ? cam->ang.y : 0.0f;
}

void bgnd_pfx_resume_effect(const char* name) {
  // The search is limited to effects the arena owns, so another owner's effect of the same name is
  // left alone; an unknown name does nothing.
  if (fx_handle h = fx_by_owner(name, FX_OWNER_ARENA)) fx_resume_emit(h);
}

void bgnd_pfx_reset_effect(const char* name) {
  if (fx_handle h = fx_by_owner(name, FX_OWNER_ARENA)) fx_reset(h);
}

void bgnd_end_the_game_and_restart() { gamelogic_jump(JUMP_FIGHT, p_gamelogic); }

namespace {

// A script may write only into its own loaded tables: any other address is refused.
bool script_may_write(const void* at, const char* op) {
  const cmo* script = g_game_info.bgnd.bgnd_script.get();
  const u8* p = static_cast<const u8*>(at);
  const u8* tables = script ? reinterpret_cast<const u8*>(script->table_data.get()) : nullptr;
  // All four bytes of the write must fit: in a 16-byte table offset 12 passes and 13 is refused.
  // With no script loaded, tables is null and every address is refused. A verb that writes more
  // than a u32 would need a larger size here.
  if (tables && p >= tables && p + 4 <= tables + script->table_data_bytes) return true;
  DEBUG_REPORT_ONCE("%s: address %p lies outside the arena script's tables\n", op, at);
  return false;
}

}  // namespace

void qo_bgnd_set_in_setup_zone(u32* at, s32 value) {
  if (script_may_write(at, "qo_bgnd_set_in_setup_zone")) *at = u32(value);
}

void qo_bgnd_set_smasher_mode(u32* at, s32 value) {
  if (script_may_write(at, "qo_bgnd_set_smasher_mode")) *at = u32(value);
}

void hux_script_debug_point() {}
