// cloth_cmds_test.cpp -- the set-up commands run from assembled scripts: a fighter's cloth built
// command by command, the commands on preloaded models and their refusals, selections that end
// with their object or at a kernel reset, the wind process, and the axis indicator without its
// model.

#include "tests/scene/cloth/cloth_fixture.h"

#include <cstring>

namespace {

// The scripts' data (static: below 4 GB).
cloth_param_row g_rows[3];

// Script arguments are 32-bit words, so a pointer is narrowed and written out in decimal. Data
// handed over this way must have an address that survives the narrowing, which a local array need
// not have.
std::string word(const void* p) { return std::to_string(addr_to_word(p)); }

// Each test starts with a root and three hanging links whose cloth records exist but are inactive.
// The parameter rows are only prepared here; a link comes alive when a script applies the table.
class ClothCmds : public ClothTest {
 protected:
  rvobj* fighter = nullptr;

  void SetUp() override {
    // The base set-up must come first: it installs the services and clears `current`, so a fighter
    // chosen earlier would be lost.
    ClothTest::SetUp();
    fighter = chain(3);
    obj_create_sobjs(fighter);  // materials are found through the sub-objects
    current = fighter;
    // The spring roots differ from row to row, so a row applied to the wrong link shows up in that
    // link's spring.
    g_rows[0] = cloth_row(link_tag(1), 0.5f, 0.25f, 1.0f);
    g_rows[1] = cloth_row(link_tag(2), 0.4f, 0.25f, 1.0f);
    g_rows[2] = cloth_row(link_tag(3), 0.3f, 0.25f, 1.0f);
  }
};

TEST_F(ClothCmds, AFightersClothIsBuiltCommandByCommand) {
  // Order matters in this script. Commands on cb1, cb2, cc1 and ccp1 act on the latest selection,
  // so each selection precedes its uses. The common ground height comes before cb1's own, which
  // would otherwise be overwritten, and the four-point plane comes after the last insert, so it
  // stays without records.
  run("_rvh_cloth_bones_init_by_tbl " + word(g_rows) +
      ", 3\n"
      "_rvh_cb1_eq_cloth_bone " +
      std::to_string(link_tag(1)) +
      "\n"
      "_rvh_cb2_eq_cloth_bone " +
      std::to_string(link_tag(3)) +
      "\n"
      "_rvh_insert_cloth_force_bones 0.3, 0.5\n"
      "_rvh_set_ground_y_all_cloth_bones 0.4\n"
      "_rvh_cb1_set_ground_y 0.2\n"
      "_rvh_cb1_add_coll_pt 1.0, 2.0, 3.0\n"
      "_rvh_cb1_add_coll_pt 4.0, 5.0, 6.0\n"
      "_rvh_cb1_add_coll_pt 7.0, 8.0, 9.0\n"  // a third point is ignored
      "_rvh_cb1_set_coll_offset 1.0, 2.0, 3.0\n"
      "_rvh_cb1_set_coll_offset_xz 4.0, 5.0\n"
      "_rvh_set_cb1_wind_normal 0.0, 0.0, 2.0\n"
      "_rvh_cc1_eq_insert_cloth_coll 2, 0.25\n"
      "_rvh_cc1_expand_cyl 0.5, 0.25\n"
      "_rvh_cc1_insert_cb1\n"
      "_rvh_cc1_set_coll_fnc_eq_cloth_coll_point_cyl_abs\n"
      "_rvh_ccp1_eq_insert_cloth_coll_plane 0, 0.5, 0.0, 2.0, 0.0\n"
      "_rvh_ccp1_insert_cb1\n"
      "_rvh_ccp1_eq_insert_cloth_coll_plane_4_pts_ave 0, 0.1, 1, 0.2, 2, 0.3, 3, 0.4\n"
      "_rvh_mat_id_set_zbias 1, 0.75\n"
      "_rvh_debug_display_cloth_coll_cyl 1, 2, 3\n"
      "_rvh_debug_display_cloth_coll_plane 0.5\n"
      "_rvh_debug_display_cloth_ontop 1\n"
      "_cloth_change_ground_plane_for -1.5\n");

  cloth_bone* a = record(fighter, 0);
  cloth_bone* c = record(fighter, 2);
  for (s32 i = 0; i < 3; ++i) EXPECT_EQ(record(fighter, i)->active, 1);
  // The table gives the root of the spring, and the record holds its square: 0.3 * 0.3 = 0.09.
  EXPECT_FLOAT_EQ(c->spring, 0.09f);

  const auto* force =
      reinterpret_cast<const cloth_force*>(first_rvhdr(&fighter->cloth_force_bones));
  ASSERT_NE(force, nullptr);
  EXPECT_EQ(force->a.get(), a);
  EXPECT_EQ(force->b.get(), c);
  EXPECT_FLOAT_EQ(force->rest_distance, 0.3f);
  EXPECT_FLOAT_EQ(force->stiffness, 0.5f);

  // Both links first got 0.4 from the command for all bones; the later command for cb1 replaced
  // only the first link's value.
  EXPECT_FLOAT_EQ(a->ground_offset, 0.2f);
  EXPECT_FLOAT_EQ(c->ground_offset, 0.4f);
  EXPECT_EQ(a->coll_point_count, 2);
  expect_v3(a->coll_points[1], 4, 5, 6);
  expect_v3(a->rest_offset, 0, -0.1f, 0);  // the memory after the two points is untouched
  // The xz form replaces the whole offset: the y of 2 from the command before it is gone, not
  // kept.
  expect_v3(a->coll_offset, 4, 0, 5);
  // The wind normal is stored at unit length, so (0, 0, 2) becomes (0, 0, 1).
  expect_v3(a->wind_normal, 0, 0, 1);

  // Colliders, newest first: the four-point plane, the plane, the cylinder.
  rvptr* node = first_rvptr(&fighter->cloth_colliders);
  // The list nodes carry no type that the test checks, so these casts rely entirely on the order
  // of insertion. Moving a collider command in the script means changing them too.
  auto* four = reinterpret_cast<cloth_coll_plane*>(node->target.get());
  auto* plane = reinterpret_cast<cloth_coll_plane*>((node = next_rvptr(node))->target.get());
  auto* cyl = reinterpret_cast<cloth_coll*>((node = next_rvptr(node))->target.get());
  EXPECT_EQ(next_rvptr(node), nullptr);
  EXPECT_EQ(four->flags, CLOTH_PLANE_4_POINTS | CLOTH_PLANE_RECOMPUTE);
  EXPECT_EQ(four->plane_bones[3].get(), obj_bone(fighter, 3));
  EXPECT_FLOAT_EQ(four->point_offsets[3], 0.4f);
  EXPECT_EQ(four->bone_count, 0);
  EXPECT_EQ(plane->plane_bones[0].get(), obj_bone(fighter, 0));
  // The normal (0, 2, 0) is scaled to unit length, while the offset of 0.5 is taken as given and
  // not divided by 2.
  expect_v3(plane->normal, 0, 1, 0);
  EXPECT_FLOAT_EQ(plane->offset, 0.5f);
  ASSERT_EQ(plane->bone_count, 1);
  EXPECT_EQ(plane->bones[0].get(), a);
  EXPECT_EQ(cyl->bone.get(), obj_bone(fighter, 2));
  // The upper bound starts at the bone's length plus the radius, 0.1 + 0.25, and the command adds
  // 0.5, giving 0.85. The lower bound starts at minus the radius and moves down by 0.25, giving
  // -0.5.
  EXPECT_NEAR(cyl->upper, 0.25f + 0.1f + 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(cyl->lower, -0.5f);
  EXPECT_EQ(cyl->test.get(), cloth_coll_point_cyl_abs);
  ASSERT_EQ(cyl->bone_count, 1);
  EXPECT_EQ(cyl->bones[0].get(), a);

  RpMaterial* material = obj_find_material_by_id(fighter, 1);
  ASSERT_NE(material, nullptr);
  EXPECT_FLOAT_EQ(RpMaterialGetRvmaterialData(material)->zbias, 0.75f);
  EXPECT_EQ(cloth_ground_plane, -1.5f);
}

TEST_F(ClothCmds, TestRoutinesScalesAndAimsFollowTheSelections) {
  run("_rvh_cloth_bones_init_by_tbl " + word(g_rows) +
      ", 3\n"
      "_rvh_cc1_eq_insert_cloth_coll 1, 0.25\n"
      "_rvh_cc1_set_coll_fnc_eq_cloth_coll_point_cyl_inside\n");
  cloth_coll* cyl = reinterpret_cast<cloth_coll*>(first_rvhdr(&fighter->cloth_colliders));
  EXPECT_EQ(cyl->test.get(), cloth_coll_point_cyl_inside);
  // This is a separate script run without a new selection: cc1 still names the cylinder that the
  // previous run inserted.
  run("_rvh_cc1_set_coll_fnc_eq_cloth_coll_vector_cyl\n");
  EXPECT_EQ(cyl->test.get(), cloth_coll_vector_cyl);

  // The first link and its first-child chain take the scale; their rest offsets with it.
  run("_rvh_cb1_eq_cloth_bone " + std::to_string(link_tag(2)) +
      "\n"
      "_rvh_cb1_set_scale 1, 2.0, 3.0, 1.0\n");
  // Records 1 and 2 are links 2 and 3. Each rest offset (0, -0.1, 0) is multiplied by (2, 3, 1),
  // so y becomes -0.3 and the rest length follows.
  for (s32 i : {1, 2}) {
    EXPECT_TRUE(record(fighter, i)->bone->flags2 & RVBONE2_SCALED);
    expect_v3(record(fighter, i)->bone->scale, 2, 3, 1);
    expect_v3(record(fighter, i)->rest_offset, 0, -0.3f, 0);
    EXPECT_NEAR(record(fighter, i)->rest_length, 0.3f, 1e-6f);
  }
  // Link 1 is the parent of the selected link; the scale runs down the chain and not up.
  EXPECT_FALSE(record(fighter, 0)->bone->flags2 & RVBONE2_SCALED);
  // With a first argument of 0 only the selected link is scaled: its offset goes from -0.1 to
  // -0.05, and link 2 keeps its earlier scale.
  run("_rvh_cb1_eq_cloth_bone " + std::to_string(link_tag(1)) +
      "\n"
      "_rvh_cb1_set_scale 0, 0.5, 0.5, 0.5\n");
  expect_v3(record(fighter, 0)->rest_offset, 0, -0.05f, 0);
  expect_v3(record(fighter, 1)->bone->scale, 2, 3, 1);

  // Link 1 aims at link 3: its rest direction points from its bone to the target's.
  obj_bone(fighter, 3)->local->pos.x += 0.2f;
  run("_rvh_cb2_eq_cloth_bone " + std::to_string(link_tag(3)) +
      "\n"
      "_rvh_set_cb1_target_bone_cb2\n");
  EXPECT_EQ(record(fighter, 0)->aim_target.get(), record(fighter, 2));
  // Link 3 lies two unscaled steps of 0.1 below link 1 and 0.2 to the side. The vector (0.2, -0.2,
  // 0) has length sqrt(0.08), so the direction is about (0.707, -0.707, 0); the scales set above
  // do not enter into it.
  expect_v3(record(fighter, 0)->rest_dir, 0.2f / std::sqrt(0.08f), -0.2f / std::sqrt(0.08f), 0,
            1e-4f);
}

TEST_F(ClothCmds, CommandsWithoutASelectionOrFighterDoNothing) {
  // Nothing selected yet: colliders and the records are left alone.
  run("_rvh_cb1_set_ground_y 5.0\n"
      "_rvh_cb1_add_coll_pt 1.0, 1.0, 1.0\n"
      "_rvh_cc1_expand_cyl 1.0, 1.0\n"
      "_rvh_cc1_insert_cb1\n"
      "_rvh_ccp1_insert_cb1\n"
      "_rvh_insert_cloth_force_bones 1.0, 1.0\n"
      "_rvh_set_cb1_target_bone_cb2\n");
  // A ground offset of 0.1 is what the records start with, so a stray write of 5.0 would be seen
  // in any of them.
  for (s32 i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(record(fighter, i)->ground_offset, 0.1f);
  EXPECT_EQ(record(fighter, 0)->coll_point_count, 0);
  EXPECT_EQ(fighter->cloth_force_bones.get(), nullptr);

  // A tag that no record carries selects nothing.
  run("_rvh_cb1_eq_cloth_bone 0x777\n_rvh_cb1_set_ground_y 5.0\n");
  for (s32 i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(record(fighter, i)->ground_offset, 0.1f);

  // Without a current fighter the commands change nothing.
  current = nullptr;
  // The commands reach the fighter through a pointer to `current` that the fixture installs, so
  // clearing the variable is enough. The arguments themselves are valid, which leaves the missing
  // fighter as the only reason for nothing to happen.
  run("_rvh_cloth_bones_init_by_tbl " + word(g_rows) +
      ", 3\n"
      "_rvh_cc1_eq_insert_cloth_coll 1, 0.25\n"
      "_rvh_set_ground_y_all_cloth_bones 3.0\n");
  EXPECT_EQ(record(fighter, 0)->active, 0);
  EXPECT_EQ(fighter->cloth_colliders.get(), nullptr);
  EXPECT_FLOAT_EQ(record(fighter, 0)->ground_offset, 0.1f);
}

TEST_F(ClothCmds, SelectionsEndWithTheirObjectAndAtAKernelReset) {
  run("_rvh_cb1_eq_cloth_bone " + std::to_string(link_tag(1)) +
      "\n"
      "_rvh_cc1_eq_insert_cloth_coll 1, 0.25\n"
      "_rvh_ccp1_eq_insert_cloth_coll_plane 0, 0.5, 0.0, 1.0, 0.0\n");
  // At this point cb1, cc1 and ccp1 all refer to parts of the fighter that is about to go.
  destroy_rvobj(fighter);
  // A new fighter, very likely in the same memory.
  rvobj* next = chain(3);
  current = next;
  // The new colliders are made by direct calls, not by commands, so that no command selects them.
  // A change to them could then come only from an old selection that outlived its object.
  cloth_coll* cyl = insert_cloth_coll(next, 1, 0.25f);
  const RVVECTOR up = {0, 1, 0};
  cloth_coll_plane* plane = insert_cloth_coll_plane(next, 0, 0.5f, &up);
  const cloth_bone before = *record(next, 0);
  const cloth_coll cyl_before = *cyl;
  const cloth_coll_plane plane_before = *plane;
  run("_rvh_cb1_set_ground_y 5.0\n"
      "_rvh_cb1_add_coll_pt 1.0, 1.0, 1.0\n"
      "_rvh_cc1_expand_cyl 1.0, 1.0\n"
      "_rvh_cc1_set_coll_fnc_eq_cloth_coll_vector_cyl\n"
      "_rvh_ccp1_insert_cb1\n");
  // Comparing whole records byte by byte catches a write to any field, including those these
  // commands do not normally set.
  EXPECT_EQ(std::memcmp(record(next, 0), &before, sizeof before), 0);
  EXPECT_EQ(std::memcmp(cyl, &cyl_before, sizeof *cyl), 0);
  EXPECT_EQ(std::memcmp(plane, &plane_before, sizeof *plane), 0);

  // Selections of a live object end at a kernel reset, which starts the cloth afresh.
  run("_rvh_cb1_eq_cloth_bone " + std::to_string(link_tag(1)) + "\n");
  start_cloth_proc();
  run("_rvh_cb1_set_ground_y 5.0\n");
  EXPECT_FLOAT_EQ(record(next, 0)->ground_offset, 0.1f);
}

TEST_F(ClothCmds, ModelCommandsWorkOnTheirSlotAndRefuseBadInput) {
  // Link 3 hangs from the root beside link 1, at the same height and 0.2 along x, so aiming link 1
  // at it must give exactly the x axis.
  rvobj* veil = skeleton_of({{1, -1, {0, 3, 0}},
                             {link_tag(1), 0, {0, 2.8f, 0}},
                             {link_tag(2), 1, {0, 2.6f, 0}},
                             {link_tag(3), 0, {0.2f, 2.8f, 0}}});
  models[4] = veil;
  // Unlike `chain`, `skeleton_of` makes no cloth records, so the start command must run before the
  // table can be applied. The model commands fill the same cb1 and cc1 as the fighter's, which is
  // why the plain insert command works on the model here.
  run("_rvh_npc_start_cloth_bones 4\n"
      "_rvh_npc_cloth_bones_init_by_tbl 4, " +
      word(g_rows) +
      ", 3\n"
      "_rvh_npc_set_ground_y_all_cloth_bones 4, 0.3\n"
      "_rvh_npc_set_target 4, " +
      std::to_string(link_tag(1)) + ", " + std::to_string(link_tag(3)) +
      "\n"
      "_rvh_npc_cc1_eq_insert_cloth_coll 4, 1, 0.2\n"
      "_rvh_npc_cb1_eq_cloth_bone 4, " +
      std::to_string(link_tag(2)) +
      "\n"
      "_rvh_cc1_insert_cb1\n"
      "_rvh_bgnd_obj_enable_cloth_update 4, 2\n");  // bit 0 of 2: off
  ASSERT_EQ(veil->cloth_bone_count, 3);
  for (s32 i = 0; i < 3; ++i) {
    EXPECT_EQ(record(veil, i)->active, 1);
    EXPECT_FLOAT_EQ(record(veil, i)->ground_offset, 0.3f);
  }
  cloth_bone* link1 = find_cloth_bone_from_tag(veil, link_tag(1));
  EXPECT_EQ(link1->aim_target.get(), find_cloth_bone_from_tag(veil, link_tag(3)));
  expect_v3(link1->rest_dir, 1, 0, 0);
  cloth_coll* cyl = reinterpret_cast<cloth_coll*>(first_rvhdr(&veil->cloth_colliders));
  ASSERT_NE(cyl, nullptr);
  EXPECT_EQ(cyl->bones[0].get(), find_cloth_bone_from_tag(veil, link_tag(2)));
  EXPECT_FALSE(veil->ground_pass & RVOBJ_CLOTH_ON);
  run("_rvh_bgnd_obj_enable_cloth_update 4, 1\n");
  EXPECT_TRUE(veil->ground_pass & RVOBJ_CLOTH_ON);
  run("_rvh_obj_enable_update_cloth " + word(veil) + ", 0\n");
  EXPECT_FALSE(veil->ground_pass & RVOBJ_CLOTH_ON);

  // An empty slot does nothing.
  run("_rvh_npc_start_cloth_bones 5\n_rvh_npc_cc1_eq_insert_cloth_coll 5, 1, 0.2\n");
  // A slot outside the table, a zero object, a zero table and a missing bone stop the script
  // before its next command.
  for (const std::string& bad : {std::string("_rvh_npc_start_cloth_bones 15"),
                                 std::string("_rvh_obj_enable_update_cloth 0, 1"),
                                 std::string("_rvh_cloth_bones_init_by_tbl 0, 2"),
                                 std::string("_rvh_cc1_eq_insert_cloth_coll 40, 0.5")}) {
    SCOPED_TRACE(bad);
    // R0 is 0 before the bad command and would be 7 after it, so a result of 0 shows that the last
    // load never ran.
    EXPECT_EQ(run("ld r0, 0\n" + bad + "\nld r0, 7\n"), 0u);
  }
  // The same load without a bad command returns 7, so the zeros above come from the stops, and the
  // interpreter still works after them.
  EXPECT_EQ(run("ld r0, 7\n"), 7u);
}

TEST_F(ClothCmds, TheWindGustsWithinItsLimitAndDiesWithTheArena) {
  bgnd = get_rvobj_frame(0x2000, nullptr);
  // A fixed seed makes the gusts the same in every run, so the spread checked below cannot fail by
  // chance.
  sgenrand(99);
  run("_rvh_bgnd_start_wind 0.5, -0.25, 1.0\n");
  rvproc* wind = find_rvproc_pid(PID_WIND);
  ASSERT_NE(wind, nullptr);
  EXPECT_EQ(wind->priority, PRIORITY_WIND);
  // The starting values lie outside the permitted range of 0.2 to 0.8 on the wrong sides, so the
  // first sample replaces both.
  f32 low_x = 1, high_x = 0;
  for (int i = 0; i < 2000; ++i) {
    frame();
    ASSERT_LE(std::fabs(wind_v3.x - 0.5f), 0.3f + 1e-6f);
    ASSERT_LE(std::fabs(wind_v3.z - 1.0f), 0.3f + 1e-6f);
    // Only x and z gust; the vertical part must stay exactly at the value given, hence the
    // comparison without a tolerance.
    ASSERT_EQ(wind_v3.y, -0.25f);
    low_x = std::min(low_x, wind_v3.x);
    high_x = std::max(high_x, wind_v3.x);
  }
  EXPECT_GT(high_x - low_x, 0.2f);  // it does gust
  // The arena's object dies in a process's turn, and the wind with it; the wind keeps its last
  // value.
  create_rvproc(
      PRIORITY_WIND + 1, get_rvproc_nostack(nullptr), 0x7001,
      [] {
        destroy_rvobj(bgnd);
        // The arena service returns this variable, so it is cleared together with the object and
        // cannot hand out a destroyed one.
        bgnd = nullptr;
        return -1.0f;
      },
      nullptr);
  frame();
  EXPECT_EQ(find_rvproc_pid(PID_WIND), nullptr);
  // The copy is taken once the wind process is gone; another frame must then leave the vector
  // unchanged to the last bit.
  const RVVECTOR last = wind_v3;
  frame();
  EXPECT_EQ(std::memcmp(&last, &wind_v3, sizeof last), 0);
}

TEST_F(ClothCmds, TheAxisIndicatorEndsAtOnceWithoutItsModel) {
  run("_rvh_start_axis_indicator_p_axis_track_bone_world_mat 2, 1.0\n");
  rvproc* p = find_rvproc_pid(PID_AXIS_INDICATOR);
  // The command only creates the process. It is still there before its first turn and ends during
  // the single frame that follows.
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->priority, PRIORITY_AXIS_INDICATOR);
  frame();
  EXPECT_EQ(find_rvproc_pid(PID_AXIS_INDICATOR), nullptr);
}

}  // namespace
