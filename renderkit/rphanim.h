// rphanim.h -- the renderer kit's animation hierarchy: node ids, push and pop flags and one
// object-space matrix per node, carried by a frame of a model and streamed with its frames.
#pragma once

#include "renderkit/rwcore.h"

enum : s32 {
  rpHANIMPOPPARENTMATRIX = 0x01,   // after this node, return to the parent on the stack
  rpHANIMPUSHPARENTMATRIX = 0x02,  // this node keeps the current parent for a later sibling
};
// Hierarchy flags.
enum : s32 {
  rpHANIMHIERARCHYSUBHIERARCHY = 0x01,
  rpHANIMHIERARCHYNOMATRICES = 0x02,
  rpHANIMHIERARCHYUPDATEMODELLINGMATRICES = 0x1000,
  rpHANIMHIERARCHYUPDATELTMS = 0x2000,
  rpHANIMHIERARCHYLOCALSPACEMATRICES = 0x4000,
};

struct RpHAnimNodeInfo {
  s32 nodeID;       // the node's 32-bit id (tag, limb number and the model's flag bits)
  s32 nodeIndex;    // index of the node in the hierarchy
  s32 flags;        // rpHANIMPUSHPARENTMATRIX, rpHANIMPOPPARENTMATRIX
  RwFrame* pFrame;  // the frame with the node's id, once attached
};

struct RpHAnimHierarchy {
  s32 flags;
  s32 numNodes;
  RwMatrix* pMatrixArray;  // numNodes object-space matrices, 16-byte aligned, identity at creation
  RpHAnimNodeInfo* pNodeInfo;
  RwFrame* parentFrame;  // the frame that carries the hierarchy
  s32 maxKeyFrameSize;
};

// Starts the animation toolkit: FALSE unless the engine is initialised. The kit keeps no
// keyframe schemes of its own (the engine's animations pose the hierarchy's matrices directly).
RwBool RtAnimInitialize();

// Registers the frame plug-in (node id and hierarchy per frame, with its stream chunk).
RwBool RpHAnimPluginAttach();

// A hierarchy of numNodes nodes with the given flags and ids (either array may be null: 0),
// or null. Node count 1 to 65535.
RpHAnimHierarchy* RpHAnimHierarchyCreate(s32 numNodes, const u32* nodeFlags, const s32* nodeIDs,
                                         s32 flags, s32 maxKeyFrameSize);
RpHAnimHierarchy* RpHAnimHierarchyDestroy(RpHAnimHierarchy* hierarchy);
// Finds each node's frame below the hierarchy's parent frame by node id.
RpHAnimHierarchy* RpHAnimHierarchyAttach(RpHAnimHierarchy* hierarchy);
RpHAnimHierarchy* RpHAnimHierarchyDetach(RpHAnimHierarchy* hierarchy);
// Index of the node with the id, or -1.
s32 RpHAnimIDGetIndex(const RpHAnimHierarchy* hierarchy, s32 id);
RwMatrix* RpHAnimHierarchyGetMatrixArray(RpHAnimHierarchy* hierarchy);

// The hierarchy a frame carries (the frame then owns it), or null.
RpHAnimHierarchy* RpHAnimFrameGetHierarchy(const RwFrame* frame);
RwFrame* RpHAnimFrameSetHierarchy(RwFrame* frame, RpHAnimHierarchy* hierarchy);
s32 RpHAnimFrameGetID(const RwFrame* frame);  // -1 when the frame has no node id
RwFrame* RpHAnimFrameSetID(RwFrame* frame, s32 id);
// The first hierarchy among frame and the frames below it, depth first, or null.
RpHAnimHierarchy* RpHAnimGetHierarchyBelow(RwFrame* frame);
