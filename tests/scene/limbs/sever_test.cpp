// sever_test.cpp -- limb severing: the limb object and the bones it takes, limbs below a limb,
// the root at the limb's joint, pivots, refusals, the meat chunks, the reset between rounds, the
// chain character's extra and the severed-limb handle of scripts.

#include "scene/cmds/script_cmds.h"
#include "tests/scene/limbs/limb_fixture.h"

namespace {

bool listed(rvobj* obj, rvlist* list) { return find_in_rvlist(as_rvhdr(obj), list) != nullptr; }

TEST_F(LimbTest, ASeveredHeadIsAHiddenObjectRootedAtItsJointOverItsLimbMatrix) {
  rvobj* b = body();
  const RVVECTOR at = {1, 0, 2};
  obj_set_pos(b, &at);
  b->frame_flags |= RVOBJ_FLIPPED;
  update_rvobj(b);
  // Read before the cut, because the body's bone has no local matrix afterwards.
  const RVMATRIX* head_matrix = obj_bone(b, 16)->local;

  rvobj* head = obj_sever_limb(b, 0, nullptr, 0);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->id, RVOBJ_ID_LIMB_1);
  EXPECT_EQ(item_check(&head->source), as_rvhdr(b));
  EXPECT_TRUE(head->ground_pass & RVOBJ_SEVERED_LIMB);
  EXPECT_TRUE(head->frame_flags & RVOBJ_HIDDEN);
  EXPECT_TRUE(head->frame_flags & RVOBJ_FLIPPED);
  EXPECT_TRUE(obj_first_sobj(b)->render & RVSOBJ_NO_CULL);
  EXPECT_EQ(obj_first_sobj(head), obj_first_sobj(b));  // the body's skin, not owned
  limbset* limbs = limbs_of(b);
  // The object has no matrix of its own: it writes straight into the limb block, which is how
  // moving it moves the skin's limb.
  EXPECT_EQ(head->matrix.get(), &limbs->limb[0]);
  EXPECT_EQ(limbs->severed_mask, 1u);
  ASSERT_EQ(head->limb_slot_count, 1);
  EXPECT_EQ(head->limb_slots.get()[0], 0);

  // The head bone moved: the limb object drives its node matrix, the body no longer does.
  EXPECT_EQ(head->root_bone, 16);
  rvbone* bone = obj_bone(head, 16);
  ASSERT_NE(bone, nullptr);
  EXPECT_EQ(bone->local.get(), head_matrix);
  EXPECT_EQ(obj_bone(b, 16)->local.get(), nullptr);
  // The body keeps the address here so that the reset can put the bone back.
  EXPECT_EQ(obj_bone(b, 16)->built_local.get(), head_matrix);
  EXPECT_EQ(obj_bone(head, 9), nullptr);
  // Its origin is the neck joint; the head's node sits at that origin.
  expect_v3(head->pos, 1, 0.6f, 2);
  expect_v3(bone->offset, 0, 0, 0);
  expect_v3(limbs->limb[0].pos, 1, 0.6f, 2);
  expect_v3(head_matrix->pos, 0, 0, 0);
  EXPECT_TRUE(listed(head, &fgnd_rvobj_list));
  EXPECT_TRUE(listed(head, &bone_hierarchy_rvobj_list));

  // Moving the limb object moves its limb matrix; the body keeps its own.
  const RVVECTOR thrown = {3, 0.2f, 2};
  obj_set_pos(head, &thrown);
  frame();
  expect_v3(limbs->limb[0].pos, 3, 0.2f, 2);
  expect_v3(b->matrix->pos, 1, 0, 2);
  expect_v3(head_matrix->pos, 0, 0, 0);
}

TEST_F(LimbTest, SeveringLimb14WithChildrenCollectsTheLimbsBelowIntoOneObject) {
  rvobj* b = body();
  rvobj* torso = obj_sever_limb(b, 14, nullptr, 1);
  ASSERT_NE(torso, nullptr);
  // The limbs come level by level: the torso itself, then the head and both upper arms, then the
  // next two segments of the arms, then the last two. In the mask each limb number is one bit, so
  // these eight set bits 14, 0, 3, 6, 2, 5, 1 and 4.
  const s32 want[] = {14, 0, 3, 6, 2, 5, 1, 4};
  ASSERT_EQ(torso->limb_slot_count, 8);
  for (s32 i = 0; i < 8; ++i) EXPECT_EQ(torso->limb_slots.get()[i], want[i]) << i;
  limbset* limbs = limbs_of(b);
  EXPECT_EQ(limbs->severed_mask, (1u << 14) | 1u | 8u | 64u | 4u | 32u | 2u | 16u);
  for (s32 n : {3, 9, 16, 15, 20, 24, 17, 21, 25}) {
    EXPECT_NE(obj_bone(torso, n), nullptr) << n;
    EXPECT_EQ(obj_bone(b, n)->local.get(), nullptr) << n;
  }
  // The pelvis and the legs do not hang from the torso, so the body goes on driving them.
  for (s32 n : {0, 1, 4, 7, 2, 5, 8}) {
    EXPECT_EQ(obj_bone(torso, n), nullptr) << n;
    EXPECT_NE(obj_bone(b, n)->local.get(), nullptr) << n;
  }
  // Limb 14 covers bones 3 and 9; the upper one becomes the root and the other stays its child.
  EXPECT_EQ(torso->root_bone, 3);
  EXPECT_EQ(obj_bone(torso, 9)->parent.get(), obj_bone(torso, 3));

  // The matrices of the limbs below follow the limb object's.
  const RVVECTOR at = {0, 2, 0};
  obj_set_pos(torso, &at);
  frame();
  for (s32 n : {0, 3, 6, 2, 5, 1, 4}) expect_v3(limbs->limb[n].pos, 0, 2, 0);
}

TEST_F(LimbTest, WithoutChildrenOnlyTheLimbIsListedAndAnyOtherBodyGetsTheOtherId) {
  rvobj* b = body();
  // An id that belongs to neither player, which selects the general limb id.
  b->id = 0x4321;
  rvobj* arm = obj_sever_limb(b, 6, nullptr, 0);
  ASSERT_NE(arm, nullptr);
  EXPECT_EQ(arm->id, RVOBJ_ID_LIMB_OTHER);
  EXPECT_EQ(arm->limb_slot_count, 1);
  // Only bit 6 is set, although the lower arm bones, limbs 5 and 4, move along. Without children
  // the flag limits which limbs are recorded, not which bones are taken.
  EXPECT_EQ(limbs_of(b)->severed_mask, 1u << 6);
  EXPECT_NE(obj_bone(arm, 24), nullptr);  // the bones below move with the limb's tree
  EXPECT_EQ(arm->root_bone, 15);
}

TEST_F(LimbTest, APivotKeepsTheFrameOriginWhereItIs) {
  rvobj* b = body();
  // The table is indexed by limb number, so only the head gets a pivot.
  RVVECTOR pivots[LIMB_COUNT] = {};
  pivots[0] = {0, 0.1f, 0};
  rvobj* head = obj_sever_limb(b, 0, pivots, 0);
  ASSERT_NE(head, nullptr);
  EXPECT_TRUE(head->extra & RVOBJ_PIVOT);
  expect_v3(head->pivot, 0, 0.1f, 0);
  // The neck joint is at 0.6 and the pivot 0.1 above it, so the position is 0.7. Composing the
  // matrix takes the pivot off again, which brings the origin back to 0.6.
  expect_v3(head->pos, 0, 0.7f, 0);  // the pivot's place; the origin stays at the neck
  frame();
  expect_v3(limbs_of(b)->limb[0].pos, 0, 0.6f, 0);
}

TEST_F(LimbTest, OnlyASkinWithALimbBlockCanBeSevered) {
  rvobj* b = body();
  // Limb numbers run from 0 to 14, so both neighbours of that range are refused.
  EXPECT_EQ(obj_sever_limb(b, 15, nullptr, 0), nullptr);
  EXPECT_EQ(obj_sever_limb(b, -1, nullptr, 0), nullptr);
  RwFree(obj_first_sobj(b)->limbs);
  // Cleared along with the free, so that nothing reaches the released block through the skin.
  obj_first_sobj(b)->limbs = nullptr;
  const rvlist before = master_clean_up_list;
  EXPECT_EQ(obj_sever_limb(b, 0, nullptr, 0), nullptr);
  EXPECT_EQ(master_clean_up_list.raw, before.raw);  // no limb object was made
  rvobj* bare = get_rvobj_frame(RVOBJ_ID_PLAYER_1, nullptr);
  EXPECT_EQ(obj_sever_limb(bare, 0, nullptr, 0), nullptr);
}

TEST_F(LimbTest, ChunksShowTheirFirstTwoOrAllAndTheAlternateModelsAreOffset) {
  rvobj* b = body();
  // A last argument of 0 shows just the first two chunks of limb 3, 48 and 158; with 1 the rest,
  // 68 and 49, appear too. Chunk 19 belongs to the head and stays hidden.
  limb_sever_show_z_meat_chunks(b, 3, 0);
  EXPECT_TRUE(chunk_shown(b, 48));
  EXPECT_TRUE(chunk_shown(b, 158));
  EXPECT_FALSE(chunk_shown(b, 68));
  EXPECT_FALSE(chunk_shown(b, 49));
  limb_sever_show_z_meat_chunks(b, 3, 1);
  EXPECT_TRUE(chunk_shown(b, 68));
  EXPECT_TRUE(chunk_shown(b, 49));
  EXPECT_FALSE(chunk_shown(b, 19));

  limb_sever_hide_z_meat_chunks_all(b);
  for (const s32* id = limb_meat_chunk_list; *id != LIMB_LIST_END; ++id)
    EXPECT_FALSE(chunk_shown(b, u32(*id)));

  // With the alternate model the offset ids are shown in place of the plain ones, not in addition
  // to them.
  fighters[0].alt_model = true;
  limb_sever_show_z_meat_chunks(b, 0, 0);
  EXPECT_FALSE(chunk_shown(b, 19));
  EXPECT_TRUE(chunk_shown(b, 19 + LIMB_ALT_MODEL_MATERIAL_OFFSET));
  EXPECT_TRUE(chunk_shown(b, 156 + LIMB_ALT_MODEL_MATERIAL_OFFSET));

  // By player number: player 2's fighter; numbers other than 0 and 1 do nothing.
  rvobj* other = body();
  other->id = RVOBJ_ID_PLAYER_2;
  players[1].fighter = other;
  // Player numbers count from 0, so 2 names nobody and the call leaves the chunks hidden.
  limb_sever_show_z_meat_chunks_all_plyr_num(2);
  EXPECT_FALSE(chunk_shown(other, 19));
  limb_sever_show_z_meat_chunks_all_plyr_num(1);
  for (const s32* id = limb_meat_chunk_list; *id != LIMB_LIST_END; ++id)
    EXPECT_TRUE(chunk_shown(other, u32(*id)));
}

TEST_F(LimbTest, ResetGivesTheBonesBackAndClearsLimbsProcessesListsMaskAndChunks) {
  rvobj* b = body();
  players[0].fighter = b;
  EXPECT_EQ(limb_sever_find_limbset(info(0)), limbs_of(b));
  test_fighter& f = fighters[0];
  rvobj* head = obj_sever_limb(b, 0, nullptr, 0);
  rvobj* leg = obj_sever_limb(b, 9, nullptr, 1);
  item_set(&f.limb_objects[0], as_rvhdr(head));
  item_set(&f.limb_objects[9], as_rvhdr(leg));
  // The reset has to end this process as well as destroy the limb objects, so the record gets one
  // of each to clean up.
  rvproc* p = create_rvproc(30, get_rvproc_nostack(nullptr), 0x7100, p_idle, nullptr);
  item_set(&f.limb_process, as_rvhdr(p));
  rvobj* gore = get_rvobj_frame(1, nullptr);
  // The list does not own the object, yet the reset must destroy it and not merely drop the entry.
  rv_insert_no_own(as_rvhdr(gore), &f.limb_list);
  limb_sever_show_z_meat_chunks_all(b);
  ASSERT_NE(limbs_of(b)->severed_mask, 0u);

  limb_sever_reset_limbs(info(0));
  EXPECT_EQ(limbs_of(b)->severed_mask, 0u);
  for (s32 i = 0; i < b->bone_count; ++i) {
    if (rvbone* bone = obj_bone(b, i)) {
      // Each bone gets its local matrix back from built_local, the copy of the address that
      // severing left alone.
      EXPECT_EQ(bone->local.get(), bone->built_local.get()) << i;
    }
  }
  EXPECT_EQ(f.limb_objects[0].object.get(), nullptr);
  EXPECT_FALSE(rv_read_instance(as_rvhdr(leg)));
  EXPECT_FALSE(rvproc_lives(p));
  EXPECT_EQ(f.limb_process.object.get(), nullptr);
  EXPECT_FALSE(rv_read_instance(as_rvhdr(gore)));
  EXPECT_EQ(f.limb_list.get(), nullptr);
  for (const s32* id = limb_meat_chunk_list; *id != LIMB_LIST_END; ++id)
    EXPECT_FALSE(chunk_shown(b, u32(*id)));
  frame();  // the body animates and composes whole again
  expect_v3(obj_bone(b, 16)->local->pos, 0, 0.6f, 0);
}

TEST_F(LimbTest, TheResetSparesTheProcessThatRunsIt) {
  players[0].fighter = body();
  static rvproc* self = nullptr;
  self = create_rvproc(
      30, get_rvproc_nostack(nullptr), 0x7100,
      [] {
        limb_sever_reset_limbs(info(0));
        return 1.0f;
      },
      nullptr);
  // The running process is entered both as the limb process and on the limb list, so both clean-up
  // paths meet it. Each must forget it without ending it, since the reset is still running inside
  // it.
  item_set(&fighters[0].limb_process, as_rvhdr(self));
  rv_insert_no_own(as_rvhdr(self), &fighters[0].limb_list);
  frame();
  EXPECT_TRUE(rvproc_lives(self));
  EXPECT_EQ(fighters[0].limb_process.object.get(), nullptr);
  EXPECT_EQ(fighters[0].limb_list.get(), nullptr);
}

TEST_F(LimbTest, TheChainCharactersArmGivesUpItsChainBones) {
  players[0].character = 16;
  // Adds one chain bone to each arm: 113 below bone 21 in limb 2, and 96 below bone 20 in limb 5.
  rvobj* b = body({{113, 21, {0.25f, 0.1f, 0}, 2}, {96, 20, {-0.25f, 0.1f, 0}, 5}});
  rvobj* arm = obj_sever_limb(b, 2, nullptr, 0);
  ASSERT_NE(arm, nullptr);
  // The chain bone still moves over with the arm but is marked as collapsed; bone 96 hangs from
  // the other arm and stays with the body.
  EXPECT_TRUE(obj_bone(arm, 113)->flags2 & RVBONE2_COLLAPSED);
  EXPECT_EQ(obj_bone(arm, 96), nullptr);
  EXPECT_EQ(matchers, 0);  // no chain model on this disc: nothing to hang

  players[0].alt_costume = true;  // the alternate costume has no chains
  rvobj* other = obj_sever_limb(b, 5, nullptr, 0);
  EXPECT_FALSE(obj_bone(other, 96)->flags2 & RVBONE2_COLLAPSED);
}

TEST_F(LimbTest, ScriptsFindAFightersSeveredLimbs) {
  // Fills in the script service that is called below.
  limbs_install();
  rvobj* b = body();
  rvobj* head = obj_sever_limb(b, 0, nullptr, 0);
  item_set(&fighters[0].limb_objects[0], as_rvhdr(head));
  item* it = cmd_fighter_services.severed_limb_item(b, 0);
  ASSERT_NE(it, nullptr);
  EXPECT_EQ(item_check(it), as_rvhdr(head));
  // Limb 15 is out of range, and a body whose id is not a player's has no fighter record to look
  // in; both give null.
  EXPECT_EQ(cmd_fighter_services.severed_limb_item(b, 15), nullptr);
  b->id = 0x4321;
  EXPECT_EQ(cmd_fighter_services.severed_limb_item(b, 0), nullptr);
}

}  // namespace
