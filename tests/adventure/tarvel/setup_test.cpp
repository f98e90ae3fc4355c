// setup_test.cpp -- the region set-up on synthetic regions the test assembles, over the sample
// disc's bundles: every step it takes is written to a call log (the named steps and the world's
// entries through the adventure's table, the set-up's calls into other modules wrapped at link
// time), and the log must hold the steps in their order. A region returned to from a fight with
// pending time-progression pictures runs every step from the first to the loop; region 0 runs its
// function 354 with the HUD hidden and the display off, and never reaches the loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adventure/hero/hero.h"
#include "adventure/tarvel/tarvel.h"
#include "adventure/world/world.h"
#include "adventure/world/world_local.h"
#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/loop/main_loop.h"
#include "fight/collision/collision.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/mem/hvmem.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"
#include "renderkit/rpworld.h"
#include "saves/card/memcard.h"
#include "scene/display/display.h"
#include "scene/obj/rv_obj.h"
#include "scene/shadow/shadow.h"
#include "scene/twod/twod.h"
#include "tests/game_started.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

namespace {

// The call log, written while a set-up runs (until the region-loaded flag is set).
bool recording = false;
std::vector<std::string> calls;
s32 objective_at_head_tracking = -1;
// What the world's and the hero's steps had done when each returned.
struct step_effects {
  bool shadow_cameras_before = true, shadow_cameras_after = false;
  bool tracking_started = false;
  f32 shadow_strength = -1.0f;
} effects;

bool setting_up() {
  return recording && !(tarvel_pdata && (tarvel_pdata->state_flags & TARVEL_REGION_LOADED));
}
void log_call(const std::string& call) {
  if (setting_up()) calls.push_back(call);
}

// The synthetic regions' scripts, answered in place of the disc's files of these names.
constexpr char kRegionScript[] = "synthetic_region.rvb";
constexpr char kPrologueScript[] = "synthetic_prologue.rvb";
std::vector<u8> region_image, prologue_image;

// The map data row: the sample region's art, a far clip of 321, fog from 77 at density 0.004,
// weather on; an objective table whose last row has no completion value (so it is current); an
// empty pickup list; one hour row per light table; the tile set-up of the sample art's 2 x 2 grid
// with a locator object (uid 77) on tile 3; the function a fight returns to.
constexpr char kRegion[] = R"(
main map_data
table map_data string string string table table word string string int int int table table table word float float float table table table table word word int int int int int int float word float table table table
  row "tarvel_region_1_art.sec", 0, "tarvel_region_1_map.sec", 0, 0, 0, 0, 0, 1, 0, fn:tile_setup, 0, 0, 0, 0, 321.0, 77.0, 0.004, tab:sun_colours, tab:world_ambient_colours, tab:sky_ambient_colours, tab:sky_colours, 0, 0, 4300, 4301, 4300, -1, -1, 4302, 40.0, 0, -40.0, 0, 0, 0
end
table objective_table int word word float float float int int
  row 1, 0, 0, 0.0, 0.0, 0.0, 0, 9
  row 1, 0, 0, 0.0, 0.0, 0.0, -1, 0
end
table pui_header int
  row 0
end
table pui_footer int
  row 0
end
table sun_colours int float float float float float
  row 0, 0.5, 1.0, 1.0, 1.0, 1.0
end
table world_ambient_colours int float float float float float
  row 0, 0.0, 0.5, 0.5, 0.5, 1.0
end
table sky_ambient_colours int float float float float float
  row 0, 0.0, 0.5, 0.5, 0.5, 1.0
end
table sky_colours int float float float float float
  row 0, 0.0, 0.4, 0.6, 0.9, 1.0
end
table tile_objects int int string
  row 1001, 1, "0"
end
function tile_setup
  _set_tile_grid_size 2, 2
  _set_tile_visibility 0, 0x63000
  _set_tile_visibility 1, 0x31800
  _set_tile_visibility 2, 0x3180
  _set_tile_visibility 3, 0x18C0
  _load_tile_objects tab:tile_objects
  _add_object_to_tile 3, 1001, 77, 5.0, 0.0, 5.0, 0.0
  _set_monk_position 0.0, 0.0, 0.0, 0.0
end
function on_return
end
)";

// Region 0: no art; its function 354 moves the hero, so that the test sees it ran.
std::string prologue_text() {
  std::string text = R"(
main map_data
table map_data string string string table table word string string int int int table table table word float float float table table table table word word int int int int int int float word float table table table
  row 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 400.0, 150.0, 0.002, 0, 0, 0, 0, 0, 0, -1, -1, -1, -1, -1, 0, 0.0, 0, 0.0, 0, 0, 0
end
)";
  for (int n = 1; n <= 353; ++n) text += "function unused_" + std::to_string(n) + "\nend\n";
  return text + "function prologue\n  _set_monk_position 3.0, 0.0, 4.0, 0.0\nend\n";
}

}  // namespace

// ---- The set-up's calls into other modules, logged and passed on -------------------------------

extern "C" {
cmo* __real__Z26cmdscript_loadfile_by_nameiPKc(s32 slot, const char* name);
cmo* __wrap__Z26cmdscript_loadfile_by_nameiPKc(s32 slot, const char* name) {
  const std::string n = name ? name : "";
  log_call("load script " + n);
  if (n == kRegionScript || n == kPrologueScript) {
    unload_script(slot);
    return load_image(slot, n == kRegionScript ? region_image : prologue_image, name);
  }
  return __real__Z26cmdscript_loadfile_by_nameiPKc(slot, name);
}
void __real__Z18display_load_meteri(s32 slot);
void __wrap__Z18display_load_meteri(s32 slot) {
  log_call("display_load_meter");
  __real__Z18display_load_meteri(slot);
}
void __real__Z17setup_sound_banksi(s32 row);
void __wrap__Z17setup_sound_banksi(s32 row) {
  log_call("setup_sound_banks " + std::to_string(row));
  __real__Z17setup_sound_banksi(row);
}
s32 __real__Z25load_art_section_languageiP12rv_file_info(s32 slot, rv_file_info* record);
s32 __wrap__Z25load_art_section_languageiP12rv_file_info(s32 slot, rv_file_info* record) {
  log_call("load common art");
  return __real__Z25load_art_section_languageiP12rv_file_info(slot, record);
}
void __real__Z21set_tarvel_time_unitsf(f32 speed);
void __wrap__Z21set_tarvel_time_unitsf(f32 speed) {
  log_call("set_tarvel_time_units");
  __real__Z21set_tarvel_time_unitsf(speed);
}
void __real__Z19preload_screen_dataPKci(const char* path, s32 slot);
void __wrap__Z19preload_screen_dataPKci(const char* path, s32 slot) {
  log_call(std::string("preload_screen_data ") + path);
  __real__Z19preload_screen_dataPKci(path, slot);
}
void __real__Z29make_objective_beam_and_arrowv();
void __wrap__Z29make_objective_beam_and_arrowv() {
  log_call("make_objective_beam_and_arrow");
  __real__Z29make_objective_beam_and_arrowv();
}
void __real__Z21init_heads_up_displayv();
void __wrap__Z21init_heads_up_displayv() {
  log_call("init_heads_up_display");
  __real__Z21init_heads_up_displayv();
}
void __real__Z18set_far_clip_planef(f32 distance);
void __wrap__Z18set_far_clip_planef(f32 distance) {
  log_call("set_far_clip_plane " + std::to_string(s32(distance)));
  __real__Z18set_far_clip_planef(distance);
}
void __real__Z11turn_fog_onv();
void __wrap__Z11turn_fog_onv() {
  log_call("turn_fog_on " + std::to_string(s32(fog_distance)) + " " +
           std::to_string(s32(fog_density * 1000.0f + 0.5f)) + " " + std::to_string(fog_type));
  __real__Z11turn_fog_onv();
}
void __real__Z26tarvel_restore_saved_statev();
void __wrap__Z26tarvel_restore_saved_statev() {
  log_call("tarvel_restore_saved_state");
  __real__Z26tarvel_restore_saved_statev();
}
s32 __real__Z11xfer_cameraPFfvEi(rvproc_entry* entry, s32 reset);
s32 __wrap__Z11xfer_cameraPFfvEi(rvproc_entry* entry, s32 reset) {
  if (entry == p_tarvel_camera_proc)
    log_call("xfer_camera p_tarvel_camera_proc " + std::to_string(reset));
  return __real__Z11xfer_cameraPFfvEi(entry, reset);
}
void __real__Z15turn_camera_offv();
void __wrap__Z15turn_camera_offv() {
  log_call("turn_camera_off");
  __real__Z15turn_camera_offv();
}
void __real__Z15tarvel_show_hudv();
void __wrap__Z15tarvel_show_hudv() {
  log_call("tarvel_show_hud");
  __real__Z15tarvel_show_hudv();
}
}

namespace {

rvproc* mode_process() { return find_rvproc_pid(TARVEL_MODE_PID); }
bool in_the_loop() {
  const rvproc* mode = mode_process();
  return mode && mode->entry.get() == &p_tarvel_loop;
}
bool idle_after_setup() {
  const rvproc* mode = mode_process();
  return mode && mode->entry.get() == &p_idle && tarvel_pdata &&
         (tarvel_pdata->state_flags & TARVEL_REGION_LOADED);
}

// The index of `call` in the log, or -1: the first at or after `from`.
long find_call(const std::string& call, long from = 0) {
  const auto it =
      std::find(calls.begin() + std::min<long>(from, long(calls.size())), calls.end(), call);
  return it == calls.end() ? -1 : long(it - calls.begin());
}

f32 p_quiet() { return 100000.0f; }

class RegionSetup : public GameOnSampleDisc {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_);
    region_image = assemble_or_fail(kRegion, "synthetic_region.rvs");
    prologue_image = assemble_or_fail(prologue_text(), "synthetic_prologue.rvs");
    ASSERT_FALSE(region_image.empty());
    ASSERT_FALSE(prologue_image.empty());
    // Region 0 and region 1 are the synthetic ones, over the sample's bundles.
    const tarvel_region_row* sample_0 = tarvel_region(0);
    const tarvel_region_row* sample_1 = tarvel_region(1);
    ASSERT_NE(sample_0, nullptr);
    ASSERT_NE(sample_1, nullptr);
    table_[0] = {sample_0->bundle, sample_0->fight_files, kPrologueScript, sample_0->dialog_bank,
                 sample_0->realm};
    for (s32 r = 1; r < TARVEL_REGIONS; ++r)
      table_[r] = {sample_1->bundle, sample_1->fight_files, kRegionScript, sample_1->dialog_bank,
                   sample_1->realm};
    tarvel_services.region_table = [] { return static_cast<const tarvel_region_row*>(table_); };
    // The steps the adventure's table carries, logged and passed on to their owners.
    earlier_ = tarvel_services;
    tarvel_services.region_setup_step = [](const char* step) {
      log_call(step);
      // Step 20 follows the objective's choice at once (the arrow's process takes the row later).
      if (std::strcmp(step, "p_head_tracking") == 0)
        objective_at_head_tracking = p1_profile.tarvel.objective_index;
      const bool shadow_system = std::strcmp(step, "shadow_system_init") == 0;
      if (shadow_system) effects.shadow_cameras_before = ShadowCamera != nullptr;
      earlier_.region_setup_step(step);
      if (shadow_system) effects.shadow_cameras_after = ShadowCamera != nullptr;
      if (std::strcmp(step, "sound_tracking") == 0)
        effects.tracking_started = find_rvproc_pid(SND_TRACKING_PID) != nullptr;
      if (std::strcmp(step, "shadow_collision") == 0 && tarvel_pdata)
        effects.shadow_strength = tarvel_pdata->hero_shadow_strength;
    };
    tarvel_services.load_tarvel_tiles = [] {
      log_call("load_tarvel_tiles");
      earlier_.load_tarvel_tiles();
    };
    tarvel_services.load_sky = [] {
      log_call("load_sky");
      earlier_.load_sky();
    };
    tarvel_services.start_weather = [] {
      log_call("start_weather");
      earlier_.start_weather();
    };
    tarvel_services.start_sky_processes = [] {
      log_call("start_sky_processes");
      earlier_.start_sky_processes();
    };
    tarvel_services.update_tile_grid = [] {
      log_call("update_tile_grid");
      earlier_.update_tile_grid();
    };
    tarvel_services.trigger_update = [](s32 forced) {
      log_call("trigger_update " + std::to_string(forced));
      earlier_.trigger_update(forced);
    };
    tarvel_services.start_tarvel_ambient_sounds = [] {
      log_call("start_tarvel_ambient_sounds");
      earlier_.start_tarvel_ambient_sounds();
    };
    calls.clear();
    effects = {};
    tarvel_save_data = {};
  }
  void TearDown() override {
    recording = false;
    tarvel_save_data = {};
    p1_profile.tarvel.current_region = 0;
    if (started_) {
      gamelogic_jump(JUMP_ATTRACT, p_quiet);
      run_game_frames(2);
    }
  }

  // Jumps into the adventure at `region` and runs frames until `done`, logging the set-up.
  template <class Done>
  bool enter(s32 region, Done done) {
    p1_profile.tarvel.current_region = u8(region);
    set_mode_of_play(MODE_OF_PLAY_ADVENTURE);
    recording = true;
    gamelogic_jump(JUMP_ADVENTURE, p_tarvel_mode);
    const bool reached = run_game_frames_until(done, 60);
    recording = false;
    return reached;
  }

  static inline tarvel_region_row table_[TARVEL_REGIONS];
  static inline struct tarvel_services earlier_;
  service_guard guard_;
};

TEST_F(RegionSetup, TheStepsRunInTheirOrderOnAReturnFromAFight) {
  tarvel_save_data.pending_age_progression = 2;
  tarvel_save_data.returning = 1;
  std::strcpy(tarvel_save_data.return_function, "on_return");
  p1_profile.tarvel.objective_index = 5;
  objective_at_head_tracking = -1;
  ASSERT_TRUE(enter(1, in_the_loop)) << "the set-up never reached the loop";

  const std::vector<std::string> order = {
      "display_time_progression_images",            // 1
      "display_load_meter",                         // 2
      std::string("load script ") + kRegionScript,  // 3
      "shadow_system_init",                         // 4
      "setup_sound_banks 3",
      "sound_tracking",
      "npc_shadow_init",
      "hero_animations",                               // 5
      "load_hero_model",                               // 6
      "load common art",                               // 7
      "set_tarvel_time_units",                         // 8
      "preload_screen_data tarvel/in_game/inventory",  // 9
      "preload_screen_data tarvel/popups/k_pause_menu",
      "make_objective_beam_and_arrow",  // 10
      "initialize_npc_data",            // 11: the region's own data
      "load_tarvel_tiles",
      "generate_door_paths",
      "tarvel_nav_init",
      "shadow_collision",
      "interior_tile",
      "initialize_tarvel_interior",
      "tarvel_make_monk_an_npc",
      "pui_timed_events",
      "load_sky",
      "init_heads_up_display",  // 12
      "start_weather",
      "set_far_clip_plane 321",
      "turn_fog_on 77 4 1",   // 13
      "start_sky_processes",  // 14
      "p_collide_monk",
      "lights",                         // 15
      "full_tarvel_load_from_memcard",  // 16
      "start_running_npcs",
      "tarvel_restore_saved_state",  // 17
      "update_tile_grid",            // 18: the camera placed at the hero
      "xfer_camera p_tarvel_camera_proc 1",
      "p_head_tracking",  // 20
      "turn_camera_off",  // 22
      "return_function",  // 23
      "tarvel_show_hud",  // 26
      "trigger_update 1",
      "start_tarvel_ambient_sounds",
  };
  long at = 0;
  for (const std::string& call : order) {
    const long found = find_call(call, at);
    EXPECT_GE(found, 0) << "\"" << call << "\" is missing after call " << at;
    if (found >= 0) at = found + 1;
  }
  // Nothing of the region's data is loaded twice: one script, one pass of the world's steps.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), std::string("load_tarvel_tiles")), 1);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "load script " + std::string(kRegionScript)), 1);

  tarvel_pdata_t* d = tarvel_pdata;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->region_number, 1);
  EXPECT_TRUE(d->hud_shown);
  EXPECT_EQ(tarvel_save_data.pending_age_progression, 0);
  EXPECT_EQ(tarvel_save_data.returning, 0);
  EXPECT_EQ(objective_at_head_tracking, 1) << "the last row has no completion value";
  EXPECT_EQ(fog_on, 1);
  EXPECT_FLOAT_EQ(fog_distance, 77.0f);
  ASSERT_NE(Camera, nullptr);
  EXPECT_FLOAT_EQ(RwCameraGetFarClipPlane(Camera), 321.0f);
  // The camera follows the hero from the set-up on.
  const rvproc* camera = get_camera_proc();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->entry.get(), &tarvel_camera_loop);
}

TEST_F(RegionSetup, RegionZeroRunsItsFunctionWithoutHudAndNeverReachesTheLoop) {
  ASSERT_TRUE(enter(0, idle_after_setup)) << "region 0's set-up never ended";
  tarvel_pdata_t* d = tarvel_pdata;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->region_number, 0);
  // Function 354 ran: the hero stands where it put him.
  const rvobj* hero = as_rvobj(item_check(&d->hero));
  ASSERT_NE(hero, nullptr);
  EXPECT_FLOAT_EQ(hero->pos.x, 3.0f);
  EXPECT_FLOAT_EQ(hero->pos.z, 4.0f);
  // The set-up ended at step 25: the tiles updated after the display went off, and nothing of
  // step 26 on.
  const long off = find_call("turn_camera_off");
  ASSERT_GE(off, 0);
  EXPECT_GE(find_call("update_tile_grid", off), 0);
  for (const char* later : {"tarvel_show_hud", "trigger_update 1", "start_tarvel_ambient_sounds"})
    EXPECT_EQ(find_call(later), -1) << later;
  // No HUD, the display off; the HUD the set-up made stays hidden.
  EXPECT_EQ(d->hud_shown, 0);
  for (s32 i = 0; i < HUD_PICTURES; ++i)
    if (auto* p = reinterpret_cast<rvpdata_screen_obj*>(item_check(&d->hud_pictures[i]))) {
      EXPECT_NE(p->flags & SCREEN_OBJ_HIDDEN, 0u) << "HUD picture " << i;
    }
  for (s32 i = 0; i < HUD_STRINGS; ++i)
    if (auto* s = reinterpret_cast<rvpdata_string_obj*>(item_check(&d->hud_strings[i]))) {
      EXPECT_NE(s->flags & STRING_OBJ_HIDDEN, 0u) << "HUD text " << i;
    }
  EXPECT_NE(display_off, 0);
  // Two seconds on, the mode process still idles: the region is its script's.
  run_game_frames(120);
  EXPECT_FALSE(in_the_loop());
  EXPECT_TRUE(idle_after_setup());
  EXPECT_EQ(d->hud_shown, 0);
}

// The world's and the hero's steps do their work: the shadow cameras made, the tracked sounds
// played by their process, the sample art's shadow box filed under its tile with the hero's shadow
// at full strength, the interior tile showing itself, the tile set-up's object in the mode's
// heap. Leaving the mode stops the tracked sounds and takes the hero's shadow down.
TEST_F(RegionSetup, TheWorldsStepsDoTheirWorkAndGoWithTheMode) {
  ASSERT_TRUE(enter(1, in_the_loop)) << "the set-up never reached the loop";
  EXPECT_FALSE(effects.shadow_cameras_before) << "the mode switch took the cameras down";
  EXPECT_TRUE(effects.shadow_cameras_after);
  EXPECT_TRUE(effects.tracking_started);
  EXPECT_FLOAT_EQ(effects.shadow_strength, 1.0f);

  // The box of x 40..50, z 40..50 lies on tile 3; the other tiles have empty lists.
  for (s32 n = 0; n < 4; ++n) {
    const tarvel_tile* t = get_nth_tile_struct(n);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->obstacles, nullptr) << "tile " << n;
    s32 boxes = 0;
    for (rvptr* b = first_rvptr(&t->obstacles->list); b; b = next_rvptr(b)) ++boxes;
    EXPECT_EQ(boxes, n == 3 ? 1 : 0) << "tile " << n;
  }
  const tarvel_tile* inside = get_nth_tile_struct(4);
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->visible_set, 1u << TILE_SELF_BIT);
  EXPECT_FLOAT_EQ(inside->centre[0], 1030.0f);

  // The locator's object and its piece took a block of each heap.
  u32 largest = 0, count = 0;
  ASSERT_TRUE(hvMemHeapGetMaxFreeBlock(tarvel_objects_heap, &largest, &count));
  EXPECT_EQ(count, u32(TARVEL_FIXED_BLOCKS - 1));
  ASSERT_TRUE(hvMemHeapGetMaxFreeBlock(tarvel_subobjects_heap, &largest, &count));
  EXPECT_EQ(count, u32(TARVEL_FIXED_BLOCKS - 1));

  // A sound on the object, silent beyond 0.001: the tracking process finds it out of range.
  attach_sound_to_object_by_uid(77, 1, 0, 1, 0.001f, 0.0005f);
  const tarvel_obj* object = find_tarvel_object_struct_by_uid(77);
  ASSERT_NE(object, nullptr);
  auto* sound = static_cast<tracked_sound*>(object->tracked_sound);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->stopped, 0);
  EXPECT_TRUE(run_game_frames_until([&] { return sound->stopped == 1; }, 10))
      << "the tracking process never walked the region's tracked sounds";
  EXPECT_NE(pdata_monk, nullptr);

  gamelogic_jump(JUMP_ATTRACT, p_quiet);
  run_game_frames(2);
  EXPECT_EQ(tarvel_world_tracked_sounds, nullptr) << "the tracked sounds were freed";
  EXPECT_EQ(find_rvproc_pid(SND_TRACKING_PID), nullptr);
  EXPECT_EQ(pdata_monk, nullptr) << "the hero's shadow record was let go";
  EXPECT_EQ(ShadowCamera, nullptr);
}

}  // namespace
