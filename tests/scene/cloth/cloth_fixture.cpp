// cloth_fixture.cpp -- the cloth tests' kernel, stand-ins and skeletons.

#include "tests/scene/cloth/cloth_fixture.h"

#include <functional>

#include "kernel/proc/rv_services.h"

void ClothTest::SetUp() {
  AnimTest::SetUp();
  game_heaps_init();  // the scripts' C-table registry lives in the swappable heap
  init_cmdscript_system();
  script_install();
  current = bgnd = nullptr;
  players[0] = players[1] = nullptr;
  for (rvobj*& m : models) m = nullptr;
  trails_updated.clear();

  cloth_install();
  rvobj_services.plyr_obj = &current;
  cmd_fighter_services.get_plyr_obj_plyr_num = [](s32 n) {
    return n == 0 || n == 1 ? players[n] : nullptr;
  };
  cloth_services.bgnd_preloaded_model = [](s32 n) { return models[n]; };
  cloth_services.retrieve_bgnd_obj = [] { return bgnd; };
  cloth_services.rvobj_update_weapon_trail = [](rvobj* obj) { trails_updated.push_back(obj); };
  // A kernel reset with the cloth installed: the standing processes start again, cloth among
  // them.
  destroy_all_rvprocs();
  rv_system_reset();
  wind_v3 = base_wind_v3 = {};
}

void ClothTest::TearDown() {
  for (int i = 0; i < SCRIPT_SLOT_COUNT; ++i) unload_script(i);
  AnimTest::TearDown();
}

rvobj* ClothTest::skeleton_of(const std::vector<bone_desc>& bones, s32 id) {
  // The hierarchy streams its nodes depth first: a node with a later sibling keeps its parent for
  // it, and a leaf returns to the parent kept last.
  std::vector<std::vector<s32>> children(bones.size());
  s32 root = 0;
  for (size_t i = 0; i < bones.size(); ++i) {
    if (bones[i].parent >= 0)
      children[size_t(bones[i].parent)].push_back(s32(i));
    else
      root = s32(i);
  }
  std::vector<test_node> nodes;
  std::vector<RVVECTOR> binds;
  std::function<void(s32, bool)> visit = [&](s32 n, bool has_sibling) {
    const std::vector<s32>& c = children[size_t(n)];
    nodes.push_back({bones[size_t(n)].id, (has_sibling ? rpHANIMPUSHPARENTMATRIX : 0) |
                                              (c.empty() ? rpHANIMPOPPARENTMATRIX : 0)});
    binds.push_back(bones[size_t(n)].bind);
    for (size_t k = 0; k < c.size(); ++k) visit(c[k], k + 1 < c.size());
  };
  visit(root, false);
  std::vector<s32> tags;
  for (const bone_desc& b : bones) tags.push_back(b.id);
  tags.push_back(0);
  rvobj* obj = get_rvobj(id, make_skeleton(nodes, binds));
  EXPECT_EQ(build_bones_tbl(obj, tags.data()), 1);
  return obj;
}

rvobj* ClothTest::chain(s32 links, f32 length, RVVECTOR top, s32 id) {
  std::vector<bone_desc> bones = {{1, -1, {0, 0, 0}}};
  for (s32 i = 1; i <= links; ++i) bones.push_back({link_tag(i), i - 1, {0, -length * f32(i), 0}});
  rvobj* obj = skeleton_of(bones, id);
  place(obj, top);
  start_cloth_bones(obj);
  update_bone_hierarchy(obj);  // the world matrices that the cloth bones now ask for
  return obj;
}

void ClothTest::place(rvobj* obj, RVVECTOR at) {
  obj_set_pos(obj, &at);
  obj->motion |= RVOBJ_POS_CHANGED;
  update_rvobj(obj);
}

void ClothTest::activate_chain(rvobj* obj, s32 links, f32 spring_root, f32 retention, f32 gravity) {
  std::vector<cloth_param_row> rows;
  for (s32 i = 1; i <= links; ++i)
    rows.push_back(cloth_row(link_tag(i), spring_root, retention, gravity));
  cloth_bones_init_by_tbl(obj, rows.data(), s32(rows.size()));
}

void ClothTest::cloth_tick(rvobj* obj) {
  ++ticks;
  update_bone_hierarchy(obj);
  rvobj_update_cloth(obj);
}

u32 ClothTest::run(const std::string& body) {
  cmo* s = load_text(5, "function f\n" + body + "\nend\n");
  EXPECT_NE(s, nullptr);
  return s ? cmdscript_call(s, 1) : 0;
}
