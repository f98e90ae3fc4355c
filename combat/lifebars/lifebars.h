// lifebars.h -- the fight's heads-up display: for each player a life bar whose shown life chases
// the real one, its frame pieces, the character's name and small head, the combo-breaker bolts,
// the round-win medals and the three state lights; the round clock's ring (or the centre piece of
// an untimed fight) and the win-streak text. The functions through which every hit, refill and
// bonus changes a player's life during a fight. docs/lifebars.md gives the layout.
#pragma once

#include "fight/game/game_info.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/services.h"
#include "kernel/section/section.h"
#include "scene/twod/twod.h"

// ---- The art and the layout ------------------------------------------------------------------

// Every picture comes from the common heads-up art in the fighting-art slot, at art id
// (2 << 16) | item; the small heads from the players' shared art slots, by name.
constexpr sec_slot_handle PBAR_ART_SLOT = (1 << 16) | 5;
constexpr u32 pbar_art_id(u32 item) { return (2u << 16) | item; }
constexpr u32 PBAR_ITEM_FILL = 0x12, PBAR_ITEM_FRAME = 0x13, PBAR_ITEM_FRAME_B = 0x14,
              PBAR_ITEM_RED = 0x15, PBAR_ITEM_RING = 0x16, PBAR_ITEM_CENTRE = 0x17,
              PBAR_ITEM_MEDAL = 0x18, PBAR_ITEM_BOLT = 0x19, PBAR_ITEM_LIGHT_1 = 0x28,
              PBAR_ITEM_LIGHT_FRAME = 0x2b;  // lights 2 and 3 follow light 1
constexpr const char* PBAR_HEAD_NAME = "LILHEAD";
constexpr sec_slot_handle PBAR_HEAD_SLOT[2] = {0x3000b, 0x4000b};

// Screen ids of the pieces.
constexpr s32 PBAR_ID_BAR = 0x2017;  // fills, reds and bolts
constexpr s32 PBAR_ID_FRAME = 0x2015;
constexpr s32 PBAR_ID_NAME = 0x2016;
constexpr s32 PBAR_ID_HEAD[2] = {0x2050, 0x2051};
constexpr s32 PBAR_ID_CENTRE = 0x204f;
constexpr s32 PBAR_ID_MEDAL = 0x2022;
constexpr s32 PBAR_ID_LIGHT_FRAME = 0x2027;
constexpr s32 PBAR_ID_LIGHT[3] = {0x2028, 0x2029, 0x202a};
constexpr s32 PBAR_ID_WINS = 0x201e;

// Geometry: x of player 1's frame and base of every offset, the bar's inner offset and length,
// its two edges' y, the slant of its outer end, and x of the centre piece.
constexpr s32 BAR_BACK_X = 8;
constexpr s32 PB_CNTR_RING_X = 256;
constexpr s32 PBAR_INNER = 24, PBAR_LENGTH = 262, PBAR_Y_LOW = 417, PBAR_Y_HIGH = 431,
              PBAR_SLANT = 7;
constexpr s32 PBAR_FONT_NAME = 5, PBAR_FONT_WINS = 0;
constexpr s32 PBAR_MEDALS_PER_PLAYER = 3, PBAR_MEDAL_STEP = 24;
constexpr s32 PBAR_WINS_TEXT = 5;  // of the built-in texts: "WINS: %d"
constexpr u32 PBAR_MIRRORED = SCREEN_OBJ_MIRRORED;

// The drain: the shown life moves bar_speed a tick, faster while the bars slide in; the warning
// sound plays once a round when the shown life runs down to PBAR_WARNING_LIFE or less.
constexpr f32 PBAR_SPEED = 0.01f, PBAR_SLIDE_SPEED = 0.122449f, PBAR_WARNING_LIFE = 0.06f;
constexpr s32 SND_PBAR_LOW_LIFE = 3522, SND_PBAR_SLIDE = 3483, SND_PBAR_OPEN = 3484;

// The processes.
constexpr s32 PID_POWER_BAR = 0x2003, PRIORITY_POWER_BAR = 32;
constexpr s32 PID_STATE_LIGHTS = 0x2093, PID_EXTEND_PBARS = 0x2094, PRIORITY_PBAR_PROCS = 31;
constexpr s32 PBAR_SLIDE_STEP = 30;  // units the outer edges move a tick while sliding in
constexpr s32 PBAR_FADE_STEP = 8;    // alpha a tick while the hidden pieces fade in
constexpr s32 PBAR_OFF_TICKS = 20, PBAR_OFF_STEP = 6;  // the slide off: 120 units in 20 ticks
constexpr s32 PBAR_LIGHT_STEP = 40, PBAR_LIGHT_START_ALPHA = 39;
constexpr u8 PLYR_LIGHT_RED = 0x80, PLYR_LIGHT_ARENA = 0x40, PLYR_LIGHT_GREEN = 0x20;
constexpr u8 PLYR_ARENA_OVERRIDE = 0x10;  // set by the arena code while it overrides a reaction

// ---- The display's state ---------------------------------------------------------------------

extern f32 p1_disp_life, p2_disp_life;  // the life each bar shows
extern f32 bar_speed;
extern s32 f_p1_force_adjustment, f_p2_force_adjustment;  // copy the real life in at once
extern s32 f_p1_warning_given, f_p2_warning_given;        // the low-life sound played this round
extern s32 f_powerbars_retracted;
extern s32 p1_last_combo_break_count, p2_last_combo_break_count;  // -1 forces a redraw
// The outer x of the four bar quads while retracted.
extern f32 p1_bar_back_start, p1_bar_red_start, p2_bar_back_start, p2_bar_red_start;
// Player 1's medals from slot 0, player 2's from slot 3 (weak handles: the fight's 2D clean-up
// may have destroyed them).
extern item medal_objs[8];
extern item pwr_bar_proc_item;
extern item p1_pbar_item, p2_pbar_item, p1_pbar_red_item, p2_pbar_red_item;
extern item p1_pbar_back_item, p2_pbar_back_item, p1_pbar_backb_item, p2_pbar_backb_item;
extern item p1_bar_icon_item, p2_bar_icon_item, pbar_cntr_item, pbar_cntr_dragon_item;
extern item p1_bolt_1_item, p1_bolt_2_item, p1_bolt_3_item;
extern item p2_bolt_1_item, p2_bolt_2_item, p2_bolt_3_item;
extern item p1_name_item, p2_name_item;

// ---- Building and taking down ----------------------------------------------------------------

// Builds the whole display for a match (retracted in the first round of a fight that is not
// practice, an adventure fight or a demonstration) and starts the bar and light processes. A
// piece whose art is missing is left out; the rest is built.
void init_pwr_bars();
// Removes every piece, the bar process and the light processes.
void destroy_pwr_bars();
// The fill quads from the shown lives: L = shown life (+ 0.02 below 0.5), F = 262 x L, the outer
// end slanting by 7; a shown life of 0 leaves a sliver. Nothing unless both fills exist.
void update_power_bar_verts();
// Starts the bar process (pid 0x2003) unless one runs.
void start_powerbar_monitor();
s32 are_powerbars_retracted();
// Collapses the bars and hides their pieces (round 1 of a fight that is not practice, an
// adventure fight or a demonstration, both frames and reds present).
void retract_power_bars();
// Starts the slide-in (same conditions, while retracted).
void extend_powerbars();
// Redraws the medals from the rounds won.
void update_plyr_medals();
// (Re)builds the one win-streak text: player 1's streak, else player 2's.
void show_wins_in_a_row();
// Shows each player's bolts for his combo breakers left, when the count changed.
void update_combo_break_counts();
// Makes both players' light frames and lights and starts their process (pid 0x2093).
void init_fighting_state_lights();

// The processes' bodies.
f32 p_power_bar_proc();
f32 p_update_fighting_state_lights();
f32 p_extend_powerbars();
f32 p_unhide_pbar_items();
// Slides every piece 120 units away over 20 ticks, then ends; a process with a stack.
f32 p_move_pbars_off_screen();

// ---- Lives -----------------------------------------------------------------------------------

// Change one player's life by `amount`: -1.0 kills; other damage is ignored in a demonstration,
// and any change outside the fighting phase of an arcade, versus or capture fight. A fatal hit
// in practice refills the life. 1 when the change left him dead, else 0.
s32 adjust_p1_life(f32 amount);
s32 adjust_p2_life(f32 amount);
// The same for player 0 or 1; another number does nothing and returns 0.
s32 adjust_player_life(s32 player, f32 amount);
// Adds the offset to player 0's life (any other number: player 2's), held within 0 and 1, and has
// the bar copy it at once.
void pbar_force_pb_setting_with_offset(s32 player, f32 offset);
// The state lights' tests on the player's fighter: red while his blocking is disabled or his
// ordinary no-block tick is ahead of the game tick; green while he is launched, his launch
// no-block tick is ahead, or he is airborne. 0 without a fighter.
s32 check_for_red_light(plyr_info_struct* info);
s32 check_for_green_light(plyr_info_struct* info);

// ---- What the bars ask of the subsystems around them -----------------------------------------
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define LIFEBARS_SERVICES(X)                                                                       \
  X(mission_shows_fight_messages, s32(), adventure, DEFAULT(1),                                    \
    "1 when the adventure fight's mission shows the standard fight messages")                      \
  X(round_clock_text, rvpdata_string_obj*(), fight, DEFAULT(nullptr),                              \
    "the round clock's text; null: none")
// clang-format on
SERVICE_TABLE(lifebars_services, LIFEBARS_SERVICES);
