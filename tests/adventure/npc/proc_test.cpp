// proc_test.cpp -- a shown NPC's own process on the started sample disc, with bare model objects:
// the first slice gives the NPC a ready model (animation process, collision cylinder with the
// NPC's id, in the world) and runs its event script; a sleeping script is parked when the NPC is
// hidden and passes in the manager; a script parked by the manager is taken up by the process; a
// cached model is reused by the next NPC of its kind; a model that cannot be had leaves the NPC
// hidden with its slot free.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "adventure/cmds/cmds.h"
#include "adventure/hero/hero.h"
#include "adventure/npc/npc.h"
#include "adventure/tarvel/tarvel.h"
#include "fight/collision/collision.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "finishers/blood/blood.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/proc/services.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "kernel/section/section.h"
#include "scene/anim/rv_anim.h"
#include "renderkit/rpworld.h"
#include "scene/obj/rv_obj.h"
#include "scene/plugins/rv_plugins.h"
#include "tests/combat/held_animation.h"
#include "tests/adventure/mode_record.h"
#include "tests/game_started.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

namespace {

// Runs `step`, which loads files and so sleeps, in a process of its own: frames until it returns,
// for 30 s of wall time at most. True when it returned.
bool ran_in_a_process(void (*step)()) {
  static void (*run)();
  static bool done;
  run = step;
  done = false;
  if (!_create_rvproc_generic_bigstack(
          0x7778, 30,
          []() -> f32 {
            run();
            done = true;
            rvproc_die();
          },
          16, nullptr))
    return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done && std::chrono::steady_clock::now() < deadline) game_frame_logic();
  return done;
}

const char* const kRegion = R"(
table npc_banks string string
  row "tarvel_region_1_art.sec", "tarvel_region_1_dialog_eng.rvb"
end
function walker
  _npc_set_flags 0x40000, 1
  _npc_sleep 3.0
  _npc_set_flags 0x20000, 1
  _npc_sleep 1000.0
end
function keeper
  setv v3, 0x20000
  _npc_sleep 3.0
  ldv r1, v3
  feed r1, 1
  _npc_set_flags 0, 1
  _npc_sleep 1000.0
end
function animator
  _npc_glitch_to_ani 1000, 0
  _npc_set_ani_frame 500.0
  _npc_set_flags 0x1, 1
  _npc_set_ani_frame 25.0
  _npc_ani_to_frame_x 20.0
  _npc_set_flags 0x2, 1
  _npc_sleep 1000.0
end
table hero_npc int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int
  row 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
end
function reactor
  _npc_run_shove_animation 1000
  _npc_set_flags 0x1, 1
  _npc_run_punch_animation 1001, 3, 0, 0, 0.5
  _npc_set_flags 0x2, 1
  _npc_attack 6, 2
  _npc_set_flags 0x4, 1
  _npc_sleep 1000.0
end
function mover
  _npc_set_my_world_pos 7.0, 0.0, 9.0
  _npc_set_my_ang_y 2.0
  _npc_set_flags 0x1, 1
  _npc_sleep 1000.0
end
function state_waiter
  _npc_glitch_to_ani 1000, 0
  _npc_wait_for_state_change
  _npc_set_flags 0x1, 1
  _npc_sleep 1000.0
end
function turner
  _npc_turn_and_face_player 0
  _npc_set_flags 0x4, 1
  _npc_sleep 1000.0
end
function traveller
  _npc_travel_path 0, 0x20000000, 0
  _npc_set_flags 0x8, 1
  _npc_sleep 3.0
  _npc_set_snap_to_ground 0
  _npc_set_flags 0x10, 1
  _npc_sleep 1000.0
end
function waypoint_marker
  _npc_at_waypoint_set_flags 0x100, 1
  _npc_sleep 3.0
  _npc_at_waypoint_set_flags 0x200, 1
end
function starter
  _npc_set_flags 0x100, 1
  _npc_sleep 5.0
  _npc_set_flags 0x200, 1
end
function override_runner
  _npc_travel_path_anim_override 0x80000000, 2, 1002, 5
  _npc_set_flags 0x8, 1
  _npc_sleep 1000.0
end
table near_spot float float float
  row 3.0, 0.0, 5.2
end
table far_spot float float float
  row 3.0, 0.0, 7.0
end
function short_trip
  ldtab r1, near_spot
  feed r1, 1
  _npc_travel_to_world_position 0, 0
  _npc_set_flags 0x8, 1
  _npc_sleep 1000.0
end
function long_trip
  ldtab r1, far_spot
  feed r1, 1
  _npc_travel_to_world_position 0, 0
  _npc_set_flags 0x8, 1
  _npc_sleep 1000.0
end
)";

// From (3, 0, 4) north to (3, 0, 6), then east to (5, 0, 6), where the walk ends facing 3.0.
npc_waypoint route[3] = {
    {{3, 0, 4}, 0.0f, 0, 0},
    {{3, 0, 6}, 0.25f, 0, 0},
    {{5, 0, 6}, 3.0f, 0, 0},
};

class NpcProcess : public OnModeRecord<QuietGameOnSampleDisc> {
 protected:
  void SetUp() override {
    OnModeRecord::SetUp();
    if (HasFatalFailure()) return;
    record_.current_tile = -1;
    tarvel_cmds_install();
    script_ = load_text(3, kRegion);
    ASSERT_NE(script_, nullptr);
    record_.region_script = script_;
    saved_speed_ = game_speed;
    saved_inverse_ = inverse_game_speed;
    game_speed = inverse_game_speed = 1.0f;
    npc_hooks_reset();
    npc_hooks.table_info = [](const void*, s32* rows, const char** name) -> s32 {
      *rows = 0;
      *name = nullptr;
      return 0;
    };
    npc_view_reset();
    npc_view.model_art_id = [](const char*) -> u32 { return 0x2b0001u; };
    npc_models_reset();
    loads = 0;
    fail_loads = false;
    npc_models.load_object = [](const tarvel_npc_struct*, s32) -> rvobj* {
      if (fail_loads) return nullptr;
      ++loads;
      return get_rvobj_frame(NPC_PROCESS_PID, nullptr);
    };
    npc_models.art_id = [](const char*) -> u32 { return 0x2b0001u; };
    npc_models.texture = [](const char*) -> RwTexture* { return nullptr; };
    npc_manager_start();
    for (int k = 0; k < 3; ++k) npc_fast_anims[k] = held_animation(30 + k, &blocks_);
  }
  void TearDown() override {
    for (tarvel_npc_struct* n = npc_list_first(); n; n = n->next) {
      n->flags &= ~(NPC_KEEP_SHOWN | NPC_ENGAGED | NPC_SPEAKING);
      npc_make_invisible(n);
    }
    if (npc_manager_pdata)
      for (npc_model_slot& s : npc_manager_pdata->slots)
        if (s.model) destroy_rvobj(static_cast<rvobj*>(s.model));
    npc_list_reset();
    npc_special_reset();
    cleanup_npc_manager();
    npc_view_reset();
    npc_models_reset();
    npc_hooks_reset();
    purge_global_collision_list();
    for (int k = 0; k < 3; ++k) npc_fast_anims[k] = nullptr;
    record_.game_mode_top = -1;
    OnModeRecord::TearDown();
    game_speed = saved_speed_;
    inverse_game_speed = saved_inverse_;
  }
  tarvel_npc_struct* walker(npc_data_row* row, const char* script = "walker") {
    *row = npc_data_row{};
    row->model = nullptr;
    row->pos[0] = 3.0f;
    row->pos[2] = 4.0f;
    row->heading = 1.0f;
    row->materials[0] = -1;
    row->events[0] = {get_script_function_by_name(script_, script), 0.0f};
    return add_npc(row);
  }
  static void frames(int n) {
    for (int i = 0; i < n; ++i) game_frame_logic();
  }
  // Frames in which the object walks `stride` along its heading before each frame, as a walk
  // animation's root motion carries it, until `done` holds; false after `limit` frames.
  template <typename F>
  static bool walk_until_done(tarvel_npc_struct* npc, F done, int limit, f32 stride = 0.05f) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      if (rvobj* obj = npc_model_object(npc)) {
        RVVECTOR pos = obj->pos;
        pos.x += stride * std::sin(obj->ang.y);
        pos.z += stride * std::cos(obj->ang.y);
        obj_set_pos(obj, &pos);
      }
      game_frame_logic();
    }
    return done();
  }
  static bool walk_until(tarvel_npc_struct* npc, u32 flag, int limit, f32 stride = 0.05f) {
    return walk_until_done(
        npc, [&] { return (npc->flags & flag) != 0; }, limit, stride);
  }
  // Gives the bare model a one-bone skeleton, so that a frame of its animation is played (an
  // NPC's model always has bones; the frame step skips an object without).
  static void give_bone(rvobj* obj) {
    obj->bones = static_cast<addr32<rvbone>*>(get_mem(sizeof(addr32<rvbone>)));
    rvbone* b = alloc_bone();
    auto* local = static_cast<RVMATRIX*>(get_mem(sizeof(RVMATRIX)));
    RVMatrixSetIdentity(local);
    b->local = local;
    b->built_local = local;
    b->tag = 1;
    b->world = *local;
    b->flags |= RVBONE_CALC_WORLD;
    obj->bones.get()[0] = b;
    obj->bone_count = 1;
  }
  static bool shape_with_id(u32 id) {
    for (rvptr* n = first_rvptr(&global_collision_list); n; n = next_rvptr(n))
      if (reinterpret_cast<collision_obj*>(n->target.get())->id == id) return true;
    return false;
  }

  static inline int loads = 0;
  static inline bool fail_loads = false;
  cmo* script_ = nullptr;
  static inline npc_data_row row_a_, row_b_;  // in the low memory a script word reaches
  f32 saved_speed_ = 1.0f, saved_inverse_ = 1.0f;
};

TEST_F(NpcProcess, AShownNpcGetsAReadyModelAndRunsItsScriptInItsProcess) {
  tarvel_npc_struct* npc = walker(&row_a_);
  ASSERT_NE(npc, nullptr);
  npc_make_visible(npc);
  ASSERT_TRUE(npc->flags & NPC_SHOWN);
  ASSERT_NE(npc->process, nullptr);
  EXPECT_FALSE(npc_model_is_ready(npc));  // the model comes with the first slice
  frames(1);
  ASSERT_TRUE(npc_model_is_ready(npc));
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(npc->flags & NPC_IN_WORLD);
  EXPECT_TRUE(npc->flags & NPC_REPEL);  // the script ran up to its sleep
  EXPECT_FALSE(npc->flags & NPC_NO_GROUNDING);
  rvobj* obj = npc_model_object(npc);
  // Placed at the row, which the sleep hook keeps up to date (its own cylinder does not push it).
  EXPECT_FLOAT_EQ(obj->pos.x, 3.0f);
  EXPECT_FLOAT_EQ(obj->pos.z, 4.0f);
  EXPECT_NEAR(obj->ang.y, 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(row_a_.pos[2], obj->pos.z);
  EXPECT_EQ(npc_get_obj(&row_a_), obj);
  EXPECT_TRUE(shape_with_id(u32(npc->collision_id)));
  EXPECT_EQ(g_active_npc, nullptr);  // the sleep hook clears it
  frames(4);
  EXPECT_TRUE(npc->flags & NPC_NO_GROUNDING);  // past the sleep, in the process
  EXPECT_EQ(loads, 1);
}

TEST_F(NpcProcess, ASleepingScriptIsParkedOnHideAndPassesInTheManager) {
  tarvel_npc_struct* npc = walker(&row_a_);
  npc_make_visible(npc);
  frames(1);
  ASSERT_TRUE(npc->flags & NPC_REPEL);
  ASSERT_FALSE(npc->flags & NPC_NO_GROUNDING);
  rvobj* obj = npc_model_object(npc);
  npc_make_invisible(npc);
  EXPECT_EQ(npc->process, nullptr);
  EXPECT_FALSE(npc_model_is_ready(npc));
  EXPECT_FALSE(npc->flags & (NPC_SHOWN | NPC_IN_WORLD));
  EXPECT_GT(npc->wait_counter, 0.0f);  // the process's remaining sleep
  EXPECT_LE(npc->wait_counter, 1.0f);
  EXPECT_EQ(npc->slot, nullptr);
  EXPECT_EQ(npc_manager_pdata->slots[0].model, obj);  // kept for the next of its kind
  EXPECT_FALSE(shape_with_id(u32(npc->collision_id)));

  // The manager takes the stepped-back sleep up: it runs again with the parked counter and
  // passes, and the script goes on to the next command.
  npc->flags &= ~NPC_REPEL;
  cmdscript state;
  cmdscript_clear(&state);
  cmdscript* outer = active_cmdscript;
  active_cmdscript = &state;
  npc_invisible_update(npc, script_);
  active_cmdscript = outer;
  EXPECT_FALSE(npc->flags & NPC_REPEL);  // the command before the sleep did not run again
  EXPECT_TRUE(npc->flags & NPC_NO_GROUNDING);

  // Shown again: the cached model of its kind is reused without loading.
  npc_make_visible(npc);
  frames(1);
  EXPECT_TRUE(npc_model_is_ready(npc));
  EXPECT_EQ(npc_model_object(npc), obj);
  EXPECT_EQ(loads, 1);
}

TEST_F(NpcProcess, AScriptParkedByTheManagerIsTakenUpByTheProcess) {
  tarvel_npc_struct* npc = walker(&row_a_);
  cmdscript state;
  cmdscript_clear(&state);
  cmdscript* outer = active_cmdscript;
  active_cmdscript = &state;
  npc_invisible_update(npc, script_);  // parks in the first sleep
  active_cmdscript = outer;
  ASSERT_TRUE(npc->flags & NPC_REPEL);
  ASSERT_GT(npc->wait_counter, 0.0f);
  npc->flags &= ~NPC_REPEL;
  npc_make_visible(npc);
  frames(1);
  ASSERT_TRUE(npc_model_is_ready(npc));
  EXPECT_FALSE(npc->flags & NPC_REPEL);  // taken up at the sleep, not started afresh
  EXPECT_FALSE(npc->flags & NPC_NO_GROUNDING);
  frames(4);
  EXPECT_TRUE(npc->flags & NPC_NO_GROUNDING);
}

// A script taken up keeps its own frame: the row goes into parameter 1 at a fresh start only, in
// the manager as in the process.
TEST_F(NpcProcess, ATakenUpScriptKeepsItsFrameInTheManagerAndTheProcess) {
  for (const bool in_process : {true, false}) {
    SCOPED_TRACE(in_process ? "process" : "manager");
    tarvel_npc_struct* npc = walker(&row_a_, "keeper");
    cmdscript state;
    cmdscript_clear(&state);
    cmdscript* outer = active_cmdscript;
    active_cmdscript = &state;
    npc_invisible_update(npc, script_);  // its first word := 0x20000, then parks in the sleep
    ASSERT_GT(npc->wait_counter, 0.0f);
    if (in_process) {
      active_cmdscript = outer;
      npc_make_visible(npc);
      frames(8);
      ASSERT_TRUE(npc_model_is_ready(npc));
    } else {
      for (int i = 0; i < 5; ++i) npc_invisible_update(npc, script_);
      active_cmdscript = outer;
    }
    EXPECT_EQ(npc->flags & ~(NPC_SHOWN | NPC_IN_WORLD), NPC_NO_GROUNDING);
    remove_npc(npc->row);
  }
}

// A unique NPC's model is the "NPC" of its own art file, "<model>.sec" in the bundle of characters
// with art of their own, loaded by its loader process whatever bundle the region left current;
// that bundle is current again afterwards. A name the bundle lacks leaves the NPC hidden.
TEST_F(NpcProcess, AUniqueNpcLoadsItsModelFromTheUniqueCharactersBundle) {
  const adventure_section_scheme slots;
  npc_models_reset();
  rv_file_table* common = SERVICE(tarvel_services, common_file_table)();
  ASSERT_NE(common, nullptr);
  struct unique_case {
    const char* model;
    bool loads;
  };
  for (const unique_case& c :
       {unique_case{"TRV_Wanderer", true}, unique_case{"trv_nobody", false}}) {
    SCOPED_TRACE(c.model);
    load_ssf(common);
    tarvel_npc_struct* npc = walker(&row_a_);
    row_a_.model = c.model;
    row_a_.unique = 1;
    npc_make_visible(npc);
    ASSERT_TRUE(npc->flags & NPC_SHOWN);
    EXPECT_EQ(run_game_frames_until([&] { return npc_model_is_ready(npc) || !npc->process; }),
              true);
    EXPECT_EQ(npc_model_is_ready(npc), c.loads);
    EXPECT_EQ(get_current_ssf_file(), common);
    if (c.loads) {
      rvobj* obj = npc_model_object(npc);
      ASSERT_NE(obj, nullptr);
      EXPECT_EQ(npc_manager_pdata->unique_slots[0].model, obj);
      EXPECT_NE(obj->clump[0].get(), nullptr);  // the file's own model, not a bare object
      EXPECT_TRUE(npc->flags & NPC_IN_WORLD);
      npc_make_invisible(npc);
      EXPECT_EQ(npc_manager_pdata->unique_slots[0].model, nullptr);  // destroyed when hidden
    } else {
      EXPECT_FALSE(npc->flags & NPC_SHOWN);
      EXPECT_TRUE(npc_manager_pdata->unique_slots[0].free);
    }
    remove_npc(npc->row);
  }
  load_ssf(nullptr);
}

TEST_F(NpcProcess, AModelThatCannotBeHadLeavesTheNpcHiddenWithItsSlotFree) {
  tarvel_npc_struct* npc = walker(&row_a_);
  fail_loads = true;
  npc_make_visible(npc);
  frames(2);
  EXPECT_FALSE(npc->flags & NPC_SHOWN);
  EXPECT_EQ(npc->process, nullptr);
  EXPECT_EQ(npc->slot, nullptr);
  EXPECT_EQ(npc_manager_pdata->shown, 0);
  for (const npc_model_slot& s : npc_manager_pdata->slots) EXPECT_TRUE(s.free);
  // The next try succeeds once the model can be had.
  fail_loads = false;
  npc_make_visible(npc);
  frames(1);
  EXPECT_TRUE(npc_model_is_ready(npc));
}

TEST_F(NpcProcess, AShownNpcWhoseProcessIsGoneIsHiddenWithoutReachingItsData) {
  tarvel_npc_struct* npc = walker(&row_a_);
  npc_make_visible(npc);
  frames(1);
  ASSERT_TRUE(npc_model_is_ready(npc));
  rvhdr_destroy(&npc->process->hdr);  // as a mode switch destroys every process
  npc_make_invisible(npc);
  EXPECT_FALSE(npc->flags & NPC_SHOWN);
  EXPECT_EQ(npc->process, nullptr);
  EXPECT_EQ(npc->pdata, nullptr);
}

TEST_F(NpcProcess, AnimationVerbsDriveTheAnimationProcessWhileShown) {
  tarvel_npc_struct* npc = walker(&row_a_, "animator");
  npc_make_visible(npc);
  frames(1);
  ASSERT_TRUE(npc_model_is_ready(npc));
  rvpdata_anim* a = npc_anim_data(npc);
  EXPECT_EQ(a->cur.anim.get(), npc_fast_anims[0].get());  // started at once
  EXPECT_EQ(npc->saved_anim, 1000);
  EXPECT_TRUE(npc->flags & 0x1);
  // A frame already past 20 returns at once.
  EXPECT_TRUE(npc->flags & 0x2);
  EXPECT_FLOAT_EQ(a->cur.frame, 25.0f);
  npc_set_ani_frame(npc, 500.0f);
  EXPECT_FLOAT_EQ(a->cur.frame, 29.0f);
  npc_set_ani_speed(npc, 2.0f);
  EXPECT_FLOAT_EQ(a->cur.speed, 2.0f);
  EXPECT_FLOAT_EQ(npc->script_anim_speed, 2.0f);
}

// The shove, the stagger and the attack play their animations a frame a tick in the NPC's
// process and end 10 frames before the last; the attack hands the hero his blow at frame 13.
TEST_F(NpcProcess, ReactionAnimationsPlayInTheProcessAndEnd) {
  const addr32<anim_script> saved_attack = tarvel_animations[4];
  const s32 saved_count = tarvel_animation_count;
  tarvel_animations[4] = npc_fast_anims[2];  // 32 frames
  tarvel_animation_count = 5;
  tarvel_npc_struct* npc = walker(&row_a_, "reactor");
  row_a_.stand_anim = 1000;
  npc_make_visible(npc);
  frames(1);
  ASSERT_TRUE(npc_model_is_ready(npc));
  give_bone(npc_model_object(npc));
  rvpdata_anim* a = npc_anim_data(npc);
  const auto frames_until = [&](u32 flag) {
    int n = 0;
    while (!(npc->flags & flag) && n < 200) {
      frames(1);
      ++n;
    }
    return n;
  };
  EXPECT_EQ(a->cur.anim.get(), npc_fast_anims[0].get());
  // Each ends 10 frames before its last and the script goes on to the next.
  const int shove = frames_until(0x1);  // 30 frames: played to frame 19
  EXPECT_GE(shove, 17);
  EXPECT_LT(shove, 30);
  EXPECT_EQ(a->cur.anim.get(), npc_fast_anims[1].get());  // the stagger has begun
  const int stagger = frames_until(0x2);                  // 31 frames: to frame 20
  EXPECT_GE(stagger, 18);
  EXPECT_LT(stagger, 30);
  EXPECT_EQ(a->cur.anim.get(), npc_fast_anims[2].get());  // the attack has begun
  record_.hero_state = 0;
  // The attack at half speed: the controllers are off and the hero untouched until frame 13.
  frames(10);
  EXPECT_TRUE(g_game_info.flags[1] & GI1_CONTROLLERS_OFF);
  EXPECT_EQ(record_.hero_state, 0);
  EXPECT_LT(frames_until(0x4), 200);
  EXPECT_FALSE(g_game_info.flags[1] & GI1_CONTROLLERS_OFF);
  EXPECT_EQ(record_.hero_state, 11);
  EXPECT_EQ(record_.unconscious_hours, 6);
  EXPECT_EQ(npc->saved_anim, 1000);
  EXPECT_EQ(a->cur.anim.get(), npc_fast_anims[0].get());  // blending back to the stand
  tarvel_animations[4] = saved_attack;
  tarvel_animation_count = saved_count;
}

// Blood drops land one a tick; every landing moves the one splat object its emitter 0 follows.
TEST_F(NpcProcess, BloodDropsLandOneATickOnOneSplatObject) {
  static rvobj* splat;
  static int binds;
  splat = nullptr;
  binds = 0;
  const blood_fx_layer saved = blood_fx;
  blood_fx.find = [](const char* name, s32) -> fx_handle {
    return std::strcmp(name, "blood_splat") ? 0 : 7;
  };
  blood_fx.reset_emit = [](fx_handle) {};
  blood_fx.bind_obj = [](fx_handle h, rvobj* obj) {
    if (h != 7) return;
    splat = obj;
    ++binds;
  };
  blood_fx.emitter0_obj = [](fx_handle h) { return h == 7 ? splat : nullptr; };
  blood_fall_pdata d{};
  rvobj* drops[BLOOD_DROPS];
  for (s32 i = 0; i < BLOOD_DROPS; ++i) {
    drops[i] = get_rvobj_frame(BLOOD_DROP_OBJ_ID, nullptr);
    ASSERT_NE(drops[i], nullptr);
    drops[i]->pos = {f32(i), i == 2 ? 1.0f : 0.0f, 0.0f};
    item_set(&d.drops[i], &drops[i]->hdr);
  }
  EXPECT_EQ(blood_fall_step(&d), 2);  // the first lands, the second waits a tick
  EXPECT_EQ(item_check(&d.drops[0]), nullptr);
  ASSERT_NE(splat, nullptr);
  EXPECT_FLOAT_EQ(splat->pos.x, 0.0f);
  EXPECT_EQ(blood_fall_step(&d), 1);
  EXPECT_FLOAT_EQ(splat->pos.x, 1.0f);  // moved, not made again
  EXPECT_EQ(blood_fall_step(&d), 1);    // the last one still falls
  EXPECT_FLOAT_EQ(drops[2]->pos_vel.y, -BLOOD_FALL_STEP);
  drops[2]->pos.y = -0.2f;
  EXPECT_EQ(blood_fall_step(&d), 0);
  EXPECT_FLOAT_EQ(splat->pos.x, 2.0f);
  EXPECT_FLOAT_EQ(splat->pos.y, 0.0f);  // on the ground level
  EXPECT_EQ(binds, 1);
  destroy_rvobj(splat);
  blood_fx = saved;
}

// A shown NPC's object goes where its position, heading and path-start commands put its row, so
// that its sleep does not write the old place back into the row.
TEST_F(NpcProcess, PositionHeadingAndPathStartMoveAShownNpcsObject) {
  tarvel_npc_struct* npc = walker(&row_a_, "mover");
  npc_make_visible(npc);
  frames(2);
  ASSERT_TRUE(npc_model_is_ready(npc));
  ASSERT_TRUE(npc->flags & 0x1);
  rvobj* obj = npc_model_object(npc);
  frames(1);
  EXPECT_FLOAT_EQ(obj->pos.x, 7.0f);
  EXPECT_FLOAT_EQ(obj->pos.z, 9.0f);
  EXPECT_FLOAT_EQ(row_a_.pos[0], 7.0f);
  EXPECT_FLOAT_EQ(row_a_.pos[2], 9.0f);
  EXPECT_NEAR(obj->ang.y, 2.0f, 1e-4f);
  EXPECT_NEAR(row_a_.heading, 2.0f, 1e-3f);
  // From outside its process (another NPC's command, a schedule): placed at waypoint 2.
  obj->frame_flags |= RVOBJ_PIN_BONE;
  npc_set_path(npc, route, 1, 3, 2, 0);
  EXPECT_FALSE(obj->frame_flags & RVOBJ_PIN_BONE);  // released
  npc_set_ang_y(npc, 0.5f);
  frames(1);
  EXPECT_FLOAT_EQ(obj->pos.x, 5.0f);
  EXPECT_FLOAT_EQ(obj->pos.z, 6.0f);
  EXPECT_FLOAT_EQ(row_a_.pos[0], 5.0f);
  EXPECT_FLOAT_EQ(row_a_.pos[2], 6.0f);
  EXPECT_NEAR(row_a_.heading, 0.5f, 1e-3f);
}

// Waiting for a change of event in the NPC's own process never passes; the animation plays on.
TEST_F(NpcProcess, AWaitForAStateChangeHoldsTheScriptAndPlaysTheAnimation) {
  tarvel_npc_struct* npc = walker(&row_a_, "state_waiter");
  npc_make_visible(npc);
  frames(1);
  ASSERT_TRUE(npc_model_is_ready(npc));
  give_bone(npc_model_object(npc));
  const f32 start = npc_anim_data(npc)->cur.frame;
  frames(5);
  EXPECT_FALSE(npc->flags & 0x1);
  EXPECT_GE(npc_anim_data(npc)->cur.frame, start + 4.0f);
}

TEST_F(NpcProcess, TheTurnProcessTurnsATenthOfARadianATickAndIsWaitedFor) {
  npc_hooks.hero_position = [](f32 out[3]) {
    out[0] = 3.0f;
    out[1] = 0.0f;
    out[2] = 14.0f;  // straight ahead along +z: heading 0
    return true;
  };
  tarvel_npc_struct* npc = walker(&row_a_, "turner");
  npc_make_visible(npc);
  frames(1);
  ASSERT_TRUE(npc_model_is_ready(npc));
  ASSERT_NE(npc->turn_process, nullptr);
  frames(4);
  EXPECT_FALSE(npc->flags & 0x4);
  EXPECT_NEAR(npc_model_object(npc)->ang.y, 0.5f, 0.15f);
  frames(10);
  EXPECT_TRUE(npc->flags & 0x4);
  EXPECT_NEAR(npc_model_object(npc)->ang.y, 0.0f, 1e-4f);
  EXPECT_EQ(npc->turn_process, nullptr);
}

TEST_F(NpcProcess, AHiddenNpcTurnsAtOnce) {
  tarvel_npc_struct* npc = walker(&row_a_);
  g_active_npc = npc;
  npc_turn_and_face_angle(npc, 2.0f);
  g_active_npc = nullptr;
  EXPECT_NEAR(row_a_.heading, 2.0f, 1e-5f);
  EXPECT_EQ(npc->turn_process, nullptr);
}

TEST_F(NpcProcess, TheHeroMadeIntoAnNpcStandsWhereHeStandsAndIsFoundByItsRow) {
  EXPECT_EQ(tarvel_make_monk_an_npc(), nullptr);  // no hero object
  rvobj* hero = get_rvobj_frame(0x9003, nullptr);
  ASSERT_TRUE(hero);
  const RVVECTOR pos{5.0f, 1.0f, -2.0f};
  obj_set_pos(hero, &pos);
  item_set(&record_.hero, as_rvhdr(hero));
  tarvel_npc_struct* npc = tarvel_make_monk_an_npc();
  ASSERT_NE(npc, nullptr);
  EXPECT_EQ(tarvel_make_monk_an_npc(), npc);  // made once
  EXPECT_TRUE(npc_is_hero_npc(npc));
  EXPECT_STREQ(npc->name, "hero_npc");
  EXPECT_EQ(npc->flags & (NPC_SHOWN | NPC_KEEP_SHOWN | NPC_IN_WORLD | NPC_NO_GROUNDING),
            NPC_SHOWN | NPC_KEEP_SHOWN | NPC_IN_WORLD);
  EXPECT_FLOAT_EQ(npc->row->pos[0], 5.0f);
  EXPECT_FLOAT_EQ(npc->row->pos[2], -2.0f);
  EXPECT_EQ(find_npc_by_data(npc->row), npc);
  EXPECT_EQ(npc_model_object(npc), hero);
  EXPECT_EQ(npc_list_count(), 0);  // not in the NPC list
  npc_special_reset();
  EXPECT_EQ(npc_hero_npc, nullptr);
  destroy_rvobj(hero);
}

TEST_F(NpcProcess, AShownNpcWalksItsPathSteeredByItsHeadingAndTurnsAtTheEnd) {
  tarvel_npc_struct* npc = walker(&row_a_, "traveller");
  row_a_.stand_anim = 1000;
  row_a_.walk_anim = 1001;
  row_a_.run_anim = 1002;
  npc_set_path(npc, route, 1, 3, 0, 0);
  npc_make_visible(npc);
  frames(2);
  ASSERT_TRUE(npc_model_is_ready(npc));
  rvobj* obj = npc_model_object(npc);
  rvpdata_anim* a = npc_anim_data(npc);
  EXPECT_EQ(a->cur.anim.get(), npc_fast_anims[1].get());  // the walk animation
  EXPECT_FALSE(obj->behaviour & RVOBJ_PULL_DOWN);         // no snap to the ground while walking
  EXPECT_EQ(npc->path.target, 1);
  // Steered from its heading of 1.0 toward waypoint 1 (heading 0), twice the rate within 2.0.
  EXPECT_NEAR(obj->ang.y, 1.0f - 2.0f * NPC_WALK_TURN, 1e-4f);
  ASSERT_TRUE(walk_until_done(
      npc, [&] { return npc->path.current == 2; }, 400));
  EXPECT_EQ(npc->path.reached, 2);
  // Within 0.2 + step of the waypoint as the row last had it (a stride before the object).
  EXPECT_LE(std::hypot(obj->pos.x - 5.0f, obj->pos.z - 6.0f), NPC_WALK_STEP + 0.2f + 0.05f);
  ASSERT_TRUE(walk_until(npc, 0x8, 40, 0.0f));  // standing while it turns
  EXPECT_NEAR(obj->ang.y, 3.0f, 1e-4f);         // the last waypoint's heading, by the turn process
  EXPECT_TRUE(obj->behaviour & RVOBJ_PULL_DOWN);
  EXPECT_FLOAT_EQ(obj->pos_vel.x, 0.0f);
  // _npc_set_snap_to_ground 0 takes the snap away again.
  ASSERT_TRUE(walk_until(npc, 0x10, 10, 0.0f));
  EXPECT_FALSE(obj->behaviour & RVOBJ_PULL_DOWN);
}

TEST_F(NpcProcess, ATravelParkedByTheManagerGoesOnInTheProcess) {
  tarvel_npc_struct* npc = walker(&row_a_, "traveller");
  row_a_.walk_anim = 1001;
  npc_set_path(npc, route, 1, 3, 0, 0);
  cmdscript state;
  cmdscript_clear(&state);
  cmdscript* outer = active_cmdscript;
  active_cmdscript = &state;
  for (int i = 0; i < 10; ++i) npc_invisible_update(npc, script_);
  active_cmdscript = outer;
  EXPECT_NEAR(row_a_.pos[2], 4.0f + 10 * NPC_WALK_STEP, 1e-4f);  // a step a manager frame
  EXPECT_EQ(npc->path.target, 1);
  ASSERT_GT(npc->wait_counter, 0.0f);
  npc_make_visible(npc);
  frames(1);
  ASSERT_TRUE(npc_model_is_ready(npc));
  EXPECT_FALSE(npc->flags & 0x8);
  // Shown where the hidden walk had brought it, walking on.
  EXPECT_GE(npc_model_object(npc)->pos.z, 4.0f + 10 * NPC_WALK_STEP - 1e-4f);
  ASSERT_TRUE(walk_until(npc, 0x8, 400));
  EXPECT_EQ(npc->path.reached, 2);
  EXPECT_NEAR(npc_model_object(npc)->ang.y, 3.0f, 1e-4f);
}

TEST_F(NpcProcess, AnOverrideAnimationRunsAndTheTopBitEndsWithoutTurning) {
  tarvel_npc_struct* npc = walker(&row_a_, "override_runner");
  row_a_.walk_anim = 1001;
  row_a_.run_anim = 1001;
  npc_set_path(npc, route, 1, 3, 0, 0);
  npc_make_visible(npc);
  frames(2);
  ASSERT_TRUE(npc_model_is_ready(npc));
  EXPECT_EQ(npc_anim_data(npc)->cur.anim.get(), npc_fast_anims[2].get());
  EXPECT_EQ(npc->path.run, 1);  // 5 counts as a run
  EXPECT_EQ(npc->path.anim_override, 1);
  ASSERT_TRUE(walk_until(npc, 0x8, 400));
  EXPECT_EQ(npc->path.reached, 2);
  EXPECT_EQ(npc->path.anim_override, 0);
  EXPECT_EQ(npc->turn_process, nullptr);
  // Not turned to the waypoint's 3.0: still about the heading it walked in (east, pi / 2).
  EXPECT_NEAR(npc_model_object(npc)->ang.y, 1.5708f, 0.5f);
}

TEST_F(NpcProcess, AWalkStopsWhileTheHeroTalksNearbyAndGoesOnAfterwards) {
  npc_hooks.hero_position = [](f32 out[3]) {
    out[0] = 3.0f;
    out[1] = 0.0f;
    out[2] = 1.0f;  // 3 units behind the NPC's start
    return true;
  };
  tarvel_npc_struct* npc = walker(&row_a_, "traveller");
  row_a_.stand_anim = 1000;
  row_a_.walk_anim = 1001;
  npc_set_path(npc, route, 1, 3, 0, 0);
  tarvel_push_game_mode(TGM_FREE_ROAM);
  tarvel_push_game_mode(TGM_NPC);
  npc_make_visible(npc);
  frames(5);
  ASSERT_TRUE(npc_model_is_ready(npc));
  rvobj* obj = npc_model_object(npc);
  EXPECT_EQ(npc_anim_data(npc)->cur.anim.get(), npc_fast_anims[0].get());  // standing
  EXPECT_EQ(npc->saved_anim, 1000);
  EXPECT_NEAR(obj->ang.y, 1.0f, 1e-5f);  // not steered meanwhile
  tarvel_pop_game_mode();
  frames(3);
  EXPECT_EQ(npc_anim_data(npc)->cur.anim.get(), npc_fast_anims[1].get());
  EXPECT_LT(obj->ang.y, 1.0f);
}

TEST_F(NpcProcess, WorldTripsOfAShownNpc) {
  // 1.2 units away: no walk, but the path number says a world trip was made.
  tarvel_npc_struct* npc = walker(&row_a_, "short_trip");
  row_a_.walk_anim = 1001;
  const s32 current = npc->path.current;
  npc_make_visible(npc);
  frames(1);
  ASSERT_TRUE(npc->flags & 0x8);
  EXPECT_EQ(npc->path.path_number, PATH_WORLD_TRIP);
  EXPECT_EQ(npc->path.current, current);  // untouched by the trip
  EXPECT_FLOAT_EQ(npc_model_object(npc)->pos.z, 4.0f);

  // 3 units away: walked until within 0.2 + step, without turning at the end.
  tarvel_npc_struct* far = walker(&row_b_, "long_trip");
  row_b_.walk_anim = 1001;
  row_b_.heading = 0.0f;
  npc_make_visible(far);
  frames(1);
  EXPECT_EQ(far->path.current, -1);
  ASSERT_TRUE(walk_until(far, 0x8, 200));
  rvobj* obj = npc_model_object(far);
  EXPECT_LE(std::fabs(obj->pos.z - 7.0f), NPC_WALK_STEP + 0.2f + 1e-4f);
  EXPECT_EQ(far->path.path_number, PATH_WORLD_TRIP);
  EXPECT_EQ(far->path.reached, 0);
  EXPECT_EQ(far->turn_process, nullptr);
}

// A waypoint script runs in a process of its own for the NPC placed or arriving there: it sleeps
// there while its NPC goes on, and ends with its function.
TEST_F(NpcProcess, AWaypointScriptRunsAndSleepsInItsOwnProcess) {
  tarvel_npc_struct* npc = walker(&row_a_);
  tarvel_npc_struct* other = walker(&row_b_);
  npc_waypoint marked[2] = {route[0], route[1]};
  marked[1].script = get_script_function_by_name(script_, "waypoint_marker");
  npc_set_path(npc, marked, 1, 2, 1, 0);
  rvproc* p = find_rvproc_pid(NPC_WAYPOINT_SCRIPT_PID);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(p->flags & RVPROC_SCRIPTABLE);
  EXPECT_FALSE(npc->flags & 0x100);  // not run in the caller
  frames(1);
  EXPECT_TRUE(npc->flags & 0x100);
  EXPECT_FALSE(npc->flags & 0x200);  // asleep in its process
  EXPECT_FALSE(other->flags & 0x300);
  EXPECT_EQ(g_active_npc, nullptr);
  EXPECT_EQ(find_rvproc_pid(NPC_WAYPOINT_SCRIPT_PID), p);
  frames(4);
  EXPECT_TRUE(npc->flags & 0x200);
  EXPECT_EQ(find_rvproc_pid(NPC_WAYPOINT_SCRIPT_PID), nullptr);
  EXPECT_FALSE(other->flags & 0x300);

  // An NPC removed while its waypoint script sleeps is not reached when the script goes on.
  npc_set_path(npc, marked, 1, 2, 0, 0);
  npc_set_path(npc, marked, 1, 2, 1, 0);
  frames(1);
  ASSERT_NE(find_rvproc_pid(NPC_WAYPOINT_SCRIPT_PID), nullptr);
  remove_npc(&row_a_);
  frames(4);
  EXPECT_EQ(find_rvproc_pid(NPC_WAYPOINT_SCRIPT_PID), nullptr);
  EXPECT_FALSE(other->flags & 0x300);
  EXPECT_EQ(g_active_npc, nullptr);
}

// A start script that waits is parked in its record as a hidden NPC's script is, and the
// region's start goes on.
TEST_F(NpcProcess, AStartScriptThatWaitsIsParked) {
  tarvel_npc_struct* npc = walker(&row_a_);
  const s32 starter = get_script_function_by_name(script_, "starter");
  row_a_.start_script = starter;
  start_running_npcs();
  EXPECT_TRUE(npc->flags & 0x100);
  EXPECT_FALSE(npc->flags & 0x200);
  EXPECT_EQ(npc->running_script, starter);
  EXPECT_FLOAT_EQ(npc->wait_counter, 5.0f);  // 1 + 5 ticks, lowered once
  EXPECT_EQ(g_active_npc, nullptr);
  rvproc* manager = find_rvproc_pid(NPC_MANAGER_PID);
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(get_cmdscript_for_proc(manager)->script.get(), script_);  // run in its state
  destroy_rvprocs_pid(NPC_MANAGER_PID);
}

// Names in the low memory that a row's string column reaches.
const char kRepA[] = "rep_a";
const char kRepC[] = "rep_c";
const char kNone[] = "0";

// A model of one atomic whose materials carry the ids 1, 3, 5, 20 and 22, materials 3 and 5 with
// textures of their own.
rvobj* dressed_model(RwTexture* on3, RwTexture* on5) {
  RpClump* clump = RpClumpCreate();
  RwFrame* root = RwFrameCreate();
  RpClumpSetFrame(clump, root);
  RpGeometry* g = RpGeometryCreate(0, 0, 0);
  for (u32 id : {1u, 3u, 5u, 20u, 22u}) {
    RpMaterial* m = RpMaterialCreate();
    RpMaterialGetRvmaterialData(m)->id = id;
    material_set_texture_pointer(m, id == 3 ? on3 : id == 5 ? on5 : nullptr, 0);
    _rpMaterialListAppendMaterial(&g->matList, m);
    RpMaterialDestroy(m);
  }
  RpAtomic* a = RpAtomicCreate();
  RwFrame* atomic_frame = RwFrameCreate();
  RwFrameAddChild(root, atomic_frame);
  RpAtomicSetFrame(a, atomic_frame);
  RpAtomicSetGeometry(a, g, 0);
  RpGeometryDestroy(g);
  RpClumpAddAtomic(clump, a);
  return get_rvobj(NPC_PROCESS_PID, clump);
}

RpMaterial* material_with_id(rvobj* obj, u32 id) {
  const RpMaterialList& list = RpAtomicGetGeometry(obj_get_1st_atomic(obj))->matList;
  for (s32 k = 0; k < list.numMaterials; ++k)
    if ((RpMaterialGetRvmaterialData(list.materials[k])->id & RVMATERIAL_ID_MASK) == id)
      return list.materials[k];
  return nullptr;
}

// One cached model dressed for three rows of its kind in turn: the replacement texture goes on
// material 5 only and the model's own comes back for a row without one; the optional materials
// follow each row's list; material 3 keeps its texture throughout.
TEST_F(NpcProcess, ACachedModelIsReDressedForEachRow) {
  static RwTexture *own3, *own5, *rep_a, *rep_c;
  own3 = RwTextureSetName(RwTextureCreate(nullptr), "own3");
  own5 = RwTextureSetName(RwTextureCreate(nullptr), "own5");
  rep_a = RwTextureSetName(RwTextureCreate(nullptr), "rep_a");
  rep_c = RwTextureSetName(RwTextureCreate(nullptr), "rep_c");
  npc_models.load_object = [](const tarvel_npc_struct*, s32) -> rvobj* {
    ++loads;
    return dressed_model(own3, own5);
  };
  npc_models.texture = [](const char* name) -> RwTexture* {
    return !std::strcmp(name, "rep_a") ? rep_a : !std::strcmp(name, "rep_c") ? rep_c : nullptr;
  };
  struct dress {
    const char* texture;
    s32 materials[3];
    RwTexture* on5;
    bool shown20, shown22;
  } const rows[] = {
      {kRepA, {22, -1}, rep_a, false, true},
      {kNone, {-1}, own5, false, false},
      {kRepC, {20, 22, -1}, rep_c, true, true},
  };
  static npc_data_row dressed_rows[3];
  rvobj* model = nullptr;
  for (size_t k = 0; k < std::size(rows); ++k) {
    SCOPED_TRACE(k);
    tarvel_npc_struct* npc = walker(&dressed_rows[k]);
    dressed_rows[k].texture = rows[k].texture;
    std::memcpy(dressed_rows[k].materials, rows[k].materials, sizeof rows[k].materials);
    npc_make_visible(npc);
    frames(2);
    ASSERT_TRUE(npc_model_is_ready(npc));
    rvobj* obj = npc_model_object(npc);
    if (!model) model = obj;
    EXPECT_EQ(obj, model);  // the one model of the kind, reused
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(material_get_texture_pointer(material_with_id(obj, 5), 0), rows[k].on5);
    EXPECT_EQ(material_get_texture_pointer(material_with_id(obj, 3), 0), own3);
    EXPECT_EQ(RpMaterialGetColor(material_with_id(obj, 20))->alpha != 0, rows[k].shown20);
    EXPECT_EQ(RpMaterialGetColor(material_with_id(obj, 22))->alpha != 0, rows[k].shown22);
    EXPECT_NE(RpMaterialGetColor(material_with_id(obj, 3))->alpha, 0);  // fades in as the body
    npc_make_invisible(npc);
    ASSERT_FALSE(npc_model_is_ready(npc));
  }
  // The materials let go of the test's textures before the model is destroyed.
  for (u32 id : {3u, 5u}) material_set_texture_pointer(material_with_id(model, id), nullptr, 0);
  for (RwTexture* t : {own3, own5, rep_a, rep_c}) RwTextureDestroy(t);
}

TEST(NpcMouthTexture, NamesBeginningWithTheMouthPrefixInAnyCase) {
  EXPECT_TRUE(npc_texture_name_is_mouth("trv_mouth0"));
  EXPECT_TRUE(npc_texture_name_is_mouth("TRV_Mouth01_abbot"));
  EXPECT_FALSE(npc_texture_name_is_mouth("trv_mouth1"));
  EXPECT_FALSE(npc_texture_name_is_mouth("trv_mout"));
  EXPECT_FALSE(npc_texture_name_is_mouth(nullptr));
}

// The fifteen shadows come from "NPC_SHADOW" of the adventure's common art: hidden foreground
// models on the hero's skeleton, drawn through the shadow callback in grey 0x7f, which the sun's
// alpha then sets (255: none left to add). Teardown lets them go.
TEST_F(NpcProcess, TheFifteenShadowsComeFromTheCommonArt) {
  const adventure_section_scheme slots;
  ASSERT_TRUE(ran_in_a_process(npc_shadow_init));
  for (s32 i = 0; i < NPC_MAX_SHOWN; ++i) {
    rvobj* shadow = npc_shadows.objects[i];
    ASSERT_NE(shadow, nullptr) << i;
    EXPECT_EQ(shadow->bone_count, 16);
    EXPECT_TRUE(shadow->frame_flags & RVOBJ_HIDDEN);
    rvsobj* first = obj_first_sobj(shadow);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->atomic.get(), nullptr);
    EXPECT_EQ(RpAtomicGetRenderCallBack(first->atomic.get()), &shadow_render_callback);
    ASSERT_NE(npc_shadows.materials[i], nullptr);
    EXPECT_EQ(RpMaterialGetColor(npc_shadows.materials[i])->red, 0x7f);
  }
  EXPECT_NE(npc_shadows.saved_callback, nullptr);
  npc_shadow_set_alpha(255);
  EXPECT_EQ(RpMaterialGetColor(npc_shadows.materials[14])->red, 0);
  npc_shadow_teardown();
  EXPECT_EQ(npc_shadows.objects[0], nullptr);
  EXPECT_EQ(npc_shadows.saved_callback, nullptr);
}

// The region's dialog bank goes where the dialog rows read their texts (0x20000 | index), not over
// the item descriptions of string table 3.
TEST_F(NpcProcess, TheRegionsDialogBankIsTheOneItsLinesRead) {
  const adventure_section_scheme slots;
  const auto* names = static_cast<const u32*>(get_data_table_by_name("npc_banks"));
  ASSERT_NE(names, nullptr);
  static tarvel_map_data map;
  map = tarvel_map_data{};
  map.npc_tables[0] = names[0];
  map.npc_table_3 = names[1];
  const tarvel_map_data* saved = record_.map_data;
  record_.map_data = &map;
  const tarvel_region_row* region = tarvel_region(1);
  ASSERT_NE(region, nullptr);
  load_ssf(region->bundle);
  unload_script(1);
  unload_script(2);
  // In English and then in German: the bank's language variant follows it in the bundle.
  static s32 language;
  const service_guard services;
  rv_services.get_language = [] { return language; };
  const struct {
    s32 language;
    const char* line;
  } cases[] = {{0, "Come back when the sun is high."},
               {2, "Komm wieder, wenn die Sonne hoch steht."}};
  for (const auto& c : cases) {
    language = c.language;
    ASSERT_TRUE(ran_in_a_process(initialize_npc_data));
    const char* line = get_string_by_id(0x20001);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, c.line);
    EXPECT_EQ(get_string_by_id(0x30001), nullptr) << "string table 3 is left alone";
  }
  unload_script(1);
  unload_section_slot(0x6002b);
  record_.map_data = saved;
}

}  // namespace
