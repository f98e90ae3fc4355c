// finisher_fx_test.cpp -- characters' finisher effects on two bare fighters of the started
// program, with small models built through the kit in place of the disc's: the ice chunks that end
// on an unsevered limb, the sonic rings' growth at 60 and 50 Hz and their stop, the ice block's
// steps, the summoned bolt's end, the folded arms only for character 30, the props' matchers kept
// in the finisher state.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "finishers/endstrike/endstrike.h"
#include "combat/looks/looks.h"
#include "combat/projectiles/projectiles.h"
#include "finishers/moves/moves.h"
#include "kernel/proc/rv_mem.h"
#include "renderkit/rpworld.h"
#include "scene/anim/anim_block.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"
#include "scene/plugins/rv_plugins.h"
#include "tests/combat/states/two_fighters.h"
#include "tests/finishers/moves/posed_bones.h"
#include "tests/scene/obj/test_clumps.h"

// Starts each finisher effect directly and watches it through the process list. SetUp swaps the
// model loader for one that records the requested name and builds a small clump, and fills the
// finisher state with fighter 0 as performer and fighter 1 as victim. A test then starts an
// effect, between become() and exit_plyr_proc() where it works on the current fighter, advances it
// with step(), and reads the objects, the process counts and the recorded sounds. Process data
// goes away with its process, so handles needed afterwards are copied first.
std::vector<u32> stopped_sounds;
extern std::vector<s32> sounds;  // requested, in order (effects_test.cpp)
// Stands in for snd_stop at link time and does not forward, so a stop leaves nothing but its entry
// in the list.
extern "C" void __wrap__Z8snd_stopj(u32 handle) { stopped_sounds.push_back(handle); }

namespace {

std::vector<std::string> loaded;
rvobj* last_loaded = nullptr;

}  // namespace

class FinisherFx : public TwoFighters {
 public:
  void SetUp() override {
    TwoFighters::SetUp();
    if (HasFatalFailure()) return;
    loaded.clear();
    stopped_sounds.clear();
    sounds.clear();
    // Captures nothing: what it records goes to namespace-scope variables. The ids 1 to 9 cover
    // the materials 1 to 6 that the ice man test looks up.
    moves_services.load_model_from_slot = [](sec_slot_handle, const char* name, s32 id, s32) {
      loaded.push_back(name);
      rvobj* o = get_rvobj(id, make_test_clump({1, 2, 3, 4, 5, 6, 7, 8, 9}));
      if (o) with_bones(o, 2);
      last_loaded = o;
      return o;
    };
    st = get_endstrike_state_ptr();
    // Zeroed before it is filled, so the prop words start at 0; the jug test relies on that to
    // show that the jug leaves the other word alone.
    std::memset(static_cast<void*>(st), 0, sizeof *st);
    st->performer_info = &g_game_info.players[0];
    st->performer_obj = obj[0];
    st->performer = r[0];
    st->victim_info = &g_game_info.players[1];
    st->victim_obj = obj[1];
    st->victim = r[1];
  }
  void TearDown() override {
    // These end before the base class takes the fighters down. The tinkle process, for one, sleeps
    // for good after its sound and would not end by itself.
    for (s32 pid : {PID_ICE_CHUNK, PID_ICE_BLOCK, PID_SONIC_WAVES, PID_SUMMONED_BOLT, PID_LIGHTNING,
                    PID_OBJ_SCALAR, PID_PROJECTILE, TINKLE_PID})
      destroy_rvprocs_pid(pid);
    // The sonic ring test leaves the speed at 1.2.
    set_game_speed(1.0f);
    TwoFighters::TearDown();
  }
  static void step(s32 frames = 1) {
    for (s32 f = 0; f < frames; ++f) rvproc_dispatch();
  }
  // Reads a word of the finisher state by byte offset; memcpy keeps this free of alignment and
  // aliasing trouble.
  u32 state_word(s32 offset) {
    u32 w;
    std::memcpy(&w, reinterpret_cast<u8*>(st) + offset, 4);
    return w;
  }
  endstrike_state* st = nullptr;
  // The test's own pid, since it wraps the bare tinkle function in a process itself.
  static constexpr s32 TINKLE_PID = 0x7e01;
  // Walks the active list because find_rvproc_pid tells only that one process exists, and some
  // tests must tell one from two.
  s32 count(s32 pid) {
    s32 n = 0;
    for (rvptr* p = first_rvptr(&active_proc_list); p; p = next_rvptr(p))
      if (reinterpret_cast<rvproc*>(p->target.get())->pid == pid) ++n;
    return n;
  }
};

TEST_F(FinisherFx, IceChunksEndAtOnceOnALimbThatWasNotSevered) {
  frimmel_start_ice_chunks(r[0]);
  rvproc* p = find_rvproc_pid(PID_ICE_CHUNK);
  ASSERT_TRUE(p);
  auto* d = reinterpret_cast<ice_chunk_pdata*>(pdata_of_proc(p));
  // A copy, because d points into the process's data, which is gone after the step below; the
  // copied handle can still be checked.
  const item chunks = d->chunks;
  ASSERT_TRUE(item_check(&chunks));
  EXPECT_EQ(loaded, (std::vector<std::string>{"ICESUICIDE"}));
  for (s32 i = 0; i < ICE_CHUNKS; ++i) EXPECT_TRUE(item_check(&d->pebbles[i])) << i;
  step();
  EXPECT_FALSE(find_rvproc_pid(PID_ICE_CHUNK));
  EXPECT_FALSE(item_check(&chunks));
}

TEST_F(FinisherFx, SonicRingsGrowBy135PerTickAt60HzAnd162At50HzAndStopWithTheirSounds) {
  // 1.2 is 60 / 50: each tick at 50 Hz grows the ring by 1.35 * 1.2 = 1.62.
  for (f32 speed : {1.0f, 1.2f}) {
    set_game_speed(speed);
    become(0);
    sonic_waves_pdata* w = vaelith_sonic_waves(30.0f);
    exit_plyr_proc();
    ASSERT_TRUE(w);
    step();  // ring 0 starts at 0.01 and grows at once
    EXPECT_NEAR(w->ring[0].scale.x, 0.01f * 1.35f * speed, 1e-6f) << speed;
    step();
    // Growth multiplies: 0.0135 then 0.018225 at speed 1.0, 0.0162 then 0.026244 at 1.2.
    EXPECT_NEAR(w->ring[0].scale.x, 0.01f * 1.35f * speed * 1.35f * speed, 1e-6f) << speed;
    const item curl = w->curl;
    // 0 asks for the stop. The process and its curl object are gone after the next step, so w must
    // not be read beyond it.
    vaelith_sonic_sounds(w, 0);
    step();
    EXPECT_FALSE(find_rvproc_pid(PID_SONIC_WAVES));
    EXPECT_FALSE(item_check(&curl));
  }
  EXPECT_EQ(stopped_sounds.size(), 4u);  // both handles, twice
}

TEST_F(FinisherFx, TheIceBlockGrowsInItsStepsAndEndsJustPastItsHeight) {
  const struct {
    s32 character;
    f32 end;
    f32 step;
  } cases[] = {{10, 1.0f, 0.015f}, {3, 0.8f, 0.01f}};
  for (const auto& c : cases) {
    // Set before the start, since the victim's character selects both the final height and the
    // step.
    r[1]->character = c.character;
    rvobj* block = frimmel_start_iceblock();
    ASSERT_TRUE(block);
    EXPECT_NEAR(block->scale.y, 0.05f, 1e-6f);
    s32 steps = 0;
    // The limit of 200 keeps a block that never ends from hanging the run.
    while (find_rvproc_pid(PID_ICE_BLOCK) && steps < 200) {
      step();
      ++steps;
    }
    // From 0.05: 64 steps of 0.015 pass 1.0 (67 would from 0); about 75 steps of 0.01 pass 0.8.
    if (c.character == 10) {
      // 63 steps reach 0.05 + 0.945 = 0.995, still short of 1.0; the 64th reaches 1.01.
      EXPECT_EQ(steps, 64);
    } else {
      // 75 steps land on 0.8 itself, so float rounding decides whether a 76th is needed to pass
      // it.
      EXPECT_GE(steps, 75);
      EXPECT_LE(steps, 76);
    }
    EXPECT_GT(block->scale.y, c.end);
    EXPECT_LT(block->scale.y, c.end + c.step + 1e-4f);
  }
}

TEST_F(FinisherFx, TheIceMansMaterialsFadeInOneAfterAnother) {
  rvobj* man = frimmel_start_iceman();
  ASSERT_TRUE(man);
  auto alpha = [man](u32 id) {
    return RpMaterialGetColor(obj_find_material_by_id(man, id))->alpha;
  };
  EXPECT_EQ(alpha(2), 0);
  // Material 2 has the second turn: ticks 1 to 16 fade another material and tick 17 passes on. Its
  // own first 10 comes at tick 18, and 16 ticks of 10 make the final 160.
  step(17);
  EXPECT_EQ(alpha(2), 0);  // the first material's 16 ticks and its pass-on
  step();
  EXPECT_EQ(alpha(2), 10);
  s32 ticks = 18;
  while (find_rvproc_pid(PID_ICEMAN) && ticks < 200) {
    step();
    ++ticks;
  }
  EXPECT_EQ(ticks, 6 * 17);  // 16 ticks each and one to pass on
  for (u32 id : {2u, 3u, 4u, 5u, 6u}) EXPECT_EQ(alpha(id), 160) << id;
  EXPECT_EQ(alpha(1), 0);  // not one of the faded materials
}

TEST_F(FinisherFx, AKilledBoltGoesAtItsNextShownTick) {
  lightning_bolt_pdata* b = es_ostrand_summon_lightning_bolt(r[0], 3, "BOLT");
  ASSERT_TRUE(b);
  const item bolt = b->bolt;
  for (s32 f = 0; f < 12; ++f) step();
  ASSERT_TRUE(item_check(&bolt));
  // Read before the kill, as b is invalid once the process has ended.
  const s32 shown_before = b->ticks;
  // This only marks the bolt; the process removes it and ends when it next reaches a shown tick.
  kill_ostrand_summon_lightning_bolt(b);
  s32 frames = 0;
  while (find_rvproc_pid(PID_SUMMONED_BOLT) && frames < 30) {
    step();
    ++frames;
  }
  EXPECT_FALSE(item_check(&bolt));
  EXPECT_LE(frames, 10);  // at most one hidden turn (2 to 4 ticks) and a shown one
  EXPECT_GT(shown_before, 0);
}

TEST_F(FinisherFx, ArmsFoldOnlyForCharacter30) {
  // A one-frame animation without channels.
  static struct {
    anim_script script;
    anim_channel_keyed end;
  } still = {};
  still.script.frame_count = 1;
  anim_script* anim = &still.script;
  r[0]->anims[27] = anim;
  auto count = [] {
    s32 n = 0;
    for (rvptr* p = first_rvptr(&active_proc_list); p; p = next_rvptr(p))
      if (reinterpret_cast<rvproc*>(p->target.get())->pid == PID_FOLD_ARMS) ++n;
    return n;
  };
  // Compared with a starting count, so fold processes that already exist do not matter.
  const s32 before = count();
  r[0]->character = 0;
  est_thulgar_fold_arms(r[0], obj[0], 1.0f, 0);
  EXPECT_EQ(count(), before);
  r[0]->character = FOLD_ARMS_CHARACTER;
  est_thulgar_fold_arms(r[0], obj[0], 1.0f, 0);
  EXPECT_EQ(count(), before + 1);
}

TEST_F(FinisherFx, PropsInTheHandKeepTheirMatchersInTheFinisherState) {
  with_bones(obj[0], 28);
  const RVVECTOR angles = {0.0f, 1.0f, 0.0f}, offset = {0.1f, 0.0f, 0.0f};
  // The jug's function takes its angles by non-const pointer, hence a copy of the const ones.
  RVVECTOR jug_angles = angles;
  rvobj* jug = endstrike_grubbel_get_jug(&jug_angles, &offset);
  ASSERT_TRUE(jug);
  EXPECT_NE(state_word(ENDSTRIKE_HELD_JUG_OFFSET), 0u);
  EXPECT_EQ(state_word(ENDSTRIKE_HELD_PROP_OFFSET), 0u);
  rvobj* torch = endstrike_grubbel_get_torch(&angles, &offset);
  ASSERT_TRUE(torch);
  const u32 torch_matcher = state_word(ENDSTRIKE_HELD_PROP_OFFSET);
  EXPECT_NE(torch_matcher, 0u);
  rvobj* doll = endstrike_ilvane_get_doll(&angles, nullptr, &offset);
  ASSERT_TRUE(doll);
  // The jug has a word of its own, while torch and doll share one: the doll's matcher replaces the
  // torch's there.
  EXPECT_NE(state_word(ENDSTRIKE_HELD_PROP_OFFSET), torch_matcher);
  EXPECT_EQ(loaded, (std::vector<std::string>{"CANTEEN", "TORCH", "DOLL"}));
}

TEST_F(FinisherFx, TheIceBallFreezesTheVictimOnlyForKind1AndMeltsSoon) {
  st->victim_proc = proc[1];
  item_set(&r[0]->his_proc, as_rvhdr(proc[1]));
  with_bones(obj[0], 28);
  // Kind 0 flies without freezing, kind 1 freezes, and kind 2 starts no projectile.
  for (s32 kind : {0, 1, 2}) {
    sounds.clear();
    become(0);
    rvh_start_endstrike_iceball(kind);
    exit_plyr_proc();
    if (kind == 2) {
      EXPECT_EQ(count(PID_PROJECTILE), 0);
      continue;
    }
    ASSERT_EQ(count(PID_PROJECTILE), 1) << kind;
    s32 ticks = 0;
    while (count(PID_PROJECTILE) && ticks < 40) {
      step();
      ++ticks;
    }
    // The handler's own 13 ticks: the fighters stand 2 apart, well within the far limit.
    EXPECT_GE(ticks, 14) << kind;
    EXPECT_LE(ticks, 16) << kind;
    // Freezing is judged by the requested sound, which is why the list is cleared for each kind.
    const bool frozen = std::find(sounds.begin(), sounds.end(), SND_FREEZE) != sounds.end();
    EXPECT_EQ(frozen, kind == 1) << kind;
  }
}

TEST_F(FinisherFx, TheTinkleSoundsSixtyTicksLater) {
  rvhdr* data = nullptr;
  ASSERT_TRUE(_create_rvproc_generic_nostack(TINKLE_PID, 31, frimmel_his_tinkle_snd, 32, &data));
  step(60);
  EXPECT_TRUE(sounds.empty());
  step(2);
  EXPECT_EQ(sounds, (std::vector<s32>{SND_TINKLE}));
  step(5);
  EXPECT_EQ(sounds.size(), 1u);  // then it sleeps for good
}

TEST_F(FinisherFx, LightningWidensInTheTwoStepsOfItsRowAndFlickers) {
  rvobj* bolt = get_rvobj(0x2099, make_test_clump({1}));
  ASSERT_TRUE(bolt);
  // LIGHTNING_ROWS is one past the last row index and must be refused.
  start_ostrand_lightning_scroll(bolt, 2.0f, 0.1f, 0, LIGHTNING_ROWS);
  EXPECT_EQ(count(PID_LIGHTNING), 0);  // no such row
  start_ostrand_lightning_scroll(bolt, 2.0f, 0.1f, 0, 2);
  ASSERT_EQ(count(PID_LIGHTNING), 1);
  step();
  EXPECT_FLOAT_EQ(bolt->scale.x, 0.7f);
  EXPECT_FLOAT_EQ(bolt->scale.y, 2.0f);
  step(15);  // the first step's 15 ticks: the second starts at 0.7 and widens by 0.01
  step(30);
  // The tolerance allows one tick of 0.01 either way.
  EXPECT_NEAR(bolt->scale.x, 0.7f + 0.01f * 30.0f, 0.011f);
  step(60);
  // The width stops at 1.3, 60 ticks into the second step; about 90 have passed, which would give
  // 1.6 without the limit.
  EXPECT_FLOAT_EQ(bolt->scale.x, 1.3f);
  step(420);  // the rest of the second step's 500 ticks
  EXPECT_EQ(count(PID_LIGHTNING), 0);

  // The fourth argument, 1, adds the flicker as a second process beside the widening.
  start_ostrand_lightning_scroll(bolt, 1.0f, 0.1f, 1, 0);
  EXPECT_EQ(count(PID_LIGHTNING), 2);
  bool hidden = false, shown = false;
  for (s32 f = 0; f < 120; ++f) {
    step();
    (bolt->frame_flags & RVOBJ_HIDDEN ? hidden : shown) = true;
  }
  EXPECT_TRUE(hidden && shown);
  rvhdr_destroy(as_rvhdr(bolt));
  step(30);  // the flicker finds the object gone; the widening sleeps on
  EXPECT_EQ(count(PID_LIGHTNING), 1);
  step(510);
  EXPECT_EQ(count(PID_LIGHTNING), 0);
}

TEST_F(FinisherFx, TheAxeAngleTurnsTheFirstWeaponsMatcherAndItsMirror) {
  with_bones(obj[0], 28);
  rvobj* axe = get_rvobj(0x6100, make_test_clump({1}));
  ASSERT_TRUE(axe);
  with_bones(axe, 2);
  static moveset style;
  style = {};
  bone_matcher* m = start_bone_matcher(obj[0], 25, axe, 0, 0.0f);
  ASSERT_TRUE(m);
  item_set(&style.matchers[0], &m->hdr);
  r[0]->active_moveset = &style;
  const RVVECTOR angles = {0.3f, 1.2f, -0.4f};
  fix_axe_angle(&angles);
  // The expected value uses the same conversion, so this checks where the rotation is stored and
  // how it is mirrored, not the conversion itself.
  RVQUAT q;
  YXZ_angles_to_quat(&angles, &q);
  EXPECT_FLOAT_EQ(m->start_rot.x, q.x);
  EXPECT_FLOAT_EQ(m->start_rot.w, q.w);
  EXPECT_FLOAT_EQ(m->mirrored_start_rot.x, q.x);
  // Mirroring across the x = 0 plane keeps x and w and negates y and z.
  EXPECT_FLOAT_EQ(m->mirrored_start_rot.y, -q.y);
  EXPECT_FLOAT_EQ(m->mirrored_start_rot.z, -q.z);
  EXPECT_FLOAT_EQ(m->mirrored_start_rot.w, q.w);
  // The moveset belongs to this test, so the fighter must not keep pointing at it.
  r[0]->active_moveset = nullptr;
}

TEST_F(FinisherFx, TheVeilGoesWithThePerformerOffTheGround) {
  // A heading other than zero, so that the veil's copied angle can be told from a default.
  obj[0]->ang = {0.0f, 0.5f, 0.0f};
  become(0);
  es_ysvarra_start_veil_ripoff();
  exit_plyr_proc();
  ASSERT_EQ(loaded, (std::vector<std::string>{"YSV_VEIL"}));
  rvobj* veil = last_loaded;
  ASSERT_TRUE(veil);
  bool attached = false;
  for (rvptr* p = first_rvptr(&obj[0]->attachments); p; p = next_rvptr(p))
    attached |= p->target.get() == as_rvhdr(veil);
  EXPECT_TRUE(attached);
  EXPECT_EQ(veil->pos.x, obj[0]->pos.x);  // no cloth bone: at the performer
  EXPECT_EQ(veil->ang.y, 0.5f);
  EXPECT_EQ(veil->behaviour & RVOBJ_GROUNDED, 0);
  ASSERT_TRUE(veil->flip_bones);
  EXPECT_EQ(veil->flip_bones->count, 9);
  EXPECT_EQ(flip_bone(veil->flip_bones.get(), 0), 6);
}
