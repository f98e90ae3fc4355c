// creation_test.cpp -- making and deleting the fighters on a disc that holds, beside the sample
// disc's bundles, test characters: their scripts assembled with rvbasm, their art the sample
// fighter's section with its model renamed "COSTUME", their animations the sample fighter's.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "fight/fighter/fighter.h"
#include "fight/loop/main_loop.h"
#include "fight/services.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/math/mtrand2.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/dvd.h"
#include "platform/sdl/vi.h"
#include "scene/anim/rv_anim.h"
#include "scene/tracking/tracking.h"
#include "scene/render/render.h"
#include "tests/game_started.h"
#include "tests/test_disc.h"
#include "tests/fight/fighter/style_script.h"
#include "tools/bundle.h"
#include "tools/rvbasm.h"

namespace fs = std::filesystem;

namespace {

// The characters of the test disc.
constexpr s32 TESTER = 3;            // whole
constexpr s32 NO_COSTUME = 5;        // its art has no "COSTUME" model
constexpr s32 LONG_BONES = 6;        // its bone table has no end word before the script's end
constexpr s32 NO_TABLES = 7;         // its script has no data tables
constexpr s32 NOT_ON_DISC = 8;       // its row names no bundle
constexpr s32 TOO_MANY_BONES = 9;    // its bone table asks for more bones than an object holds
constexpr s32 SHORT_RECORD = 10;     // its record has two columns
constexpr s32 WRONG_COLUMN = 11;     // its record has a number where the art's name goes
constexpr s32 PARTNER = 12;          // the tester with a partner object
constexpr s32 STYLE_WORD = 1234;     // the first word of the tester's style table
constexpr s32 PARTNER_CLEANUP = 77;  // the partner character's reaction clean-up function

// The sample fighter's bones by tag, as the sample stage builds them.
constexpr const char* BONE_ROWS =
    "  row 1\n  row 2\n  row 3\n  row 4\n  row 5\n  row 6\n  row 7\n  row 8\n  row 9\n"
    "  row 10\n  row 11\n  row 12\n  row 13\n  row 14\n  row 15\n  row 16\n  row 17\n  row 18\n"
    "  row 19\n  row 20\n  row 21\n  row 22\n  row 23\n  row 24\n  row 25\n  row 26\n";

// The cells of the computer's 14 move categories: no rows, no table.
std::string ai_cells() {
  std::string s;
  for (s32 c = 0; c < STYLE_AI_CATEGORIES; ++c) s += ", 0, 0";
  return s;
}

std::string character_script(const char* art, bool bones_end, const char* bone_rows = BONE_ROWS) {
  std::string ai_types;
  for (s32 c = 0; c < STYLE_AI_CATEGORIES; ++c) ai_types += " int word";
  std::string s =
      "table character int string string string string string string string string string "
      "string table table int int int int int int string string string string string table table "
      "word word word word word word int" +
      ai_types +
      "\n"
      "  row 0, \"" +
      std::string(art) + "\", \"" + art + "\", \"" + art + "\", \"" + art +
      "\", 0, 0, 0, 0, \"tester_anims.sec\", \"tester_anims.sec\", tab:bones, tab:bones, 7, 8, "
      "0x55, 0x66, 0, 0, 0, \"style_a.rvb\", \"style_short.rvb\", \"style_bad.rvb\", 0, 0, 0, 0, "
      "0, "
      "0, 0, 0, 0, 0" +
      ai_cells() +
      "\nend\n"
      "table bones int\n" +
      bone_rows + (bones_end ? "  row 0\n" : "") + "end\n";
  return s;
}

std::vector<u8> assemble(const std::string& text, const char* name) {
  std::vector<u8> image;
  std::string errors;
  EXPECT_TRUE(rvbasm_assemble(text, name, &image, &errors)) << errors;
  return image;
}

// The sample fighter's art with its model under the names given (each a copy of the model).
std::vector<u8> fighter_art(const std::vector<std::string>& model_names) {
  return renamed_art(read_test_file(fs::path(DF_SAMPLE_BUILD) / "fighter.sec"), model_names);
}

test_bundle tester_bundle, no_costume_bundle, long_bones_bundle, no_tables_bundle,
    many_bones_bundle;

// The tester's script with its first art column an int.
std::string wrong_column_script() {
  std::string text = character_script("tester_art.sec", true);
  const std::string header = "table character int string";
  text.replace(text.find(header), header.size(), "table character int int");
  const std::string art =
      "\"tester_art.sec\", \"tester_art.sec\", \"tester_art.sec\", \"tester_art.sec\"";
  text.replace(text.find(art), art.size(),
               "5, \"tester_art.sec\", \"tester_art.sec\", \"tester_art.sec\"");
  return text;
}

// The tester with the partner flag and a reaction clean-up function.
std::string partner_script() {
  std::string text = character_script("tester_art.sec", true);
  text.replace(text.find("  row 0, "), 9, "  row 2, ");
  const std::string last = ", 0" + ai_cells() + "\nend\n";
  text.replace(text.find(last), last.size(),
               ", " + std::to_string(PARTNER_CLEANUP) + ai_cells() + "\nend\n");
  return text;
}

// One extra bone more than an object can hold.
std::string too_many_bone_rows() {
  std::string rows;
  for (s32 i = 0; i <= RVBONE_MAX_BONES; ++i) rows += "  row -1\n";
  return rows;
}

// The test disc: the sample disc's files linked into a directory of its own, with the test
// characters' bundles beside them.
fs::path make_test_disc() {
  const fs::path root = make_linked_sample_disc(DF_SAMPLE_DISC, "df_fighters");
  const fs::path art = root / "art";
  const std::vector<u8> anims = read_test_file(fs::path(DF_SAMPLE_BUILD) / "fighter_anims.sec");
  // Style 0 a whole style table whose second computer category has two rows before its -1 row;
  // style 1's table too short, style 2's animation section a number: both left out.
  style_script_text whole;
  whole.set(0x00, "word", std::to_string(STYLE_WORD))
      .set(0x18, "string", "\"tester_style.sec\"")
      .set(0x8c, "table", "tab:close");
  whole.rest = computer_table("close", {5, 6, -1});
  style_script_text short_table;
  short_table.columns = STYLE_TABLE_COLUMNS - 1;
  style_script_text bad_name;
  bad_name.set(0x18, "int", "77");
  const std::vector<u8> style = assemble(whole.text(), "style_a.rvs");
  const auto member = [](const char* name, u32 kind, std::vector<u8> data) {
    return BundleMember{name, kind, std::move(data)};
  };
  tester_bundle.make(
      art, "tester.ssf",
      {member("tester.rvb", BUNDLE_KIND_SCRIPT,
              assemble(character_script("tester_art.sec", true), "tester.rvs")),
       member("partner.rvb", BUNDLE_KIND_SCRIPT, assemble(partner_script(), "partner.rvs")),
       member("style_a.rvb", BUNDLE_KIND_SCRIPT, style),
       member("style_short.rvb", BUNDLE_KIND_SCRIPT, assemble(short_table.text(), "s.rvs")),
       member("style_bad.rvb", BUNDLE_KIND_SCRIPT, assemble(bad_name.text(), "b.rvs")),
       member("tester_art.sec", BUNDLE_KIND_ART, fighter_art({"COSTUME", "REFLECT"})),
       member("tester_anims.sec", BUNDLE_KIND_ANIM, anims),
       member("tester_style.sec", BUNDLE_KIND_ANIM, anims)});
  no_costume_bundle.make(
      art, "nocostume.ssf",
      {member("nocostume.rvb", BUNDLE_KIND_SCRIPT,
              assemble(character_script("nocostume_art.sec", true), "nocostume.rvs")),
       member("nocostume_art.sec", BUNDLE_KIND_ART, fighter_art({"fighter"}))});
  long_bones_bundle.make(
      art, "longbones.ssf",
      {member("longbones.rvb", BUNDLE_KIND_SCRIPT,
              assemble(character_script("tester_art.sec", false), "longbones.rvs"))});
  many_bones_bundle.make(
      art, "manybones.ssf",
      {member("manybones.rvb", BUNDLE_KIND_SCRIPT,
              assemble(character_script("manybones_art.sec", true, too_many_bone_rows().c_str()),
                       "manybones.rvs")),
       member("manybones_art.sec", BUNDLE_KIND_ART, fighter_art({"COSTUME"}))});
  no_tables_bundle.make(
      art, "notables.ssf",
      {member("notables.rvb", BUNDLE_KIND_SCRIPT, assemble("function f\nend\n", "notables.rvs")),
       member("short.rvb", BUNDLE_KIND_SCRIPT,
              assemble("table character int int\n  row 0, 1\nend\n", "short.rvs")),
       member("wrong.rvb", BUNDLE_KIND_SCRIPT, assemble(wrong_column_script(), "wrong.rvs"))});
  return root;
}

class Creation : public GameOnTestDisc<make_test_disc> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_);
    gamelogic_jump(JUMP_FIGHT, p_idle);  // a fresh mode: the pool, the slots and the flags
    for (plyr_info_struct& info : g_game_info.players) init_plyr_info_struct(&info);
    saved_rows_.assign(global_player_data, global_player_data + CHARACTER_COUNT);
    global_player_data[TESTER] = {"Tester", tester_bundle.table, tester_bundle.table, "tester.rvb"};
    global_player_data[NO_COSTUME] = {"No costume", no_costume_bundle.table,
                                      no_costume_bundle.table, "nocostume.rvb"};
    global_player_data[LONG_BONES] = {"Long bones", long_bones_bundle.table,
                                      long_bones_bundle.table, "longbones.rvb"};
    global_player_data[NO_TABLES] = {"No tables", no_tables_bundle.table, no_tables_bundle.table,
                                     "notables.rvb"};
    global_player_data[NOT_ON_DISC] = {"Elsewhere", nullptr, nullptr, nullptr};
    global_player_data[SHORT_RECORD] = {"Short", no_tables_bundle.table, no_tables_bundle.table,
                                        "short.rvb"};
    global_player_data[WRONG_COLUMN] = {"Wrong", no_tables_bundle.table, no_tables_bundle.table,
                                        "wrong.rvb"};
    global_player_data[TOO_MANY_BONES] = {"Many bones", many_bones_bundle.table,
                                          many_bones_bundle.table, "manybones.rvb"};
    global_player_data[PARTNER] = {"Partner", tester_bundle.table, tester_bundle.table,
                                   "partner.rvb"};
    controlled_ = 0;
    fighter_services.p_joy_start = take_control;
    fighter_services.drone_start = take_control;
  }
  void TearDown() override {
    gamelogic_jump(JUMP_FIGHT, p_idle);  // the fighters go with the mode
    std::copy(saved_rows_.begin(), saved_rows_.end(), global_player_data);
  }

  // The stance loop, as the test sees it: counts the fighters that reach it.
  static f32 take_control() {
    ++controlled_;
    jump_sleep(p_idle, 0.0f);
  }

  static plyr_info_struct& info(s32 n) { return g_game_info.players[n]; }
  static rvpdata_plyr* record(s32 n) { return info(n).pdata; }
  static rvobj* obj(s32 n) { return info(n).obj; }
  static void frames(s32 count) {
    for (s32 i = 0; i < count; ++i) game_frame_logic();
  }
  static s32 procs_of(s32 pid) {
    s32 count = 0;
    for (rvptr* node = first_rvptr(&active_proc_list); node; node = next_rvptr(node))
      count += reinterpret_cast<rvproc*>(node->target.get())->pid == pid;
    return count;
  }

  static inline s32 controlled_ = 0;
  std::vector<player_data_row> saved_rows_;
  service_guard services_;
};

// Whatever the order of creation, each player gets his pids, his slots and his styles.
TEST_F(Creation, EachFighterGetsHisProcessesSlotsStylesAndPlace) {
  info(0).character = info(1).character = TESTER;
  info(0).port = 1;
  ASSERT_EQ(create_player(1, &info(1)), 1);
  ASSERT_EQ(create_player(0, &info(0)), 1);
  for (s32 n : {0, 1}) {
    SCOPED_TRACE(n);
    rvpdata_plyr* r = record(n);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(obj(n), nullptr);
    rvproc* own = info(n).proc;
    rvproc* aux = reinterpret_cast<rvproc*>(item_check(&r->aux_proc));
    ASSERT_NE(own, nullptr);
    ASSERT_NE(aux, nullptr);
    EXPECT_EQ(own->pid, 0x1001 + n);
    EXPECT_EQ(aux->pid, 0x100A + n);
    EXPECT_EQ(own->priority, 8);
    EXPECT_EQ(aux->priority, 8);
    EXPECT_TRUE(rvproc_has_stack(own));
    EXPECT_FALSE(rvproc_has_stack(aux));
    EXPECT_NE(own->flags & RVPROC_SCRIPTABLE, 0u);
    EXPECT_NE(own->flags & RVPROC_DIES_WITH_DATA, 0u);
    EXPECT_EQ(aux->entry.get(), p_plyr_aux);
    EXPECT_EQ(obj(n)->id, 0x1001 + n);
    EXPECT_EQ(r->plyr_num, n);
    EXPECT_EQ(r->character, TESTER);
    EXPECT_EQ(r->switch_record, info(n).port);
    EXPECT_EQ(info(n).life, 1.0f);
    // Scripts: the character's in slot 3 or 7, its style's in the next.
    const s32 slot = n == 0 ? 3 : 7;
    ASSERT_NE(cmdscript_of_slot(slot), nullptr);
    EXPECT_STREQ(cmdscript_of_slot(slot)->name, "tester.rvb");
    ASSERT_NE(cmdscript_of_slot(slot + 1), nullptr);
    EXPECT_STREQ(cmdscript_of_slot(slot + 1)->name, "style_a.rvb");
    EXPECT_EQ(r->script, cmdscript_of_slot(slot));
    ASSERT_NE(r->char_record, nullptr);
    EXPECT_EQ(r->char_record->reflection_word[0], 7);
    EXPECT_EQ(r->char_record->object_word[1], 0x66);
    // Styles: movesets 0-2 for player 1, 3-5 for player 2; the first made active.
    for (s32 i = 0; i < 3; ++i) EXPECT_EQ(r->styles[i], &global_movesets[3 * n + i]);
    EXPECT_EQ(r->active_style, 0);
    EXPECT_EQ(r->active_moveset, r->styles[0]);
    EXPECT_EQ(r->styles[0]->style_word, STYLE_WORD);
    EXPECT_EQ(r->style_table, r->styles[0]->style_table.get());
    EXPECT_EQ(r->styles[0]->style_table->ai[0].rows, 0);  // no table
    EXPECT_EQ(r->styles[0]->style_table->ai[1].rows, 2);  // the -1 row is not counted
    for (s32 i : {1, 2}) {
      ASSERT_NE(r->styles[i]->script, nullptr);
      EXPECT_EQ(r->styles[i]->style_table.get(), nullptr) << "style " << i << " is left out";
    }
    EXPECT_NE(r->styles[0]->anims[0].get(), nullptr);  // the stance
    EXPECT_NE(r->anims[0].get(), nullptr);             // the character's own animations
    EXPECT_NE(item_check(&r->anim_proc), nullptr);
    EXPECT_NE(item_check(&r->lefthand_anim_proc), nullptr);
    EXPECT_NE(item_check(&r->hand4_anim_proc), nullptr);
    // Placed at (-1, 1.05, 0) facing pi/2; player 2 mirrored; on the fighting line.
    EXPECT_FLOAT_EQ(obj(n)->pos.x, -1.0f);
    EXPECT_FLOAT_EQ(obj(n)->pos.z, 0.0f);
    EXPECT_NEAR(obj(n)->ang.y, 1.5708f, 1e-4f);
    EXPECT_EQ((obj(n)->frame_flags & RVOBJ_FLIPPED) != 0, n == 1);
    EXPECT_EQ(obj(n)->behaviour &
                  (RVOBJ_TIGHTROPE | RVOBJ_PUSH_APART | RVOBJ_FACE_OPPONENT | RVOBJ_GROUNDED),
              RVOBJ_TIGHTROPE | RVOBJ_PUSH_APART);
    EXPECT_GT(obj(n)->bone_count, 16);
  }
  ASSERT_NE(cmdscript_of_slot(REACTIONS_SCRIPT_SLOT), nullptr);
  EXPECT_EQ(reactions_cmo, cmdscript_of_slot(REACTIONS_SCRIPT_SLOT));
  EXPECT_EQ(get_rvpdata_plyr(), nullptr);  // both records in use
}

TEST_F(Creation, SharedAnimationsLoadOncePerMode) {
  info(0).character = info(1).character = TESTER;
  ASSERT_EQ(create_player(0, &info(0)), 1);
  EXPECT_NE(g_game_info.flags[2] & GI2_SHARED_ANIMS_LOADED, 0);
  ASSERT_NE(shared_ani[0].get(), nullptr);
  shared_ani[0] = nullptr;  // a second load would fill it again
  ASSERT_EQ(create_player(1, &info(1)), 1);
  EXPECT_EQ(shared_ani[0].get(), nullptr);
  gamelogic_jump(JUMP_FIGHT, p_idle);
  for (plyr_info_struct& i : g_game_info.players) init_plyr_info_struct(&i);
  info(1).character = TESTER;
  ASSERT_EQ(create_player(1, &info(1)), 1);
  EXPECT_NE(shared_ani[0].get(), nullptr);
}

TEST_F(Creation, DeletingAFighterLeavesNoProcessOfHisAndFreesHisRecord) {
  info(0).character = info(1).character = TESTER;
  ASSERT_EQ(create_player(0, &info(0)), 1);
  ASSERT_EQ(create_player(1, &info(1)), 1);
  rvpdata_plyr* first = record(0);
  delete_player(2);  // nothing
  delete_player(-1);
  EXPECT_EQ(record(0), first);
  delete_player(0);
  EXPECT_EQ(record(0), nullptr);
  EXPECT_EQ(obj(0), nullptr);
  EXPECT_EQ(info(0).proc.get(), nullptr);
  EXPECT_EQ(procs_of(0x1001), 0);
  EXPECT_EQ(procs_of(0x100A), 0);
  for (s32 slot = 3; slot <= 6; ++slot) EXPECT_EQ(cmdscript_of_slot(slot), nullptr) << slot;
  EXPECT_EQ(get_rvpdata_plyr(), first);  // back at the head of the free list
  // Player 2 is untouched.
  EXPECT_EQ(procs_of(0x1002), 1);
  EXPECT_EQ(procs_of(0x100B), 1);
  EXPECT_NE(cmdscript_of_slot(7), nullptr);
  EXPECT_NE(obj(1), nullptr);
}

// A partner character's second model is made with him, set up like the fighter object, at
// player 2's start and hidden; his record answers the partner flag and the clean-up function.
TEST_F(Creation, APartnerCharacterGetsHisPartnerObject) {
  info(0).character = TESTER;
  info(1).character = PARTNER;
  ASSERT_EQ(create_player(0, &info(0)), 1);
  ASSERT_EQ(create_player(1, &info(1)), 1);
  EXPECT_EQ(has_sidekick(record(0)), 0);
  EXPECT_EQ(reaction_cleanup_function(record(0)), 0);
  EXPECT_EQ(plyr_pdata_get_sidekick_obj(record(0)), nullptr);
  EXPECT_EQ(has_sidekick(record(1)), 1);
  EXPECT_EQ(reaction_cleanup_function(record(1)), PARTNER_CLEANUP);
  EXPECT_EQ(record(1)->has_sidekick, 1);
  rvobj* partner = plyr_pdata_get_sidekick_obj(record(1));
  ASSERT_NE(partner, nullptr);
  EXPECT_NE(partner, obj(1));
  EXPECT_EQ(partner->id, 0x1002);
  EXPECT_EQ(partner->further_words[0], 0x100Cu);
  constexpr u8 LINE_FLAGS = RVOBJ_TIGHTROPE | RVOBJ_PUSH_APART | RVOBJ_FACE_OPPONENT;
  EXPECT_EQ(partner->behaviour & LINE_FLAGS, RVOBJ_TIGHTROPE | RVOBJ_PUSH_APART);
  EXPECT_NE(partner->frame_flags & RVOBJ_HIDDEN, 0);
  EXPECT_FLOAT_EQ(partner->pos.x, 1.0f);
  EXPECT_EQ(load_partner_model(nullptr), nullptr);
  delete_player(1);
  EXPECT_EQ(record(1), nullptr);
}

// A character that cannot be made leaves nothing behind: no record, object, process or script.
TEST_F(Creation, AFighterThatCannotBeMadeLeavesNothing) {
  for (s32 character : {NO_COSTUME, LONG_BONES, TOO_MANY_BONES, NO_TABLES, SHORT_RECORD,
                        WRONG_COLUMN, NOT_ON_DISC, -1, 45}) {
    SCOPED_TRACE(character);
    init_plyr_info_struct(&info(0));
    info(0).character = character;
    EXPECT_EQ(create_player(0, &info(0)), 0);
    EXPECT_EQ(record(0), nullptr);
    EXPECT_EQ(obj(0), nullptr);
    EXPECT_EQ(procs_of(0x1001), 0);
    EXPECT_EQ(procs_of(0x100A), 0);
    EXPECT_EQ(cmdscript_of_slot(3), nullptr);
  }
  rvpdata_plyr* a = get_rvpdata_plyr();
  rvpdata_plyr* b = get_rvpdata_plyr();
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);  // both records are free again
}

// Character 44 is none: a random character is drawn, the alternate costume one draw in 25, until
// the pair is unlocked.
TEST_F(Creation, NoCharacterGetsARandomUnlockedOne) {
  fighter_services.is_char_locked = [](s32 character, s32 alt) {
    return character == TESTER && alt == 0 ? 0 : 1;
  };
  const u16 draws[] = {randu0_draw(44, TESTER), randu0_draw(25, 0),    // locked: alternate
                       randu0_draw(44, 9),      randu0_draw(25, 3),    // locked
                       randu0_draw(44, TESTER), randu0_draw(25, 24)};  // free
  random_script(draws, 6);
  info(0).character = NO_CHARACTER;
  ASSERT_EQ(create_player(0, &info(0)), 1);
  EXPECT_EQ(info(0).character, TESTER);
  EXPECT_EQ(info(0).flags[0] & PLYR_ALT_COSTUME, 0);
}

// Both fighters started: each waits for the other, then takes his head tracking and his control.
TEST_F(Creation, BothFightersStartAndFaceEachOther) {
  info(0).character = info(1).character = TESTER;
  info(0).control_state = PLYR_CONTROL_HUMAN;
  info(1).control_state = PLYR_CONTROL_COMPUTER;
  start_plyrs();
  frames(3);
  EXPECT_EQ(controlled_, 2);
  for (s32 n : {0, 1}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(record(n)->his_pdata, record(n ^ 1));
    EXPECT_EQ(record(n)->his_obj, obj(n ^ 1));
    EXPECT_EQ(record(n)->life_raise_factor, 1.0f);
    EXPECT_EQ(obj(n)->further_words[1], 0x55u);  // the normal costume's object word
  }
  EXPECT_EQ(procs_of(PID_HEADTRACK_OPPONENT), 2);
}

// Without an opponent a fighter waits a bounded time, then goes on alone.
TEST_F(Creation, TheWaitForAMissingOpponentIsBounded) {
  info(0).character = TESTER;
  info(1).character = NO_COSTUME;
  start_plyrs();
  EXPECT_EQ(record(1), nullptr);
  frames(OPPONENT_WAIT_TICKS - 10);
  EXPECT_EQ(controlled_, 0);
  frames(20);
  EXPECT_EQ(controlled_, 1);
  EXPECT_EQ(record(0)->his_pdata, nullptr);
}

// On a stage with shadows the fighter's reflection double casts them.
TEST_F(Creation, TheReflectionDoubleCastsTheShadow) {
  g_game_info.bgnd.bgnd_loaded = 1;
  render_services.get_bgnd_flags = [] { return 1u; };  // an arena row with fighter shadows
  info(0).character = info(1).character = TESTER;
  start_plyrs();
  frames(2);
  for (s32 n : {0, 1}) {
    SCOPED_TRACE(n);
    rvobj* reflection = as_rvobj(item_check(&record(n)->reflection_double));
    ASSERT_NE(reflection, nullptr);
    EXPECT_EQ(reflection->id, PID_PLYR_REFLECTION);
    EXPECT_EQ(record(n)->reflection_word, 7);
    EXPECT_EQ(procs_of(0x6002 + n), 1);
  }
  delete_player(1);
  EXPECT_EQ(procs_of(0x6003), 0);
  g_game_info.bgnd.bgnd_loaded = 0;
}

TEST_F(Creation, ThePreloadQueuesTheArtAndDies) {
  load_plyr_model_async(1, TESTER, 0);
  load_plyr_model_async(1, TESTER, s32(0x80000000u));  // the second replaces the first
  EXPECT_EQ(procs_of(PID_PLYR_PRELOAD + 1), 1);
  // The process sleeps a tick a poll while the drive's thread reads: frames until it is done.
  for (s32 i = 0; i < 5000 && procs_of(PID_PLYR_PRELOAD + 1); ++i) {
    frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(procs_of(PID_PLYR_PRELOAD + 1), 0);
  ASSERT_NE(cmdscript_of_slot(7), nullptr);
  EXPECT_STREQ(cmdscript_of_slot(7)->name, "tester.rvb");
  EXPECT_NE(is_section_loading_or_loaded(0x4000a, find_section_by_name("tester_art.sec")), 0);
  load_plyr_model_async(0, 44, 0);  // no character: the process dies at once
  frames(1);
  EXPECT_EQ(procs_of(PID_PLYR_PRELOAD), 0);
}

}  // namespace
