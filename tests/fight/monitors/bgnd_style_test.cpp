// bgnd_style_test.cpp -- the arena's weapon style lent to a fighter with a small skeleton: n 2
// changes nothing; n 0 makes the arena's moveset active with its weapon in his hand, shown, its
// type word set, and his own hand weapon let go.

#include <gtest/gtest.h>

#include "combat/weapons/weapons.h"
#include "fight/monitors/monitors.h"
#include "kernel/proc/rv_mem.h"
#include "tests/combat/states/two_fighters.h"

namespace {

class BgndStyle : public TwoFighters {
 protected:
  void SetUp() override {
    TwoFighters::SetUp();
    if (HasFatalFailure()) return;
    skeleton(obj[0], 8);
    desc = {};
    desc.grab_bone = 3;
    own = moveset{};
    r[0]->active_style = 0;
    r[0]->active_moveset = &own;
    r[0]->weapon_record = own.weapons;
    for (s32 i = 0; i < 2; ++i) global_movesets[ARENA_MOVESET_FIRST + i] = moveset{};
  }
  void TearDown() override {
    for (s32 i = 0; i < 2; ++i) global_movesets[ARENA_MOVESET_FIRST + i] = moveset{};
    TwoFighters::TearDown();
  }
  static void skeleton(rvobj* o, s32 n) {
    o->bones = static_cast<addr32<rvbone>*>(get_mem(u32(sizeof(addr32<rvbone>) * n)));
    o->bone_count = n;
    for (s32 i = 0; i < n; ++i) {
      rvbone* b = alloc_bone();
      ASSERT_TRUE(b);
      b->index = i;
      b->local_rot = {0.0f, 0.0f, 0.0f, 1.0f};
      auto* m = static_cast<RVMATRIX*>(get_mem(sizeof(RVMATRIX)));
      RVMatrixSetIdentity(m);
      b->local = m;
      o->bones.get()[i] = b;
    }
  }
  rvobj* weapon() {
    rvobj* w = get_rvobj_frame(WEAPON_OBJECT_ID, nullptr);
    EXPECT_TRUE(w);
    skeleton(w, 2);
    w->further_words[1] = addr_to_word(&desc);
    hide_obj(w);
    return w;
  }
  moveset own;
  static inline weapon_desc desc;
};

TEST_F(BgndStyle, AnyNumberButZeroAndOneChangesNothing) {
  item_set(&global_movesets[ARENA_MOVESET_FIRST].weapons[0], as_rvhdr(weapon()));
  switch_to_bgnd_moveset(r[0], 2);
  switch_to_bgnd_moveset(r[0], -1);
  EXPECT_EQ(r[0]->active_style, 0);
  EXPECT_EQ(r[0]->active_moveset, &own);
  EXPECT_EQ(r[0]->weapon_record, static_cast<void*>(own.weapons));
}

TEST_F(BgndStyle, TheArenasWeaponReplacesTheFightersOwn) {
  rvobj* mine = weapon();
  ASSERT_EQ(plyr_weapon_slot_grab(r[0], 0, mine), 1);
  unhide_obj(mine);
  rvobj* lent = weapon();
  moveset& arena = global_movesets[ARENA_MOVESET_FIRST];
  item_set(&arena.weapons[0], as_rvhdr(lent));
  switch_to_bgnd_moveset(r[0], 0);
  EXPECT_EQ(r[0]->active_style, ARENA_WEAPON_STYLE);
  EXPECT_EQ(r[0]->active_moveset, &arena);
  EXPECT_EQ(r[0]->weapon_record, static_cast<void*>(arena.weapons));
  // His own weapon let go and hidden; the lent one in his hand, shown, typed as a weapon.
  EXPECT_EQ(item_check(&mine->source), nullptr);
  EXPECT_TRUE(mine->frame_flags & RVOBJ_HIDDEN);
  EXPECT_EQ(item_check(&lent->source), as_rvhdr(obj[0]));
  EXPECT_NE(item_check(&arena.matchers[0]), nullptr);
  EXPECT_FALSE(lent->frame_flags & RVOBJ_HIDDEN);
  EXPECT_EQ(lent->further_words[0], u32(WEAPON_OBJECT_ID));
}

}  // namespace
