// weapons_test.cpp -- weapons on two bare fighters of the started program, each with a small
// skeleton: grabs into occupied slots and onto missing bones, releases of empty slots, the
// auxiliary weapon the spear uses, showing with and without the arena's reflections, a trail
// outliving its weapon and a trail following its weapon, impaling and its return.

#include <gtest/gtest.h>

#include "arenas/bgnd/bgnd.h"
#include "combat/weapons/weapons.h"
#include "finishers/moves/moves.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_pdata.h"
#include "scene/cloth/cloth.h"
#include "scene/display/display.h"
#include "scene/morph/morph.h"
#include "tests/combat/states/two_fighters.h"

namespace {

constexpr s32 kHandBone = 5;

class Weapons : public TwoFighters {
 protected:
  void SetUp() override {
    TwoFighters::SetUp();
    if (HasFatalFailure()) return;
    for (s32 n = 0; n < 2; ++n) {
      skeleton(obj[n], 10);
      styles[n] = {};
      r[n]->active_moveset = &styles[n];
      r[n]->weapon_record = styles[n].weapons;
    }
    desc = {};
    desc.grab_bone = kHandBone;
    desc.grab_offset = {0.1f, 0.2f, 0.3f};
    desc.collision[0] = 0.15f;
    desc.collision[3] = 0.4f;
    bgnd_row = {};
    g_game_info.bgnd.bgnd_data = &bgnd_row;
  }
  void TearDown() override {
    g_game_info.bgnd.bgnd_data = nullptr;
    TwoFighters::TearDown();
  }
  // Gives the object n bones at its origin, each with a local matrix, chained child to parent.
  static void skeleton(rvobj* o, s32 n) {
    o->bones = static_cast<addr32<rvbone>*>(get_mem(u32(sizeof(addr32<rvbone>) * n)));
    o->bone_count = n;
    o->root_bone = 0;
    for (s32 i = 0; i < n; ++i) {
      rvbone* b = alloc_bone();
      ASSERT_TRUE(b);
      b->index = i;
      b->tag = 100 + i;
      b->local_rot = {0.0f, 0.0f, 0.0f, 1.0f};
      auto* m = static_cast<RVMATRIX*>(get_mem(sizeof(RVMATRIX)));
      RVMatrixSetIdentity(m);
      b->local = m;
      b->parent = i > 0 ? o->bones.get()[i - 1].get() : nullptr;
      o->bones.get()[i] = b;
    }
  }
  rvobj* weapon(s32 bones = 3) {
    rvobj* w = get_rvobj_frame(WEAPON_OBJECT_ID, nullptr);
    EXPECT_TRUE(w);
    skeleton(w, bones);
    w->further_words[1] = addr_to_word(&desc);
    return w;
  }
  static s32 matchers() {
    s32 n = 0;
    for (rvptr* node = first_rvptr(&active_proc_list); node; node = next_rvptr(node))
      if (reinterpret_cast<rvproc*>(node->target.get())->pid == PID_BONE_MATCHER) ++n;
    return n;
  }
  static s32 held(rvobj* fighter, rvobj* it) {
    s32 n = 0;
    for (rvptr* node = first_rvptr(&fighter->held_items); node; node = next_rvptr(node))
      if (node->target.get() == as_rvhdr(it)) ++n;
    return n;
  }
  moveset styles[2];
  // Records that objects and the game record name by 32-bit address: in the program's image.
  static inline weapon_desc desc;
  static inline bgnd_data_table_row bgnd_row;
};

TEST_F(Weapons, AGrabIntoASlotHoldingTheSameObjectReleasesAndReattachesIt) {
  rvobj* w = weapon();
  ASSERT_EQ(plyr_weapon_slot_grab(r[0], 0, w), 1);
  auto* m = reinterpret_cast<bone_matcher*>(item_check(&styles[0].matchers[0]));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->parent_bone, kHandBone);
  EXPECT_EQ(m->flags_a, BM_KEEP_CHILD_ROT | BM_COPY_ANGLES | BM_TURN_CHILD_BONE);
  EXPECT_EQ(m->flags_b, BM_FOLLOW_FLIP);
  EXPECT_FLOAT_EQ(m->parent_offset.z, 0.3f);
  EXPECT_EQ(item_check(&w->source), as_rvhdr(obj[0]));
  EXPECT_EQ(matchers(), 1);
  // Again into the same slot: one matcher, the item held once.
  ASSERT_EQ(plyr_weapon_slot_grab(r[0], 0, w), 1);
  EXPECT_EQ(matchers(), 1);
  EXPECT_EQ(held(obj[0], w), 1);
  EXPECT_EQ(as_rvobj(item_check(&styles[0].weapons[0])), w);
  // A second weapon into the occupied slot lets the first one go.
  rvobj* w2 = weapon();
  ASSERT_EQ(plyr_weapon_slot_grab(r[0], 0, w2), 1);
  EXPECT_EQ(held(obj[0], w), 0);
  EXPECT_EQ(held(obj[0], w2), 1);
  EXPECT_EQ(item_check(&w->source), nullptr);
  EXPECT_EQ(matchers(), 1);
}

TEST_F(Weapons, AGrabOntoABoneTheFighterLacksIsRefusedAndChangesNothing) {
  rvobj* w = weapon();
  desc.grab_bone = 58;  // a ten-bone skeleton
  EXPECT_EQ(plyr_weapon_slot_grab(r[0], 1, w), 0);
  EXPECT_EQ(item_check(&styles[0].weapons[1]), nullptr);
  EXPECT_EQ(matchers(), 0);
  EXPECT_EQ(held(obj[0], w), 0);
  EXPECT_EQ(plyr_weapon_slot_grab(r[0], 4, w), 0);  // no fifth slot
}

TEST_F(Weapons, ReleasingAnEmptySlotReturnsNoneAndChangesNothing) {
  rvobj* w = weapon();
  ASSERT_EQ(plyr_weapon_slot_grab(r[0], 0, w), 1);
  EXPECT_EQ(plyr_weapon2_release(r[0]), nullptr);
  EXPECT_EQ(matchers(), 1);
  EXPECT_EQ(held(obj[0], w), 1);
  // The full slot: the item comes back, its matcher goes, the slot keeps its value.
  EXPECT_EQ(plyr_weapon_release(r[0]), w);
  rvproc_dispatch();
  EXPECT_EQ(matchers(), 0);
  EXPECT_EQ(held(obj[0], w), 0);
  EXPECT_EQ(as_rvobj(item_check(&styles[0].weapons[0])), w);
}

TEST_F(Weapons, TheSpearIsTheAuxiliaryWeaponHeldOutsideTheHierarchy) {
  rvobj* spear = weapon();
  obj[0]->light_flags = 0x0104;
  EXPECT_EQ(SERVICE(moves_services, spear_obj)(r[0]), nullptr);
  ASSERT_EQ(plyr_aux_weapon_grab(r[0], spear), 1);
  EXPECT_EQ(SERVICE(moves_services, spear_obj)(r[0]), spear);
  auto* m = reinterpret_cast<bone_matcher*>(item_check(&r[0]->aux_matcher));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->flags_a, BM_CHILD_ON_PARENT_BONE);
  // Held on his hand, the description's grab bone, and lit by the lights that light him.
  EXPECT_EQ(m->parent_bone, kHandBone);
  EXPECT_EQ(spear->light_flags, 0x0104u);
  SERVICE(moves_services, set_aux_weapon_state)(r[0], 1, 25);
  SERVICE(moves_services, set_aux_weapon_state)(r[0], 0, -1);  // keeps its table
  EXPECT_EQ(r[0]->aux_weapon_thrown, 0);
  EXPECT_EQ(r[0]->aux_weapon_table, 25);
  // Another object is not his spear: nothing is let go.
  rvobj* other = weapon();
  SERVICE(moves_services, plyr_aux_weapon_release)(r[0], other);
  EXPECT_EQ(matchers(), 1);
  SERVICE(moves_services, plyr_aux_weapon_release)(r[0], spear);
  rvproc_dispatch();
  EXPECT_EQ(matchers(), 0);
  EXPECT_EQ(held(obj[0], spear), 0);
}

TEST_F(Weapons, ReflectionsStayHiddenInAnArenaWithoutThem) {
  rvobj* w = weapon();
  rvobj* copy = get_rvobj_frame(REFLECTION_OBJECT_ID, nullptr);
  ASSERT_TRUE(copy);
  item_set(&styles[0].weapons[0], as_rvhdr(w));
  item_set(&styles[0].reflections[0], as_rvhdr(copy));
  hide_obj(w);
  hide_obj(copy);
  RpWorld* world = World;
  static RpWorld some_world;
  if (!World) World = &some_world;
  plyr_weapon_show(1, r[0]->weapon_record, r[0]);
  EXPECT_FALSE(w->frame_flags & RVOBJ_HIDDEN);
  EXPECT_TRUE(copy->frame_flags & RVOBJ_HIDDEN);
  bgnd_row.flags = BGND_FLAG_REFLECTION;
  plyr_weapon_show(1, r[0]->weapon_record, r[0]);
  EXPECT_FALSE(copy->frame_flags & RVOBJ_HIDDEN);
  plyr_weapon_hide(1, r[0]->weapon_record, r[0]);
  EXPECT_TRUE(w->frame_flags & RVOBJ_HIDDEN);
  EXPECT_TRUE(copy->frame_flags & RVOBJ_HIDDEN);
  World = world;
}

TEST_F(Weapons, ATrailWhoseWeaponDiedDestroysItselfAtItsNextUpdate) {
  rvobj* w = weapon();
  rvobj* trail = get_rvobj_frame(TRAIL_OBJECT_ID, nullptr);
  ASSERT_TRUE(trail);
  skeleton(trail, 2);
  item_set(&trail->source, as_rvhdr(w));
  trail->further_words[1] = addr_to_word(&desc);
  const u32 stamp = trail->hdr.instance;
  rvobj_update_weapon_trail(trail);
  EXPECT_EQ(trail->hdr.instance, stamp);  // its weapon lives
  rvhdr_destroy(as_rvhdr(w));
  rvobj_update_weapon_trail(trail);
  EXPECT_NE(rv_read_instance(as_rvhdr(trail)), stamp);
}

TEST_F(Weapons, ATrailsChainShowsWhereItsAnchorWasInTheFramesBefore) {
  // Trail bones 0 (rigid anchor on weapon bone 0), 1 (anchor heading the chain, on weapon bone 2),
  // 2 and 3 behind it: 3's successor is 2, 2's is 1.
  static const weapon_trail_anchor anchors[] = {{0, 0, 1, {0.0f, 0.0f, 0.0f}},
                                                {1, 2, 0, {0.0f, 1.0f, 0.0f}}};
  static const s32 tails[] = {3, 0};
  desc.anchor_count = 2;
  desc.anchors = anchors;
  desc.tails = tails;
  rvobj* w = weapon();
  rvobj* trail = get_rvobj_frame(TRAIL_OBJECT_ID, nullptr);
  ASSERT_TRUE(trail);
  skeleton(trail, 4);
  item_set(&trail->source, as_rvhdr(w));
  trail->further_words[1] = addr_to_word(&desc);
  obj_bone(trail, 1)->flags |= TRAIL_ANCHOR_BONE;
  // The weapon moves 1 along x each tick; its bones' world matrices follow it.
  auto place = [&](f32 x) {
    w->pos = {x, 0.0f, 0.0f};
    for (s32 i = 0; i < w->bone_count; ++i) {
      RVMatrixSetIdentity(&obj_bone(w, i)->world);
      obj_bone(w, i)->world.pos = {x, 0.0f, 0.0f};
    }
  };
  std::vector<f32> tail_x;
  for (s32 t = 0; t < 4; ++t) {
    place(f32(t));
    rvobj_update_weapon_trail(trail);
    EXPECT_FLOAT_EQ(trail->pos.x, f32(t));
    // The rigid anchor sits on its weapon bone: at the trail's own position.
    EXPECT_FLOAT_EQ(obj_bone(trail, 0)->local->pos.x, 0.0f);
    // The chain's anchor sits at its offset on weapon bone 2.
    EXPECT_FLOAT_EQ(obj_bone(trail, 1)->local->pos.y, 1.0f);
    tail_x.push_back(trail->pos.x + obj_bone(trail, 3)->local->pos.x);
  }
  // In the world the tail lags two frames behind the anchor (which stays at x = t).
  EXPECT_FLOAT_EQ(tail_x[3], 1.0f);
  EXPECT_FLOAT_EQ(tail_x[2], 0.0f);
}

TEST_F(Weapons, AnImpaledWeaponGoesBackToTheAttackersSlot) {
  static const weapon_impale_info impale = {3, {0.0f, 0.1f, 0.0f}, {}, {}, {0.0f, 0.0f, 1.0f}};
  desc.impale = &impale;
  rvobj* w = weapon();
  ASSERT_EQ(plyr_weapon_slot_grab(r[0], 0, w), 1);
  become(0);
  player_impale(w, nullptr);
  exit_plyr_proc();
  EXPECT_EQ(as_rvobj(item_check(&r[1]->impaled[0])), w);
  EXPECT_EQ(held(obj[1], w), 1);
  EXPECT_EQ(item_check(&w->source), as_rvhdr(obj[1]));
  EXPECT_FALSE(w->frame_flags & RVOBJ_HIDDEN);
  // Taken back: into the attacker's first slot, into his hierarchy, hidden.
  r[0]->active_moveset = &styles[0];
  unimpale_victim(r[1]);
  EXPECT_EQ(item_check(&r[1]->impaled[0]), nullptr);
  EXPECT_EQ(held(obj[1], w), 0);
  EXPECT_EQ(as_rvobj(item_check(&styles[0].weapons[0])), w);
  EXPECT_EQ(item_check(&w->source), as_rvhdr(obj[0]));
  EXPECT_TRUE(w->frame_flags & RVOBJ_HIDDEN);
}

TEST_F(Weapons, TheCollisionDefinitionComesFromTheDescription) {
  f32 def[4] = {9.0f, 9.0f, 9.0f, 9.0f};
  get_weapon_collision_def(weapon(), def);
  EXPECT_EQ(def[0], 0.15f);
  EXPECT_EQ(def[1], 0.0f);
  EXPECT_EQ(def[3], 0.4f);
  rvobj* bare = get_rvobj_frame(WEAPON_OBJECT_ID, nullptr);
  get_weapon_collision_def(bare, def);
  EXPECT_EQ(def[0], 0.0f);
}

}  // namespace

// ---- What finishers do with weapons -------------------------------------------------------------

bone_matcher* matcher_of(const moveset& style, s32 slot) {
  return reinterpret_cast<bone_matcher*>(item_check(&style.matchers[slot]));
}

TEST_F(Weapons, AFinisherIgnoresAndRegrabsTheCurrentFightersWeapons) {
  become(0);
  EXPECT_EQ(weapon_bm_ignore(0, 1), nullptr);  // no weapon held yet
  EXPECT_EQ(regrab_weapon(0, nullptr, obj[1], 2, nullptr, nullptr, nullptr), nullptr);
  rvobj* w1 = weapon();
  rvobj* w2 = weapon();
  ASSERT_EQ(plyr_weapon_slot_grab(r[0], 0, w1), 1);
  ASSERT_EQ(plyr_weapon_slot_grab(r[0], 1, w2), 1);
  bone_matcher* m1 = matcher_of(styles[0], 0);
  bone_matcher* m2 = matcher_of(styles[0], 1);
  ASSERT_TRUE(m1 && m2);
  // Which 0 is the first weapon, anything else the second; the ignore flag is ignore's low bit.
  EXPECT_EQ(weapon_bm_ignore(0, 3), m1);
  EXPECT_TRUE(m1->flags_a & BM_PAUSED);
  EXPECT_FALSE(m2->flags_a & BM_PAUSED);
  EXPECT_EQ(weapon_bm_ignore(7, 1), m2);
  EXPECT_TRUE(m2->flags_a & BM_PAUSED);
  EXPECT_EQ(weapon_bm_ignore(0, 2), m1);
  EXPECT_FALSE(m1->flags_a & BM_PAUSED);

  // Onto the opponent's bone 2 with angles, scale and offset.
  static const RVVECTOR angles = {0.3f, 0.5f, -0.2f}, scale = {2.0f, 2.0f, 2.0f};
  static const RVVECTOR offset = {0.4f, 0.5f, 0.6f};
  rvbone* root = obj_bone(w1, w1->root_bone);
  root->local->pos = {1.0f, 2.0f, 3.0f};
  EXPECT_EQ(regrab_weapon(0, w1, obj[1], 2, &angles, &scale, &offset), m1);
  EXPECT_EQ(item_check(&m1->parent), as_rvhdr(obj[1]));
  EXPECT_EQ(m1->parent_bone, 2);
  EXPECT_TRUE(m1->flags_a & BM_CHILD_ON_PARENT_BONE);
  EXPECT_FALSE(m1->flags_a & BM_TURN_CHILD_BONE);
  EXPECT_FLOAT_EQ(m1->parent_offset.z, 0.6f);
  EXPECT_FLOAT_EQ(m1->child_offset.x, 0.0f);
  EXPECT_FLOAT_EQ(m1->child_offset.y, 0.0f);
  EXPECT_FLOAT_EQ(m1->child_offset.z, 0.0f);
  EXPECT_TRUE(w1->motion & RVOBJ_SCALE);
  EXPECT_FLOAT_EQ(w1->scale.y, 2.0f);
  RVMATRIX want;
  ZYX_angles_to_RVMATRIX(&angles, &want);
  RVQUAT q;
  YXZ_angles_to_quat(&angles, &q);
  EXPECT_FLOAT_EQ(root->local->pos.x, 0.0f);
  EXPECT_FLOAT_EQ(root->local->pos.z, 0.0f);
  EXPECT_FLOAT_EQ(root->local->right.y, want.right.y);
  EXPECT_FLOAT_EQ(root->local->at.x, want.at.x);
  EXPECT_FLOAT_EQ(root->local_rot.w, q.w);
  EXPECT_FLOAT_EQ(root->local_rot.y, q.y);

  // Without vectors only the target changes: the second weapon's offsets and scale stay.
  const RVVECTOR before = m2->parent_offset;
  EXPECT_EQ(regrab_weapon(1, w2, obj[1], 3, nullptr, nullptr, nullptr), m2);
  EXPECT_EQ(item_check(&m2->parent), as_rvhdr(obj[1]));
  EXPECT_EQ(m2->parent_bone, 3);
  EXPECT_FLOAT_EQ(m2->parent_offset.z, before.z);
  EXPECT_FALSE(w2->motion & RVOBJ_SCALE);
}

TEST_F(Weapons, ASingleWeaponIsShownFromTheWeaponStyleWithItsReflectionWhereAllowed) {
  EXPECT_EQ(show_single_weapon(nullptr, 0), nullptr);
  // No style of his has weapons: nothing is shown.
  EXPECT_EQ(show_single_weapon(r[0], 0), nullptr);

  static style_table_row armed;
  armed = {};
  armed.weapon[0] = &desc;
  styles[0].style_table = &armed;
  r[0]->style_table = &armed;
  rvobj* w = weapon();
  rvobj* copy = get_rvobj_frame(REFLECTION_OBJECT_ID, nullptr);
  ASSERT_TRUE(copy);
  item_set(&styles[0].weapons[1], as_rvhdr(w));
  item_set(&styles[0].reflections[1], as_rvhdr(copy));
  RpWorld* world = World;
  static RpWorld some_world;
  World = &some_world;
  for (u32 flags : {0u, u32(BGND_FLAG_REFLECTION)}) {
    bgnd_row.flags = flags;
    hide_obj(w);
    hide_obj(copy);
    EXPECT_EQ(show_single_weapon(r[0], 5), w) << flags;
    EXPECT_EQ(r[0]->active_moveset, &styles[0]);  // already a weapon style: no change
    EXPECT_EQ(held(obj[0], w), 1);
    EXPECT_FALSE(w->frame_flags & RVOBJ_HIDDEN);
    EXPECT_EQ((copy->frame_flags & RVOBJ_HIDDEN) != 0, flags == 0) << flags;
  }
  // The first slot is empty.
  EXPECT_EQ(show_single_weapon(r[0], 0), nullptr);

  // The reflection alone, by the flag given.
  weapon_reflection_show_hide(r[0], 1, 1);
  EXPECT_TRUE(copy->frame_flags & RVOBJ_HIDDEN);
  EXPECT_FALSE(w->frame_flags & RVOBJ_HIDDEN);
  weapon_reflection_show_hide(r[0], 1, 0);
  EXPECT_FALSE(copy->frame_flags & RVOBJ_HIDDEN);
  weapon_reflection_show_hide(r[0], 0, 1);  // the first slot has no reflection: nothing
  weapon_reflection_show_hide(nullptr, 1, 1);
  EXPECT_FALSE(copy->frame_flags & RVOBJ_HIDDEN);
  World = world;
}

TEST_F(Weapons, AWeaponThatCannotBeLoadedIsNotClonedAndFillsNoSlot) {
  static moveset third;
  third = {};
  r[0]->styles[2] = &third;
  desc.model = nullptr;  // no model to load
  EXPECT_EQ(clone_my_weapon(&desc, &g_game_info.players[0]), nullptr);
  EXPECT_EQ(clone_my_weapon(&desc, nullptr), nullptr);
  clone_weapon_to_secondary(&desc, &g_game_info.players[0]);
  EXPECT_EQ(item_check(&third.weapons[1]), nullptr);
  EXPECT_EQ(item_check(&third.reflections[1]), nullptr);
  r[0]->styles[2] = nullptr;
  clone_weapon_to_secondary(&desc, &g_game_info.players[0]);  // no third style: nothing
}
