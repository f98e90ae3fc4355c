// styles.h -- a fighter's fighting styles: the change of the active style (the style-change
// button, the script commands, the finisher stance it opens while a finishing move is
// available), the weapon-style test, and the computer opponent's row counts of a style table,
// made when the style loads. The moveset record and the style table are fight/fighter's.
#pragma once

#include "fight/fighter/fighter.h"
#include "kernel/proc/services.h"

// The style-change button's sounds: a change, and the finisher stance.
constexpr s32 SND_STYLE_CHANGE = 3521;
constexpr s32 SND_FINISHER_STANCE = 3525;
// Ticks the finisher stance lasts at most.
constexpr s32 FINISHER_STANCE_TICKS = 480;
// The partner switch's process of player number n is PID_PLYR_SIDEKICK + n (fighter.h).

// The fighter's next style, in this order: the mission's statistics; a carried arena weapon back
// home; a weapon style's weapons hidden; the index moved on (past 2 back to 0; for the partner
// character, 27, whose two partners have a style each, back to the partner in front and never
// beyond 1); a style without a style table skipped, and two in a row fall back to style 0; the
// style's table and weapons made active; a weapon style's live weapons in hand and shown, and
// the style-change hook; the style sign. The first call of a fight turns NO_ACTIVE_STYLE into 0.
void advance_active_moveset(rvpdata_plyr* record);
// Script command: sound SND_STYLE_CHANGE, and the next style of player 1's fighter when the
// running process is his fighter process (pid 0x1001), else of player 2's.
void advance_my_moveset();
moveset* get_active_moveset_from_pdata(rvpdata_plyr* record);
// 1 when the moveset has a style table that names a weapon.
s32 is_weapon_style(const moveset* style);
// The stance (animation slot 0) of the record's active style, or null.
anim_script* active_style_stance(rvpdata_plyr* record);
// The computer opponent's row count of each category of the style's table (count_ai_move_rows):
// the rows of its table but the last, unless the last does not begin with -1; 0 for no table, no
// rows, or a table that is not the script's or whose rows are not STYLE_AI_ROW_BYTES long
// (reported).
void generate_ai_table_moveset(moveset* style);

// The style-change button's handler body (run in the button's handler process): a human or
// mission fighter who stands alive, neither attacking nor blocking nor frozen, changes style, or
// with a finishing move available enters the finisher stance. Returns -1.0 (the handler ends).
f32 switch_proc_advance_moveset();
// Fighter process bodies. The finisher stance: state 0x420D, the next style, at most
// FINISHER_STANCE_TICKS ticks while finishing moves stay available, then j_exit. The plain
// change: state 0, the finisher-stance counter cleared, back to the stance, then j_exit.
f32 x_advance_endstrike();
f32 x_advance_moveset();

// ---- What the styles ask of subsystems not built yet
// --------------------------------------------- X(entry, type, provider, if null, what it is): see
// kernel/proc/services.h.
// clang-format off
#define STYLES_SERVICES(X)                                                                         \
  X(trial_register_attack, void(s32 player, s32 style, s32 attack), adventure, SKIP,               \
    "reports an attack of the style to the mission's checks")                                      \
  X(trial_change_style_callback, s32(s32 player), adventure, DEFAULT(1),                           \
    "0 when the adventure fight's mission forbids player 0 or 1 a style change")                   \
  X(drop_active_weapon_to_original_position, void(rvpdata_plyr* record), combat, SKIP,             \
    "a carried arena weapon goes back to its home position")                                       \
  X(plyr_weapon_hide, void(s32 aux, void* weapon_record, rvpdata_plyr* record), weapons, SKIP,     \
    "hides the live weapons of the four slots (and the auxiliary weapons when aux is set)")        \
  X(plyr_weapon_show, void(s32 aux, void* weapon_record, rvpdata_plyr* record), weapons, SKIP,     \
    "shows the live weapons of the four slots (and the auxiliary weapons when aux is set)")        \
  X(plyr_weapon_grab, void(rvpdata_plyr* record, s32 slot, rvobj* weapon), weapons, SKIP,          \
    "puts the weapon into slot 0 to 3 of the active style's hands (the four grab functions)")     \
  X(show_fighting_style, void(moveset* style, s32 player), combat, SKIP,                           \
    "the style sign of player 0 or 1's new style")                                                 \
  X(p_plyr_sidekick_switch, rvproc_entry, combat, STOP,                                            \
    "the partner pair's switch, run in the partner process with the fighter record as its data")
// clang-format on
SERVICE_TABLE(styles_services, STYLES_SERVICES);

// Fills the entries the styles answer in the fighters', the pads', the states', the stance's and
// the script commands' tables.
void styles_install();
