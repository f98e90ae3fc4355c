// rp_hanim.cpp -- the animation hierarchy: node records and matrices, the frame plug-in that
// carries node ids and hierarchies, and its stream chunk.

#include "renderkit/rphanim.h"
#include "renderkit/rw_local.h"

namespace {
// Lives inside a frame's own memory at the plug-in offset. An id of -1 means no node id was given.
// The frame owns the hierarchy: frame_dtor destroys it with the frame, and the hierarchy's
// parentFrame points back here.
struct HAnimFrameExt {
  s32 id;
  RpHAnimHierarchy* hierarchy;
};
// The plug-in's offset in frames while it is registered, else -1.
s32 frame_offset_now() { return RwFrameGetPluginOffset(rwID_HANIMPLUGIN); }
constexpr u32 HANIM_STREAM_VERSION = 0x100;
constexpr u32 HANIM_NODE_SIZE = 12;

// Call this only after checking that frame_offset_now() is not negative. An offset of -1 would
// give an address just before the frame.
HAnimFrameExt* ext(const RwFrame* f) {
  return reinterpret_cast<HAnimFrameExt*>(reinterpret_cast<u8*>(const_cast<RwFrame*>(f)) +
                                          frame_offset_now());
}

void* frame_ctor(void* object, s32 offset, s32) {
  auto* e = reinterpret_cast<HAnimFrameExt*>(static_cast<u8*>(object) + offset);
  e->id = -1;
  e->hierarchy = nullptr;
  return object;
}
// RpHAnimHierarchyDestroy clears this slot itself only when parentFrame leads back to it, so the
// slot is cleared again here for the other cases.
void* frame_dtor(void* object, s32 offset, s32) {
  auto* e = reinterpret_cast<HAnimFrameExt*>(static_cast<u8*>(object) + offset);
  if (e->hierarchy) RpHAnimHierarchyDestroy(e->hierarchy);
  e->hierarchy = nullptr;
  return object;
}
// A copied frame keeps the node id and gets a hierarchy of its own with the same nodes and
// matrices (its node frames are found again by RpHAnimHierarchyAttach).
void* frame_copy(void* dst, const void* src, s32 offset, s32) {
  auto* d = reinterpret_cast<HAnimFrameExt*>(static_cast<u8*>(dst) + offset);
  auto* s = reinterpret_cast<const HAnimFrameExt*>(static_cast<const u8*>(src) + offset);
  d->id = s->id;
  if (const RpHAnimHierarchy* h = s->hierarchy) {
    RpHAnimHierarchy* c =
        RpHAnimHierarchyCreate(h->numNodes, nullptr, nullptr, h->flags, h->maxKeyFrameSize);
    if (!c) return nullptr;
    for (s32 i = 0; i < h->numNodes; ++i) {
      c->pNodeInfo[i] = h->pNodeInfo[i];
      // The record copy above brings along the source's pFrame, which would tie the new hierarchy
      // to frames of the source tree.
      c->pNodeInfo[i].pFrame = nullptr;
      c->pMatrixArray[i] = h->pMatrixArray[i];
    }
    c->parentFrame = static_cast<RwFrame*>(dst);
    d->hierarchy = c;
  }
  return dst;
}

// Must agree with the bytes frame_write puts out: 12 for version, id and node count, then 8 for
// flags and key size and 12 per node. A hierarchy of 3 nodes gives 12 + 8 + 36 = 56.
s32 frame_size(const void* object, s32 offset, s32) {
  auto* e = reinterpret_cast<const HAnimFrameExt*>(static_cast<const u8*>(object) + offset);
  if (e->id == -1 && !e->hierarchy) return 0;
  s32 n = 12;
  if (e->hierarchy) n += 8 + s32(HANIM_NODE_SIZE) * e->hierarchy->numNodes;
  return n;
}

// A node count of 0 stands for no hierarchy, which is unambiguous because RpHAnimHierarchyCreate
// refuses empty ones. Matrices are not written, so a hierarchy read back starts with identity
// matrices.
RwStream* frame_write(RwStream* s, s32, const void* object, s32 offset, s32) {
  auto* e = reinterpret_cast<const HAnimFrameExt*>(static_cast<const u8*>(object) + offset);
  const RpHAnimHierarchy* h = e->hierarchy;
  if (!rw_write_u32(s, HANIM_STREAM_VERSION) || !rw_write_s32(s, e->id) ||
      !rw_write_s32(s, h ? h->numNodes : 0))
    return nullptr;
  if (!h) return s;
  if (!rw_write_s32(s, h->flags) || !rw_write_s32(s, h->maxKeyFrameSize)) return nullptr;
  for (s32 i = 0; i < h->numNodes; ++i) {
    const RpHAnimNodeInfo& n = h->pNodeInfo[i];
    if (!rw_write_s32(s, n.nodeID) || !rw_write_s32(s, n.nodeIndex) || !rw_write_s32(s, n.flags))
      return nullptr;
  }
  return s;
}

RwStream* frame_read(RwStream* s, s32 length, void* object, s32 offset, s32) {
  auto* e = reinterpret_cast<HAnimFrameExt*>(static_cast<u8*>(object) + offset);
  if (length < 12) {
    rw_error_chunk("animation hierarchy chunk", 12, u32(length));
    return nullptr;
  }
  u32 version = 0;
  s32 id = 0, numNodes = 0;
  if (!rw_read_u32(s, &version) || !rw_read_s32(s, &id) || !rw_read_s32(s, &numNodes))
    return nullptr;
  if (version != HANIM_STREAM_VERSION) {
    _rwErrorSetf(rwE_BADVERSION, "animation hierarchy chunk: version 0x%x is not 0x%x", version,
                 HANIM_STREAM_VERSION);
    return nullptr;
  }
  e->id = id;
  if (numNodes == 0) return s;
  // Checks the count against the chunk length before anything is allocated. The 20 is the 12 byte
  // header plus flags and key size, so 3 nodes need 56 bytes and a length of 55 is refused. The
  // 64-bit sum cannot wrap.
  if (numNodes < 0 || numNodes > 0xFFFF ||
      20 + u64(numNodes) * HANIM_NODE_SIZE > u64(u32(length))) {
    _rwErrorSetf(rwE_BADCHUNK, "animation hierarchy chunk: %d nodes do not fit %d bytes", numNodes,
                 length);
    return nullptr;
  }
  s32 flags = 0, keySize = 0;
  if (!rw_read_s32(s, &flags) || !rw_read_s32(s, &keySize)) return nullptr;
  RpHAnimHierarchy* h = RpHAnimHierarchyCreate(numNodes, nullptr, nullptr, flags, keySize);
  if (!h) return nullptr;
  for (s32 i = 0; i < numNodes; ++i) {
    s32 w[3];
    // One node is three 32-bit values in the order frame_write uses: id, index, flags.
    if (!RwStreamReadInt32(s, w, 12)) {
      // No frame holds the new hierarchy yet, so each failure in this loop has to free it here.
      RpHAnimHierarchyDestroy(h);
      return nullptr;
    }
    if (w[1] < 0 || w[1] >= numNodes) {
      _rwErrorSetf(rwE_BADCHUNK, "animation hierarchy: node %d has index %d of %d", i, w[1],
                   numNodes);
      RpHAnimHierarchyDestroy(h);
      return nullptr;
    }
    h->pNodeInfo[i] = {w[0], w[1], w[2], nullptr};
  }
  // The old hierarchy is replaced only after every node has been read, so a failure above leaves
  // it in place.
  if (e->hierarchy) RpHAnimHierarchyDestroy(e->hierarchy);
  e->hierarchy = h;
  h->parentFrame = static_cast<RwFrame*>(object);
  return s;
}

// Searches depth first, a frame before its children, and returns the first match when ids repeat.
// Siblings of the starting frame are not visited.
RwFrame* find_by_id(RwFrame* f, s32 id) {
  if (RpHAnimFrameGetID(f) == id) return f;
  for (RwFrame* c = f->child; c; c = c->next)
    if (RwFrame* r = find_by_id(c, id)) return r;
  return nullptr;
}
}  // namespace

RwBool RtAnimInitialize() {
  if (_rwEngineGetState() < 1) {
    _rwErrorSetf(rwE_NOTINIT, "RtAnimInitialize: the engine is not initialised");
    return FALSE;
  }
  return TRUE;
}

RwBool RpHAnimPluginAttach() {
  if (RwFrameRegisterPlugin(sizeof(HAnimFrameExt), rwID_HANIMPLUGIN, frame_ctor, frame_dtor,
                            frame_copy) < 0)
    return FALSE;
  return RwFrameRegisterPluginStream(rwID_HANIMPLUGIN, frame_read, frame_write, frame_size) >= 0;
}

// nodeFlags and nodeIDs may each be null, giving zeros; otherwise their values are copied and the
// arrays stay with the caller. Each node's index starts as its array position.
RpHAnimHierarchy* RpHAnimHierarchyCreate(s32 numNodes, const u32* nodeFlags, const s32* nodeIDs,
                                         s32 flags, s32 maxKeyFrameSize) {
  if (numNodes <= 0 || numNodes > 0xFFFF) {
    _rwErrorSetf(rwE_BADARG, "RpHAnimHierarchyCreate: %d nodes (1 to 65535)", numNodes);
    return nullptr;
  }
  // Zeroed memory leaves parentFrame null, so RpHAnimHierarchyDestroy touches no frame if an
  // allocation below fails.
  auto* h = static_cast<RpHAnimHierarchy*>(RwCalloc(1, sizeof(RpHAnimHierarchy)));
  if (!h) return nullptr;
  h->flags = flags;
  h->numNodes = numNodes;
  h->maxKeyFrameSize = maxKeyFrameSize;
  h->pNodeInfo = static_cast<RpHAnimNodeInfo*>(RwCalloc(u32(numNodes), sizeof(RpHAnimNodeInfo)));
  h->pMatrixArray = static_cast<RwMatrix*>(RwMalloc(u32(numNodes) * sizeof(RwMatrix)));
  if (!h->pNodeInfo || !h->pMatrixArray) {
    RpHAnimHierarchyDestroy(h);
    return nullptr;
  }
  for (s32 i = 0; i < numNodes; ++i) {
    RwMatrixSetIdentity(&h->pMatrixArray[i]);
    h->pNodeInfo[i] = {nodeIDs ? nodeIDs[i] : 0, i, nodeFlags ? s32(nodeFlags[i]) : 0, nullptr};
  }
  return h;
}

// Always returns null. The parent frame's slot is cleared only if it still names this hierarchy,
// so a frame that has since been given another one keeps it.
RpHAnimHierarchy* RpHAnimHierarchyDestroy(RpHAnimHierarchy* h) {
  if (!h) return nullptr;
  if (h->parentFrame && frame_offset_now() >= 0 && ext(h->parentFrame)->hierarchy == h)
    ext(h->parentFrame)->hierarchy = nullptr;
  RwFree(h->pNodeInfo);
  RwFree(h->pMatrixArray);
  RwFree(h);
  return nullptr;
}

// Searches from parentFrame downwards once per node. A node whose id is not found gets a null
// pFrame and the call still succeeds, so callers must check each pFrame. Run it again after ids or
// the frame tree change.
RpHAnimHierarchy* RpHAnimHierarchyAttach(RpHAnimHierarchy* h) {
  if (!h->parentFrame) return nullptr;
  for (s32 i = 0; i < h->numNodes; ++i)
    h->pNodeInfo[i].pFrame = find_by_id(h->parentFrame, h->pNodeInfo[i].nodeID);
  return h;
}

// Forgets the node frames but keeps parentFrame, so RpHAnimHierarchyAttach can be called again.
RpHAnimHierarchy* RpHAnimHierarchyDetach(RpHAnimHierarchy* h) {
  for (s32 i = 0; i < h->numNodes; ++i) h->pNodeInfo[i].pFrame = nullptr;
  return h;
}

// Returns the position in pNodeInfo, not the stored nodeIndex, which may differ in a hierarchy
// read from a stream. With ids 10, 20, 20, asking for 20 gives 1 and asking for 30 gives -1.
s32 RpHAnimIDGetIndex(const RpHAnimHierarchy* h, s32 id) {
  for (s32 i = 0; i < h->numNodes; ++i)
    if (h->pNodeInfo[i].nodeID == id) return i;
  return -1;
}

RwMatrix* RpHAnimHierarchyGetMatrixArray(RpHAnimHierarchy* h) { return h->pMatrixArray; }

RpHAnimHierarchy* RpHAnimFrameGetHierarchy(const RwFrame* f) {
  return frame_offset_now() >= 0 ? ext(f)->hierarchy : nullptr;
}

// The frame takes ownership of h, and a different hierarchy it held is destroyed. Passing null
// just removes the old one.
RwFrame* RpHAnimFrameSetHierarchy(RwFrame* f, RpHAnimHierarchy* h) {
  if (frame_offset_now() < 0) return nullptr;
  HAnimFrameExt* e = ext(f);
  // Setting the same hierarchy again must not free it, hence the comparison with h.
  if (e->hierarchy && e->hierarchy != h) {
    e->hierarchy->parentFrame = nullptr;
    RpHAnimHierarchyDestroy(e->hierarchy);
  }
  e->hierarchy = h;
  if (h) h->parentFrame = f;
  return f;
}

s32 RpHAnimFrameGetID(const RwFrame* f) { return frame_offset_now() >= 0 ? ext(f)->id : -1; }

// Node frames already found by RpHAnimHierarchyAttach are not updated by a new id.
RwFrame* RpHAnimFrameSetID(RwFrame* f, s32 id) {
  if (frame_offset_now() < 0) return nullptr;
  ext(f)->id = id;
  return f;
}

// Returns the first hierarchy found depth first, starting with the frame itself, so one on a
// parent wins over one deeper down.
RpHAnimHierarchy* RpHAnimGetHierarchyBelow(RwFrame* f) {
  if (RpHAnimHierarchy* h = RpHAnimFrameGetHierarchy(f)) return h;
  for (RwFrame* c = f->child; c; c = c->next)
    if (RpHAnimHierarchy* h = RpHAnimGetHierarchyBelow(c)) return h;
  return nullptr;
}
