// rv_bone_tbl.cpp -- bone tables: one bone per node of a model's animation hierarchy, placed by
// a tag list, linked into a tree with offsets and bind positions from the skin; tag lookup and
// the tree operations of limb severing.

#include "scene/obj/rv_obj_local.h"

#include <cstring>

#include "kernel/math/gxmath.h"
#include "kernel/proc/rv_mem.h"
#include "platform/os.h"
#include "renderkit/rpskin.h"

namespace {

// Tag marker of a bone not yet given a node while the table is built.
constexpr s32 kUnassigned = -2;
// Node-id bits left out when a node is matched against the tag list.
constexpr s32 kNodeMatchBits = RVNODE_LIMB_MASK | RVNODE_COPY;

RwFrame* get_child_frame_hierarchy(RwFrame* frame, void* data) {
  auto** found = static_cast<RpHAnimHierarchy**>(data);
  *found = RpHAnimGetHierarchyBelow(frame);
  return *found ? nullptr : frame;
}

// The first hierarchy among the frames below the clump's frame, depth first.
RpHAnimHierarchy* obj_hierarchy(const rvobj* obj) {
  RpClump* clump = obj->clump[0];
  RwFrame* frame = clump ? RpClumpGetFrame(clump) : nullptr;
  RpHAnimHierarchy* found = nullptr;
  if (frame) RwFrameForAllChildren(frame, get_child_frame_hierarchy, &found);
  return found;
}

// The skin of the first atomic of the clump whose geometry has one.
const RpSkin* obj_skin(const rvobj* obj) {
  const RpSkin* skin = nullptr;
  RpClumpForAllAtomics(
      obj->clump[0],
      [](RpAtomic* atomic, void* data) -> RpAtomic* {
        auto* out = static_cast<const RpSkin**>(data);
        if (RpGeometry* g = RpAtomicGetGeometry(atomic)) *out = RpSkinGeometryGetSkin(g);
        return *out ? nullptr : atomic;
      },
      &skin);
  return skin;
}

void assign_node(rvbone* bone, s32 node_id) {
  bone->tag = node_id & ~RVNODE_LIMB_MASK;
  bone->limb = (node_id & RVNODE_LIMB_MASK) >> RVNODE_LIMB_SHIFT;
}

// Index of the tag list's terminating zero, at most limit.
s32 tag_list_end(const s32* tags, s32 limit) {
  s32 end = 0;
  while (tags && end < limit && tags[end] != 0) ++end;
  return end;
}

void process_obj_bones(rvobj* obj, const s32* tags) {
  RpHAnimHierarchy* h = obj_hierarchy(obj);
  if (!h) return;
  h->flags |= rpHANIMHIERARCHYLOCALSPACEMATRICES;
  RpClumpForAllAtomics(
      obj->clump[0],
      [](RpAtomic* a, void* data) {
        return RpSkinAtomicSetHAnimHierarchy(a, static_cast<RpHAnimHierarchy*>(data));
      },
      h);

  const s32 count = obj->bone_count;
  addr32<rvbone>* table = obj->bones;
  const s32 end = tag_list_end(tags, count);
  for (s32 i = 0; i < count; ++i) {
    rvbone* bone = alloc_bone();
    table[i] = bone;
    if (!bone) continue;
    bone->index = i;
    bone->tag = (i < end && tags[i] == RVBONE_TAG_EXTRA) ? RVBONE_TAG_EXTRA : kUnassigned;
  }

  // Nodes named in the tag list take their bone; copy nodes remember the bone they copy.
  const s32 nodes = h->numNodes;
  s32 node_bone[RVBONE_MAX_BONES];
  s32 node_copy[RVBONE_MAX_BONES];
  for (s32 j = 0; j < nodes; ++j) {
    const s32 id = h->pNodeInfo[j].nodeID;
    node_bone[j] = node_copy[j] = -1;
    for (s32 i = 0; i < end; ++i) {
      if (tags[i] == RVBONE_TAG_EXTRA || tags[i] != (id & ~kNodeMatchBits)) continue;
      if (id & RVNODE_COPY) {
        if (node_copy[j] < 0) node_copy[j] = i;
      } else if (table[i] && table[i]->tag == kUnassigned) {
        assign_node(table[i], id);
        if (node_bone[j] < 0) node_bone[j] = i;
      }
    }
  }

  // The hierarchy's order with its stack of parents gives the tree.
  const RpSkin* skin = obj_skin(obj);
  const RwMatrix* skin_to_bone = skin ? RpSkinGetSkinToBoneMatrices(skin) : nullptr;
  const u32 skin_bones = skin ? RpSkinGetNumBones(skin) : 0;
  const s32 pose_tick = rv_exec_tick() - 1;
  rvbone* stack[RVBONE_MAX_BONES];
  s32 depth = 0;
  rvbone* parent = nullptr;
  s32 cursor = 0;
  for (s32 j = 0; j < nodes; ++j) {
    const RpHAnimNodeInfo& node = h->pNodeInfo[j];
    if ((node.flags & rpHANIMPUSHPARENTMATRIX) && depth < RVBONE_MAX_BONES) stack[depth++] = parent;
    rvbone* bone = node_bone[j] >= 0 ? table[node_bone[j]].get() : nullptr;
    for (; !bone && cursor < count; ++cursor) {
      if (table[cursor] && table[cursor]->tag == kUnassigned) {
        bone = table[cursor];
        assign_node(bone, node.nodeID);
      }
    }
    if (bone) {
      // A copy node can be left the very bone it copies when no other node has that tag.
      if (rvbone* src = node_copy[j] >= 0 ? table[node_copy[j]].get() : nullptr; src && src != bone)
        rvbone_insert_child_of_clone_parent(bone, src);
      if (node.nodeID & RVNODE_1000) bone->flags |= RVBONE_NODE_1000;
      if (node.nodeID & RVNODE_CLOTH) bone->flags |= RVBONE_CLOTH;
      RVMATRIX* local = rv_matrix(&h->pMatrixArray[j]);
      local->flags = RV_MATRIX_ORTHONORMAL;
      bone->local = bone->built_local = local;
      bone->last_pose_tick = pose_tick;
      if (skin_to_bone && u32(j) < skin_bones) {
        const RwV3d& p = skin_to_bone[j].pos;
        bone->bind_pos = {-p.x, -p.y, -p.z};
      }
      if (parent) {
        v3_sub_v3(&bone->offset, &bone->bind_pos, &parent->bind_pos);
        bone->inv_length = 1.0f / length_v3(&bone->offset);
        rvbone_insert_child_of_parent(bone, parent);
      }
    }
    if (node.flags & rpHANIMPOPPARENTMATRIX)
      parent = depth > 0 ? stack[--depth] : nullptr;
    else
      parent = bone;
  }
}

// Re-roots the tree above the bone at the bone, reversing the chain from the top down.
void reroot(rvbone* bone) {
  rvbone* old = bone->parent;
  if (!old) return;
  for (addr32<rvbone>* link = &old->first_child; *link; link = &(*link)->next_sibling) {
    if (link->get() == bone) {
      *link = bone->next_sibling;
      break;
    }
  }
  if (!old->first_child) old->flags &= u8(~RVBONE_HAS_CHILDREN);
  bone->parent = nullptr;
  bone->next_sibling = nullptr;
  reroot(old);
  rvbone_insert_child_of_parent(old, bone);
  old->local_rot = {bone->local_rot.x, bone->local_rot.y, bone->local_rot.z, -bone->local_rot.w};
  if (old->local && bone->local) {
    const RVQUAT back = {bone->accum_rot.x, bone->accum_rot.y, bone->accum_rot.z,
                         -bone->accum_rot.w};
    RVMATRIX turn;
    gxQuatQuatToMat(&turn, &back);
    RVVECTOR between;
    v3_sub_v3(&between, &old->local->pos, &bone->local->pos);
    gxMat33Tx31(&old->offset, &between, &turn);
  }
  old->flags2 ^= RVBONE2_REROOTED;
}

}  // namespace

s32 build_bones_tbl(rvobj* obj, const s32* tags) {
  if (obj->bones) return 1;
  RpHAnimHierarchy* h = obj_hierarchy(obj);
  if (!h) return 0;
  // One bone per node and one extra bone per -1 entry of the whole list, wherever it stands;
  // past the bone limit the table is refused, so the count stops there.
  s32 count = h->numNodes;
  for (const s32* tag = tags; tag && *tag != 0 && count <= RVBONE_MAX_BONES; ++tag)
    if (*tag == RVBONE_TAG_EXTRA) ++count;
  if (count > RVBONE_MAX_BONES) {
    OSReport("build_bones_tbl: object 0x%x has %d bones; the hierarchy update takes at most %d\n",
             obj->id, count, RVBONE_MAX_BONES);
    return 0;
  }
  auto* table = static_cast<addr32<rvbone>*>(get_mem(u32(count) * sizeof(addr32<rvbone>)));
  if (!table) return 0;
  std::memset(static_cast<void*>(table), 0, u32(count) * sizeof *table);
  obj->bones = table;
  obj->bone_count = count;
  process_obj_bones(obj, tags);
  insert_bone_hierarchy_rvobj(obj);
  update_bone_hierarchy(obj);
  return 1;
}

rvbone* alloc_bone() {
  auto* bone = static_cast<rvbone*>(get_mem(sizeof(rvbone)));
  if (!bone) return nullptr;
  std::memset(static_cast<void*>(bone), 0, sizeof *bone);
  RVMatrixSetIdentity(&bone->world);
  bone->world.flags = RV_MATRIX_ORTHONORMAL;
  bone->limb = -1;
  bone->last_pose_tick = rv_exec_tick() - 1;
  bone->accum_rot = bone->local_rot = bone->held_rot = {0.0f, 0.0f, 0.0f, 1.0f};
  bone->scale = {1.0f, 1.0f, 1.0f};
  return bone;
}

s32 obj_get_bid_for_tid(const rvobj* obj, s32 tag) {
  const s32 direct = tag & 0xfff;
  if (rvbone* bone = obj_bone(obj, direct); bone && bone->tag == tag) return direct;
  if (tag & RVNODE_CLOTH) {
    const s32 found = obj->cloth_bone_count > 0
                          ? SERVICE(rvobj_services, cloth_bone_index_for_tag)(obj, tag)
                          : -1;
    return found < 0 ? 0 : found;
  }
  for (s32 i = 0; i < obj->bone_count; ++i)
    if (rvbone* bone = obj_bone(obj, i); bone && bone->tag == tag) return i;
  return 0;
}

void rvobj_destroy_bones(rvobj* obj) {
  for (s32 i = 0; i < obj->bone_count; ++i) {
    if (rvbone* bone = obj_bone(obj, i)) {
      destroy_list(&bone->bone_list);
      free_mem(bone);
    }
  }
  free_mem(obj->bones);
  obj->bones = nullptr;
  obj->bone_count = 0;
}

void rvbone_remove(rvbone* bone) {
  destroy_list(&bone->bone_list);
  bone->local = nullptr;
}

void rvbone_insert_child_of_parent(rvbone* bone, rvbone* parent) {
  if (bone->next_sibling) return;
  addr32<rvbone>* link = &parent->first_child;
  for (; *link; link = &(*link)->next_sibling)
    if (link->get() == bone) return;  // already its child
  *link = bone;
  parent->flags |= RVBONE_HAS_CHILDREN;
  bone->parent = parent;
}

void rvbone_insert_child_of_clone_parent(rvbone* bone, rvbone* source) {
  bone->copy_source = source;
  bone->next_copy = source->next_copy;
  source->next_copy = bone;
}

void bone_make_parents_my_children(rvbone* bone) {
  reroot(bone);
  if (const RVMATRIX* local = bone->local) {
    bone->offset = local->pos;
    mat_to_quat(&bone->local_rot, local);
  }
}
