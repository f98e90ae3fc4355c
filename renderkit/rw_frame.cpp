// rw_frame.cpp -- frames: the hierarchy, modelling and world matrices with lazy
// synchronisation of dirty hierarchies, objects hanging on frames, and the frame list chunk.

#include "renderkit/rw_local.h"

// Keeps trees of frames in which a modelling matrix is relative to the parent and the LTM combines
// the matrices up to the root. A change marks the frame and puts its root on a shared dirty list;
// the LTMs are recomputed later, by RwFrameGetLTM for one hierarchy or by _rwFrameSyncDirty for
// the listed ones. A frame's object.parent names its root and parentFrame its direct parent, so
// tree changes must keep both right. After editing the matrix from RwFrameGetMatrix, call
// RwFrameUpdateObjects. The frame list code stores a hierarchy parents first and rebuilds it in
// that order.
RwPluginRegistry frameTKList = {sizeof(RwFrame), sizeof(RwFrame), 0, nullptr, nullptr, "frame"};

// ---- Lists -----------------------------------------------------------------------------------
void rwLinkListInitialize(RwLinkList* list) { list->link.next = list->link.prev = &list->link; }
RwBool rwLinkListEmpty(const RwLinkList* list) { return list->link.next == &list->link; }
// Adds at the tail, which is the sentinel's prev. The link must be detached, or its old neighbours
// would go on pointing at it.
void rwLinkListAddLLLink(RwLinkList* list, RwLLLink* l) {
  l->prev = list->link.prev;
  l->next = &list->link;
  list->link.prev->next = l;
  list->link.prev = l;
}
// A zeroed or self-linked link counts as detached. The link is left self-linked, so removing it a
// second time is harmless.
void rwLLLinkRemove(RwLLLink* l) {
  if (l->next && l->next != l) {
    l->prev->next = l->next;
    l->next->prev = l->prev;
  }
  l->next = l->prev = l;
}
RwBool rwLLLinkAttached(const RwLLLink* l) { return l->next && l->next != l; }

namespace {
// Sentinel of the roots whose hierarchies await synchronisation; mark_dirty checks the link so
// that a root is not added twice.
RwLinkList dirty_roots;
bool dirty_list_ready = false;

RwLinkList* dirty_list() {
  if (!dirty_list_ready) {
    rwLinkListInitialize(&dirty_roots);
    dirty_list_ready = true;
  }
  return &dirty_roots;
}

// Visits the whole subtree because frames store their root directly, which spares RwFrameGetRoot
// and mark_dirty a walk upwards.
void set_root(RwFrame* f, RwFrame* root) {
  f->object.parent = root;
  for (RwFrame* c = f->child; c; c = c->next) set_root(c, root);
}

// Descendants are not flagged, as sync_subtree carries the dirty state down to them. The root
// pointer must already be right, or the wrong hierarchy is listed.
void mark_dirty(RwFrame* f) {
  f->object.privateFlags |= rwFRAMEPRIVATESUBTREESYNCLTM | rwFRAMEPRIVATESUBTREESYNCOBJ;
  RwFrame* root = static_cast<RwFrame*>(f->object.parent);
  root->object.privateFlags |= rwFRAMEPRIVATEHIERARCHYSYNCLTM | rwFRAMEPRIVATEHIERARCHYSYNCOBJ;
  if (!rwLLLinkAttached(&root->inDirtyListLink))
    rwLinkListAddLLLink(dirty_list(), &root->inDirtyListLink);
}

// If B under A is dirty and C hangs under B, A keeps its LTM while B and C are recomputed. Clean
// frames are still visited, because a dirty one may lie below them.
void sync_subtree(RwFrame* f, const RwMatrix* parentLTM, bool dirty) {
  dirty = dirty || (f->object.privateFlags & rwFRAMEPRIVATESUBTREESYNCLTM);
  if (dirty) {
    if (parentLTM)
      RwMatrixMultiply(&f->ltm, &f->modelling, parentLTM);
    else
      f->ltm = f->modelling;
    for (RwLLLink* l = f->objectList.link.next; l != &f->objectList.link;) {
      // Fetched before the callback, which may take its object off this frame.
      RwLLLink* next = l->next;
      auto* o = rwLLLinkGetData(l, RwObjectHasFrame, lFrame);
      // The frame's own LTM is up to date here, but those of its children are not yet.
      if (o->sync) o->sync(o);
      l = next;
    }
  }
  f->object.privateFlags &= u8(~(rwFRAMEPRIVATESUBTREESYNCLTM | rwFRAMEPRIVATESUBTREESYNCOBJ));
  for (RwFrame* c = f->child; c; c = c->next) sync_subtree(c, &f->ltm, dirty);
}

void sync_hierarchy(RwFrame* root) {
  sync_subtree(root, nullptr, false);
  root->object.privateFlags &=
      u8(~(rwFRAMEPRIVATEHIERARCHYSYNCLTM | rwFRAMEPRIVATEHIERARCHYSYNCOBJ));
  rwLLLinkRemove(&root->inDirtyListLink);
}

// Does not touch the root pointer, so a frame that lives on needs set_root afterwards.
void unlink_from_parent(RwFrame* child) {
  RwFrame* p = child->parentFrame;
  if (!p) return;
  for (RwFrame** pp = &p->child; *pp; pp = &(*pp)->next)
    if (*pp == child) {
      *pp = child->next;
      break;
    }
  child->next = nullptr;
  child->parentFrame = nullptr;
}
}  // namespace

// The next use of dirty_list() starts with an empty list instead of links left from the ended
// engine run.
void rw_frame_engine_term() { dirty_list_ready = false; }

// The loop ends because sync_hierarchy takes the root it handled off the list.
void _rwFrameSyncDirty() {
  RwLinkList* list = dirty_list();
  while (!rwLinkListEmpty(list)) {
    RwFrame* root = rwLLLinkGetData(list->link.next, RwFrame, inDirtyListLink);
    sync_hierarchy(root);
  }
}

// ---- Objects on frames ------------------------------------------------------------------------
RwObjectHasFrame* _rwObjectHasFrameSetFrame(void* object, RwFrame* frame) {
  auto* o = static_cast<RwObjectHasFrame*>(object);
  // A null parent means the object hangs on no frame, so there is no link to take out.
  if (o->object.parent) rwLLLinkRemove(&o->lFrame);
  o->object.parent = frame;
  if (frame) {
    rwLinkListAddLLLink(&frame->objectList, &o->lFrame);
    // Marks the frame dirty so that the object's sync callback runs at the next synchronisation
    // even if the frame has not moved.
    RwFrameUpdateObjects(frame);
  } else {
    o->lFrame.next = o->lFrame.prev = &o->lFrame;
  }
  return o;
}

// ---- Frames -----------------------------------------------------------------------------------
RwFrame* RwFrameCreate() {
  auto* f = static_cast<RwFrame*>(rw_object_alloc(&frameTKList));
  if (!f) return nullptr;
  f->object.type = rwFRAME;
  // A new frame is its own root; mark_dirty below follows this pointer.
  f->object.parent = f;
  f->inDirtyListLink.next = f->inDirtyListLink.prev = &f->inDirtyListLink;
  RwMatrixSetIdentity(&f->modelling);
  RwMatrixSetIdentity(&f->ltm);
  rwLinkListInitialize(&f->objectList);
  if (!_rwPluginRegistryInitObject(&frameTKList, f)) {
    rw_object_free(&frameTKList, f);
    return nullptr;
  }
  mark_dirty(f);
  return f;
}

// Children survive, each as the root of its own hierarchy and marked dirty because its LTM no
// longer includes this frame. Attached objects are detached, not freed.
RwBool RwFrameDestroy(RwFrame* f) {
  if (!f) return FALSE;
  _rwPluginRegistryDeInitObject(&frameTKList, f);
  unlink_from_parent(f);
  // A root left on the dirty list would be visited by the next synchronisation after its memory
  // was freed.
  rwLLLinkRemove(&f->inDirtyListLink);
  while (RwFrame* c = f->child) {
    f->child = c->next;
    c->next = nullptr;
    c->parentFrame = nullptr;
    set_root(c, c);
    mark_dirty(c);
  }
  while (!rwLinkListEmpty(&f->objectList)) {
    auto* o = rwLLLinkGetData(f->objectList.link.next, RwObjectHasFrame, lFrame);
    _rwObjectHasFrameSetFrame(o, nullptr);
  }
  rw_object_free(&frameTKList, f);
  return TRUE;
}

// Destroying a child unlinks it from f, so f->child moves on to the next sibling until none is
// left.
RwBool RwFrameDestroyHierarchy(RwFrame* f) {
  if (!f) return FALSE;
  while (f->child) RwFrameDestroyHierarchy(f->child);
  return RwFrameDestroy(f);
}

RwMatrix* RwFrameGetMatrix(RwFrame* f) { return &f->modelling; }

// One dirty frame causes the whole hierarchy to be synchronised, so object sync callbacks can run
// inside this call.
RwMatrix* RwFrameGetLTM(RwFrame* f) {
  RwFrame* root = static_cast<RwFrame*>(f->object.parent);
  if (root->object.privateFlags & rwFRAMEPRIVATEHIERARCHYSYNCLTM) sync_hierarchy(root);
  return &f->ltm;
}

RwFrame* RwFrameUpdateObjects(RwFrame* f) {
  mark_dirty(f);
  return f;
}

RwFrame* RwFrameAddChild(RwFrame* parent, RwFrame* child) {
  if (!parent || !child || parent == child) return nullptr;
  // Finding the child among the parent's ancestors means the link would close a loop, and the
  // recursive walks would not end.
  for (RwFrame* p = parent; p; p = p->parentFrame)
    if (p == child) {
      _rwErrorSetf(rwE_BADARG, "RwFrameAddChild: the child is an ancestor of the parent");
      return nullptr;
    }
  unlink_from_parent(child);
  // The child may have been a dirty root. It leaves the list and loses the root's flags, and
  // mark_dirty below lists the new root instead.
  rwLLLinkRemove(&child->inDirtyListLink);
  child->object.privateFlags &=
      u8(~(rwFRAMEPRIVATEHIERARCHYSYNCLTM | rwFRAMEPRIVATEHIERARCHYSYNCOBJ));
  // Appending at the end keeps sibling order, which clones and frame lists follow.
  RwFrame** pp = &parent->child;
  while (*pp) pp = &(*pp)->next;
  *pp = child;
  child->parentFrame = parent;
  set_root(child, static_cast<RwFrame*>(parent->object.parent));
  mark_dirty(child);
  return parent;
}

// The modelling matrix is kept as it is, so after the next synchronisation it becomes the frame's
// LTM and the old parent's transform no longer applies.
RwFrame* RwFrameRemoveChild(RwFrame* child) {
  if (!child->parentFrame) return child;
  unlink_from_parent(child);
  set_root(child, child);
  mark_dirty(child);
  return child;
}

RwFrame* RwFrameGetParent(const RwFrame* f) { return f->parentFrame; }
RwFrame* RwFrameGetRoot(const RwFrame* f) { return static_cast<RwFrame*>(f->object.parent); }

// A null from the callback ends the walk early. The next sibling is fetched first, so the callback
// may remove or destroy the frame it is given.
RwFrame* RwFrameForAllChildren(RwFrame* f, RwFrameCallBack cb, void* data) {
  for (RwFrame* c = f->child; c;) {
    RwFrame* next = c->next;
    if (!cb(c, data)) break;
    c = next;
  }
  return f;
}

RwFrame* RwFrameForAllObjects(RwFrame* f, RwObjectCallBack cb, void* data) {
  for (RwLLLink* l = f->objectList.link.next; l != &f->objectList.link;) {
    RwLLLink* next = l->next;
    auto* o = rwLLLinkGetData(l, RwObjectHasFrame, lFrame);
    if (!cb(&o->object, data)) break;
    l = next;
  }
  return f;
}

s32 RwFrameCount(RwFrame* f) {
  s32 n = 1;
  for (RwFrame* c = f->child; c; c = c->next) n += RwFrameCount(c);
  return n;
}

// When the matrix operation fails, the frame is not marked dirty and null is returned.
RwFrame* RwFrameTransform(RwFrame* f, const RwMatrix* m, RwOpCombineType op) {
  if (!RwMatrixTransform(&f->modelling, m, op)) return nullptr;
  return RwFrameUpdateObjects(f);
}
RwFrame* RwFrameTranslate(RwFrame* f, const RwV3d* v, RwOpCombineType op) {
  if (!RwMatrixTranslate(&f->modelling, v, op)) return nullptr;
  return RwFrameUpdateObjects(f);
}
RwFrame* RwFrameRotate(RwFrame* f, const RwV3d* axis, f32 angle, RwOpCombineType op) {
  if (!RwMatrixRotate(&f->modelling, axis, angle, op)) return nullptr;
  return RwFrameUpdateObjects(f);
}
RwFrame* RwFrameScale(RwFrame* f, const RwV3d* v, RwOpCombineType op) {
  if (!RwMatrixScale(&f->modelling, v, op)) return nullptr;
  return RwFrameUpdateObjects(f);
}
RwFrame* RwFrameOrthoNormalize(RwFrame* f) {
  RwMatrixOrthoNormalize(&f->modelling, &f->modelling);
  return RwFrameUpdateObjects(f);
}

namespace {
// Copies matrices and plug-in data, but the copy starts with no attached objects. Tree links are
// made anew by RwFrameAddChild.
RwFrame* clone_subtree(RwFrame* src) {
  RwFrame* f = static_cast<RwFrame*>(rw_object_alloc(&frameTKList));
  if (!f) return nullptr;
  f->object.type = rwFRAME;
  f->object.parent = f;
  f->inDirtyListLink.next = f->inDirtyListLink.prev = &f->inDirtyListLink;
  f->modelling = src->modelling;
  f->ltm = src->ltm;
  rwLinkListInitialize(&f->objectList);
  if (!_rwPluginRegistryInitObject(&frameTKList, f)) {
    rw_object_free(&frameTKList, f);
    return nullptr;
  }
  _rwPluginRegistryCopyObject(&frameTKList, f, src);
  for (RwFrame* c = src->child; c; c = c->next) {
    RwFrame* cc = clone_subtree(c);
    if (!cc) {
      // The children cloned so far already hang under f, so this frees them too.
      RwFrameDestroyHierarchy(f);
      return nullptr;
    }
    RwFrameAddChild(f, cc);
  }
  return f;
}
}  // namespace

RwFrame* RwFrameCloneHierarchy(RwFrame* root) {
  RwFrame* f = clone_subtree(root);
  // Needed for a frame without children, which no RwFrameAddChild call has marked.
  if (f) mark_dirty(f);
  return f;
}

// ---- Frame lists ------------------------------------------------------------------------------
namespace {
// Stores a frame before its children; the reader depends on this order. The array must have room
// for RwFrameCount(root) entries.
void collect(RwFrame* f, RwFrame** out, s32* n) {
  out[(*n)++] = f;
  for (RwFrame* c = f->child; c; c = c->next) collect(c, out, n);
}

// Frame record in the frame list's struct chunk.
constexpr u32 FRAME_RECORD_SIZE = 56;
}  // namespace

// The list owns the pointer array but not the frames, so _rwFrameListDeinitialize leaves them
// alive.
rwFrameList* _rwFrameListInitialize(rwFrameList* list, RwFrame* root) {
  list->numFrames = RwFrameCount(root);
  list->frames = static_cast<RwFrame**>(RwMalloc(u32(sizeof(RwFrame*)) * u32(list->numFrames)));
  if (!list->frames) return nullptr;
  s32 n = 0;
  collect(root, list->frames, &n);
  return list;
}

void _rwFrameListDeinitialize(rwFrameList* list) {
  RwFree(list->frames);
  list->frames = nullptr;
  list->numFrames = 0;
}

// Also gives -1 for a null frame, which is how a root's missing parent is written.
s32 _rwFrameListFindFrame(const rwFrameList* list, const RwFrame* frame) {
  for (s32 i = 0; i < list->numFrames; ++i)
    if (list->frames[i] == frame) return i;
  return -1;
}

rwFrameList* _rwFrameListStreamRead(RwStream* s, rwFrameList* list) {
  list->frames = nullptr;
  list->numFrames = 0;
  const s32 end = _rwStreamChunkEnd(s);
  u32 length = 0;
  if (!_rwStreamFindStruct(s, &length, 4, "frame list")) return nullptr;
  s32 count = 0;
  if (!rw_read_s32(s, &count)) return nullptr;
  // The 64-bit product cannot overflow for a 32-bit count. Three frames need 3 * 56 + 4 = 172
  // bytes, so a struct of 171 is refused.
  if (count < 0 || count > rwFRAMELISTMAXFRAMES || u64(count) * FRAME_RECORD_SIZE + 4 > length) {
    _rwErrorSetf(rwE_BADCHUNK, "frame list: %d frames (at most %d) in a %u-byte struct", count,
                 rwFRAMELISTMAXFRAMES, length);
    return nullptr;
  }
  RwFrame** frames = nullptr;
  if (count > 0) {
    // Zeroed so that fail() can tell which slots hold a frame.
    frames = static_cast<RwFrame**>(RwCalloc(u32(count), sizeof(RwFrame*)));
    if (!frames) return nullptr;
  }
  auto fail = [&]() -> rwFrameList* {
    // Children first, so that no frame is destroyed twice through a hierarchy.
    for (s32 i = count - 1; i >= 0; --i)
      if (frames[i]) RwFrameDestroy(frames[i]);
    RwFree(frames);
    return nullptr;
  };
  for (s32 i = 0; i < count; ++i) {
    // A record is 12 floats, a parent index and a flags word: 48 + 4 + 4 = 56 bytes.
    f32 m[12];
    s32 parentIndex = 0;
    u32 flags = 0;
    if (!RwStreamReadReal(s, m, sizeof m) || !rw_read_s32(s, &parentIndex) ||
        !rw_read_u32(s, &flags))
      return fail();
    RwFrame* f = RwFrameCreate();
    if (!f) return fail();
    frames[i] = f;
    f->modelling.right = {m[0], m[1], m[2]};
    f->modelling.up = {m[3], m[4], m[5]};
    f->modelling.at = {m[6], m[7], m[8]};
    f->modelling.pos = {m[9], m[10], m[11]};
    RwMatrixUpdate(&f->modelling);
    // A parent needs a lower index so that its frame already exists: frame 2 may name -1, 0 or 1,
    // frame 0 only -1, which makes a root. The frame is already in the array, so fail() destroys
    // it as well.
    if (parentIndex >= i || parentIndex < -1) {
      _rwErrorSetf(rwE_BADCHUNK, "frame list: frame %d names parent %d (parents come first)", i,
                   parentIndex);
      return fail();
    }
    if (parentIndex >= 0) RwFrameAddChild(frames[parentIndex], f);
  }
  if (length > u32(count) * FRAME_RECORD_SIZE + 4 &&
      !RwStreamSkip(s, length - u32(count) * FRAME_RECORD_SIZE - 4))
    return fail();
  // The extensions follow the struct in frame order, so plug-in readers see the hierarchy already
  // linked.
  for (s32 i = 0; i < count; ++i)
    if (!_rwPluginRegistryReadDataChunks(&frameTKList, s, frames[i])) return fail();
  if (!_rwStreamCloseChunk(s, end, "frame list")) return fail();
  list->frames = frames;
  list->numFrames = count;
  return list;
}

// For three frames the struct holds 4 + 168 = 172 bytes. To that come the struct's header, the
// three extensions and the list's own header.
s32 _rwFrameListStreamGetSize(const rwFrameList* list) {
  s32 size = s32(rwCHUNKHEADERSIZE) + 4 + s32(FRAME_RECORD_SIZE) * list->numFrames;
  for (s32 i = 0; i < list->numFrames; ++i)
    size += _rwPluginRegistryGetSize(&frameTKList, list->frames[i]);
  return s32(rwCHUNKHEADERSIZE) + size;
}

const rwFrameList* _rwFrameListStreamWrite(const rwFrameList* list, RwStream* s) {
  s32 body = _rwFrameListStreamGetSize(list) - s32(rwCHUNKHEADERSIZE);
  if (!RwStreamWriteChunkHeader(s, rwID_FRAMELIST, body)) return nullptr;
  if (!RwStreamWriteChunkHeader(s, rwID_STRUCT, 4 + s32(FRAME_RECORD_SIZE) * list->numFrames))
    return nullptr;
  if (!rw_write_s32(s, list->numFrames)) return nullptr;
  for (s32 i = 0; i < list->numFrames; ++i) {
    // The modelling matrix is stored, not the LTM, so a dirty hierarchy need not be synchronised
    // before writing.
    const RwMatrix& m = list->frames[i]->modelling;
    f32 rows[12] = {m.right.x, m.right.y, m.right.z, m.up.x,  m.up.y,  m.up.z,
                    m.at.x,    m.at.y,    m.at.z,    m.pos.x, m.pos.y, m.pos.z};
    // A frame whose parent lies outside the list gets -1 and is read back as a root.
    s32 parent = _rwFrameListFindFrame(list, list->frames[i]->parentFrame);
    if (!RwStreamWriteReal(s, rows, sizeof rows) || !rw_write_s32(s, parent) || !rw_write_u32(s, 0))
      return nullptr;
  }
  for (s32 i = 0; i < list->numFrames; ++i)
    if (!_rwPluginRegistryWriteDataChunks(&frameTKList, s, list->frames[i])) return nullptr;
  return list;
}
