// pieces_test.cpp -- the pieces on a started game: their models and portraits from piece art of
// at most ten characters, the stance's random frame, the staggered start of their processes and
// the shape shifter's change of look; the mode entered and its board set up. The test disc holds,
// beside the sample disc's bundles, a board-game bundle of eleven characters' piece art (the sample
// fighter's art with its model under the character's short name, without its textures to fit the
// pieces' slots, and a copy of its small texture as its portrait) and the sample fighter's
// animations as the board animations.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "arenas/bgnd/bgnd.h"
#include "boardgame/boardgame.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/round/round.h"
#include "fight/services.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/dvd.h"
#include "platform/sdl/vi.h"
#include "scene/anim/rv_anim.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"
#include "tests/boardgame/boardgame_fixture.h"
#include "tests/game_started.h"
#include "tests/test_disc.h"
#include "tools/rvbasm.h"

namespace fs = std::filesystem;

namespace {

constexpr s32 CHARACTERS = 11;        // one more than a game can load
constexpr u32 GHOST = CHARACTERS;     // a roster row whose art is not in the bundle
constexpr u32 LONG_NAME = GHOST + 1;  // a short name of 12 characters
constexpr u32 PATH_NAME = LONG_NAME + 1;
constexpr u32 ROWS = PATH_NAME + 1;

// Static storage: below 4 GB, where the roster's 32-bit name addresses can point.
char short_names[ROWS][16];
rv_chess_roster_row roster[ROWS];
rv_chess_pdata_t pdata;

std::string short_name(s32 k) { return "Knight" + std::to_string(k); }
s32 character_of(u32 row) { return s32(100 + row); }

test_bundle board_bundle, other_bundle;

// The board art: file 0x0A43, models (the sample arena's sign) at items 0, 4, 0x11 and 0x12 and
// under the colour markers' names, the HUD's and spell menu's pictures and a class icon (copies of
// the sign's texture, which the model takes as its ordinal 4).
std::vector<u8> board_art() {
  const std::vector<u8> stage = read_test_file(fs::path(DF_SAMPLE_BUILD) / "arena_sample.sec");
  u32 file_id = 0;
  std::vector<sec_listed_item> listed;
  std::string error;
  EXPECT_TRUE(sec_list(stage, &file_id, listed, &error)) << error;
  sec_item model, texture;
  for (const sec_listed_item& it : listed) {
    sec_item* into = it.name == "sign" ? (it.kind == SEC_KIND_MODEL ? &model : &texture) : nullptr;
    if (!into) continue;
    into->kind = it.kind;
    into->data.assign(stage.begin() + it.offset, stage.begin() + it.offset + it.size);
    into->align = 32;
    into->phase = it.offset % 32;
  }
  sec_file art;
  art.file_id = 0x0A43;
  const char* models[] = {"CURSOR",
                          "RVC2_GRADIENT_BLUE",
                          "RVC2_GRADIENT_RED",
                          "RVC2_GRADIENT_HIGHLIGHT_RED",
                          "IMPRISON",
                          "RVC2_GRADIENT_HIGHLIGHT_BLUE",
                          "RVC2_MOVEMENT_DOT_BLUE",
                          "RVC2_MOVEMENT_DOT_RED",
                          "RVC2_OUTLINE3_BLUE",
                          "RVC2_OUTLINE3_RED",
                          "HEALTH_BASE02",
                          "F11",
                          "F12",
                          "F13",
                          "F14",
                          "F15",
                          "F16",
                          "CURSOR_RED",
                          "CURSOR_BLUE"};
  for (const char* name : models) {
    model.name = name;
    art.items.push_back(model);
  }
  const char* pictures[] = {"BLUE_BORDER",
                            "RED_BORDER",
                            "POWERBAR_FRAME",
                            "POWERBAR_FILL_RED",
                            "sign",
                            "POWERBAR_FILL_GREEN",
                            "PLYR_ONE_TURN",
                            "PLYR_TWO_TURN",
                            "SPELL_LIST_TOP",
                            "SPELL_LIST_BOTTOM",
                            "SPELL_LIST_BGND",
                            "SPELL_LIST_GREYED_OUT",
                            "SPELL_LIST_HIGHLIGHT",
                            "SPELLCAST_ROLL",
                            "SPELLCAST_PAPER",
                            "ICON_A"};
  for (const char* name : pictures) {
    texture.name = name;
    art.items.push_back(texture);
  }
  std::vector<u8> out;
  EXPECT_TRUE(sec_write(art, out, &error)) << error;
  return out;
}

// The side's sixteen pieces of roster row 0, the fifth the leader (class 5), the others class 2.
std::string team_function() {
  std::string text;
  for (s32 id = 0; id < RVC_PIECES; ++id)
    text += "  _rv_chess_init_piece " + std::to_string(id) + ", 0\n  _rv_chess_set_piece_type_as " +
            (id == 4 ? "5" : "2") + ", 0\n";
  return text;
}

// The configuration: a roster of two, an ambient light, classes 5 and 2 (class 2 defined twice:
// the second row's definition runs on a cleared class), a stance table; its first function
// defines a side's pieces.
constexpr f32 LEADER_POWER = 0.75f;
constexpr u32 DEFAULT_STANCE = 7;
std::string configuration() {
  std::string text =
      "table roster string int int int\n"
      "  row \"Knight0\", 100, 0, 0\n"
      "  row \"Knight1\", 101, 0, 1\n"
      "end\n";
  for (s32 t = 2; t <= 15; ++t) text += "table t" + std::to_string(t) + " int\n  row 0\nend\n";
  text +=
      "table lights int int int float float float float float float float float float float float "
      "float\n"
      "  row 1, 0, 0, 0.5, 0.5, 0.5, 1.0, 0, 0, 0, 0, 0, 0, 0, 0\n"
      "end\n"
      "table classes int string int int int\n"
      "  row 5, \"ICON_A\", 40, 0, fn:leader\n"
      "  row 2, \"ICON_A\", 30, 0, fn:runner\n"
      "  row 2, \"ICON_A\", 20, 0, fn:walker\n"
      "end\n"
      "table stance int\n"
      "  row " +
      std::to_string(DEFAULT_STANCE) +
      "\n"
      "end\n"
      "function team\n" +
      team_function() +
      "end\n"
      "function leader\n"
      "  _rv_chess_define_class_initial_power 0.75\n"
      "  _rv_chess_add_movement_skill 0, 1, 9, 0x200\n"
      "  _rv_chess_set_piece_event_script 0, fn:leader\n"
      "end\n"
      "function runner\n"
      "  _rv_chess_add_movement_skill 1, 1, 2, 0\n"
      "  _rv_chess_add_movement_skill 1, 1, 2, 0\n"
      "end\n"
      "function walker\n"
      "  _rv_chess_add_movement_skill 0, 1, 1, 0\n"
      "end\n";
  std::vector<u8> image;
  std::string errors;
  EXPECT_TRUE(rvbasm_assemble(text, "board_game_config.rvs", &image, &errors)) << errors;
  return std::string(image.begin(), image.end());
}

// An arena's script registering its board row, or a row too short.
std::vector<u8> arena_script() {
  const std::string text =
      "table board int int int int int int int\n"
      "  row 1, 0, fn:fight_setup, 3, 0, 0, 99\n"
      "end\n"
      "table short int int int\n"
      "  row 1, 0, 2\n"
      "end\n"
      "function register\n"
      "  ldtab r1, board\n"
      "  feed r1, 1\n"
      "  _rv_chess_load_chess_table 0\n"
      "end\n"
      "function register_short\n"
      "  ldtab r1, short\n"
      "  feed r1, 1\n"
      "  _rv_chess_load_chess_table 0\n"
      "end\n"
      "function fight_setup\n"
      "  _rv_chess_place_special_cell_at 2, 7, 2, 1.0, 0.0, 0.0, 0.0, 0\n"
      "end\n";
  std::vector<u8> image;
  std::string errors;
  EXPECT_TRUE(rvbasm_assemble(text, "arena.rvs", &image, &errors)) << errors;
  return image;
}

fs::path make_test_disc() {
  const fs::path root = make_linked_sample_disc(DF_SAMPLE_DISC, "df_board");
  const std::vector<u8> art = read_test_file(fs::path(DF_SAMPLE_BUILD) / "fighter.sec");
  std::vector<BundleMember> members;
  for (s32 k = 0; k < CHARACTERS; ++k) {
    const std::string name = short_name(k);
    std::string file = "rvc_knight" + std::to_string(k) + ".sec";
    members.push_back({file, BUNDLE_KIND_ART,
                       renamed_art(art, {name}, {{"fighter_mask", "PORT_" + name}},
                                   {"fighter", "fighter_mask"})});
  }
  members.push_back({"chess_fast_anims.sec", BUNDLE_KIND_ANIM,
                     read_test_file(fs::path(DF_SAMPLE_BUILD) / "fighter_anims.sec")});
  members.push_back({"rv_chess.sec", BUNDLE_KIND_ART, board_art()});
  members.push_back({"arena.rvb", BUNDLE_KIND_SCRIPT, arena_script()});
  const std::string script = configuration();
  members.push_back(
      {"board_game_config.rvb", BUNDLE_KIND_SCRIPT, std::vector<u8>(script.begin(), script.end())});
  board_bundle.make(root / "art", "rv_chess.ssf", members);
  other_bundle.make(root / "art", "other.ssf", {members.front()});
  return root;
}

s32 procs_of(s32 pid) {
  s32 count = 0;
  for (rvptr* node = first_rvptr(&active_proc_list); node; node = next_rvptr(node))
    count += reinterpret_cast<rvproc*>(node->target.get())->pid == pid;
  return count;
}

s32 objects_of(s32 id) {
  s32 count = 0;
  for (rvptr* node = first_rvptr(&fgnd_rvobj_list); node; node = next_rvptr(node))
    if (rvhdr* h = node->target.get(); h && rv_read_instance(h)) count += as_rvobj(h)->id == id;
  return count;
}

s32 pictures_of(s32 id) {
  s32 count = 0;
  for (rvptr* node = first_rvptr(&screen_obj_list); node; node = next_rvptr(node))
    if (rvhdr* h = node->target.get();
        h && rv_read_instance(h) && h->vtbl == &vtbl_rvpdata_screen_obj)
      count += reinterpret_cast<rvpdata_screen_obj*>(h)->id == id;
  return count;
}

// What a model read in place shares with every other read of the same item: its geometry's data
// in the section.
std::pair<const void*, const void*> model_data(const rvobj* obj) {
  const RpGeometry* g = RpAtomicGetGeometry(obj_get_1st_atomic(obj));
  return {g->repEntry, g->triangles};
}

}  // namespace

class BoardPieces : public GameOnTestDisc<make_test_disc> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(started_);
    gamelogic_jump(JUMP_BOARD_GAME, p_idle);  // a fresh mode: heaps, processes and objects
    set_section_memory_scheme(SMM_RV_CHESS);
    load_ssf(board_bundle.table);
    rv_chess_clear_controller();
    for (u32 r = 0; r < ROWS; ++r) {
      const std::string name = r < u32(CHARACTERS) ? short_name(s32(r))
                               : r == GHOST        ? "Ghost"
                               : r == LONG_NAME    ? "Twelve_chars"
                                                   : "../Knight0";
      std::snprintf(short_names[r], sizeof short_names[r], "%s", name.c_str());
      roster[r] = {short_names[r], character_of(r), 0, 0};
    }
    ASSERT_NO_FATAL_FAILURE(start_board(roster, ROWS, &pdata));
    G_BOARD_GAME_BIGSTACK_COUNTER = 0;
    rv_chess_load_board_anims();
    ASSERT_NE(rvc_anims[0].get(), nullptr);
  }
  void TearDown() override {
    rv_chess_pdata = nullptr;
    g_active_piece = nullptr;
    g_active_piece_being_defined = nullptr;
    gamelogic_jump(JUMP_BOARD_GAME, p_idle);
  }

  // A live piece of the row in the side's next record, on (x, y).
  static rv_chess_piece* place(s32 side, u32 row, s32 x, s32 y) {
    rv_chess_team* team = pdata.teams[side];
    rv_chess_piece* piece = rv_chess_create_piece(u8(side), team->live_count, u8(team->live_count),
                                                  u8(x), u8(y), row, 1, 1.0f);
    if (piece) ++team->live_count;
    return piece;
  }

  service_guard services_;
};

// A piece's model: kind 0x200, scale 2.2, facing pi x side, the pieces' bones, on its cell; its
// stance starts at the frame randu0(45) draws, played at speed 1 with the object moved fully.
TEST_F(BoardPieces, MadePieceStandsOnItsCellFacingByItsSideInStanceAtADrawnFrame) {
  struct expect_row {
    s32 side, x, y;
    u16 frame;
  };
  for (const expect_row& e : {expect_row{0, 3, 1, 17}, expect_row{1, 6, 8, 44}}) {
    SCOPED_TRACE(e.side);
    const u16 draw = randu0_draw(45, e.frame);
    random_script(&draw, 1);
    rv_chess_piece* piece = place(e.side, 0, e.x, e.y);
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(g_active_piece_being_defined, piece);
    EXPECT_EQ(rvc_cell(pdata.board, e.x, e.y)->piece, piece);
    rvobj* obj = piece->object;
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->id, RVC_PIECE_OBJECT_ID);
    EXPECT_EQ(obj->further_words[0], 0x200u);
    EXPECT_NE(obj->motion & RVOBJ_SCALE, 0);
    EXPECT_FLOAT_EQ(obj->scale.x, 2.2f);
    EXPECT_FLOAT_EQ(obj->scale.y, 2.2f);
    EXPECT_FLOAT_EQ(obj->scale.z, 2.2f);
    EXPECT_NEAR(obj->ang.y, e.side == 0 ? 0.0f : 3.14159265f, 1e-6f);
    EXPECT_FLOAT_EQ(obj->pos.x, f32(2 * e.x - 9));
    EXPECT_FLOAT_EQ(obj->pos.z, f32(2 * e.y - 9));
    EXPECT_EQ(obj->frame_flags & (RVOBJ_HIDDEN | RVOBJ_PIN_BONE), 0);
    EXPECT_EQ(obj->ground_colls.get(), rv_chess_piece_ground_colls);
    EXPECT_NE(obj->bones.get(), nullptr);
    rvpdata_anim* anim = piece->anim_data;
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(item_check(&anim->obj), &obj->hdr);
    EXPECT_EQ(anim->cur.anim.get(), rvc_anims[0].get());
    EXPECT_FLOAT_EQ(anim->cur.frame, f32(e.frame));
    EXPECT_FLOAT_EQ(anim->cur.speed, 1.0f);
    EXPECT_FLOAT_EQ(anim->cur.move_weight, 1.0f);
    EXPECT_FLOAT_EQ(anim->cur.root_weight, 0.0f);
    ASSERT_NE(piece->actor_data, nullptr);
    EXPECT_EQ(piece->actor_data->anim_data, anim);
    EXPECT_EQ(piece->actor_data->piece, piece);
    EXPECT_EQ(piece->process, nullptr);
  }
  // Both pieces are of one character: its art was loaded once.
  EXPECT_EQ(pdata.loaded_count, 1u);
  EXPECT_EQ(pdata.loaded_characters[0], character_of(0));
  EXPECT_EQ(objects_of(RVC_PIECE_OBJECT_ID), 2);
}

// A piece made off the board (the graveyard's) is hidden at the origin and holds no cell.
TEST_F(BoardPieces, PieceNotPlacedIsHiddenAtTheOrigin) {
  rv_chess_piece* piece = rv_chess_create_piece(0, 16, 3, 4, 4, 1, 0, 0.5f);
  ASSERT_NE(piece, nullptr);
  ASSERT_NE(piece->object, nullptr);
  EXPECT_NE(piece->object->frame_flags & RVOBJ_HIDDEN, 0);
  EXPECT_FLOAT_EQ(piece->object->pos.x, 0.0f);
  EXPECT_FLOAT_EQ(piece->object->pos.z, 0.0f);
  EXPECT_EQ(rvc_cell(pdata.board, 4, 4)->piece, nullptr);
}

// A refused piece makes no model and loads no art.
TEST_F(BoardPieces, RefusedPieceMakesNoModelAndLoadsNoArt) {
  struct refusal {
    u8 side;
    u32 element;
    u8 id;
    u32 row;
  };
  for (const refusal& r : {refusal{2, 0, 0, 0}, refusal{0, 17, 0, 0}, refusal{0, 0, 16, 0},
                           refusal{0, 0, 0, ROWS}, refusal{1, 0, 0, LONG_NAME}}) {
    SCOPED_TRACE(r.element * 100 + r.id + r.side * 1000 + r.row * 10000);
    EXPECT_EQ(rv_chess_create_piece(r.side, r.element, r.id, 2, 2, r.row, 1, 1.0f), nullptr);
    EXPECT_EQ(g_active_piece_being_defined, nullptr);
  }
  EXPECT_EQ(pdata.loaded_count, 0u);
  EXPECT_EQ(objects_of(RVC_PIECE_OBJECT_ID), 0);
  EXPECT_EQ(rvc_cell(pdata.board, 2, 2)->piece, nullptr);
}

// Ten characters' art fits; the eleventh character's piece is made without a model, and the art
// already loaded still serves.
TEST_F(BoardPieces, EleventhCharacterGetsNoModel) {
  for (s32 k = 0; k < 10; ++k) {
    rv_chess_piece* piece = place(k % 2, u32(k), 1 + k / 2, k % 2 == 0 ? 1 : 8);
    ASSERT_NE(piece, nullptr);
    EXPECT_NE(piece->object, nullptr) << k;
  }
  EXPECT_EQ(pdata.loaded_count, 10u);
  rv_chess_piece* eleventh = place(0, 10, 7, 0);
  ASSERT_NE(eleventh, nullptr);
  EXPECT_EQ(eleventh->object, nullptr);
  EXPECT_EQ(rv_chess_create_piece_model_from_library(&roster[10]), nullptr);
  EXPECT_EQ(pdata.loaded_count, 10u);
  EXPECT_EQ(eleventh->anim_data->cur.anim.get(), rvc_anims[0].get());  // animated, posing nothing
  rv_chess_piece* again = place(1, 9, 7, 9);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again->object, nullptr);
  EXPECT_EQ(objects_of(RVC_PIECE_OBJECT_ID), 11);
}

// Art that is not in the bundle, or whose name would leave it, gives pieces without a model.
TEST_F(BoardPieces, UnusableArtGivesPiecesWithoutAModel) {
  for (u32 row : {GHOST, PATH_NAME}) {
    rv_chess_piece* piece = place(0, row, 2, 0);
    ASSERT_NE(piece, nullptr) << row;
    EXPECT_EQ(piece->object, nullptr) << row;
    rvc_cell(pdata.board, 2, 0)->piece = nullptr;
  }
  EXPECT_EQ(objects_of(RVC_PIECE_OBJECT_ID), 0);
}

TEST_F(BoardPieces, PieceArtNames) {
  struct name_case {
    const char* shortname;
    const char* file;  // null: refused
  };
  static char names[8][16];
  const name_case cases[] = {{"Knight0", "rvc_knight0.sec"},
                             {"ELEVENCHARS", "rvc_elevenchars.sec"},
                             {"Twelve_chars", nullptr},
                             {"", nullptr},
                             {"a/b", nullptr},
                             {"a\\b", nullptr},
                             {"..", nullptr},
                             {"x..y", nullptr}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].shortname);
    std::snprintf(names[i], sizeof names[i], "%s", cases[i].shortname);
    const rv_chess_roster_row row = {names[i], 0, 0, 0};
    char file[24] = "unchanged";
    EXPECT_EQ(rv_chess_piece_art_name(&row, file), cases[i].file != nullptr);
    EXPECT_STREQ(file, cases[i].file ? cases[i].file : "unchanged");
  }
  EXPECT_FALSE(rv_chess_piece_art_name(nullptr, *reinterpret_cast<char(*)[24]>(names[0])));
}

// The characters both sides define are loaded class by class (5, 0, 1, 3, 2), side 0 first, each
// once; an unknown character stands for roster row 0's.
TEST_F(BoardPieces, PieceArtLoadsInClassOrderSideBySide) {
  // Definition slots: class 5 -> 0, 0 -> 4, 1 -> 3, 3 and 4 -> 2, 2 -> 1.
  g_chess_definition_info.sides[0] = {
      0, 0, {character_of(1), character_of(2), character_of(3), character_of(4), character_of(5)}};
  g_chess_definition_info.sides[1] = {
      0, 0, {character_of(6), character_of(2), 999, character_of(5), character_of(7)}};
  rv_chess_load_piece_art();
  const s32 expected[] = {character_of(1), character_of(6), character_of(5), character_of(7),
                          character_of(4), character_of(3), character_of(0), character_of(2)};
  ASSERT_EQ(pdata.loaded_count, std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(pdata.loaded_characters[i], expected[i]) << i;
  EXPECT_EQ(pdata.last_loaded_row, &roster[2]);
  g_chess_definition_info = {};
}

// The first piece of a class registers the side's portrait of it, hidden, side 1's mirrored; a
// character whose art is not loaded has none.
TEST_F(BoardPieces, ClassPortraitIsMadeOncePerSide) {
  for (s32 side : {0, 1}) {
    for (s32 n = 0; n < 2; ++n) {
      ASSERT_NE(place(side, u32(side), 2 + n, side == 0 ? 0 : 9), nullptr);
      rv_chess_set_piece_type_as(2, 0);
    }
    const auto* portrait =
        reinterpret_cast<rvpdata_screen_obj*>(item_check(&pdata.teams[side]->class_portraits[2]));
    ASSERT_NE(portrait, nullptr) << side;
    EXPECT_EQ(portrait->id, RVC_PICTURE_ID);
    EXPECT_EQ(portrait->layer, RVC_PORTRAIT_LAYER);
    EXPECT_NE(portrait->flags & SCREEN_OBJ_HIDDEN, 0u);
  }
  EXPECT_EQ(pictures_of(RVC_PICTURE_ID), 2);
  EXPECT_EQ(rv_chess_create_portrait_from_library(&roster[5], 0), nullptr);
}

namespace {

bool started_all = false;

// The mode's process as far as the start of the pieces goes.
f32 p_start_pieces() {
  rv_chess_alive_pieces_initialize();
  started_all = true;
  return -1.0f;
}

}  // namespace

// A side of seven or more starts six piece processes at once and the rest one at a time, each
// after the one before has ended; a smaller side starts one at a time. Pieces on their cells end
// their processes on their first turn.
TEST_F(BoardPieces, PieceProcessesStartStaggered) {
  struct stagger {
    u32 live[2];
    std::vector<s32> procs;  // piece processes after each tick
  };
  const stagger cases[] = {{{7, 2}, {7, 1, 1, 0}}, {{3, 8}, {1, 1, 1, 7, 1, 0}}};
  for (const stagger& c : cases) {
    SCOPED_TRACE(c.live[0] * 10 + c.live[1]);
    TearDown();
    SetUp();
    for (s32 side : {0, 1})
      for (u32 k = 0; k < c.live[side]; ++k)
        ASSERT_NE(place(side, 0, 1 + s32(k % 8), side == 0 ? s32(k / 8) : 9 - s32(k / 8)), nullptr);
    started_all = false;
    ASSERT_NE(_create_rvproc_generic_bigstack(0x2001, 35, p_start_pieces, 0, nullptr), nullptr);
    std::vector<s32> seen;
    for (size_t tick = 0; tick < c.procs.size(); ++tick) {
      game_frame_logic();
      seen.push_back(procs_of(RVC_PIECE_PID));
      EXPECT_EQ(G_BOARD_GAME_BIGSTACK_COUNTER, u32(seen.back())) << tick;
      if (tick == 0) {
        rvproc* first = pdata.teams[0]->pieces[0]->process;
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->priority, RVC_PIECE_PRIORITY);
        EXPECT_TRUE(rvproc_has_stack(first));
        EXPECT_NE(first->flags & RVPROC_SCRIPTABLE, 0u);
        EXPECT_EQ(first->wake_hook.get(), rv_chess_piece_pre_wake);
      }
    }
    EXPECT_EQ(seen, c.procs);
    EXPECT_TRUE(started_all);
    for (s32 side : {0, 1})
      for (u32 k = 0; k < c.live[side]; ++k) {
        const rv_chess_piece* piece = pdata.teams[side]->pieces[k];
        EXPECT_EQ(piece->process, nullptr);
        EXPECT_EQ(piece->flags & (RVC_PIECE_SNAP_TO_STANCE | RVC_PIECE_TEAM_ANIMATED),
                  RVC_PIECE_TEAM_ANIMATED);
      }
  }
}

// A piece off its place settles into it in a straight line: over 120 ticks when near, else 300.
TEST_F(BoardPieces, PieceOffItsPlaceSettlesIntoIt) {
  struct settle {
    f32 dx;
    s32 ticks;
  };
  for (const settle& s : {settle{0.5f, 120}, settle{2.0f, 300}}) {
    SCOPED_TRACE(s.ticks);
    TearDown();
    SetUp();
    rv_chess_piece* piece = place(0, 0, 4, 1);
    ASSERT_NE(piece, nullptr);
    piece->object->pos.x += s.dx;
    ASSERT_NE(_create_rvproc_generic_bigstack(0x2001, 35, p_start_pieces, 0, nullptr), nullptr);
    game_frame_logic();  // the process is made
    for (s32 t = 0; t < s.ticks; ++t) {
      game_frame_logic();
      ASSERT_NE(piece->process, nullptr) << t;
    }
    EXPECT_NEAR(piece->object->pos.x, -1.0f, 1e-4f);
    game_frame_logic();
    EXPECT_EQ(piece->process, nullptr);
  }
}

// A piece process destroyed by others does not hold up the start of the next piece's.
TEST_F(BoardPieces, DestroyedPieceProcessEndsTheWait) {
  rv_chess_piece* first = place(0, 0, 4, 1);
  rv_chess_piece* second = place(0, 0, 5, 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  first->object->pos.x += 0.5f;  // it settles for 120 ticks
  ASSERT_NE(_create_rvproc_generic_bigstack(0x2001, 35, p_start_pieces, 0, nullptr), nullptr);
  game_frame_logic();
  game_frame_logic();
  ASSERT_NE(first->process, nullptr);
  EXPECT_EQ(second->process, nullptr);
  destroy_rvprocs_pid(RVC_PIECE_PID);
  game_frame_logic();
  EXPECT_EQ(first->process, nullptr);
  EXPECT_NE(second->process, nullptr);
}

// The shape shifter takes its fight opponent's model where it stands, playing the animation
// asked; its old object is hidden, not destroyed.
TEST_F(BoardPieces, ShifterTakesItsOpponentsLook) {
  rv_chess_piece* attacker = place(0, 3, 4, 4);
  rv_chess_piece* shifter = place(1, 5, 4, 5);
  ASSERT_NE(attacker, nullptr);
  ASSERT_NE(shifter, nullptr);
  pdata.manager.attacker = attacker;
  pdata.manager.defender = shifter;
  rv_chess_shifter_switch(1, 0, 0.5f, 2.0f);  // no active piece: nothing
  EXPECT_EQ(objects_of(RVC_PIECE_OBJECT_ID), 2);

  rvobj* old = shifter->object;
  shifter->flags |= RVC_PIECE_GLITCH_TO_STANCE;
  old->pos.y = 0.25f;
  g_active_piece = shifter;
  rv_chess_shifter_switch(1, 0, 0.5f, 2.0f);
  g_active_piece = nullptr;
  rvobj* obj = shifter->object;
  ASSERT_NE(obj, nullptr);
  ASSERT_NE(obj, old);
  EXPECT_EQ(objects_of(RVC_PIECE_OBJECT_ID), 3);
  EXPECT_NE(old->frame_flags & RVOBJ_HIDDEN, 0);
  EXPECT_EQ(obj->frame_flags & (RVOBJ_HIDDEN | RVOBJ_PIN_BONE), 0);
  EXPECT_EQ(shifter->flags & RVC_PIECE_GLITCH_TO_STANCE, 0);
  // The attacker's model, from the art its character loaded.
  EXPECT_EQ(pdata.loaded_count, 2u);
  EXPECT_EQ(model_data(obj), model_data(attacker->object));
  EXPECT_NE(model_data(obj), model_data(old));
  // Where the shifter stood, facing as it faced.
  EXPECT_FLOAT_EQ(obj->pos.x, old->pos.x);
  EXPECT_FLOAT_EQ(obj->pos.y, 0.25f);
  EXPECT_FLOAT_EQ(obj->pos.z, old->pos.z);
  EXPECT_FLOAT_EQ(obj->ang.y, old->ang.y);
  rvpdata_anim* anim = shifter->anim_data;
  EXPECT_EQ(item_check(&anim->obj), &obj->hdr);
  EXPECT_EQ(anim->cur.anim.get(), rvc_anims[1].get());
  EXPECT_FLOAT_EQ(anim->cur.frame, 2.0f);
  EXPECT_FLOAT_EQ(anim->cur.speed, 0.5f);

  // The attacker takes the defender's look.
  g_active_piece = attacker;
  rv_chess_shifter_switch(0, 0, 1.0f, 0.0f);
  g_active_piece = nullptr;
  EXPECT_EQ(model_data(attacker->object), model_data(old));
  EXPECT_NEAR(attacker->object->ang.y, 0.0f, 1e-6f);
}

// The common data: the configuration's tables and classes, the lights, the board animations, the
// four cursor markers, the spell menu's 19 pictures.
TEST_F(BoardPieces, CommonDataDefinesTheClassesAndMakesTheMarkers) {
  ASSERT_TRUE(rv_chess_load_common_data());
  const rv_chess_controller& c = g_board_game_controller;
  ASSERT_NE(c.configuration_script, nullptr);
  EXPECT_EQ(c.configuration_script, cmdscript_of_slot(RVC_CONFIGURATION_SLOT));
  ASSERT_EQ(c.roster_rows, 2u);
  EXPECT_STREQ(c.roster[1].short_name.get(), "Knight1");
  EXPECT_EQ(c.roster[1].character, 101);
  ASSERT_NE(c.stance, nullptr);
  EXPECT_EQ(c.stance[0], DEFAULT_STANCE);
  EXPECT_EQ(g_active_class_definition, nullptr);

  const rv_chess_class_definition& leader = c.classes[5];
  EXPECT_FLOAT_EQ(leader.initial_power, LEADER_POWER);
  ASSERT_EQ(leader.skill_count, 1u);
  EXPECT_EQ(leader.skills[0].kind, 0u);
  EXPECT_EQ(leader.skills[0].start_steps, 1u << 16 | 9);
  EXPECT_EQ(leader.skills[0].flags, 0x200u);
  EXPECT_NE(leader.event_scripts[0], RVC_NO_SCRIPT);
  EXPECT_EQ(leader.event_scripts[1], RVC_NO_SCRIPT);
  EXPECT_EQ(leader.hud_width, 40);
  // Class 2's second row cleared what its first defined.
  EXPECT_EQ(c.classes[2].skill_count, 1u);
  EXPECT_EQ(c.classes[2].hud_width, 20);
  EXPECT_EQ(c.classes[0].skill_count, 0u);
  for (s32 side : {0, 1}) {
    const auto* icon = reinterpret_cast<rvpdata_screen_obj*>(item_check(&leader.class_icons[side]));
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(icon->flags & SCREEN_OBJ_HIDDEN, 0u);
    EXPECT_EQ(icon->layer, 0x4E);
  }
  EXPECT_NE(first_rvptr(&board_piece_light_list), nullptr);
  EXPECT_EQ(rvc_animations, rvc_anims);

  // The markers: items 0 (twice), 0x12 for side 0 and 0x11 for side 1.
  for (const rv_chess_cursor* cursor : {&pdata.square_cursor, &pdata.marker_cursor,
                                        &pdata.side_cursors[0], &pdata.side_cursors[1]}) {
    const rvobj* obj = as_rvobj(item_check(&cursor->marker));
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->id, RVC_MARKER_ID);
  }
  EXPECT_NE(item_check(&pdata.square_cursor.marker), item_check(&pdata.marker_cursor.marker));
  EXPECT_EQ(pdata.marker_cursor.x, 5);
  EXPECT_EQ(pdata.marker_cursor.y, 5);
  EXPECT_EQ(obj_first_sobj(as_rvobj(item_check(&pdata.square_cursor.marker)))->priority, 9);
  EXPECT_EQ(obj_first_sobj(as_rvobj(item_check(&pdata.side_cursors[1].marker)))->priority, 0x13);

  const s32 layers[RVC_SPELL_PICTURES] = {0x56, 0x56, 0x57, 0x53, 0x53, 0x53, 0x53,
                                          0x53, 0x53, 0x53, 0x53, 0x55, 0x57, 0x57,
                                          0x57, 0x57, 0x57, 0x57, 0x57};
  for (s32 i = 0; i < RVC_SPELL_PICTURES; ++i) {
    const auto* picture =
        reinterpret_cast<rvpdata_screen_obj*>(item_check(&pdata.manager.spell_pictures[i]));
    ASSERT_NE(picture, nullptr) << i;
    EXPECT_EQ(picture->layer, layers[i]) << i;
    EXPECT_NE(picture->flags & SCREEN_OBJ_HIDDEN, 0u) << i;
    EXPECT_FLOAT_EQ(picture->scale_x, i == 11 ? 0.9f : 1.0f) << i;
  }
}

// A side's HUD pictures (its border blue for side 0, red for side 1) and imprison model, hidden.
TEST_F(BoardPieces, TeamArtIsMadeHidden) {
  ASSERT_TRUE(rv_chess_load_common_data());
  for (s32 side : {0, 1}) {
    SCOPED_TRACE(side);
    rv_chess_load_team_art(side);
    const rv_chess_team* team = pdata.teams[side];
    const s32 layers[RVC_HUD_PICTURES] = {0x52, 0x4E, 0x50, 0x4F, 0x52};
    for (s32 i = 0; i < RVC_HUD_PICTURES; ++i) {
      const auto* picture =
          reinterpret_cast<rvpdata_screen_obj*>(item_check(&team->hud_pictures[i]));
      ASSERT_NE(picture, nullptr) << i;
      EXPECT_EQ(picture->layer, layers[i]) << i;
      EXPECT_NE(picture->flags & SCREEN_OBJ_HIDDEN, 0u);
      EXPECT_FLOAT_EQ(picture->scale_x, i == 2 ? 6.0f : 1.0f);
    }
    const rvobj* imprison = as_rvobj(item_check(&team->imprison_model));
    ASSERT_NE(imprison, nullptr);
    EXPECT_NE(imprison->frame_flags & RVOBJ_HIDDEN, 0);
  }
}

// The colour markers: each template's first sub-object, hidden, copied into its pebble set.
TEST_F(BoardPieces, TeamFxFillsThePebbleSets) {
  ASSERT_TRUE(rv_chess_load_common_data());
  static std::vector<std::pair<s32, s32>> made;
  made.clear();
  boardgame_services.bgnd_create_pebbles_with_sobj = [](rvsobj* sobj, s32 set, s32 shared,
                                                        s32 count) {
    EXPECT_TRUE(is_sobj_hidden(sobj));
    EXPECT_EQ(shared, 1);
    made.emplace_back(set, count);
  };
  rv_chess_load_team_fx();
  const std::vector<std::pair<s32, s32>> expected = {{10, 8}, {12, 8}, {14, 36}, {16, 16},
                                                     {11, 8}, {13, 8}, {15, 36}, {17, 16}};
  EXPECT_EQ(made, expected);
}

// A bundle without the board's art and configuration gives no board game, and no crash.
TEST_F(BoardPieces, NoConfigurationNoBoardGame) {
  load_ssf(other_bundle.table);
  EXPECT_FALSE(rv_chess_load_common_data());
  EXPECT_EQ(g_board_game_controller.configuration_script, nullptr);
}

// An arena registers its board row from its own script; a table too short for one is refused and
// the row registered before stays.
TEST_F(BoardPieces, ArenaRegistersItsBoardRow) {
  constexpr s32 SLOT = 17;
  cmo* script = cmdscript_loadfile_by_name(SLOT, "arena.rvb");
  ASSERT_NE(script, nullptr);
  EXPECT_EQ(rv_chess_fetch_chess_table(), nullptr);
  cmdscript_call(script, get_script_function_by_name(script, "register"));
  const u32* row = rv_chess_fetch_chess_table();
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row, get_data_table(script, 1));
  EXPECT_EQ(row[6], 99u);
  cmdscript_call(script, get_script_function_by_name(script, "register_short"));
  EXPECT_EQ(rv_chess_fetch_chess_table(), row);
  unload_script(SLOT);
}

// An arena loaded for a capture fight runs the function of word 2 of its board row, through the
// arenas' service entry; without a row, or with word 2 zero, nothing runs.
TEST_F(BoardPieces, FightArenaRunsItsBoardRowsFightFunction) {
  constexpr s32 SLOT = 17;
  cmo* script = cmdscript_loadfile_by_name(SLOT, "arena.rvb");
  ASSERT_NE(script, nullptr);
  g_game_info.bgnd.bgnd_script = script;
  const rv_chess_cell* cell = rvc_cell(pdata.board, 2, 7);
  SERVICE(bgnd_services, rv_chess_init_bgnd_for_fight_mode)();
  EXPECT_EQ(cell->special_type, 0u);

  cmdscript_call(script, get_script_function_by_name(script, "register"));
  u32* row = const_cast<u32*>(rv_chess_fetch_chess_table());
  ASSERT_NE(row, nullptr);
  const u32 fight_function = row[2];
  row[2] = 0;
  SERVICE(bgnd_services, rv_chess_init_bgnd_for_fight_mode)();
  EXPECT_EQ(cell->special_type, 0u);
  row[2] = fight_function;
  SERVICE(bgnd_services, rv_chess_init_bgnd_for_fight_mode)();
  EXPECT_EQ(cell->special_type, RVC_CELL_TRAP);
  g_game_info.bgnd.bgnd_script = nullptr;
  unload_script(SLOT);
}

// A power cell shows its base on the cell and starts its idle effect; placed activated under a
// piece it is charged with the piece's side and id. A trap shows nothing.
TEST_F(BoardPieces, PowerCellShowsItsBaseAndChargesUnderAPiece) {
  ASSERT_TRUE(rv_chess_load_common_data());
  rv_chess_piece* piece = place(1, 0, 8, 5);
  ASSERT_NE(piece, nullptr);
  rv_chess_place_special_cell_at(1, 4, RVC_CELL_POWER, 0.5f, 0.0f, 0.0f, 0.0f, 0);
  rv_chess_place_special_cell_at(8, 5, RVC_CELL_POWER, 0.5f, 0.0f, 0.0f, 0.0f, 1);
  rv_chess_place_special_cell_at(3, 3, RVC_CELL_TRAP, 1.0f, 0.0f, 0.0f, 0.0f, 1);
  EXPECT_EQ(objects_of(RVC_POWER_CELL_ID), 2);
  const rv_chess_cell* idle = rvc_cell(pdata.board, 1, 4);
  ASSERT_NE(idle->special_object, nullptr);
  EXPECT_EQ(idle->special_object->further_words[0], 4u);
  EXPECT_FLOAT_EQ(idle->special_object->pos.x, -7.0f);
  EXPECT_FLOAT_EQ(idle->special_object->pos.z, -1.0f);
  EXPECT_EQ(idle->flags, RVC_CELL_IDLE_EFFECT);
  const rv_chess_cell* charged = rvc_cell(pdata.board, 8, 5);
  EXPECT_EQ(charged->flags, RVC_CELL_IDLE_EFFECT | RVC_CELL_CHARGED);
  EXPECT_FLOAT_EQ(charged->parameters[0], 0.5f);
  EXPECT_FLOAT_EQ(charged->parameters[1], 1.0f);
  EXPECT_FLOAT_EQ(charged->parameters[2], f32(piece->id));
  const rv_chess_cell* trap = rvc_cell(pdata.board, 3, 3);
  EXPECT_EQ(trap->special_type, RVC_CELL_TRAP);
  EXPECT_EQ(trap->special_object, nullptr);
  EXPECT_FLOAT_EQ(trap->parameters[0], 1.0f);
}

// ---- The mode's entry
// -----------------------------------------------------------------------------

namespace {

s32 loaded_arena = -1;
bool board_bundle_missing = false;
bool arena_without_row = false;

// The arena's loading: the arena is noted, the previous arena's row dropped, and its script
// registers its board row (music 99, its word 0 the registering function itself) unless the arena
// is one without a row.
s32 load_board_arena(s32 arena) {
  constexpr s32 ARENA_SCRIPT_SLOT = 17;
  loaded_arena = arena;
  g_game_info.bgnd.board_game_word = 0;
  save_current_ssf();
  load_ssf(board_bundle.table);
  cmo* script = cmdscript_loadfile_by_name(ARENA_SCRIPT_SLOT, "arena.rvb");
  restore_previous_ssf();
  if (!script) return 0;
  g_game_info.bgnd.bgnd_script = script;
  if (!arena_without_row) cmdscript_call(script, get_script_function_by_name(script, "register"));
  return 1;
}

// Frames until `done`, for 30 s of wall time at most: the board's files arrive on the file
// system's threads however many frames pass meanwhile, so a frame count alone fails on a loaded
// machine.
template <class Done>
bool frames_until(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done() && std::chrono::steady_clock::now() < deadline) game_frame_logic();
  return done();
}

// The mode's process once it rests in p_rv_chess_loop, or null.
rvproc* resting_mode() {
  rvproc* mode = find_rvproc_pid(RVC_MODE_PID);
  return mode && mode->entry.get() == p_rv_chess_loop ? mode : nullptr;
}

// The board game started on this disc: the arena's loading noted, the attract demo or not, no
// definition.
void jump_into_board_game(bool demo) {
  boardgame_services.board_game_bundle = [] {
    return board_bundle_missing ? nullptr : board_bundle.table;
  };
  gamelogic_services.load_background = load_board_arena;
  loaded_arena = -1;
  g_chess_definition_info = {};
  g_game_info.flags[4] = demo ? u8(g_game_info.flags[4] | GI4_ATTRACT_DEMO)
                              : u8(g_game_info.flags[4] & ~GI4_ATTRACT_DEMO);
  gamelogic_jump(JUMP_BOARD_GAME, p_rv_chess);
}

// The board game entered on this disc, run until the mode's process rests in p_rv_chess_loop. The
// mode's process, or null. The suite's service guard puts the entries back.
rvproc* enter_board_game(bool demo) {
  jump_into_board_game(demo);
  frames_until(resting_mode);
  g_game_info.flags[4] &= u8(~GI4_ATTRACT_DEMO);
  return resting_mode();
}

void expect_camera_at(f32 x, f32 y, f32 z) {
  const rvobj* camera = camera_object();
  ASSERT_NE(camera, nullptr);
  EXPECT_NEAR(camera->pos.x, x, 1e-4f);
  EXPECT_NEAR(camera->pos.y, y, 1e-4f);
  EXPECT_NEAR(camera->pos.z, z, 1e-4f);
}

}  // namespace

// Without a definition two humans play in arena 16: both sides' sixteen pieces stand on their
// starting cells (side 1's rows mirrored), and the trap placement, left to its timer, places both
// sides' traps where their markers start, (5, 4) and (5, 5), before side 0 picks freely. The
// sample disc's load screen and fonts serve the board whole: its loading picture fits the board's
// load-screen slot, and the general font the board writes with has its sheet and metrics.
TEST_F(BoardPieces, DefaultGameSetsUpTheBoard) {
  testing::internal::CaptureStderr();
  rvproc* entered = enter_board_game(false);
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_NE(entered, nullptr) << said;
  EXPECT_EQ(said.find("does not fit its slot"), std::string::npos) << said;
  EXPECT_EQ(said.find("font metrics"), std::string::npos) << said;
  constexpr s32 GENERAL_FONT = 8;
  EXPECT_NE(font_table[GENERAL_FONT].font.texture.get(), nullptr);
  EXPECT_NE(font_table[GENERAL_FONT].font.metrics.get(), nullptr);
  EXPECT_EQ(loaded_arena, 16);
  EXPECT_EQ(rv_mode_of_play(), MODE_OF_PLAY_BOARD_GAME);
  EXPECT_EQ(get_game_state(), GAME_STATE_BOARD_CONTINUE);
  rv_chess_pdata_t* d = rv_chess_pdata;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(board_game_save_data.board_flags & RVC_SAVE_DEMO, 0);
  for (s32 side = 0; side < RVC_SIDES; ++side) {
    SCOPED_TRACE(side);
    EXPECT_EQ(g_chess_definition_info.sides[side].computer, 0u);
    EXPECT_EQ(g_game_info.players[side].control_state, PLYR_CONTROL_HUMAN);
    const rv_chess_team* team = d->teams[side];
    ASSERT_EQ(team->live_count, 16u);
    EXPECT_EQ(team->dead_count, 0u);
    for (u32 k : team->knowledge_base) EXPECT_EQ(k, 4u);
    const s32 front = side == 0 ? 1 : 8, back = side == 0 ? 0 : 9;
    const rv_chess_piece* first = team->pieces[0];
    EXPECT_EQ(first->x, 1);
    EXPECT_EQ(first->y, back);
    EXPECT_EQ(rvc_cell(d->board, 1, back)->piece, first);
    EXPECT_EQ(rvc_cell(d->board, 8, front)->piece, team->pieces[15]);
    EXPECT_EQ(team->pieces[4]->piece_class, 5u);
    EXPECT_FLOAT_EQ(team->pieces[4]->power, 0.75f);
    ASSERT_NE(first->object, nullptr);
    EXPECT_EQ(first->move_map->target_count + first->move_map->rows[front], 0u);  // walled in
  }
  // Nobody pressed a button: the timer ran out and each side's trap went where its marker stood.
  EXPECT_EQ(d->manager.game_mode, RVC_MODE_FREE);
  EXPECT_EQ(d->manager.turn_counter, 1u);
  EXPECT_EQ(d->manager.side_to_move, 0u);
  EXPECT_EQ(d->manager.trap_placement, nullptr);
  EXPECT_EQ(find_rvproc_pid(RVC_BLINK_PID), nullptr);
  for (s32 side = 0; side < RVC_SIDES; ++side) {
    const rv_chess_cell* trap = rvc_cell(d->board, 5, 4 + side);
    EXPECT_EQ(trap->special_type, RVC_CELL_TRAP);
    EXPECT_FLOAT_EQ(trap->parameters[0], f32(side));
    EXPECT_EQ(d->teams[side]->trap_y, u32(4 + side));
  }
  EXPECT_NE(rv_chess_fetch_chess_table(), nullptr);
  expect_camera_at(0.0f, 30.2f, -33.2f);     // behind side 0 once the traps are placed
  EXPECT_EQ(d->camera.viewing_quadrant, 2);  // looking toward +z
}

// The trap view looks along +x from (-38.45, 24.8, 0) in quadrant 3: a marker pressed up goes away
// from the camera (+x), right goes +y, and a step off the side's own half is undone. The codes are
// those the input monitor posts for the presses.
TEST_F(BoardPieces, TrapViewTurnsThePressedDirectionsByItsQuadrant) {
  jump_into_board_game(false);
  auto placing = [] {
    return rv_chess_pdata && rv_chess_pdata->manager.trap_placement &&
           rv_chess_pdata->manager.game_mode == RVC_MODE_TRAPS;
  };
  ASSERT_TRUE(frames_until(placing));
  expect_camera_at(-38.45f, 24.8f, 0.0f);
  EXPECT_EQ(rv_chess_pdata->camera.viewing_quadrant, 3);
  constexpr u32 UP = 4, DOWN = 5, LEFT = 6, RIGHT = 7;
  struct press {
    s32 side;
    u32 code;
    u8 x, y;
  };
  const press presses[] = {
      {0, UP, 6, 4},    {0, RIGHT, 6, 4},                   // side 0's half ends at row 4
      {0, LEFT, 6, 3},  {0, DOWN, 5, 3},  {1, LEFT, 5, 5},  // side 1's half starts at row 5
      {1, RIGHT, 5, 6}, {1, UP, 6, 6},
  };
  rv_chess_trap_placement* traps = rv_chess_pdata->manager.trap_placement;
  EXPECT_EQ(traps->markers[0].x, 5);
  EXPECT_EQ(traps->markers[0].y, 4);
  for (const press& p : presses) {
    SCOPED_TRACE(testing::Message() << "side " << p.side << " code " << p.code);
    traps->input[p.side] = p.code;
    game_frame_logic();
    ASSERT_TRUE(placing());
    EXPECT_EQ(traps->input[p.side], 0u);
    EXPECT_EQ(traps->markers[p.side].x, p.x);
    EXPECT_EQ(traps->markers[p.side].y, p.y);
  }
}

// The attract demo: two computer sides in a drawn board arena, the demo flag in the snapshot, the
// board camera behind side 0, and the demo's orbit running while the camera's z is at most 20.3.
TEST_F(BoardPieces, AttractDemoIsPlayedByTheComputer) {
  ASSERT_NE(enter_board_game(true), nullptr);
  EXPECT_EQ(get_game_state(), GAME_STATE_ATTRACT);
  EXPECT_NE(board_game_save_data.board_flags & RVC_SAVE_DEMO, 0);
  EXPECT_TRUE(loaded_arena == 16 || loaded_arena == 1 || loaded_arena == 3 || loaded_arena == 20 ||
              loaded_arena == 11)
      << loaded_arena;
  for (s32 side = 0; side < RVC_SIDES; ++side)
    EXPECT_EQ(g_game_info.players[side].control_state, PLYR_CONTROL_COMPUTER);
  EXPECT_EQ(rvc_cell(rv_chess_pdata->board, 5, 5)->special_type, RVC_CELL_TRAP);
  // The demo's orbit has begun turning the camera about the board centre from behind side 0.
  const rvobj* camera = camera_object();
  ASSERT_NE(camera, nullptr);
  EXPECT_NEAR(camera->pos.y, 30.2f, 1e-4f);
  EXPECT_NEAR(std::hypot(camera->pos.x, camera->pos.z), 33.2f, 1e-3f);
  EXPECT_LT(camera->pos.z, 0.0f);

  f32 step = 0.0f;
  EXPECT_EQ(rv_chess_fake_demo_cam(&step), 1);
  EXPECT_FLOAT_EQ(step, 0.1f);
  camera_object()->pos.z = 20.3f;
  EXPECT_EQ(rv_chess_fake_demo_cam(&step), 1);
  camera_object()->pos.z = 20.31f;
  step = 0.0f;
  EXPECT_EQ(rv_chess_fake_demo_cam(&step), 0);
  EXPECT_FLOAT_EQ(step, 0.0f);
}

// A disc without the board-game bundle sends the game to the attract mode, with a message.
TEST_F(BoardPieces, MissingBundleGoesToTheAttractMode) {
  main_loop_services.p_attract_mode = p_idle;
  board_bundle_missing = true;
  EXPECT_EQ(enter_board_game(false), nullptr);
  board_bundle_missing = false;
  rvproc* top = find_rvproc_pid(PID_TOP_LEVEL);
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->entry.get(), p_idle);
  EXPECT_EQ(rv_chess_pdata, nullptr);
}

// ---- The restore after a capture fight
// ------------------------------------------------------------

namespace {

struct launched_fx {
  u32 kind;
  s32 how, turns;
  const rv_chess_piece* piece;
};
std::vector<launched_fx> launched;

// The snapshot's block of a piece as the game left it.
rv_chess_saved_piece saved_piece(const rv_chess_piece* p) {
  rv_chess_saved_piece s = {};
  s.id = p->id;
  s.piece_class = p->piece_class;
  s.x = p->x;
  s.y = p->y;
  s.power = p->power;
  s.roster_index = p->roster_index;
  return s;
}

constexpr u32 SAVED_TURN = 2;

// The snapshot of the set-up board taken for a fight on turn 2: every piece, both sides' knowledge
// 4, strategies 3 and 4, traps on (4, 4) and (5, 5); side 0's leader (piece 4, on (5, 0)) attacked
// side 1's piece 3 (on (4, 9)) and won with 0.01 of life left.
void save_board_for_fight() {
  rv_chess_save_data& save = board_game_save_data;
  save = {};
  for (s32 side = 0; side < RVC_SIDES; ++side) {
    rv_chess_saved_side& s = save.sides[side];
    const rv_chess_team* team = rv_chess_pdata->teams[side];
    for (u32 k = 0; k < RVC_PIECES; ++k) s.pieces[k] = saved_piece(team->pieces[k]);
    s.live_count = RVC_PIECES;
    for (u32 c = 0; c < RVC_CLASSES; ++c) s.knowledge_base[c] = 4;
    s.strategy[0] = 3 + u32(side);
    s.trap_x = 4 + u32(side);
    s.trap_y = 4 + u32(side);
  }
  save.attacker_cell[0] = 5;
  save.attacker_cell[1] = 0;
  save.defender_cell[0] = 4;
  save.defender_cell[1] = 9;
  save.fighter_ids[0] = 4;
  save.fighter_ids[1] = 3;
  save.fight_start_lives[0] = save.fight_start_lives[1] = 1.0f;
  save.turn_counter = SAVED_TURN;
  save.side_to_move = 0;
  save.camera_return[0] = 1.0f;
  save.camera_return[1] = 30.0f;
  save.camera_return[2] = -20.0f;
  save.snapshot_present = 1;
  g_game_info.players[0].life = 0.01f;
  g_game_info.players[1].life = 0.0f;
  winner = 1;
}

// The mode entered again from a fight (the snapshot kept), run until it rests; the mode's process
// or null.
rvproc* return_from_fight() {
  boardgame_services.board_game_bundle = [] { return board_bundle.table; };
  gamelogic_services.load_background = load_board_arena;
  g_game_info.flags[4] &= u8(~GI4_ATTRACT_DEMO);
  gamelogic_jump(JUMP_BOARD_GAME, p_rv_chess_continue);
  frames_until(resting_mode);
  return resting_mode();
}

}  // namespace

extern "C" void __wrap__Z26rv_chess_launch_special_fxjii(u32 kind, s32 how, s32 turns) {
  launched.push_back({kind, how, turns, g_active_piece});
}

// A snapshot taken from a set-up board, changed as a fight would leave it: side 1 lost its last
// two pieces to the graveyard, side 0's third piece has a queued event, restrictions and three
// attached effects, the cells hold a power cell and a trap, and side 0's leader won its attack on
// side 1's fourth piece with 0.01 of life left. The board comes back with the same sides, cells,
// queued event, restrictions and effects (started for the turns they had left, a second effect of
// kind 1 left out), and the result applied: the defender in the graveyard, the leader on its cell.
TEST_F(BoardPieces, RestoreRebuildsTheBoardFromTheSnapshot) {
  ASSERT_NE(enter_board_game(false), nullptr);
  rv_chess_save_data& save = board_game_save_data;
  save_board_for_fight();
  // Side 1's pieces 14 and 15 captured: the graveyard fills from element 16 down.
  rv_chess_saved_side& s1 = save.sides[1];
  s1.pieces[16] = s1.pieces[14];  // element 15 already holds piece 15
  s1.pieces[14] = {};
  s1.live_count = 14;
  s1.dead_count = 2;
  rv_chess_saved_piece& marked = save.sides[0].pieces[2];
  marked.event_pending = 1;
  marked.queued_event = 7;
  marked.queued_event_turn = 9;
  marked.restrictions[2] = 5;
  marked.used_spells = 0x3;
  marked.effects[0] = {1, 6};
  marked.effects[1] = {1, 8};
  marked.effects[2] = {3, 4};
  marked.effect_count = 3;
  save.cells[10 * 1 + 4] = {RVC_CELL_POWER, {0.5f, 0.0f, 0.0f, 0.0f}};
  save.cells[10 * 6 + 6] = {RVC_CELL_TRAP, {1.0f, 0.0f, 0.0f, 0.0f}};
  launched.clear();

  ASSERT_NE(return_from_fight(), nullptr);
  EXPECT_EQ(save.snapshot_present, 0u);
  rv_chess_pdata_t* d = rv_chess_pdata;
  ASSERT_NE(d, nullptr);
  const rv_chess_team* t0 = d->teams[0];
  const rv_chess_team* t1 = d->teams[1];
  // The defender lost: it joined side 1's graveyard, the attacker stands on its cell.
  EXPECT_EQ(t0->live_count, 16u);
  EXPECT_EQ(t0->dead_count, 0u);
  EXPECT_EQ(t1->live_count, 13u);
  EXPECT_EQ(t1->dead_count, 3u);
  EXPECT_EQ(t1->strategy[0], 4u);
  EXPECT_EQ(t1->trap_x, 5u);
  for (s32 side = 0; side < RVC_SIDES; ++side)
    for (u32 k = 0; k < save.sides[side].live_count; ++k) {
      const rv_chess_saved_piece& s = save.sides[side].pieces[k];
      SCOPED_TRACE(testing::Message() << "side " << side << " piece " << k);
      if (side == 1 && s.id == 3) continue;  // the defender, captured
      const bool attacker = side == 0 && s.id == 4;
      const rv_chess_piece* p =
          attacker ? rvc_cell(d->board, 4, 9)->piece : rvc_cell(d->board, s.x, s.y)->piece;
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(p->id, s.id);
      EXPECT_EQ(p->side, side);
      EXPECT_EQ(p->piece_class, s.piece_class);
    }
  EXPECT_EQ(rvc_cell(d->board, 5, 0)->piece, nullptr);
  EXPECT_EQ(t1->pieces[14]->id, 3);
  for (u32 element : {15u, 16u}) {
    const rv_chess_piece* dead = t1->pieces[element];
    EXPECT_EQ(dead->id, s1.pieces[element].id);
    EXPECT_EQ(dead->piece_class, s1.pieces[element].piece_class);
    EXPECT_FLOAT_EQ(dead->power, 0.0f);
    EXPECT_NE(rvc_cell(d->board, dead->x, dead->y)->piece, dead);
  }

  const rv_chess_piece* p = t0->pieces[2];
  EXPECT_NE(p->flags & RVC_PIECE_EVENT_PENDING, 0);
  EXPECT_EQ(p->queued_event, 7u);
  EXPECT_EQ(p->queued_event_turn, 9u);
  EXPECT_EQ(p->restrictions[2], 5u);
  EXPECT_EQ(p->used_spells, 0x3u);
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[0].kind, 1u);
  EXPECT_EQ(launched[0].how, 2);
  EXPECT_EQ(launched[0].turns, 6 - s32(SAVED_TURN));
  EXPECT_EQ(launched[0].piece, p);
  EXPECT_EQ(launched[1].kind, 3u);
  EXPECT_EQ(launched[1].turns, 4 - s32(SAVED_TURN));

  EXPECT_EQ(rvc_cell(d->board, 1, 4)->special_type, RVC_CELL_POWER);
  EXPECT_NE(rvc_cell(d->board, 1, 4)->special_object, nullptr);
  EXPECT_EQ(rvc_cell(d->board, 6, 6)->special_type, RVC_CELL_TRAP);
  EXPECT_FLOAT_EQ(rvc_cell(d->board, 6, 6)->parameters[0], 1.0f);
  EXPECT_EQ(rvc_cell(d->board, 4, 4)->special_type, 0u);

  // The result: the leader kept at least 0.03 and won a fight for side 0; losses of 0.99 and 1.0
  // rate both sides 4, the loser's rating drops to 3: side 0's knowledge of the defender's class
  // (2) is (4 + 3) / 2, side 1's of the leader's class stays (4 + 4) / 2.
  const rv_chess_piece* leader = rvc_cell(d->board, 4, 9)->piece;
  ASSERT_NE(leader, nullptr);
  EXPECT_FLOAT_EQ(leader->power, 0.03f);
  EXPECT_EQ(save.sides[0].statistics[RVC_STAT_FIGHTS_WON], 1u);
  EXPECT_EQ(save.sides[1].statistics[RVC_STAT_FIGHTS_WON], 0u);
  EXPECT_EQ(t0->knowledge_base[2], 3u);
  EXPECT_EQ(t1->knowledge_base[5], 4u);
}

// Side 0's team monitor fades the class portrait of the piece on its bottom panel out of the way of
// side 0's cursor in free selection: with the cursor low on the right of the camera's view, from
// full alpha down by 10 a tick to 45, where it stays; with the cursor gone, up by 5 a tick to
// exactly 255.
TEST_F(BoardPieces, PortraitFadesOutOfTheCursorsWayAndBack) {
  ASSERT_NE(enter_board_game(false), nullptr);
  rv_chess_pdata_t* d = rv_chess_pdata;
  rv_chess_team* team = d->teams[0];
  rv_chess_piece* piece = team->pieces[0];
  auto* portrait =
      reinterpret_cast<rvpdata_screen_obj*>(item_check(&team->class_portraits[piece->piece_class]));
  ASSERT_NE(portrait, nullptr);
  ASSERT_NE(portrait->sprite.get(), nullptr);
  rv_chess_team_monitor_pdata* monitor = team->team_monitor_data;
  ASSERT_NE(monitor, nullptr);
  monitor->panel_shown = monitor->panel_to_show = piece;
  monitor->flags &= u8(~RVC_TM_PANEL_MOVING);
  pfx_2d_obj_set_alpha(portrait, 255);

  rvobj* cursor = as_rvobj(item_check(&d->side_cursors[0].marker));
  const rvobj* camera = camera_object();
  ASSERT_NE(cursor, nullptr);
  ASSERT_NE(camera, nullptr);
  ASSERT_NE(camera->matrix.get(), nullptr);
  // A place `right` and `up` off the middle of the view, 20 units ahead of the camera.
  auto put_cursor = [&](f32 right, f32 up) {
    const RVMATRIX& m = *camera->matrix;
    cursor->pos = {camera->pos.x + 20.0f * m.at.x + right * m.right.x + up * m.up.x,
                   camera->pos.y + 20.0f * m.at.y + right * m.right.y + up * m.up.y,
                   camera->pos.z + 20.0f * m.at.z + right * m.right.z + up * m.up.z};
  };
  auto alphas = [&](s32 ticks) {
    std::vector<s32> out;
    for (s32 t = 0; t < ticks; ++t) {
      game_frame_logic();
      out.push_back(portrait->sprite->vertices[0].a);
    }
    return out;
  };
  std::vector<s32> out_of_way, back;
  for (s32 a = 245; a >= 45; a -= 10) out_of_way.push_back(a);
  out_of_way.insert(out_of_way.end(), 3, 45);
  for (s32 a = 50; a <= 255; a += 5) back.push_back(a);
  back.insert(back.end(), 3, 255);

  put_cursor(8.0f, -4.0f);
  EXPECT_EQ(alphas(s32(out_of_way.size())), out_of_way);
  put_cursor(0.0f, 0.0f);
  EXPECT_EQ(alphas(s32(back.size())), back);
}

// An arena that registers no board row still serves a board game: set-up and restore run no
// arena function and request no board music, and the game says so once, not at every restore.
TEST_F(BoardPieces, ArenaWithoutABoardRowIsReportedOnceAGame) {
  struct rowless {
    rowless() { arena_without_row = true; }
    ~rowless() { arena_without_row = false; }
  } arena;
  testing::internal::CaptureStderr();
  rvproc* entered = enter_board_game(false);
  ASSERT_NE(entered, nullptr);
  EXPECT_EQ(rv_chess_fetch_chess_table(), nullptr);
  EXPECT_EQ(rv_chess_pdata->board_music, 0u);
  EXPECT_EQ(rv_chess_pdata->teams[0]->live_count + rv_chess_pdata->teams[1]->live_count, 32u);
  EXPECT_EQ(rv_chess_pdata->manager.game_mode, RVC_MODE_FREE);

  save_board_for_fight();
  rvproc* restored = return_from_fight();
  const std::string said = testing::internal::GetCapturedStderr();
  ASSERT_NE(restored, nullptr) << said;
  EXPECT_EQ(board_game_save_data.snapshot_present, 0u);
  EXPECT_EQ(rv_chess_pdata->board_music, 0u);
  const rv_chess_piece* attacker = rvc_cell(rv_chess_pdata->board, 4, 9)->piece;
  ASSERT_NE(attacker, nullptr);  // the result applied: the leader on the defender's cell
  EXPECT_EQ(attacker->id, 4);
  const std::string report = "registers no board row";
  const size_t first = said.find(report);
  EXPECT_NE(first, std::string::npos) << said;
  EXPECT_EQ(said.find(report, first + 1), std::string::npos) << said;
}
