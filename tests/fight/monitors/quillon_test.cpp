// quillon_test.cpp -- the blade and jaw monitors of character 1 on a fighter object with a
// skeleton of 60 bones: the blades sliding out and in, the style change retracting or extending
// them, a skeleton without the blade bones, and the idle jaw movement's turns and snap back.

#include <gtest/gtest.h>

#include <vector>

#include "fight/monitors/monitors.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_pdata.h"
#include "tests/combat/states/two_fighters.h"

namespace {

class Quillon : public TwoFighters {
 protected:
  void SetUp() override {
    TwoFighters::SetUp();
    if (HasFatalFailure()) return;
    skeleton(obj[0], 60);
  }
  // Gives the object n bones at its origin, bone 1 tagged as the jaw.
  static void skeleton(rvobj* o, s32 n) {
    // Replaces whatever bone table the object had, so a test can call it again to give a fighter a
    // shorter skeleton.
    o->bones = static_cast<addr32<rvbone>*>(get_mem(u32(sizeof(addr32<rvbone>) * n)));
    o->bone_count = n;
    for (s32 i = 0; i < n; ++i) {
      rvbone* b = alloc_bone();
      ASSERT_TRUE(b);
      b->index = i;
      b->tag = i == 1 ? JAW_BONE_TAG : 100 + i;
      b->local_rot = {0.0f, 0.0f, 0.0f, 1.0f};
      o->bones.get()[i] = b;
    }
  }
  // Null when the fighter has no live blade monitor, so tests assert on it before they read the
  // targets or rates.
  blades_pdata* blades() {
    rvproc* p = reinterpret_cast<rvproc*>(item_check(&r[0]->blade_monitor));
    return p ? reinterpret_cast<blades_pdata*>(pdata_of_proc(p)) : nullptr;
  }
  // How far a blade is out, read from its bone's x scale: 0 is fully in, 1 fully out.
  f32 blade(s32 b) const { return obj_bone(obj[0], b)->scale.x; }
  void ticks(s32 n) {
    for (s32 i = 0; i < n; ++i) rvproc_dispatch();
  }
};

TEST_F(Quillon, OneBladeSlidesOutATenthATickAndTheOtherStaysIn) {
  become(0);
  start_quillon_blades_monitor();
  exit_plyr_proc();
  ASSERT_TRUE(blades());
  EXPECT_TRUE(obj_bone(obj[0], BLADE_BONE_LEFT)->flags2 & RVBONE2_SCALED);
  EXPECT_EQ(blade(BLADE_BONE_LEFT), 0.0f);
  EXPECT_EQ(blade(BLADE_BONE_RIGHT), 0.0f);
  show_quillon_one_blade_only(r[0], 0);
  ticks(5);
  EXPECT_NEAR(blade(BLADE_BONE_LEFT), 0.5f, 1e-5f);
  EXPECT_EQ(blade(BLADE_BONE_RIGHT), 0.0f);
  EXPECT_EQ(blades()->blade_out, 0);
  // Five ticks at 0.1 gave 0.5; seven more make twelve, two beyond the ten a full slide takes, so
  // the scale must also stop at 1. The blade counts as out by then, not halfway.
  ticks(7);
  EXPECT_EQ(blade(BLADE_BONE_LEFT), 1.0f);
  EXPECT_EQ(blades()->blade_out, 1);
  // The other blade: the left one goes in, the right one out.
  show_quillon_one_blade_only(r[0], 1);
  ticks(12);
  EXPECT_EQ(blade(BLADE_BONE_LEFT), 0.0f);
  EXPECT_EQ(blade(BLADE_BONE_RIGHT), 1.0f);
}

TEST_F(Quillon, TheThirdStyleExtendsTheBladesEvenWithoutASecondWeaponPair) {
  become(0);
  start_quillon_blades_monitor();
  register_quillon_cb_functions();
  exit_plyr_proc();
  EXPECT_EQ(r[0]->moveset_callback, quillon_advance_active_moveset);
  moveset styles[3] = {};
  // The callback is handed a weapons array, not a style number, so the record needs its three
  // styles for the address of styles[2].weapons to mean the third.
  for (s32 i = 0; i < 3; ++i) r[0]->styles[i] = &styles[i];
  r[0]->weapon_record = styles[0].weapons;  // no weapons at all
  quillon_advance_active_moveset(r[0], styles[2].weapons);
  // The callback sets the targets at once; the bones reach them over the following ticks.
  EXPECT_EQ(blades()->target[0], 1.0f);
  EXPECT_EQ(blades()->target[1], 1.0f);
  ticks(12);
  EXPECT_EQ(blade(BLADE_BONE_LEFT), 1.0f);
  EXPECT_EQ(blade(BLADE_BONE_RIGHT), 1.0f);
  // Any other style takes them in.
  quillon_advance_active_moveset(r[0], styles[1].weapons);
  EXPECT_EQ(blades()->target[0], 0.0f);
  EXPECT_LT(blades()->rate[0], 0.0f);
  ticks(12);
  EXPECT_EQ(blade(BLADE_BONE_LEFT), 0.0f);
  EXPECT_EQ(blade(BLADE_BONE_RIGHT), 0.0f);
}

TEST_F(Quillon, AnObjectWithoutTheBladeOrJawBonesGetsNoMonitor) {
  skeleton(obj[1], 10);
  // The jaw is found by its tag, so bone 1 can stay in the skeleton and still not count as a jaw.
  obj_bone(obj[1], 1)->tag = 5;
  become(1);
  start_quillon_blades_monitor();
  start_quillon_jaw_monitor();
  exit_plyr_proc();
  EXPECT_EQ(item_check(&r[1]->blade_monitor), nullptr);
  EXPECT_EQ(item_check(&r[1]->jaw_monitor), nullptr);
  // Looks for the processes too, since an empty handle in the record would not show one left
  // running.
  EXPECT_EQ(find_rvproc_pid(PID_BLADES), nullptr);
  EXPECT_EQ(find_rvproc_pid(PID_JAW), nullptr);
}

// Drives the tick function directly, without a process, and measures each unbroken run of turning
// ticks. The four runs make 29 + 14 + 29 + 14 = 86 ticks, and each is closed by one tick that is
// not counted as a turn, the last of them being the snap back: 90 in all. The call that starts the
// movement comes before the count.
TEST_F(Quillon, TheIdleJawTurnsTwentyNineFourteenTwentyNineFourteenTicksThenSnapsBack) {
  jaw_pdata d = {};
  d.request = idle_jaw_movement;
  rvbone* jaw = obj_bone(obj[0], 1);
  const RVQUAT start = jaw->local_rot;
  jaw_monitor_tick(&d, jaw);  // starts the movement
  ASSERT_EQ(d.table, idle_jaw_movement);
  EXPECT_EQ(d.request, nullptr);
  std::vector<s32> runs;
  s32 run = 0;
  s32 n = 0;
  // The cap of 200 ends the loop if the movement never clears its table.
  while (d.table && n < 200) {
    const RVQUAT before = jaw->local_rot;
    jaw_monitor_tick(&d, jaw);
    ++n;
    const bool turned = before.x != jaw->local_rot.x || before.y != jaw->local_rot.y ||
                        before.z != jaw->local_rot.z || before.w != jaw->local_rot.w;
    // The table is checked after the tick: the tick that ends the movement also changes the
    // rotation, and must close the last run, not lengthen it.
    if (turned && d.table) {
      ++run;
    } else if (run) {
      runs.push_back(run);
      run = 0;
    }
  }
  EXPECT_EQ(runs, (std::vector<s32>{29, 14, 29, 14}));
  EXPECT_EQ(n, 90);
  // Exact equality, as the snap puts the starting rotation back; adding up turns could leave a
  // rounding error.
  EXPECT_EQ(jaw->local_rot.x, start.x);
  EXPECT_EQ(jaw->local_rot.w, start.w);
}

TEST_F(Quillon, TheJawMonitorKeepsTheMainAnimationOffTheJaw) {
  become(0);
  start_quillon_jaw_monitor();
  exit_plyr_proc();
  ASSERT_TRUE(item_check(&r[0]->jaw_monitor));
  ticks(1);
  EXPECT_TRUE(anim[0]->cur.flags & ANIM_NO_FACE);
  EXPECT_TRUE(anim[0]->prev.flags & ANIM_NO_FACE);
  // A second start replaces the first.
  become(0);
  start_quillon_jaw_monitor();
  exit_plyr_proc();
  s32 count = 0;
  // Walks the whole list and counts, since a search by pid returns one process and would not
  // reveal a second.
  for (rvptr* node = first_rvptr(&active_proc_list); node; node = next_rvptr(node))
    if (reinterpret_cast<rvproc*>(node->target.get())->pid == PID_JAW) ++count;
  EXPECT_EQ(count, 1);
}

}  // namespace
