// trig_fixture.h -- the triggers' and doors' tests on the started sample disc: a mode record of the
// test's own in free roam, a bare hero object, a 5 x 5 grid without art, the test's region script
// in a slot of its own and a probe command its functions report through.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "adventure/tarvel/tarvel.h"
#include "adventure/trig/trig.h"
#include "adventure/world/world.h"
#include "fight/game/game_info.h"
#include "fight/loop/main_loop.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/mem/hvmem.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/script_functions.h"
#include "scene/obj/rv_obj.h"
#include "tests/game_started.h"
#include "tests/kernel/script/rv_cmdscript_fixture.h"

class TrigFixture : public QuietGameOnSampleDisc {
 protected:
  static constexpr int SLOT = SCRIPT_SLOT_COUNT - 1;
  static constexpr u32 PROBE = 1501;  // a command the sample disc's scripts do not use
  static inline std::vector<u32> fired;

  void SetUp() override {
    ASSERT_TRUE(started_);
    record_ = {};
    record_.game_mode_top = -1;
    record_.current_tile = -1;
    tarvel_pdata = &record_;
    tarvel_push_game_mode(TGM_FREE_ROAM);
    set_tarvel_time_units(1.0f);
    reset_game_state();
    push_game_state(GAME_STATE_ADVENTURE);
    tarvel_world_reset();
    tarvel_world_allow_tiles_without_art(true);
    // The world's objects take blocks of the mode's heaps, made as the mode makes them (and taken
    // down again when this fixture made them).
    made_heaps_ = !tarvel_objects_heap || !tarvel_subobjects_heap;
    tarvel_make_object_heaps();
    set_tile_grid_size(5, 5);
    hero_ = get_rvobj_frame(0x9003, nullptr);
    ASSERT_TRUE(hero_);
    item_set(&record_.hero, as_rvhdr(hero_));
    saved_probe_ = script_callable_function_table[PROBE - 1];
    script_command_bind(PROBE, script_command_names[PROBE - 1],
                        [] { fired.push_back(current_args[1]); });
    fired.clear();
  }
  void TearDown() override {
    reset_triggers();
    destroy_rvprocs_pid(PID_TRANSITION_TO_STATE);
    destroy_rvprocs_pid(PID_OPEN_DOOR);
    free_door_paths();
    if (item_check(&record_.hero)) destroy_rvobj(hero_);
    if (script_) unload_script(SLOT);
    script_ = nullptr;
    tarvel_world_reset();
    tarvel_world_allow_tiles_without_art(false);
    for (_hvMemHeap** heap : {&tarvel_objects_heap, &tarvel_subobjects_heap}) {
      if (made_heaps_ && *heap) hvMemHeapDestroy(*heap);
      if (made_heaps_) *heap = nullptr;
    }
    tarvel_pdata = nullptr;
    reset_game_state();
    script_callable_function_table[PROBE - 1] = saved_probe_;
  }

  // The text with "_PROBE" standing for the probe command's name.
  bool load_region(std::string text) {
    const std::string name = script_command_names[PROBE - 1];
    for (size_t at; (at = text.find("_PROBE")) != std::string::npos;) text.replace(at, 6, name);
    script_ = load_text(SLOT, text, "region.rvb");
    record_.region_script = script_;
    return script_ != nullptr;
  }

  // Loads the region text as load_region does and gives the map the region's "object_states"
  // table, the states of the world's pieces.
  bool load_stateful_region(std::string text) {
    if (!load_region(std::move(text))) return false;
    map_ = {};
    map_.object_states = addr_to_word(get_data_table_by_name("object_states"));
    record_.map_data = &map_;
    return true;
  }

  // The gate: template 7, object 41 at (10, 0, 10) on tile 12, whose "object_states" row (template
  // 7, part 1) the region gives. Returns its piece.
  tarvel_sobj_info* add_gate() {
    add_tarvel_template(7, 4, nullptr);
    add_object_to_tile(12, 7, 41, 10.0f, 0.0f, 10.0f, 0.0f);
    tarvel_obj* gate = find_tarvel_object_struct_by_uid(41);
    return gate ? gate->infos : nullptr;
  }

  // n frames of the game's processes, without the trigger step.
  static void frames(s32 n) {
    for (s32 i = 0; i < n; ++i) game_frame_logic();
  }

  void place_hero(f32 x, f32 z, f32 heading = 0.0f) {
    hero_->pos = RVVECTOR{x, 0.0f, z};
    hero_->ang = RVVECTOR{0.0f, heading, 0.0f};
  }

  // n ticks of the loop's trigger step, each followed by a frame of the game's processes; the
  // first one forced when asked.
  void tick(s32 n, bool force_first = false) {
    for (s32 i = 0; i < n; ++i) {
      trigger_update(force_first && i == 0 ? 1 : 0);
      game_frame_logic();
    }
  }

  static trigger_struct* as_trigger_item(const item& it) {
    return reinterpret_cast<trigger_struct*>(item_check(&it));
  }

  // In the program's static data, below 4 GB: the lists' nodes point back at their list words.
  static inline tarvel_pdata_t record_storage_;
  tarvel_pdata_t& record_ = record_storage_;
  rvobj* hero_ = nullptr;
  bool made_heaps_ = false;
  cmo* script_ = nullptr;
  static inline tarvel_map_data map_;  // below 4 GB, as the record's word for it needs
  codeaddr32<script_command_fn> saved_probe_;
};
