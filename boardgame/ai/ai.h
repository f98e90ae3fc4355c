// ai.h -- the board game's computer player. A computer side plays through the same buttons a human
// presses: once a turn it decides what to do (a move, a capture or a spell), stores the decision
// as cursor targets and an action step in its side record, and then drives the cursors and presses
// the buttons one at a time by switching the side's input-monitor process into the button moves.
// It places its trap the same way.
//
// Its judgements run on the live board: a candidate move is tried by really moving the piece on
// the board's cells, recomputing the move maps and putting everything back. A trial changes only
// the cells, the pieces' cells and the move maps, never the piece objects, so nothing of it is
// drawn; the look-ahead sleeps its process only between trials. Every random choice is a randu0
// draw, in a fixed order, so a seed replays a game.
#pragma once

#include "boardgame/boardgame.h"

// ---- Judgements
// ---------------------------------------------------------------------------------- An enemy piece
// able to capture a piece: its rating against the piece, the best rating any piece of the attacked
// side has against it (0 when none), and its cell (for a record of the look-ahead, the cell it
// moves to).
struct rv_chess_attack_record {
  rv_chess_piece* attacker;
  u32 attack_rating;
  u32 counter_rating;
  u32 x, y;
};
constexpr s32 RVC_ATTACK_RECORDS = RVC_PIECE_SLOTS;  // one per enemy piece at most

// How favourable a capture fight is for the attacker: at least 1, 100 and more for a walkover.
u32 rv_chess_drone_calc_fight_favorability_rating(const rv_chess_piece* attacker,
                                                  const rv_chess_piece* defender);
// The enemy pieces that can capture the piece now: a record each, appended, or updated when the
// piece already has one and the new counter rating is not higher.
void rv_chess_calc_all_attackers_for(rv_chess_piece* piece, rv_chess_attack_record* list,
                                     s32* count);
// Attack lists: depth 0 the attackers now into list 0; depth 1 the attackers now into list 1 and
// into list 0 a record for every enemy piece that could capture the piece after one of its own
// moves (tried on the board). `clear` empties lists 0 to depth first. Sleeps a tick after every
// sixth step of the look-ahead in a process with its own stack.
void rv_chess_calc_all_attackers_in_turn(rv_chess_piece* piece, s32 depth,
                                         rv_chess_attack_record* lists[2], s32 counts[2],
                                         s32 clear);
// The piece's vulnerability now (returned) and after one enemy move, with the strongest attacker
// of each (null when none): 1, 3, 5, 10 or 255, the now-rating raised by the threats to come.
u32 rv_chess_calc_piece_vulnerability_rating(rv_chess_piece* piece, u32* now, u32* next,
                                             rv_chess_piece** threat_now,
                                             rv_chess_piece** threat_next);
// The reactions that open every turn decision: threats to the leaders, the power cells, the
// casters. 1 when an action was set up.
s32 rv_chess_drone_prepare_high_priority_items(s32 side);
// Up to eight rolls of an answer to the threat (a spell, flight, a counter-attack, a block).
s32 rv_chess_deal_with_threat_to(s32 side, rv_chess_piece* victim, rv_chess_piece* threat);
s32 rv_chess_deal_with_minor_threat_to(s32 side, rv_chess_piece* victim, rv_chess_piece* threat);
// The piece to a plain move where no enemy can capture it; 1 when one was set up.
s32 rv_chess_drone_move_piece_out_of_danger(s32 side, rv_chess_piece* victim);
// An own piece onto an empty cell between the victim and the threat, the one the threat would
// fare worst against (below 8); 1 when one was set up.
s32 rv_chess_drone_help_piece_by_blocking(s32 side, rv_chess_piece* victim, rv_chess_piece* threat);
// The best own capture of the target, else (preparing allowed) the move that makes the best one
// possible next turn; 1 when one was set up.
s32 rv_chess_drone_move_best_matchup_against_piece(s32 side, rv_chess_piece* target,
                                                   s32 allow_preparing);
// A first step of the side's pieces (or of one piece) from which (x, y) is reachable: the piece,
// whether the step captures, its score (255 a plain step, else the capture's rating) and its cell.
s32 rv_chess_drone_best_path_to(rv_chess_team* team, s32 x, s32 y, rv_chess_piece** piece,
                                s32* capture, u32* score, s32* step_x, s32* step_y);
s32 rv_chess_drone_piece_best_path_to(rv_chess_piece* piece, s32 x, s32 y, s32* capture, u32* score,
                                      s32* step_x, s32* step_y);
// Of the (attacker, defender) pairs, one whose capture leaves the own leader uncapturable.
s32 rv_chess_drone_fetch_non_king_vulnerable_matchup(rv_chess_team* team,
                                                     rv_chess_piece* const* attackers,
                                                     rv_chess_piece* const* defenders, s32 count,
                                                     rv_chess_piece** attacker,
                                                     rv_chess_piece** defender);
// A random own piece of class 0, 1 or 2 of at least the power (class 1 whatever its power), not
// next to the own leader.
s32 rv_chess_find_my_smart_piece(rv_chess_team* team, rv_chess_piece** piece, f32 threshold);
// A random move with its restraint; 1 when one was set up, 0 after 200 draws without one.
s32 rv_chess_drone_random_piece_move(rv_chess_team* team);
// The restraint of a random plain move: backward moves of class 0 refused by how far the piece
// stands from its back row, the move maybe shortened; 1 when accepted (then target 1 is set).
s32 rv_chess_drone_random_piece_move_with_definition(rv_chess_team* team, rv_chess_piece* piece,
                                                     s32 x, s32 y);
constexpr s32 RVC_RANDOM_MOVE_DRAWS = 200;

// ---- Turn decisions and driving
// ------------------------------------------------------------------- Strategies.
constexpr u32 RVC_STRATEGY_NONE = 0, RVC_STRATEGY_GET_LEADER = 1, RVC_STRATEGY_POWER_CELLS = 2;
constexpr u32 RVC_STRATEGY_DEFEND_LEADER = 3, RVC_STRATEGY_FORCE_FIGHT = 4;
constexpr u32 RVC_STRATEGY_OPENING = 5;
// Action steps (rv_chess_drone_complete_action).
constexpr u32 RVC_STEP_IDLE = 0, RVC_STEP_MOVE = 1, RVC_STEP_SPELL = 5, RVC_STEP_TRAP_MARK = 13;
constexpr u32 RVC_STEP_TRAP_DECOY = 15, RVC_STEP_TRAP_CONFIRM = 17;
constexpr u32 RVC_NO_TARGET = 255;     // a second target x of 255: the spell has none
constexpr u32 RVC_BOARD_TARGETS = 16;  // the spell action of a spell with board targets
constexpr s32 RVC_TRAP_CELL_DRAWS = 100;

// The turn's decision; 1 when an action was set up.
s32 rv_chess_drone_think(rv_chess_team* team);
// One tick of driving the action set up.
void rv_chess_drone_complete_action(rv_chess_team* team);
// One cursor step toward (x, y): cursor 0 the side's board cursor, 1 the square cursor, 2 the
// marker cursor, 3 the side's trap marker.
constexpr s32 RVC_DRIVE_BOARD = 0, RVC_DRIVE_SQUARE = 1, RVC_DRIVE_MARKER = 2, RVC_DRIVE_TRAP = 3;
void rv_chess_drone_cursor_movement_to_target(rv_chess_team* team, s32 cursor, s32 x, s32 y,
                                              u32 move_delay, u32 arrive_delay, u32 next_step);
s32 rv_chess_drone_handle_strategy(rv_chess_team* team);
// The strategy re-roll alone (the first part of rv_chess_drone_handle_strategy).
void rv_chess_drone_reroll_strategy(rv_chess_team* team);
void rv_chess_drone_handle_power_cell_change_strategy(rv_chess_team* team);
s32 rv_chess_drone_opening_move_based_on_strategy(rv_chess_team* team);
s32 rv_chess_drone_handle_the_big_chill_opening_move(rv_chess_team* team);
s32 rv_chess_drone_handle_get_the_king_strategy(rv_chess_team* team);
s32 rv_chess_drone_handle_power_cell_strategy(rv_chess_team* team);
s32 rv_chess_drone_handle_defend_the_king_strategy(rv_chess_team* team);
s32 rv_chess_drone_teleport_weak_side_piece_to(rv_chess_team* team, s32 x, s32 y);
s32 rv_chess_drone_force_a_fight(rv_chess_team* team, s32 use_matchups);
s32 rv_chess_drone_force_a_fight_strategy(rv_chess_team* team);
s32 rv_chess_drone_get_close_to_piece(rv_chess_team* team, const rv_chess_piece* target,
                                      rv_chess_piece** piece, s32* x, s32* y);
// The trap placement: the trap cell and the decoy moves chosen; the next move of an idle side.
void rv_chess_drone_setup_your_traps(rv_chess_team* team);
s32 rv_chess_drone_think_in_trap_placement(rv_chess_team* team);
// A cell of the side's half for its trap, without a special type; after 100 draws the first free
// cell of the half in scan order. False when the half has none.
bool rv_chess_drone_select_cell_for_trap(s32 side, u32* x, u32* y);
// Stores a move of the piece to (x, y): its cell target 0, the destination target 1, step 1.
void rv_chess_drone_set_move(rv_chess_team* team, const rv_chess_piece* piece, s32 x, s32 y);

// ---- Spell casting
// -------------------------------------------------------------------------------- The spells the
// computer believes each caster class holds, by slot.
constexpr u32 RVC_SPELL_HEAL = 0, RVC_SPELL_TELEPORT = 1, RVC_SPELL_RESCUE = 2;
constexpr u32 RVC_SPELL_PROTECT = 3;
constexpr u32 RVC_SPELL_KILL = 0, RVC_SPELL_IMPRISON = 1, RVC_SPELL_EXCHANGE = 2;
constexpr u32 RVC_SPELL_SACRIFICE = 3;
constexpr s32 RVC_CASTER_CLASS_3 = 0,
              RVC_CASTER_CLASS_4 = 1;  // caster classes as the AI names them

// The scratch spell record the target checks work on.
struct rv_chess_drone_spell_check {
  s32 side;
  s32 caster_index;
  s32 slot;
  rv_chess_piece* caster;  // null when the side has no such caster
  u32 rule;
};
// The side's caster-index-th spellcaster (team order), or null.
rv_chess_piece* rv_chess_drone_caster(rv_chess_team* team, s32 caster_index);
// The caster index of the side's first piece of the class (3 or 4), or -1.
s32 rv_chess_drone_caster_index_of_class(rv_chess_team* team, u32 piece_class);
s32 rv_chess_drone_check_spell(rv_chess_team* team, s32 caster_index, s32 slot);
void rv_chess_drone_setup_spell_hud_pdata_for(rv_chess_team* team,
                                              rv_chess_drone_spell_check* record, s32 caster_index,
                                              s32 slot);
s32 rv_chess_drone_validate_target(rv_chess_team* team, rv_chess_drone_spell_check* record, s32 x,
                                   s32 y, s32 index);
s32 rv_chess_drone_validate_spell(rv_chess_team* team, s32 caster_index, s32 slot, s32 x0, s32 y0,
                                  s32 x1, s32 y1);
// By caster class (RVC_CASTER_CLASS_*), with the given targets; 1 when a spell action was set up.
s32 rv_chess_drone_attempt_to_cast_spell(rv_chess_team* team, s32 caster_class, s32 slot, s32 x0,
                                         s32 y0, s32 x1, s32 y1);
s32 rv_chess_drone_attempt_to_cast_spell_with_random_targets(rv_chess_team* team, s32 caster_index,
                                                             s32 slot);
s32 rv_chess_drone_cast_random_spell(rv_chess_team* team);
// The eight target choosers: class 3's slots 0 to 3, then the other caster's.
using rv_chess_drone_chooser = s32(rv_chess_team* team);
s32 rv_chess_drone_heal_ai_casting(rv_chess_team* team);
s32 rv_chess_drone_teleport_ai_casting(rv_chess_team* team);
s32 rv_chess_drone_rescue_ai_casting(rv_chess_team* team);
s32 rv_chess_drone_protect_ai_casting(rv_chess_team* team);
s32 rv_chess_drone_kill_ai_casting(rv_chess_team* team);
s32 rv_chess_drone_imprison_ai_casting(rv_chess_team* team);
s32 rv_chess_drone_exchange_ai_casting(rv_chess_team* team);
s32 rv_chess_drone_sacrifice_ai_casting(rv_chess_team* team);
extern rv_chess_drone_chooser* const rv_chess_drone_choosers[2][RVC_SPELL_SLOTS];
// The spell menu's highlight compared with the spell the side wants (the menu counts available
// spells only, caster 0's first).
s32 rv_chess_drone_menu_slot_of(rv_chess_team* team, s32 caster_index, s32 slot);

// Fills the board's service entries of the computer player.
void boardgame_ai_install();
