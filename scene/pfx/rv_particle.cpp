// rv_particle.cpp -- effect objects and clones: creation and layout, bindings, the effect
// process's hooks, the render lists and the drawing from the render sort tree.

#include "scene/pfx/rv_particle.h"

#include <cmath>
#include <cstring>

#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_services.h"
#include "particles/render/pfx_render.h"
#include "scene/display/display.h"
#include "scene/render/render.h"

// Takes a particle effect from creation to drawing. Creation lays out one block for bindings and
// effect data, opens and closes a first frame, and links the finished object into the render list.
// When the effect has a process, its wake hook fills the shared apfx globals and opens the
// particle frame, and its sleep hook closes the frame and clears them. Once a frame the two lists
// are walked into the sort tree, whose drawing calls come back to render_pfx and render_pfx_clone.
// Both draw from the effect's current frame slot, after writing a bound render matrix into it. The
// renderer reaches this code through the entries that rvpfx_install fills, so that has to run
// first.
rvlist pfx_render_list;
rvlist pfx_clone_render_list;
pfx* apfx;
rvobj* apfx_emitter_obj;
rvsobj* apfx_emitter_sobj;
rvobj* apfx_render_obj;
rvsobj* apfx_render_sobj;
RVMATRIX inverse_camera_matrix;
SERVICE_TABLE_DEFINE(rvpfx_services, RVPFX_SERVICES, scene_pfx);

const rv_vtbl vtbl_pfx = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial, vdestroy_pfx};
const rv_vtbl vtbl_pfx_clone = {not_rvproc, not_rvpdata, not_rvsobj, not_rvmaterial,
                                vdestroy_pfx_clone};

namespace {

// Blocks of destroyed effects wait this many frames: the graphics processor may still read
// their frame tables.
constexpr s32 kFreeDelay = 3;

// The set-up function's emitter, before the effect has its block. Static: the effect record's
// emitter field holds a 32-bit address.
pfx_emitter_rec setup_emitter;

rvobj* object_of(rvhdr* h) { return h && h->vtbl.get() == &vtbl_rvobj ? as_rvobj(h) : nullptr; }
// Asks through the type's own table, where object_of compares against one table address. Both
// accept null, so the result of item_check can be passed straight in.
rvsobj* sobj_of(rvhdr* h) { return h ? as_rvsobj(h->vtbl->rvsobj_query(h)) : nullptr; }

// Bindings keep this pointer rather than a copy of the matrix, so it is good only as long as the
// frame it came from.
RVMATRIX* frame_world(RwFrame* frame) { return frame ? rv_matrix(RwFrameGetLTM(frame)) : nullptr; }

// The matrix an object, bone or sub-object binding follows.
RVMATRIX* bone_matrix(rvobj* obj, s32 bone) {
  // The matrix is calculated now so that the binding is right at once, and the flag asks for it to
  // be kept up to date later. Without the flag the stored pointer would go on showing this
  // moment's pose.
  if (rvbone* b = obj_bone(obj, bone)) {
    calc_bone_world_mat(obj, bone);
    obj_set_bone_calc_world_mat_flag(obj, bone);
    return &b->world;
  }
  return rvobj_get_matrix(obj);
}

// The transform of the effect's current frame slot.
RVMATRIX& slot_transform(pfx_effect& e) { return e.frame_slots[e.slot].transform; }

// A matrix with the fourth column (0, 0, 0, 1), as the graphics layer reads the renderer's.
void copy_affine(RVMATRIX* d, const RVMATRIX* s) {
  *d = *s;
  // These words lie where the fourth column is read, so flag bits copied from the source would be
  // taken for a number.
  d->flags = 0;
  d->pad1 = 0;
  d->pad2 = 0;
  const f32 one = 1.0f;
  // Copies the bits of 1.0f (0x3F800000); assigning to an integer field would convert the value
  // and store 1 instead.
  std::memcpy(&d->pad3, &one, sizeof one);
}

// The common range check of the emitter bindings. With an emitter count of 1 only n = 0 passes; an
// effect without a binding array gives null for any n.
pfx_binding* binding(pfx* p, s32 n) {
  if (!p || !p->bindings || n < 0 || n >= p->effect.emitter_count) return nullptr;
  return &p->bindings.get()[n];
}

// Binds emitter n to an object and a matrix that belongs to it.
void bind_emitter(pfx* p, s32 n, rvhdr* obj, bool owned, RVMATRIX* matrix) {
  pfx_binding* b = binding(p, n);
  if (!b || !obj) return;
  item_set(&b->obj, obj);
  // Assigned whole, so the ownership bit describes the object now in the item and not an earlier
  // one.
  b->flags = owned ? PFX_BINDING_OWNS : 0;
  pfx_get_emitter(&p->effect, n)->transform = matrix;
}

void bind_render(pfx* p, rvhdr* obj, bool owned, RVMATRIX* matrix) {
  if (!p || !obj) return;
  item_set(&p->render_obj, obj);
  if (owned)
    p->flags |= PFX_OBJ_OWNS_RENDER;
  else
    p->flags &= ~PFX_OBJ_OWNS_RENDER;
  // The matrix has no effect by itself: render_pfx calls pre_render, and that copies render_matrix
  // into the frame slot. The two fields have to be set together.
  p->render_matrix = matrix;
  p->pre_render = apfx_set_transform_matrix;
}

// Sets one of the globals pairs from a bound object.
void set_bound(item* it, rvobj** obj, rvsobj** sobj) {
  // Both globals are written even when the object is dead or of another type, so no pointer from
  // an earlier binding is left in them.
  rvhdr* h = item_check(it);
  *obj = object_of(h);
  *sobj = sobj_of(h);
}

void clear_bound_globals() {
  apfx_emitter_obj = nullptr;
  apfx_emitter_sobj = nullptr;
  apfx_render_obj = nullptr;
  apfx_render_sobj = nullptr;
}

// The effect's block: the bindings from its first 16-byte boundary, the effect after them.
bool lay_out(pfx* p, const pfx_build_info* build) {
  pfx_effect& e = p->effect;
  pfx_size_record size = {};
  pfx_estimate_size(&e, &size, build);
  if (size.total <= 0) return false;  // no particles, or counts the block cannot hold
  // Rounds up to 16 so that the effect data after the bindings stays aligned: one 12-byte binding
  // takes 16 bytes, four take 48, five (60 bytes) take 64. The sum is done in 64 bits so that a
  // large count cannot wrap before the size test below.
  const u64 binding_bytes = (u64(build->emitter_count) * sizeof(pfx_binding) + 15) & ~u64{15};
  // The extra 16 bytes pay for moving the start up to a boundary, which can skip as many as 15.
  const u64 bytes = binding_bytes + u64(size.total) + 16;
  if (bytes > UINT32_MAX) return false;
  u8* block = static_cast<u8*>(get_mem(u32(bytes)));
  if (!block) return false;
  std::memset(block, 0, bytes);
  // Keeps the address as allocated, since that is the one to free; a block at 0x1008 has its data
  // start at 0x1010. Storing it here also lets vdestroy_pfx release the block if a later creation
  // step fails.
  p->memory = block;
  u8* start = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(block) + 15) & ~uintptr_t{15});
  if (build->emitter_count) p->bindings = reinterpret_cast<pfx_binding*>(start);
  pfx_set_memory(&e, start + binding_bytes, &size);
  // kill_plane is still PFX_NO_KILL_PLANE here unless the set-up function changed it.
  if (e.parametric) e.parametric->lowest_height = e.kill_plane;
  return true;
}

// One empty frame, so that the first run finds its streams; false without stream memory.
bool first_frame(pfx* p, const pfx_build_info* build) {
  pfx_effect& e = p->effect;
  // A true result means that the frame could not be opened. pfx_frame_end is called on that path
  // too, as in pfx_pre_wake.
  if (pfx_frame_begin(&e)) {
    pfx_frame_end(&e);
    return false;
  }
  pfx_frame_end(&e);
  if (e.behavior_count) {
    pfx_behaviors_frame_begin(&e);
    pfx_behaviors_frame_end(&e);
  }
  if (build->name && e.name) std::strcpy(e.name, build->name);
  return true;
}

// Step 4 of drawing: the camera's matrix orients the quads, then the particles are drawn.
void draw_visible(pfx_effect& e) {
  if (!(e.state & PFX_STATE_VISIBLE)) return;
  // Uses the matrix that insert_PFXlist_in_transl_tree stored, so the insertion must come before
  // the drawing in a frame.
  copy_affine(&e.transform, &inverse_camera_matrix);
  pfx_count_add(&e);
  pfx_set_renderstate(&e);
  particle_render(&e);
  pfx_reset_renderstate(&e);
  pfxmetrics_event(e.metrics, PFX_METRICS_DRAWN);
}

void pfxmetrics_start_timer(s32 n) { SERVICE(rvpfx_services, start_usec_timer)(n + 5); }
// The service counts in 64 bits and the metrics take 32, so a span over about 71 minutes would
// wrap.
u32 pfxmetrics_stop_timer(s32 n) { return u32(SERVICE(rvpfx_services, stop_usec_timer)(n + 5)); }

// Shared by the calls of pfx_create_raw_userdata, which rewrite only the emitter count and the
// options.
pfx_build_info empty_build_info;

}  // namespace

// ---- Creation and destruction -------------------------------------------------------------------

rvproc* new_pfx_create_raw_userdata(const pfx_build_info* build, u32 user_size, s32 max_particles,
                                    u32 render_mask, u32 property_mask, pfx_setup_fn* setup,
                                    s32 pid, rvproc_entry* entry, pfx** out) {
  *out = nullptr;
  // The record and the user data are requested as one 32-bit size; without this test a huge
  // user_size would wrap to a small allocation.
  if (user_size > UINT32_MAX - sizeof(pfx)) return nullptr;
  pfx* p = as_pfx(get_rvhdr(&vtbl_pfx, u32(sizeof(pfx) + user_size)));
  if (!p) return nullptr;
  // Starts behind the header, which get_rvhdr has already filled in. The caller's user data lies
  // past the cleared range, so it is not zeroed here.
  std::memset(reinterpret_cast<u8*>(p) + sizeof(rvhdr), 0, sizeof(pfx) - sizeof(rvhdr));
  p->render_priority = PFX_RENDER_PRIORITY;
  pfx_effect& e = p->effect;
  pfxvm_init(&e);
  e.max_particles = max_particles;
  e.render_mask = render_mask;
  e.property_mask = property_mask;
  e.kill_plane = PFX_NO_KILL_PLANE;

  if (setup) {
    // One scratch record serves all creations, so a set-up function must not itself create an
    // effect that has a set-up function: that would wipe the emitter it is filling.
    std::memset(&setup_emitter, 0, sizeof setup_emitter);
    e.emitter_count = 1;
    e.emitters = &setup_emitter;
    setup(&e);
    // The masks have to be final before the renderer check and the size estimate below, because
    // the fields in use decide both.
    pfx_field_masks masks = {e.render_mask, e.property_mask};
    pfx_emitter_scan_for_fields(&setup_emitter, &masks);
    e.render_mask = masks.render;
    e.property_mask = masks.property;
  }

  // The cheap renderer check comes first, so an unsupported mask allocates no block. On any
  // failure the destructor cleans up whatever was made, and *out is still null.
  if (!pfx_native_is_supported_type(e.render_mask) || !lay_out(p, build) ||
      !first_frame(p, build)) {
    rvhdr_destroy(&p->hdr);
    return nullptr;
  }
  if (setup && e.emitter_count > 0) {
    pfx_emitter_rec* emitter = pfx_get_emitter(&e, 0);
    // The laid-out emitter already has its own transform pointer; copying the scratch record over
    // it would lose that, so it is saved and put back.
    const addr32<RVMATRIX> transform = emitter->transform;
    *emitter = setup_emitter;
    emitter->transform = transform;
  }

  rvproc* process = nullptr;
  if (entry) {
    const u32 flags = RVPROC_DIES_WITH_DATA;
    process = create_rvproc(PRIORITY_PFX, get_rvproc_nostack(&flags), pid, entry, &p->hdr);
    if (!process) return nullptr;  // the effect went with it
    process->wake_hook = pfx_pre_wake;
    process->sleep_hook = pfx_post_sleep;
    item_set(&p->process, &process->hdr);
  }
  // Linked in last, so the list walk does not meet a half-built effect.
  rv_insert(&p->hdr, &pfx_render_list);
  *out = p;
  // Null is also the result of a successful creation without an entry function, so callers must
  // test *out to tell success from failure.
  return process;
}

rvproc* pfx_create_raw_userdata(u32 user_size, u8 options, s32 max_particles, u32 render_mask,
                                u32 property_mask, pfx_setup_fn* setup, s32 pid,
                                rvproc_entry* entry, pfx** out) {
  empty_build_info.emitter_count = 1;
  empty_build_info.options = options;
  return new_pfx_create_raw_userdata(&empty_build_info, user_size, max_particles, render_mask,
                                     property_mask, setup, pid, entry, out);
}

void vdestroy_pfx(rvhdr* object) {
  pfx* p = as_pfx(object);
  // Destroying the process or a bound object can lead back here; the flag makes a second call
  // return before anything is released twice.
  if (p->flags & PFX_OBJ_DESTROYING) return;
  // Clones compare this number with the stamp they took, so from here on they see their source as
  // gone.
  p->hdr.instance = 0;
  p->flags |= PFX_OBJ_DESTROYING;
  if (p->flags & PFX_OBJ_OWNS_RENDER) item_destroy(&p->render_obj);
  // The bindings lie inside the block, so the owned objects have to be dealt with before it is
  // handed over for freeing.
  for (s32 n = 0; p->bindings && n < p->effect.emitter_count; n++) {
    pfx_binding& b = p->bindings.get()[n];
    if (b.flags & PFX_BINDING_OWNS) item_destroy(&b.obj);
  }
  if (p->memory) free_mem_delayed(p->memory, kFreeDelay);
  // pfx_post_sleep tests apfx, so an effect destroyed during its own turn is not closed through a
  // dead pointer.
  if (apfx == p) apfx = nullptr;
  rvhdr_memfree(&p->hdr);
}

pfx_clone* pfx_create_clone(pfx* source) {
  if (!source) return nullptr;
  auto* c = reinterpret_cast<pfx_clone*>(get_rvhdr(&vtbl_pfx_clone, sizeof(pfx_clone)));
  if (!c) return nullptr;
  std::memset(reinterpret_cast<u8*>(c) + sizeof(rvhdr), 0, sizeof(pfx_clone) - sizeof(rvhdr));
  c->source = source;
  // The clone does not own its source. The pointer alone cannot show that the source has died, so
  // the stamp is kept to compare at each insertion.
  c->source_stamp = source->hdr.instance;
  c->render_priority = PFX_RENDER_PRIORITY;
  if (!rv_insert(&c->hdr, &pfx_clone_render_list)) {
    rvhdr_destroy(&c->hdr);
    return nullptr;
  }
  return c;
}

void vdestroy_pfx_clone(rvhdr* object) {
  auto* c = reinterpret_cast<pfx_clone*>(object);
  if (c->flags & PFX_CLONE_DESTROYING) return;
  c->hdr.instance = 0;
  c->flags |= PFX_CLONE_DESTROYING;
  if (c->flags & PFX_CLONE_OWNS_FIRST) item_destroy(&c->first_obj);
  if (c->flags & PFX_CLONE_OWNS_SECOND) item_destroy(&c->second_obj);
  rvhdr_memfree(&c->hdr);
}

// ---- Bindings -----------------------------------------------------------------------------------

void pfx_bind_emitter_num_to_obj_bone(pfx* p, rvobj* obj, s32 bone, s32 n) {
  // Tested before the call because bone_matrix runs first, as an argument, and changes the bone's
  // state; a bad emitter number must not cause that.
  if (binding(p, n) && obj) bind_emitter(p, n, &obj->hdr, false, bone_matrix(obj, bone));
}

void pfx_bind_emitter_to_obj_bone(pfx* p, rvobj* obj, s32 bone) {
  pfx_bind_emitter_num_to_obj_bone(p, obj, bone, 0);
}

void pfx_bind_render_to_obj_bone(pfx* p, rvobj* obj, s32 bone) {
  if (p && obj) bind_render(p, &obj->hdr, false, bone_matrix(obj, bone));
}

void pfx_bind_emitter_num_to_sobj(pfx* p, rvsobj* sobj, bool owned, s32 n) {
  if (binding(p, n) && sobj) bind_emitter(p, n, &sobj->hdr, owned, frame_world(sobj->frame));
}

void pfx_bind_emitter_to_sobj(pfx* p, rvsobj* sobj, bool owned) {
  pfx_bind_emitter_num_to_sobj(p, sobj, owned, 0);
}

void pfx_bind_render_to_sobj(pfx* p, rvsobj* sobj, bool owned) {
  // A sub-object without a frame gives a null matrix. It is still bound, but
  // apfx_set_transform_matrix then leaves the frame slot alone.
  if (p && sobj) bind_render(p, &sobj->hdr, owned, frame_world(sobj->frame));
}

void pfx_bind_emitter_num_to_obj(pfx* p, rvobj* obj, bool owned, s32 n) {
  if (binding(p, n) && obj) bind_emitter(p, n, &obj->hdr, owned, rvobj_get_matrix(obj));
}

void pfx_bind_emitter_to_obj(pfx* p, rvobj* obj, bool owned) {
  pfx_bind_emitter_num_to_obj(p, obj, owned, 0);
}

void pfx_bind_render_to_obj(pfx* p, rvobj* obj, bool owned) {
  if (p && obj) bind_render(p, &obj->hdr, owned, rvobj_get_matrix(obj));
}

rvobj* pfx_bind_emitter_num_to_new_obj(pfx* p, s32 object_id, s32 n) {
  pfx_binding* b = binding(p, n);
  if (!b) return nullptr;
  // Only an owned, live object is reused; a borrowed one is replaced. If the owned object is a
  // sub-object, the result is null and the binding stays as it is.
  if (b->flags & PFX_BINDING_OWNS)
    if (rvhdr* live = item_check(&b->obj)) return object_of(live);
  rvobj* obj = get_rvobj_frame(object_id, nullptr);
  if (!obj) return nullptr;
  insert_particle_rvobj(obj);
  bind_emitter(p, n, &obj->hdr, true, rvobj_get_matrix(obj));
  return obj;
}

rvobj* pfx_bind_to_new_obj(pfx* p, s32 object_id) {
  return pfx_bind_emitter_num_to_new_obj(p, object_id, 0);
}

rvobj* pfx_clone_bind_render_to_new_obj(pfx_clone* clone, s32 object_id) {
  if (!clone) return nullptr;
  rvobj* obj = get_rvobj_frame(object_id, nullptr);
  if (!obj) return nullptr;
  insert_particle_rvobj(obj);
  item_set(&clone->first_obj, &obj->hdr);
  clone->flags |= PFX_CLONE_OWNS_FIRST;
  // render_pfx_clone draws nothing while this is null, so this line is what makes the clone
  // visible.
  clone->matrix = rvobj_get_matrix(obj);
  return obj;
}

// ---- Queries and small operations ---------------------------------------------------------------

rvhdr* pfx_get_emitter_obj(pfx* p, s32 n) {
  pfx_binding* b = binding(p, n);
  return b ? item_check(&b->obj) : nullptr;
}

void rvpfx_get_origin(pfx* p, RVVECTOR* out) {
  // Reads the object's frame and not the emitter's transform, so an emitter bound to a bone still
  // reports the position of the whole object.
  if (rvhdr* h = pfx_get_emitter_obj(p, 0)) {
    RwFrame* frame = nullptr;
    if (rvobj* obj = object_of(h))
      frame = obj->frame;
    else if (rvsobj* sobj = sobj_of(h))
      frame = sobj->frame;
    if (RVMATRIX* m = frame_world(frame)) *out = m->pos;
    return;
  }
  *out = slot_transform(p->effect).pos;
}

void hide_pfx(pfx* p, bool on) {
  if (on)
    p->effect.state |= PFX_STATE_HIDDEN;
  else
    p->effect.state &= ~PFX_STATE_HIDDEN;
}

void set_pfx_texture(pfx_effect* effect, sec_slot_handle slot, artid id) {
  if (RwTexture* texture = load_tga(slot, id)) pfx_set_texture(effect, texture);
}

// ---- The frame ----------------------------------------------------------------------------------

void rvpfx_camera_begin() {
  pfxsystem_set_frame_info(0, 0, &camera_facing_matrix_ay, Camera);
  pfx_count_begin();
}

void rvpfx_camera_end() { pfx_count_end(); }

void rvpfx_set_environment() {
  pfxsystem_set_global(PFX_ENVIRONMENT, SERVICE(rvpfx_services, floor_height));
}

s32 rvpfx_init() {
  const metrics_interface timers = {
      nullptr, nullptr, nullptr, nullptr, pfxmetrics_start_timer, pfxmetrics_stop_timer};
  pfxmetrics_set_interface(&timers);
  return 1;
}

void pfx_start_batch() {}
void pfx_end_batch() {}

void insert_PFXlist_in_transl_tree() {
  // Without a camera or a camera frame the matrix keeps its last value.
  if (Camera)
    if (RVMATRIX* m = frame_world(RwCameraGetFrame(Camera))) inverse_camera_matrix = *m;
  for (rvptr* n = first_rvptr(&pfx_render_list); n; n = next_rvptr(n))
    InsertPFXInTranslTree(as_pfx(n->target));
  // A clone whose source is gone is destroyed on the way: its node goes stale, and the walk
  // drops it.
  for (rvptr* n = first_rvptr(&pfx_clone_render_list); n; n = next_rvptr(n))
    InsertPFXCloneInTranslTree(reinterpret_cast<pfx_clone*>(n->target.get()));
}

void InsertPFXInTranslTree(pfx* p) {
  // The active flag is not looked at here but in render_pfx, so an inactive effect with live
  // particles still takes a place in the tree.
  if (!p || (p->flags & PFX_OBJ_NOT_SORTED) || p->effect.live_particles <= 0) return;
  RVVECTOR origin;
  rvpfx_get_origin(p, &origin);
  transl_tree_insert(p, TRANSL_NODE_PFX, p->render_priority,
                     transl_depth_key(&origin, p->depth_offset));
}

void InsertPFXCloneInTranslTree(pfx_clone* clone) {
  if (!clone) return;
  pfx* source = clone->source;
  // The source's record may have been destroyed or reused for another object, so both the stamp
  // and the type must match before any of its effect data is read.
  if (rv_read_instance(&source->hdr) != clone->source_stamp || !is_pfx(&source->hdr)) {
    rvhdr_destroy(&clone->hdr);
    return;
  }
  if (source->effect.live_particles <= 0) return;
  transl_tree_insert(clone, TRANSL_NODE_PFX_CLONE, clone->render_priority,
                     transl_depth_key(&slot_transform(source->effect).pos, clone->depth_offset));
}

void render_pfx(pfx* p) {
  if (rvhdr* h = pfx_get_emitter_obj(p, 0)) {
    if (rvobj* obj = object_of(h)) {
      if (obj->ground_pass & RVOBJ_SEVERED_LIMB) {
        // A severed limb's effect goes with its body.
        rvobj* body = object_of(item_check(&obj->source));
        if (!body || (body->frame_flags & RVOBJ_HIDDEN)) return;
      } else if (obj->frame_flags & RVOBJ_HIDDEN) {
        return;
      }
    } else if (rvsobj* sobj = sobj_of(h)) {
      if (is_sobj_hidden(sobj)) return;
    }
  }
  // Creation leaves this flag clear, so a new effect is not drawn until it is set.
  if (!(p->flags & PFX_OBJ_ACTIVE)) return;
  if (pfx_pre_render_fn* pre = p->pre_render) {
    // The pre-render function takes no argument and finds its effect through apfx. Because apfx is
    // null afterwards, drawing must not happen inside an effect process's turn: pfx_post_sleep
    // would then skip closing the frame.
    apfx = p;
    pre();
    apfx = nullptr;
  }
  draw_visible(p->effect);
}

void render_pfx_clone(pfx_clone* clone) {
  if (!clone->matrix) return;
  // Relies on the stamp test made when the clone was inserted, so the source has to stay alive
  // between insertion and drawing.
  pfx_effect& e = clone->source->effect;
  RVMATRIX& slot = slot_transform(e);
  // The source's own slot is borrowed for the draw. Without putting it back, the source and its
  // other clones would be drawn or sorted at this clone's place.
  const RVMATRIX saved = slot;
  copy_affine(&slot, clone->matrix);
  draw_visible(e);
  slot = saved;
}

void apfx_set_transform_matrix() {
  // Unlike the clone's drawing, this does not restore the slot; the render matrix stays in it.
  if (apfx && apfx->render_matrix) copy_affine(&slot_transform(apfx->effect), apfx->render_matrix);
}

void pfx_pre_wake(rvproc* process) {
  apfx = as_pfx(pdata_of_proc(process));
  if (!apfx) return;
  apfx_render_obj = nullptr;
  apfx_render_sobj = nullptr;
  // A non-null object field means that something was bound once. That separates an effect that
  // never had a render object, which runs on, from one whose object has died.
  if (apfx->render_obj.object) {
    if (!item_check(&apfx->render_obj)) {
      // The thing the effect is drawn in is gone: the process ends, and the effect with it.
      apfx = nullptr;
      rvhdr_destroy(&process->hdr);
      return;
    }
    set_bound(&apfx->render_obj, &apfx_render_obj, &apfx_render_sobj);
  }
  // With no live object on emitter 0 the emitter globals are left alone; the last pfx_post_sleep
  // set them to null.
  if (pfx_get_emitter_obj(apfx, 0))
    set_bound(&apfx->bindings.get()[0].obj, &apfx_emitter_obj, &apfx_emitter_sobj);
  pfx_effect& e = apfx->effect;
  // The effect cannot run without its frame, so effect and process are both destroyed. apfx and
  // apdata are cleared because they would point at the freed record.
  if (pfx_frame_begin(&e)) {
    pfx_frame_end(&e);
    rvhdr_destroy(&apfx->hdr);
    rvhdr_destroy(&process->hdr);
    apfx = nullptr;
    apdata = nullptr;
    return;
  }
  if (e.behavior_count) pfx_behaviors_frame_begin(&e);
  apfx->last_run_tick = rv_exec_tick();
}

void pfx_post_sleep(rvproc* process) {
  // The effect may have been destroyed during the turn; then the process has no data left.
  if (apfx && as_pfx(pdata_of_proc(process)) == apfx) {
    pfx_effect& e = apfx->effect;
    // Closes in the reverse order of pfx_pre_wake: behaviors first, then the frame that they run
    // inside.
    if (e.behavior_count) pfx_behaviors_frame_end(&e);
    pfx_frame_end(&e);
    pfx_frame_end_check(&e);
    pfxmetrics_event(e.metrics, PFX_METRICS_FRAME_END);
    // Only whole ticks count: a sleep of 2.75 adds 2 to ticks_slept and, at a game speed of 0.5,
    // 1.0 to time_slept.
    const f32 slept = std::trunc(process->sleep);
    apfx->ticks_slept += slept;
    apfx->time_slept += rv_game_speed() * slept;
  }
  apfx = nullptr;
  clear_bound_globals();
}

void init_pfx_render_lists() {
  pfx_render_list = nullptr;
  pfx_clone_render_list = nullptr;
}

void rvpfx_install() {
  rvobj_services.init_effect_render_lists = init_pfx_render_lists;
  render_services.pfxsystem_frame_begin = pfxsystem_frame_begin;
  render_services.pfxsystem_skip_render_frame = pfxsystem_skip_render_frame;
  render_services.rvpfx_camera_begin = rvpfx_camera_begin;
  render_services.rvpfx_camera_end = rvpfx_camera_end;
  render_services.insert_PFXlist_in_transl_tree = insert_PFXlist_in_transl_tree;
  // The sort tree stores untyped pointers. The casts hold because the insertion functions pass a
  // pfx with the effect node type and a pfx_clone with the clone type.
  render_services.render_pfx = [](void* p) { render_pfx(static_cast<pfx*>(p)); };
  render_services.render_pfx_clone = [](void* c) { render_pfx_clone(static_cast<pfx_clone*>(c)); };
  render_services.pfx_start_batch = pfx_start_batch;
  render_services.pfx_end_batch = pfx_end_batch;
}
