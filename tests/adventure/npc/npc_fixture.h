// npc_fixture.h -- a mode record with a 5 x 5 tile grid and no art, the NPC hooks pointed at the
// test's own tables and hero, and NPC rows made by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "adventure/npc/npc.h"
#include "adventure/tarvel/tarvel.h"
#include "adventure/world/world.h"
#include "fight/game/game_info.h"
#include "scene/obj/rv_obj.h"

// Gives the NPC a ready model as its process holds one: process data `pdata` naming `obj` (given
// a stamp when it has none), without an animation process.
inline void give_model(tarvel_npc_struct* npc, rvobj* obj, npc_process_data* pdata) {
  if (!obj->hdr.instance) obj->hdr.instance = 1;
  item_set(&pdata->obj, &obj->hdr);
  npc->pdata = pdata;
  npc->model_ready = 1;
}

struct npc_test_table {
  const void* first;
  s32 number;
  s32 rows;
  const char* name;
};

class NpcFixture : public testing::Test {
 protected:
  static inline std::vector<npc_test_table> tables;
  static inline bool hero = false;
  static inline f32 hero_pos[3] = {};
  static inline std::vector<std::pair<tarvel_npc_struct*, s32>> scripts_run;

  void SetUp() override {
    record_ = {};
    record_.game_mode_top = -1;
    record_.current_tile = -1;
    tarvel_pdata = &record_;
    tarvel_world_reset();
    tarvel_world_allow_tiles_without_art(true);
    set_tile_grid_size(5, 5);
    for (s32 n = 0; n < 25; ++n) set_tile_visibility(n, (1u << 25) - 1);
    tables.clear();
    scripts_run.clear();
    hero = false;
    saved_speed_ = game_speed;
    saved_inverse_ = inverse_game_speed;
    game_speed = inverse_game_speed = 1.0f;
    npc_hooks_reset();
    npc_hooks.table_info = [](const void* t, s32* rows, const char** name) -> s32 {
      for (const auto& e : tables)
        if (e.first == t) {
          *rows = e.rows;
          *name = e.name;
          return e.number;
        }
      *rows = 0;
      *name = nullptr;
      return 0;
    };
    npc_hooks.hero_position = [](f32 out[3]) {
      if (hero) std::memcpy(out, hero_pos, sizeof hero_pos);
      return hero;
    };
    npc_hooks.run_waypoint_script = [](tarvel_npc_struct* npc, s32 script) {
      scripts_run.push_back({npc, script});
    };
    // The camera at the origin looking along +z, seeing everything; models by their names.
    npc_view_reset();
    npc_view.camera = [](f32 pos[3], f32 fwd[3]) {
      pos[0] = pos[1] = pos[2] = 0.0f;
      fwd[0] = fwd[1] = 0.0f;
      fwd[2] = 1.0f;
      return true;
    };
    npc_view.sphere_in_view = [](const f32*, f32) { return true; };
    npc_view.model_art_id = [](const char* name) -> u32 {
      return name ? 0x10000u + u32(std::strlen(name)) : 0u;
    };
    // No processes or models here: a shown NPC holds its slot without a model.
    npc_view.start_process = nullptr;
    npc_view.end_process = nullptr;
    npc_view.destroy_model = nullptr;
  }
  void TearDown() override {
    npc_list_reset();
    cleanup_npc_manager();
    npc_view_reset();
    nav_reset();
    npc_hooks_reset();
    tarvel_world_reset();
    tarvel_world_allow_tiles_without_art(false);
    tarvel_pdata = nullptr;
    game_speed = saved_speed_;
    inverse_game_speed = saved_inverse_;
  }
  // A table the hooks report with its number and row count.
  void table(const void* first, s32 number, s32 rows, const char* name = "npc_table") {
    tables.push_back({first, number, rows, name});
  }
  // A row at (x, 0, z) facing `heading`, with the first row's table number when `number` > 0.
  npc_data_row* row(f32 x, f32 z, s32 number = 0, f32 heading = 0.0f) {
    rows_.emplace_back(new npc_data_row{});
    npc_data_row* r = rows_.back().get();
    r->mouth_texture = nullptr;
    r->pos[0] = x;
    r->pos[2] = z;
    r->heading = heading;
    if (number > 0) table(r, number, 1);
    return r;
  }
  static void put_hero(f32 x, f32 z) {
    hero = true;
    hero_pos[0] = x;
    hero_pos[2] = z;
  }
  void set_time(s32 weekday, s32 hour, s32 minute = 0, s32 day = 4) {
    record_.calendar = {2, 5, day, weekday, hour, minute};
  }

  tarvel_pdata_t record_;
  std::vector<std::unique_ptr<npc_data_row>> rows_;
  f32 saved_speed_ = 1.0f, saved_inverse_ = 1.0f;
};
