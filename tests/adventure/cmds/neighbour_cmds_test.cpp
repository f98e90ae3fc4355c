// neighbour_cmds_test.cpp -- the adventure family's commands on other subsystems' operations, run
// against recording stand-ins of those operations (the link wraps them): the words reach each
// operation in order and in its parameters' kinds, a result lands in R0 and a command without
// one leaves R0 alone; references outside console memory do nothing; the arena script's stores
// keep their own check; and a script assembled from text calls one command of each group.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "adventure/cmds/cmds.h"
#include "adventure/cmds/neighbour_cmds.h"
#include "arenas/bgnd/bgnd.h"
#include "fight/game/game_info.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "kernel/scriptdef/script_command_names.h"
#include "tests/adventure/cmds/call_command.h"
#include "tests/recorded_calls.h"

namespace {

constexpr u32 MARK = 0x5EED;  // what R0 holds before a command

std::vector<std::string> texts;  // the texts the effect operations received ("(null)": none)

template <class R, class... A>
R record(const char* name, A... a) {
  recorded_call c{name, {}};
  (put_word(c.words, a), ...);
  recorded_calls.push_back(c);
  return canned<R>();
}

}  // namespace

// The operations, wrapped at link time: each records its call and answers the canned value.
#define WRAP(R, mangled, name, params, ...) \
  extern "C" R __wrap_##mangled params { return record<R>(#name __VA_OPT__(, ) __VA_ARGS__); }
WRAP(void, _Z29bgnd_start_sobj_uv_scroll_tblPK18bgnd_uv_scroll_row, bgnd_start_sobj_uv_scroll_tbl,
     (const bgnd_uv_scroll_row* t), t)
WRAP(void, _Z19add_widescreen_barsi, add_widescreen_bars, (s32 h), h)
WRAP(void, _Z22remove_widescreen_barsv, remove_widescreen_bars, ())
WRAP(void, _Z22setup_vomit_slip_soundv, setup_vomit_slip_sound, ())
WRAP(void, _Z31interaction_cam_set_target_infofffffff, interaction_cam_set_target_info,
     (f32 a, f32 b, f32 c, f32 d, f32 e, f32 f, f32 g), a, b, c, d, e, f, g)
WRAP(s32, _Z15build_bones_tblP5rvobjPKi, build_bones_tbl, (rvobj * o, const s32* t), o, t)
WRAP(void, _Z20start_constrain_procv, start_constrain_proc, ())
WRAP(s32, _Z12refresh_ratev, refresh_rate, ())
WRAP(void, _Z25bgnd_start_script_in_procii, bgnd_start_script_in_proc, (s32 p, s32 f), p, f)
WRAP(void, _Z34bgnd_start_script_in_proc_bigstackii, bgnd_start_script_in_proc_bigstack,
     (s32 p, s32 f), p, f)
WRAP(void, _Z22bgnd_delete_proc_by_idi, bgnd_delete_proc_by_id, (s32 p), p)
WRAP(f32, _Z23bgnd_get_camera_y_anglev, bgnd_get_camera_y_angle, ())
WRAP(f32, _Z21bgnd_get_camera_z_posv, bgnd_get_camera_z_pos, ())
WRAP(void, _Z26gw_lower_level_pebble_hidev, gw_lower_level_pebble_hide, ())
WRAP(void, _Z28gw_lower_level_pebble_unhidev, gw_lower_level_pebble_unhide, ())
WRAP(s32, _Z35bgnd_start_sobj_uv_scroll_w_controliiiffff, bgnd_start_sobj_uv_scroll_w_control,
     (s32 id, s32 flag, s32 slot, f32 a, f32 b, f32 c, f32 d), id, flag, slot, a, b, c, d)
WRAP(void, _Z37bgnd_destroy_sobj_uv_scroll_w_controli, bgnd_destroy_sobj_uv_scroll_w_control,
     (s32 s), s)
WRAP(void, _Z33bgnd_init_all_uv_scroll_w_controlv, bgnd_init_all_uv_scroll_w_control, ())
WRAP(void, _Z35bgnd_set_sobj_uv_scroll_rate_valuesiffff, bgnd_set_sobj_uv_scroll_rate_values,
     (s32 s, f32 a, f32 b, f32 c, f32 d), s, a, b, c, d)
WRAP(void, _Z34bgnd_set_sobj_uv_scroll_abs_valuesiffff, bgnd_set_sobj_uv_scroll_abs_values,
     (s32 s, f32 a, f32 b, f32 c, f32 d), s, a, b, c, d)
WRAP(void, _Z21bgnd_hide_mirror_guysv, bgnd_hide_mirror_guys, ())
WRAP(void, _Z35bgnd_reset_players_animation_heightv, bgnd_reset_players_animation_height, ())
WRAP(void, _Z23bgnd_unhide_mirror_guysv, bgnd_unhide_mirror_guys, ())
WRAP(void, _Z22hux_script_debug_pointv, hux_script_debug_point, ())
WRAP(void, _Z29bgnd_end_the_game_and_restartv, bgnd_end_the_game_and_restart, ())
WRAP(void, _Z35bgnd_set_player_shadow_ground_planeif, bgnd_set_player_shadow_ground_plane,
     (s32 n, f32 h), n, h)
extern "C" void __wrap__Z21bgnd_pfx_reset_effectPKc(const char* name) {
  texts.push_back(name ? name : "(null)");
  record<void>("bgnd_pfx_reset_effect", name);
}
extern "C" void __wrap__Z22bgnd_pfx_resume_effectPKc(const char* name) {
  texts.push_back(name ? name : "(null)");
  record<void>("bgnd_pfx_resume_effect", name);
}
#undef WRAP

namespace {

class NeighbourCmds : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool installed = [] {
      tarvel_cmds_install();
      return true;
    }();
    (void)installed;
  }
  void SetUp() override {
    game_heaps_init();
    rv_system_reset();
    init_cmdscript_system();
    cmdscript_clear(&state_);
    active_cmdscript = &state_;
    recorded_calls.clear();
    texts.clear();
  }
  void TearDown() override {
    active_cmdscript = nullptr;
    unload_script(SLOT);
  }
  // Runs command n on the words with R0 = MARK first; returns R0.
  u32 call(u32 n, std::initializer_list<u32> words) {
    state_.reg[0] = MARK;
    call_command(n, words);
    return state_.reg[0];
  }

  static inline cmdscript state_;  // below 4 GB, as the interpreter's states are
  service_guard guard_;
  static constexpr int SLOT = 5;
};

u32 fw(f32 f) { return f2w(f); }
const u32 kInt = u32(CANNED_INT);
const u32 kFloat = f2w(CANNED_FLOAT);

struct command_case {
  u32 n;
  std::vector<u32> words;  // the instruction's argument words
  recorded_call expected;  // the operation called, with the words it received
  u32 r0;                  // R0 afterwards (MARK: left alone)
};

TEST_F(NeighbourCmds, WordsReachTheOperationInOrderAndKindsAndResultsLandInR0) {
  const command_case cases[] = {
      // The bars take whole pixels: a float toward zero, 0 for one no int holds.
      {387, {fw(70.9f)}, {"add_widescreen_bars", {70}}, MARK},
      {387, {fw(std::numeric_limits<f32>::quiet_NaN())}, {"add_widescreen_bars", {0}}, MARK},
      {388, {}, {"remove_widescreen_bars", {}}, MARK},
      {498, {}, {"setup_vomit_slip_sound", {}}, MARK},
      // The seventh word is an int: it reaches the camera's last float parameter as its value.
      {526,
       {fw(8), fw(1.5f), fw(2), fw(3), fw(4), fw(5), 6},
       {"interaction_cam_set_target_info", {fw(8), fw(1.5f), fw(2), fw(3), fw(4), fw(5), fw(6)}},
       MARK},
      {605, {}, {"start_constrain_proc", {}}, MARK},
      {614, {}, {"refresh_rate", {}}, kInt},
      {633, {0x7001, 4}, {"bgnd_start_script_in_proc", {0x7001, 4}}, MARK},
      {634, {0x7002, 9}, {"bgnd_start_script_in_proc_bigstack", {0x7002, 9}}, MARK},
      {635, {0x7003}, {"bgnd_delete_proc_by_id", {0x7003}}, MARK},
      {636, {}, {"bgnd_get_camera_y_angle", {}}, kFloat},
      {637, {}, {"bgnd_get_camera_z_pos", {}}, kFloat},
      {638, {}, {"gw_lower_level_pebble_hide", {}}, MARK},
      {639, {}, {"gw_lower_level_pebble_unhide", {}}, MARK},
      // Sub-object, four rates, slot, flag: the toolkit takes flag and slot before the rates.
      {640,
       {5, fw(0.1f), fw(0.2f), fw(0.3f), fw(0.4f), 3, 1},
       {"bgnd_start_sobj_uv_scroll_w_control", {5, 1, 3, fw(0.1f), fw(0.2f), fw(0.3f), fw(0.4f)}},
       kInt},
      {641, {6}, {"bgnd_destroy_sobj_uv_scroll_w_control", {6}}, MARK},
      {642, {}, {"bgnd_init_all_uv_scroll_w_control", {}}, MARK},
      {643,
       {fw(1), fw(2), fw(3), fw(4), 2},
       {"bgnd_set_sobj_uv_scroll_rate_values", {2, fw(1), fw(2), fw(3), fw(4)}},
       MARK},
      {644,
       {fw(0.5f), fw(0.25f), fw(0.125f), fw(-1), 7},
       {"bgnd_set_sobj_uv_scroll_abs_values", {7, fw(0.5f), fw(0.25f), fw(0.125f), fw(-1)}},
       MARK},
      {645, {}, {"bgnd_hide_mirror_guys", {}}, MARK},
      {646, {}, {"bgnd_unhide_mirror_guys", {}}, MARK},
      {647, {1, 2, fw(3)}, {"hux_script_debug_point", {}}, MARK},
      {648, {}, {"bgnd_reset_players_animation_height", {}}, MARK},
      {649, {0}, {"bgnd_pfx_reset_effect", {0}}, MARK},  // text 0: no text
      {650, {0}, {"bgnd_pfx_resume_effect", {0}}, MARK},
      {651, {}, {"bgnd_end_the_game_and_restart", {}}, MARK},
      {652, {1, fw(-0.5f)}, {"bgnd_set_player_shadow_ground_plane", {1, fw(-0.5f)}}, MARK},
  };
  for (const command_case& c : cases) {
    recorded_calls.clear();
    static u32 instruction[16];
    instruction[0] = u32(c.words.size());
    std::copy(c.words.begin(), c.words.end(), instruction + 1);
    current_args = instruction;
    state_.reg[0] = MARK;
    script_callable_function_table[c.n - 1].get()();
    SCOPED_TRACE(script_command_names[c.n - 1]);
    ASSERT_EQ(recorded_calls.size(), 1u);
    EXPECT_EQ(recorded_calls[0], c.expected);
    EXPECT_EQ(state_.reg[0], c.r0);
  }
}

// The bindings' own description: every row of the file under the table's name, bound to it.
TEST_F(NeighbourCmds, EveryRowIsBoundUnderTheTablesName) {
  for (const script_binding& b : tarvel_neighbour_cmd_bindings()) {
    EXPECT_STREQ(b.name, script_command_names[b.n - 1]);
    EXPECT_EQ(script_callable_function_table[b.n - 1].raw,
              addr_to_word(reinterpret_cast<const void*>(b.fn)))
        << b.name;
  }
  EXPECT_EQ(tarvel_neighbour_cmd_bindings().size(), 30u);
}

TEST_F(NeighbourCmds, ReferencesOutsideConsoleMemoryDoNothing) {
  // Tables and objects in console memory reach their operations.
  auto* rows = static_cast<bgnd_uv_scroll_row*>(get_mem(3 * sizeof(bgnd_uv_scroll_row)));
  ASSERT_TRUE(rows);
  rows[0] = {4, {1, 2, 3, 4}, 0};
  rows[1] = {9, {0, 0, 0, 0}, 1};
  rows[2] = {};
  EXPECT_EQ(call(375, {addr_to_word(rows)}), MARK);
  auto* obj = static_cast<rvobj*>(get_mem(sizeof(rvobj)));
  auto* tags = static_cast<s32*>(get_mem(3 * sizeof(s32)));
  ASSERT_TRUE(obj && tags);
  tags[0] = 7;
  tags[1] = -1;
  tags[2] = 0;
  EXPECT_EQ(call(600, {addr_to_word(obj), addr_to_word(tags)}), kInt);
  EXPECT_EQ(call(600, {addr_to_word(obj), 0}), kInt);  // no tag list
  const std::vector<recorded_call> reached = {
      {"bgnd_start_sobj_uv_scroll_tbl", {addr_to_word(rows)}},
      {"build_bones_tbl", {addr_to_word(obj), addr_to_word(tags)}},
      {"build_bones_tbl", {addr_to_word(obj), 0}},
  };
  EXPECT_EQ(recorded_calls, reached);

  // Anything else does nothing; the bone table's command answers 0.
  recorded_calls.clear();
  for (const u32 outside : {16u, 0xE0000000u}) {  // below the program's image; past the arena
    EXPECT_EQ(call(375, {outside}), MARK) << outside;
    EXPECT_EQ(call(600, {outside, 0}), 0u) << outside;
  }
  EXPECT_EQ(call(375, {0}), MARK);
  EXPECT_EQ(call(600, {0, addr_to_word(tags)}), 0u);
  EXPECT_EQ(call(600, {addr_to_word(obj), 0xFFFFFFF0u}), 0u);
  EXPECT_EQ(call(600, {addr_to_word(obj) + 2, 0}), 0u);  // not aligned as an object
  EXPECT_EQ(call(375, {addr_to_word(rows) + 1}), MARK);
  // A table that runs to the arena's end without its ending row.
  s32* last = reinterpret_cast<s32*>(console_arena_hi()) - 1;
  const s32 keep = *last;
  *last = 1;
  EXPECT_EQ(call(600, {addr_to_word(obj), addr_to_word(last)}), 0u);
  *last = keep;
  EXPECT_TRUE(recorded_calls.empty());
  free_mem(rows);
  free_mem(obj);
  free_mem(tags);
}

// The arena script's stores keep the toolkit's check: only its own tables, and 0 does not stop.
alignas(8) u32 script_tables[4];
alignas(8) u32 elsewhere;
cmo arena_script;

TEST_F(NeighbourCmds, TheArenaScriptsStoresKeepTheirCheck) {
  arena_script.table_data = script_tables;
  arena_script.table_data_bytes = sizeof script_tables;
  g_game_info.bgnd.bgnd_script = &arena_script;
  EXPECT_EQ(call(653, {addr_to_word(&script_tables[1]), 9}), MARK);
  EXPECT_EQ(call(654, {addr_to_word(&script_tables[2]), 7}), MARK);
  EXPECT_EQ(script_tables[1], 9u);
  EXPECT_EQ(script_tables[2], 7u);
  call(653, {addr_to_word(&elsewhere), 5});
  call(654, {0, 5});
  EXPECT_EQ(elsewhere, 0u);
  EXPECT_EQ(state_.state, CMDSCRIPT_IDLE);  // not refused as a zero address
  g_game_info.bgnd.bgnd_script = nullptr;
}

TEST_F(NeighbourCmds, AnAssembledScriptCallsOneCommandOfEachGroup) {
  cmo* s = load_text(SLOT, R"(
function f
  ld r0, 1234
  _bgnd_pfx_reset_effect "spark"
  _bgnd_start_sobj_uv_scroll_w_control 5, 0.5, 0.25, 0.125, 1.0, 3, 1
  _add_widescreen_bars 70.0
  _interaction_cam_set_target_info 10.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6
  _bgnd_pfx_resume_effect 0
  _refresh_rate
end
)");
  ASSERT_TRUE(s);
  EXPECT_EQ(cmdscript_call(s, 1), kInt);
  const std::vector<std::string> names = {
      "bgnd_pfx_reset_effect",  "bgnd_start_sobj_uv_scroll_w_control",
      "add_widescreen_bars",    "interaction_cam_set_target_info",
      "bgnd_pfx_resume_effect", "refresh_rate"};
  ASSERT_EQ(recorded_calls.size(), names.size());
  for (size_t k = 0; k < names.size(); ++k) EXPECT_EQ(recorded_calls[k].name, names[k]);
  EXPECT_EQ(recorded_calls[1].words,
            (std::vector<u32>{5, 1, 3, fw(0.5f), fw(0.25f), fw(0.125f), fw(1.0f)}));
  EXPECT_EQ(recorded_calls[2].words, std::vector<u32>{70});
  EXPECT_EQ(recorded_calls[3].words,
            (std::vector<u32>{fw(10), fw(1), fw(2), fw(3), fw(4), fw(5), fw(6)}));
  EXPECT_EQ(recorded_calls[4].words, std::vector<u32>{0});
  EXPECT_EQ(texts, (std::vector<std::string>{"spark", "(null)"}));
}

}  // namespace
