// uvscroll.cpp -- texture scrolling: controls that move the texture coordinates of model
// materials at constant speeds through the renderer's UV-transform material effect, and the
// process that advances them.

#include <cmath>

#include "kernel/proc/rv_services.h"
#include "renderkit/rpmatfx.h"
#include "renderkit/rpskin.h"
#include "renderkit/rwdraw.h"
#include "scene/twod/twod_local.h"

// Each control carries its own pair of matrices, and the materials it scrolls point straight at
// them, so a control has to be taken off its materials before its memory goes. A start function
// makes the control, switches the materials to a UV-transform effect and puts the control on the
// shared list. The process then walks that list, moves the offsets of controls whose owner is
// still alive and sets the matrices on the materials again. Destroying a control clears its
// matrices from the materials and gives back the reference it held.
rvlist uv_scroll_control_list;

namespace {
constexpr s32 UV_SCROLL_PRIORITY = 16;
constexpr s32 KIND_MATERIAL = 0, KIND_ATOMIC = 1;
// Bits of a control's passes, so a control that scrolls both holds 1 | 2 = 3.
constexpr s32 PASS_FIRST = 1, PASS_SECOND = 2;

// The stamp is the owner's instance number copied in new_control. If the number at that address
// has changed since, or the stamp is 0, the owner counts as gone.
bool owner_alive(const uv_scroll_control* c) {
  return c->owner && c->owner_stamp != 0 && rv_read_instance(c->owner) == c->owner_stamp;
}

// Dual texture becomes dual texture with UV transform, keeping its texture and blend modes.
void make_dual_uv_transform(RpMaterial* m) {
  RwTexture* texture = RpMatFXMaterialGetDualTexture(m);
  s32 src = rwBLENDSRCALPHA, dst = rwBLENDINVSRCALPHA;
  RpMatFXMaterialGetDualBlendModes(m, &src, &dst);
  // Changing the effect lets go of the old effect's data and its hold on the texture. This extra
  // reference keeps the texture alive until the new effect has taken its own, and is dropped after
  // that.
  if (texture) RwTextureAddRef(texture);
  RpMatFXMaterialSetEffects(m, rpMATFXEFFECTDUALUVTRANSFORM);
  RpMatFXMaterialSetupDualTexture(m, texture, src, dst);
  if (texture) RwTextureDestroy(texture);
}

// An offset that reaches a whole unit either way wraps, keeping its sign.
void advance(RwMatrix* m, f32 speed_u, f32 speed_v) {
  // Speeds are per run of the process at game speed 1: a speed of 0.02 at game speed 0.5 moves the
  // offset by 0.01.
  const f32 speed = rv_game_speed();
  f32* offset[2] = {&m->pos.x, &m->pos.y};
  const f32 step[2] = {speed_u * speed, speed_v * speed};
  for (int i = 0; i < 2; i++) {
    *offset[i] += step[i];
    // 0.75 + 0.5 gives 1.25, which wraps to 0.25; -0.75 - 0.5 gives -1.25, which wraps to -0.25.
    if (*offset[i] >= 1.0f || *offset[i] <= -1.0f) *offset[i] = std::fmod(*offset[i], 1.0f);
  }
  // RwMatrixSetIdentity marked the matrix as an identity. With the mark left on, the renderer
  // could take it for one and ignore the new offset.
  m->flags &= ~rwMATRIXINTERNALIDENTITY;
}

void advance_offsets(uv_scroll_control* c) {
  if (c->passes & PASS_FIRST) advance(&c->first, c->speed_u1, c->speed_v1);
  if (c->passes & PASS_SECOND) advance(&c->second, c->speed_u2, c->speed_v2);
}

// Sets the scrolled matrices on a material, keeping the one of a pass that does not scroll.
RpMaterial* set_matrices(RpMaterial* m, void* data) {
  auto* c = static_cast<uv_scroll_control*>(data);
  RwMatrix* base = nullptr;
  RwMatrix* dual = nullptr;
  RpMatFXMaterialGetUVTransformMatrices(m, &base, &dual);
  if (c->passes & PASS_FIRST) base = &c->first;
  if (c->passes & PASS_SECOND) dual = &c->second;
  RpMatFXMaterialSetUVTransformMatrices(m, base, dual);
  return m;
}

void scroll_control(rvhdr* item) {
  auto* c = reinterpret_cast<uv_scroll_control*>(item);
  // This check has to come before the target is read: an atomic's control holds a reference on the
  // geometry, not on the atomic itself.
  if (!owner_alive(c)) return;
  advance_offsets(c);
  if (c->kind == KIND_MATERIAL) {
    set_matrices(static_cast<RpMaterial*>(c->target.get()), c);
  } else if (RpGeometry* g = static_cast<RpAtomic*>(c->target.get())->geometry) {
    // Materials are set again on each run, so one added to the geometry or given other matrices in
    // the meantime is picked up.
    RpGeometryForAllMaterials(g, set_matrices, c);
  }
}

// Takes the control's matrices off a material still pointing at them.
RpMaterial* forget_matrices(RpMaterial* m, void* data) {
  auto* c = static_cast<uv_scroll_control*>(data);
  RwMatrix* base = nullptr;
  RwMatrix* dual = nullptr;
  RpMatFXMaterialGetUVTransformMatrices(m, &base, &dual);
  // Both slots are compared with both matrices, and a matrix that belongs to something else stays
  // in place.
  if (base == &c->first || base == &c->second) base = nullptr;
  if (dual == &c->first || dual == &c->second) dual = nullptr;
  RpMatFXMaterialSetUVTransformMatrices(m, base, dual);
  return m;
}

// The matrices come off first, while the reference still keeps the material or geometry alive, and
// the header is destroyed last because the control is read until then. For an atomic it goes
// through the geometry held since creation and not through the target, as the atomic may already
// be gone.
void vdestroy_uv_scroll_control(rvhdr* item) {
  auto* c = reinterpret_cast<uv_scroll_control*>(item);
  if (c->kind == KIND_MATERIAL) {
    auto* m = static_cast<RpMaterial*>(c->target.get());
    forget_matrices(m, c);
    RpMaterialDestroy(m);
  } else if (RpGeometry* g = c->geometry.get()) {
    RpGeometryForAllMaterials(g, forget_matrices, c);
    RpGeometryDestroy(g);
  }
  vdestroy_rvhdr_generic(item);
}

const rv_vtbl vtbl_uv_scroll_control = {not_rvproc, not_rvpdata, not_rvsobj, not_rvmaterial,
                                        vdestroy_uv_scroll_control};

// A control with both matrices the identity, its speeds and the passes they move. It holds a
// reference on the material it scrolls, or on the atomic's geometry, until it is destroyed.
uv_scroll_control* new_control(rvhdr* owner, void* target, s32 kind, f32 u1, f32 v1, f32 u2,
                               f32 v2) {
  rvhdr* h = get_rvhdr(&vtbl_uv_scroll_control, sizeof(uv_scroll_control));
  if (!h) return nullptr;
  auto* c = reinterpret_cast<uv_scroll_control*>(h);
  // Stays null for an atomic without geometry, which tells the destroy function that there is
  // nothing to release.
  c->geometry = nullptr;
  if (kind == KIND_MATERIAL) {
    RpMaterialAddRef(static_cast<RpMaterial*>(target));
  } else if (RpGeometry* g = static_cast<RpAtomic*>(target)->geometry) {
    c->geometry = RpGeometryAddRef(g);
  }
  c->owner = owner;
  c->owner_stamp = owner->instance;
  c->target = target;
  c->kind = kind;
  RwMatrixSetIdentity(&c->first);
  RwMatrixSetIdentity(&c->second);
  c->speed_u1 = u1;
  c->speed_v1 = v1;
  c->speed_u2 = u2;
  c->speed_v2 = v2;
  // Speeds of 0.01, 0, 0, 0 give PASS_FIRST; 0, 0, 0, 0.02 give PASS_SECOND; all zeros give 0, and
  // the control then leaves the material's matrices as it finds them. This is decided once, so
  // raising a speed from zero later does not start its pass.
  c->passes = (u1 != 0 || v1 != 0 ? PASS_FIRST : 0) | (u2 != 0 || v2 != 0 ? PASS_SECOND : 0);
  return c;
}

RpMaterial* set_sobj_material_effect(RpMaterial* m, void*) {
  const RpMatFXMaterialFlags fx = RpMatFXMaterialGetEffects(m);
  // Materials with some other effect keep it.
  if (fx == rpMATFXEFFECTDUAL)
    make_dual_uv_transform(m);
  else if (fx == rpMATFXEFFECTNULL)
    RpMatFXMaterialSetEffects(m, rpMATFXEFFECTUVTRANSFORM);
  return m;
}

// Unlike set_sobj_material_effect, this replaces whatever effect the material had, dual texture
// included.
RpMaterial* set_uv_transform(RpMaterial* m, void*) {
  RpMatFXMaterialSetEffects(m, rpMATFXEFFECTUVTRANSFORM);
  return m;
}
}  // namespace

uv_scroll_control* material_start_uv_scroll(rvhdr* object, RpMaterial* material, f32 u1, f32 v1,
                                            f32 u2, f32 v2) {
  if (!object || !material) return nullptr;
  // Made before the effect is touched, so a failed allocation leaves the material as it was.
  uv_scroll_control* c = new_control(object, material, KIND_MATERIAL, u1, v1, u2, v2);
  if (!c) return nullptr;
  if (rvlist* resources = SERVICE(twod_services, object_resources)(object))
    rv_insert(&c->hdr, resources);
  if (RpMatFXMaterialGetEffects(material) == rpMATFXEFFECTDUAL)
    make_dual_uv_transform(material);
  else
    RpMatFXMaterialSetEffects(material, rpMATFXEFFECTUVTRANSFORM);
  rv_insert(&c->hdr, &uv_scroll_control_list);
  return c;
}

uv_scroll_control* sobj_start_uv_scroll(rvhdr* object, rvhdr* sobj, f32 u1, f32 v1, f32 u2,
                                        f32 v2) {
  RpAtomic* atomic = sobj ? SERVICE(twod_services, sobj_atomic)(sobj) : nullptr;
  if (!object || !atomic) return nullptr;
  uv_scroll_control* c = new_control(object, atomic, KIND_ATOMIC, u1, v1, u2, v2);
  if (!c) return nullptr;
  if (RpGeometry* g = atomic->geometry) {
    // A skinned geometry draws its effects through the skinned pipeline's own path.
    if (RpSkinGeometryGetSkin(g)) {
      RpGeometryForAllMaterials(g, set_uv_transform, nullptr);
    } else {
      // Material effects are drawn for an atomic only once they are enabled on the atomic itself.
      RpMatFXAtomicEnableEffects(atomic);
      RpGeometryForAllMaterials(g, set_sobj_material_effect, nullptr);
    }
  }
  rv_insert(&c->hdr, &uv_scroll_control_list);
  return c;
}

uv_scroll_control* start_sobj_uv_scroll(rvhdr* object, s32 sobj_id, f32 u1, f32 v1, f32 u2,
                                        f32 v2) {
  rvhdr* sobj = object ? SERVICE(twod_services, obj_create_sobjs_by_id)(object, sobj_id) : nullptr;
  return sobj ? sobj_start_uv_scroll(object, sobj, u1, v1, u2, v2) : nullptr;
}

uv_scroll_control* find_uv_scroll_control_for_obj(rvhdr* object) {
  for (rvptr* node = first_rvptr(&uv_scroll_control_list); node; node = next_rvptr(node)) {
    auto* c = reinterpret_cast<uv_scroll_control*>(node->target.get());
    // The stamp test passes over a control whose owner at this same address is gone.
    if (c->owner == object && owner_alive(c)) return c;
  }
  return nullptr;
}

ani_texture_control* replace_sobj_texture_with_named_wiff(rvhdr* sobj, sec_slot_handle slot,
                                                          const char* wiff, const char* texture) {
  RpAtomic* atomic = sobj ? SERVICE(twod_services, sobj_atomic)(sobj) : nullptr;
  if (!atomic) return nullptr;
  return attach_wiff_to_atomic_material(
      slot, SERVICE(twod_services, get_artid_of_named_item_in_slot)(slot, wiff), atomic, texture);
}

f32 p_process_uvscrolling() {
  apply_to_rvlist(scroll_control, &uv_scroll_control_list);
  return 1;
}

// Has to run before controls are made: it empties the list head without destroying what hangs on
// it.
void start_uv_scroll_process() {
  uv_scroll_control_list = nullptr;
  _create_rvproc_generic_nostack(UV_SCROLL_PID, UV_SCROLL_PRIORITY, p_process_uvscrolling, 0,
                                 nullptr);
}

void stop_uv_scroll_process() {
  // Ending the process alone would leave the materials pointing at the controls' matrices and
  // their references held.
  destroy_list(&uv_scroll_control_list);
  destroy_rvprocs_pid(UV_SCROLL_PID);
}
