// rp_gcskin.cpp -- the skinned pipeline: each frame, the atomic's vertices and normals are
// blended from its animation hierarchy's bone matrices (up to four weights per vertex) and
// drawn through the instanced display lists.

#include <cstring>

#include "renderkit/rw_local.h"
#include "renderkit/rwdraw_local.h"

using namespace rwgc;

namespace {
// Largest bone count a skin may have here. g_bones is refilled for each atomic that gets skinned,
// so its contents are good only until the next one.
constexpr u32 kMaxBones = 256;
RwMatrix g_bones[kMaxBones];  // skin-to-pose matrices of the atomic being skinned

// Multi-byte values are assembled high byte first, whatever the host's byte order. Bytes FF 00
// read as GX_S16 give 0xFF00, which is -256; types without a case are taken as 32-bit floats.
f32 read_comp(const u8* p, u8 type) {
  switch (type) {
    case GX_U8: return p[0];
    case GX_S8: return s8(p[0]);
    case GX_U16: return u16(p[0] << 8 | p[1]);
    case GX_S16: return s16(u16(p[0] << 8 | p[1]));
    default: {
      u32 v = rw_be32(p);
      f32 f;
      std::memcpy(&f, &v, 4);
      return f;
    }
  }
}

// Element i of a native array as three floats (fixed point scaled as the graphics layer does).
RwV3d read_vec3(const RxGCVertexArray& a, u32 i) {
  const u8* p = a.data.get() + i * a.stride;
  const u32 cs = a.type == GX_F32 ? 4 : (a.type == GX_U16 || a.type == GX_S16) ? 2 : 1;
  f32 scale = 1.0f;
  // Signed fixed-point normals use a set scale and ignore frac: an s8 of 64 becomes 1.0. Other
  // attributes divide by two to the power frac, so with frac 8 a raw 256 becomes 1.0.
  if (a.type != GX_F32) {
    if (a.attr == GX_VA_NRM)
      scale = a.type == GX_S8    ? 1.0f / 64
              : a.type == GX_S16 ? 1.0f / 16384
                                 : 1.0f / f32(1u << a.frac);
    else
      scale = 1.0f / f32(1u << a.frac);
  }
  return RwV3d{read_comp(p, a.type) * scale, read_comp(p + cs, a.type) * scale,
               read_comp(p + 2 * cs, a.type) * scale};
}

const RxGCVertexArray* find_array(RwResEntry* e, u8 attr) {
  const RxGCVertexArray* av = RxGCResEntryArrays(e);
  for (u32 k = 0; k < RxGCResEntryHeader(e)->numArrays; k++)
    if (av[k].attr == attr) return &av[k];
  return nullptr;
}

// Adds one bone's weighted share to out, so out must start at zero. Normals pass point as false
// because a direction must not pick up the bone's translation.
inline void accumulate(RwV3d* out, const RwV3d& v, const RwMatrix& m, f32 w, bool point) {
  out->x += w * (v.x * m.right.x + v.y * m.up.x + v.z * m.at.x + (point ? m.pos.x : 0));
  out->y += w * (v.x * m.right.y + v.y * m.up.y + v.z * m.at.y + (point ? m.pos.y : 0));
  out->z += w * (v.x * m.right.z + v.y * m.up.z + v.z * m.at.z + (point ? m.pos.z : 0));
}
}  // namespace

RwBool _rpSkinAtomicReinstanceCallBack(RpAtomic* a, RxGCMeshRenderContext* ctx) {
  const RpGeometry* g = a->geometry;
  const RpSkin* skin = RpSkinGeometryGetSkin(g);
  RpHAnimHierarchy* h = RpSkinAtomicGetHAnimHierarchy(a);
  AtomicData* data = atomic_data(a);
  // Without a pose the atomic is drawn as modelled.
  if (!skin || !h || !h->pMatrixArray || !data) return TRUE;
  const u32 nb = skin->numBones;
  // The upper limit keeps the matrix loop inside g_bones; the node check is there because bone b
  // is paired with hierarchy matrix b.
  if (nb == 0 || nb > kMaxBones || nb > u32(h->numNodes)) {
    _rwErrorSetf(rwE_BADARG, "skinned atomic: %u bones for a hierarchy of %d nodes", nb,
                 h->numNodes);
    return FALSE;
  }
  const RxGCVertexArray* pa = find_array(ctx->resEntry, GX_VA_POS);
  const RxGCVertexArray* na = find_array(ctx->resEntry, GX_VA_NRM);
  const u32 V = RxGCResEntryHeader(ctx->resEntry)->numVertices;
  if (!pa || skin->numVertices != V) {
    _rwErrorSetf(rwE_BADARG, "skinned atomic: the skin has %u vertices, the geometry %u",
                 skin->numVertices, V);
    return FALSE;
  }
  // One block holds V positions followed by V normals and is reused until the vertex count
  // changes. A failed allocation records a count of 0 to match the null pointer.
  if (data->skinnedVertices != s32(V)) {
    RwFree(data->skinned);
    data->skinned = static_cast<RwV3d*>(RwMalloc(u32(sizeof(RwV3d)) * V * 2));
    data->skinnedVertices = data->skinned ? s32(V) : 0;
    if (!data->skinned) return FALSE;
  }
  const RwMatrix* inv = RpSkinGetSkinToBoneMatrices(skin);
  // Takes a vertex from skin space into the bone's own space first, then through that bone's
  // current pose.
  for (u32 b = 0; b < nb; b++) RwMatrixMultiply(&g_bones[b], &inv[b], &h->pMatrixArray[b]);
  const u32 W = skin->maxNumWeights;
  const u8* idx = RpSkinGetVertexBoneIndices(skin);
  const u8* wts = RpSkinGetVertexBoneWeights(skin);
  const u8 single = skin->numUsedBones && skin->usedBones.get() ? skin->usedBones.get()[0] : 0;
  RwV3d* outP = data->skinned;
  RwV3d* outN = data->skinned + V;
  for (u32 v = 0; v < V; v++) {
    const RwV3d p = read_vec3(*pa, v);
    const RwV3d n = na ? read_vec3(*na, v) : RwV3d{0, 0, 0};
    RwV3d sp = {0, 0, 0}, sn = {0, 0, 0};
    // Slots are stored W per vertex: with W = 4, slot 2 of vertex 10 is entry 42. Skins with one
    // weight or no tables follow a single bone at full weight.
    if (W > 1 && idx && wts) {
      for (u32 k = 0; k < W; k++) {
        const u8 wt = wts[v * W + k];
        const u8 b = idx[v * W + k];
        // Empty slots add nothing, and a bone index of nb or more has no matrix built for this
        // skin.
        if (!wt || b >= nb) continue;
        // A weight byte of 255 means 1.0, so a vertex split 128 and 127 between two bones still
        // sums to 1.0.
        const f32 w = wt * (1.0f / 255.0f);
        accumulate(&sp, p, g_bones[b], w, true);
        if (na) accumulate(&sn, n, g_bones[b], w, false);
      }
    } else {
      const u8 b = single < nb ? single : 0;
      accumulate(&sp, p, g_bones[b], 1.0f, true);
      if (na) accumulate(&sn, n, g_bones[b], 1.0f, false);
    }
    outP[v] = sp;
    outN[v] = sn;
  }
  // These pointers borrow the atomic's buffer, which the next skinning of the same atomic
  // overwrites.
  ctx->skinnedPositions = outP;
  ctx->skinnedNormals = outN;
  return TRUE;
}

RpAtomic* _rpSkinRenderCallback(RpAtomic* a, RxGCMeshRenderContext* ctx) {
  return _rxGCDefaultRenderCallback(a, ctx);
}
