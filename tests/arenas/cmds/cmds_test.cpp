// cmds_test.cpp -- the arena toolkit's commands: each row under the table's name for its number,
// in number order, inside the arena family or the finisher family; and commands run on argument
// words (ints and texts filling the integer parameters in order, floats the float parameters),
// the result left in R0 only by the commands that have one.

#include "arenas/cmds/cmds.h"

#include <bit>
#include <vector>

#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "tests/arenas/bgnd/toolkit_fixture.h"

namespace {

constexpr u32 MARK = 0x5EED;  // what R0 holds before a command that leaves it alone

TEST(ArenaCmdBindings, EveryRowUnderItsNameInNumberOrderInsideItsFamily) {
  u32 last = 0;
  for (const script_binding& b : arena_cmd_bindings()) {
    EXPECT_GT(b.n, last) << b.name;
    last = b.n;
    // 595 is the camera's, bound here for the arena's intro camera events.
    EXPECT_TRUE(b.n == 595 || (b.n >= 672 && b.n <= 1015) || (b.n >= 1096 && b.n <= 1532))
        << b.name;
    EXPECT_STREQ(b.name, script_command_names[b.n - 1]);
    EXPECT_NE(b.fn, nullptr) << b.name;
  }
  // The arena family: 34 scene-object verbs, 5 fades and lights, 32 of the active sub-object and
  // the pad, 16 effects and preloads, 4 of the sine table and shards, 17 of levels, floors,
  // gravity, the wall hider and the intro camera's pause: 17 verbs, the
  // lightning, 6 effects and preloads, the obstacle centre; and the intro camera's events. Then
  // 57 of the collision interface, danger zones, timers, actors, items, cracks and launches in the
  // arena family, and 10 of them in the finisher family. Then the debris module's: 28 of the debris
  // sets and 10 of launched scenery in the arena family; 11 of the debris sets, 2 of the fence, 12
  // of the controller and 4 of the ropes in the finisher family. Then 16 of the small arena
  // services in the finisher family.
  EXPECT_EQ(arena_cmd_bindings().size(), 34u + 5 + 32 + 16 + 4 + 17 + 17 + 1 + 6 + 1 + 1 + 57 + 10 +
                                             28 + 10 + 11 + 2 + 12 + 4 + 16);
}

// The command's function, found by number.
void (*command(u32 n))() {
  for (const script_binding& b : arena_cmd_bindings())
    if (b.n == n) return b.fn;
  return nullptr;
}

u32 f2w(f32 f) { return std::bit_cast<u32>(f); }

class ArenaCmds : public ArenaToolkit {
 protected:
  void SetUp() override {
    ArenaToolkit::SetUp();
    state_ = alloc_cmdscript();
    ASSERT_TRUE(state_);
  }
  void TearDown() override {
    active_cmdscript = nullptr;
    current_args = nullptr;
    rvhdr_destroy(&state_->hdr);
    ArenaToolkit::TearDown();
  }
  // Runs command n on the argument words; R0 afterwards (MARK before).
  u32 run(u32 n, std::vector<u32> words) {
    words.insert(words.begin(), u32(words.size()));  // the count word
    args_ = words;
    current_args = args_.data();
    active_cmdscript = state_;
    state_->reg[0] = MARK;
    auto* fn = command(n);
    EXPECT_TRUE(fn) << n;
    if (fn) fn();
    return state_->reg[0];
  }

  cmdscript* state_ = nullptr;
  std::vector<u32> args_;
};

TEST_F(ArenaCmds, WordsReachTheirParametersAndOnlyResultsWriteR0) {
  EXPECT_EQ(run(803, {5, f2w(1.0f), f2w(2.0f), f2w(3.0f)}), MARK);  // _bgnd_sobj_set_pos
  expect_v3(sobj(5)->pos, 1.0f, 2.0f, 3.0f);
  EXPECT_EQ(run(800, {5}), f2w(1.0f));         // _bgnd_sobj_get_x_pos
  EXPECT_EQ(run(870, {f2w(-2.5f)}), u32(-2));  // _float_to_int
  EXPECT_EQ(run(1264, {0}), 1u);               // _bgnd_get_int
  // int, int, float, int, float: id 7, visible 10, fade in 4.0, hidden 20, fade out 8.0.
  EXPECT_EQ(run(786, {7, 10, f2w(4.0f), 20, f2w(8.0f)}), MARK);
  rvproc* pulse = find_rvproc_pid(BGND_PID_FADE);
  ASSERT_TRUE(pulse);
  const auto* d = reinterpret_cast<const bgnd_pulse_data*>(pdata_of_proc(pulse));
  EXPECT_EQ(d->visible_ticks, 10u);
  EXPECT_EQ(d->hidden_ticks, 20u);
  EXPECT_EQ(d->fade_in, 4.0f);
  EXPECT_EQ(d->fade_out, 8.0f);
  // The pad: set, then read a component; a pad index outside the pad answers 0.
  run(883, {2, f2w(1.0f), f2w(2.0f), f2w(3.0f)});
  EXPECT_EQ(run(900, {2, 2}), f2w(3.0f));
  EXPECT_EQ(run(900, {12, 2}), f2w(0.0f));
  EXPECT_EQ(run(938, {}), 1024u);  // _build_sine_table_for_scripts
  EXPECT_NEAR(std::bit_cast<f32>(run(940, {256})), 1.0f, 1e-4f);
  EXPECT_EQ(run(940, {1024}), f2w(0.0f));
}

// Rows that list more words than their operations take use their first words only.
TEST_F(ArenaCmds, RowsListingMoreWordsThanTheOperationTakesUseTheFirst) {
  u8& floor = g_game_info.bgnd.floor_bytes[0];
  floor = 0;
  // _bgnd_blood_control: kind 0, on 1, and a float the switch does not take.
  EXPECT_EQ(run(881, {0, 1, f2w(9.0f)}), f2w(0.0f));
  EXPECT_EQ(floor & BGND_FLOOR_BLOOD, BGND_FLOOR_BLOOD);
  EXPECT_EQ(run(881, {0, 0, f2w(9.0f)}), f2w(0.0f));
  EXPECT_EQ(floor & BGND_FLOOR_BLOOD, 0);
  // The backface-culling switches read nothing and leave R0 alone.
  EXPECT_EQ(run(785, {1}), MARK);
  EXPECT_EQ(run(833, {1}), MARK);
}

TEST_F(ArenaCmds, AnIdListIsReadThroughItsAddress) {
  static s32 ids[] = {5, 7, 0};
  run(1298, {addr_to_word(ids)});  // _bgnd_hide_sobj_list
  EXPECT_TRUE(hidden(sobj(5)) && hidden(sobj(7)));
  EXPECT_FALSE(hidden(sobj(99)));
}

// Mixed words: a zone's ints and its float height, the collision query's eight floats, and the
// weapon placement's 24 words (ints 1 to 5, 18 and 24 among the floats).
TEST_F(ArenaCmds, ZoneQueryAndWeaponWordsReachTheirParameters) {
  initialize_bgnd_collisions(nullptr);
  run(739, {1, 4, 300, f2w(2.5f), 0});  // _bgnd_create_danger_zone
  EXPECT_EQ(bgnd_danger_zones[4].kind, 1u);
  EXPECT_EQ(bgnd_danger_zones[4].obstacle_id, 300u);
  EXPECT_EQ(bgnd_danger_zones[4].height, 2.5f);
  run(741, {f2w(1.0f), f2w(2.0f), f2w(3.0f)});
  expect_v3(bgnd_danger_zones[4].center, 1.0f, 2.0f, 3.0f);

  bg_->pos = {4.0f, 5.0f, 6.0f};
  g_game_info.bgnd.collision_info.other_obj = bg_;
  const u32 zero = f2w(0.0f);
  EXPECT_EQ(run(866, {14, zero, zero, zero, zero, zero, zero, zero, zero}), f2w(5.0f));
  EXPECT_EQ(run(866, {10, f2w(1.0f), zero, zero, zero, zero, zero, zero, zero}), f2w(0.0f));

  std::vector<u32> w = {7, 8, 5, 7, 0};
  for (int k = 0; k < 12; ++k) w.push_back(f2w(f32(k)));
  w.push_back(99);
  for (f32 v : {0.5f, 2.0f, 9.0f, 0.0f, -1.0f}) w.push_back(f2w(v));
  w.push_back(1);
  EXPECT_EQ(run(826, w), MARK);
  auto* r = reinterpret_cast<bgnd_displayed_item*>(first_rvhdr(&g_game_info.bgnd.bgnd_item_list));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->item_id[0], 7u);
  EXPECT_EQ(r->show_id, 99u);
  EXPECT_EQ(r->height, 2.0f);
  expect_v3(r->shape_center, 9.0f, 0.0f, -1.0f);
  expect_v3(sobj(5)->pos, 0.0f, 1.0f, 2.0f);
  expect_v3(sobj(5)->ang, 3.0f, 4.0f, 5.0f);
  RVVECTOR c;
  EXPECT_EQ(get_first_shape_center_for_obstacle_id(7 + 0x100, &c), 1);
  // The command writes the centre to pad vector 3 and stores 0, found or not.
  g_bgnd_scratch_pad_vectors[3] = {};
  EXPECT_EQ(run(1279, {7 + 0x100, 3}), 0u);
  expect_v3(g_bgnd_scratch_pad_vectors[3], c.x, c.y, c.z);
  EXPECT_EQ(run(1279, {0x7777, 3}), 0u);
  destroy_list(&g_game_info.bgnd.bgnd_item_list);
  forget_danger_zones();
  terminate_bgnd_collisions();
}

}  // namespace
