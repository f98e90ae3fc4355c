// spear_test.cpp -- the spear throw run in a fighter process of its own stack (no animations, no
// spear object): the 60-tick wait for a hit or a miss and where the move goes from there; the
// temporary weapon of another style with its watcher; the ice projectile's looks.

#include <gtest/gtest.h>

#include "combat/staging/staging.h"
#include "combat/stance/stance.h"
#include "combat/weapons/weapons.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_pdata.h"
#include "tests/combat/states/two_fighters.h"

namespace {

f32 parked() { return 1000.0f; }
f32 other_move() { return 1000.0f; }

class Spear : public TwoFighters {
 protected:
  void SetUp() override {
    with_stacks = true;
    TwoFighters::SetUp();
    if (HasFatalFailure()) return;
    xfer_proc(proc[1], parked);
    r[1]->state = 0;
  }
  // Runs the throw in player 1's process; the tick count until it leaves the throw's wait (its
  // spear-out word cleared), at most `limit`.
  s32 throw_until_out(s32 limit) {
    xfer_proc(proc[0], throw_spear);
    proc[0]->sleep = 0.0f;
    s32 ticks = 0;
    while (ticks < limit) {
      rvproc_dispatch();
      ++ticks;
      if (r[0]->projectile_word == 0 && ticks > 1) break;
    }
    return ticks;
  }
};

TEST_F(Spear, AThrowMeetingNeitherHitNorMissEndsAfterSixtyTicks) {
  const s32 ticks = throw_until_out(200);
  EXPECT_GE(ticks, SPEAR_WAIT_TICKS);
  EXPECT_LT(ticks, SPEAR_WAIT_TICKS + 10);
  EXPECT_EQ(r[0]->secondary_state, 0);
  EXPECT_EQ(r[0]->state & 0x1000, 0);
  EXPECT_EQ(r[0]->block_requirement, 0);
  // Out by the stance, never into the tug or the retract.
  for (s32 i = 0; i < 5; ++i) {
    EXPECT_NE(proc[0]->entry.get(), &tug_in_spear);
    EXPECT_NE(proc[0]->entry.get(), &retract_spear);
    rvproc_dispatch();
  }
}

TEST_F(Spear, AMissRetractsAndAHoldTugsIn) {
  struct Case {
    s32 his_state;
    rvproc_entry* next;
  };
  for (const Case& c :
       {Case{STATE_SPEAR_MISSED, retract_spear}, Case{STATE_SPEAR_HELD, tug_in_spear}}) {
    r[1]->state = c.his_state;
    const s32 ticks = throw_until_out(200);
    EXPECT_LT(ticks, SPEAR_WAIT_TICKS);
    EXPECT_EQ(proc[0]->entry.get(), c.next);
    xfer_proc(proc[1], parked);
  }
}

// ---- The temporary weapon ----------------------------------------------------------------------

class TemporaryWeapon : public TwoFighters {
 protected:
  void SetUp() override {
    with_stacks = true;
    TwoFighters::SetUp();
    if (HasFatalFailure()) return;
    styles[0] = styles[1] = moveset{};
    armed_table = {};
    armed_table.weapon[0] = &desc;
    styles[1].style_table = &armed_table;
    r[0]->styles[0] = &styles[0];
    r[0]->styles[1] = &styles[1];
    r[0]->active_moveset = &styles[0];
    r[0]->weapon_record = styles[0].weapons;
    item_set(&r[0]->own_proc, &proc[0]->hdr);
    hooks = 0;
    r[0]->moveset_callback = [](rvpdata_plyr*, void*) { ++hooks; };
    skeleton(obj[0], 8);
    desc = {};
    desc.grab_bone = 4;
    weapon = get_rvobj_frame(WEAPON_OBJECT_ID, nullptr);
    ASSERT_TRUE(weapon);
    skeleton(weapon, 2);
    weapon->further_words[1] = addr_to_word(&desc);
    hide_obj(weapon);
    item_set(&styles[1].weapons[0], as_rvhdr(weapon));
  }
  void TearDown() override {
    r[0]->moveset_callback = nullptr;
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
  static s32 watchers() {
    s32 n = 0;
    for (rvptr* node = first_rvptr(&active_proc_list); node; node = next_rvptr(node))
      if (reinterpret_cast<rvproc*>(node->target.get())->pid == PID_WATCH_WEAPON) ++n;
    return n;
  }
  void start() {
    as_fighter(0, [] { start_special_weapon_monitor(); });
  }
  moveset styles[2];
  rvobj* weapon = nullptr;
  static inline weapon_desc desc;
  static inline style_table_row armed_table;
  static inline s32 hooks = 0;
};

TEST_F(TemporaryWeapon, TheOtherStylesWeaponIsOutUntilTheMoveChanges) {
  start();
  EXPECT_EQ(r[0]->shown_weapon_record, styles[1].weapons);
  EXPECT_FALSE(weapon->frame_flags & RVOBJ_HIDDEN);
  EXPECT_EQ(item_check(&weapon->source), as_rvhdr(obj[0]));
  EXPECT_EQ(hooks, 1);
  ASSERT_EQ(watchers(), 1);
  rvproc_dispatch();
  rvproc_dispatch();
  EXPECT_EQ(watchers(), 1);
  // The fighter's process moves on to another function: the weapon goes away.
  xfer_proc(proc[0], other_move);
  rvproc_dispatch();
  rvproc_dispatch();
  EXPECT_EQ(watchers(), 0);
  EXPECT_TRUE(weapon->frame_flags & RVOBJ_HIDDEN);
  EXPECT_EQ(r[0]->shown_weapon_record, styles[0].weapons);
  EXPECT_EQ(hooks, 2);  // once more: the active style has no weapons
}

TEST_F(TemporaryWeapon, TheWatchEndsAfterSixtyTicksButWaitsWhileHeldFrozen) {
  start();
  r[0]->state = STATE_FROZEN_HOLD;
  for (s32 i = 0; i < WATCH_WEAPON_TICKS + 5; ++i) rvproc_dispatch();
  EXPECT_EQ(watchers(), 1);
  EXPECT_FALSE(weapon->frame_flags & RVOBJ_HIDDEN);
  r[0]->state = 0;
  rvproc_dispatch();
  EXPECT_EQ(watchers(), 0);
  EXPECT_TRUE(weapon->frame_flags & RVOBJ_HIDDEN);
}

TEST_F(TemporaryWeapon, NoWatchWhenTheActiveStyleIsTheWeaponStyle) {
  r[0]->active_moveset = &styles[1];
  r[0]->weapon_record = styles[1].weapons;
  start();
  EXPECT_EQ(watchers(), 0);
  EXPECT_EQ(hooks, 0);
}

TEST_F(TemporaryWeapon, TheIceProjectileIsScaled) {
  configure_iceball(weapon);
  EXPECT_TRUE(weapon->motion & RVOBJ_SCALE);
  EXPECT_FLOAT_EQ(weapon->scale.y, ICEBALL_SCALE);
  configure_iceball(nullptr);  // nothing
}

}  // namespace
