// family_test.cpp -- the adventure family of script commands (324 to 671) once the whole program
// has installed its bindings: every number walked against the family's table (its name in the
// command table, bound, and for rows read by kind their kinds and result), the reading of text,
// byte and reference words, the result register, and a script assembled from text that calls one
// command of each group against recording fakes of the operations.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "adventure/cmds/cmds.h"
#include "adventure/mission/mission.h"
#include "adventure/npc/npc.h"
#include "adventure/tarvel/tarvel.h"
#include "adventure/trig/trig.h"
#include "adventure/world/world.h"
#include "finishers/moves/moves.h"
#include "finishers/nis/nis.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "kernel/scriptdef/script_command_names.h"
#include "tests/adventure/cmds/adventure_table.h"
#include "tests/installed_family.h"

// ---- Recording fakes of the operations (linked in place of the real ones) ----------------------

RECORDING_FAKE(_Z18set_tile_grid_sizeii, set_tile_grid_size, (s32 columns, s32 rows),
               (columns, rows))
RECORDING_FAKE(_Z18add_object_to_tileiiiffff, add_object_to_tile,
               (s32 tile, s32 id, s32 uid, f32 x, f32 y, f32 z, f32 angle),
               (tile, id, uid, x, y, z, angle))
RECORDING_FAKE(_Z13pui_set_colorPKvhhhh, pui_set_color, (const void* row, u8 r, u8 g, u8 b, u8 a),
               (row, r, g, b, a))
RECORDING_FAKE(_Z18drone_set_positionifff, drone_set_position, (s32 role, f32 x, f32 y, f32 z),
               (role, x, y, z))
RECORDING_FAKE(_Z16npc_blend_to_aniiiff, npc_blend_to_ani,
               (s32 anim, s32 mode, f32 blend, f32 speed), (anim, mode, blend, speed))
RECORDING_FAKE(_Z22get_tarv_profile_valueii, get_tarv_profile_value, (s32 kind, s32 index),
               (kind, index))
RECORDING_FAKE(_Z32is_character_unlocked_in_profileii, is_character_unlocked_in_profile,
               (s32 character, s32 alternate), (character, alternate))

RECORDING_FAKE(_Z21start_tarvel_interiorP20interior_descriptionjjjjji, start_tarvel_interior,
               (interior_description * description, u32 second_room_objects, u32 pickups, u32 npcs,
                u32 wall_textures, u32 floor_textures, s32 door_bits),
               (description, second_room_objects, pickups, npcs, wall_textures, floor_textures,
                door_bits))
RECORDING_FAKE(_Z26hero_turn_to_face_positionPKf, hero_turn_to_face_position, (const f32* position),
               (position))

// The finishers' group of the family.
RECORDING_FAKE(_Z16yif_flash_screeniff, yif_flash_screen, (s32 flashes, f32 off, f32 on),
               (flashes, off, on))
RECORDING_FAKE(_Z19obj_scale_over_timeP5rvobjPK8RVVECTORf, obj_scale_over_time,
               (rvobj * obj, const RVVECTOR* target, f32 ticks), (obj, target, ticks))
RECORDING_FAKE(_Z26show_odrevan_unlock_screeni, show_odrevan_unlock_screen, (s32 index), (index))

// The credits line keeps its texts apart, to be compared as texts: its call records the style.
std::vector<std::pair<const char*, const char*>> recorded_texts;
extern "C" void __wrap__Z16credits_add_textPKcS0_i(const char* first, const char* second,
                                                   s32 style) {
  recorded_texts.emplace_back(first, second);
  recorded_calls.push_back({"credits_add_text", {u32(style)}});
}

namespace {

class AdventureFamily : public InstalledFamily {
 protected:
  void SetUp() override {
    InstalledFamily::SetUp();
    recorded_texts.clear();
  }
};

TEST_F(AdventureFamily, EveryNumberIsListedOnceAndBoundUnderItsName) {
  u32 want = 324;
  for (const adventure_command& c : kAdventureCommands) {
    EXPECT_EQ(c.n, want++) << c.name;
    EXPECT_STREQ(script_command_names[c.n - 1], c.format_name ? c.format_name : c.name) << c.n;
    EXPECT_TRUE(script_command_is_bound(c.n)) << c.n << " " << c.name;
  }
  EXPECT_EQ(want, 672u);
}

// Every number's row, whichever family bound it, states the kinds of its words and of its result
// as the family's table lists them; debug builds hold the statements of a written-out row to the
// kinds its row states (script_reading).
TEST_F(AdventureFamily, EveryRowStatesTheListedKindsAndResult) {
  for (const adventure_command& c : kAdventureCommands) {
    const script_binding* b = script_command_row(c.n);
    ASSERT_TRUE(b) << c.n << " " << c.name;
    EXPECT_STREQ(b->name, c.format_name ? c.format_name : c.name) << c.n;
    // No other family bound the number after this one.
    EXPECT_EQ(script_callable_function_table[c.n - 1].raw,
              addr_to_word(reinterpret_cast<const void*>(b->fn)))
        << c.name;
    ASSERT_TRUE(b->kinds) << c.n << " " << c.name << " states no kinds";
    EXPECT_STREQ(b->kinds, c.kinds) << c.n << " " << c.name;
    EXPECT_EQ(b->result, c.result) << c.n << " " << c.name;
  }
}

TEST_F(AdventureFamily, TheFirstAndLastNumbersCallTheirOperations) {
  EXPECT_EQ(run(" _set_tile_grid_size 3, 4"), MARK);
  EXPECT_EQ(run(" _is_character_unlocked_in_profile 7, 1"), u32(CANNED_INT));
  const std::vector<recorded_call> want = {{"set_tile_grid_size", {3, 4}},
                                           {"is_character_unlocked_in_profile", {7, 1}}};
  EXPECT_EQ(recorded_calls, want);
  // By number, as a compiled script stores them.
  EXPECT_STREQ(script_command_names[324 - 1], "_set_tile_grid_size");
  EXPECT_STREQ(script_command_names[671 - 1], "_is_character_unlocked_in_profile");
}

TEST_F(AdventureFamily, TextWordsAreNullThePoolOrALoadedText) {
  static const char outside[] = "not a script's";
  cmo* s = load(" _credits_add_text \"first\", 0, 1\n _credits_add_text 1, " + w(outside) + ", 2");
  ASSERT_TRUE(s);
  cmdscript_call(s, 1);
  // 0 is no text, offset 1 the pool's first character, and an address outside every loaded
  // script no text.
  ASSERT_EQ(recorded_texts.size(), 2u);
  EXPECT_STREQ(recorded_texts[0].first, "first");
  EXPECT_EQ(recorded_texts[0].second, nullptr);
  EXPECT_EQ(recorded_texts[1].first, s->string_pool.get());
  EXPECT_EQ(recorded_texts[1].second, nullptr);
}

TEST_F(AdventureFamily, ColourWordsPassTheirLowEightBits) {
  static u32 row[10];
  run(" _pui_set_color " + w(row) + ", 511, 256, 128, 255");
  const std::vector<recorded_call> want = {
      {"pui_set_color", {addr_to_word(row), 255, 0, 128, 255}}};
  EXPECT_EQ(recorded_calls, want);
}

TEST_F(AdventureFamily, AResultOverwritesRegisterZeroAndNoResultLeavesIt) {
  EXPECT_EQ(run(" _get_tarv_profile_value 2, 3"), u32(CANNED_INT));  // result ignored by the script
  EXPECT_EQ(run(" _set_tile_grid_size 1, 1"), MARK);
  EXPECT_EQ(run(" _stop_time_passing"), MARK);
}

// Words that are no address in console memory: the command does nothing, and one with a result
// answers 0 (the sanitizers would catch a use).
TEST_F(AdventureFamily, AReferenceOutsideConsoleMemoryDoesNothing) {
  static tarvel_pdata_t record;
  record = {};
  record.game_mode_top = -1;
  tarvel_pdata = &record;
  for (const char* word : {"16", "4096", "3758096384"}) {
    const std::string wd = word;
    EXPECT_EQ(run(" _add_days_to_time " + wd + ", 1"), MARK) << word;
    EXPECT_EQ(run(" _set_current_time " + wd), MARK) << word;
    EXPECT_EQ(run(" _player_has_item " + wd), 0u) << word;
    EXPECT_EQ(run(" _attach_pfx_to_object " + wd + ", \"fx\", 0"), MARK) << word;
    // The finisher modules' rows of the family check their references alike.
    EXPECT_EQ(run(" _yif_face_obj " + wd + ", 0"), MARK) << word;
    EXPECT_EQ(run(" _yif_spawn_point_light_at_world_pos " + wd + ", 0"), 0u) << word;
  }
  static tarvel_time t;
  t = {1, 0, 0, 3, 8, 0};
  // Inside console memory but off its alignment: refused as well.
  run(" _add_days_to_time " + std::to_string(addr_to_word(&t) + 1) + ", 2");
  EXPECT_EQ(t.day, 0);
  run(" _add_days_to_time " + w(&t) + ", 2");
  EXPECT_EQ(t.day, 2);
  tarvel_pdata = nullptr;
}

// The interior keeps its five tables and the hero turns toward a point the script holds: a word
// outside console memory or off its alignment in any of them starts nothing.
TEST_F(AdventureFamily, TheInteriorsTablesAndTheHerosPointAreCheckedReferences) {
  static interior_description desc;
  alignas(8) static u32 table[8];
  static f32 point[3];
  const std::string good = w(table);
  const std::string odd = std::to_string(addr_to_word(table) + 2);
  for (const std::string& bad : {std::string("16"), std::string("3758096384"), odd}) {
    for (int k = 1; k <= 6; ++k) {
      std::string args = k == 1 ? bad : w(&desc);
      for (int j = 2; j <= 6; ++j) args += ", " + (j == k ? bad : good);
      EXPECT_EQ(run(" _start_tarvel_interior " + args + ", 3"), MARK) << k << " " << bad;
    }
    run(" _hero_turn_to_face_position " + bad);
  }
  EXPECT_TRUE(recorded_calls.empty());
  run(" _start_tarvel_interior " + w(&desc) + ", " + good + ", 0, " + good + ", " + good +
      ", 0, 3");
  run(" _hero_turn_to_face_position " + w(point));
  const u32 t = addr_to_word(table);
  const std::vector<recorded_call> want = {
      {"start_tarvel_interior", {addr_to_word(&desc), t, 0, t, t, 0, 3}},
      {"hero_turn_to_face_position", {addr_to_word(point)}},
  };
  EXPECT_EQ(recorded_calls, want);
}

// One script, one command of each group: the words reach the operations in their kinds.
TEST_F(AdventureFamily, AnAssembledScriptReachesOneOperationOfEachGroup) {
  static u32 row[10];
  cmo* s = load(
      " _add_object_to_tile 2, 17, 900, 1.5, -2.0, 3.25, 0.5\n"
      " _credits_add_text \"Lead\", \"A. Person\", 3\n"
      " _pui_set_color " +
      w(row) +
      ", 1, 2, 3, 4\n"
      " _drone_set_position 1, 4.0, 0.0, -8.5\n"
      " _npc_blend_to_ani 12, 1, 0.25, 1.0\n");
  ASSERT_TRUE(s);
  EXPECT_EQ(cmdscript_call(s, 1), MARK);
  const std::vector<recorded_call> want = {
      {"add_object_to_tile", {2, 17, 900, f2w(1.5f), f2w(-2.0f), f2w(3.25f), f2w(0.5f)}},
      {"credits_add_text", {3}},
      {"pui_set_color", {addr_to_word(row), 1, 2, 3, 4}},
      {"drone_set_position", {1, f2w(4.0f), f2w(0.0f), f2w(-8.5f)}},
      {"npc_blend_to_ani", {12, 1, f2w(0.25f), f2w(1.0f)}},
  };
  EXPECT_EQ(recorded_calls, want);
  ASSERT_EQ(recorded_texts.size(), 1u);
  ASSERT_TRUE(recorded_texts[0].first && recorded_texts[0].second);
  EXPECT_STREQ(recorded_texts[0].first, "Lead");
  EXPECT_STREQ(recorded_texts[0].second, "A. Person");
}

// The finishers' rows of the family, from an assembled script: words in their kinds, the object
// and the target vector passed as the addresses the script holds (the vector recorded by value).
TEST_F(AdventureFamily, AnAssembledScriptReachesTheFinishersOperations) {
  static rvobj obj;
  static RVVECTOR target;
  target.x = 1.5f;
  target.y = -2.0f;
  target.z = 0.25f;
  cmo* s = load(" _yif_flash_screen 3, 2.5, 4.0\n _obj_scale_over_time " + w(&obj) + ", " +
                w(&target) + ", 12.5\n _show_odrevan_unlock_screen 7\n");
  ASSERT_TRUE(s);
  EXPECT_EQ(cmdscript_call(s, 1), MARK);
  const std::vector<recorded_call> want = {
      {"yif_flash_screen", {3, f2w(2.5f), f2w(4.0f)}},
      {"obj_scale_over_time", {addr_to_word(&obj), f2w(1.5f), f2w(-2.0f), f2w(0.25f), f2w(12.5f)}},
      {"show_odrevan_unlock_screen", {7}},
  };
  EXPECT_EQ(recorded_calls, want);
}

}  // namespace
