// screen.cpp -- the making and unmaking of the puzzle display: the mode's art and fonts, the frame
// objects, win markers, interface, board backgrounds, piece and clearing objects and the two
// piece effects; the score and count texts, the board messages' processes and the win markers'
// change at a round's win.

#include <algorithm>
#include <cstdio>

#include "audio/game/game_sound.h"
#include "fight/game/game_info.h"
#include "kernel/file/rv_fileinfo.h"
#include "frontend/client/client.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_services.h"
#include "kernel/section/section.h"
#include "particles/render/pfx_render.h"
#include "puzzle/puzzle_local.h"
#include "scene/pfx/rv_particle.h"
#include "scene/twod/twod.h"

// Builds the objects the puzzle is drawn with, keeps them as items in the control block and takes
// them down again. pz_make_display must run first: it loads the mode's art and fonts, from which
// the effects, pictures and texts are made, then fills the items in turn. The later calls find the
// display through the global puzzle_ctrl and change it in place, and each checks that an item's
// object is still alive before touching it. Messages work differently: each gets its own process
// and record, put in the control block's process list. pz_remove_display undoes the set-up, whole
// or partial.
extern rv_file_table puzzle_file_table[];

namespace {

constexpr sec_slot_handle kArenaArtSlot = 0x70037;
// Indexed by player: a super move message takes its picture from the slot of the player who made
// it.
constexpr sec_slot_handle kSuperMoveArtSlot[2] = {0x70034, 0x70035};
constexpr const char* kModeArtSection = "pzart.sec";
// The fonts named by kScoreFont, kMessageFont and kCountFonts. load_mode_art and pz_remove_display
// both walk this list, so a font used by a new text has to be added here to be loaded and
// unloaded.
constexpr s32 kModeFonts[] = {10, 11, 13, 12};

// Object ids and layers of the 2D layer (a lower layer is drawn in front).
constexpr s32 kPieceObjectId = 0x601F;
constexpr s32 kInterfaceId = 0x601E;
// Shared by the frame objects, the win markers and the board backgrounds, so deleting by this id
// would take all three groups; they are removed through their items instead.
constexpr s32 kFrameId = 0x601C;
constexpr s32 kScoreId = 0x6023;
constexpr s32 kCountId = 0x6024;
// The same value names the message processes, their pictures and their texts, which lets
// pz_remove_display sweep up leftovers by id.
constexpr s32 kMessageId = PID_PZ_MESSAGE;
// From back to front: backgrounds 62, frame 61, win markers and interface 60, pieces 59, scores
// and counts 58, messages 10.
constexpr s32 kBackgroundLayer = 62;
constexpr s32 kFrameLayer = 61;
constexpr s32 kInterfaceLayer = 60;
constexpr s32 kPieceLayer = 59;
constexpr s32 kScoreLayer = 58;
constexpr s32 kMessageLayer = 10;
constexpr s32 kScoreFont = 13;
constexpr s32 kMessageFont = 12;
constexpr s32 kCountFonts[2] = {10, 11};  // blink phase 0 and 1

struct art_row {
  u32 art;
  s32 x, y;
};

// The frame objects; rows 7 to 10 take their places from the language table.
constexpr art_row art_puzzle_fighter_static_tbl[] = {
    {pz_art(0x13), 236, 363}, {pz_art(0x0D), 45, 114},  {pz_art(0x0D), 385, 114},
    {pz_art(0x12), 262, 309}, {pz_art(0x12), 345, 309}, {pz_art(0x15), 257, 262},
    {pz_art(0x15), 324, 262}, {pz_art(0x14), 0, 0},     {pz_art(0x14), 0, 0},
    {pz_art(0x11), 0, 0},     {pz_art(0x11), 0, 0},     {pz_art(0x16), 265, 131},
    {pz_art(0x16), 348, 131},
};
// A frame row's number is also its index in ctrl->frame_objects, so a longer table needs room
// there too. The order matters as well: pz_show_score reads rows 5 and 6 as the two score boxes,
// and rows 7 to 10 map to the language table.
constexpr s32 kStaticRows = 13;
static_assert(std::size(art_puzzle_fighter_static_tbl) <= kStaticRows);

// Places of the frame rows whose art is item 0x14 or 0x11 (rows 7 to 10), by language: x -1 and
// -2 are the first and the second board's x; a negative x otherwise leaves the row out.
struct lang_place {
  s32 x, y;
};
// Indexed by language, then by frame row less 7: row 9 in language 0 reads entry 2 and lands at
// (258, 288).
constexpr lang_place pzlang_image_table[5][4] = {
    {{-1, 436}, {-2, 436}, {258, 288}, {341, 288}},  // English
    {{-1, 436}, {-2, 436}, {258, 288}, {341, 288}},  // Spanish
    {{-1, 436}, {-2, 436}, {258, 288}, {341, 288}},  // German
    {{-1, 436}, {-2, 436}, {258, 288}, {341, 288}},  // French
    {{-1, 436}, {-2, 436}, {258, 288}, {341, 288}},  // Italian
};

// The closing 0 must stay: the loop in make_drawn_objects reads entry 5 before it tests its row
// limit, and stops on that 0.
constexpr u32 art_puzzle_fighter_pieces_tbl[] = {pz_art(0x36), pz_art(0x10), pz_art(0x17),
                                                 pz_art(0x0E), pz_art(0x0F), 0};

struct wiff_row {
  u32 art;
  f32 rate;
};
// The art numbers run down while the rows run up, so row 0 holds item 4. The row is the index into
// both clearing_objects and clearing_textures.
constexpr wiff_row art_puzzle_fighter_wiff_tbl[] = {
    {pz_art(4), 1.0f}, {pz_art(3), 1.0f}, {pz_art(2), 1.0f},
    {pz_art(1), 1.0f}, {pz_art(0), 1.0f}, {0, 0.0f},
};

// Only the art is read from these rows; the objects are made at (0, 0).
constexpr art_row art_puzzle_fighter_super_bar_tbl[] = {
    {pz_art(0x19), 0, 0}, {pz_art(0x1A), 0, 0}, {pz_art(0x18), 0, 0}};

// The win markers before a win: the first board's first and second, the second board's first and
// second.
constexpr art_row art_puzzle_fighter_victory_tbl[] = {{pz_art(0x55), 257, 434},
                                                      {pz_art(0x55), 274, 434},
                                                      {pz_art(0x55), 366, 434},
                                                      {pz_art(0x55), 350, 434}};

// The arenas' art sections (the champion screen's is the seventh row) and each arena's two board
// backgrounds.
constexpr const char* kArenaSections[PZ_ARENAS + 1] = {"pzbg_0.sec",     "pzbg_1.sec", "pzbg_2.sec",
                                                       "pzbg_3.sec",     "pzbg_4.sec", "pzbg_5.sec",
                                                       "pz_champion.sec"};
constexpr u32 kArenaArtFile = 0x0803;
// The rows are alike because the arena is chosen by the section loaded into kArenaArtSlot, not by
// the art number. The low half selects the board: the second board's art is 0x08030001 in every
// arena.
constexpr u32 art_puzzle_fighter_bgnd_tbl[PZ_ARENAS][2] = {
    {kArenaArtFile << 16 | 0, kArenaArtFile << 16 | 1},
    {kArenaArtFile << 16 | 0, kArenaArtFile << 16 | 1},
    {kArenaArtFile << 16 | 0, kArenaArtFile << 16 | 1},
    {kArenaArtFile << 16 | 0, kArenaArtFile << 16 | 1},
    {kArenaArtFile << 16 | 0, kArenaArtFile << 16 | 1},
    {kArenaArtFile << 16 | 0, kArenaArtFile << 16 | 1}};
constexpr s32 kBackgroundX[2] = {-64, 448};
constexpr s32 kBackgroundY = -16;

// The chain messages' pictures: entry 1 the label, entry n the number n.
constexpr s32 kChainEntries = 11;
constexpr u32 art_puzzle_fighter_chains_tbl[kChainEntries] = {
    pz_art(0x4A), pz_art(0x4B), pz_art(0x4C), pz_art(0x4D), pz_art(0x4E), pz_art(0x4F),
    pz_art(0x50), pz_art(0x51), pz_art(0x52), pz_art(0x53), pz_art(0x54)};
// Distance between a chain message's two pictures: with x at 100 they stand at 100 and 125.
constexpr s32 kChainLabelGap = 25;

// The piece effects: the pieces texture cut into 15 frames of 27 pixels.
constexpr u32 kPiecesTexture = pz_art(0x38);
// Four whole frames of 27 pixels fit across 128 (4 x 27 = 108), so 15 frames need four rows.
constexpr s32 kPiecesTextureWidth = 128;
constexpr f32 kPieceSize = 27.0f;
constexpr s32 kPieceFrames = 15;
constexpr f32 kBlocksDepth = 50.0f;
constexpr f32 kIceDepth = 40.0f;
constexpr s32 kIceCharacter = 3;

// Gives null when the item no longer refers to a living object. The cast is unchecked, so T must
// be the type that was stored, and its header must be its first member.
template <typename T>
T* live(const item& it) {
  return reinterpret_cast<T*>(item_check(&it));
}

// The item is cleared whether or not its object was still alive, so a second call does nothing.
void destroy_picture(item* it) {
  if (auto* picture = live<rvpdata_screen_obj>(*it)) destroy_screen_obj(picture);
  item_clear(it);
}
void destroy_text(item* it) {
  if (auto* text = live<rvpdata_string_obj>(*it)) destroy_string_obj(text);
  item_clear(it);
}
// A null picture leaves the item as it was; a caller that must fail on it has to test the picture
// itself.
void keep(item* it, rvpdata_screen_obj* picture) {
  if (picture) item_set(it, &picture->hdr);
}

rvpdata_screen_obj* mode_picture(u32 art, s32 x, s32 y, u32 flags, s32 id, s32 layer) {
  return load_2d_pfxobj_xy(PZ_MODE_ART_SLOT, id, art, flags, x, y, layer);
}

// The result is false in every case, so a maker can log and fail in one return statement.
bool report(const char* what, u32 art) {
  OSReport("duelforge: puzzle display: %s (art 0x%08x) cannot be made\n", what,
           static_cast<unsigned>(art));
  return false;
}

// The bundle is opened before the section is looked up in it, and the fonts come after the art
// because they live in it. Fonts loaded before a failure stay loaded until pz_remove_display.
bool load_mode_art() {
  load_ssf(puzzle_file_table);
  rv_file_info* record = find_section_by_name(kModeArtSection);
  if (!record) {
    OSReport("duelforge: puzzle display: the bundle holds no %s\n", kModeArtSection);
    return false;
  }
  load_art_section_language(PZ_MODE_ART_SLOT, record);
  for (s32 font : kModeFonts) {
    const pfxfont_font* loaded = load_font(font);
    // A font without its texture counts as a failure, since its texts could not be drawn.
    if (!loaded || !loaded->texture) {
      OSReport("duelforge: puzzle display: font %d cannot be loaded\n", int(font));
      return false;
    }
  }
  return true;
}

bool make_frame_objects(pz_ctrl* ctrl) {
  // Keeps the index inside the five language rows: a value above 4 uses the last row and a
  // negative one the first.
  const s32 language = std::clamp(rv_language(), 0, 4);
  for (s32 row = 0; row < static_cast<s32>(std::size(art_puzzle_fighter_static_tbl)); ++row) {
    // A copy, because the language may replace the position while the table is constant.
    art_row place = art_puzzle_fighter_static_tbl[row];
    const u32 item = place.art & 0xFFFF;
    if (item == 0x11 || item == 0x14) {
      const lang_place lang = pzlang_image_table[language][std::clamp(row - 7, 0, 3)];
      // The marks -1 and -2 are tested before the general negative case, which would otherwise
      // drop those rows. Row 7 in language 0 is {-1, 436} and so goes to x PZ_FRAME_X[0], y 436; a
      // row left out gets no object in its item.
      if (lang.x == -1)
        place.x = PZ_FRAME_X[0];
      else if (lang.x == -2)
        place.x = PZ_FRAME_X[1];
      else if (lang.x < 0)
        continue;
      else
        place.x = lang.x;
      place.y = lang.y;
    }
    rvpdata_screen_obj* picture =
        mode_picture(place.art, place.x, place.y, SCREEN_OBJ_PASS_1, kFrameId, kFrameLayer);
    if (!picture) return report("a frame object", place.art);
    keep(&ctrl->frame_objects[row], picture);
  }
  return true;
}

bool make_win_markers(pz_ctrl* ctrl) {
  const bool two = get_puzzle_rounds_to_win() > 1;
  for (s32 k = 0; k < 4; ++k) {
    // Markers are numbered 2 * player + win, so the odd ones are the second wins. With a single
    // win needed only 0 and 2 are made.
    if (!two && (k & 1)) continue;  // one win to win: each board's first marker only
    const art_row& row = art_puzzle_fighter_victory_tbl[k];
    rvpdata_screen_obj* picture =
        mode_picture(row.art, row.x, row.y, SCREEN_OBJ_PASS_1, kFrameId, kFrameLayer - 1);
    if (!picture) return report("a win marker", row.art);
    keep(&ctrl->win_markers[k], picture);
  }
  return true;
}

// Objects drawn by render_minigame_list: made, then taken off the screen list.
bool make_drawn_objects(pz_ctrl* ctrl) {
  for (s32 row = 0; row < 3; ++row) {
    const u32 art = art_puzzle_fighter_super_bar_tbl[row].art;
    rvpdata_screen_obj* picture = mode_picture(art, 0, 0, 0, kInterfaceId, kInterfaceLayer);
    if (!picture) return report("an interface object", art);
    pull_screen_obj(picture);
    keep(&ctrl->interface_objects[row], picture);
  }
  for (s32 row = 0; art_puzzle_fighter_pieces_tbl[row] && row < 5; ++row) {
    const u32 art = art_puzzle_fighter_pieces_tbl[row];
    rvpdata_screen_obj* picture = mode_picture(art, 0, 0, 0, kPieceObjectId, kPieceLayer);
    if (!picture) return report("a piece object", art);
    pull_screen_obj(picture);
    keep(&ctrl->piece_objects[row], picture);
  }
  for (s32 row = 0; art_puzzle_fighter_wiff_tbl[row].art && row < 5; ++row) {
    const wiff_row& wiff = art_puzzle_fighter_wiff_tbl[row];
    // The loader returns two objects, the picture and the control that steps its texture; both are
    // required.
    ani_texture_control* control = nullptr;
    rvpdata_screen_obj* picture = load_wiff_screen_pfxobj(PZ_MODE_ART_SLOT, wiff.art,
                                                          kPieceObjectId, &control, 0, kPieceLayer);
    if (!picture || !control) return report("a clearing animation", wiff.art);
    set_ani_texture_framerate(control, wiff.rate);
    pull_screen_obj(picture);
    pull_ani_texture_control(control);  // its frame is chosen by hand
    keep(&ctrl->clearing_objects[row], picture);
    // Picture and control are held as separate items because pz_remove_display destroys each by
    // its own call.
    item_set(&ctrl->clearing_textures[row], &control->hdr);
  }
  return true;
}

bool make_backgrounds(pz_ctrl* ctrl) {
  // Stops at the last arena, so the champion screen's section, one row further, is never picked
  // here: a value of 6 gives arena 5.
  const s32 arena = std::clamp(pz_start.arena, 0, PZ_ARENAS - 1);
  // The load screen opens its own bundle while the mode's art loads: the puzzle's again.
  load_ssf(puzzle_file_table);
  if (!load_art_section_by_name(kArenaArtSlot, kArenaSections[arena])) {
    OSReport("duelforge: puzzle display: the bundle holds no %s\n", kArenaSections[arena]);
    return false;
  }
  for (s32 board = 0; board < 2; ++board) {
    const u32 art = art_puzzle_fighter_bgnd_tbl[arena][board];
    rvpdata_screen_obj* picture =
        load_2d_pfxobj_xy(kArenaArtSlot, kFrameId, art, SCREEN_OBJ_PASS_1, kBackgroundX[board],
                          kBackgroundY, kBackgroundLayer);
    if (!picture) return report("a board background", art);
    keep(&ctrl->board_backgrounds[board], picture);
  }
  return true;
}

// One piece effect: particles written by the mode (a position and a texture frame each), drawn
// on the screen in 27-pixel frames of the pieces texture; its process copies the pieces.
bool make_piece_effect(pz_ctrl* ctrl, s32 which, s32 capacity, f32 depth, rvproc_entry* entry,
                       const char* name) {
  pfx* effect = nullptr;
  // One call yields both the effect and the process that fills it each time it runs; the capacity
  // is the number of particles it can hold.
  rvproc* process = pfx_create_raw_userdata(0, 0, capacity, PFX_RF_POSITION | PFX_RF_SHADER,
                                            PFX_PF_AGE, nullptr, PID_PZ_COPY, entry, &effect);
  if (!effect || !process) {
    // If only the effect was made it is destroyed here, as no item refers to it yet.
    if (effect) rvhdr_destroy(&effect->hdr);
    OSReport("duelforge: puzzle display: the effect %s cannot be made\n", name);
    return false;
  }
  pfx_effect& e = effect->effect;
  effect->flags |= PFX_OBJ_ACTIVE;
  e.render_options |= PFX_RO_SCREEN_SPACE | PFX_RO_NO_ZTEST | PFX_RO_TEXTURE;
  e.global_size = kPieceSize;
  // Both copies may write into the blocks effect in one frame: the whole reservation is kept.
  e.state |= PFX_STATE_KEEP_RESERVATION;
  e.name = const_cast<char*>(name);
  effect->depth_offset = depth;
  // The texture comes from the mode's art slot, so load_mode_art has to have run before.
  set_pfx_texture(&e, PZ_MODE_ART_SLOT, kPiecesTexture);
  pfx_texture_animate(&e, kPiecesTextureWidth, kPieceSize, kPieceSize, kPieceFrames, 1.0f);
  rvproc_change_priority(process, PZ_COPY_PRIORITY);
  // The two halves are owned apart: the process by the mode's process list, the effect by its item
  // in ctrl->effects.
  rv_insert(&process->hdr, &ctrl->processes);
  item_set(&ctrl->effects[which], &effect->hdr);
  return true;
}

// The position of a message's picture or text is its own; the record moves them.
rvproc* start_message_process(pz_msg_record** out) {
  // The record is the process's own data and holds what the message needs from one run to the
  // next. Process and record are returned together or not at all, so a caller need test only the
  // returned process.
  rvhdr* data = nullptr;
  rvproc* process = _create_rvproc_generic_nostack(PID_PZ_MESSAGE, 31, p_puzzle_fighter_chain_msg,
                                                   sizeof(pz_msg_record), &data);
  *out = process ? reinterpret_cast<pz_msg_record*>(data) : nullptr;
  return *out ? process : nullptr;
}

}  // namespace

// ---- Making and unmaking
// -------------------------------------------------------------------------

s32 init_pz_pfx_2d() {
  pz_ctrl* ctrl = puzzle_ctrl;
  if (!ctrl) return 0;
  static constexpr const char* kBlocksName = "puzzle/screen-puzzle_blocks";
  static constexpr const char* kIceName = "puzzle/screen-ice_blocks";
  if (!make_piece_effect(ctrl, PZ_BLOCKS, PZ_BLOCK_PARTICLES, kBlocksDepth, p_pzpfx_copy_data,
                         kBlocksName))
    return 0;
  // The ice effect is sized by the number of players using that character: none makes no effect,
  // two reserve 2 * PZ_ICE_PARTICLES.
  s32 ice_players = 0;
  for (const plyr_info_struct& info : g_game_info.players)
    ice_players += info.character == kIceCharacter;
  if (ice_players > 0 && !make_piece_effect(ctrl, PZ_ICE, ice_players * PZ_ICE_PARTICLES, kIceDepth,
                                            p_pzpfx_copy_iceblock_data, kIceName))
    return 0;
  return 1;
}

// The steps stop at the first failure and the result is 0, but what was already made stays in the
// control block for pz_remove_display to take down.
s32 pz_make_display(pz_ctrl* ctrl) {
  if (!ctrl || !load_mode_art()) return 0;
  init_pz_pfx_2d();  // without the effects the set-up goes on: the pieces are not drawn
  return make_frame_objects(ctrl) && make_win_markers(ctrl) && make_drawn_objects(ctrl) &&
                 make_backgrounds(ctrl)
             ? 1
             : 0;
}

// Works on a display made only in part, since each picture and texture control is checked before
// it is destroyed and its item then cleared.
void pz_remove_display(pz_ctrl* ctrl) {
  if (!ctrl) return;
  for (item& effect : ctrl->effects) item_destroy(&effect);
  // Reset together with the effects of the same indices, so a writer is not left set for an effect
  // that is gone.
  ctrl->writers[PZ_BLOCKS] = ctrl->writers[PZ_ICE] = {};
  for (item& it : ctrl->piece_objects) destroy_picture(&it);
  for (item& it : ctrl->clearing_objects) destroy_picture(&it);
  for (item& it : ctrl->clearing_textures) {
    if (auto* control = live<ani_texture_control>(it)) destroy_ani_texture_control(control);
    item_clear(&it);
  }
  for (item& it : ctrl->interface_objects) destroy_picture(&it);
  for (item& it : ctrl->frame_objects) destroy_picture(&it);
  for (item& it : ctrl->win_markers) destroy_picture(&it);
  for (item& it : ctrl->board_backgrounds) destroy_picture(&it);
  // Messages whose processes went with the mode's list leave their pictures and texts behind.
  delete_screen_obj_oid(kMessageId);
  del_string_obj_by_id(kMessageId);
  // The mode's fonts live in its art: none may outlive it.
  for (s32 font : kModeFonts) unload_font(font);
}

// Swaps a marker's picture for the won one in the same place; win counts from 0. Player 1's first
// win is marker 2 * 1 + 0 = 2, at x 366. Where no marker is alive, as for a second win when one is
// enough, nothing happens.
void pz_show_win_marker(s32 player, s32 win) {
  pz_ctrl* ctrl = puzzle_ctrl;
  if (!ctrl || player < 0 || player > 1 || win < 0 || win > 1) return;
  item& marker = ctrl->win_markers[2 * player + win];
  auto* old = live<rvpdata_screen_obj>(marker);
  if (!old) return;
  // Read before the old picture is destroyed, because its position is the only one used for the
  // new picture.
  const s32 x = old->x, y = old->y;
  destroy_picture(&marker);
  keep(&marker,
       mode_picture(pz_message_art(5), x, y, SCREEN_OBJ_PASS_1, kFrameId, kFrameLayer - 1));
}

// The first call makes the text and later calls only update it, so the object and its place
// persist through the round's score changes.
void pz_show_score(s32 player) {
  pz_ctrl* ctrl = puzzle_ctrl;
  if (!ctrl || player < 0 || player > 1) return;
  char* text = ctrl->score_chars[player];
  pz_score_text(ctrl->scores[player], text, sizeof ctrl->score_chars[player]);
  if (auto* old = live<rvpdata_string_obj>(ctrl->score_texts[player])) {
    update_string_obj(old, kScoreFont, text);
    return;
  }
  // Rows 5 and 6 are the players' score boxes. The text is set against its right edge: player 0 at
  // (257 + 54, 262 + 4) = (311, 266), player 1 at (378, 266).
  const art_row& box = art_puzzle_fighter_static_tbl[5 + player];
  rvpdata_string_obj* obj =
      string_right_xy(kScoreId, kScoreFont, text, box.x + 54, box.y + 4, kScoreLayer);
  if (!obj) return;
  // Taken off the string list like the objects of make_drawn_objects, so it is not drawn from
  // there.
  pull_string_obj(obj);
  item_set(&ctrl->score_texts[player], &obj->hdr);
}

void pz_show_count(pz_board* board) {
  if (!board) return;
  std::snprintf(board->count_chars, sizeof board->count_chars, "%d", int(board->pending_drops));
  const s32 x = PZ_FRAME_X[board->player & 1] + 154;
  const s32 y = PZ_FRAME_Y + 311;
  // The same number is made twice at the same place, once in each blink font, and both texts are
  // taken off the list so that one phase can be drawn at a time. Both are remade on each call.
  for (s32 phase = 0; phase < 2; ++phase) {
    destroy_text(&board->count_text[phase]);
    rvpdata_string_obj* obj =
        string_left_xy(kCountId, kCountFonts[phase], board->count_chars, x, y, kScoreLayer);
    // The old text is already gone and its item clear, so a failure leaves just this phase without
    // a text.
    if (!obj) continue;
    pull_string_obj(obj);
    item_set(&board->count_text[phase], &obj->hdr);
  }
}

void pz_show_message(const pz_message* message) {
  pz_ctrl* ctrl = puzzle_ctrl;
  if (!ctrl || !message) return;
  const s32 player = message->player & 1;
  pz_board* board = &ctrl->boards[player];
  if (message->kind == PZ_MSG_COUNT) {
    // A board's new count replaces the one on screen, with its text.
    if (rvhdr* old = item_check(&board->count_message)) {
      if (auto* last =
              reinterpret_cast<pz_msg_record*>(pdata_of_proc(reinterpret_cast<rvproc*>(old)))) {
        destroy_text(&last->text);
        for (item& it : last->pictures) destroy_picture(&it);
      }
      rvhdr_destroy(old);
    }
    item_clear(&board->count_message);
  }
  pz_msg_record* record = nullptr;
  rvproc* process = start_message_process(&record);
  if (!process) return;
  record->alpha = 255;
  // Clamped before it is narrowed to a byte: 300 becomes 255, where a bare cast would give 44.
  record->fade_step = static_cast<u8>(std::clamp(message->fade_step, 0, 255));
  record->life = message->life;
  record->fade_start = message->fade_start;
  record->hold = message->hold;
  record->x_step = static_cast<s32>(message->x_step);
  record->y_step = static_cast<s32>(message->y_step);
  record->step_change = static_cast<s32>(message->step_change);
  const s32 x = static_cast<s32>(message->x), y = static_cast<s32>(message->y);
  // Fixes the id, layer and y that all message pictures share; the id is what lets
  // pz_remove_display find them.
  auto picture = [&](s32 slot, u32 art, s32 px) {
    return load_2d_pfxobj_xy(slot, kMessageId, art, 0, px, y, kMessageLayer);
  };
  switch (message->kind) {
    case PZ_MSG_COUNT: {
      std::snprintf(record->chars, sizeof record->chars, "%d", int(message->value));
      if (rvpdata_string_obj* text =
              string_center_xy(kMessageId, kMessageFont, record->chars, x, y, kMessageLayer))
        item_set(&record->text, &text->hdr);
      record->owner = board;
      // Lets the next count message for this board find this process and replace it.
      item_set(&board->count_message, &process->hdr);
      break;
    }
    case PZ_MSG_CHAIN:
      for (s32 k = 0; k < 2; ++k) {
        const u32 entry = message->pictures[k];
        // An entry of 11 or more is outside the table and leaves that picture out, so a chain
        // message may show one picture or none.
        if (entry < static_cast<u32>(kChainEntries))
          keep(&record->pictures[k], picture(PZ_MODE_ART_SLOT, art_puzzle_fighter_chains_tbl[entry],
                                             x + k * kChainLabelGap));
      }
      break;
    case PZ_MSG_FLOOR:
      // Here the message gives only an item number, which pz_art completes; a super move's message
      // gives the whole art number. Both use picture 1 and leave picture 0 empty.
      keep(&record->pictures[1], picture(PZ_MODE_ART_SLOT, pz_art(message->pictures[0]), x));
      break;
    case PZ_MSG_SUPERMOVE:
      keep(&record->pictures[1], picture(kSuperMoveArtSlot[player], message->pictures[0], x));
      // A super move message without its picture is dropped whole: the process is destroyed before
      // it joins the list and no sound is played.
      if (!item_check(&record->pictures[1])) {
        rvhdr_destroy(&process->hdr);
        return;
      }
      // A negative sound means the message is silent.
      if (message->sound >= 0) snd_req(message->sound);
      break;
  }
  // Done last, so only a process with its record filled in joins the mode's list.
  rv_insert(&process->hdr, &ctrl->processes);
}

// Fades both board backgrounds alike. Values outside 0 to 255 are clamped, so 300 is fully opaque
// rather than wrapping to 44, and a background that is not alive is passed over.
void pz_background_alpha(s32 alpha) {
  if (!puzzle_ctrl) return;
  for (item& it : puzzle_ctrl->board_backgrounds)
    if (auto* picture = live<rvpdata_screen_obj>(it))
      pfx_2d_obj_set_alpha(picture, static_cast<u8>(std::clamp(alpha, 0, 255)));
}
