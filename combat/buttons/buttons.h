// buttons.h -- the fight buttons turned into moves: the button functions that the pads' handler
// processes run (a guard, then the fighter's process moved into the button's fighter entry), the
// fighter entries of the five attack buttons (the character's special-move tables first, then the
// active style's entry for the stick), the common start of every attack, the throw, the finishing
// moves' and the self-finisher's actions, and the special-move tables of the characters.
//
// The fighter entries and actions run in the fighter's own process with his context loaded
// (plyr_pdata and the globals beside it) and never return: they continue in the move they chose,
// or in j_exit. docs/attack-buttons.md gives the decisions.
#pragma once

#include "combat/stance/stance.h"
#include "fight/fighter/fighter.h"
#include "kernel/proc/services.h"

// ---- Values -------------------------------------------------------------------------------------

constexpr s32 ATTACK_BUTTONS = 5;  // attack 5 is the throw
// The switch rows of attack 1 to 5 (index 0 to 4).
extern const s32 attack_button_rows[ATTACK_BUTTONS];
// The requests of an early jump attack made during the jump's launch.
constexpr s32 STATE_JUMP_KICK_REQUEST = 0x6002, STATE_JUMP_PUNCH_REQUEST = 0x6003;
// Fighter states of the floor grab.
constexpr s32 STATE_PICKUP = 0x4210, STATE_PICKUP_WEAPON = 0x4211;
// The throw of a character without a throw function: this function of the reactions script.
constexpr s32 DEFAULT_THROW_FUNCTION = 143;
// Mission counters: the button n used (1 to 4), a shove answered, an attack in style s (8 + s).
constexpr s32 TRIAL_COUNT_SHOVE = 7, TRIAL_COUNT_STYLE_ATTACK = 8;
// The block requirement a shoved fighter's attack gets.
constexpr s32 SHOVE_BLOCK_REQUIREMENT = 2;
// Rotation step of the attack start, and the angle error below which a fighter attacking an
// opponent in a sidestep keeps facing him.
constexpr f32 ATTACK_TURN_STEP = 0.4f, ATTACK_FACE_ERROR = 1.0f;

// ---- Button functions ---------------------------------------------------------------------------
// Run in the button's handler process; each returns -1.0 (the handler dies). The guard, for the
// pressing player: a player-info record; not in the jump's launch (there attacks 1 and 2 request
// a punch, attacks 3 and 4 and pickup a kick, and the press ends); a human or mission fighter;
// not in a move (bit 0x200) unless in the finisher stance; not blocking; no input lockout; life
// left. Then the fighter's process moves into the button's fighter entry.

// The pressing player's record in a button's handler process, or null.
plyr_info_struct* pressing_player();
// The guard, then the fighter's process into `entry`; launch_request is the state a press in the
// jump's launch requests (0: none). Returns -1.0.
f32 guarded_press(rvproc_entry* entry, s32 launch_request);

f32 switch_proc_attack_1();
f32 switch_proc_attack_2();
f32 switch_proc_attack_3();
f32 switch_proc_attack_4();
f32 switch_proc_attack_5();
// The block: in an adventure fight only where the mission allows it, never in a move or in the
// air; then the guard and x_block.
f32 p_block();

// ---- Fighter entries ----------------------------------------------------------------------------
// Each sets its player's input-log cursor to his newest press and counts the button and the style
// in the mission's statistics. In the air in a jump the process goes into the flying attack.
// Otherwise: with the stick down the fighter is grounded and attacking from a duck (attack 2: just
// attacking); the character's special-move table for the button is scanned where its gate on the
// opponent allows; then the attack start, and the active style's entry for the stick is announced
// to the computer opponent and dispatched by its kind. An entry that runs nothing ends in j_exit.

f32 x_attack_1();
f32 x_attack_2();
f32 x_attack_3();
f32 x_attack_4();
// The throw: the character record's throw function of his own script, or function
// DEFAULT_THROW_FUNCTION of the reactions script when he has none (temp_throw_switch).
f32 x_attack_5();

// Runs what a style entry names: the fighter's process continues in the move function, or runs
// the script function. Returns only when nothing ran: an entry of an unknown kind, or of kind 1
// without a move.
void dispatch_style_entry(rvpdata_plyr* f, style_button_entry entry);

// The entry the throw dispatches; {kind, value} as a style table's.
extern style_button_entry temp_throw_switch;

// The start of every attack of the current fighter: blocking disabled; facing kept on an opponent
// in a sidestep while the angle error is below ATTACK_FACE_ERROR; turned toward him by
// ATTACK_TURN_STEP; head tracking off; a weapon's trail on; state 0x1200 unless in one of the
// states an attack keeps; a shoved fighter's attack counted and made block requirement 2; the
// animation process restarted.
void pre_attack_chores();

// ---- Finishing moves ----------------------------------------------------------------------------

// The actions of the finisher entries: with a finishing move available and the opponent dizzy
// (for the partner character, partner 0 in front for the first, partner 1 for the second), the
// finishing move is marked done and starts; otherwise j_exit.
f32 do_my_endstrike();
f32 do_my_2nd_endstrike();
// The self-finisher: with a finishing move available, marked done and started; otherwise j_exit.
f32 do_my_suicide();
// For the dizzy current fighter, every tick: the first of attacks 1 to 4 pressed decides; when it
// is his self-finisher's button, his self-finisher table is scanned.
void check_for_suicide();

// ---- Special-move tables ------------------------------------------------------------------------
// Tables of move_scan_entry records (fight/specials) by character id, attack button (1 to 4) and,
// for the partner character, the partner in front; null where there is none.

const u32* special_move_table(s32 character, s32 button, s32 partner_front);
// Character 31's second attack-1 table, tried after the first while he has taunted fewer than 3
// times; null for anyone else.
const u32* second_special_move_table(const rvpdata_plyr* me);
// A character's self-finisher: its table, and its button in *button (1 to 4); null for none.
const u32* self_finisher_table(s32 character, s32* button);
// The table's special-move opponent gate for the button: 1 when the table may be scanned now.
s32 special_move_gate_open(s32 character, s32 button, const rvpdata_plyr* opponent);

// The counts over every table, for checks of the data.
struct special_move_counts {
  s32 tables, entries, special_moves, finisher_entries, self_finisher_tables;
};
special_move_counts count_special_move_tables();

// ---- What the buttons ask of subsystems not built yet -------------------------------------------
// X(entry, type, provider, if null, what it is): see kernel/proc/services.h.
// clang-format off
#define BUTTONS_SERVICES(X)                                                                        \
  X(j_flying_punch, rvproc_entry, combat, DEFAULT(j_exit), "the punch of a jumping fighter")       \
  X(j_flying_kick, rvproc_entry, combat, DEFAULT(j_exit), "the kick of a big jumping fighter")     \
  X(j_flying_kick2, rvproc_entry, combat, DEFAULT(j_exit), "the kick of a jumping fighter")        \
  X(weapon_trail_on, void(), weapons, SKIP, "turns the current fighter's weapon trail on")         \
  X(start_endstrike, rvproc_entry, finishers, DEFAULT(j_exit),                                     \
    "performs the current fighter's first finishing move")                                         \
  X(start_2nd_endstrike, rvproc_entry, finishers, DEFAULT(j_exit),                                 \
    "performs the current fighter's second finishing move")                                        \
  X(start_suicide, rvproc_entry, finishers, DEFAULT(j_exit),                                       \
    "performs the current fighter's self-finisher")
// clang-format on
SERVICE_TABLE(buttons_services, BUTTONS_SERVICES);

// Fills the pads' button functions, the special-move matcher's attack start and finisher unlocks.
void buttons_install();
