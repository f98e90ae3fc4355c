// rv_pebble.cpp -- debris pieces: the debris data of a sub-object and the render callback that
// draws its atomic once per visible piece.

#include "scene/debris/rv_pebble.h"

#include <cstring>

#include "kernel/proc/rv_mem.h"
#include "scene/display/display.h"
#include "scene/obj/rv_obj.h"

// The table's address doubles as the type tag: debris_of accepts an owned record only when its
// vtbl points here, so data of another kind is never cast to pebble.
const rv_vtbl vtbl_pebble = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial, vdestroy_pebble};

namespace {

typedef RpAtomic* render_fn(RpAtomic*);

// The saved callback gets a slot of 16 bytes, so that the user data after it keeps the matrices'
// alignment; the user data is padded to whole flag words.
constexpr u32 kSavedCallbackBytes = 16;
// Rounds up to a multiple of four: 5 gives 8, while 0 and 8 stay as they are.
constexpr u32 round4(u32 n) { return (n + 3u) & ~3u; }

static_assert(sizeof(RwMatrix) == sizeof(RVMATRIX));
RwMatrix* kit_matrix(RVMATRIX* m) { return reinterpret_cast<RwMatrix*>(m); }

// The atomic's live debris data, through its sub-object's owned item.
pebble* debris_of(const rvsobj* sobj) {
  // The owned item may be empty or hold a record of another kind; both give null, and the draw
  // then stops early.
  rvhdr* owned = item_check(&sobj->owned);
  return owned && owned->vtbl.get() == &vtbl_pebble ? reinterpret_cast<pebble*>(owned) : nullptr;
}

// Marks each piece against the camera. False when none is visible.
bool cull_pieces(pebble* p, RpAtomic* atomic, const RwMatrix* frame_world) {
  const RwSphere* bound = RpAtomicGetWorldBoundingSphere(atomic);
  const RwV3d to_centre = {bound->center.x - frame_world->pos.x,
                           bound->center.y - frame_world->pos.y,
                           bound->center.z - frame_world->pos.z};
  // The radius grows by the distance from the frame's origin to the bound's centre, so a sphere
  // around that origin encloses the bound however it is turned. A radius of 2 with the centre at
  // (3, 0, 4) from the origin gives 2 + 5 = 7.
  RwSphere sphere = {{0, 0, 0}, bound->radius + RwV3dLength(&to_centre)};
  bool any = false;
  for (s32 i = 0; i < p->count; ++i) {
    u8& bits = p->piece_flags.get()[i].bits;
    bits |= PEBBLE_VISIBLE;
    const RVVECTOR& at = pebble_matrix(p, i)->pos;
    sphere.center = {at.x, at.y, at.z};
    // A piece on the boundary keeps the visible bit set above, so 0x80 becomes 0xC0. An outside
    // piece loses only that bit, so the boundary bit has meaning only beside it.
    switch (RwCameraFrustumTestSphere(Camera, &sphere)) {
      case rwSPHEREOUTSIDE: bits &= u8(~PEBBLE_VISIBLE); break;
      case rwSPHEREBOUNDARY: bits |= PEBBLE_BOUNDARY; break;
      default: bits &= u8(~PEBBLE_BOUNDARY); break;
    }
    // The loop does not stop at the first visible piece, because the draw reads the bits of every
    // piece afterwards.
    any = any || (bits & PEBBLE_VISIBLE);
  }
  return any;
}

}  // namespace

pebble* create_pebble_userdata(rvsobj* sobj, s32 count, s32 user_size) {
  RpAtomic* atomic = sobj ? sobj->atomic.get() : nullptr;
  // A count of 0 passes: the block then holds just the callback slot, and the draw finds no
  // pieces.
  if (!atomic || count < 0 || user_size < 0) return nullptr;
  const u64 matrix_bytes = u64(count) * sizeof(RVMATRIX);
  const u64 user_bytes = round4(u32(user_size)) * u64(count);
  const u64 flag_bytes = u64(count) * sizeof(pebble_piece_flags);
  // The sum is made in 64 bits so that large counts cannot wrap before the limit check. With 3
  // pieces and a user size of 5, the matrices are followed by 16 bytes of slot, 24 of user data
  // and 12 of flags.
  const u64 size = matrix_bytes + kSavedCallbackBytes + user_bytes + flag_bytes;
  if (size > 0xFFFFFFFFull) return nullptr;

  auto* p = reinterpret_cast<pebble*>(get_rvhdr(&vtbl_pebble, sizeof(pebble)));
  if (!p) return nullptr;
  u8* block = static_cast<u8*>(get_mem(u32(size)));
  if (!block) {
    // Nothing on the atomic or the sub-object has changed yet, so giving back the record undoes
    // everything.
    p->hdr.instance = 0;
    rvhdr_memfree(&p->hdr);
    return nullptr;
  }
  std::memset(block, 0, size_t(size));
  p->block = block;
  p->count = p->capacity = count;
  p->saved_callback = reinterpret_cast<codeaddr32<render_fn>*>(block + matrix_bytes);
  p->user_data = block + matrix_bytes + kSavedCallbackBytes;
  p->piece_flags = reinterpret_cast<pebble_piece_flags*>(p->user_data.get() + user_bytes);

  // A second set of debris data on one atomic must not make the draw call itself.
  const RpAtomicCallBackRender previous = RpAtomicGetRenderCallBack(atomic);
  *p->saved_callback =
      previous == pebble_render_callback ? pebble_render_nothing_callback : previous;
  RpAtomicSetRenderCallBack(atomic, pebble_render_callback);
  for (s32 i = 0; i < count; ++i) {
    p->piece_flags.get()[i].bits = PEBBLE_VISIBLE;
    RVMATRIX* m = pebble_matrix(p, i);
    RVMatrixSetIdentity(m);
    m->flags |= RV_MATRIX_IDENTITY | RV_MATRIX_ORTHONORMAL;
  }
  sobj->render |= RVSOBJ_FORGET_PIPE_STATE;
  item_set(&sobj->owned, &p->hdr);
  return p;
}

void vdestroy_pebble(rvhdr* h) {
  h->instance = 0;
  // The block goes first, since its address is read from the record that the next line frees.
  free_mem(reinterpret_cast<pebble*>(h)->block);
  rvhdr_memfree(h);
}

RpAtomic* pebble_render_nothing_callback(RpAtomic*) { return nullptr; }

RpAtomic* pebble_render_callback(RpAtomic* atomic) {
  RwFrame* frame = atomic ? RpAtomicGetFrame(atomic) : nullptr;
  rvsobj* sobj = frame ? atomic_get_sobj(atomic) : nullptr;
  pebble* p = sobj ? debris_of(sobj) : nullptr;
  render_fn* draw = p && p->block ? p->saved_callback->get() : nullptr;
  RwMatrix* world = draw ? RwFrameGetLTM(frame) : nullptr;
  if (!world) return nullptr;

  // With culling on, every piece is marked afresh, so a visible bit cleared by a caller does not
  // last. With culling off, or without a camera, the bits are used as they stand.
  const bool cull = !(sobj->render & RVSOBJ_DEBRIS_NO_CULL) && Camera;
  if (cull && !cull_pieces(p, atomic, world)) return nullptr;

  // The loop overwrites the frame's matrix for each piece, so each product starts from this copy;
  // otherwise the pieces' transforms would pile up on one another.
  const RwMatrix saved_world = *world;
  const RwSphere saved_bound = *RpAtomicGetWorldBoundingSphere(atomic);
  bool drawn = false;
  for (s32 i = 0; i < p->count; ++i) {
    if (!(p->piece_flags.get()[i].bits & PEBBLE_VISIBLE)) continue;
    RwMatrixMultiply(world, &saved_world, kit_matrix(pebble_matrix(p, i)));
    atomic->worldBoundingSphere.center = {saved_bound.center.x + world->pos.x,
                                          saved_bound.center.y + world->pos.y,
                                          saved_bound.center.z + world->pos.z};
    // The saved callback takes only the atomic, so the piece's place reaches it through the
    // frame's matrix and the bounding sphere changed above.
    draw(atomic);
    drawn = true;
  }
  atomic->worldBoundingSphere = saved_bound;
  *world = saved_world;
  return drawn ? atomic : nullptr;
}
