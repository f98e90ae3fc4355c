// rv_sobj.cpp -- sub-objects: made on demand per atomic, their motion, visibility, draw order
// and render switches; the material lookups and the material fade process.

#include "scene/obj/rv_obj_local.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "kernel/mem/game_heaps.h"
#include "kernel/mem/hvmem.h"
#include "kernel/proc/rv_pdata.h"

// Keeps at most one linked sub-object record per atomic, made on demand and reachable both from
// the object's list and from the atomic's plug-in data. Lookups see only records that exist, so
// the creating functions must run first for atomics that have none. Motion setters just store
// values and flags; update_rvsobj writes them to the atomic's frame when the owning object is
// updated. Visibility, alpha and material functions instead act at once on the RenderWare atomic,
// geometry or material. The fade process changes one material's colour tick by tick, until it is
// black or its ticks run out.
const rvsobj_vtbl vtbl_rvsobj = {
    {not_rvproc, not_rvpdata, is_rvsobj, not_rvmaterial, vdestroy_rvsobj}, update_rvsobj};

rvsobj* atomic_get_sobj(const RpAtomic* atomic) {
  RvsobjData* data = atomic_rvsobj_data(atomic);
  return data ? data->sobj.get() : nullptr;
}

namespace {

// The atomic's plug-in id word (0 without the plug-in).
u32 atomic_id(const RpAtomic* atomic) {
  RvsobjData* data = atomic_rvsobj_data(atomic);
  return data ? data->id : 0;
}

// Bits outside RVSOBJ_ID_MASK are ignored on both sides.
bool same_id(u32 a, u32 b) { return ((a ^ b) & RVSOBJ_ID_MASK) == 0; }

// ---- Creation -----------------------------------------------------------------------------------

// What the creating atomic walk carries from atomic to atomic.
struct sobj_create_context {
  rvobj* obj;
  u32 id;
  u32 mask;
  rvsobj* last;  // the last sub-object made or found
  // When set, the priority goes to records that already existed as well as to new ones.
  bool apply_priority;
  s32 priority;
};

// Answers null without the plug-in, the heap or enough memory, or when the list insert fails; the
// atomic is then left without a link.
rvsobj* make_sobj(rvobj* obj, RpAtomic* atomic) {
  RvsobjData* data = atomic_rvsobj_data(atomic);
  if (!data || !rvsobj_heap) return nullptr;
  auto* sobj = static_cast<rvsobj*>(
      _hvMemMalloc(rvsobj_heap, sizeof(rvsobj), HV_MEM_ALIGN_16, nullptr, __FILE__, __LINE__));
  if (!sobj) return nullptr;
  // Heap memory arrives unconstructed. Zeroing it gives the fields not set below a defined start,
  // among them limbs, which vdestroy_rvsobj tests before freeing.
  std::memset(static_cast<void*>(sobj), 0, sizeof *sobj);
  sobj->hdr.vtbl = &vtbl_rvsobj.base;
  rv_set_instance(&sobj->hdr.instance);
  sobj->id = data->id;
  sobj->priority =
      (sobj->id & RVSOBJ_TRANSLUCENT) ? RVSOBJ_PRIORITY_TRANSLUCENT : RVSOBJ_PRIORITY_NORMAL;
  RwFrame* frame = RpAtomicGetFrame(atomic);
  sobj->frame = frame;
  // The position was read from the frame, so the first update writes it back unchanged. The angles
  // stay zero and are not read from the frame: its rotation survives until an angle or scale flag
  // is set, and is then replaced as a whole.
  sobj->motion = RVOBJ_POS_CHANGED | RVSOBJ_CREATED;
  if (frame) sobj->pos = frame_matrix(frame)->pos;
  sobj->atomic = atomic;
  if (!rv_insert(as_rvhdr(sobj), &obj->sobjs)) {
    sobj->hdr.instance = 0;
    _hvMemFree(sobj);
    return nullptr;
  }
  // The links are made only after the insert succeeded, so the failure path can free the record
  // without leaving the atomic pointing at it.
  sobj->obj = obj;
  data->sobj = sobj;
  return sobj;
}

RpAtomic* atomic_create_sobj_callback(RpAtomic* atomic, void* data) {
  auto* ctx = static_cast<sobj_create_context*>(data);
  const u32 id = atomic_id(atomic);
  // Mask 0 takes every atomic, and id 0 takes those with some masked bit set; otherwise the masked
  // bits must be equal. With mask 0xFF and id 0x12, an atomic id of 0x312 passes and 0x313 fails;
  // with id 0, 0x300 fails.
  const bool qualifies =
      ctx->mask == 0 || (ctx->id == 0 ? (id & ctx->mask) != 0 : ((id ^ ctx->id) & ctx->mask) == 0);
  if (!qualifies) return atomic;
  // An existing record is reused, so repeated creation calls add no duplicates. The callback
  // returns the atomic in each case, because a null would end RenderWare's walk.
  rvsobj* sobj = atomic_get_sobj(atomic);
  if (!sobj) sobj = make_sobj(ctx->obj, atomic);
  if (!sobj) return atomic;  // out of memory: the walk goes on
  if (ctx->apply_priority) sobj_set_priority(sobj, ctx->priority);
  ctx->last = sobj;
  return atomic;
}

// Walks clump 0 before clump 1 and returns the last match, made or found, or null when there was
// none.
rvsobj* create_sobjs(rvobj* obj, u32 id, u32 mask, bool apply_priority = false,
                     s32 priority = RVSOBJ_PRIORITY_NORMAL) {
  sobj_create_context ctx = {obj, id, mask, nullptr, apply_priority, priority};
  for (s32 i = 0; i < obj->clump_count && i < 2; ++i)
    if (RpClump* clump = obj->clump[i])
      RpClumpForAllAtomics(clump, atomic_create_sobj_callback, &ctx);
  return ctx.last;
}

// Every live sub-object of the object in list order, until fn answers true; returns that one.
template <class F>
rvsobj* find_sobj(rvobj* obj, F fn) {
  // The next node is read from the current one after fn has run, so fn must not remove the
  // sub-object it is given. Callers that want the whole list simply answer false each time.
  for (rvptr* node = first_rvptr(&obj->sobjs); node; node = next_rvptr(node))
    if (fn(as_rvsobj(node->target))) return as_rvsobj(node->target);
  return nullptr;
}

}  // namespace

void obj_create_sobjs(rvobj* obj) { create_sobjs(obj, 0, 0); }

// Id 0 is not looked up literally: it matches atomics with any bit of RVSOBJ_ID_MASK set.
rvsobj* obj_create_sobjs_by_id(rvobj* obj, u32 id) { return create_sobjs(obj, id, RVSOBJ_ID_MASK); }

void obj_set_all_sobjs_priority(rvobj* obj, s32 priority) {
  create_sobjs(obj, 0, 0, true, priority);
}

// All matching atomics get a record, but only the last one gets the priority.
void obj_set_sobj_priority(rvobj* obj, u32 id, s32 priority) {
  if (rvsobj* last = create_sobjs(obj, id, RVSOBJ_ID_MASK)) sobj_set_priority(last, priority);
}

// Missing records are made first, so that the flag also reaches atomics that had none.
void obj_force_culling_off(rvobj* obj) {
  create_sobjs(obj, 0, 0);
  find_sobj(obj, [](rvsobj* s) {
    s->render |= RVSOBJ_NO_CULL;
    return false;
  });
}

// Records are made only while the list is empty. If some exist already, atomics without one get
// neither a record nor an offset.
void obj_set_z_offsets(rvobj* obj, f32 offset) {
  if (!first_rvptr(&obj->sobjs)) create_sobjs(obj, 0, 0);
  find_sobj(obj, [offset](rvsobj* s) {
    s->z_offset = offset;
    return false;
  });
}

rvsobj* obj_first_sobj(rvobj* obj) { return as_rvsobj(first_rvhdr(&obj->sobjs)); }

rvsobj* obj_find_sobj_by_id(rvobj* obj, u32 id) {
  return find_sobj(obj, [id](rvsobj* s) { return same_id(s->id, id); });
}

// Id 0 stands for the whole list here, unlike in obj_find_sobj_by_id, where it is compared like
// any other id.
void obj_apply_to_sobj_with_id(rvobj* obj, u32 id, void (*fn)(rvsobj* sobj)) {
  find_sobj(obj, [id, fn](rvsobj* s) {
    if (id == 0 || same_id(s->id, id)) fn(s);
    return false;
  });
}

void obj_set_sobj_pos(rvobj* obj, u32 id, const RVVECTOR* pos) {
  if (rvsobj* s = obj_find_sobj_by_id(obj, id)) sobj_set_pos(s, pos);
}

void obj_set_sobj_alpha(rvobj* obj, u32 id, u8 alpha) {
  if (rvsobj* s = obj_find_sobj_by_id(obj, id)) set_atomic_material_alpha(s->atomic, alpha);
}

// Looks at the frame's own atomics first, then goes depth first into its children. The depth
// counts levels including this frame: 1 searches the frame alone, 2 its direct children as well.
rvsobj* rwframe_find_child_sobj_by_id(RwFrame* frame, u32 id, s32 depth) {
  RwLinkList* objects = &frame->objectList;
  for (RwLLLink* l = objects->link.next; l != &objects->link; l = l->next) {
    auto* o = rwLLLinkGetData(l, RwObjectHasFrame, lFrame);
    // Lights and cameras hang on frames too, so the type must be checked before the cast to an
    // atomic.
    if (o->object.type != rpATOMIC) continue;
    rvsobj* s = atomic_get_sobj(reinterpret_cast<RpAtomic*>(o));
    if (s && same_id(s->id, id)) return s;
  }
  if (depth > 1)
    for (RwFrame* child = frame->child; child; child = child->next)
      if (rvsobj* s = rwframe_find_child_sobj_by_id(child, id, depth - 1)) return s;
  return nullptr;
}

// Starts at the children of the object's frame, so atomics on that frame itself are not
// considered. Depth 1 reaches the children, depth 2 the grandchildren too.
rvsobj* obj_find_child_sobj_by_id(rvobj* obj, u32 id, s32 depth) {
  for (RwFrame* child = obj->frame->child; child; child = child->next)
    if (rvsobj* s = rwframe_find_child_sobj_by_id(child, id, depth)) return s;
  return nullptr;
}

// ---- Motion -------------------------------------------------------------------------------------

void sobj_get_pos(const rvsobj* sobj, RVVECTOR* out) { *out = sobj->pos; }
// The matrix follows at the next update_rvsobj, which clears the flag again, so the position is
// written once.
void sobj_set_pos(rvsobj* sobj, const RVVECTOR* pos) {
  sobj->pos = *pos;
  sobj->motion |= RVOBJ_POS_CHANGED;
}
void sobj_get_pos_vel(const rvsobj* sobj, RVVECTOR* out) { *out = sobj->pos_vel; }
// update_rvsobj clears neither of these flags, so the position is written in each update from now
// on, even for a zero velocity.
void sobj_set_pos_vel(rvsobj* sobj, const RVVECTOR* vel) {
  sobj->pos_vel = *vel;
  sobj->motion |= RVOBJ_POS_SET | RVOBJ_POS_VEL;
}
void sobj_get_ang(const rvsobj* sobj, RVVECTOR* out) { *out = sobj->ang; }
void sobj_set_ang(rvsobj* sobj, const RVVECTOR* ang) {
  sobj->ang = *ang;
  sobj->motion |= RVOBJ_ANG_CHANGED;
}
void sobj_get_ang_vel(const rvsobj* sobj, RVVECTOR* out) { *out = sobj->ang_vel; }
void sobj_set_ang_vel(rvsobj* sobj, const RVVECTOR* vel) {
  sobj->ang_vel = *vel;
  sobj->motion |= RVOBJ_ANG_VEL;
}

// The pointer leads into the frame's own world matrix, so the value changes as the hierarchy
// moves; copy it to keep it. The sub-object must have a frame.
RVVECTOR* sobj_get_world_pos(rvsobj* sobj) { return &rv_matrix(RwFrameGetLTM(sobj->frame))->pos; }

// Works relative to the parent frame. obj_game_speed must already hold the owning object's speed,
// as update_rvobj arranges before it walks the list; a call from elsewhere uses whatever speed was
// set last.
void update_rvsobj(rvsobj* sobj) {
  RwFrame* frame = sobj->frame;
  if (!frame) return;
  RVMATRIX* m = frame_matrix(frame);
  bool changed = false;
  if (sobj->motion & RVOBJ_POS_VEL)
    v3_add_v3_scaled(&sobj->pos, &sobj->pos, &sobj->pos_vel, obj_game_speed);
  if (sobj->motion & (RVOBJ_POS_VEL | RVOBJ_POS_SET | RVOBJ_POS_CHANGED)) {
    sobj->motion &= u8(~RVOBJ_POS_CHANGED);
    m->pos = sobj->pos;
    changed = true;
  }
  if (sobj->motion & RVOBJ_ANG_VEL)
    v3_add_v3_scaled(&sobj->ang, &sobj->ang, &sobj->ang_vel, obj_game_speed);
  // A scale needs fresh axes here too, since mat_scaled_by_v3 works on the matrix in place.
  if (sobj->motion & (RVOBJ_ANG_VEL | RVOBJ_ANG_SET | RVOBJ_ANG_CHANGED | RVOBJ_SCALE)) {
    sobj->motion &= u8(~RVOBJ_ANG_CHANGED);
    norm_angles_v3(&sobj->ang);
    YXZ_angles_to_RVMATRIX(&sobj->ang, m);
    changed = true;
  }
  // Comes after the rotation, whose axes it overwrites, and before the scale, which then applies
  // to the camera-facing axes.
  if ((sobj->render & RVSOBJ_FACE_CAMERA) && sobj->atomic) AtomicFaceCamera(sobj->atomic, nullptr);
  if (sobj->motion & RVOBJ_SCALE) {
    mat_scaled_by_v3(m, m, &sobj->scale);
    changed = true;
  }
  if (changed) {
    m->flags &= ~RV_MATRIX_IDENTITY;
    RwFrameUpdateObjects(frame);
  }
}

// The header's vtbl points at the base part that opens an rvsobj_vtbl, so the cast back reaches
// the update entry behind it. Headers in this list must therefore use a table of that layout.
void update_rvhdr_sobj(rvhdr* sobj) {
  reinterpret_cast<const rvsobj_vtbl*>(sobj->vtbl.get())->update(as_rvsobj(sobj));
}

// Each block goes back to where it came from: the record to the heap make_sobj used, the limb
// block to RenderWare, so limbs must have been allocated there. The atomic is not destroyed.
void vdestroy_rvsobj(rvhdr* h) {
  rvsobj* sobj = as_rvsobj(h);
  sobj->hdr.instance = 0;
  item_destroy(&sobj->owned);
  if (sobj->limbs) RwFree(sobj->limbs);
  // The atomic outlives its sub-object when only the sub-object is destroyed: its back-link
  // must not keep naming the freed record.
  if (RpAtomic* atomic = sobj->atomic) {
    RvsobjData* data = atomic_rvsobj_data(atomic);
    // The link is cleared only if it still names this record, so a link to another one survives.
    if (data && data->sobj.get() == sobj) data->sobj = nullptr;
  }
  _hvMemFree(sobj);
}

// ---- Visibility and render switches -------------------------------------------------------------

RpAtomic* hide_atomic(RpAtomic* atomic) {
  // Clump rendering passes over an atomic without this bit; its sub-object still moves.
  atomic->object.object.flags &= u8(~rpATOMICRENDER);
  return atomic;
}
RpAtomic* unhide_atomic(RpAtomic* atomic) {
  atomic->object.object.flags = rpATOMICRENDER;
  return atomic;
}
void hide_sobj(rvsobj* sobj) { hide_atomic(sobj->atomic); }
void unhide_sobj(rvsobj* sobj) { unhide_atomic(sobj->atomic); }
bool is_sobj_hidden(const rvsobj* sobj) {
  return !(sobj->atomic->object.object.flags & rpATOMICRENDER);
}

RwObject* rwobject_hide_my_object(RwObject* object, void*) {
  if (object->type == rpATOMIC) hide_atomic(reinterpret_cast<RpAtomic*>(object));
  return object;
}
RwObject* rwobject_unhide_my_object(RwObject* object, void*) {
  if (object->type == rpATOMIC) unhide_atomic(reinterpret_cast<RpAtomic*>(object));
  return object;
}
// Covers the frame's own objects and then the whole subtree below it. The frame is returned
// because a null would stop the walk over its siblings.
RwFrame* rwframe_hide_objects_and_children(RwFrame* frame, void* data) {
  RwFrameForAllObjects(frame, rwobject_hide_my_object, data);
  RwFrameForAllChildren(frame, rwframe_hide_objects_and_children, data);
  return frame;
}
RwFrame* rwframe_unhide_objects_and_children(RwFrame* frame, void* data) {
  RwFrameForAllObjects(frame, rwobject_unhide_my_object, data);
  RwFrameForAllChildren(frame, rwframe_unhide_objects_and_children, data);
  return frame;
}

// Starts with the sub-object's own atomic and goes on with the child frames, so other atomics on
// the same frame keep their state.
void hide_sobj_and_children(rvsobj* sobj) {
  hide_atomic(sobj->atomic);
  if (RwFrame* frame = RpAtomicGetFrame(sobj->atomic))
    RwFrameForAllChildren(frame, rwframe_hide_objects_and_children, nullptr);
}
void unhide_sobj_and_children(rvsobj* sobj) {
  unhide_atomic(sobj->atomic);
  if (RwFrame* frame = RpAtomicGetFrame(sobj->atomic))
    RwFrameForAllChildren(frame, rwframe_unhide_objects_and_children, nullptr);
}

rvsobj* hide_sobj_by_sobj_id(rvobj* obj, u32 id) {
  rvsobj* s = obj_find_sobj_by_id(obj, id);
  if (s) hide_sobj(s);
  return s;
}
rvsobj* unhide_sobj_by_sobj_id(rvobj* obj, u32 id) {
  rvsobj* s = obj_find_sobj_by_id(obj, id);
  if (s) unhide_sobj(s);
  return s;
}

// Tests for a child frame only, which need not hold an atomic.
bool sobj_does_atomic_have_children(const rvsobj* sobj) {
  RwFrame* frame = RpAtomicGetFrame(sobj->atomic);
  return frame && frame->child;
}

namespace {

void set_true_clip(rvsobj* sobj, bool on) {
  if (on)
    sobj->render |= RVSOBJ_TRUE_CLIP;
  else
    sobj->render &= u8(~RVSOBJ_TRUE_CLIP);
}

// Atomics without a sub-object are passed over; none is made for them.
RwObject* rwobject_set_true_clip_flag(RwObject* object, void* on) {
  if (object->type == rpATOMIC)
    if (rvsobj* s = atomic_get_sobj(reinterpret_cast<RpAtomic*>(object)))
      set_true_clip(s, on != nullptr);
  return object;
}

RwFrame* rwframe_set_true_clip_flag_on_objects_and_children(RwFrame* frame, void* on) {
  RwFrameForAllObjects(frame, rwobject_set_true_clip_flag, on);
  RwFrameForAllChildren(frame, rwframe_set_true_clip_flag_on_objects_and_children, on);
  return frame;
}

}  // namespace

void set_true_clip_flag_on_sobj_and_children(rvsobj* sobj, bool on) {
  set_true_clip(sobj, on);
  // The walk carries the switch in its data pointer: non-null for on.
  void* flag = on ? sobj : nullptr;
  if (RwFrame* frame = RpAtomicGetFrame(sobj->atomic))
    RwFrameForAllChildren(frame, rwframe_set_true_clip_flag_on_objects_and_children, flag);
}

// Being translucent is recorded in the plug-in id, the record's id and its priority, and this
// keeps them in step. Going to the translucent priority sets the bit in both ids, and leaving it
// clears both.
void sobj_set_priority(rvsobj* sobj, s32 priority) {
  RvsobjData* data = atomic_rvsobj_data(sobj->atomic);
  rvsobj* own = atomic_get_sobj(sobj->atomic);
  if (priority == RVSOBJ_PRIORITY_TRANSLUCENT) {
    if (data) data->id |= RVSOBJ_TRANSLUCENT;
    if (own) {
      own->id |= RVSOBJ_TRANSLUCENT;
      own->priority = RVSOBJ_PRIORITY_TRANSLUCENT;
    }
    return;
  }
  // Read before the assignment overwrites it. A change between two other priorities leaves the id
  // bits alone.
  const bool was_translucent = sobj->priority == RVSOBJ_PRIORITY_TRANSLUCENT;
  sobj->priority = priority;
  if (!was_translucent) return;
  if (data) data->id &= ~RVSOBJ_TRANSLUCENT;
  if (own) {
    own->id &= ~RVSOBJ_TRANSLUCENT;
    // If own is sobj, its priority was replaced above and this does nothing; it matters only when
    // the atomic is linked to a different record.
    if (own->priority == RVSOBJ_PRIORITY_TRANSLUCENT) own->priority = RVSOBJ_PRIORITY_NORMAL;
  }
}

// Works without a sub-object as well: make_sobj copies the plug-in id, so a record made later
// starts out translucent.
RpAtomic* atomic_set_transl_flag(RpAtomic* atomic) {
  if (RvsobjData* data = atomic_rvsobj_data(atomic)) data->id |= RVSOBJ_TRANSLUCENT;
  if (rvsobj* own = atomic_get_sobj(atomic)) {
    own->id |= RVSOBJ_TRANSLUCENT;
    own->priority = RVSOBJ_PRIORITY_TRANSLUCENT;
  }
  return atomic;
}
void sobj_set_transl_flag(rvsobj* sobj) { atomic_set_transl_flag(sobj->atomic); }

void sobj_no_zwrite(rvsobj* sobj) { sobj->render |= RVSOBJ_NO_ZWRITE; }
// Source times one plus destination times zero: the drawn colour replaces what was there.
void sobj_disable_blending(rvsobj* sobj) { sobj->blend = RV_BLEND_ONE << 16 | RV_BLEND_ZERO; }
void sobj_set_alpha(rvsobj* sobj, u8 alpha) { set_atomic_material_alpha(sobj->atomic, alpha); }
// RenderWare ignores the material colour without this flag. It belongs to the geometry, so other
// atomics sharing that geometry are affected too.
void sobj_use_material_color(rvsobj* sobj) {
  if (RpGeometry* g = RpAtomicGetGeometry(sobj->atomic))
    g->flags |= rpGEOMETRYMODULATEMATERIALCOLOR;
}

// ---- Materials ----------------------------------------------------------------------------------

namespace {

// The first material of the atomic's geometry that satisfies fn, or null.
template <class F>
RpMaterial* find_material(const RpAtomic* atomic, F fn) {
  RpGeometry* g = atomic ? RpAtomicGetGeometry(atomic) : nullptr;
  if (!g) return nullptr;
  for (s32 i = 0; i < g->matList.numMaterials; ++i)
    if (RpMaterial* m = g->matList.materials[i]; fn(m)) return m;
  return nullptr;
}

// Only the bits in RVMATERIAL_ID_MASK count, and a material without plug-in data does not match.
auto material_has_id(u32 id) {
  return [id](const RpMaterial* m) {
    RvmaterialData* data = material_rvmaterial_data(m);
    return data && ((data->id ^ id) & RVMATERIAL_ID_MASK) == 0;
  };
}

// The predicate keeps the pointer and not the text, so name must stay valid while it is used. Case
// is ignored.
auto material_has_texture(const char* name) {
  return
      [name](const RpMaterial* m) { return m->texture && strcasecmp(m->texture->name, name) == 0; };
}

}  // namespace

RpMaterial* sobj_find_material_by_id(const rvsobj* sobj, u32 id) {
  return find_material(sobj->atomic, material_has_id(id));
}

// Searches through the sub-object list, so materials of atomics without a record are not found.
RpMaterial* obj_find_material_by_id(rvobj* obj, u32 id) {
  RpMaterial* found = nullptr;
  find_sobj(obj, [&](rvsobj* s) { return (found = sobj_find_material_by_id(s, id)) != nullptr; });
  return found;
}

RpMaterial* sobj_find_material_with_texture(const rvsobj* sobj, const char* name) {
  return find_material(sobj->atomic, material_has_texture(name));
}

// Walks the atomics of clump 0 directly, so it needs no sub-objects, but it does not look at clump
// 1.
RpMaterial* obj_find_material_with_texture(const rvobj* obj, const char* name) {
  struct search {
    const char* name;
    RpMaterial* found;
  } s = {name, nullptr};
  if (RpClump* clump = obj->clump[0])
    RpClumpForAllAtomics(
        clump,
        [](RpAtomic* a, void* data) -> RpAtomic* {
          auto* s = static_cast<search*>(data);
          s->found = find_material(a, material_has_texture(s->name));
          // Null ends RenderWare's walk at the first hit, which also keeps a later atomic from
          // overwriting it.
          return s->found ? nullptr : a;
        },
        &s);
  return s.found;
}

// Only the pointer changes and neither texture's reference count is touched, so the caller must
// keep the new texture alive and still answers for the old one.
void sobj_swap_material_texture(rvsobj* sobj, u32 material_id, RwTexture* texture) {
  if (RpMaterial* m = sobj_find_material_by_id(sobj, material_id)) m->texture = texture;
}

void material_set_zbias(RpMaterial* material, f32 zbias) {
  if (RvmaterialData* data = material_rvmaterial_data(material)) data->zbias = zbias;
  if (SpecularMaterialData* specular = material_specular_data(material)) specular->zbias = zbias;
}

void material_set_reflection_texture(RpMaterial* material, RwTexture* texture) {
  if (SpecularMaterialData* specular = material_specular_data(material))
    specular->reflection = texture;
}

// A second call returns early, so the stored texture is not overwritten by the null left in
// reflection. material_restore_reflection_texture undoes this and leaves the current texture alone
// if nothing was stored.
void material_cache_reflection_texture(RpMaterial* material) {
  SpecularMaterialData* specular = material_specular_data(material);
  if (!specular || specular->cachedReflection) return;
  specular->cachedReflection = specular->reflection;
  specular->reflection = nullptr;
}

void material_restore_reflection_texture(RpMaterial* material) {
  SpecularMaterialData* specular = material_specular_data(material);
  if (!specular || !specular->cachedReflection) return;
  specular->reflection = specular->cachedReflection;
  specular->cachedReflection = nullptr;
}

// Alpha gets the value as well, so 0 means both black and fully transparent.
void obj_set_material_fade(rvobj* obj, u32 material_id, u8 value) {
  if (RpMaterial* m = obj_find_material_by_id(obj, material_id))
    m->color = {value, value, value, value};
}

// Without the modulate flag the new alpha would have no effect on drawing. The materials belong to
// the geometry, so atomics that share it change along.
RpAtomic* set_atomic_material_alpha(RpAtomic* atomic, u8 alpha) {
  RpGeometry* g = RpAtomicGetGeometry(atomic);
  if (!g) return atomic;
  g->flags |= rpGEOMETRYMODULATEMATERIALCOLOR;
  for (s32 i = 0; i < g->matList.numMaterials; ++i) g->matList.materials[i]->color.alpha = alpha;
  return atomic;
}

// Scales the present value instead of setting it, so calls add up: 128 leaves about 0.50 of the
// specular, a second 128 about 0.25. After 0 it cannot be brought back this way.
RpAtomic* set_atomic_material_specular(RpAtomic* atomic, s32 value) {
  RpGeometry* g = RpAtomicGetGeometry(atomic);
  if (!g) return atomic;
  const f32 factor = f32(value) / 255.0f;
  for (s32 i = 0; i < g->matList.numMaterials; ++i)
    g->matList.materials[i]->surfaceProps.specular *= factor;
  return atomic;
}

RpAtomic* force_atomic_material_alpha(RpAtomic* atomic, u8 alpha) {
  if (RpGeometry* g = RpAtomicGetGeometry(atomic)) g->flags |= rpGEOMETRYMODULATEMATERIALCOLOR;
  return set_atomic_material_alpha(atomic, alpha);
}

void obj_for_all_atomics_set_material_alpha(rvobj* obj, u8 alpha) {
  // The alpha travels in the walk's data pointer.
  void* data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(alpha));
  for (s32 i = 0; i < obj->clump_count && i < 2; ++i)
    if (RpClump* clump = obj->clump[i])
      RpClumpForAllAtomics(
          clump,
          [](RpAtomic* a, void* d) {
            return force_atomic_material_alpha(a, u8(reinterpret_cast<std::uintptr_t>(d)));
          },
          data);
}

// ---- The material fade process ------------------------------------------------------------------

namespace {

struct fade_data {
  rvhdr hdr;
  item obj;
  // A plain pointer without a reference of its own; p_fade_material checks that the object still
  // lives before using it.
  RpMaterial* material;
  f32 step;     // colour units per tick
  s32 ticks;    // left
  f32 carried;  // the fraction of a unit not yet applied
};

// Adding in s32 avoids wrapping: 250 + 10 ends at 255 and not at 4.
u8 add_clamped(u8 channel, s32 n) { return u8(std::clamp(s32(channel) + n, 0, 255)); }

}  // namespace

// Returns null if the sub-object, the material or the process is not to be had. The colour stays
// as it is until the process first runs; a negative step darkens.
rvproc* fade_material(rvobj* obj, u32 sobj_id, u32 material_id, f32 step, s32 ticks) {
  rvsobj* s = obj_find_sobj_by_id(obj, sobj_id);
  RpMaterial* m = s ? sobj_find_material_by_id(s, material_id) : nullptr;
  if (!m) return nullptr;
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_nostack(PID_FADE_MATERIAL, 32, p_fade_material,
                                             sizeof(fade_data), &data);
  if (!p) return nullptr;
  auto* d = reinterpret_cast<fade_data*>(data);
  item_set(&d->obj, as_rvhdr(obj));
  d->material = m;
  d->step = step;
  d->ticks = ticks;
  d->carried = 0.0f;
  return p;
}

f32 p_fade_material() {
  if (aproc->pid != PID_FADE_MATERIAL || !apdata) return -1.0f;
  auto* d = reinterpret_cast<fade_data*>(apdata);
  rvhdr* obj = item_check(&d->obj);
  if (!obj) return -1.0f;
  // Colours are whole numbers, so fractions are saved up. With a step of -0.4 the first two ticks
  // change nothing, and the third reaches -1.2, applies -1 and keeps -0.2.
  d->carried += d->step;
  // Toward zero; a step beyond a whole colour range saturates the colour anyway.
  const s32 n = s32(std::clamp(d->carried, -256.0f, 256.0f));
  d->carried -= f32(n);
  RwRGBA& c = d->material->color;
  c = {add_clamped(c.red, n), add_clamped(c.green, n), add_clamped(c.blue, n),
       add_clamped(c.alpha, n)};
  // Black ends the fade early, whatever alpha is, and hides the whole object, not just the
  // sub-object that was faded.
  if (c.red == 0 && c.green == 0 && c.blue == 0) {
    hide_obj(as_rvobj(obj));
    return -1.0f;
  }
  // Counted down after the colour change, so a count of 1 or less still applies one step.
  return --d->ticks <= 0 ? -1.0f : 1.0f;
}
