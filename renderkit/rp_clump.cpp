// rp_clump.cpp -- atomics and clumps: frames, geometry, the world bounding sphere, iteration,
// cloning, and the atomic, geometry list and clump chunks.

#include <cmath>

#include "renderkit/rpworld.h"
#include "renderkit/rw_local.h"

// Builds, draws, clones and streams models made of atomics placed by frames. A clump owns its
// atomics through an intrusive circular list; atomics hold counted references to geometries and
// point at frames, which RpClumpDestroy tears down root by root. Reading fills temporary frame and
// geometry lists, resolves each atomic's indices against them and drops the lists again. Writing
// rebuilds the same two tables from the live clump, so that header sizes and indices agree with
// the data. Both object kinds are allocated through a plug-in registry, whose constructors,
// copiers and destructors run around the object's own setup and teardown.
RwPluginRegistry atomicTKList = {sizeof(RpAtomic), sizeof(RpAtomic), 0, nullptr, nullptr, "atomic"};
RwPluginRegistry clumpTKList = {sizeof(RpClump), sizeof(RpClump), 0, nullptr, nullptr, "clump"};

// ---- Atomics -------------------------------------------------------------------------------
namespace {
// Installed as the sync callback by RpAtomicCreate. It only flags the world sphere as stale; the
// transform itself is left to RpAtomicGetWorldBoundingSphere.
RwObjectHasFrame* atomic_sync(RwObjectHasFrame* o) {
  o->object.privateFlags |= rpATOMICWORLDBOUNDDIRTY;
  return o;
}
}  // namespace

// Header fields, links and interpolator are filled before the plug-in constructors run, so a
// constructor meets a usable atomic and may set further fields such as renderCallBack. Returns
// null when the allocation or a plug-in constructor fails.
RpAtomic* RpAtomicCreate() {
  auto* a = static_cast<RpAtomic*>(rw_object_alloc(&atomicTKList));
  if (!a) return nullptr;
  a->object.object.type = rpATOMIC;
  a->object.object.flags = rpATOMICCOLLISIONTEST | rpATOMICRENDER;
  a->object.object.privateFlags = rpATOMICWORLDBOUNDDIRTY;
  a->object.lFrame.next = a->object.lFrame.prev = &a->object.lFrame;
  a->object.sync = atomic_sync;
  a->inClumpLink.next = a->inClumpLink.prev = &a->inClumpLink;
  a->interpolator = {0, 0, 0, 1.0f, 1.0f, 0.0f};
  if (!_rwPluginRegistryInitObject(&atomicTKList, a)) {
    rw_object_free(&atomicTKList, a);
    return nullptr;
  }
  return a;
}

// Plug-in destructors run first, while clump, frame and geometry are still attached. Leaving the
// clump and the frame has to come before the free, or their lists would keep pointers into
// released memory. The geometry loses one counted reference and lives on if another atomic holds
// it. A null atomic gives FALSE.
RwBool RpAtomicDestroy(RpAtomic* a) {
  if (!a) return FALSE;
  _rwPluginRegistryDeInitObject(&atomicTKList, a);
  if (a->clump) RpClumpRemoveAtomic(a->clump, a);
  _rwObjectHasFrameSetFrame(a, nullptr);
  if (a->geometry) RpGeometryDestroy(a->geometry);
  rw_object_free(&atomicTKList, a);
  return TRUE;
}

// The new reference is taken before the old one is dropped. When the atomic already has this
// geometry and holds its only reference, the count goes 1, 2, 1 instead of reaching zero in
// between. Passing null clears the geometry and leaves the last bounding sphere as it was.
RpAtomic* RpAtomicSetGeometry(RpAtomic* a, RpGeometry* g, u32) {
  if (g) RpGeometryAddRef(g);
  if (a->geometry) RpGeometryDestroy(a->geometry);
  a->geometry = g;
  if (g && g->morphTarget) a->boundingSphere = g->morphTarget[0].boundingSphere;
  a->object.object.privateFlags |= rpATOMICWORLDBOUNDDIRTY;
  return a;
}
RpGeometry* RpAtomicGetGeometry(const RpAtomic* a) { return a->geometry; }
RpAtomic* RpAtomicSetFrame(RpAtomic* a, RwFrame* f) {
  _rwObjectHasFrameSetFrame(a, f);
  // The new frame places the atomic elsewhere at once, so the sphere is marked stale here without
  // waiting for a frame sync.
  a->object.object.privateFlags |= rpATOMICWORLDBOUNDDIRTY;
  return a;
}
RwFrame* RpAtomicGetFrame(const RpAtomic* a) {
  return static_cast<RwFrame*>(a->object.object.parent);
}
RpClump* RpAtomicGetClump(const RpAtomic* a) { return a->clump; }
RpAtomic* RpAtomicSetFlags(RpAtomic* a, u8 flags) {
  a->object.object.flags = flags;
  return a;
}
u8 RpAtomicGetFlags(const RpAtomic* a) { return a->object.object.flags; }

// Works the sphere out afresh on each call. The result points into the atomic, so the next call
// for the same atomic overwrites it.
const RwSphere* RpAtomicGetWorldBoundingSphere(RpAtomic* a) {
  RwFrame* f = RpAtomicGetFrame(a);
  RwSphere local = a->boundingSphere;
  if (a->geometry && a->geometry->morphTarget) {
    s32 i = a->interpolator.startMorphTarget;
    // An interpolator can name a target the geometry lacks, for instance after a geometry with
    // fewer targets was set; target 0 then stands in.
    if (i < 0 || i >= a->geometry->numMorphTargets) i = 0;
    local = a->geometry->morphTarget[i].boundingSphere;
  }
  a->boundingSphere = local;
  // Without a frame, local space and world space are the same.
  if (!f) {
    a->worldBoundingSphere = local;
    return &a->worldBoundingSphere;
  }
  const RwMatrix* ltm = RwFrameGetLTM(f);  // may run the sync that marks us dirty
  RwV3dTransformPoints(&a->worldBoundingSphere.center, &local.center, 1, ltm);
  // A sphere has one radius, so the longest axis decides and the result still encloses the model
  // under uneven scaling. Axis lengths 1, 2 and 3 turn a radius of 5 into 15.
  const f32 scale =
      std::fmax(RwV3dLength(&ltm->right), std::fmax(RwV3dLength(&ltm->up), RwV3dLength(&ltm->at)));
  a->worldBoundingSphere.radius = local.radius * scale;
  // Has to come after RwFrameGetLTM: cleared before it, the bit could be set again by atomic_sync.
  a->object.object.privateFlags &= u8(~rpATOMICWORLDBOUNDDIRTY);
  return &a->worldBoundingSphere;
}

RpAtomic* RpAtomicSetRenderCallBack(RpAtomic* a, RpAtomicCallBackRender cb) {
  a->renderCallBack = cb;
  return a;
}
RpAtomicCallBackRender RpAtomicGetRenderCallBack(const RpAtomic* a) { return a->renderCallBack; }
// An atomic without a callback is returned undrawn.
RpAtomic* RpAtomicRender(RpAtomic* a) { return a->renderCallBack ? a->renderCallBack(a) : a; }
RpInterpolator* RpAtomicGetInterpolator(RpAtomic* a) { return &a->interpolator; }

// Blends the spheres of the start and end morph targets linearly, centre and radius alike. With
// position 1 and recipTime 0.25, t is 0.25, so radii 4 and 8 give 5.
RpAtomic* _rpAtomicResyncInterpolatedSphere(RpAtomic* a) {
  RpInterpolator& in = a->interpolator;
  const RpGeometry* g = a->geometry;
  if (g && g->morphTarget && g->numMorphTargets > 0) {
    auto sphere = [g](s32 i) {
      return g->morphTarget[i >= 0 && i < g->numMorphTargets ? i : 0].boundingSphere;
    };
    const RwSphere s = sphere(in.startMorphTarget), e = sphere(in.endMorphTarget);
    const f32 t = in.position * in.recipTime;
    a->boundingSphere = {
        {s.center.x + (e.center.x - s.center.x) * t, s.center.y + (e.center.y - s.center.y) * t,
         s.center.z + (e.center.z - s.center.z) * t},
        s.radius + (e.radius - s.radius) * t};
    a->object.object.privateFlags |= rpATOMICWORLDBOUNDDIRTY;
  }
  // Cleared even when there was no geometry to blend, so the request does not stay pending.
  in.flags &= ~rpINTERPOLATORDIRTYSPHERE;
  return a;
}

// The geometry is shared, with one more reference, not copied. Frame and clump are left to the
// caller; RpClumpClone sets both. Plug-in copiers run last and see the copied fields, and if one
// fails RpAtomicDestroy also gives the geometry reference back.
RpAtomic* RpAtomicClone(RpAtomic* src) {
  RpAtomic* a = RpAtomicCreate();
  if (!a) return nullptr;
  a->object.object.flags = src->object.object.flags;
  a->interpolator = src->interpolator;
  a->renderCallBack = src->renderCallBack;
  a->pipeline = src->pipeline;
  RpAtomicSetGeometry(a, src->geometry, 0);
  if (!_rwPluginRegistryCopyObject(&atomicTKList, a, src)) {
    RpAtomicDestroy(a);
    return nullptr;
  }
  return a;
}

// The result is the byte offset of the plug-in's data inside an atomic, negative on failure.
// Register before the first atomic is created, because a block allocated earlier has no room for
// the data.
s32 RpAtomicRegisterPlugin(s32 size, u32 id, RwPluginObjectConstructor c,
                           RwPluginObjectDestructor d, RwPluginObjectCopy cp) {
  return _rwPluginRegistryAddPlugin(&atomicTKList, size, id, c, d, cp);
}
s32 RpAtomicRegisterPluginStream(u32 id, RwPluginDataChunkReadCallBack r,
                                 RwPluginDataChunkWriteCallBack w,
                                 RwPluginDataChunkGetSizeCallBack g) {
  return _rwPluginRegistryAddPluginStream(&atomicTKList, id, r, w, g);
}
s32 RpAtomicSetStreamRightsCallBack(u32 id, RwPluginDataChunkRightsCallBack cb) {
  return _rwPluginRegistrySetStreamRightsCallBack(&atomicTKList, id, cb);
}
s32 RpAtomicGetPluginOffset(u32 id) { return _rwPluginRegistryGetPluginOffset(&atomicTKList, id); }

// ---- Clumps --------------------------------------------------------------------------------
RpClump* RpClumpCreate() {
  auto* c = static_cast<RpClump*>(rw_object_alloc(&clumpTKList));
  if (!c) return nullptr;
  c->object.type = rpCLUMP;
  // The lists are circular: walks end on reaching the list head, not on null. They must be set up
  // before plug-in constructors can look at the clump.
  rwLinkListInitialize(&c->atomicList);
  rwLinkListInitialize(&c->lightList);
  rwLinkListInitialize(&c->cameraList);
  c->inWorldLink.next = c->inWorldLink.prev = &c->inWorldLink;
  if (!_rwPluginRegistryInitObject(&clumpTKList, c)) {
    rw_object_free(&clumpTKList, c);
    return nullptr;
  }
  return c;
}

namespace {
// Collects distinct hierarchy roots. Atomics of one clump usually hang from the same root, and
// listing it twice would destroy it twice. Null frames are passed over.
void add_root(RwFrame** roots, s32* n, s32 cap, RwFrame* f) {
  if (!f) return;
  RwFrame* r = RwFrameGetRoot(f);
  for (s32 i = 0; i < *n; ++i)
    if (roots[i] == r) return;
  if (*n < cap) roots[(*n)++] = r;
}
}  // namespace

RwBool RpClumpDestroy(RpClump* c) {
  if (!c) return FALSE;
  if (c->world) RpWorldRemoveClump(c->world, c);
  _rwPluginRegistryDeInitObject(&clumpTKList, c);
  // One slot for each atomic plus one for the clump's own frame is the most that can be needed,
  // even if all roots differ.
  const s32 cap = RpClumpGetNumAtomics(c) + 1;
  auto** roots = static_cast<RwFrame**>(RwMalloc(u32(cap) * sizeof(RwFrame*)));
  s32 n = 0;
  if (roots) add_root(roots, &n, cap, RpClumpGetFrame(c));
  // RpAtomicDestroy takes the atomic out of this list through RpClumpRemoveAtomic, which is what
  // makes the loop end. The root is noted first, while the atomic still knows its frame.
  while (!rwLinkListEmpty(&c->atomicList)) {
    RpAtomic* a = rwLLLinkGetData(c->atomicList.link.next, RpAtomic, inClumpLink);
    if (roots) add_root(roots, &n, cap, RpAtomicGetFrame(a));
    RpAtomicDestroy(a);
  }
  // Frames go only after the last atomic has detached from them; the other way round, the atomics
  // would detach from freed frames.
  for (s32 i = 0; i < n; ++i) RwFrameDestroyHierarchy(roots[i]);
  RwFree(roots);
  rw_object_free(&clumpTKList, c);
  return TRUE;
}

// An atomic is in one clump at a time, so it leaves its old clump first. Its frame is not changed.
RpClump* RpClumpAddAtomic(RpClump* c, RpAtomic* a) {
  if (a->clump) RpClumpRemoveAtomic(a->clump, a);
  rwLinkListAddLLLink(&c->atomicList, &a->inClumpLink);
  a->clump = c;
  return c;
}
// Returns null and changes nothing when the atomic is not in this clump.
RpClump* RpClumpRemoveAtomic(RpClump* c, RpAtomic* a) {
  if (a->clump != c) return nullptr;
  rwLLLinkRemove(&a->inClumpLink);
  a->clump = nullptr;
  return c;
}
// Only stores the pointer; unlike an atomic, the clump does not go through
// _rwObjectHasFrameSetFrame. RpClumpDestroy later destroys the whole hierarchy this frame belongs
// to, so it must not be freed separately before that.
RpClump* RpClumpSetFrame(RpClump* c, RwFrame* f) {
  c->object.parent = f;
  return c;
}
RwFrame* RpClumpGetFrame(const RpClump* c) { return static_cast<RwFrame*>(c->object.parent); }

// The next link is read before the call, so the callback may remove or destroy the atomic it is
// given, but not the one after it. A null result from the callback ends the walk early.
RpClump* RpClumpForAllAtomics(RpClump* c, RpAtomicCallBack cb, void* data) {
  for (RwLLLink* l = c->atomicList.link.next; l != &c->atomicList.link;) {
    RwLLLink* next = l->next;
    if (!cb(rwLLLinkGetData(l, RpAtomic, inClumpLink), data)) break;
    l = next;
  }
  return c;
}

s32 RpClumpGetNumAtomics(const RpClump* c) {
  s32 n = 0;
  for (RwLLLink* l = c->atomicList.link.next; l != &c->atomicList.link; l = l->next) n++;
  return n;
}
RpWorld* RpClumpGetWorld(const RpClump* c) { return c->world; }

// Draws by the render flag alone, without a view test. The next link is read after drawing, so a
// render callback must leave its atomic in the list.
RpClump* RpClumpRender(RpClump* c) {
  for (RwLLLink* l = c->atomicList.link.next; l != &c->atomicList.link; l = l->next) {
    RpAtomic* a = rwLLLinkGetData(l, RpAtomic, inClumpLink);
    if (a->object.object.flags & rpATOMICRENDER) RpAtomicRender(a);
  }
  return c;
}

// Frames are matched by position. Both frame lists are built in the same way from equal
// hierarchies, so an atomic on source frame 3 gets frame 3 of the copy.
RpClump* RpClumpClone(RpClump* src) {
  RwFrame* srcRoot = RpClumpGetFrame(src);
  rwFrameList srcList = {nullptr, 0}, dstList = {nullptr, 0};
  RpClump* c = RpClumpCreate();
  if (!c) return nullptr;
  auto fail = [&]() -> RpClump* {
    _rwFrameListDeinitialize(&srcList);
    _rwFrameListDeinitialize(&dstList);
    RpClumpDestroy(c);
    return nullptr;
  };
  if (srcRoot) {
    RwFrame* root = RwFrameCloneHierarchy(srcRoot);
    if (!root) return fail();
    // Attached before anything else can fail, so that fail() frees the copied hierarchy through
    // the clump.
    RpClumpSetFrame(c, root);
    if (!_rwFrameListInitialize(&srcList, srcRoot) || !_rwFrameListInitialize(&dstList, root))
      return fail();
  }
  for (RwLLLink* l = src->atomicList.link.next; l != &src->atomicList.link; l = l->next) {
    RpAtomic* sa = rwLLLinkGetData(l, RpAtomic, inClumpLink);
    RpAtomic* a = RpAtomicClone(sa);
    if (!a) return fail();
    RpClumpAddAtomic(c, a);
    s32 fi = _rwFrameListFindFrame(&srcList, RpAtomicGetFrame(sa));
    // An atomic whose frame lies outside the clump's hierarchy has no counterpart, and its clone
    // gets no frame here.
    if (fi >= 0) RpAtomicSetFrame(a, dstList.frames[fi]);
  }
  // Clump plug-ins are copied last, when the clone's frames and atomics are in place.
  if (!_rwPluginRegistryCopyObject(&clumpTKList, c, src)) return fail();
  _rwFrameListDeinitialize(&srcList);
  _rwFrameListDeinitialize(&dstList);
  return c;
}

s32 RpClumpRegisterPlugin(s32 size, u32 id, RwPluginObjectConstructor c, RwPluginObjectDestructor d,
                          RwPluginObjectCopy cp) {
  return _rwPluginRegistryAddPlugin(&clumpTKList, size, id, c, d, cp);
}
s32 RpClumpRegisterPluginStream(u32 id, RwPluginDataChunkReadCallBack r,
                                RwPluginDataChunkWriteCallBack w,
                                RwPluginDataChunkGetSizeCallBack g) {
  return _rwPluginRegistryAddPluginStream(&clumpTKList, id, r, w, g);
}
s32 RpClumpGetPluginOffset(u32 id) { return _rwPluginRegistryGetPluginOffset(&clumpTKList, id); }

// ---- Geometry lists
// ------------------------------------------------------------------------------
void _rpGeometryListDeinitialize(rpGeometryList* list) {
  // After a read that broke off, the unfilled slots are still null and are skipped. Zeroing the
  // count at the end keeps a second call from releasing the geometries again.
  for (s32 i = 0; i < list->numGeoms; ++i)
    if (list->geometries[i]) RpGeometryDestroy(list->geometries[i]);
  RwFree(list->geometries);
  list->geometries = nullptr;
  list->numGeoms = 0;
}

namespace {
// Finds the chunk and checks its library version.
RwBool find_readable_chunk(RwStream* s, u32 type, u32* length, const char* what) {
  u32 version = 0;
  return RwStreamFindChunk(s, type, length, &version) && _rwStreamVersionIsReadable(version, what);
}
}  // namespace

rpGeometryList* _rpGeometryListStreamRead(RwStream* s, rpGeometryList* list,
                                          rpGeometryStreamReader* readGeometry) {
  list->geometries = nullptr;
  list->numGeoms = 0;
  u32 length = 0;
  // Every failure from here on leaves the list empty. On success the list holds one reference to
  // each geometry, which the caller gives back with _rpGeometryListDeinitialize.
  if (!find_readable_chunk(s, rwID_GEOMETRYLIST, &length, "geometry list")) return nullptr;
  const s32 end = _rwStreamChunkEnd(s);
  if (!_rwStreamFindStruct(s, &length, 4, "geometry list")) return nullptr;
  s32 count = 0;
  if (!rw_read_s32(s, &count) || !RwStreamSkip(s, length - 4)) return nullptr;
  // Each geometry is a chunk of at least two headers and a 16-byte struct head.
  if (count < 0 || u64(count) * 40 > RwStreamBytesLeft(s)) {
    _rwErrorSetf(rwE_BADCHUNK, "geometry list: %d geometries cannot fit the %u bytes left", count,
                 RwStreamBytesLeft(s));
    return nullptr;
  }
  // No array is made for a count of zero. _rpClumpAtomicStreamRead takes an empty list to mean
  // that each atomic brings its own geometry chunk.
  if (count == 0) return _rwStreamCloseChunk(s, end, "geometry list") ? list : nullptr;
  list->geometries = static_cast<RpGeometry**>(RwCalloc(u32(count), sizeof(RpGeometry*)));
  if (!list->geometries) return nullptr;
  // Set before the loop so that cleanup covers the geometries read so far; the zeroed array marks
  // the rest as absent.
  list->numGeoms = count;
  for (s32 i = 0; i < count; ++i) {
    u32 gl = 0;
    if (!find_readable_chunk(s, rwID_GEOMETRY, &gl, "geometry") ||
        !(list->geometries[i] = readGeometry(s))) {
      _rpGeometryListDeinitialize(list);
      return nullptr;
    }
  }
  if (!_rwStreamCloseChunk(s, end, "geometry list")) {
    _rpGeometryListDeinitialize(list);
    return nullptr;
  }
  return list;
}

// ---- Atomic chunk
// --------------------------------------------------------------------------------
RpAtomic* _rpClumpAtomicStreamRead(RwStream* s, const rwFrameList* frames,
                                   const rpGeometryList* geometries) {
  u32 length = 0;
  if (!RwStreamFindChunk(s, rwID_ATOMIC, &length, nullptr)) return nullptr;
  const s32 end = _rwStreamChunkEnd(s);
  if (!_rwStreamFindStruct(s, &length, 12, "atomic")) return nullptr;
  // The words are frame index, geometry index, flags and a fourth that is not used here. A 12-byte
  // struct leaves the fourth at 0; of a 20-byte struct, 16 bytes are read and 4 skipped.
  s32 w[4] = {0, 0, 0, 0};
  const u32 take = length < 16 ? length : 16;
  if (!RwStreamReadInt32(s, w, take) || !RwStreamSkip(s, length - take)) return nullptr;
  RpAtomic* a = RpAtomicCreate();
  if (!a) return nullptr;
  auto fail = [&]() -> RpAtomic* {
    RpAtomicDestroy(a);
    return nullptr;
  };
  a->object.object.flags = u8(w[2]);
  // With an empty frame list the index is ignored and the atomic stays without a frame.
  if (frames->numFrames > 0) {
    if (w[0] < 0 || w[0] >= frames->numFrames) {
      _rwErrorSetf(rwE_BADCHUNK, "atomic: frame %d of %d", w[0], frames->numFrames);
      return fail();
    }
    RpAtomicSetFrame(a, frames->frames[w[0]]);
  }
  if (geometries->numGeoms > 0) {
    if (w[1] < 0 || w[1] >= geometries->numGeoms) {
      _rwErrorSetf(rwE_BADCHUNK, "atomic: geometry %d of %d", w[1], geometries->numGeoms);
      return fail();
    }
    // Takes the atomic's own reference, so the caller can release the shared list afterwards.
    RpAtomicSetGeometry(a, geometries->geometries[w[1]], 0);
  } else {
    u32 gl = 0;
    if (!RwStreamFindChunk(s, rwID_GEOMETRY, &gl, nullptr)) return fail();
    RpGeometry* g = RpGeometryStreamRead(s);
    if (!g) return fail();
    RpAtomicSetGeometry(a, g, 0);
    RpGeometryDestroy(g);  // the atomic holds the reference
  }
  if (!_rwPluginRegistryReadDataChunks(&atomicTKList, s, a) ||
      !_rwStreamCloseChunk(s, end, "atomic"))
    return fail();
  u32 rightsId = 0, rightsExtra = 0;
  // Asks for the rights id after all plug-in chunks of this atomic have been read, so the rights
  // callback finds their data loaded. An id of zero means there is nothing to call.
  _rwPluginRegistryGetLastRights(&rightsId, &rightsExtra);
  if (rightsId) _rwPluginRegistryInvokeRights(&atomicTKList, rightsId, a, rightsExtra);
  return a;
}

// ---- Clump chunk
// ---------------------------------------------------------------------------------
RpClump* RpClumpStreamRead(RwStream* s) { return _rpClumpStreamRead(s, RpGeometryStreamRead); }

// Expects the caller to have consumed the clump's chunk header. The order is fixed: counts, frame
// list, geometry list, atomics, plug-in data; the atomics' indices need both lists first.
RpClump* _rpClumpStreamRead(RwStream* s, rpGeometryStreamReader* readGeometry) {
  const s32 end = _rwStreamChunkEnd(s);
  u32 length = 0;
  if (!_rwStreamFindStruct(s, &length, 12, "clump")) return nullptr;
  s32 counts[3];
  if (!RwStreamReadInt32(s, counts, 12) || !RwStreamSkip(s, length - 12)) return nullptr;
  const s32 numAtomics = counts[0];
  // Bounds the count by the bytes left before anything is allocated: 10 atomics need 400 bytes.
  // The 64-bit product cannot wrap.
  if (numAtomics < 0 || u64(numAtomics) * 40 > RwStreamBytesLeft(s)) {
    _rwErrorSetf(rwE_BADCHUNK, "clump: %d atomics cannot fit the %u bytes left", numAtomics,
                 RwStreamBytesLeft(s));
    return nullptr;
  }
  RpClump* c = RpClumpCreate();
  if (!c) return nullptr;
  rwFrameList frames = {nullptr, 0};
  rpGeometryList geometries = {nullptr, 0};
  auto fail = [&]() -> RpClump* {
    // Frames not yet owned by the clump are destroyed with the list: every further root with
    // its hierarchy. A frame's descendants come after it in the list, so walking backwards
    // never reads a frame that an earlier root's destruction freed.
    RwFrame* root = frames.numFrames ? frames.frames[0] : nullptr;
    // Gives the first root to the clump, so RpClumpDestroy below frees it along with the atomics.
    // If the clump already has its frame, nothing changes.
    if (root && !RpClumpGetFrame(c)) RpClumpSetFrame(c, root);
    for (s32 i = frames.numFrames - 1; i >= 1; --i)
      if (!frames.frames[i]->parentFrame) RwFrameDestroyHierarchy(frames.frames[i]);
    _rwFrameListDeinitialize(&frames);
    _rpGeometryListDeinitialize(&geometries);
    RpClumpDestroy(c);
    return nullptr;
  };
  u32 fl = 0;
  if (!find_readable_chunk(s, rwID_FRAMELIST, &fl, "frame list") ||
      !_rwFrameListStreamRead(s, &frames))
    return fail();
  // The clump keeps a single frame pointer, so a second root could not be reached from it.
  for (s32 i = 1; i < frames.numFrames; ++i)
    if (!frames.frames[i]->parentFrame) {
      _rwErrorSetf(rwE_BADCHUNK, "clump: frame %d has no parent (only the first may be a root)", i);
      return fail();
    }
  if (!_rpGeometryListStreamRead(s, &geometries, readGeometry)) return fail();
  for (s32 i = 0; i < numAtomics; ++i) {
    RpAtomic* a = _rpClumpAtomicStreamRead(s, &frames, &geometries);
    if (!a) return fail();
    RpClumpAddAtomic(c, a);
  }
  if (frames.numFrames > 0) RpClumpSetFrame(c, frames.frames[0]);
  // Each atomic has its own reference by now. Emptying the list here also means that a later
  // fail() has no geometry to release twice.
  _rpGeometryListDeinitialize(&geometries);
  if (!_rwPluginRegistryReadDataChunks(&clumpTKList, s, c) || !_rwStreamCloseChunk(s, end, "clump"))
    return fail();
  _rwFrameListDeinitialize(&frames);
  return c;
}

namespace {
// Index tables shared by the size calculation and the writer. Both must work from the same layout,
// or the lengths in the headers would not match the data.
struct ClumpLayout {
  rwFrameList frames;
  rpGeometryList geometries;  // distinct geometries in order of first use (no references)
};

// Also checks that the clump can be written: each atomic needs a geometry and a frame in the
// clump's hierarchy. On false the partly filled layout must still go to clump_layout_free.
bool clump_layout(const RpClump* c, ClumpLayout* out) {
  out->frames = {nullptr, 0};
  out->geometries = {nullptr, 0};
  RwFrame* root = RpClumpGetFrame(c);
  if (root && !_rwFrameListInitialize(&out->frames, root)) return false;
  const s32 n = RpClumpGetNumAtomics(c);
  if (n > 0) {
    out->geometries.geometries = static_cast<RpGeometry**>(RwCalloc(u32(n), sizeof(RpGeometry*)));
    if (!out->geometries.geometries) return false;
  }
  for (RwLLLink* l = c->atomicList.link.next; l != &c->atomicList.link; l = l->next) {
    RpAtomic* a = rwLLLinkGetData(l, RpAtomic, inClumpLink);
    if (_rwFrameListFindFrame(&out->frames, RpAtomicGetFrame(a)) < 0) {
      _rwErrorSetf(rwE_BADARG, "clump write: an atomic's frame is not in the clump's hierarchy");
      return false;
    }
    if (!a->geometry) {
      _rwErrorSetf(rwE_BADARG, "clump write: an atomic has no geometry");
      return false;
    }
    // Atomics with geometries A, B, A give the table A, B and later the indices 0, 1, 0. The table
    // cannot overflow, since it has a slot for each atomic.
    bool seen = false;
    for (s32 i = 0; i < out->geometries.numGeoms; ++i)
      seen = seen || out->geometries.geometries[i] == a->geometry;
    if (!seen) out->geometries.geometries[out->geometries.numGeoms++] = a->geometry;
  }
  return true;
}

void clump_layout_free(ClumpLayout* l) {
  _rwFrameListDeinitialize(&l->frames);
  // The table took no references, so only the array itself is freed.
  RwFree(l->geometries.geometries);
}

s32 atomic_chunk_size(const RpAtomic* a) {
  // Chunk header 12, struct header 12 and four words 16: 40 bytes before plug-in data.
  return 12 + 12 + 16 + _rwPluginRegistryGetSize(&atomicTKList, a);
}

s32 clump_size(const RpClump* c, const ClumpLayout& l) {
  // The clump header and its counts take 36 bytes, the geometry list's two headers and its count
  // 28. The clump's own header is included.
  s32 size = 12 + 12 + 12 + _rwFrameListStreamGetSize(&l.frames) + 12 + 12 + 4;
  for (s32 i = 0; i < l.geometries.numGeoms; ++i)
    size += RpGeometryStreamGetSize(l.geometries.geometries[i]);
  for (RwLLLink* k = c->atomicList.link.next; k != &c->atomicList.link; k = k->next)
    size += atomic_chunk_size(rwLLLinkGetData(k, RpAtomic, inClumpLink));
  return size + _rwPluginRegistryGetSize(&clumpTKList, c);
}
}  // namespace

// Gives -1 for a clump that clump_layout refuses.
s32 RpClumpStreamGetSize(const RpClump* c) {
  ClumpLayout l;
  s32 size = clump_layout(c, &l) ? clump_size(c, l) : -1;
  clump_layout_free(&l);
  return size;
}

// A clump that cannot be written is refused before the first byte. If the stream fails later, null
// is returned and the bytes already written stay in it.
const RpClump* RpClumpStreamWrite(const RpClump* c, RwStream* s) {
  ClumpLayout l;
  bool ok = clump_layout(c, &l);
  if (ok && l.frames.numFrames == 0) {
    _rwErrorSetf(rwE_BADARG, "clump write: the clump has no frame");
    ok = false;
  }
  if (ok) {
    s32 counts[3] = {RpClumpGetNumAtomics(c), 0, 0};
    s32 glSize = 12 + 4;
    for (s32 i = 0; i < l.geometries.numGeoms; ++i)
      glSize += RpGeometryStreamGetSize(l.geometries.geometries[i]);
    // Headers hold the payload length, hence the 12 taken off. The chain stops at the first failed
    // write.
    ok = RwStreamWriteChunkHeader(s, rwID_CLUMP, clump_size(c, l) - 12) &&
         RwStreamWriteChunkHeader(s, rwID_STRUCT, 12) && RwStreamWriteInt32(s, counts, 12) &&
         _rwFrameListStreamWrite(&l.frames, s) &&
         RwStreamWriteChunkHeader(s, rwID_GEOMETRYLIST, glSize) &&
         RwStreamWriteChunkHeader(s, rwID_STRUCT, 4) && rw_write_s32(s, l.geometries.numGeoms);
    for (s32 i = 0; ok && i < l.geometries.numGeoms; ++i)
      ok = RpGeometryStreamWrite(l.geometries.geometries[i], s) != nullptr;
    for (RwLLLink* k = c->atomicList.link.next; ok && k != &c->atomicList.link; k = k->next) {
      const RpAtomic* a = rwLLLinkGetData(k, RpAtomic, inClumpLink);
      // The search needs no bound, because clump_layout entered the geometry of every atomic.
      s32 gi = 0;
      while (l.geometries.geometries[gi] != a->geometry) gi++;
      s32 w[4] = {_rwFrameListFindFrame(&l.frames, RpAtomicGetFrame(a)), gi,
                  s32(a->object.object.flags), 0};
      ok = RwStreamWriteChunkHeader(s, rwID_ATOMIC, atomic_chunk_size(a) - 12) &&
           RwStreamWriteChunkHeader(s, rwID_STRUCT, 16) && RwStreamWriteInt32(s, w, 16) &&
           _rwPluginRegistryWriteDataChunks(&atomicTKList, s, a);
    }
    ok = ok && _rwPluginRegistryWriteDataChunks(&clumpTKList, s, c);
  }
  clump_layout_free(&l);
  return ok ? c : nullptr;
}
