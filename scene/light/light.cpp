// light.cpp -- the twelve light lists and their switching per drawn object, the managed light and
// memory wrappers, and the grounding of objects on their floor.

#include "scene/light/light.h"

#include "kernel/math/gxmath.h"
#include "kernel/mem/hvmem.h"
#include "kernel/proc/rv_services.h"
#include "scene/art/art.h"
#include "scene/display/display.h"

// Lights reach objects through lists: load_light puts a wrapped light on a list, and
// obj_set_rw_lights then compares an object's flags with the state kept in each table row and
// flips only the rows that differ. That state and the last applied flags are shared by all
// callers, so force_rw_lights must drop both when lights change behind their back. Wrappers tie a
// light's lifetime to its carrier's. Grounding is separate: ground_me finds an object's lowest
// point from its bones and shifts the object to its floor.
rvlist bgnd_light_list, fgnd_light_list, plyr_light_list, special_light_list,
    weapon_trail_light_list, freeze_light_list, clone_light_list, bgnd_spec_light_list,
    board_piece_light_list, skinned_obj_light_list, gore2_light_list, point_light_list;

// The loops stop at the null list pointer, not at the count, so a new list needs a row before the
// end row and a larger LIGHT_LIST_COUNT.
light_rvlist_row light_rvlists[LIGHT_LIST_COUNT + 1] = {
    {LIGHT_BGND, &bgnd_light_list, LIGHT_ROW_UNDECIDED},
    {LIGHT_FGND, &fgnd_light_list, LIGHT_ROW_UNDECIDED},
    {LIGHT_PLYR, &plyr_light_list, LIGHT_ROW_UNDECIDED},
    {LIGHT_SPECIAL, &special_light_list, LIGHT_ROW_UNDECIDED},
    {LIGHT_WEAPON_TRAIL, &weapon_trail_light_list, LIGHT_ROW_UNDECIDED},
    {LIGHT_FREEZE, &freeze_light_list, LIGHT_ROW_UNDECIDED},
    {LIGHT_CLONE, &clone_light_list, LIGHT_ROW_UNDECIDED},
    {LIGHT_BGND_SPEC, &bgnd_spec_light_list, LIGHT_ROW_UNDECIDED},
    {LIGHT_BOARD_PIECE, &board_piece_light_list, LIGHT_ROW_UNDECIDED},
    {LIGHT_SKINNED_OBJ, &skinned_obj_light_list, LIGHT_ROW_UNDECIDED},
    {LIGHT_GORE2, &gore2_light_list, LIGHT_ROW_UNDECIDED},
    {LIGHT_POINT, &point_light_list, LIGHT_ROW_UNDECIDED},
    {0, nullptr, 0},
};
s32 last_obj_light_flags = -1;

namespace {
// load_light clears these same two bits, so a new light stays dark until its row is switched on.
constexpr u8 LIGHT_SWITCH_BITS = rpLIGHTLIGHTATOMICS | rpLIGHTLIGHTWORLD;

// The vtable address serves as the type tag; an entry of another kind gives null and is passed
// over.
rvj_rplight* as_light_wrapper(rvhdr* h) {
  return h && h->vtbl.get() == &vtbl_rvj_rplight ? reinterpret_cast<rvj_rplight*>(h) : nullptr;
}

void switch_list(rvlist* list, bool on) {
  for (rvptr* n = first_rvptr(list); n; n = next_rvptr(n)) {
    rvj_rplight* w = as_light_wrapper(n->target);
    RpLight* light = w ? w->light.get() : nullptr;
    if (!light) continue;
    const u8 flags = RpLightGetFlags(light);
    RpLightSetFlags(light, on ? u8(flags | LIGHT_SWITCH_BITS) : u8(flags & ~LIGHT_SWITCH_BITS));
  }
}
}  // namespace

// ---- Light lists
// ---------------------------------------------------------------------------------

void obj_set_rw_lights(rvobj* obj) {
  const s32 flags = obj ? s32(obj->light_flags) : 0;
  if (flags == last_obj_light_flags) return;
  for (light_rvlist_row* row = light_rvlists; row->list; ++row) {
    // From flags 0x0005 to 0x0004, only the LIGHT_BGND row changes, from on to off; the LIGHT_PLYR
    // row already matches and its lights are not touched.
    const s32 wanted = (u32(flags) & row->flag) ? LIGHT_ROW_ON : LIGHT_ROW_OFF;
    if (row->state == wanted) continue;
    row->state = wanted;
    switch_list(row->list, wanted == LIGHT_ROW_ON);
  }
  last_obj_light_flags = flags;
}

// Needed after a light joins a list whose row is already on: the light starts switched off, and a
// matching row state would keep it so.
void force_rw_lights() {
  for (light_rvlist_row* row = light_rvlists; row->list; ++row) row->state = LIGHT_ROW_UNDECIDED;
  last_obj_light_flags = -1;
}

// The row states stay, so the next object walks the table again but still skips rows that already
// match.
void delete_light_lists() { last_obj_light_flags = -1; }

void init_light_lists() {
  for (light_rvlist_row* row = light_rvlists; row->list; ++row) *row->list = nullptr;
}

void init_weapon_trail_light_list() {
  load_light(&hot_ambient_light, &weapon_trail_light_list, nullptr);
}

// ---- Wrappers
// ------------------------------------------------------------------------------------

const rv_vtbl vtbl_rvj_rplight = {not_rvproc, not_rvpdata, not_rvsobj, not_rvmaterial,
                                  vdestroy_rvj_rplight};
const rv_vtbl vtbl_rvj_mem = {not_rvproc, not_rvpdata, not_rvsobj, not_rvmaterial,
                              vdestroy_rvj_mem};

rvj_rplight* get_rvj_rplight(RpLight* light) {
  rvhdr* h = get_rvhdr(&vtbl_rvj_rplight, sizeof(rvj_rplight));
  if (!h) return nullptr;
  auto* w = reinterpret_cast<rvj_rplight*>(h);
  w->light = light;
  item_clear(&w->owner);
  return w;
}

void bind_rplight_to_obj(RpLight* light, rvobj* obj) {
  rvj_rplight* w = get_rvj_rplight(light);
  if (!w) return;
  if (!rv_insert(as_rvhdr(w), &obj->attachments)) {
    w->light = nullptr;  // out of list nodes: the light stays, unbound
    rvhdr_destroy(as_rvhdr(w));
    return;
  }
  // Set only once the insert has succeeded: destroying a wrapper also destroys its owner, so an
  // earlier link would take the object down on the failure path.
  item_set(&w->owner, as_rvhdr(obj));
}

rvj_rplight* find_rvj_rplight_in_obj(rvobj* obj) {
  for (rvptr* n = first_rvptr(&obj->attachments); n; n = next_rvptr(n))
    if (rvj_rplight* w = as_light_wrapper(n->target)) return w;
  return nullptr;
}

void vdestroy_rvj_rplight(rvhdr* h) {
  auto* w = reinterpret_cast<rvj_rplight*>(h);
  // Marked dead before the teardown, because the owner destroyed further down can carry this very
  // wrapper on its attachments.
  w->hdr.instance = 0;
  rvobj* owner = as_rvobj(item_check(&w->owner));
  if (RpLight* light = w->light) {
    if (RpWorld* world = RpLightGetWorld(light)) RpWorldRemoveLight(world, light);
    // A carrier that owns the frame destroys it itself when it goes below.
    RwFrame* frame = RpLightGetFrame(light);
    // The light and its carrier usually share one frame; without this test it would be destroyed
    // twice, here and with the owner.
    const bool owner_destroys_frame =
        owner && owner->frame == frame && (owner->frame_flags & RVOBJ_OWNS_FRAME);
    if (frame && !owner_destroys_frame) RwFrameDestroy(frame);
    RpLightDestroy(light);
  }
  if (owner) destroy_rvobj(owner);
  w->hdr.instance = 0;
  rvhdr_memfree(h);
}

// On null the block still belongs to the caller; otherwise the wrapper frees it with _hvMemFree.
rvj_mem* get_rvj_mem(void* block) {
  rvhdr* h = get_rvhdr(&vtbl_rvj_mem, sizeof(rvj_mem));
  if (!h) return nullptr;
  auto* w = reinterpret_cast<rvj_mem*>(h);
  w->block = block;
  return w;
}

void vdestroy_rvj_mem(rvhdr* h) {
  auto* w = reinterpret_cast<rvj_mem*>(h);
  w->hdr.instance = 0;
  if (void* block = w->block) _hvMemFree(block);
  rvhdr_memfree(h);
}

// ---- Grounding
// -----------------------------------------------------------------------------------

namespace {
// The puzzle mode's small fighters have no ground points on these bones.
constexpr s32 PUZZLE_SKIPPED_BONES_FIRST = 22;
constexpr s32 PUZZLE_SKIPPED_BONES_LAST = 47;
// Lowest point height before any row is tested.
constexpr f32 NO_GROUND_POINT = 1000.0f;

// Moves the object up (or down) by dy, as set_bone_world_pos moves it.
void shift_height(rvobj* obj, f32 dy) {
  obj->pos.y += dy;
  obj->motion |= RVOBJ_POS_CHANGED;
  update_obj_pos(obj);
}
}  // namespace

void obj_enable_grounding(rvobj* obj) {
  obj->behaviour |= RVOBJ_GROUNDED;
  // ground_me takes the world matrices of RVBONE_CALC_WORLD bones as they stand, so they must be
  // brought up to date first.
  update_bone_hierarchy(obj);
  ground_me(obj);
}

void insert_ground_me_rvobj(rvobj* obj) { rv_insert(as_rvhdr(obj), &ground_me_rvobj_list); }

void ground_me(rvobj* obj) {
  if (!(obj->behaviour & RVOBJ_GROUNDED) || !obj->ground_colls) return;
  const s32 mode = rv_mode_of_play();
  // Pinning moves the object, so it comes before the points are measured. Adventure mode pins only
  // x and z and leaves the height to the grounding below.
  if (obj->frame_flags & RVOBJ_PIN_BONE) {
    if (mode == MODE_OF_PLAY_ADVENTURE)
      set_bone_world_pos_xz(obj, obj->pinned_bone, &obj->pin_pos);
    else
      set_bone_world_pos(obj, obj->pinned_bone, &obj->pin_pos);
  }
  obj->ground_pass &= u8(~RVOBJ_GROUND_PASS_10);
  // A release request takes effect after the pin has been applied one last time in this pass.
  if (obj->ground_pass & RVOBJ_RELEASE_PIN) {
    obj->ground_pass &= u8(~RVOBJ_RELEASE_PIN);
    obj->frame_flags &= u8(~RVOBJ_PIN_BONE);
  }

  f32 lowest = NO_GROUND_POINT;
  const RVMATRIX* m = obj->matrix;
  for (const ground_coll_row* row = obj->ground_colls; row->bone >= 0; ++row) {
    if (mode == MODE_OF_PLAY_PUZZLE && row->bone >= PUZZLE_SKIPPED_BONES_FIRST &&
        row->bone <= PUZZLE_SKIPPED_BONES_LAST)
      continue;
    rvbone* bone = obj_bone(obj, row->bone);
    if (!bone || !bone->local) continue;
    // Bones without this flag get their world matrix here, from the local one and the object's
    // matrix and position.
    if (!(bone->flags & RVBONE_CALC_WORLD)) {
      const RVMATRIX* local = bone->local;
      gxMat33x33(&bone->world, local, m);
      gxMatV3MatAddV3(&bone->world.pos, &local->pos, m, &obj->pos);
    }
    RVVECTOR p;
    p3_x_mat(&p, &row->offset, &bone->world);
    // The radius makes each point a sphere: a centre at height 3 with radius 1 counts as 2.
    if (p.y - row->radius < lowest) lowest = p.y - row->radius;
  }
  // The start value is only ever replaced by a smaller one, so equality means no point counted.
  // The pull-down release at the end then waits for a later pass.
  if (lowest == NO_GROUND_POINT) return;

  if (lowest < obj->ground_y) {
    shift_height(obj, obj->ground_y - lowest);
    // An object already moving upward keeps its speed and gravity, so a jump is not cancelled by
    // the floor contact it starts from.
    if (!((obj->motion & RVOBJ_POS_VEL) && obj->pos_vel.y > 0.0f)) {
      obj->pos_vel.y = 0.0f;
      obj_turn_gravity_off(obj);
    }
  } else if (obj->behaviour & RVOBJ_PULL_DOWN) {
    // With the lowest point at 2 and the ground at 0.5, the object moves by -1.5.
    shift_height(obj, -(lowest - obj->ground_y));
  }

  obj->ground_pass &= u8(~RVOBJ_GROUND_PASS_40);
  // Like the pin, pull-down is dropped only after this pass has used it.
  if (obj->ground_pass & RVOBJ_RELEASE_PULL_DOWN) {
    obj->ground_pass &= u8(~RVOBJ_RELEASE_PULL_DOWN);
    obj->behaviour &= u8(~RVOBJ_PULL_DOWN);
  }
}

void light_install() {
  rvobj_services.init_light_lists = init_light_lists;
  rvobj_services.ground_me = ground_me;
  art_services.get_specular_light = get_specular_light;
  art_services.create_default_specular_light = create_default_specular_light;
  art_services.get_bgnd_specular_light = get_bgnd_specular_light;
  art_services.create_default_bgnd_specular_light = create_default_bgnd_specular_light;
}
