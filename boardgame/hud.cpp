// hud.cpp -- the board's HUD: each side's piece panel at the bottom of the screen (the class
// portrait and icon of the piece last looked at, its power bar and border) sliding in, switching,
// sliding out and dimming behind the cursor; and, in a capture fight, the fight's art and strings
// and the advantage banners that add their bonuses to the fighters' lives at each round start.

#include <algorithm>

#include "audio/game/game_sound.h"
#include "boardgame/boardgame.h"
#include "combat/lifebars/lifebars.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

constexpr s32 W = RVC_SCREEN_WIDTH, H = RVC_SCREEN_HEIGHT;

// The side record's HUD pictures.
constexpr s32 HUD_BORDER = 0, HUD_FRAME = 1, HUD_RED = 2, HUD_GREEN = 3;
// The green bar's horizontal scale at power 1; stretch_green multiplies it by the piece's power.
constexpr f32 FILL_STRETCH = 6.0f;
constexpr u8 DIMMED_ALPHA = 50;
constexpr f32 PANEL_STEP = 6.0f;

// The order matters: these values index panel::pictures, REST_Y and the X tables in rest_x and
// start_x.
enum panel_element { PORTRAIT, ICON, FRAME, RED, GREEN, BORDER, ELEMENTS };
constexpr s32 REST_Y[ELEMENTS] = {61, 55, 15, 42, 42, 59};

// The in-fight art and strings.
constexpr sec_slot_handle INGAME_ART_SLOT = 0xE003E;
constexpr const char* INGAME_ART = "rvchess_ingame_art.sec";
constexpr u32 STRINGS_BANK = 3u << 16;  // script slot 2
constexpr const char* STRINGS = "boardgame_strings_eng.rvb";
constexpr s32 BANNER_LAYER = 0x52;

// The advantage display.
constexpr u8 FLAG_ATTACKER_SIDE_0 = 0x80, FLAG_DEFENDER_0_ON_CELL = 0x04;
constexpr u8 FLAG_DEFENDER_1_ON_CELL = 0x02;
// Each further banner in a column is placed 23 lower in y: slot 0 at H - 120, slot 1 at H - 143,
// slot 2 at H - 166.
constexpr s32 BANNER_Y = H - 120, BANNER_SLOT_DROP = 23;
constexpr u32 BANNER_TICKS = 8, BANNER_FADE_BASE = 125, POWER_CELL_DELAY = 50;
constexpr s32 BANNER_FADE_STEP = 6;
constexpr f32 ADVANTAGE_WAIT = 40.0f, LIVES_WAIT = 65.0f;
constexpr f32 FIGHT_START = 0.1f, FIGHT_END = 1.5f;
// Covers the 1.4 between FIGHT_START and FIGHT_END in 15 steps.
constexpr f32 FIGHT_STEP = 1.4f / 15.0f;
constexpr s32 FIGHT_FADE_STEP = 51, FIGHT_FADE_DELAY = 60;
constexpr s32 SND_FIGHT = 0, FIGHT_SOUND_DELAY = 10;
constexpr f32 BONUS_WAIT = 5.0f;
constexpr s32 SND_BONUS = 949;
constexpr s32 SHAKE_COUNT = 2;
constexpr f32 SHAKE_AMPLITUDE = 0.01f;

// The cast is not checked, so pass only items that hold a 2D picture.
rvpdata_screen_obj* picture_of(const item* it) {
  return reinterpret_cast<rvpdata_screen_obj*>(item_check(it));
}

// A set flag moves the portrait 128 further left on side 1, in both rest_x and start_x. A piece
// without a roster row counts as not flagged.
bool hud_flag(const rv_chess_piece* piece) {
  const rv_chess_roster_row* row = rv_chess_roster_row_at(piece->roster_index);
  return row && row->hud_flag;
}

s32 hud_width(const rv_chess_piece* piece) {
  return piece->piece_class < u32(RVC_CLASSES)
             ? g_board_game_controller.classes[piece->piece_class].hud_width
             : 0;
}

// The panel's six pictures for the piece (those that are missing are null).
struct panel {
  // Starts with null pointers, so the helpers below can be called on an element without testing it
  // first.
  rvpdata_screen_obj* pictures[ELEMENTS] = {};
};
// The portrait and icon depend on the piece's class, while the frame, bars and border belong to
// the side and are shared by its pieces. That is why switching pieces hides only the portrait and
// the icon. A null piece, a bad side or no board gives a panel of nulls.
panel panel_of(const rv_chess_piece* piece) {
  panel p;
  if (!piece || piece->side >= RVC_SIDES || !rv_chess_pdata) return p;
  rv_chess_team* team = rv_chess_pdata->teams[piece->side];
  if (piece->piece_class < u32(RVC_CLASSES)) {
    p.pictures[PORTRAIT] = picture_of(&team->class_portraits[piece->piece_class]);
    p.pictures[ICON] =
        picture_of(&g_board_game_controller.classes[piece->piece_class].class_icons[piece->side]);
  }
  p.pictures[FRAME] = picture_of(&team->hud_pictures[HUD_FRAME]);
  p.pictures[RED] = picture_of(&team->hud_pictures[HUD_RED]);
  p.pictures[GREEN] = picture_of(&team->hud_pictures[HUD_GREEN]);
  p.pictures[BORDER] = picture_of(&team->hud_pictures[HUD_BORDER]);
  return p;
}

// Side 0 is placed from the left edge and side 1 from the right. On side 1 the icon is aligned by
// its right edge: a width of 40 gives W - 59, so it ends at W - 19.
s32 rest_x(const rv_chess_piece* piece, panel_element e) {
  if (piece->side == 0) {
    constexpr s32 X[ELEMENTS] = {5, 27, -98, 33, 33, -5};
    return X[e];
  }
  switch (e) {
    case PORTRAIT: return hud_flag(piece) ? W - 257 : W - 129;
    case ICON: return W - 19 - hud_width(piece);
    case FRAME: return W - 154;
    case RED: return W - 130;
    case GREEN: return W - 27;
    default: return W - 119;
  }
}

// Each element starts the same distance from its place in rest_x, 125 on side 0 and 130 on side 1,
// so one common step slides the panel in as a block. Keep these differences equal when changing
// either function.
s32 start_x(const rv_chess_piece* piece, panel_element e) {
  if (piece->side == 0) {
    constexpr s32 X[ELEMENTS] = {-120, -98, -223, -92, -92, -130};
    return X[e];
  }
  switch (e) {
    case PORTRAIT: return hud_flag(piece) ? W + 1 - 128 : W + 1;
    case ICON: return W + 111 - hud_width(piece);
    case FRAME: return W - 24;
    case RED: return W;
    case GREEN: return W + 103;
    default: return W + 11;
  }
}

// Power 0.5 gives a scale of 3 on side 0 and -3 on side 1, where the negative sign mirrors the bar
// so that it grows the other way.
void stretch_green(rvpdata_screen_obj* green, const rv_chess_piece* piece) {
  if (!green) return;
  const f32 stretch = FILL_STRETCH * piece->power;
  green->scale_x = piece->side == 1 ? -stretch : stretch;
}

void hide(rvpdata_screen_obj* picture) {
  if (picture) hide_screen_obj(picture);
}

void show_at(rvpdata_screen_obj* picture, s32 x, s32 y) {
  if (!picture) return;
  picture->x = x;
  picture->y = y;
  unhide_screen_obj(picture);
}

// Here y is absolute but x is relative, so a slide continues from wherever the picture stands.
void move_by(rvpdata_screen_obj* picture, s32 y, s32 step) {
  if (!picture) return;
  picture->y = y;
  picture->x += step;
  unhide_screen_obj(picture);
}

// ---- The advantage banners ----------------------------------------------------------------------

struct banner_row {
  // One kind of banner: its picture, its left column positions, the life it adds and what to call
  // on arrival. The callbacks take no arguments, so each side needs its own function, and those
  // functions read bonus from the same row.
  const char* picture;
  s32 start_x, rest_x;  // of the left column; the right one starts at W and rests at W/2 + 35
  f32 bonus;
  void (*callbacks[RVC_SIDES])();
};
const banner_row ON_POWER_CELL = {"ON_POWER_CELL",
                                  -201,
                                  W / 2 - 236,
                                  1.0f,
                                  {rv_chess_on_pwr_cell_1_bonus_slid_into_place_cb,
                                   rv_chess_on_pwr_cell_2_bonus_slid_into_place_cb}};
const banner_row ATTACKER = {
    "RVC_IN_GAME_ATTACKER_BONUS",
    -209,
    W / 2 - 244,
    0.1f,
    {rv_chess_attacker_1_bonus_slid_into_place_cb, rv_chess_attacker_2_bonus_slid_into_place_cb}};
const banner_row POWER_CELL = {
    "RVC_POWER_CELL_BONUS_25",
    -238,
    W / 2 - 273,
    0.25f,
    {rv_chess_pwr_cell_1_bonus_slid_into_place_cb, rv_chess_pwr_cell_2_bonus_slid_into_place_cb}};

// The bonus is given by the callback when the banner arrives, not here. If the picture cannot be
// loaded or the slide cannot start, the callback is called directly so that the fighter still gets
// the bonus; it sleeps, so the caller must be a process that can.
void start_banner(const banner_row& row, s32 side, s32 slot, s32 delay, s32 fade_delay) {
  rvpdata_screen_obj* picture =
      load_named_2d_pfxobj(INGAME_ART_SLOT, RVC_PICTURE_ID, row.picture, 0, BANNER_LAYER);
  if (!picture) {
    OSReport("duelforge: the in-fight art has no %s; its bonus is given without it\n", row.picture);
    row.callbacks[side]();
    return;
  }
  const s32 from = side == 0 ? row.start_x : W;
  const s32 to = side == 0 ? row.rest_x : W / 2 + 35;
  // At least 1, because the distance is divided by it below.
  const s32 ticks = std::max(s32(rv_chess_scaled_ticks(BANNER_TICKS)), 1);
  show_at(picture, from, BANNER_Y - BANNER_SLOT_DROP * slot);
  // The distance is W / 2 - 35 for the three banners on either side, negative on side 1. The
  // division drops the remainder, so the exact end position is passed as well.
  if (!rv_chess_slide_picture(picture, (to - from) / ticks, to, delay, row.callbacks[side]))
    row.callbacks[side]();
  rv_chess_fade_picture(picture, BANNER_FADE_STEP, fade_delay);
}

// One column of banners: the defender on a power cell alone, else the attacker's banner and one
// banner per power cell the side holds, at most two.
void start_column(s32 side, bool defender_on_cell, bool attacking, u32 cells, s32 fade_delay) {
  // A defender on a power cell gets only this banner, worth 1.0; the side's other cells add
  // nothing.
  if (defender_on_cell) {
    start_banner(ON_POWER_CELL, side, 0, 0, fade_delay);
    return;
  }
  s32 slot = 0;
  // The attacker's banner takes slot 0 when there is one, which moves the cells up a slot. An
  // attacker with two cells gets delays of 0, 50 and 100 before scaling, and bonuses of 0.1 + 0.25
  // + 0.25 = 0.6.
  if (attacking) start_banner(ATTACKER, side, slot++, 0, fade_delay);
  for (u32 i = 0; i < std::min(cells, 2u); ++i, ++slot)
    start_banner(POWER_CELL, side, slot, s32(rv_chess_scaled_ticks(POWER_CELL_DELAY * u32(slot))),
                 fade_delay);
}

// Sleeps first, so it must run in a process with a stack; the shake, the sound and the added life
// then come together.
void bonus(s32 player, f32 amount) {
  rvproc_sleep(BONUS_WAIT);
  shake_camera(SHAKE_COUNT, SHAKE_AMPLITUDE);
  snd_req(SND_BONUS);
  pbar_force_pb_setting_with_offset(player, amount);
}

}  // namespace

// ---- The piece panels ---------------------------------------------------------------------------

bool rv_chess_panel_dimmed(const rv_chess_team_monitor_pdata* record) {
  // True when the side's cursor is behind the panel now shown. The side is checked before it is
  // used as an index, and a record with no panel shown is never dimmed.
  if (!rv_chess_pdata || !record || record->side >= u32(RVC_SIDES) || !record->panel_shown)
    return false;
  rvhdr* h = item_check(&rv_chess_pdata->side_cursors[record->side].marker);
  return h && rv_chess_cursor_behind_panel(as_rvobj(h), record->panel_shown->side);
}

// Only chooses the piece and sets the flags. With no panel up it places the pictures off to the
// side and lets rv_chess_bottom_hud_transition_update slide them in; with one already up,
// rv_chess_bottom_hud_snap_update swaps the piece in place.
void rv_chess_hud_set_piece_portrait(s32, rv_chess_piece* piece) {
  if (!rv_chess_pdata || !piece || piece->side >= RVC_SIDES) return;
  rv_chess_team_monitor_pdata* r = rv_chess_pdata->teams[piece->side]->team_monitor_data;
  if (!r) return;
  r->flags &= u8(~RVC_TM_PANEL_OUT);
  // The earlier piece was still sliding in and will not arrive, so its own two pictures are hidden
  // before the target changes.
  if ((r->flags & RVC_TM_PANEL_MOVING) && r->panel_shown != r->panel_to_show) {
    const panel old = panel_of(r->panel_to_show);
    hide(old.pictures[PORTRAIT]);
    hide(old.pictures[ICON]);
  }
  r->panel_to_show = piece;
  if (r->panel_shown) {
    r->flags &= u8(~RVC_TM_PANEL_MOVING);
    return;
  }
  const panel p = panel_of(piece);
  // An earlier showing may have left this portrait dimmed at 50.
  if (p.pictures[PORTRAIT]) pfx_2d_obj_set_alpha(p.pictures[PORTRAIT], 255);
  for (s32 e = 0; e < ELEMENTS; ++e)
    if (rvpdata_screen_obj* picture = p.pictures[e]) picture->x = start_x(piece, panel_element(e));
  r->flags |= RVC_TM_PANEL_MOVING;
}

// Puts the panel straight to its resting place for panel_to_show. The old portrait and icon are
// hidden first, so when the piece has not changed they are simply shown again.
void rv_chess_bottom_hud_snap_update(rv_chess_team_monitor_pdata* r, s32 skip_dimming) {
  if (!r) return;
  if (r->panel_shown) {
    const panel old = panel_of(r->panel_shown);
    hide(old.pictures[PORTRAIT]);
    hide(old.pictures[ICON]);
  }
  rv_chess_piece* piece = r->panel_to_show;
  if (!piece) {  // nothing to show: the panel goes
    r->panel_shown = nullptr;
    return;
  }
  const panel p = panel_of(piece);
  for (s32 e = 0; e < ELEMENTS; ++e)
    show_at(p.pictures[e], rest_x(piece, panel_element(e)), REST_Y[e]);
  stretch_green(p.pictures[GREEN], piece);
  // Must be set before the dimming test, which reads panel_shown.
  r->panel_shown = piece;
  if (!skip_dimming && p.pictures[PORTRAIT])
    pfx_2d_obj_set_alpha(p.pictures[PORTRAIT], rv_chess_panel_dimmed(r) ? DIMMED_ALPHA : 255);
}

// Moves the panel one step in or out. Sliding in ends with a snap to the exact resting place;
// sliding out ends with the pictures hidden and no piece recorded.
void rv_chess_bottom_hud_transition_update(rv_chess_team_monitor_pdata* r) {
  if (!r) return;
  rv_chess_piece* piece = r->panel_to_show;
  if (!piece) {
    r->flags &= u8(~(RVC_TM_PANEL_MOVING | RVC_TM_PANEL_OUT));
    r->panel_shown = nullptr;
    return;
  }
  // Cut to whole pixels, so a game speed of 0.5 moves 3. Leaving and being on side 1 each reverse
  // the direction, so a side 1 panel that leaves moves right.
  s32 step = s32(PANEL_STEP * game_speed);
  if (r->flags & RVC_TM_PANEL_OUT) step = -step;
  if (piece->side == 1) step = -step;
  const panel p = panel_of(piece);
  rvpdata_screen_obj* portrait = p.pictures[PORTRAIT];
  move_by(portrait, REST_Y[PORTRAIT], step);
  const s32 x = portrait ? portrait->x : start_x(piece, PORTRAIT);
  // Arrival is judged by the portrait alone. On side 0 steps of 6 take it from -120 to 6 in 21
  // steps, and the snap then sets 5. On side 1 it has arrived once below W - 129. A flagged
  // portrait starts at W - 127 and would pass that test after one step, so it has its own limit, W
  // - 258.
  if (!(r->flags & RVC_TM_PANEL_OUT) && portrait && x >= 6 &&
      (x < W - 258 || (!hud_flag(piece) && x < W - 129))) {
    rv_chess_bottom_hud_snap_update(r, 1);
    r->panel_shown = piece;
    r->flags &= u8(~RVC_TM_PANEL_MOVING);
    return;
  }
  // From 5, steps of 6 pass -130 after 23 moves. Without a portrait there is no position to
  // follow, so the panel goes at once.
  if ((r->flags & RVC_TM_PANEL_OUT) && (!portrait || x < -130 || x > W + 10)) {
    for (rvpdata_screen_obj* picture : p.pictures) hide(picture);
    r->panel_shown = r->panel_to_show = nullptr;
    r->flags &= u8(~RVC_TM_PANEL_OUT);
    return;
  }
  move_by(p.pictures[ICON], REST_Y[ICON], step);
  // While a panel is recorded as shown, the shared frame, bars and border stay where they are and
  // only the portrait and icon move.
  if (r->panel_shown) return;
  for (panel_element e : {FRAME, RED, GREEN, BORDER}) move_by(p.pictures[e], REST_Y[e], step);
  stretch_green(p.pictures[GREEN], piece);
}

// ---- The capture fight
// ---------------------------------------------------------------------------

void rv_chess_in_fight_setup() {
  if (rv_file_table* bundle = SERVICE(boardgame_services, board_game_ingame_bundle)()) {
    load_ssf(bundle);
    // Loaded only when the slot is empty, so a repeated call does not load the art again.
    if (get_slot_file_count(INGAME_ART_SLOT) <= 0) {
      if (add_art_section_by_name_async_language(INGAME_ART_SLOT, INGAME_ART))
        wait_for_slot_load(INGAME_ART_SLOT);
      else
        OSReport("duelforge: the in-game bundle has no %s\n", INGAME_ART);
    }
  } else {
    OSReport("duelforge: the disc has no board game's in-game bundle; the fight goes without it\n");
  }
  load_string_bank(STRINGS_BANK, STRINGS);
  // Both fighters start from a life of 1.0, and the advantage bonuses are added later by the
  // banner callbacks.
  for (s32 player = 0; player < RVC_SIDES; ++player) g_game_info.players[player].life = 1.0f;
}

// Sleeps between its stages, so it must run as a process: the banners slide in and give their
// bonuses, the fight picture follows, and the resulting lives are recorded last.
void rv_chess_advantage_hud() {
  const u8 flags = board_game_save_data.board_flags;
  const bool side_0_attacks = (flags & FLAG_ATTACKER_SIDE_0) != 0;
  const u32 cells[RVC_SIDES] = {rv_chess_power_cells(0), rv_chess_power_cells(1)};
  // The number of banners in one column, taken from side 0 if it holds cells and otherwise from
  // side 1. It is never below 1, so n - 1 cannot wrap.
  u32 n = 1;
  if (cells[0] > 0)
    n = cells[0] + (side_0_attacks ? 1 : 0);
  else if (cells[1] > 0)
    n = cells[1] + (side_0_attacks ? 0 : 1);
  // Both columns share this delay. Side 0 attacking with two cells gives n = 3 and 2 * 8 + 125 =
  // 141; with no cells held it is 125.
  const s32 fade_delay = s32((n - 1) * BANNER_TICKS + BANNER_FADE_BASE);

  rvproc_sleep(ADVANTAGE_WAIT);
  start_column(0, flags & FLAG_DEFENDER_0_ON_CELL, side_0_attacks, cells[0], fade_delay);
  start_column(1, flags & FLAG_DEFENDER_1_ON_CELL, !side_0_attacks, cells[1], fade_delay);
  rvproc_sleep(f32(fade_delay));

  if (rvpdata_screen_obj* fight = load_named_2d_pfxobj(INGAME_ART_SLOT, RVC_PICTURE_ID,
                                                       "RVC_IN_GAME_FIGHT", 0, BANNER_LAYER)) {
    rv_chess_show_scale_message(fight, W / 2, H / 2, FIGHT_START, FIGHT_STEP, FIGHT_END, 0, 0);
    rv_chess_fade_picture(fight, FIGHT_FADE_STEP, FIGHT_FADE_DELAY);
  }
  snd_req_delay(SND_FIGHT, FIGHT_SOUND_DELAY);
  // The lives are read only after this wait because the bonuses change them; recorded too early,
  // fight_start_lives would lack part of the advantage.
  rvproc_sleep(LIVES_WAIT);
  for (s32 player = 0; player < RVC_SIDES; ++player)
    board_game_save_data.fight_start_lives[player] = g_game_info.players[player].life;
}

// The 1 and 2 in these names stand for players 0 and 1.
void rv_chess_on_pwr_cell_1_bonus_slid_into_place_cb() { bonus(0, ON_POWER_CELL.bonus); }
void rv_chess_attacker_1_bonus_slid_into_place_cb() { bonus(0, ATTACKER.bonus); }
void rv_chess_pwr_cell_1_bonus_slid_into_place_cb() { bonus(0, POWER_CELL.bonus); }
void rv_chess_on_pwr_cell_2_bonus_slid_into_place_cb() { bonus(1, ON_POWER_CELL.bonus); }
void rv_chess_attacker_2_bonus_slid_into_place_cb() { bonus(1, ATTACKER.bonus); }
void rv_chess_pwr_cell_2_bonus_slid_into_place_cb() { bonus(1, POWER_CELL.bonus); }
