// scene_cmds_test.cpp -- cut scenes through their commands on an assembled region script: a
// knocked-out participant shown and no longer knocked out, a script-controlled one held still and
// given its behaviour back at the end while another keeps its own, the end waiting under a mode
// pushed above the scene, the skip button acting only in region 0, the loader's answer, the
// cut scenes' animation numbers, and the hero's NPC idle through a scene.
#include <gtest/gtest.h>

#include "adventure/cmds/cmds.h"
#include "adventure/npc/npc.h"
#include "adventure/world/world.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "scene/cmds/script_cmds.h"
#include "tests/adventure/cmds/call_command.h"
#include "tests/adventure/npc/npc_fixture.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

namespace {

const char* const kRegion = R"(
function stand_around_still_no_travel
  _npc_set_flags 0x1, 1
end
function patrol
  _npc_set_flags 0x2, 1
end
table hero_npc int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int int
  row 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
end
)";

npc_data_row rows[2];  // the script's rows, below 4 GB

class CutScene : public testing::Test {
 protected:
  service_guard services_;
  void SetUp() override {
    game_heaps_init();
    rv_system_reset();
    init_cmdscript_system();
    tarvel_cmds_install();
    script_ = load_text(3, kRegion);
    ASSERT_NE(script_, nullptr);
    active_cmdscript = &state_;
    cmdscript_clear(&state_);
    record_ = {};
    record_.game_mode_top = -1;
    record_.region_script = script_;
    record_.region_number = 1;
    record_.current_tile = 12;
    tarvel_pdata = &record_;
    tarvel_push_game_mode(TGM_FREE_ROAM);
    tarvel_world_reset();
    tarvel_world_allow_tiles_without_art(true);
    set_tile_grid_size(5, 5);
    for (s32 n = 0; n < 25; ++n) set_tile_visibility(n, (1u << 25) - 1);
    npc_hooks_reset();
    npc_hooks.table_info = [](const void*, s32* n, const char** name) -> s32 {
      *n = 0;
      *name = nullptr;
      return 0;
    };
    npc_view_reset();
    npc_view.start_process = nullptr;  // NPCs without processes: the tests give models by hand
    npc_view.end_process = nullptr;
    npc_manager_start();
    for (npc_data_row& r : rows) r = npc_data_row{};
    g_game_info = {};
  }
  void TearDown() override {
    destroy_all_rvprocs();
    purge_delayed_mem_frees();
    nis_end_scene();
    npc_special_reset();
    npc_list_reset();
    cleanup_npc_manager();
    tarvel_world_reset();
    tarvel_world_allow_tiles_without_art(false);
    tarvel_pdata = nullptr;
    g_game_info = {};
  }
  void Frames(s32 n) {
    for (s32 i = 0; i < n; ++i) {
      rvproc_dispatch();
      purge_master_clean_up_list();
    }
  }
  s32 fn(const char* name) { return get_script_function_by_name(script_, name); }

  static inline tarvel_pdata_t record_;
  static inline cmdscript state_;
  cmo* script_ = nullptr;
};

TEST_F(CutScene, ParticipantsAreShownHeldAndGivenBack) {
  tarvel_npc_struct* sleeper = add_npc(&rows[0]);
  tarvel_npc_struct* guard = add_npc(&rows[1]);
  ASSERT_TRUE(sleeper && guard);
  sleeper->flags |= NPC_KNOCKED_OUT;
  guard->slots[NPC_EV_OVERRIDE] = {fn("patrol"), 0.0f, 1};
  npc_force_state_for_npc(guard, NPC_EV_OVERRIDE);

  call_command(1528, {7});  // a word left by scripts compiled for the cinematics: not read
  EXPECT_EQ(get_tarvel_game_mode(), TGM_CUT_SCENE);
  call_command(1525, {NIS_KIND_NPC, addr_to_word(&rows[0])});
  call_command(1525, {NIS_KIND_NPC, addr_to_word(&rows[1])});
  call_command(1525, {9, addr_to_word(&rows[1])});  // no such kind
  call_command(1525, {NIS_KIND_HERO, 0});           // no hero NPC yet
  ASSERT_EQ(nis_participants().size(), 2u);
  EXPECT_FALSE(sleeper->flags & NPC_KNOCKED_OUT);
  EXPECT_TRUE(sleeper->flags & NPC_SHOWN);
  EXPECT_EQ(sleeper->flags & (NPC_CUT_SCENE | NPC_KEEP_SHOWN), NPC_CUT_SCENE | NPC_KEEP_SHOWN);
  EXPECT_EQ(guard->event, NPC_EV_OVERRIDE);
  EXPECT_EQ(guard->slots[NPC_EV_OVERRIDE].script, fn("stand_around_still_no_travel"));
  EXPECT_EQ(sleeper->event, NPC_EV_NORMAL);

  sleeper->wait_counter = 3.0f;  // its own behaviour under way
  guard->wait_counter = 3.0f;
  nis_end_scene();
  EXPECT_TRUE(nis_participants().empty());
  EXPECT_EQ(guard->event, NPC_EV_NORMAL);  // the stand-still ends: its normal behaviour again
  EXPECT_EQ(guard->wait_counter, 0.0f);
  EXPECT_EQ(sleeper->wait_counter, 3.0f);  // not restarted
  EXPECT_FALSE(sleeper->flags & NPC_CUT_SCENE);
  EXPECT_FALSE(guard->flags & NPC_CUT_SCENE);
}

TEST_F(CutScene, OthersAreHiddenOnlyWhenTheirModelIsReady) {
  static npc_model_slot slot;
  slot = npc_model_slot{};
  static rvobj model;
  static npc_process_data pdata;
  slot.model = &model;
  tarvel_npc_struct* actor = add_npc(&rows[0]);
  tarvel_npc_struct* bystander = add_npc(&rows[1]);
  npc_make_visible(bystander);
  ASSERT_TRUE(bystander->flags & NPC_SHOWN);
  tarvel_nis_init();
  call_command(1525, {NIS_KIND_NPC, addr_to_word(&rows[0])});
  call_command(497, {});
  EXPECT_TRUE(bystander->flags & NPC_SHOWN);  // no model yet: left to the manager
  bystander->slot = &slot;
  give_model(bystander, &model, &pdata);
  call_command(497, {});
  EXPECT_FALSE(bystander->flags & NPC_SHOWN);
  EXPECT_TRUE(actor->flags & NPC_SHOWN);
}

TEST_F(CutScene, TheEndWaitsWhileAModeAboveTheSceneIsOn) {
  static s32 ended;
  ended = 0;
  tarvel_nis_init();
  ASSERT_NE(find_rvproc_pid(PID_NIS_HOUSEKEEPING), nullptr);
  tarvel_push_game_mode(TGM_INVENTORY);
  record_.hero_state = 11;  // punched
  rvhdr* data = nullptr;
  ASSERT_NE(_create_rvproc_generic_bigstack(
                0x7777, 30,
                []() -> f32 {
                  tarvel_nis_end();
                  ended = 1;
                  rvproc_die();
                },
                16, &data),
            nullptr);
  Frames(5);
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(get_tarvel_game_mode(), TGM_INVENTORY);
  tarvel_pop_game_mode();
  Frames(2);
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(get_tarvel_game_mode(), TGM_FREE_ROAM);
  EXPECT_EQ(record_.game_mode_top, 0);
  EXPECT_EQ(record_.hero_state, 0);
  EXPECT_EQ(find_rvproc_pid(PID_NIS_HOUSEKEEPING), nullptr);
}

TEST_F(CutScene, TheSkipButtonActsOnlyInRegionZero) {
  for (s32 region : {1, 0}) {
    g_game_info = {};
    g_game_info.ports[0].flags = PORT_CONNECTED;
    g_game_info.ports[0].map = &default_switch_map;
    g_game_info.ports[0].owner = &g_game_info.players[0];
    g_game_info.players[0].port = 0;
    g_game_info.players[0].control_state = PLYR_CONTROL_HUMAN;
    record_.port = 0;
    record_.region_number = region;
    tarvel_nis_init();
    g_game_info.ports[0].held = g_game_info.ports[0].pressed =
        default_switch_map.rows[NIS_SKIP_SWITCH].switch_bit;
    Frames(1);
    EXPECT_EQ((g_game_info.flags[1] & GI1_CONTROLLERS_OFF) != 0, region == 0) << region;
    tarvel_nis_end();
  }
}

TEST_F(CutScene, TheLoaderAndTheSceneAnimations) {
  call_command(1530, {});
  EXPECT_EQ(state_.reg[0], 1u);  // no loader running
  tarvel_scene_install();
  static u8 anim[64];
  tarv_nis_anims[0] = anim;
  tarv_nis_anims[NIS_ANIMS - 1] = anim + 8;
  EXPECT_EQ(static_cast<void*>(get_animation(900)), static_cast<void*>(anim));
  EXPECT_EQ(static_cast<void*>(get_animation(999)), static_cast<void*>(anim + 8));
  tarv_nis_anims[0] = tarv_nis_anims[NIS_ANIMS - 1] = nullptr;
}

// The hero's NPC is idle through a scene: taken off whatever its script did at the start, and
// idle again when the scene lets its participants go.
f32 p_hero_npc_busy() { return 1.0f; }

TEST_F(CutScene, TheHerosNpcIdlesThroughTheScene) {
  auto* hero = reinterpret_cast<rvobj*>(get_rvhdr_generic(sizeof(rvobj)));
  ASSERT_NE(hero, nullptr);
  std::memset(reinterpret_cast<u8*>(hero) + sizeof(rvhdr), 0, sizeof(rvobj) - sizeof(rvhdr));
  item_set(&record_.hero, as_rvhdr(hero));
  tarvel_npc_struct* hero_npc = tarvel_make_monk_an_npc();
  ASSERT_NE(hero_npc, nullptr);
  xfer_proc(hero_npc->process, p_hero_npc_busy);
  tarvel_nis_init();
  EXPECT_EQ(hero_npc->process->entry.get(), p_npc_idle);
  xfer_proc(hero_npc->process, p_hero_npc_busy);
  call_command(1525, {NIS_KIND_HERO, 0});
  ASSERT_EQ(nis_participants().size(), 1u);
  EXPECT_TRUE(hero_npc->flags & NPC_CUT_SCENE);
  nis_end_scene();
  EXPECT_EQ(hero_npc->process->entry.get(), p_npc_idle);
  item_clear(&record_.hero);
}

}  // namespace
