// specials.h -- special-move input: a fighter's special-move input tables matched against his
// log of direction presses, newest first, and the matching entry's action dispatched (a move
// function his process continues in, or a function of one of his scripts run to its end).
#pragma once

#include "fight/fighter/fighter.h"
#include "kernel/proc/services.h"

// A special-move input table is a run of entries, each a move_scan_entry followed by its 1 to 30
// direction codes in the order of entry (the last the most recent press), and ends with
// MOVE_SCAN_END where the next entry's move id would be. Words are native 32-bit words.
struct move_scan_entry {
  s32 move_id;      // MOVE_ID_*, or a special move's id checked against the disabled moves
  u32 kind_window;  // the dispatch kind in bits 24 to 27, the tick window in the others
  u32 action;       // kind 1: a move function's code address; 2 to 4: a script function
};
static_assert(sizeof(move_scan_entry) == 12);

constexpr u32 MOVE_SCAN_END = 0xFFFFFFFF;
constexpr s32 MOVE_ID_NO_CHECKS = 0;
constexpr s32 MOVE_ID_FINISHER = 0x3FFFFFFE;
constexpr s32 MOVE_ID_SELF_FINISHER = 0x3FFFFFFD;

// Direction codes: a word with the top bit set.
constexpr u32 SCAN_CODE_BIT = 0x80000000;
constexpr u32 SCAN_CODE_TOWARD = 0x80000001;  // toward the opponent
constexpr u32 SCAN_CODE_AWAY = 0x80000002;
constexpr u32 SCAN_CODE_UP = 0x80000003;
constexpr u32 SCAN_CODE_DOWN = 0x80000004;

// Dispatch kinds (not the style table's button kinds).
constexpr u32 SCAN_KIND_SHIFT = 24;
constexpr u32 SCAN_KIND_MASK = 0x0F000000;
constexpr s32 SCAN_KIND_MOVE = 1;          // the fighter's process continues in the move function
constexpr s32 SCAN_KIND_STYLE_SCRIPT = 2;  // a function of the active style's script
constexpr s32 SCAN_KIND_OWN_SCRIPT = 3;    // a function of the fighter's character script
constexpr s32 SCAN_KIND_REACTIONS = 4;     // a function of the shared reactions script

constexpr s32 SCAN_MAX_ENTRIES = 12;  // entries of a table looked at
constexpr s32 SCAN_MAX_CODES = 30;    // an entry with more ends the scan
// The unlocks of the finishing moves: the first, the second, the self-finisher.
constexpr s32 UNLOCK_FINISHER_1 = 0x4243, UNLOCK_FINISHER_2 = 0x4244;
constexpr s32 UNLOCK_SELF_FINISHER = 0x4245;
// Squared horizontal distance within which the partner character's close variant replaces
// action 29 with action 30.
constexpr f32 PARTNER_CLOSE_DISTANCE2 = 2.25f;

// Matches the table for the current fighter (plyr_pdata): at most SCAN_MAX_ENTRIES entries, each
// against his player's direction log from the newest press back, every press within the window
// of now (inclusive), toward and away read by his facing (which_way_is_towards). A matching entry
// that passes its move id's checks is dispatched: kind 1 never returns; kinds 2 to 4 run the
// script function to its end, after which a move exit it took is followed (never returning) and
// otherwise the scan goes on. Nothing without a current fighter or a table.
void scan_switch_sequences(const u32* table);

// ---- What the matcher asks of subsystems not built yet
// -------------------------------------------- X(entry, type, provider, if null, what it is): see
// kernel/proc/services.h.
// clang-format off
#define SPECIALS_SERVICES(X)                                                                       \
  X(endstrike_check_distance, s32(u32 action), finishers, DEFAULT(0),                              \
    "1 when the fighters stand at the distance the finishing move of the action needs")            \
  X(finisher_unlock, s32(u32 action), combat, DEFAULT(0),                                          \
    "the unlock a finisher action needs: UNLOCK_FINISHER_1 or _2 for the first or second "         \
    "finishing move's entry, 0 for any other action")                                              \
  X(pre_attack_chores, void(), combat, SKIP, "the common start of an attack of the current fighter") \
  X(plyr_going_to_attack_with_action, void(s32 action), combat_states, SKIP,                       \
    "announces the current fighter's attack to the computer opponent")                             \
  X(share_my_attack_info, void(f32 frames, f32 speed), combat, SKIP,                               \
    "publishes the current fighter's attack end tick and counts his attack")                       \
  X(trial_register_special_move, void(u32 action), adventure, SKIP,                                \
    "reports a special move to the running mission's checks")
// clang-format on
SERVICE_TABLE(specials_services, SPECIALS_SERVICES);
