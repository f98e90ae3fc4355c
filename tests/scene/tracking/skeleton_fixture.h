// skeleton_fixture.h -- objects over skeletons described bone by bone (index, parent, bind
// position, limb number), and a fighter skeleton with the chest, neck and head bones.
#pragma once

#include <algorithm>
#include <functional>
#include <initializer_list>

#include "tests/scene/obj/obj_fixture.h"

class SkeletonTest : public ObjTest {
 protected:
  // An object whose skeleton has the given bones (index and parent index, parents first; the
  // root's parent is -1) at the given bind positions; every other index below the largest is an
  // extra bone.
  struct bone_desc {
    s32 index;
    s32 parent;
    RVVECTOR bind;
    s32 limb = 0;  // the limb number carried in the node id
  };
  rvobj* skeleton(std::initializer_list<bone_desc> bones) {
    return skeleton(std::vector<bone_desc>(bones));
  }
  rvobj* skeleton(const std::vector<bone_desc>& list) {
    // Nodes depth first: a node with a later sibling pushes its parent, a leaf pops it.
    std::vector<test_node> nodes;
    std::vector<RVVECTOR> binds;
    std::function<void(s32)> visit = [&](s32 parent) {
      std::vector<s32> kids;
      for (const bone_desc& b : list)
        if (b.parent == parent) kids.push_back(b.index);
      for (size_t k = 0; k < kids.size(); ++k) {
        const s32 i = kids[k];
        const bool has_children = std::any_of(list.begin(), list.end(),
                                              [i](const bone_desc& b) { return b.parent == i; });
        s32 flags = 0;
        if (k + 1 < kids.size()) flags |= rpHANIMPUSHPARENTMATRIX;
        if (!has_children) flags |= rpHANIMPOPPARENTMATRIX;
        const bone_desc& b = *std::find_if(list.begin(), list.end(),
                                           [i](const bone_desc& x) { return x.index == i; });
        nodes.push_back({(b.limb << RVNODE_LIMB_SHIFT) | (i + 1), flags});
        binds.push_back(b.bind);
        visit(i);
      }
    };
    visit(-1);
    s32 top = 0;
    for (const bone_desc& b : list) top = std::max(top, b.index);
    std::vector<s32> tags(size_t(top) + 2, RVBONE_TAG_EXTRA);
    for (const bone_desc& b : list) tags[size_t(b.index)] = b.index + 1;
    tags.back() = 0;
    rvobj* obj = get_rvobj(RVOBJ_ID_PLAYER_1, make_skeleton(nodes, binds));
    EXPECT_EQ(build_bones_tbl(obj, tags.data()), 1);
    return obj;
  }

  // A fighter at the origin facing +z: pelvis 0 (the root, at the object's origin), chest 9,
  // neck 13, head 16 and a jaw (17) below the head.
  rvobj* fighter() {
    return skeleton({{0, -1, {0, 0, 0}},
                     {9, 0, {0, 1.3f, 0}},
                     {13, 9, {0, 1.5f, 0}},
                     {16, 13, {0, 1.6f, 0}},
                     {17, 16, {0, 1.7f, 0.1f}}});
  }
};
