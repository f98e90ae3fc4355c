// bank_fixture.h -- effect banks in a running kernel with the renderer, the art loader and the
// script system: the sample disc's effect textures in the players' shared art slots, bank scripts
// assembled from their text form and put into their script slots as a bundle's loads would have,
// fighters for the owners, and frames of the main loop as far as effects take part.
#pragma once

#include <string>
#include <vector>

#include "kernel/math/mtrand2.h"
#include "kernel/script/rv_cmdscript.h"
#include "scene/fxbank/pfxscript.h"
#include "tests/scene/art/art_fixture.h"
#include "platform/sdl/gx.h"
#include "tools/rvbasm.h"
#include "tools/texture.h"

// A texture of the sample disc's effects (sample/effects/<name>.png), as the art loader reads it.
inline rww_native_texture sample_texture(const char* name) {
  rww_native_texture t;
  t.name = name;
  std::vector<u8> rgba;
  u32 w = 0, h = 0;
  std::string err;
  const std::string path = std::string(DF_SAMPLE_DIR) + "/effects/" + name + ".png";
  EXPECT_TRUE(png_read(path.c_str(), rgba, &w, &h, &err)) << err;
  t.width = u16(w);
  t.height = u16(h);
  EXPECT_TRUE(tex_encode(rgba.data(), w, h, GX_TF_RGBA8, 1, t.image, &err)) << err;
  return t;
}

// Effect definitions a bank script can end with: "burst", one emitter of one cycle of 8
// particles that live 3 ticks each, and "pair", the same with two emitters (functions def_burst
// and def_pair, for the script's bank table).
inline constexpr const char* kBurstAndPair = R"(
table tex string int float float
  row "spark", 1, 1.0, 1.0
end
table burst_emitter float float float int
  row 0, 0, 0, fn:burst_emit
end
table one_behavior int
  row fn:drift
end
table burst_row string int table table table float word float int float
  row "burst", 1, tab:tex, tab:burst_emitter, tab:one_behavior, 4.0, 0, 32.0, 0, 0.0
end

function burst_emit
  _emit_value 0x102, 1.0
  _set_cycle_emission 8
end
function drift
  _update_copy 0x100
  _update_copy 0x102
  _kill_on_greater 0x301, 3.0
end
function def_burst
  ldtab r1, burst_row
  feed r1, 1
  _create_step_effect 0
end
function def_pair
  ldtab r1, burst_row
  feed r1, 1
  _create_multiemit_step_fx 0, "pair", 2
end
)";

class BankTest : public ArtTest {
 protected:
  static inline f32 speed = 1.0f;
  static inline s32 ticks = 0;
  static inline bool paused = false;
  static inline rvobj* fighters[2];

  void SetUp() override {
    ArtTest::SetUp();
    static bool bound = false;
    if (!bound) {
      pfxscript_install();
      bound = true;
    }
    init_cmdscript_system();
    pfxsystem_init();
    pfxsystem_globals = {};
    sgenrand(1234);
    reload_rnd_tbl();
    speed = 1.0f;
    ticks = 100;
    paused = false;
    rv_services.game_speed = &speed;
    rv_services.procs_paused = [] { return paused; };
    rv_services.exec_tick_ctr = &ticks;
    rvobj_install();
    rvpfx_install();
    rv_system_reset();
    pfxscript_env = {};
    g_profile_enabled = 0;
    pfxscript_initialize();
    for (s32 i = 0; i < 2; i++) {
      fighters[i] = get_rvobj_frame(0x1001 + i, nullptr);
      insert_fgnd_rvobj(fighters[i]);
    }
    p1_context.owner = fighters[0];
    p2_context.owner = fighters[1];
    pfxscript_services.player_obj = [](s32 n) { return n == 0 || n == 1 ? fighters[n] : nullptr; };
    for (s32 i = 0; i < 2; i++) {
      sec_file art;
      art.file_id = 7 + u32(i);
      art.items = {sec_texture_item("spark", true, sample_texture("spark")),
                   sec_texture_item("dust", true, sample_texture("dust"))};
      load(i == 0 ? SEC_SLOT_PLAYER1_SHARED_ART : SEC_SLOT_PLAYER2_SHARED_ART, art);
    }
    scripts_ = 0;
  }

  void TearDown() override {
    unload_all_effect_banks();
    for (int i = 0; i < SCRIPT_SLOT_COUNT; ++i) unload_script(i);
    current_ssf = {};
    apfx = nullptr;
    ArtTest::TearDown();
  }

  // Assembles the bank script and makes it the member `name` of the current bundle, already
  // read into the script slot a context for `art_slot` loads it into.
  void add_script(const char* name, s32 slot, const std::string& text) {
    std::vector<u8> image;
    std::string errors;
    ASSERT_TRUE(rvbasm_assemble(text, std::string(name) + ".rvs", &image, &errors)) << errors;
    ASSERT_LT(scripts_, kScripts);
    const int n = scripts_++;
    ASSERT_LE(image.size(), sizeof buffers_[n]);
    std::memcpy(buffers_[n], image.data(), image.size());
    std::snprintf(names_[n], sizeof names_[n], "%s", name);
    records_[n] = {names_[n], table_, RV_FILE_SCRIPT};
    table_[0] = {&bundle_, 0, 0};
    table_[n + 1] = {&records_[n], 0, u32(image.size())};
    table_[n + 2] = {nullptr, 0, 0};
    current_ssf = {table_, nullptr};
    ASSERT_NE(cmdscript_load_buffer(slot, name, &records_[n], buffers_[n], u32(image.size()), 2048,
                                    false),
              nullptr);
  }

  // A frame of the main loop as far as effects take part.
  void fx_frame() {
    pfxsystem_frame_begin();
    ++ticks;
    do_delayed_mem_frees();
    rvproc_dispatch();
    purge_master_clean_up_list();
  }

  // The fighters' contexts name their objects, as the fight runtime's do.
  static inline load_context p1_context = {SEC_SLOT_PLAYER1_SHARED_ART, nullptr, 0};
  static inline load_context p2_context = {SEC_SLOT_PLAYER2_SHARED_ART, nullptr, 0};
  static inline load_context arena_context = {0x90046, nullptr, 0};

 private:
  static constexpr int kScripts = 6;
  alignas(
      32) static inline u8 buffers_[kScripts][16384];  // the sample bank with its blood and smoke
  static inline char names_[kScripts][32];
  static inline rv_file_info records_[kScripts];
  static inline rv_file_table table_[kScripts + 2];
  static inline rv_file_info bundle_ = {"banks.ssf", nullptr, RV_FILE_BUNDLE};
  int scripts_ = 0;
};

// This frame's particles of an effect, for tests: the live count of its current slot.
inline s32 live_of(const pfx* p) { return p->effect.frame_slots[p->effect.slot].live; }
