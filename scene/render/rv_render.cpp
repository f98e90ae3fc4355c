// rv_render.cpp -- the render sort tree: a red-black tree of at most 250 nodes keyed by priority
// and camera depth, filled each frame with the visible atomics of the foreground objects and the
// effects, then drawn in order with the lights of each atomic's object and effects in batches.

#include "kernel/file/rv_hwfile.h"
#include "platform/os.h"
#include "scene/light/light.h"
#include "scene/pipes/pipes.h"
#include "scene/render/render.h"

// Sorts one frame's atomics and effects into drawing order and draws them in a single walk.
// transl_tree_insert takes the next node of a fixed pool and links it by priority and depth;
// render_transl_atomics then walks the tree, sends atomics to render_rvatomic and effects to the
// particle services, and empties the tree. The pool, its counter and the root are shared globals,
// so filling must be finished before the walk starts. Nodes hold bare item pointers, so an item
// must stay alive until it has been drawn.
transl_sort_node transl_sort_nodes[TRANSL_SORT_NODE_COUNT];
s32 num_render_nodes = 0;
transl_sort_node* BTREE_ROOT = nullptr;
s32 in_batch = 0;
s32 transl_sort_drops = 0;

namespace {

// A missing child counts as black, so BTreeInsert can ask about an absent uncle.
bool is_red(const transl_sort_node* n) { return n && !(n->flags & TRANSL_NODE_BLACK); }
void paint_black(transl_sort_node* n) { n->flags |= TRANSL_NODE_BLACK; }
void paint_red(transl_sort_node* n) { n->flags &= u8(~TRANSL_NODE_BLACK); }

// Makes the node's `after` child take its place (a rotation towards `before`), or the reverse.
void rotate(transl_sort_node* n, bool towards_before) {
  transl_sort_node* up = towards_before ? n->after : n->before;
  // A reference to up's child slot, not a copy: once the old inner subtree has moved to n, writing
  // n through it fills that same slot.
  transl_sort_node*& inner = towards_before ? up->before : up->after;
  (towards_before ? n->after : n->before) = inner;
  if (inner) inner->parent = n;
  up->parent = n->parent;
  if (!n->parent)
    BTREE_ROOT = up;
  else if (n->parent->before == n)
    n->parent->before = up;
  else
    n->parent->after = up;
  inner = n;
  n->parent = up;
}

rvobj* atomic_object(RpAtomic* atomic) {
  RpClump* clump = RpAtomicGetClump(atomic);
  const RvobjData* d = clump ? RpClumpGetRvobjData(clump) : nullptr;
  return d ? d->object.get() : nullptr;
}

// Without Camera nothing counts as outside. A sphere that only crosses the edge of the view is
// still drawn.
bool outside_view(RpAtomic* atomic) {
  return Camera && RwCameraFrustumTestSphere(Camera, RpAtomicGetWorldBoundingSphere(atomic)) ==
                       rwSPHEREOUTSIDE;
}

// Draws the atomic through its render callback; during the warm-up with its render flag forced on
// for the call.
void draw_atomic(RpAtomic* atomic) {
  if (!f_render_all_atomics) {
    render_kit.atomic_render(atomic);
    return;
  }
  // The flags are put back after the call, so an atomic that was switched off is switched off
  // again after the warm-up.
  const u8 flags = RpAtomicGetFlags(atomic);
  RpAtomicSetFlags(atomic, u8(flags | rpATOMICRENDER));
  render_kit.atomic_render(atomic);
  RpAtomicSetFlags(atomic, flags);
}

void end_batch() {
  in_batch = 0;
  SERVICE(render_services, pfx_end_batch)();
  forget_pipeline_state();
}

// In-order walk. The balancing keeps 250 nodes at most 15 deep, which bounds the recursion.
void btree_render(transl_sort_node* n) {
  if (!n) return;
  btree_render(n->before);
  if (n->flags & (TRANSL_NODE_PFX | TRANSL_NODE_PFX_CLONE)) {
    if (!in_batch) {
      forget_pipeline_state();
      in_batch = 1;
      SERVICE(render_services, pfx_start_batch)();
    }
    if (n->flags & TRANSL_NODE_PFX)
      SERVICE(render_services, render_pfx)(n->item);
    else
      SERVICE(render_services, render_pfx_clone)(n->item);
  } else {
    // A batch stays open until an atomic follows, so neighbouring effects share one: effect,
    // effect, atomic, effect makes two batches.
    if (in_batch) end_batch();
    auto* atomic = static_cast<RpAtomic*>(n->item);
    obj_set_rw_lights(atomic_object(atomic));
    render_rvatomic(atomic);
  }
  btree_render(n->after);
}

}  // namespace

// The pool itself is not wiped; an insertion overwrites the links, flags, keys and item of the
// node it takes.
void init_rv_render() {
  num_render_nodes = 0;
  BTREE_ROOT = nullptr;
}

void BTreeInsert(transl_sort_node* node) {
  transl_sort_node* parent = nullptr;
  bool after = false;
  for (transl_sort_node* at = BTREE_ROOT; at;) {
    parent = at;
    // Lower priorities go first. Within one priority a key of 30 goes before a key of 10, and a
    // second 10 goes after the first because of the <=. Rotations do not change this order.
    after =
        node->priority > at->priority || (node->priority == at->priority && node->key <= at->key);
    at = after ? at->after : at->before;
  }
  node->parent = parent;
  node->after = node->before = nullptr;
  if (!parent)
    BTREE_ROOT = node;
  else
    (after ? parent->after : parent->before) = node;

  // A red node leaves the number of black nodes on every path unchanged, so the only rule it can
  // break is that a red node has no red parent.
  paint_red(node);
  transl_sort_node* n = node;
  while (n != BTREE_ROOT && is_red(n->parent)) {
    transl_sort_node* p = n->parent;
    transl_sort_node* g = p->parent;  // a red parent is never the root
    const bool p_before = g->before == p;
    transl_sort_node* uncle = p_before ? g->after : g->before;
    // Recolouring keeps the black counts equal but may leave g red under a red parent, so the
    // check resumes from g.
    if (is_red(uncle)) {
      paint_black(p);
      paint_black(uncle);
      paint_red(g);
      n = g;
      continue;
    }
    // The inner grandchild turns outward first, so that p ends between n and g.
    if (n == (p_before ? p->after : p->before)) {
      rotate(p, p_before);
      n = p;
      p = n->parent;
    }
    // p takes g's place as a black node over red n and red g, which ends the loop.
    paint_black(p);
    paint_red(g);
    rotate(g, !p_before);
  }
  // The root may have been painted red, either as a fresh node or as g. Blackening it adds one to
  // every path alike and keeps the loop's assumption that a red parent has a parent of its own.
  paint_black(BTREE_ROOT);
}

bool transl_tree_insert(void* item, u8 kind, s32 priority, f32 key) {
  // First come, first served: when the pool is full, a later item is refused whatever its
  // priority.
  if (num_render_nodes >= TRANSL_SORT_NODE_COUNT) {
    ++transl_sort_drops;
    return false;
  }
  transl_sort_node* node = &transl_sort_nodes[num_render_nodes++];
  node->flags = kind;
  node->priority = priority;
  node->key = key;
  node->item = item;
  BTreeInsert(node);
  return true;
}

f32 transl_depth_key(const RVVECTOR* p, f32 offset) {
  if (!camera_mat) return offset;
  RVVECTOR d;
  v3_sub_v3(&d, p, &camera_mat->pos);
  // With the camera at z = -50 looking along +z, a point at z = 10 with offset 2 gets 60 + 2 = 62.
  // A positive offset therefore draws the item earlier, as if it were farther away.
  return v3_dot_v3(&d, &camera_mat->at) + offset;
}

void render_fgnd_rvobjs() {
  apply_to_rvlist([](rvhdr* h) { render_rvobj(as_rvobj(h)); }, &fgnd_rvobj_list);
}

void render_rvobj(rvobj* obj) {
  if ((obj->frame_flags & RVOBJ_HIDDEN) && !f_render_all_atomics) return;
  for (s32 slot = 0; slot < obj->clump_count && slot < 2; ++slot) {
    RpClump* clump = obj->clump[slot];
    if (!clump) continue;
    RpClumpForAllAtomics(
        clump,
        [](RpAtomic* atomic, void*) -> RpAtomic* {
          // Returning the atomic keeps the clump's walk going; null would stop it.
          if (!(RpAtomicGetFlags(atomic) & rpATOMICRENDER) && !f_render_all_atomics) return atomic;
          s32 priority = RVSOBJ_PRIORITY_NORMAL;
          f32 offset = 0.0f;
          // A sub-object's priority decides alone; the translucent mark is consulted only for an
          // atomic without one.
          if (const rvsobj* s = atomic_get_sobj(atomic)) {
            priority = s->priority;
            offset = s->z_offset;
          } else if (const RvsobjData* d = RpAtomicGetRvsobjData(atomic);
                     d && (d->id & RVSOBJ_TRANSLUCENT)) {
            priority = RVSOBJ_PRIORITY_TRANSLUCENT;
          }
          // Outside the translucent priority the key stays 0, so such atomics keep insertion order
          // within their priority and z_offset has no effect.
          f32 key = 0.0f;
          RwFrame* frame = RpAtomicGetFrame(atomic);
          if (priority == RVSOBJ_PRIORITY_TRANSLUCENT && frame) {
            const RwMatrix* ltm = RwFrameGetLTM(frame);
            const RVVECTOR pos = {ltm->pos.x, ltm->pos.y, ltm->pos.z};
            key = transl_depth_key(&pos, offset);
          }
          transl_tree_insert(atomic, 0, priority, key);
          return atomic;
        },
        nullptr);
  }
}

void render_transl_atomics() {
  in_batch = 0;
  curr_pipeline_used = 0;
  btree_render(BTREE_ROOT);
  obj_set_rw_lights(nullptr);
  // A tree that ends with effects leaves its batch open, since no atomic came to close it.
  if (in_batch) end_batch();
#ifndef NDEBUG
  if (transl_sort_drops)
    OSReport("render sort tree: %d items past the %d-node budget were not drawn this frame\n",
             transl_sort_drops, TRANSL_SORT_NODE_COUNT);
#endif
  transl_sort_drops = 0;
  init_rv_render();
}

void render_rvatomic(RpAtomic* atomic) {
  RwFrame* frame = RpAtomicGetFrame(atomic);
  if (!frame) return;  // nothing places it
  // Called for its side effect: it brings the frame's world matrix up to date before the culling
  // test and the draw.
  RwFrameGetLTM(frame);
  rvsobj* sobj = atomic_get_sobj(atomic);
  if (!sobj) {
    RwRenderStateSet_rwRENDERSTATECULLMODE(rwCULLMODECULLBACK);
    if (f_render_all_atomics || !outside_view(atomic)) draw_atomic(atomic);
    return;
  }
  // Culling comes before any state is changed, so this return has nothing to restore.
  if (!(sobj->render & RVSOBJ_NO_CULL) && !f_render_all_atomics && outside_view(atomic)) return;

  const u8 render = sobj->render;
  if (render & RVSOBJ_NO_ZWRITE) RwRenderStateSet_rwRENDERSTATEZWRITEENABLE(0);
  if (render & RVSOBJ_NO_ZTEST) RwRenderStateSet_rwRENDERSTATEZTESTENABLE(0);
  // The source factor sits in the upper 16 bits and the destination factor in the lower 16, as
  // SetupShadow packs them; 0 keeps the current blend.
  if (sobj->blend)
    RwRenderStateSet_SRCBLEND_DESTBLEND(s32(sobj->blend >> 16), s32(sobj->blend & 0xFFFF));
  u32 fog_was = 0;
  if (render & RVSOBJ_NO_FOG) {
    // Fog may be on or off at this point, so its state is read and later put back.
    render_kit.render_state_get(rwRENDERSTATEFOGENABLE, &fog_was);
    render_kit.render_state_set(rwRENDERSTATEFOGENABLE, rwRenderStateValue(0));
  }
  const RvsobjData* d = RpAtomicGetRvsobjData(atomic);
  const rvobj* owner = sobj->obj;
  const bool double_sided =
      (d && (d->id & RVSOBJ_DOUBLE_SIDED)) || (owner && owner->id == RVOBJ_ID_DOUBLE_SIDED);
  // Not restored afterwards: each path through this function sets the cull mode before it draws.
  RwRenderStateSet_rwRENDERSTATECULLMODE(double_sided ? rwCULLMODECULLNONE : rwCULLMODECULLBACK);

  if (render & RVSOBJ_FORGET_PIPE_STATE) forget_pipeline_state();
  draw_atomic(atomic);

  // Depth and blend return to fixed defaults, not to saved values, so callers must expect depth
  // write and test on and ordinary alpha blending after such an atomic.
  if (render & RVSOBJ_NO_ZWRITE) RwRenderStateSet_rwRENDERSTATEZWRITEENABLE(1);
  if (render & RVSOBJ_NO_ZTEST) RwRenderStateSet_rwRENDERSTATEZTESTENABLE(1);
  if (sobj->blend) RwRenderStateSet_SRCBLEND_DESTBLEND(rwBLENDSRCALPHA, rwBLENDINVSRCALPHA);
  if (render & RVSOBJ_NO_FOG)
    render_kit.render_state_set(rwRENDERSTATEFOGENABLE, rwRenderStateValue(s32(fog_was)));
}

RpAtomic* set_transl_callback(RpAtomic* atomic, void*) { return atomic_set_transl_flag(atomic); }

// The handle is an rv_hwfile behind a void pointer; the write and close hooks cast it back, so
// they must be given only such a handle.
void* debug_file_open(const char* name, const char* mode) {
  return rv_hwfile_open_blocking(name, mode);
}
s32 debug_file_write(void* file, const void* data, u32 size) {
  return rv_hwfile_write_blocking(static_cast<rv_hwfile*>(file), data, size);
}
void debug_file_close(void* file) { rv_hwfile_close(static_cast<rv_hwfile*>(file)); }
