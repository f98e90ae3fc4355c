// rp_gcpipe.cpp -- atomic pipelines on the graphics processor: the display device's plug-ins,
// instancing geometry into the native format, the native reader, lights, the default render
// callback and mesh drawing, and the world's view-tested render.

#include <cmath>
#include <cstdio>
#include <cstdarg>
#include <cstring>

#include "renderkit/rpmatfx.h"
#include "renderkit/rw_local.h"
#include "renderkit/rwdraw_local.h"

// Draws atomics through GX by turning a geometry into big-endian vertex arrays and display lists
// held in a resource entry. AtomicDefaultRenderCallBack picks a pipeline, finds or builds the
// entry, then runs the reinstance, lighting and render steps on one shared context, in that order.
// Entries built here sit in a list ordered by last use and are evicted when the arena is full;
// entries from _rpNativeRead point into stream memory and stay out of that list. Device state
// lives in an engine plug-in block between engine_open and engine_close, and the pipeline getters
// return null without it.
u16 _RwDlTokenCurrent = 1;

// ---- Resource arena ----------------------------------------------------------------------------
namespace {
// Instanced entries from the one drawn longest ago (head) to the last drawn (tail), linked
// through the entries' two link words.
RwResEntry* g_res_head = nullptr;
RwResEntry* g_res_tail = nullptr;
// Total size of the listed entries, headers included. It must change together with the list.
u32 g_res_bytes = 0;
// A soft limit, 294912 bytes at the start. An entry larger than the arena is still built, after
// the list has been emptied for it.
u32 g_res_arena = 0x48000;

RwResEntry* next_of(RwResEntry* e) { return static_cast<RwResEntry*>(e->link[0].get()); }
RwResEntry* prev_of(RwResEntry* e) { return static_cast<RwResEntry*>(e->link[1].get()); }
u32 entry_bytes(RwResEntry* e) { return u32(sizeof(RwResEntry)) + e->size; }

// A missing neighbour means the head or tail pointer has to move instead. The entry must be in the
// list: one that is not has two null links and would clear both head and tail.
void res_unlink(RwResEntry* e) {
  RwResEntry *n = next_of(e), *p = prev_of(e);
  if (p)
    p->link[0] = n;
  else
    g_res_head = n;
  if (n)
    n->link[1] = p;
  else
    g_res_tail = p;
  e->link[0] = nullptr;
  e->link[1] = nullptr;
}

void res_append(RwResEntry* e) {
  e->link[0] = nullptr;
  e->link[1] = g_res_tail;
  if (g_res_tail)
    g_res_tail->link[0] = e;
  else
    g_res_head = e;
  g_res_tail = e;
}

// Tells arena entries from native ones. Only flagged entries are linked in the list and counted in
// g_res_bytes.
bool instanced(RwResEntry* e) { return RxGCResEntryHeader(e)->flags & rxGCNATIVEINSTANCED; }

// Marks an entry as drawn now.
void res_touch(RwResEntry* e) {
  if (!instanced(e) || e == g_res_tail) return;
  res_unlink(e);
  res_append(e);
}

// At engine start no instanced data exists.
void reset_resources() {
  g_res_head = g_res_tail = nullptr;
  g_res_bytes = 0;
}

// Frees entries from the head until `bytes` more fit in the arena.
void res_make_room(u32 bytes) {
  while (g_res_head && g_res_bytes + bytes > g_res_arena) RwResourcesFreeResEntry(g_res_head);
}
}  // namespace

// A smaller size takes effect at once, by evicting the entries drawn longest ago.
RwBool RwResourcesSetArenaSize(u32 size) {
  g_res_arena = size;
  res_make_room(0);
  return TRUE;
}

u32 RwResourcesGetArenaUsage() { return g_res_bytes; }

RwBool RwResourcesEmptyArena() {
  while (g_res_head) RwResourcesFreeResEntry(g_res_head);
  return TRUE;
}

// The entry leaves the list and the byte count first. Its destroyNotify, which for entries made
// here waits for the graphics processor, must run before the memory is released.
void RwResourcesFreeResEntry(RwResEntry* e) {
  if (!e) return;
  if (instanced(e)) {
    res_unlink(e);
    g_res_bytes -= entry_bytes(e);
  }
  if (e->destroyNotify) e->destroyNotify.get()(e);
  if (void* ref = e->ownerRef.get()) {
    void** slot = static_cast<void**>(ref);
    // Cleared only if the owner's slot still names this entry, so a newer entry put there is kept.
    // A geometry whose slot is null is instanced again at its next draw.
    if (*slot == e) *slot = nullptr;
  }
  RwFree(e);
}

namespace rwgc {
namespace {
constexpr u32 rwID_GCDEVICEPLUGIN = 0x0A0;  // engine data and atomic data of the device

Device* g_device = nullptr;
s32 g_atomic_offset = -1;

void put_be32(u8* p, u32 v) { rw_put_be32(p, v); }
// Copies the bit pattern, not the value: 1.0f is stored as the bytes 3F 80 00 00.
void put_bef(u8* p, f32 f) {
  u32 v;
  std::memcpy(&v, &f, 4);
  put_be32(p, v);
}
u16 be16(const u8* p) { return u16(p[0] << 8 | p[1]); }

// The offset locates the Device inside the engine block. Zeroing it leaves the pipelines to be
// made on demand and the scratch buffer empty.
void* engine_open(void* object, s32 offset, s32) {
  auto* d = reinterpret_cast<Device*>(static_cast<u8*>(object) + offset);
  std::memset(d, 0, sizeof *d);
  g_device = d;
  reset_states();
  reset_resources();
  open_render_mode();
  return object;
}

void* engine_close(void* object, s32 offset, s32) {
  auto* d = reinterpret_cast<Device*>(static_cast<u8*>(object) + offset);
  _rpDlAtomicPipelineDestroy(d->defaultPipeline);
  _rpDlAtomicPipelineDestroy(d->skinPipeline);
  _rpDlAtomicPipelineDestroy(d->matfxPipeline);
  RwFree(d->scratch);
  std::memset(d, 0, sizeof *d);
  // From here on device() gives null, and drawing and the pipeline getters return early.
  if (g_device == d) g_device = nullptr;
  close_render_mode();
  return object;
}

void* atomic_ctor(void* object, s32 offset, s32) {
  auto* data = reinterpret_cast<AtomicData*>(static_cast<u8*>(object) + offset);
  std::memset(data, 0, sizeof *data);
  // Runs as a plug-in constructor inside RpAtomicCreate, so atomics draw through the pipelines
  // without further setup.
  static_cast<RpAtomic*>(object)->renderCallBack = AtomicDefaultRenderCallBack;
  return object;
}

void* atomic_dtor(void* object, s32 offset, s32) {
  auto* data = reinterpret_cast<AtomicData*>(static_cast<u8*>(object) + offset);
  RwFree(data->skinned);
  std::memset(data, 0, sizeof *data);
  return object;
}

void* atomic_copy(void* dst, const void*, s32 offset, s32) {
  // A clone makes its own skinned vertices when it is first drawn.
  auto* data = reinterpret_cast<AtomicData*>(static_cast<u8*>(dst) + offset);
  // Sharing the source's pointer would make atomic_dtor free the same block twice.
  std::memset(data, 0, sizeof *data);
  return dst;
}

GXCompCnt comp_count(u8 attr) {
  if (attr == GX_VA_POS) return GX_POS_XYZ;
  if (attr == GX_VA_NRM) return GX_NRM_XYZ;
  if (attr == GX_VA_CLR0 || attr == GX_VA_CLR1) return GX_CLR_RGBA;
  return GX_TEX_ST;
}
}  // namespace

Device* device() { return g_device; }

AtomicData* atomic_data(const RpAtomic* a) {
  // The offset stays -1 until RwGCDevicePluginAttach has succeeded; adding it would give an
  // address before the atomic.
  if (g_atomic_offset < 0) return nullptr;
  return reinterpret_cast<AtomicData*>(reinterpret_cast<u8*>(const_cast<RpAtomic*>(a)) +
                                       g_atomic_offset);
}

// One buffer shared by all callers: a later call may move it or hand the same bytes out again, and
// old contents are not carried over when it grows. If growing fails, the existing buffer is kept.
void* scratch_reserve(u32 bytes) {
  Device* d = g_device;
  if (!d) return nullptr;
  if (d->scratchSize < bytes) {
    // Grows by half plus 1 KiB to avoid a new allocation for each slightly larger model: a request
    // for 2400 bytes gives 4624.
    const u32 size = bytes + bytes / 2 + 1024;
    u8* p = static_cast<u8*>(RwMalloc(size));
    if (!p) return nullptr;
    RwFree(d->scratch);
    d->scratch = p;
    d->scratchSize = size;
  }
  return d->scratch;
}

// Bytes of one packed element, or 0 for a combination not supported, which _rpNativeRead refuses.
// A position of three GX_S16 takes 6 bytes, a texture coordinate of two floats 8.
u32 element_size(u8 attr, u8 type) {
  auto comp = [](u8 t) -> u32 {
    return t == GX_F32 ? 4 : (t == GX_U16 || t == GX_S16) ? 2 : (t == GX_U8 || t == GX_S8) ? 1 : 0;
  };
  if (attr == GX_VA_POS || attr == GX_VA_NRM) return 3 * comp(type);
  if (attr == GX_VA_CLR0 || attr == GX_VA_CLR1) {
    static const u8 sizes[] = {2, 3, 4, 2, 3, 4};  // 565, RGB8, RGBX8, RGBA4, RGBA6, RGBA8
    return type < 6 ? sizes[type] : 0;
  }
  if (attr >= GX_VA_TEX0 && attr <= GX_VA_TEX7) return 2 * comp(type);
  return 0;
}

}  // namespace rwgc

using namespace rwgc;

// ---- Device ------------------------------------------------------------------------------------
RwBool RwGCDevicePluginAttach() {
  // Claims room in both the engine and the atomic under one id. It has to run before the engine
  // starts and before the first atomic is created, as their blocks get their size from the
  // registered plug-ins.
  if (RwEngineRegisterPlugin(sizeof(Device), rwID_GCDEVICEPLUGIN, engine_open, engine_close) < 0)
    return FALSE;
  const s32 off = RpAtomicRegisterPlugin(sizeof(AtomicData), rwID_GCDEVICEPLUGIN, atomic_ctor,
                                         atomic_dtor, atomic_copy);
  if (off < 0) return FALSE;
  g_atomic_offset = off;
  return TRUE;
}

RwGCDrawStats RwGCGetDrawStats() { return g_device ? g_device->stats : RwGCDrawStats{}; }

// ---- Pipelines ---------------------------------------------------------------------------------
RxPipeline* _rpDlAtomicPipelineCreate(u32 pluginID, u32 flags, RxGCInstanceCallBack instance,
                                      RxGCReinstanceCallBack reinstance,
                                      RxGCLightingCallBack lighting, RxGCRenderCallBack render) {
  // instance and render always end up set, so AtomicDefaultRenderCallBack calls them untested.
  // reinstance and lighting may stay null and are tested there.
  auto* p = static_cast<RxPipeline*>(RwMalloc(sizeof(RxPipeline)));
  if (!p) return nullptr;
  *p = RxPipeline{pluginID,   flags,    instance ? instance : _rxGCDefaultInstanceCallback,
                  reinstance, lighting, render ? render : _rxGCDefaultRenderCallback};
  return p;
}

void _rpDlAtomicPipelineDestroy(RxPipeline* p) { RwFree(p); }

// Made at the first request, kept in the Device and freed by engine_close, so callers must not
// destroy it. If the allocation fails, the next call tries again.
RxPipeline* RpAtomicGetDefaultPipeline() {
  Device* d = g_device;
  if (!d) return nullptr;
  if (!d->defaultPipeline)
    d->defaultPipeline =
        _rpDlAtomicPipelineCreate(0, 0, _rxGCDefaultInstanceCallback, nullptr,
                                  _rxGCDefaultLightingCallback, _rxGCDefaultRenderCallback);
  return d->defaultPipeline;
}

RxPipeline* RpSkinGetConsolePipeline(s32 type) {
  Device* d = g_device;
  // Type 1 is the only one served; other types give null.
  if (!d || type != 1) return nullptr;
  if (!d->skinPipeline)
    d->skinPipeline = _rpDlAtomicPipelineCreate(
        rwID_SKINPLUGIN, 0, _rpSkinInstanceCallback, _rpSkinAtomicReinstanceCallBack,
        _rxGCDefaultLightingCallback, _rpSkinRenderCallback);
  return d->skinPipeline;
}

// Uses the same callbacks as the default pipeline and differs only in its plug-in id.
RxPipeline* RpMatFXGetConsolePipeline() {
  Device* d = g_device;
  if (!d) return nullptr;
  if (!d->matfxPipeline)
    d->matfxPipeline = _rpDlAtomicPipelineCreate(
        rwID_MATERIALEFFECTSPLUGIN, 0, _rxGCDefaultInstanceCallback, nullptr,
        _rxGCDefaultLightingCallback, _rxGCDefaultRenderCallback);
  return d->matfxPipeline;
}

// Null restores the automatic choice made at draw time. The atomic does not own the pipeline and
// never frees it.
RpAtomic* RpAtomicSetPipeline(RpAtomic* a, RxPipeline* p) {
  a->pipeline = p;
  return a;
}
RxPipeline* RpAtomicGetPipeline(const RpAtomic* a) { return static_cast<RxPipeline*>(a->pipeline); }

// Returns the previous callback so that a caller can put it back later. Null selects the default,
// since render must not be null.
RxGCRenderCallBack RxPipelineSetRenderCallBack(RxPipeline* p, RxGCRenderCallBack render) {
  RxGCRenderCallBack old = p->render;
  p->render = render ? render : _rxGCDefaultRenderCallback;
  return old;
}

// Needs an open device, a current camera and a geometry with vertices and meshes. Each early
// return hands the atomic back undrawn.
RpAtomic* AtomicDefaultRenderCallBack(RpAtomic* a) {
  Device* d = g_device;
  RpGeometry* g = a->geometry;
  if (!d || !current().camera || !g || g->numVertices <= 0 || !g->mesh) return a;
  RxPipeline* p = RpAtomicGetPipeline(a);
  if (!p) {
    // Skin wins over material effects when both apply. A skinned geometry on an atomic without a
    // hierarchy falls through to the other two.
    if (RpSkinGeometryGetSkin(g) && RpSkinAtomicGetHAnimHierarchy(a))
      p = RpSkinGetConsolePipeline(1);
    else if (RpMatFXAtomicQueryEffects(a))
      p = RpMatFXGetConsolePipeline();
    else
      p = RpAtomicGetDefaultPipeline();
    if (!p) return a;
  }
  // The entry is kept on the geometry, so atomics that share it also share the arrays and lists.
  auto* e = static_cast<RwResEntry*>(g->repEntry);
  if (!e) {
    e = p->instance(a, g);
    if (!e) return a;
  }
  // Display lists and meshes are paired by index. With different counts a mesh would get the wrong
  // list or none at all.
  if (RxGCResEntryHeader(e)->numMeshes != g->mesh->numMeshes) return a;
  res_touch(e);
  RxGCMeshRenderContext ctx = {};
  ctx.resEntry = e;
  ctx.meshHeader = g->mesh;
  ctx.geometryFlags = g->flags;
  ctx.atomic = a;
  RwFrame* f = RpAtomicGetFrame(a);
  ctx.ltm = f ? RwFrameGetLTM(f) : nullptr;
  // Runs before lighting; a false result leaves the atomic undrawn.
  if (p->reinstance && !p->reinstance(a, &ctx)) return a;
  if (p->lighting) p->lighting(a, &ctx);
  d->stats.atomicsRendered++;
  p->render(a, &ctx);
  return a;
}

// ---- Instancing --------------------------------------------------------------------------------
namespace {
// Describes one vertex array to be built; stride is the size of one packed element in bytes.
struct ArrayPlan {
  u8 attr, type, stride;
  const void* src;  // native-order source: floats, or bytes for colours
};

GXPrimitive mesh_prim(const RpMeshHeader* mh) {
  return (mh->flags & rpMESHHEADERTRISTRIP) ? GX_TRIANGLESTRIP : GX_TRIANGLES;
}

// Bytes of a mesh's display list: primitives of at most 65535 vertices (strips overlap by two
// and restart on an even vertex, so that their winding is kept), padded to 32.
u32 list_bytes(u32 n, bool strip, u32 vsize) {
  // Has to follow the same steps as the emit loops in _rxGCDefaultInstanceCallback, because its
  // result both sizes the block and places each list. A primitive starts with 3 bytes, the command
  // and a 16-bit count.
  u32 bytes = 0;
  if (strip) {
    // 70000 strip indices become 65534 from 0 and 4468 from 65532, the two at the join being
    // repeated. Fewer than 3 indices give no bytes.
    for (u32 start = 0; start + 2 < n; start += 65532)
      bytes += 3 + std::min(n - start, 65534u) * vsize;
  } else {
    // Leftover indices that do not fill a triangle are dropped: 7 become 6. As 65535 is a multiple
    // of 3, a split never cuts a triangle.
    const u32 whole = n - n % 3;
    for (u32 start = 0; start < whole; start += 65535)
      bytes += 3 + std::min(whole - start, 65535u) * vsize;
  }
  return (bytes + 31) & ~31u;
}
}  // namespace

// Builds everything in one block: the entry, its header, array and list tables, then the display
// data. All input is checked before the allocation, so failures need no cleanup. On success the
// entry is stored in the geometry and appended to the arena list.
RwResEntry* _rxGCDefaultInstanceCallback(RpAtomic*, RpGeometry* g) {
  if (g->flags & rpGEOMETRYNATIVE) {
    _rwErrorSetf(rwE_BADCHUNK, "instancing: native geometry has no display data");
    return nullptr;
  }
  const RpMorphTarget* mt = g->numMorphTargets > 0 ? g->morphTarget : nullptr;
  const RpMeshHeader* mh = g->mesh;
  const u32 V = u32(g->numVertices);
  // At most 65535 vertices, so that each index fits the 16 bits it gets in the display list.
  if (!mt || !mt->verts.get() || !mh || V == 0 || V > 65535) {
    _rwErrorSetf(rwE_BADARG, "instancing: the geometry has no vertices or meshes");
    return nullptr;
  }
  ArrayPlan arrays[2 + 1 + rwMAXTEXTURECOORDS];
  u32 K = 0;
  // Arrays are added in ascending attribute order, the order in which GX expects a vertex's
  // indices in a display list.
  arrays[K++] = {GX_VA_POS, GX_F32, 12, mt->verts.get()};
  if ((g->flags & rpGEOMETRYNORMALS) && mt->normals.get())
    arrays[K++] = {GX_VA_NRM, GX_F32, 12, mt->normals.get()};
  if ((g->flags & rpGEOMETRYPRELIT) && g->preLitLum)
    arrays[K++] = {GX_VA_CLR0, GX_RGBA8, 4, g->preLitLum};
  // A missing set is skipped but the others keep their numbers: with sets 0 and 2 present, the
  // attributes are TEX0 and TEX2.
  for (s32 t = 0; t < g->numTexCoordSets && t < 8; t++)
    if (g->texCoords[t]) arrays[K++] = {u8(GX_VA_TEX0 + t), GX_F32, 8, g->texCoords[t]};
  const u32 M = mh->numMeshes;
  const bool strip = mesh_prim(mh) == GX_TRIANGLESTRIP;
  // Each vertex stores one 16-bit index for each array.
  const u32 vsize = 2 * K;
  // The graphics processor reads through these indices without a bounds check, so each one is
  // tested here.
  for (u32 m = 0; m < M; m++)
    for (u32 i = 0; i < mh->meshes[m].numIndices; i++)
      if (mh->meshes[m].indices == nullptr || mh->meshes[m].indices[i] >= V) {
        _rwErrorSetf(rwE_BADARG, "instancing: mesh %u index %u is not below the %u vertices", m, i,
                     V);
        return nullptr;
      }
  const u32 H = sizeof(RxGCNativeHeader) + 8 * K + 8 * M;
  u32 data = 0;
  u32 arrayOff[2 + 1 + rwMAXTEXTURECOORDS];
  for (u32 k = 0; k < K; k++) {
    arrayOff[k] = data;
    // Each array starts on a multiple of 32 within the display data. For 10 vertices, positions
    // start at 0, normals at 128 (120 rounded up) and colours at 256.
    data = (data + V * arrays[k].stride + 31) & ~31u;
  }
  const u32 listsStart = data;
  for (u32 m = 0; m < M; m++) data += list_bytes(mh->meshes[m].numIndices, strip, vsize);
  const u32 head = (u32(sizeof(RwResEntry)) + H + 31) & ~31u;
  // Evicts before allocating, so the freed memory can be used again. The new entry is not in the
  // list yet and cannot be evicted itself.
  res_make_room(head + data);
  u8* block = static_cast<u8*>(RwMalloc(head + data));
  if (!block) return nullptr;
  // The zeros matter beyond the header: a display list's padding to 32 bytes must read as GX_NOP.
  std::memset(block, 0, head + data);
  auto* e = reinterpret_cast<RwResEntry*>(block);
  u8* dd = block + head;
  // Chosen so that entry_bytes gives head + data, the same amount that res_make_room was asked
  // for.
  e->size = head - u32(sizeof(RwResEntry)) + data;
  e->owner = g;
  e->ownerRef = &g->repEntry;
  e->destroyNotify = _rxGCResEntryWaitDone;
  RxGCNativeHeader* h = RxGCResEntryHeader(e);
  h->token = _RwDlTokenCurrent;
  h->flags = rxGCNATIVEINSTANCED;
  h->numVertices = u16(V);
  h->numMeshes = u16(M);
  h->numArrays = K;
  RxGCVertexArray* av = RxGCResEntryArrays(e);
  for (u32 k = 0; k < K; k++) {
    const ArrayPlan& a = arrays[k];
    u8* out = dd + arrayOff[k];
    av[k] = RxGCVertexArray{out, a.attr, a.type, 0, a.stride};
    if (a.attr == GX_VA_CLR0) {
      // Colours are single bytes and need no byte swapping, unlike the floats in the other branch.
      std::memcpy(out, a.src, V * 4);
      // One vertex that is not fully opaque is enough to turn blending on for the geometry's
      // meshes in _rxGCChannelMaterialSetup.
      for (u32 v = 0; v < V; v++)
        if (out[v * 4 + 3] != 255) h->flags |= rxGCNATIVEVERTEXALPHA;
    } else {
      const f32* f = static_cast<const f32*>(a.src);
      const u32 n = V * a.stride / 4;
      for (u32 i = 0; i < n; i++) put_bef(out + i * 4, f[i]);
    }
  }
  RxGCMeshList* lists = RxGCResEntryMeshLists(e);
  u32 at = listsStart;
  for (u32 m = 0; m < M; m++) {
    const RpMesh& mesh = mh->meshes[m];
    const u32 n = mesh.numIndices;
    u8* out = dd + at;
    u8* p = out;
    // Writes one primitive. All arrays share the mesh's index, so it is repeated once for each
    // array: index 258 with two arrays gives 01 02 01 02.
    auto emit = [&](u32 start, u32 count) {
      *p++ = u8(u32(strip ? GX_TRIANGLESTRIP : GX_TRIANGLES) | u32(GX_VTXFMT0));
      *p++ = u8(count >> 8);
      *p++ = u8(count);
      for (u32 i = 0; i < count; i++)
        for (u32 k = 0; k < K; k++) {
          const u32 idx = mesh.indices[start + i];
          *p++ = u8(idx >> 8);
          *p++ = u8(idx);
        }
    };
    if (strip) {
      for (u32 start = 0; start + 2 < n; start += 65532) emit(start, std::min(n - start, 65534u));
    } else {
      const u32 whole = n - n % 3;
      for (u32 start = 0; start < whole; start += 65535)
        emit(start, std::min(whole - start, 65535u));
    }
    // The padded size, which may exceed the bytes emitted; GX takes display lists in multiples of
    // 32 bytes.
    const u32 size = list_bytes(n, strip, vsize);
    lists[m] = RxGCMeshList{out, size};
    at += size;
  }
  g->repEntry = e;
  res_append(e);
  g_res_bytes += entry_bytes(e);
  // The graphics processor may still hold vertex data read from this memory before.
  GXInvalidateVtxCache();
  return e;
}

// Skinned geometry gets the same arrays and lists. draw_skinned later replaces positions and
// normals and reuses the indices.
RwResEntry* _rpSkinInstanceCallback(RpAtomic* a, RpGeometry* g) {
  return _rxGCDefaultInstanceCallback(a, g);
}

// GXDrawDone blocks until the graphics processor has finished all commands sent so far, so it no
// longer reads the memory about to be freed.
void _rxGCResEntryWaitDone(RwResEntry*) { GXDrawDone(); }

// ---- Native reading ----------------------------------------------------------------------------
namespace {
bool refuse(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Records the error and always gives false, so that a check can return its result directly.
// Messages are cut at 159 characters.
bool refuse(const char* fmt, ...) {
  char msg[160];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(msg, sizeof msg, fmt, ap);
  va_end(ap);
  _rwErrorSetf(rwE_BADCHUNK, "native geometry: %s", msg);
  return false;
}

// The fractional bits an array may give its components: fixed-point components have at most
// as many as their bits; floats and colours have none.
u32 max_frac_bits(u8 attr, u8 type) {
  if (attr == GX_VA_CLR0 || attr == GX_VA_CLR1) return 0;
  return type == GX_U8 || type == GX_S8 ? 8 : type == GX_U16 || type == GX_S16 ? 16 : 0;
}

// Checks one display list: primitives of vertex format 0 whose every index lies below V.
bool check_list(const u8* p, u32 size, u32 K, u32 V, u32 mesh) {
  // Walks the list as the hardware would. The upper five bits of a command give the primitive and
  // the lower three the vertex format. Zero bytes count as padding, and an empty list passes.
  u32 pos = 0;
  while (pos < size) {
    const u8 op = p[pos];
    if (op == GX_NOP) {
      pos++;
      continue;
    }
    const u8 prim = op & 0xF8;
    if ((op & 7) != GX_VTXFMT0 || prim < GX_QUADS || prim > GX_POINTS)
      return refuse("mesh %u: unknown display-list command 0x%02x at byte %u", mesh, op, pos);
    if (size - pos < 3) return refuse("mesh %u: primitive header cut off at byte %u", mesh, pos);
    const u32 n = be16(p + pos + 1);
    pos += 3;
    // 3 vertices with 2 arrays need 12 bytes. Testing this first keeps the index loop inside the
    // list.
    if (u64(n) * 2 * K > size - pos)
      return refuse("mesh %u: %u vertices run past the end of the list at byte %u", mesh, n, pos);
    for (u32 i = 0; i < n * K; i++)
      if (be16(p + pos + 2 * i) >= V)
        return refuse("mesh %u: index %u at byte %u is not below the vertex count", mesh,
                      be16(p + pos + 2 * i), pos + 2 * i);
    pos += n * 2 * K;
  }
  return true;
}
}  // namespace

// Reads three words (platform, header size H, tail size S), then the header and the tail in place.
// Nothing is allocated until all checks have passed. On failure the result is null, and neither
// the holder nor the geometry is changed.
RpGeometry* _rpNativeRead(RwStream* s, RpGeometry* g, RwResEntry** holder, s32 numMeshes) {
  s32 platform = 0, H = 0, S = 0;
  if (!rw_read_s32(s, &platform) || !rw_read_s32(s, &H) || !rw_read_s32(s, &S)) return nullptr;
  if (platform != rxGCNATIVEPLATFORM) {
    refuse("platform %u is not the console's (6)", u32(platform));
    return nullptr;
  }
  const u32 left = RwStreamBytesLeft(s);
  // The order of the tests matters: H is known to fit before left - H is computed, so the
  // subtraction cannot wrap.
  if (H < s32(sizeof(RxGCNativeHeader)) || S < 0 || u32(H) > left || u32(S) > left - u32(H)) {
    refuse("header of %u bytes and tail of %u bytes do not fit the %u bytes left", u32(H), u32(S),
           left);
    return nullptr;
  }
  if (numMeshes < 0 || numMeshes > 0xFFFF || g->numVertices <= 0) {
    refuse("%u meshes for a geometry of %u vertices", u32(numMeshes), u32(g->numVertices));
    return nullptr;
  }
  u8* raw = RwStreamGetCurrentAddress(s);
  if (!raw) {
    refuse("native data is read in place from memory streams only");
    return nullptr;
  }
  const u32 V = u32(g->numVertices);
  // The stored header has flags at byte 2, the vertex count at 4, the mesh count at 6 and the
  // array count at 8, all big-endian. Eight-byte entries follow from byte 12, arrays first and
  // then display lists.
  const u16 hv = be16(raw + 4), hm = be16(raw + 6);
  const u32 K = rw_be32(raw + 8), M = u32(numMeshes);
  if (hv != V || hm != M) {
    refuse("the header says %u vertices and %u meshes, the geometry has %u", hv, hm, V);
    return nullptr;
  }
  // K is bounded first, so 8 * (K + M) stays small. After this test each table entry read below
  // lies within the header.
  if (K == 0 || K > 11 || u32(H) < sizeof(RxGCNativeHeader) + 8 * (K + M)) {
    refuse("%u arrays and %u meshes do not fit a header of %u bytes", K, M, u32(H));
    return nullptr;
  }
  RwStreamSkip(s, u32(H));
  // The display data starts at the next stream position that is a multiple of 32: from position
  // 100 the padding is 28, from 96 it is 0. The padding counts as part of the tail.
  const u32 pad = (32 - u32(s->position) % 32) % 32;
  if (pad > u32(S)) {
    refuse("tail of %u bytes is shorter than its padding (%u)", u32(S), pad);
    return nullptr;
  }
  RwStreamSkip(s, pad);
  u8* dd = RwStreamGetCurrentAddress(s);
  const u32 dsize = u32(S) - pad;
  // Arrays: ascending attributes from position on, each lying inside the display data.
  s32 lastAttr = -1;
  for (u32 k = 0; k < K; k++) {
    const u8* ent = raw + 12 + 8 * k;
    const u32 off = rw_be32(ent);
    const u8 attr = ent[4], type = ent[5], frac = ent[6], stride = ent[7];
    const u32 es = element_size(attr, type);
    // Strictly rising attributes also rule out duplicates, and a stride below the element size
    // would make elements overlap.
    if (!es || s32(attr) <= lastAttr || (k == 0 && attr != GX_VA_POS) || stride < es) {
      refuse("array %u: attribute %u of type %u (stride %u) cannot be drawn here", k, attr, type,
             stride);
      return nullptr;
    }
    // The graphics layer would refuse a format beyond them and keep the previous one, whose
    // element size the display lists were not checked against.
    if (frac > max_frac_bits(attr, type)) {
      refuse("array %u: %u fractional bits; attribute %u of type %u allows at most %u", k, frac,
             attr, type, max_frac_bits(attr, type));
      return nullptr;
    }
    // The last element needs only its own size, not a full stride: 10 vertices with stride 16 and
    // 12-byte elements take 9 * 16 + 12 = 156 bytes.
    if (off > dsize || u64(V - 1) * stride + es > dsize - off) {
      refuse("array %u at offset %u runs past the %u bytes of display data", k, off, dsize);
      return nullptr;
    }
    lastAttr = attr;
  }
  for (u32 m = 0; m < M; m++) {
    const u8* ent = raw + 12 + 8 * K + 8 * m;
    const u32 off = rw_be32(ent), size = rw_be32(ent + 4);
    // The offset is tested first so that dsize - off cannot wrap.
    if (off > dsize || size > dsize - off) {
      refuse("mesh %u: display list at %u (%u bytes) runs past the display data", m, off, size);
      return nullptr;
    }
    if (!check_list(dd + off, size, K, V, m)) return nullptr;
  }
  auto* e = static_cast<RwResEntry*>(RwMalloc(u32(sizeof(RwResEntry)) + u32(H)));
  if (!e) return nullptr;
  std::memset(e, 0, sizeof(RwResEntry) + u32(H));
  e->size = u32(S);
  e->owner = g;
  e->ownerRef = &g->repEntry;
  e->destroyNotify = _rxGCResEntryWaitDone;
  RxGCNativeHeader* h = RxGCResEntryHeader(e);
  h->token = _RwDlTokenCurrent;
  // The instanced bit is dropped whatever the stream says. This entry is never put in the arena
  // list, and with the bit set, freeing it would corrupt the list and the byte count.
  h->flags = be16(raw + 2) & u16(~rxGCNATIVEINSTANCED);
  h->numVertices = u16(V);
  h->numMeshes = u16(M);
  h->numArrays = K;
  RxGCVertexArray* av = RxGCResEntryArrays(e);
  for (u32 k = 0; k < K; k++) {
    const u8* ent = raw + 12 + 8 * k;
    // Points straight into the stream's memory, which must stay valid and unmoved as long as this
    // entry can be drawn.
    av[k] = RxGCVertexArray{dd + rw_be32(ent), ent[4], ent[5], ent[6], ent[7]};
  }
  RxGCMeshList* lists = RxGCResEntryMeshLists(e);
  for (u32 m = 0; m < M; m++) {
    const u8* ent = raw + 12 + 8 * K + 8 * m;
    lists[m] = RxGCMeshList{dd + rw_be32(ent), rw_be32(ent + 4)};
  }
  // Leaves the stream just past the tail, ready for whatever follows.
  RwStreamSkip(s, dsize);
  GXInvalidateVtxCache();
  *holder = e;
  return g;
}

// ---- Transform, lights and materials -----------------------------------------------------------
void _rwDlTransformSetup(const RwMatrix* ltm) {
  // Loads view x world as the position matrix. A null ltm means the vertices are already in world
  // space, so the view matrix is loaded alone.
  const f32(*v)[4] = _rwDlCameraViewMatrix();
  Mtx m;
  if (!ltm) {
    std::memcpy(m, v, sizeof m);
  } else {
    // The kit's matrix as columns: world = right * x + up * y + at * z + pos.
    const RwV3d* cols[4] = {&ltm->right, &ltm->up, &ltm->at, &ltm->pos};
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 4; c++)
        m[r][c] = v[r][0] * cols[c]->x + v[r][1] * cols[c]->y + v[r][2] * cols[c]->z +
                  (c == 3 ? v[r][3] : 0);
  }
  GXLoadPosMtxImm(m, GX_PNMTX0);
  // Normals take the inverse transpose of the rotation part (the cofactors; the shader
  // normalises, so the determinant's scale does not matter).
  Mtx n = {};
  // A scale of 2 along x gives cofactors 1, 2, 2 on the diagonal, the same direction as the true
  // inverse 0.5, 1, 1.
  n[0][0] = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  n[0][1] = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  n[0][2] = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  n[1][0] = m[0][2] * m[2][1] - m[0][1] * m[2][2];
  n[1][1] = m[0][0] * m[2][2] - m[0][2] * m[2][0];
  n[1][2] = m[0][1] * m[2][0] - m[0][0] * m[2][1];
  n[2][0] = m[0][1] * m[1][2] - m[0][2] * m[1][1];
  n[2][1] = m[0][2] * m[1][0] - m[0][0] * m[1][2];
  n[2][2] = m[0][0] * m[1][1] - m[0][1] * m[1][0];
  // A mirroring matrix has a negative determinant, which would turn the cofactor normals inward.
  // For x scaled by -1 the diagonal is 1, -1, -1 and the flip makes it -1, 1, 1.
  const f32 det = m[0][0] * n[0][0] + m[0][1] * n[0][1] + m[0][2] * n[0][2];
  if (det < 0)
    for (auto& row : n)
      for (f32& x : row) x = -x;
  GXLoadNrmMtxImm(n, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
}

namespace {
// Clamps to 0..255 and truncates: 0.5 gives 127.
u8 to_byte(f32 x) { return u8(x <= 0 ? 0 : x >= 1 ? 255 : x * 255.0f); }

// Carries the context being filled, the atomic's world sphere and the view matrix through the
// light walk.
struct LightWalk {
  RxGCMeshRenderContext* ctx;
  const RwSphere* bound;
  const f32 (*view)[4];
};

void view_point(const f32 (*v)[4], const RwV3d& p, f32 out[3]) {
  for (int r = 0; r < 3; r++) out[r] = v[r][0] * p.x + v[r][1] * p.y + v[r][2] * p.z + v[r][3];
}
// Leaves out the translation column, since directions do not move with the camera.
void view_dir(const f32 (*v)[4], const RwV3d& d, f32 out[3]) {
  for (int r = 0; r < 3; r++) out[r] = v[r][0] * d.x + v[r][1] * d.y + v[r][2] * d.z;
}

// Adds one light to the context. Ambient lights are summed and use no slot; others fill up to
// eight hardware lights in the order of the walk, and further ones are ignored. Every path returns
// the light, so that the walk goes on.
RpLight* gather_light(RpLight* l, void* data) {
  auto* w = static_cast<LightWalk*>(data);
  RxGCMeshRenderContext* ctx = w->ctx;
  if (!(RpLightGetFlags(l) & rpLIGHTLIGHTATOMICS)) return l;
  const RwRGBAReal* c = RpLightGetColor(l);
  const RpLightType type = RpLightGetType(l);
  if (type == rpLIGHTAMBIENT) {
    ctx->ambient.red += c->red;
    ctx->ambient.green += c->green;
    ctx->ambient.blue += c->blue;
    ctx->ambientPresent = 1;
    return l;
  }
  if (ctx->numLights >= 8) return l;
  RwMatrix ltm;
  // A light without a frame sits at the origin and shines along +z.
  RwMatrixSetIdentity(&ltm);
  if (RwFrame* f = RpLightGetFrame(l)) ltm = *RwFrameGetLTM(f);
  RwV3d at;
  RwV3dNormalize(&at, &ltm.at);
  GXLightObj obj;
  f32 pos[3], dir[3];
  view_dir(w->view, at, dir);
  GXInitLightDir(&obj, dir[0], dir[1], dir[2]);
  GXInitLightColor(&obj, GXColor{to_byte(c->red), to_byte(c->green), to_byte(c->blue), 255});
  if (type == rpLIGHTDIRECTIONAL) {
    // A light far away against the direction it shines in.
    GXInitLightPos(&obj, -dir[0] * 1e6f, -dir[1] * 1e6f, -dir[2] * 1e6f);
    GXInitLightAttn(&obj, 1, 0, 0, 1, 0, 0);
  } else {
    const f32 r = RpLightGetRadius(l);
    // Lights without reach, or whose sphere does not touch the atomic's, leave before a slot is
    // taken, so the slots in use stay consecutive.
    if (!(r > 0)) return l;
    if (w->bound) {
      RwV3d d;
      RwV3dSub(&d, &w->bound->center, &ltm.pos);
      if (RwV3dLength(&d) > r + w->bound->radius) return l;
    }
    view_point(w->view, ltm.pos, pos);
    GXInitLightPos(&obj, pos[0], pos[1], pos[2]);
    // Half brightness at the light's radius.
    const f32 k1 = 0.5f / r, k2 = 0.5f / (r * r);
    if (type == rpLIGHTPOINT) {
      GXInitLightAttn(&obj, 1, 0, 0, 1, k1, k2);
    } else {
      // Cosine fall-off from the axis to the cone's edge.
      const f32 cr = std::cos(RpLightGetConeAngle(l));
      // For a cone angle of 60 degrees cr and span are 0.5, so the factor is 2 cos - 1: 1 on the
      // axis and 0 at the edge. The lower bound keeps an angle near zero from dividing by zero.
      const f32 span = 1.0f - cr > 1e-4f ? 1.0f - cr : 1e-4f;
      GXInitLightAttn(&obj, -cr / span, 1.0f / span, 0, 1, k1, k2);
    }
  }
  // GX light ids are single bits, so the same value selects the slot and joins the mask; after
  // three lights the mask is 7.
  const u32 id = 1u << ctx->numLights;
  GXLoadLightObjImm(&obj, GXLightID(id));
  ctx->lightMask |= id;
  ctx->numLights++;
  return l;
}

bool has_array(const RxGCMeshRenderContext* ctx, u8 attr) {
  const RxGCVertexArray* av = RxGCResEntryArrays(ctx->resEntry);
  for (u32 k = 0; k < RxGCResEntryHeader(ctx->resEntry)->numArrays; k++)
    if (av[k].attr == attr) return true;
  return false;
}

// Flag and array are both required: an entry can lack normals although the geometry's flags
// announce them, and GX would then light without a normal.
bool lit(const RxGCMeshRenderContext* ctx) {
  return (ctx->geometryFlags & rpGEOMETRYLIGHT) && (ctx->geometryFlags & rpGEOMETRYNORMALS) &&
         has_array(ctx, GX_VA_NRM);
}
bool prelit(const RxGCMeshRenderContext* ctx) {
  return (ctx->geometryFlags & rpGEOMETRYPRELIT) && has_array(ctx, GX_VA_CLR0);
}
}  // namespace

// Resets the light fields before any early return, so that unlit atomics and those without a world
// keep an empty mask. The clump's world comes first, then the current camera's.
void _rxGCDefaultLightingCallback(RpAtomic* a, RxGCMeshRenderContext* ctx) {
  ctx->ambient = RwRGBAReal{0, 0, 0, 1};
  ctx->ambientPresent = 0;
  ctx->lightMask = 0;
  ctx->numLights = 0;
  if (!lit(ctx)) return;
  RpWorld* world = a->clump ? a->clump->world : nullptr;
  if (!world && current().camera) world = current().camera->world;
  if (!world) return;
  LightWalk w = {ctx, RpAtomicGetWorldBoundingSphere(a), _rwDlCameraViewMatrix()};
  RpWorldForAllLights(world, gather_light, &w);
  // Clamped after the walk because ambient lights add up: 0.7 and 0.6 make 1.3, stored as 1.
  ctx->ambient.red = std::min(ctx->ambient.red, 1.0f);
  ctx->ambient.green = std::min(ctx->ambient.green, 1.0f);
  ctx->ambient.blue = std::min(ctx->ambient.blue, 1.0f);
}

void _rxGCChannelLightingSetup(const RxGCMeshRenderContext* ctx) {
  // The channel is always on: clamp(ambient source + lights) x material register. The ambient
  // source is the vertex colour for prelit geometry; unlit geometry has no lights.
  const GXColorSrc amb = prelit(ctx) ? GX_SRC_VTX : GX_SRC_REG;
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0, TRUE, amb, GX_SRC_REG, lit(ctx) ? ctx->lightMask : 0, GX_DF_CLAMP,
                GX_AF_SPOT);
  // No lights act on alpha; it is the ambient source's alpha times the material's, so lighting
  // cannot change transparency.
  GXSetChanCtrl(GX_ALPHA0, TRUE, amb, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
  GXSetChanCtrl(GX_COLOR1A1, FALSE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
}

// Runs for each mesh after _rxGCChannelLightingSetup and fills the registers that function
// selected. A missing material counts as opaque white.
void _rxGCChannelMaterialSetup(const RxGCMeshRenderContext* ctx, const RpMaterial* mat) {
  const bool modulate = ctx->geometryFlags & rpGEOMETRYMODULATEMATERIALCOLOR;
  const RwRGBA mc = mat ? mat->color : RwRGBA{255, 255, 255, 255};
  const GXColor m =
      modulate ? GXColor{mc.red, mc.green, mc.blue, mc.alpha} : GXColor{255, 255, 255, 255};
  GXSetChanMatColor(GX_COLOR0A0, m);
  // Prelit geometry takes its ambient from the vertices, so the register is not needed. Unlit
  // geometry gets white, which leaves the plain material colour.
  if (!prelit(ctx)) {
    GXColor amb = {255, 255, 255, 255};
    if (lit(ctx)) {
      const f32 k = mat ? mat->surfaceProps.ambient : 1.0f;
      amb = GXColor{to_byte(ctx->ambient.red * k), to_byte(ctx->ambient.green * k),
                    to_byte(ctx->ambient.blue * k), 255};
    }
    GXSetChanAmbColor(GX_COLOR0A0, amb);
  }
  // _rwDlTextureSet comes last so that a texture is bound only when it can be used. If it fails,
  // the mesh is drawn untextured.
  const bool textured = (ctx->geometryFlags & (rpGEOMETRYTEXTURED | rpGEOMETRYTEXTURED2)) && mat &&
                        mat->texture && has_array(ctx, GX_VA_TEX0) &&
                        _rwDlTextureSet(mat->texture, 0);
  GXSetNumTevStages(1);
  GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
  if (textured) {
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
  } else {
    GXSetNumTexGens(0);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
  }
  // Any one source of transparency turns blending on. The material's alpha counts only if the
  // geometry modulates by material colour, as otherwise it never reaches the channel.
  const bool alpha =
      (modulate && mc.alpha < 255) ||
      (prelit(ctx) && (RxGCResEntryHeader(ctx->resEntry)->flags & rxGCNATIVEVERTEXALPHA)) ||
      (textured && raster_has_alpha(mat->texture->raster));
  apply_blend(alpha);
}

void _rxGCVertexFormatSetup(const RxGCMeshRenderContext* ctx) {
  const RxGCVertexArray* av = RxGCResEntryArrays(ctx->resEntry);
  // Without the clear, attributes of the mesh drawn before would stay enabled and GX would misread
  // the index stream.
  GXClearVtxDesc();
  for (u32 k = 0; k < RxGCResEntryHeader(ctx->resEntry)->numArrays; k++) {
    const RxGCVertexArray& a = av[k];
    GXSetVtxDesc(GXAttr(a.attr), GX_INDEX16);
    // Format 0 is the one named in the display lists' commands.
    GXSetVtxAttrFmt(GX_VTXFMT0, GXAttr(a.attr), comp_count(a.attr), GXCompType(a.type), a.frac);
    GXSetArray(GXAttr(a.attr), a.data.get(), a.stride);
  }
}

namespace {
// Draws a mesh whose positions and normals were made this frame: they go into fresh big-endian
// arrays and the mesh's indexed list is sent as immediate primitives, which the graphics layer
// reads at once (a display list may be drawn from data it read earlier).
void draw_skinned(const RxGCMeshRenderContext* ctx, const RxGCMeshList& list) {
  const RxGCVertexArray* av = RxGCResEntryArrays(ctx->resEntry);
  const RxGCNativeHeader* h = RxGCResEntryHeader(ctx->resEntry);
  const u32 K = h->numArrays, V = h->numVertices;
  // Positions take the first 12 bytes per vertex and normals the next 12, in separate arrays. Both
  // source pointers in the context must hold V elements.
  u8* arrays = static_cast<u8*>(scratch_reserve(V * 24));
  if (!arrays) return;
  u8* pos = arrays;
  u8* nrm = arrays + V * 12;
  for (u32 v = 0; v < V; v++) {
    const RwV3d& p = ctx->skinnedPositions[v];
    const RwV3d& n = ctx->skinnedNormals[v];
    put_bef(pos + v * 12, p.x);
    put_bef(pos + v * 12 + 4, p.y);
    put_bef(pos + v * 12 + 8, p.z);
    put_bef(nrm + v * 12, n.x);
    put_bef(nrm + v * 12 + 4, n.y);
    put_bef(nrm + v * 12 + 8, n.z);
  }
  GXClearVtxDesc();
  for (u32 k = 0; k < K; k++) {
    const RxGCVertexArray& a = av[k];
    const bool made = a.attr == GX_VA_POS || a.attr == GX_VA_NRM;
    GXSetVtxDesc(GXAttr(a.attr), GX_INDEX16);
    // Uses format 1, because these float arrays may differ from the native types set up for format
    // 0.
    GXSetVtxAttrFmt(GX_VTXFMT1, GXAttr(a.attr), comp_count(a.attr),
                    made ? GX_F32 : GXCompType(a.type), made ? 0 : a.frac);
    GXSetArray(GXAttr(a.attr),
               a.attr == GX_VA_POS   ? pos
               : a.attr == GX_VA_NRM ? nrm
                                     : a.data.get(),
               made ? 12 : a.stride);
  }
  const u8* p = list.data.get();
  u32 at = 0;
  while (at < list.size) {
    const u8 op = p[at];
    if (op == GX_NOP) {
      at++;
      continue;
    }
    // With 4 vertices and 3 arrays, the 12 indices and the 3-byte header move the cursor on by 27.
    // Lengths are not tested again here, so the list must be well formed, as check_list and the
    // instancing code ensure.
    const u32 n = be16(p + at + 1);
    at += 3;
    GXBegin(GXPrimitive(op & 0xF8), GX_VTXFMT1, u16(n));
    // Every attribute is indexed with 16 bits: the indices go out in the order the list has them.
    for (u32 i = 0; i < n * K; i++, at += 2) GXPosition1x16(be16(p + at));
    GXEnd();
  }
}
}  // namespace

// Draws nothing for an index outside the entry or for an empty list, which a mesh with too few
// indices gets.
void _rxGCMeshDraw(const RxGCMeshRenderContext* ctx, s32 index) {
  const RxGCNativeHeader* h = RxGCResEntryHeader(ctx->resEntry);
  if (index < 0 || index >= h->numMeshes) return;
  const RxGCMeshList& list = RxGCResEntryMeshLists(ctx->resEntry)[index];
  if (!list.size) return;
  // The reinstance step sets these positions for skinned atomics; the stored display list is then
  // read for its indices instead of being called.
  if (ctx->skinnedPositions) {
    draw_skinned(ctx, list);
  } else {
    _rxGCVertexFormatSetup(ctx);
    GXCallDisplayList(list.data.get(), list.size);
  }
  if (g_device) g_device->stats.meshesDrawn++;
}

// Transform and channel setup hold for the whole atomic, while material and blending change with
// each mesh. Mesh i of the header goes with list i of the entry, which AtomicDefaultRenderCallBack
// has checked by count.
RpAtomic* _rxGCDefaultRenderCallback(RpAtomic* a, RxGCMeshRenderContext* ctx) {
  _rwDlTransformSetup(ctx->ltm);
  _rxGCChannelLightingSetup(ctx);
  for (s32 i = 0; i < ctx->meshHeader->numMeshes; i++) {
    _rxGCChannelMaterialSetup(ctx, ctx->meshHeader->meshes[i].material);
    _rxGCMeshDraw(ctx, i);
  }
  // Puts blending back to opaque, so that a transparent last mesh does not affect what is drawn
  // next.
  apply_blend(false);
  return a;
}

// ---- World -------------------------------------------------------------------------------------
namespace {
// State passed through both nested walks, clumps and then atomics.
struct WorldWalk {
  RwCamera* camera;
  s32 rendered;
};
// Tests the flag first, which spares hidden atomics the sphere transform. Only a sphere wholly
// outside the view is culled; one that crosses its edge is drawn. It returns the atomic in each
// case, since null would end the clump's walk.
RpAtomic* render_if_visible(RpAtomic* a, void* data) {
  auto* w = static_cast<WorldWalk*>(data);
  if (!(RpAtomicGetFlags(a) & rpATOMICRENDER)) return a;
  const RwSphere* s = RpAtomicGetWorldBoundingSphere(a);
  if (s && RwCameraFrustumTestSphere(w->camera, s) == rwSPHEREOUTSIDE) {
    if (g_device) g_device->stats.atomicsCulled++;
    return a;
  }
  RpAtomicRender(a);
  w->rendered++;
  return a;
}
RpClump* render_clump(RpClump* c, void* data) {
  RpClumpForAllAtomics(c, render_if_visible, data);
  return c;
}
}  // namespace

// Draws for the current camera and returns how many atomics were passed to their render callback.
// Without a world or a current camera the result is 0.
s32 RpWorldRender(RpWorld* world) {
  WorldWalk w = {current().camera, 0};
  if (!world || !w.camera) return 0;
  RpWorldForAllClumps(world, render_clump, &w);
  return w.rendered;
}
