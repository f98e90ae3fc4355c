// tracking_fixture.h -- a stand-in fighter record behind the tracking services, and skeletons
// that carry the fighter bones the jobs address.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <utility>

#include "scene/tracking/tracking.h"
#include "tests/scene/obj/obj_fixture.h"

// What the services read of a fighter record.
struct test_record {
  rvobj* opponent = nullptr;
  s32 state = 0;
  s32 style = 1;
  std::vector<reflection_bone_pair> bone_map;
  item weapons[FIGHTER_WEAPON_PAIRS] = {};
  item copies[FIGHTER_WEAPON_PAIRS] = {};
  rvproc* reflection_proc = nullptr;
  f32 reflection_offset = 0.0f;
};
inline test_record* rec(rvpdata_plyr* r) { return reinterpret_cast<test_record*>(r); }
inline rvpdata_plyr* as_plyr(test_record* r) { return reinterpret_cast<rvpdata_plyr*>(r); }

class TrackingTest : public ObjTest {
 protected:
  static inline s32 mode = 0;
  static inline f32 floor_y = 0.0f;
  static inline f32 arena_offset = 0.0f;
  static inline s32 xtra_weapons = 0;

  void SetUp() override {
    ObjTest::SetUp();
    mode = 0;
    floor_y = 0.0f;
    arena_offset = 0.0f;
    xtra_weapons = 0;
    tracking_services = {};
    tracking_services.mode_of_play = &mode;
    tracking_services.floor_height = &floor_y;
    tracking_services.opponent_object = [](rvpdata_plyr* r) { return rec(r)->opponent; };
    tracking_services.fighter_state = [](rvpdata_plyr* r) { return rec(r)->state; };
    tracking_services.active_style_id = [](rvpdata_plyr* r) { return rec(r)->style; };
    tracking_services.reflection_bone_map = [](rvpdata_plyr* r,
                                               const reflection_bone_pair** pairs) {
      *pairs = rec(r)->bone_map.data();
      return s32(rec(r)->bone_map.size());
    };
    tracking_services.weapon_pair = [](rvpdata_plyr* r, s32 k) {
      return weapon_copy_pair{&rec(r)->weapons[k], &rec(r)->copies[k]};
    };
    tracking_services.reflection_height_offset = [](rvpdata_plyr* r) {
      return rec(r)->reflection_offset;
    };
    tracking_services.set_reflection_proc = [](rvpdata_plyr* r, rvproc* p) {
      rec(r)->reflection_proc = p;
    };
    tracking_services.arena_reflection_offset = [] { return arena_offset; };
    tracking_services.rvh_start_thulgar_xtra_weapons = [] { ++xtra_weapons; };
  }
  void TearDown() override {
    tracking_services = {};
    ObjTest::TearDown();
  }

  // An object whose skeleton has the given bones (index and parent index, parents first; the
  // root's parent is -1) at the given bind positions; every other index below the largest is an
  // extra bone.
  struct bone_spec {
    s32 index;
    s32 parent;
    RVVECTOR bind;
  };
  rvobj* skeleton(std::initializer_list<bone_spec> bones) {
    // Nodes depth first: each node's children follow it; a node without children pops.
    std::vector<bone_spec> list(bones);
    std::vector<test_node> nodes;
    std::vector<RVVECTOR> binds;
    std::vector<s32> order;
    std::function<void(s32)> visit = [&](s32 parent) {
      std::vector<s32> kids;
      for (const bone_spec& b : list)
        if (b.parent == parent) kids.push_back(b.index);
      for (size_t k = 0; k < kids.size(); ++k) {
        const s32 i = kids[k];
        const bool has_children = std::any_of(list.begin(), list.end(),
                                              [i](const bone_spec& b) { return b.parent == i; });
        s32 flags = 0;
        if (k + 1 < kids.size()) flags |= rpHANIMPUSHPARENTMATRIX;
        if (!has_children) flags |= rpHANIMPOPPARENTMATRIX;
        nodes.push_back({i + 1, flags});
        for (const bone_spec& b : list)
          if (b.index == i) binds.push_back(b.bind);
        visit(i);
      }
    };
    visit(-1);
    s32 top = 0;
    for (const bone_spec& b : list) top = std::max(top, b.index);
    std::vector<s32> tags(size_t(top) + 2, RVBONE_TAG_EXTRA);
    for (const bone_spec& b : list) tags[size_t(b.index)] = b.index + 1;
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
