// scene_fixture.h -- the kernel and the renderer kit up in the headless context for the 2D
// layer's tests: the font system, art served from textures and blocks the test registers, the
// sample font made by the font sheet tool.
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "kernel/proc/rv_mem.h"
#include "scene/twod/twod.h"
#include "tests/kernel/proc/rv_proc_fixture.h"
#include "tests/particles/twod/twod_fixture.h"

class SceneTwod : public TwodTest {
 protected:
  static inline f32 speed = 1.0f;
  static inline std::map<u32, RwTexture*>* art = nullptr;
  static inline std::map<std::string, RwTexture*>* named = nullptr;
  static inline std::map<u32, std::vector<u8>>* blocks = nullptr;
  service_guard services_;  // the entries the tests replace go back after each test

  void SetUp() override {
    TwodTest::SetUp();
    speed = 1.0f;
    rv_services.game_speed = &speed;
    rv_system_reset();
    init_2d_obj_lists();
    init_font_system();
    destroy_fonts();
    art = &art_;
    named = &named_;
    blocks = &blocks_;
    twod_services.load_tga = [](sec_slot_handle, u32 id) {
      auto it = art->find(id);
      return it == art->end() ? nullptr : it->second;
    };
    twod_services.load_named_tga_from_slot = [](sec_slot_handle, const char* name) {
      auto it = named->find(name);
      return it == named->end() ? nullptr : it->second;
    };
    twod_services.load_binary_block = [](sec_slot_handle, u32 id, u32* size) -> void* {
      auto it = blocks->find(id);
      if (it == blocks->end()) return nullptr;
      *size = u32(it->second.size());
      return it->second.data();
    };
  }
  void TearDown() override {
    destroy_all_rvprocs();
    destroy_list(&master_clean_up_list);
    init_2d_obj_lists();
    purge_delayed_mem_frees();
    destroy_fonts();
    TwodTest::TearDown();
  }
  void frame() {
    do_delayed_mem_frees();
    rvproc_dispatch();
    purge_master_clean_up_list();
  }

  // The sample font (16-pixel DejaVu Sans from the font sheet tool) as font row `row`; or the
  // font sheet tool's sheet and metrics `stem`.png and `stem`.ftm.
  void load_sample_font(s32 row, const std::string& stem = DF_TWOD_FIXTURES "/sans16") {
    std::vector<u8> rgba;
    u32 w = 0, h = 0;
    std::string err;
    ASSERT_TRUE(png_read((stem + ".png").c_str(), rgba, &w, &h, &err)) << err;
    art_[font_table[row].texture_id] = texture(w, h, rgba);
    FILE* f = std::fopen((stem + ".ftm").c_str(), "rb");
    ASSERT_NE(f, nullptr) << stem;
    std::vector<u8> block(sizeof(font_metrics));
    ASSERT_EQ(std::fread(block.data(), 1, block.size(), f), block.size());
    std::fclose(f);
    // The metrics live in the wave heap, as a section's would.
    u8* low = static_cast<u8*>(get_mem(u32(block.size())));
    std::memcpy(low, block.data(), block.size());
    blocks_[font_table[row].metrics_id] = {};
    low_blocks_[font_table[row].metrics_id] = low;
    twod_services.load_binary_block = [](sec_slot_handle, u32 id, u32* size) -> void* {
      *size = sizeof(font_metrics);
      return low_blocks_[id];
    };
    ASSERT_NE(load_font(row)->metrics.get(), nullptr);
  }

  std::map<u32, RwTexture*> art_;
  std::map<std::string, RwTexture*> named_;
  std::map<u32, std::vector<u8>> blocks_;
  static inline std::map<u32, u8*> low_blocks_;
};
