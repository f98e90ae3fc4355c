// bgnd_test.cpp -- the arena table's locks and cycle, and arenas loaded from assembled arena
// scripts in a test bundle beside the sample disc (their art the sample arena's): refusals by mode
// and row flag, the slots, what the load makes and in which order, the rows checked before they
// are read in place, the hooks, the arena-supplied styles and the forgetting.

#include "arenas/bgnd/bgnd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "arenas/debris/debris.h"
#include "fight/collision/collision.h"
#include "fight/fighter/fighter.h"
#include "kernel/script/rv_cmdscript.h"
#include "saves/card/memcard.h"
#include "scene/art/art.h"
#include "scene/display/display.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/shadow/shadow.h"
#include "tests/game_started.h"
#include "tests/test_disc.h"
#include "tools/rvbasm.h"

namespace fs = std::filesystem;

// ---- The effect banks the load asks for, seen at the call (load_effect_bank wrapped)

struct bank_call {
  // The name exactly as the load passed it, copied because the caller's string need not outlive
  // the call.
  std::string name;
  // Null when no interpreter was active at the call. It is compared with bgnd_script to show that
  // the arena's own script was the one running.
  cmo* script;
  // A copy, not a pointer: the load context is gone once load_background returns, which the load
  // test checks, so it has to be taken during the call.
  load_context context;
  u32 routines_run;  // trace entries when the bank was asked for
};
// Filled by the wrapper below and emptied by fresh_mode, so a test sees just the calls made since
// its last mode jump.
std::vector<bank_call> bank_calls;
// There is room for fifteen marks after the count. The script routine that appends them checks no
// limit, so a test that runs more routines needs a larger array.
alignas(8) u32 trace[16];  // the routines' marks: the count, then the marks in order

// The name is the mangled form of load_effect_bank(const char*) behind the linker's wrap prefix.
// Changing that function's signature changes the mangled name, and the calls would then no longer
// arrive here. The real loader is never called from this body, so the bank names need no matching
// members in the test bundle.
extern "C" u32 __wrap__Z16load_effect_bankPKc(const char* name) {
  const load_context* context =
      active_cmdscript ? cmdscript_load_context(active_cmdscript->script) : nullptr;
  // trace[0] is the number of marks at this moment, so 0 shows that no arena routine had run
  // before the bank was asked for.
  bank_calls.push_back({name, active_cmdscript ? active_cmdscript->script.get() : nullptr,
                        context ? *context : load_context{}, trace[0]});
  return 0;
}

namespace {

// ---- The fixture scripts ------------------------------------------------------------------

// A row of `words` cells set by byte offset, each a plain word 0 unless set.
struct row_text {
  // Parallel vectors with one entry per 4-byte cell. Whoever shortens a row must pop both, or
  // header() and row() would disagree on the width.
  std::vector<std::string> types, cells;
  explicit row_text(u32 words) : types(words, "word"), cells(words, "0") {}
  // The offset must be a multiple of 4 inside the row, as nothing checks it: 0x1C sets cell 7,
  // while 0x1E would set cell 7 as well. Type and value are assembler text, so a string value
  // carries its own quotes.
  row_text& set(size_t offset, const std::string& type, const std::string& value) {
    types[offset / 4] = type;
    cells[offset / 4] = value;
    return *this;
  }
  // The types in the header shape every row of the table, so rows added under one header must come
  // from a row_text with the same column types and width.
  std::string header(const std::string& name) const {
    std::string s = "table " + name;
    for (const std::string& t : types) s += " " + t;
    return s + "\n";
  }
  std::string row() const {
    std::string s = "  row ";
    for (size_t i = 0; i < cells.size(); ++i) s += (i ? ", " : "") + cells[i];
    return s + "\n";
  }
};

// 2.5 is exact in binary and std::to_string writes it as 2.500000, so the tests can compare the
// loaded ground height with plain equality.
constexpr f32 LEVEL_1_GROUND = 2.5f;
// These must stay equal to the numbers the routines in ROUTINES pass to mark; the script text
// spells them as literals and nothing ties the two together.
constexpr u32 MARK_LOAD = 1, MARK_AFTER_LOAD = 2, MARK_CAMERA_SETUP = 3, MARK_CAMERA_ENDED = 4,
              MARK_ENTRY = 5;

// The smallest data row the tests need, with every cell not named here left as a plain 0. The
// values are picked to show conversions and to differ where possible, so a field read from a wrong
// offset fails a check in the load test.
row_text data_row() {
  row_text r(BGND_DATA_ROW_WORDS);
  r.set(0x00, "string", "\"arena_art.sec\"").set(0x04, "float", "0.5").set(0x08, "float", "300.0");
  // Multiples of 51, so that dividing by 255 gives round results: 51 becomes 0.2, 102 becomes 0.4
  // and 153 becomes 0.6.
  const char* fog[] = {"51", "102", "153", "255"};
  // The fractions tell truncation from rounding: 10.9 must come out as 10 and 30.99 as 30.
  const char* clear[] = {"10.9", "20.5", "30.99", "255"};
  // Two runs of four floats: the fog colour fills 0x0C to 0x18 and the clear colour 0x28 to 0x34.
  for (int i = 0; i < 4; ++i) {
    r.set(0x0C + 4 * i, "float", fog[i]);
    r.set(0x28 + 4 * i, "float", clear[i]);
  }
  return r.set(0x1C, "float", "0.5")
      .set(0x20, "float", "20.0")
      .set(0x24, "int", "1")
      .set(0x64, "int", "fn:on_load")
      .set(0x68, "string", "\"arena_coll\"")
      .set(0x70, "int", "1")
      .set(0x8C, "string", "\"SKY\"")
      .set(0x9C, "table", "tab:banks")
      .set(0xA0, "int", "fn:cam_setup")
      .set(0xA4, "int", "fn:cam_ended")
      .set(0xA8, "table", "tab:levels");
}

// Without lights the background cell holds 0 but keeps the type "table", so such a row still fits
// under the header made from a lit one.
row_text level_row(f32 ground, bool lights) {
  row_text r(BGND_LEVEL_ROW_WORDS);
  r.set(0x00, "float", std::to_string(ground))
      .set(0x04, "int", "fn:on_entry")
      .set(0x48, "table", lights ? "tab:lights_bgnd" : "0")
      .set(0x4C, "table", "tab:lights_spec")
      .set(0x50, "table", "tab:lights_plyr")
      .set(0x54, "float", "0.6")
      .set(0x58, "float", "0.9")
      .set(0x5C, "float", "0.45")
      .set(0x64, "int", "fn:after_load");
  // Fifteen cells, 0x0C through 0x44, need the float type even though they are zero, since the
  // column types are part of what the load checks. The loop stops before 0x48, where the light
  // tables start.
  for (size_t at = 0x0C; at < 0x48; at += 4) r.set(at, "float", "0.0");
  return r;
}

// Fifteen columns, so each light row below needs fifteen cells. The leading space separates the
// first type from the table name that light_table puts in front.
const char* LIGHT_COLUMNS =
    " int word int float float float float float float float float float float float float\n";
// mark reads the count from the first word of trace, stores its argument at trace + count * 4 + 4,
// and only then raises the count. With one mark present the next goes to byte 8, which is
// trace[2], and the count becomes 2. The row of 0 in banks is not asked for as a bank: the load
// test sees two calls for the three rows.
const char* ROUTINES = R"(
import trace
table banks string
  row "fx_one.rvb"
  row "fx_two.rvb"
  row 0
end
function mark
  ldtab r1, trace
  ld r5, 0
  ldcol r4, r1, r5, 0, 4, 4
  mov r6, r4
  ld r7, 4
  mul r6, r7
  add r6, r1
  add r6, r7
  ldv r8, v3
  stm r6, r8, 4
  ld r7, 1
  add r4, r7
  stm r1, r4, 4
end
function on_load
  call mark, 1
end
function after_load
  call mark, 2
end
function cam_setup
  call mark, 3
end
function cam_ended
  call mark, 4
end
function on_entry
  call mark, 5
end
)";

std::string light_table(const std::string& name, const std::string& rows) {
  return "table " + name + LIGHT_COLUMNS + rows + "end\n";
}
const std::string AMBIENT = "  row 1, 0, 0, 0.4, 0.4, 0.4, 1.0, 0, 0, 0, 0, 0, 0, 0, 0\n";
const std::string DIRECTIONAL = "  row 3, 0, 1, 0.7, 0.7, 0.6, 1.0, 0.9, 0.45, 0, 0, 0, 0, 0, 0\n";

// The arena script: its data row, three level rows (two usable), its light tables and routines.
// `edit` changes the data row or the first level row before the text is made.
struct arena_text {
  // Starting from a complete arena means a variant changes one thing, and a refusal can be traced
  // to that change.
  row_text data = data_row();
  row_text level = level_row(0.0f, true);
  std::string lights_bgnd = light_table("lights_bgnd", AMBIENT + DIRECTIONAL);
  // When false the levels table is left out of the text. The data row must then also have its 0xA8
  // cell set to 0, or it would name a table that does not exist.
  bool levels = true;
  // The levels header is taken from the editable first row while the other two rows are made anew,
  // so changing the width of `level` leaves those two at full width. make_arena_disc has to deal
  // with that for the short level row.
  std::string text() const {
    std::string s = "main arena\n" + data.header("arena") + data.row() + "end\n";
    if (levels)
      s += level.header("levels") + level.row() + level_row(LEVEL_1_GROUND, true).row() +
           level_row(0.0f, false).row() + "end\n";
    s += lights_bgnd + light_table("lights_spec", DIRECTIONAL) +
         light_table("lights_plyr", AMBIENT + DIRECTIONAL);
    return s + ROUTINES;
  }
};

// A failed assembly is reported with the assembler's messages, but the function still returns
// whatever image there is, because a fatal assertion cannot be used in a function that returns a
// value.
std::vector<u8> assemble(const std::string& text, const char* name) {
  std::vector<u8> image;
  std::string errors;
  EXPECT_TRUE(rvbasm_assemble(text, name, &image, &errors)) << errors;
  return image;
}

// Shared at namespace scope because make_arena_disc fills it and use_script later points the arena
// rows at its table.
test_bundle arena_bundle;

// Builds the disc the fixture runs on: the linked sample disc plus one bundle that holds an intact
// arena, its variants, the art and the styles. A new variant needs both an edit here and a member
// in the list below, since tests choose it by its member name.
fs::path make_arena_disc() {
  const fs::path root = make_linked_sample_disc(DF_SAMPLE_DISC, "df_arenas");
  const auto script = [](const char* name, const arena_text& text) {
    return BundleMember{name, BUNDLE_KIND_SCRIPT, assemble(text.text(), name)};
  };
  arena_text whole, stop, stop_alone, no_levels, dark, short_data, short_level, int_name, tracking,
      four_lights;
  // A value of 1 at 0x88 is the stop bit; the rest of this arena is intact, so the load gives up
  // because of the bit alone.
  stop.data.set(0x88, "int", "1");
  // The same bit without any level rows. It loads with answer 1 like stop.rvb, whereas no_levels
  // is refused with 0, which shows that the stop bit is honoured before levels are demanded.
  stop_alone.data.set(0x88, "int", "1").set(0xA8, "table", "0");
  stop_alone.levels = false;
  no_levels.data.set(0xA8, "table", "0");
  no_levels.levels = false;
  dark.level.set(0x48, "table", "0");
  // One cell less than BGND_DATA_ROW_WORDS, taken from types and cells together so that the text
  // still assembles and only the load can object.
  short_data.data.types.pop_back();
  short_data.data.cells.pop_back();
  short_level.level.types.pop_back();
  short_level.level.cells.pop_back();
  // The art name's cell becomes an integer, which must be refused by its column type before
  // anything takes it for a string pointer.
  int_name.data.set(0x00, "int", "64");
  // The second cell of the light row is nonzero here, while the usable rows keep it at 0.
  tracking.lights_bgnd =
      light_table("lights_bgnd", "  row 1, 0x1234, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0\n");
  four_lights.lights_bgnd =
      light_table("lights_bgnd", AMBIENT + DIRECTIONAL + DIRECTIONAL + AMBIENT);
  // short_level's other level rows stay whole, so its table has no shape of one width: it is
  // assembled from a text whose level rows all lose their last cell.
  std::string short_level_text = short_level.text();
  // The two full-width rows are erased from the text, so the table keeps only its short first row.
  // Each search must find its row exactly as row() writes it, because std::string::replace throws
  // when the position is npos.
  short_level_text.replace(short_level_text.find(level_row(LEVEL_1_GROUND, true).row()),
                           level_row(LEVEL_1_GROUND, true).row().size(), "");
  short_level_text.replace(short_level_text.find(level_row(0.0f, false).row()),
                           level_row(0.0f, false).row().size(), "");
  // Script members are stored as assembled images under the names that use_script and
  // load_bgnd_style ask for. The style and animation members come from the sample build unchanged,
  // and nostyle.rvb is a valid script that merely has no style table.
  arena_bundle.make(
      root / "art", "arena_test.ssf",
      {script("whole.rvb", whole), script("stop.rvb", stop), script("stopalone.rvb", stop_alone),
       script("nolevels.rvb", no_levels), script("dark.rvb", dark),
       script("shortdata.rvb", short_data),
       BundleMember{"shortlevel.rvb", BUNDLE_KIND_SCRIPT, assemble(short_level_text, "sl.rvs")},
       script("intname.rvb", int_name), script("tracking.rvb", tracking),
       script("fourlights.rvb", four_lights),
       BundleMember{"arena_art.sec", BUNDLE_KIND_ART,
                    renamed_art(read_test_file(fs::path(DF_SAMPLE_BUILD) / "arena_sample.sec"),
                                {"BACKGROUND", "SKY"})},
       // An arena-supplied style: the sample fighters' style and its animations.
       BundleMember{"arena_style.rvb", BUNDLE_KIND_SCRIPT,
                    read_test_file(fs::path(DF_SAMPLE_BUILD) / "style_basic.rvb")},
       BundleMember{"style_anims.sec", BUNDLE_KIND_ANIM,
                    read_test_file(fs::path(DF_SAMPLE_BUILD) / "style_anims.sec")},
       BundleMember{"nostyle.rvb", BUNDLE_KIND_SCRIPT,
                    assemble("table t int\n  row 1\nend\n", "nostyle.rvs")}});
  return root;
}

// Each test starts in a fresh fight mode with nothing unlocked and every arena row pointing at
// whole.rvb. A test that needs another script calls fresh_mode, then use_script, then
// load_background, and reads the result from g_game_info.bgnd, bank_calls and marks().
class Arenas : public GameOnTestDisc<make_arena_disc> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_);
    // The table is global and use_script overwrites every row of it, so the original rows are kept
    // for TearDown.
    saved_table_.assign(global_background_data, global_background_data + BGND_ROW_COUNT);
    saved_gp_ = gp_data;
    // With empty unlock masks, the lock and cycle tests see only the rows that are open by default
    // until they set bits themselves.
    gp_data = {};
    fresh_mode();
    use_script("whole.rvb");
  }
  void TearDown() override {
    // The jump comes before the table is restored, so the arena is taken down while its row still
    // describes it.
    gamelogic_jump(JUMP_FIGHT, p_idle);  // the arena goes with the mode
    std::copy(saved_table_.begin(), saved_table_.end(), global_background_data);
    gp_data = saved_gp_;
  }

  // The jump comes first because it tears down the previous arena; the records are cleared
  // afterwards, so nothing from that teardown counts for the next load. The trace table must be
  // registered before a load, since the arena scripts import it.
  static void fresh_mode() {
    gamelogic_jump(JUMP_FIGHT, p_idle);
    bank_calls.clear();
    std::memset(trace, 0, sizeof trace);
    ASSERT_TRUE(register_c_table("trace", trace));
  }
  // Every row loads `script` from the test bundle, keeping its flags.
  static void use_script(const char* script) {
    // Only the bundle and script are replaced. The flags must survive, because they decide which
    // modes accept a row. The script pointer is stored without a copy, so callers pass string
    // literals.
    for (bgnd_table_row& row : global_background_data) {
      row.bundle = arena_bundle.table;
      row.script = script;
    }
  }
  // The two pointers select the vector's range constructor: it copies trace[0] marks starting at
  // trace[1], not a list of two values.
  static std::vector<u32> marks() { return {trace + 1, trace + 1 + trace[0]}; }
  static bgnd_info_struct& b() { return g_game_info.bgnd; }
  static bool on_list(rvhdr* object, rvlist* list) { return find_in_rvlist(object, list); }

  std::vector<bgnd_table_row> saved_table_;
  gp_data_t saved_gp_;
  service_guard services_;
};

// ---- Locks and the cycle ------------------------------------------------------------------------

TEST_F(Arenas, LocksFollowTheModesMaskAndRowsOutsideAreLocked) {
  struct lock_case {
    s32 mode, row;
    u64 arenas, puzzle_arenas;
    s32 locked;
  };
  // The masks hold one bit per row, so row 35 needs a 64-bit shift. Rows -1 and 36 stay locked
  // even with every bit set, row 0 is open in versus with no bits, and puzzle mode heeds only its
  // own mask: row 4 stays locked when its bit is set in `arenas` alone.
  const lock_case cases[] = {
      {MODE_OF_PLAY_VERSUS, -1, 0, 0, 1},        {MODE_OF_PLAY_VERSUS, 36, ~0ull, 0, 1},
      {MODE_OF_PLAY_VERSUS, 4, 0, 0, 1},         {MODE_OF_PLAY_VERSUS, 0, 0, 0, 0},
      {MODE_OF_PLAY_VERSUS, 35, 0, 0, 1},        {MODE_OF_PLAY_VERSUS, 35, 1ull << 35, 0, 0},
      {MODE_OF_PLAY_VERSUS, 4, 1ull << 4, 0, 0}, {MODE_OF_PLAY_PUZZLE, 2, 0, 0, 1},
      {MODE_OF_PLAY_PUZZLE, 8, 0, 0, 0},         {MODE_OF_PLAY_PUZZLE, 4, 1ull << 4, 0, 1},
      {MODE_OF_PLAY_PUZZLE, 4, 0, 1ull << 4, 0},
  };
  for (const lock_case& c : cases) {
    set_mode_of_play(c.mode);
    gp_data.arenas = c.arenas;
    gp_data.puzzle_arenas = c.puzzle_arenas;
    EXPECT_EQ(is_bgnd_locked(c.row), c.locked) << "mode " << c.mode << " row " << c.row;
  }
}

TEST_F(Arenas, TheCycleSkipsLockedRowsAndWraps) {
  set_mode_of_play(MODE_OF_PLAY_VERSUS);
  b().bgnd_cycle_pos = 0;
  std::vector<s32> rows;
  // Twelve calls for eleven open rows, so the last result shows the wrap back to row 0.
  for (int i = 0; i < 12; ++i) rows.push_back(get_next_bgnd());
  EXPECT_EQ(rows, (std::vector<s32>{0, 19, 18, 6, 14, 8, 20, 17, 21, 2, 13, 0}));
  // An unlocked row takes its place; a position the cycle lacks starts it again.
  gp_data.arenas = 1ull << 15;
  // Position 2 is row 18. Row 15 comes right after it in the cycle but was skipped in the first
  // run, which went from 18 to 6; with bit 15 set it now appears.
  b().bgnd_cycle_pos = 2;
  EXPECT_EQ(get_next_bgnd(), 18);
  EXPECT_EQ(get_next_bgnd(), 15);
  b().bgnd_cycle_pos = 40;
  EXPECT_EQ(get_next_bgnd(), 0);
  // Row 0 was taken from position 0, so the stored position already points at the next entry.
  EXPECT_EQ(b().bgnd_cycle_pos, 1);
}

// ---- Loading -----------------------------------------------------------------------------------

TEST_F(Arenas, TheModeAndTheRowsFlagsChooseTheSlotOrRefuse) {
  // The obstacles come from the collision item in slot 0x2001E, or 0x8003D in a capture fight:
  // none in the vault and the board game, which make none, nor in the ladder screen's slot.
  struct slot_case {
    s32 mode, scheme, row;
    s32 loaded;
    sec_slot_handle slot;
    bool obstacles;
  };
  // The puzzle, board game fight and vault modes each appear with a row they refuse and one they
  // accept. Scheme and mode are set together, as the load needs the memory layout that provides
  // the slot.
  const slot_case cases[] = {
      {MODE_OF_PLAY_PUZZLE, SMM_FIGHTING, 0, 0, 0, false},
      {MODE_OF_PLAY_PUZZLE, SMM_FIGHTING, 23, 1, BGND_ART_SLOT, true},
      {MODE_OF_PLAY_BOARD_GAME_FIGHT, SMM_RV_CHESS_FIGHT, 0, 0, 0, false},
      {MODE_OF_PLAY_BOARD_GAME_FIGHT, SMM_RV_CHESS_FIGHT, 1, 1, BGND_ART_SLOT_BOARD_GAME, true},
      {MODE_OF_PLAY_BOARD_GAME, SMM_RV_CHESS_FIGHT, 16, 1, BGND_ART_SLOT_BOARD_GAME, false},
      {MODE_OF_PLAY_VAULT, SMM_OSSARY, 0, 0, 0, false},
      {MODE_OF_PLAY_VAULT, SMM_OSSARY, 24, 1, BGND_ART_SLOT_VAULT, false},
      {MODE_OF_PLAY_VERSUS, SMM_LADDER, 22, 1, BGND_ART_SLOT_LADDER, false},
      {MODE_OF_PLAY_VERSUS, SMM_FIGHTING, 5, 1, BGND_ART_SLOT, true},
  };
  for (const slot_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " row " << c.row);
    fresh_mode();
    set_mode_of_play(c.mode);
    set_section_memory_scheme(c.scheme);
    EXPECT_EQ(load_background(c.row), c.loaded);
    EXPECT_EQ(b().bgnd_loaded, u32(c.loaded));
    // A row the mode refuses loads nothing; past the puzzle's refusal the script and its rows
    // are set.
    EXPECT_EQ(b().bgnd_script.get() != nullptr, c.mode != MODE_OF_PLAY_PUZZLE || c.loaded);
    if (!c.loaded) {
      EXPECT_EQ(b().bgnd_obj.get(), nullptr);
      EXPECT_TRUE(marks().empty());
      continue;
    }
    // Finding the model by name in the expected slot proves where the art went; the return value
    // alone would not tell the slots apart.
    EXPECT_NE(get_artid_of_named_item_in_slot(c.slot, BGND_MODEL_NAME), 0u);
    EXPECT_EQ(b().bgnd_row, c.row);
    EXPECT_EQ(constrain_info.obstacles.get() != nullptr, c.obstacles);
  }
}

TEST_F(Arenas, TheLoadMakesTheArenaInItsOrder) {
  set_mode_of_play(MODE_OF_PLAY_VERSUS);
  ASSERT_EQ(load_background(3), 1);
  rvobj* bg = b().bgnd_obj.get();
  rvobj* sky = b().sky_obj.get();
  ASSERT_NE(bg, nullptr);
  ASSERT_NE(sky, nullptr);
  EXPECT_EQ(retrieve_bgnd_obj(), bg);
  EXPECT_EQ(bg->id, BGND_OBJECT_ID);
  EXPECT_EQ(sky->id, BGND_SKY_OBJECT_ID);
  // Compare the arena without background lights, which gets 0x1000: having them adds the bits
  // 0x0009.
  EXPECT_EQ(bg->light_flags, 0x1009u);
  EXPECT_TRUE(on_list(as_rvhdr(bg), &fgnd_rvobj_list));
  // The sky and every light of the three lists die with the background object.
  EXPECT_TRUE(on_list(as_rvhdr(sky), &bg->further_list));
  // The loop checks ownership light by light but only the total over the three lists, not how many
  // lights each one holds.
  s32 lights = 0;
  for (rvlist* list : {&weapon_trail_light_list, &bgnd_light_list, &plyr_light_list})
    for (rvptr* n = first_rvptr(list); n; n = next_rvptr(n)) {
      EXPECT_TRUE(on_list(n->target.get(), &bg->further_list));
      ++lights;
    }
  EXPECT_EQ(lights, 1 + 2 + 2);  // the weapon trails' hot ambient, two background, two fighter
  // Clear colour truncated, fog by 255, clip planes, shadows, the floor, the obstacles.
  EXPECT_EQ(background_color.red, 10);
  EXPECT_EQ(background_color.green, 20);
  EXPECT_EQ(background_color.blue, 30);
  EXPECT_FLOAT_EQ(fog_color_real.red, 0.2f);
  EXPECT_FLOAT_EQ(fog_color_real.green, 0.4f);
  EXPECT_FLOAT_EQ(fog_color_real.blue, 0.6f);
  EXPECT_EQ(fog_on, 1);
  EXPECT_FLOAT_EQ(fog_distance, 20.0f);
  ASSERT_NE(Camera, nullptr);
  EXPECT_FLOAT_EQ(RwCameraGetNearClipPlane(Camera), 0.5f);
  EXPECT_FLOAT_EQ(RwCameraGetFarClipPlane(Camera), 300.0f);
  // The 0.6 set at 0x54 of the first level row.
  EXPECT_FLOAT_EQ(ShadowStrength, 0.6f);
  EXPECT_EQ(b().ground_height, 0.0f);
  EXPECT_NE(constrain_info.obstacles.get(), nullptr);
  EXPECT_EQ(get_bgnd_flags(), 1u);
  EXPECT_EQ(b().bgnd_level.get(), b().bgnd_data.get()->levels.get());
  // The banks in order under the load context, before the load routine and then the level's
  // after-load routine, each once.
  ASSERT_EQ(bank_calls.size(), 2u);
  const char* names[] = {"fx_one.rvb", "fx_two.rvb"};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(bank_calls[i].name, names[i]);
    EXPECT_EQ(bank_calls[i].script, b().bgnd_script.get());
    EXPECT_EQ(bank_calls[i].context.art_slot, BGND_ART_SLOT);
    // The owner is the finished background object, so that object must exist before the first bank
    // is asked for.
    EXPECT_EQ(bank_calls[i].context.owner.get(), bg);
    EXPECT_EQ(bank_calls[i].context.word, 0u);
    EXPECT_EQ(bank_calls[i].routines_run, 0u);
  }
  // The context lasts only for the load. If it stayed, later loads by this script would still go
  // to the arena's slot and owner.
  EXPECT_EQ(cmdscript_load_context(b().bgnd_script.get()), nullptr);
  EXPECT_EQ(marks(), (std::vector<u32>{MARK_LOAD, MARK_AFTER_LOAD}));
}

TEST_F(Arenas, WithoutBackgroundLightsTheObjectTakesOnlyPointLights) {
  use_script("dark.rvb");
  ASSERT_EQ(load_background(0), 1);
  EXPECT_EQ(b().bgnd_obj.get()->light_flags, 0x1000u);
}

TEST_F(Arenas, TheStopBitLoadsNothingAndAnswersOne) {
  for (const char* script : {"stop.rvb", "stopalone.rvb"}) {
    SCOPED_TRACE(script);
    fresh_mode();
    use_script(script);
    // The answer 1 separates a deliberate stop from a refusal, which answers 0, so callers must
    // check bgnd_loaded to learn whether there is an arena.
    EXPECT_EQ(load_background(0), 1);
    EXPECT_EQ(b().bgnd_loaded, 0u);
    EXPECT_EQ(b().bgnd_obj.get(), nullptr);
    EXPECT_EQ(get_bgnd_flags(), 0u);
    EXPECT_TRUE(bank_calls.empty());
    EXPECT_TRUE(marks().empty());
  }
}

TEST_F(Arenas, RowsThatCannotBeReadInPlaceAreRefused) {
  // Each script fails for its own reason: no level rows, a short data or level row, a wrong column
  // type, a nonzero second light cell, four background lights, and a name the bundle lacks.
  const char* scripts[] = {"nolevels.rvb", "shortdata.rvb",  "shortlevel.rvb", "intname.rvb",
                           "tracking.rvb", "fourlights.rvb", "nosuch.rvb"};
  for (const char* script : scripts) {
    SCOPED_TRACE(script);
    fresh_mode();
    use_script(script);
    EXPECT_EQ(load_background(0), 0);
    EXPECT_EQ(b().bgnd_loaded, 0u);
    EXPECT_EQ(b().bgnd_obj.get(), nullptr);
    EXPECT_TRUE(marks().empty());
  }
  fresh_mode();
  global_background_data[7].bundle = nullptr;
  EXPECT_EQ(load_background(7), 0);
  EXPECT_EQ(load_background(-1), 0);
  EXPECT_EQ(load_background(BGND_ROW_COUNT), 0);
}

// ---- Levels --------------------------------------------------------------------------------

TEST_F(Arenas, ASwapOutsideTheUsableLevelsChangesNothing) {
  ASSERT_EQ(load_background(0), 1);
  // A height no level row uses. A swap that wrongly went through would replace it with 0 or 2.5.
  b().ground_height = 7.0f;
  const bgnd_level_row* level = b().bgnd_level.get();
  // Number 2 has a row in the table and is still outside the usable levels; 3 is past the table,
  // and the negative numbers would index in front of it.
  for (s32 n : {2, 3, -1, -40}) {
    SCOPED_TRACE(n);
    bgnd_swap_level(n);
    EXPECT_EQ(b().bgnd_level.get(), level);
    EXPECT_EQ(b().bgnd_level_num, 0u);
    EXPECT_EQ(b().ground_height, 7.0f);
    EXPECT_EQ(marks(), (std::vector<u32>{MARK_LOAD, MARK_AFTER_LOAD}));
  }
}

TEST_F(Arenas, ASwapEntersTheLevelItsGroundAndLightsInAFreshInterpreter) {
  ASSERT_EQ(load_background(0), 1);
  cmdscript* before = active_cmdscript;
  bgnd_swap_level(1);
  // The level's routines run in an interpreter of their own, and the one active before must be put
  // back, or a script that asks for a swap would not continue properly.
  EXPECT_EQ(active_cmdscript, before);
  EXPECT_EQ(b().bgnd_level_num, 1u);
  EXPECT_EQ(bgnd_get_int(1), 1);  // the level number as the arena script reads it
  EXPECT_EQ(b().bgnd_level.get(), b().bgnd_data.get()->levels.get() + 1);
  EXPECT_EQ(b().ground_height, LEVEL_1_GROUND);
  EXPECT_EQ(b().bgnd_obj.get()->light_flags, 0x1009u);
  // A swap runs the entry routine and then the after-load routine again, but not the arena's load
  // routine, so after-load code must tolerate running more than once.
  EXPECT_EQ(marks(), (std::vector<u32>{MARK_LOAD, MARK_AFTER_LOAD, MARK_ENTRY, MARK_AFTER_LOAD}));
  // A level without background lights takes them away, and the object's light flags with them.
  fresh_mode();
  use_script("dark.rvb");
  ASSERT_EQ(load_background(0), 1);
  EXPECT_EQ(b().bgnd_obj.get()->light_flags, 0x1000u);
  // Swapping to the level already in use is not skipped: the flags go from 0x1000 to 0, which also
  // shows that a swap, unlike the load, does not leave the point light bit on an unlit arena.
  bgnd_swap_level(0);
  EXPECT_EQ(b().bgnd_obj.get()->light_flags, 0u);
}

// ---- Hooks ---------------------------------------------------------------------------------

TEST_F(Arenas, TheIntroCameraHooksRunTheirRoutinesInAFreshInterpreter) {
  ASSERT_EQ(load_background(0), 1);
  // Static so that the lambda can reach it without a capture, which lets it be stored as a plain
  // service function. It is cleared because it outlives a single run of the test.
  static std::vector<f32> pauses;
  pauses.clear();
  bgnd_services.cam_set_intro_cam_pause_ticks = [](f32 ticks) { pauses.push_back(ticks); };
  cmdscript* before = active_cmdscript;
  bgnd_anim_camera_setup();
  bgnd_anim_camera_ended();
  EXPECT_EQ(active_cmdscript, before);
  EXPECT_EQ(marks(),
            (std::vector<u32>{MARK_LOAD, MARK_AFTER_LOAD, MARK_CAMERA_SETUP, MARK_CAMERA_ENDED}));
  // A single entry for both hooks together, so only one of them sets the pause, and sets it to 0.
  EXPECT_EQ(pauses, (std::vector<f32>{0.0f}));
}

TEST_F(Arenas, FinisherAndTransitionHooksHoldAndReleaseTheFight) {
  static std::vector<std::string> calls;
  calls.clear();
  bgnd_services.drone_ai_dont_think = [] { calls.push_back("dont think"); };
  bgnd_services.drone_ai_ok_to_think = [] { calls.push_back("think"); };
  bgnd_services.plyr_weapon_trail_hide = [](s32 p) {
    calls.push_back("hide " + std::to_string(p));
  };
  // The collision system's restart is seen in its world callback, which it forgets.
  set_global_collision_callback([](world_collision_event*) {});
  rvpdata_plyr* records[2] = {get_rvpdata_plyr(), get_rvpdata_plyr()};
  rvobj* objs[2] = {get_rvobj_frame(RVOBJ_ID_PLAYER_1, nullptr),
                    get_rvobj_frame(RVOBJ_ID_PLAYER_2, nullptr)};
  for (s32 n = 0; n < 2; ++n) {
    ASSERT_NE(records[n], nullptr);
    ASSERT_NE(objs[n], nullptr);
    g_game_info.players[n].pdata = records[n];
    g_game_info.players[n].obj = objs[n];
  }
  const auto frozen = [&] { return std::vector<s32>{records[0]->frozen, records[1]->frozen}; };
  const u8 arena_bits = GI0_ARENA_FINISHER | GI0_LEVEL_TRANSITION;

  // The opposite bit is set first, to show that starting a finisher replaces a transition instead
  // of leaving both set.
  g_game_info.flags[0] = GI0_LEVEL_TRANSITION;
  bgnd_level_endstrike_start(2);
  EXPECT_EQ(g_game_info.flags[0] & arena_bits, GI0_ARENA_FINISHER);
  EXPECT_TRUE(g_game_info.flags[1] & GI1_CONTROLLERS_OFF);
  EXPECT_EQ(g_game_info.endstrike_kind, 2);
  EXPECT_EQ(frozen(), (std::vector<s32>{1, 1}));
  bgnd_level_endstrike_end();
  EXPECT_EQ(g_game_info.flags[0] & arena_bits, 0);
  EXPECT_TRUE(g_game_info.flags[0] & GI0_ARENA_FINISHER_DONE);
  EXPECT_EQ(frozen(), (std::vector<s32>{0, 0}));
  // Thinking is suspended before the weapon trails are hidden and allowed again only by the end
  // hook. The trails are hidden for both fighters, and no call shows them again.
  EXPECT_EQ(calls, (std::vector<std::string>{"dont think", "hide 0", "hide 1", "think"}));
  EXPECT_EQ(global_collision_callback, nullptr);

  calls.clear();
  // Puts both fighters in the state the end of a transition has to undo: off the tightrope, off
  // the line and held by a hazard. The finisher flag set below is the leftover that the transition
  // start has to clear.
  for (s32 n = 0; n < 2; ++n) {
    objs[n]->behaviour &= u8(~RVOBJ_TIGHTROPE);
    objs[n]->extra |= RVOBJ_OFF_LINE;
    records[n]->flags |= PLYR_HELD_BY_HAZARD;
  }
  g_game_info.flags[0] = GI0_ARENA_FINISHER;
  bgnd_level_transition_start();
  EXPECT_EQ(g_game_info.flags[0] & arena_bits, GI0_LEVEL_TRANSITION);
  EXPECT_EQ(frozen(), (std::vector<s32>{1, 1}));
  bgnd_level_transition_end();
  EXPECT_EQ(g_game_info.flags[0] & arena_bits, 0);
  EXPECT_FALSE(g_game_info.flags[1] & GI1_CONTROLLERS_OFF);
  EXPECT_EQ(frozen(), (std::vector<s32>{0, 0}));
  for (s32 n = 0; n < 2; ++n) {
    EXPECT_TRUE(objs[n]->behaviour & RVOBJ_TIGHTROPE);
    EXPECT_FALSE(objs[n]->extra & RVOBJ_OFF_LINE);
    EXPECT_FALSE(records[n]->flags & PLYR_HELD_BY_HAZARD);
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"dont think", "hide 0", "hide 1", "think"}));
  // The player slots are emptied before their records and objects are destroyed, so the mode jump
  // in TearDown finds no pointers to dead fighters.
  for (s32 n = 0; n < 2; ++n) {
    g_game_info.players[n].pdata = nullptr;
    g_game_info.players[n].obj = nullptr;
    destroy_rvpdata_plyr(records[n]);
    rvhdr_destroy(as_rvhdr(objs[n]));
  }
}

// ---- Arena-supplied styles -------------------------------------------------------------------

TEST_F(Arenas, AnArenaStyleComesFromTheArenasBundleIntoItsMovesetRecord) {
  static std::vector<s32> signs;
  signs.clear();
  bgnd_services.load_bgnd_fstyle_sign = [](s32 fighter) { signs.push_back(fighter); };
  set_mode_of_play(MODE_OF_PLAY_VERSUS);
  ASSERT_EQ(load_background(0), 1);
  load_bgnd_style(1, "arena_style.rvb");
  // Fighter 1 uses record 7 and fighter 0 record 6; the script slot likewise is the style slot
  // plus the fighter number.
  const moveset& style = global_movesets[7];
  ASSERT_NE(style.script, nullptr);
  EXPECT_EQ(style.script, cmdscript_of_slot(BGND_STYLE_SCRIPT_SLOT + 1));
  ASSERT_NE(style.style_table.get(), nullptr);
  EXPECT_EQ(style.style_word, 1);
  EXPECT_NE(style.anims[0].get(), nullptr);  // the style's animations, from the arena's slot
  EXPECT_EQ(signs, std::vector<s32>{1});
  // Other fighters are ignored; a script without a style table, or none of that name in the
  // bundle, gives no style.
  load_bgnd_style(2, "arena_style.rvb");
  load_bgnd_style(-1, "arena_style.rvb");
  EXPECT_EQ(global_movesets[6].script, nullptr);
  load_bgnd_style(0, "nostyle.rvb");
  // The script stays loaded in the record even though it gives no style, so the style table, not
  // the script pointer, tells whether a style is present. The sign is not loaded for it either.
  EXPECT_NE(global_movesets[6].script, nullptr);
  EXPECT_EQ(global_movesets[6].style_table.get(), nullptr);
  EXPECT_EQ(signs, std::vector<s32>{1});
  // Emptied so that the null script below can only mean that the next call found nothing. The name
  // is matched as a bundle member, and a path in front of it does not lead to one.
  global_movesets[6] = {};
  load_bgnd_style(0, "../arena_style.rvb");
  EXPECT_EQ(global_movesets[6].script, nullptr);
}

// ---- Forgetting ----------------------------------------------------------------------------

s32 forgot_a = 0, forgot_b = 0;
void forget_a() { ++forgot_a; }
void forget_b() { ++forgot_b; }

TEST_F(Arenas, TheTeardownForgetsTheArenaAndRunsEachRegisteredForgettingOnce) {
  ASSERT_EQ(load_background(0), 1);
  EXPECT_TRUE(bgnd_add_forgetting(forget_a));
  EXPECT_TRUE(bgnd_add_forgetting(forget_b));
  // Registering the same function again succeeds but adds no second run, so a module may register
  // itself at every load.
  EXPECT_TRUE(bgnd_add_forgetting(forget_a));
  EXPECT_FALSE(bgnd_add_forgetting(nullptr));
  forgot_a = forgot_b = 0;
  // A placed item and the camera wall item, both alive, and a style script in slot 12.
  rvobj* placed = get_rvobj_frame(0x3001, nullptr);
  rvobj* wall = get_rvobj_frame(0x3002, nullptr);
  ASSERT_NE(placed, nullptr);
  ASSERT_NE(wall, nullptr);
  rv_insert(as_rvhdr(placed), &b().bgnd_item_list);
  item_set(&b().camera_wall_item, as_rvhdr(wall));
  // Items notice when their object has died, so the test can ask about the placed and wall objects
  // after the teardown without touching freed memory.
  item placed_item, wall_item;
  item_set(&placed_item, as_rvhdr(placed));
  item_set(&wall_item, as_rvhdr(wall));
  // Any address that is not null will do, as the test only checks that the pointer is cleared.
  b().wall_hider = &trace;
  ASSERT_NE(cmdscript_loadfile_by_name(BGND_STYLE_SCRIPT_SLOT, "whole.rvb"), nullptr);
  // An arena style's weapon still alive, and one that died with the world.
  rvobj* weapon = get_rvobj_frame(0x3003, nullptr);
  rvobj* dead = get_rvobj_frame(0x3004, nullptr);
  ASSERT_NE(weapon, nullptr);
  ASSERT_NE(dead, nullptr);
  item weapon_item;
  item_set(&weapon_item, as_rvhdr(weapon));
  item_set(&global_movesets[BGND_STYLE_MOVESET].weapons[1], as_rvhdr(weapon));
  item_set(&global_movesets[BGND_STYLE_MOVESET + 1].weapons[0], as_rvhdr(dead));
  // Destroyed while the moveset still refers to it: the teardown must clear such a stale item
  // without destroying the object a second time.
  rvhdr_destroy(as_rvhdr(dead));
  // What the arena modules keep: the active sub-object, a preloaded model, a danger zone, a
  // floor crack, a debris set and the current pebble, the launch monitors.
  rvobj* bg = b().bgnd_obj.get();
  ASSERT_NE(bg, nullptr);
  // The sub-objects must be created before one of them can be made active on the next line.
  obj_create_sobjs(bg);
  bgnd_set_active_sobj(2);
  ASSERT_NE(bgnd_active_sobj(), nullptr);
  ASSERT_NE(bgnd_preload_named_model("SKY", 3), nullptr);
  auto* some = reinterpret_cast<pebble*>(bg);  // a word of console memory, never read
  bgnd_danger_zones[5].obj = reinterpret_cast<obstacle*>(bg);
  g_active_bgnd_danger_zone = 5;
  g_bgnd_cracks = some;
  g_bgnd_last_crack_overwritten = 1;
  g_pebbles[4] = some;
  item_set(&g_pebbles_pdata[4], as_rvhdr(bg));
  g_current_pebble = reinterpret_cast<pebble_info*>(bg);
  g_sobj_launch_monitor_pdata = reinterpret_cast<launch_monitor_data*>(bg);
  g_chunk_launch_monitor_pdata = reinterpret_cast<launch_monitor_data*>(bg);
  g_active_launched_sobj_pdata = reinterpret_cast<launch_slot*>(bg);
  g_launched_sobj_crossing_plane_pdata = reinterpret_cast<launch_slot*>(bg);
  g_active_obstacle_event_data = reinterpret_cast<obstacle_event*>(bg);

  destroy_background_extras();
  EXPECT_EQ(forgot_a, 1);
  EXPECT_EQ(forgot_b, 1);
  EXPECT_EQ(item_check(&placed_item), nullptr);
  EXPECT_EQ(item_check(&wall_item), nullptr);
  EXPECT_EQ(b().bgnd_item_list.get(), nullptr);
  EXPECT_EQ(item_check(&b().camera_wall_item), nullptr);
  EXPECT_EQ(b().wall_hider.get(), nullptr);
  EXPECT_EQ(cmdscript_of_slot(BGND_STYLE_SCRIPT_SLOT), nullptr);
  EXPECT_EQ(item_check(&weapon_item), nullptr);  // destroyed
  for (s32 record : {BGND_STYLE_MOVESET, BGND_STYLE_MOVESET + 1})
    for (const item& w : global_movesets[record].weapons) {
      // Both halves of the item must be zero. For the weapon that was already dead, a failing
      // item_check alone would not prove that the record had been cleared.
      EXPECT_EQ(w.object.get(), nullptr);
      EXPECT_EQ(w.stamp, 0u);
    }
  EXPECT_EQ(bgnd_active_sobj(), nullptr);
  EXPECT_EQ(bgnd_get_preload_obj(3), nullptr);
  EXPECT_EQ(bgnd_danger_zones[5].obj.get(), nullptr);
  EXPECT_EQ(g_active_bgnd_danger_zone, 0u);
  EXPECT_EQ(g_bgnd_cracks, nullptr);
  EXPECT_EQ(g_bgnd_last_crack_overwritten, 0);
  EXPECT_EQ(g_pebbles[4], nullptr);
  EXPECT_EQ(item_check(&g_pebbles_pdata[4]), nullptr);
  EXPECT_EQ(g_current_pebble, nullptr);
  EXPECT_EQ(g_sobj_launch_monitor_pdata, nullptr);
  EXPECT_EQ(g_chunk_launch_monitor_pdata, nullptr);
  EXPECT_EQ(g_active_launched_sobj_pdata, nullptr);
  EXPECT_EQ(g_launched_sobj_crossing_plane_pdata, nullptr);
  EXPECT_EQ(g_active_obstacle_event_data, nullptr);
}

TEST_F(Arenas, TheModeSwitchClearsTheArenaBlocksPerModeWords) {
  ASSERT_EQ(load_background(0), 1);
  // Nonzero values, so that the zeros after the jump show a real clearing.
  b().bgnd_item_serial = 9;
  b().board_game_word = 3;
  gamelogic_jump(JUMP_FIGHT, p_idle);
  EXPECT_EQ(b().bgnd_loaded, 0u);
  EXPECT_EQ(b().bgnd_data.get(), nullptr);
  EXPECT_EQ(b().bgnd_level.get(), nullptr);
  EXPECT_EQ(b().bgnd_obj.get(), nullptr);
  EXPECT_EQ(b().sky_obj.get(), nullptr);
  EXPECT_EQ(b().bgnd_item_serial, 0u);
  EXPECT_EQ(b().board_game_word, 0u);
  EXPECT_EQ(b().bgnd_row, 0);  // kept: the row of the arena last chosen
  EXPECT_EQ(get_bgnd_flags(), 0u);
}

}  // namespace
