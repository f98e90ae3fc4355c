// looks.h -- the fight's small visual services: the lens flares of two arenas, the fighting-style
// sign that slides in when a fighter changes style (with its skewer bar and the finishing-move
// hint), the frozen and energy looks of a fighter, and the finishing-move availability test.
#pragma once

#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/section/section.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

// ---- Lens flares -------------------------------------------------------------------------------

constexpr s32 PID_LENSFLARE = 0x3019;
constexpr s32 PRIORITY_LENSFLARE = 32;
constexpr s32 LENSFLARE_SCREEN_ID = 0x301f;
constexpr s32 LENSFLARE_LAYER = 12;
constexpr s32 LENSFLARE_MAX = 10;
constexpr f32 LENSFLARE_LIMIT = 0.69813f;  // 40 degrees off the view in pitch or heading
// The flare art: the board game's slot in its two modes, else the arena's.
constexpr sec_slot_handle LENSFLARE_BOARD_SLOT = (8 << 16) | 61;
constexpr sec_slot_handle ARENA_ART_SLOT = (2 << 16) | 30;

// One flare along the line from the screen centre toward the sun: its place on that line (0 the
// centre, 1 the sun) and its picture's name. A null name ends a table.
struct lens_entry {
  f32 position;
  const char* texture;
};

// A box that hides the sun: the face plane is perpendicular to `axis` (0 x, 1 y, 2 z) at
// `plane`; the line of sight meets it inside the ranges of the two other axes.
struct lens_box {
  s32 axis;
  f32 plane;
  f32 min[3];
  f32 max[3];
};

// The flare process's data: the sun, the lens table and the boxes it tests.
struct lensflare_pdata {
  rvhdr hdr;
  const RVVECTOR* sun;
  const lens_entry* lens;
  const lens_box* boxes;
  s32 box_count;
};

// A flare made by the process: its picture, place on the line and half size.
struct flare_slot {
  rvpdata_screen_obj* picture;
  f32 position;
  f32 half_height, half_width;
};
struct flare_state {
  flare_slot flares[LENSFLARE_MAX];
  s32 shown;
  s32 count;
};
extern flare_state flare_data;
extern RVVECTOR flare_sun;

extern const lens_entry atrium_lens_table[];
extern const lens_entry duskmere_lens_table[];
extern const RVVECTOR atrium_sun, duskmere_sun;
extern const lens_box atrium_lens_boxes[1];

// How the sun lies from the camera: visible when both angle differences are inside the limit
// and no box is hit; `a` and `b` the heading and pitch differences over the limit.
struct lensflare_view {
  bool visible;
  f32 a, b;
};
// The sun seen from a camera at `pos` with angles `ang` (pitch, heading).
lensflare_view lensflare_look(const RVVECTOR* pos, const RVVECTOR* ang, const RVVECTOR* sun,
                              const lens_box* boxes, s32 box_count);
// True when the line through `from` along `dir` meets the box's plane strictly inside its ranges
// on the two other axes (behind the start too); never for a line nearly parallel to the plane.
bool lens_box_hit(const lens_box* box, const RVVECTOR* from, const RVVECTOR* dir);
// The vertex alpha of the flares for a visible view: 255 x (0.25 + 0.75 x (1 - m)), m the larger
// of |a| and |b|, toward zero.
s32 lensflare_alpha(const lensflare_view& view);

void atrium_start_lensflare();
void duskmere_start_lensflare();
void duskmere_stop_lensflare();
f32 lensflare_proc();
f32 lensflare_proc2();

// ---- Fighting-style signs ----------------------------------------------------------------------

constexpr s32 PID_FSTYLE_SIGN_P1 = 0x3003, PID_FSTYLE_SIGN_P2 = 0x3004;
constexpr s32 PRIORITY_FSTYLE_SIGN = 32;
constexpr s32 FSTYLE_SIGN_ID = 0x3002;
constexpr s32 FSTYLE_HINT_ID = 0x2084;
constexpr s32 FSTYLE_SKEWER_ID_P1 = 0x2052, FSTYLE_SKEWER_ID_P2 = 0x2053;
constexpr s32 FSTYLE_SIGN_LAYER = 42, FSTYLE_SKEWER_LAYER = 43;
constexpr s32 FSTYLE_LFT_START_X = 0, FSTYLE_LFT_END_X = 20;
constexpr s32 FSTYLE_RGHT_START_X = 640, FSTYLE_RGHT_END_X = 625;
constexpr s32 SKEWER_LEFT_OVERHANG = 20, SKEWER_RIGHT_OVERHANG = 10;
constexpr s32 FSTYLE_SIGN_Y = 32;
constexpr s32 FSTYLE_SLIDE_STEP = 30;
constexpr s32 FSTYLE_HINT_WIDTH = 157;
constexpr s32 SKEWER_TEXTURE_LENGTH = 8;
// The common heads-up art: the bar, its tip and the finishing-move hint.
constexpr sec_slot_handle COMMON_ART_SLOT = (1 << 16) | 5;
constexpr u32 common_art_id(u32 item) { return (2u << 16) | item; }
constexpr u32 COMMON_ITEM_SKEWER = 0x1a, COMMON_ITEM_SKEWER_TIP = 0x1b,
              COMMON_ITEM_ENDSTRIKE_HINT = 0x1c, COMMON_ITEM_FREEZE = 0x3b;

extern rvpdata_screen_obj* player_fstyle_sign[2];
extern item p1_skewer_item, p1_skewer_tip_item, p2_skewer_item, p2_skewer_tip_item;
extern s32 f_p1_showing_endsttrike, f_p2_showing_endsttrike;
extern s32 f_p1_show_endstrike_off, f_p2_show_endstrike_off;

// The art slot that holds style i's sign art for player n, and the arena style n's.
constexpr sec_slot_handle fstyle_sign_slot(s32 player, s32 i) {
  return ((3 + player) << 16) | (13 + i);
}
// The sign's width in screen units of a style (0 without a style table).
s32 fstyle_sign_width(const moveset* style);

// The texture of a fighter's style i (0 to 2) sign, as the move list shows it; null when the style
// or its sign is missing.
RwTexture* fstyle_sign_texture(rvpdata_plyr* record, s32 i);
void load_player_fstyle_signs(rvpdata_plyr* record);
void load_bgnd_fstyle_sign(s32 n);
void kill_fstyle_signs_for_plyr(plyr_info_struct* info);
void kill_all_fstyle_signs();
// Shows the sign of a newly active style for player 0 or 1 (see looks.cpp for when not).
void show_fighting_style(moveset* style, s32 player);
f32 fighting_style_sign_proc();
// Places player n's bar and tip along his sign (made when missing).
void update_skewer_positions(s32 player, const rvpdata_screen_obj* sign, s32 width);

// ---- Frozen and energy looks -------------------------------------------------------------------

constexpr s32 PID_FREEZE_LIGHT_P1 = 0x2039, PID_FREEZE_LIGHT_P2 = 0x203a;
constexpr s32 PRIORITY_FREEZE_LIGHT = 31;
constexpr u8 RVOBJ_SPECIAL_LOOK = 0x02;  // of the object's extra flags
constexpr u32 FROZEN_LIGHT_FLAGS = 0x20, NORMAL_FIGHTER_LIGHT_FLAGS = 0x1004;
constexpr s32 SND_FREEZE = 840, SND_FREEZE_HERO = 788;
constexpr const char* ENERGY_TEXTURE = "TELE_ENERGY";

extern const light_def plyr_freeze_light;

// The current fighter's looks: nothing without a fighter object or when already frozen.
void apply_special_fx_to_player(RwTexture* texture);
void freeze_player();
void turn_into_energy_player();
void unfreeze_player();
f32 p_freeze_light();

// 1 when a finishing move is available, the match is decided and player (0 or 1) won the round.
s32 can_i_do_endstrike_now(s32 player);

// Fills the services that the fight, the styles, the hits, the arenas and the computer opponent
// call, and binds the script commands.
void combat_looks_install();
