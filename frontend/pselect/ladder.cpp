// ladder.cpp -- the one-player ladders: the rungs of the fighting and puzzle ladders with their
// fallbacks, the position and its advance, the remembered character, the currency awards of the
// ladders and the board game, and the difficulty rating the ladder screen shows.

#include "arenas/bgnd/bgnd.h"
#include "fight/game/game_info.h"
#include "fight/round/round.h"
#include "frontend/client/client.h"
#include "frontend/menus/menus.h"
#include "frontend/pselect/pselect.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_services.h"
#include "saves/card/memcard.h"

// Arena and opponent of each rung, each with its fallback for when it is locked.
const ladder_rung ladder_data_tables[FIGHT_LADDERS][FIGHT_LADDER_RUNGS] = {
    {{18, 18, 0, 0},
     {1, 2, 15, 22},
     {14, 14, 18, 24},
     {10, 8, 25, 4},
     {9, 21, 5, 10},
     {6, 6, 9, 6},
     {0, 0, 27, 27},
     {4, 4, 29, 29}},  // ladder 1
    {{10, 8, 9, 19},
     {11, 6, 20, 6},
     {21, 21, 10, 3},
     {15, 2, 16, 4},
     {14, 14, 21, 22},
     {12, 0, 1, 24},
     {19, 19, 27, 27},
     {4, 4, 29, 29}},  // ladder 2
    {{6, 6, 11, 24},
     {12, 0, 1, 1},
     {15, 19, 10, 10},
     {13, 20, 21, 22},
     {14, 14, 20, 20},
     {21, 21, 15, 3},
     {18, 18, 27, 27},
     {4, 4, 29, 29}},  // ladder 3
    {{0, 0, 24, 24},
     {15, 19, 11, 6},
     {18, 18, 0, 0},
     {5, 17, 5, 5},
     {10, 8, 25, 10},
     {14, 14, 20, 1},
     {6, 6, 27, 27},
     {4, 4, 29, 29}},  // ladder 4
    {{11, 21, 12, 5},
     {19, 19, 7, 7},
     {1, 14, 18, 10},
     {18, 18, 20, 20},
     {8, 8, 4, 4},
     {0, 0, 25, 22},
     {2, 6, 27, 27},
     {4, 4, 29, 29}},  // ladder 5
    {{16, 20, 14, 0},
     {2, 2, 11, 5},
     {14, 14, 16, 19},
     {15, 17, 23, 24},
     {21, 21, 5, 5},
     {6, 6, 6, 6},
     {0, 13, 27, 27},
     {4, 4, 29, 29}},  // ladder 6
    {{12, 8, 8, 20},
     {7, 0, 23, 0},
     {13, 6, 6, 6},
     {3, 21, 10, 1},
     {2, 18, 16, 7},
     {14, 14, 9, 3},
     {19, 19, 27, 27},
     {4, 4, 29, 29}},  // ladder 7
    {{11, 6, 22, 22},
     {0, 0, 1, 1},
     {19, 19, 10, 10},
     {15, 14, 0, 0},
     {13, 21, 3, 3},
     {10, 17, 21, 24},
     {18, 18, 27, 27},
     {4, 4, 29, 29}},  // ladder 8
    {{10, 2, 1, 1},
     {3, 13, 15, 6},
     {16, 17, 5, 5},
     {7, 20, 14, 0},
     {9, 8, 4, 4},
     {11, 14, 16, 22},
     {12, 6, 27, 27},
     {4, 4, 29, 29}},  // ladder 9
    {{21, 21, 12, 10},
     {19, 19, 7, 7},
     {8, 8, 4, 4},
     {11, 13, 6, 6},
     {5, 17, 8, 19},
     {2, 18, 22, 0},
     {0, 0, 27, 27},
     {4, 4, 29, 29}},  // ladder 10
    {{1, 19, 12, 3},
     {3, 13, 7, 7},
     {7, 17, 23, 22},
     {16, 18, 4, 4},
     {9, 21, 15, 6},
     {5, 2, 8, 5},
     {8, 20, 27, 27},
     {4, 4, 29, 29}},  // ladder 11
    {{1, 19, 8, 24},
     {3, 13, 9, 22},
     {7, 17, 12, 7},
     {5, 2, 16, 10},
     {16, 20, 23, 20},
     {9, 21, 18, 19},
     {8, 8, 27, 27},
     {4, 4, 29, 29}},  // ladder 12
    {{1, 2, 8, 24},
     {3, 13, 9, 22},
     {7, 17, 12, 7},
     {16, 20, 23, 20},
     {9, 14, 18, 19},
     {5, 5, 16, 10},
     {8, 19, 27, 27},
     {4, 4, 29, 29}},  // ladder 13
    {{1, 2, 8, 24},
     {3, 18, 9, 22},
     {7, 17, 12, 7},
     {16, 20, 23, 20},
     {8, 19, 18, 19},
     {5, 14, 16, 10},
     {13, 13, 27, 27},
     {4, 4, 29, 29}},  // ladder 14
};
// Each rung is arena, fallback arena, opponent, fallback opponent. Each ladder visits the same six
// arenas (0, 8, 9, 18, 19, 21) in its own order, the ones pz_ladder_data_table has pictures for;
// the tower shows that table's first picture for an arena it lacks. Ladders 4 and 5 differ from
// the first three in naming opponents with a separate fallback.
const ladder_rung pz_ladder_data_tables[PUZZLE_LADDERS][PUZZLE_LADDER_RUNGS] = {
    {{0, 0, 0, 0},
     {8, 8, 1, 1},
     {9, 9, 5, 5},
     {18, 18, 6, 6},
     {19, 19, 8, 8},
     {21, 21, 3, 3}},  // ladder 1
    {{8, 8, 1, 1},
     {0, 0, 0, 0},
     {19, 19, 8, 8},
     {18, 18, 6, 6},
     {21, 21, 5, 5},
     {9, 9, 3, 3}},  // ladder 2
    {{9, 9, 5, 5},
     {18, 18, 6, 6},
     {19, 19, 8, 8},
     {21, 21, 3, 3},
     {0, 0, 0, 0},
     {8, 8, 1, 1}},  // ladder 3
    {{18, 18, 21, 6},
     {21, 21, 23, 3},
     {8, 8, 12, 1},
     {0, 0, 10, 0},
     {9, 9, 4, 5},
     {19, 19, 19, 8}},  // ladder 4
    {{19, 19, 19, 8},
     {9, 9, 4, 5},
     {0, 0, 10, 0},
     {21, 21, 23, 3},
     {8, 8, 12, 1},
     {18, 18, 21, 6}},  // ladder 5
};

// Indexed by award kind, so the order must agree with the kind lists below: the fighting ladders
// pay kinds 2 to 5, the puzzle ladders 0 and 1, the board game 0 and 5.
const char* const coin_offset_tbl[ZELL_KINDS] = {
    "LAD_WALLETZELL_PLATINUM", "LAD_WALLETZELL_ONYX", "LAD_WALLETZELL_SAPPHIRE",
    "LAD_WALLETZELL_VESSALY",  "LAD_WALLETZELL_RUBY", "LAD_WALLETZELL_GOLD"};
const s32 ladder_zells[4] = {2, 3, 4, 5};
const s32 pz_ladder_zells[2] = {0, 1};
const s32 chess_zells[2] = {0, 5};
// Awards per rung in units of five, before the difficulty scale; ladder_award and
// get_chess_coin_award multiply them out.
const s32 zell_award_table[9] = {20, 30, 40, 50, 60, 70, 80, 100, 0};
const s32 pz_zell_award_table[7] = {50, 70, 80, 100, 120, 150, 0};
const s32 chess_zell_award_table[7] = {30, 30, 80, 60, 60, 90, 0};

// Zero-based rung of the coming fight; advance_ladder_position wraps it to 0 after the last.
s32 curr_ladder_pos = 0;
// The human's character, kept from the first rung on so that later rungs can restore it; -1 while
// none is remembered.
s32 curr_ladder_char = -1;
// Points at the first rung of the chosen ladder. It can still point into the other mode's tables
// after a mode switch, so rungs are read through ladder_rung_at.
const ladder_rung* current_ladder_tbl = ladder_data_tables[0];
s32 ladder_data_tbl_offset = 0;
s32 ladder_time = 0;

namespace {

bool puzzle_play() { return rv_mode_of_play() == MODE_OF_PLAY_PUZZLE; }
s32 ladder_length() { return puzzle_play() ? PUZZLE_LADDER_RUNGS : FIGHT_LADDER_RUNGS; }

// Sets the table pointer and its index together so that they name the same ladder. A puzzle ladder
// also starts with the count of losses in a row cleared.
void choose_random_ladder() {
  if (puzzle_play()) {
    g_GameLossesInARow = 0;
    ladder_data_tbl_offset = randu0(PUZZLE_LADDERS);
    current_ladder_tbl = pz_ladder_data_tables[ladder_data_tbl_offset];
  } else {
    ladder_data_tbl_offset = randu0(FIGHT_LADDERS);
    current_ladder_tbl = ladder_data_tables[ladder_data_tbl_offset];
  }
}

}  // namespace

// Compares the pointer with the start of each ladder of the current mode. Fighting ladders start 8
// rungs apart and puzzle ladders 6, so the step depends on the mode as well as the table.
bool ladder_fits_mode() {
  const ladder_rung* first =
      puzzle_play() ? &pz_ladder_data_tables[0][0] : &ladder_data_tables[0][0];
  const s32 ladders = puzzle_play() ? PUZZLE_LADDERS : FIGHT_LADDERS;
  for (s32 ladder = 0; ladder < ladders; ++ladder)
    if (current_ladder_tbl == first + ladder * ladder_length()) return true;
  return false;
}

const ladder_rung& ladder_rung_at(s32 rung) {
  // A ladder of the other mode, left by a mode switch without a reset, is read as this mode's
  // first: its rungs are not this mode's count.
  const ladder_rung* table =
      ladder_fits_mode() ? current_ladder_tbl
                         : (puzzle_play() ? pz_ladder_data_tables[0] : ladder_data_tables[0]);
  return table[rung >= 0 && rung < ladder_length() ? rung : 0];
}

namespace {

const ladder_rung& current_rung() { return ladder_rung_at(curr_ladder_pos); }

}  // namespace

f32 ladder_level_scale(s32 level) {
  static const f32 scale[5] = {0.5f, 0.75f, 1.0f, 1.1f, 1.25f};
  return level >= 0 && level <= 4 ? scale[level] : 1.0f;
}

// The product is truncated: puzzle rung 5 at level 4 gives 150 * 5 * 1.25 = 937.5, paid as 937.
// Rungs outside the table pay nothing.
s32 ladder_award(s32 rung, bool puzzle, s32 level) {
  const s32* table = puzzle ? pz_zell_award_table : zell_award_table;
  const s32 last = puzzle ? 6 : 8;
  if (rung < 0 || rung > last) return 0;
  return s32(f32(table[rung] * 5) * ladder_level_scale(level));
}

// Interpolates over seven steps, from the level's low value on rung 0 to its high value on rung 7,
// and rounds to the nearest whole number. Level 2 on rung 3 gives 25 + 35 / 7 * 3 = 40. A level
// outside 0 to 4 is clamped to the nearer end.
s32 ladder_rating(s32 rung, s32 level) {
  static const s32 range[5][2] = {{5, 25}, {15, 40}, {25, 60}, {40, 80}, {80, 100}};
  level = level < 0 ? 0 : level > 4 ? 4 : level;
  const f32 low = f32(range[level][0]), high = f32(range[level][1]);
  return s32(low + (high - low) / 7.0f * f32(rung) + 0.5f);
}

void one_player_ladder_init() {
  curr_ladder_pos = 0;
  curr_ladder_char = -1;
  ladder_time = 0;
  choose_random_ladder();
}

void init_current_ladder_char() { curr_ladder_char = -1; }

s32 get_ladder_position() { return curr_ladder_pos; }

// Arena and opponent fall back independently of each other. Rung 1 of the first fighting ladder is
// fought in arena 1, or in 2 while 1 is locked; the fallback's own lock is not tested.
s32 ladder_get_current_bgnd() {
  const ladder_rung& rung = current_rung();
  return is_bgnd_locked(rung.arena) ? rung.fallback_arena : rung.arena;
}

s32 ladder_get_current_opponent() {
  const ladder_rung& rung = current_rung();
  return is_char_locked(rung.opponent, 0) ? rung.fallback_opponent : rung.opponent;
}

// Moves to the next rung and returns 0, or returns 1 when the ladder is complete. Completion sets
// the flag, forgets character and time, and draws a new ladder at once, so current_ladder_tbl no
// longer names the finished one.
s32 advance_ladder_position() {
  const plyr_info_struct* players = g_game_info.players;
  // Done before the increment, while position 0 still marks the first rung. Later rungs keep the
  // remembered character unless it was reset to -1.
  if (curr_ladder_pos == 0 || curr_ladder_char == -1)
    curr_ladder_char = players[0].control_state == PLYR_CONTROL_HUMAN ? players[0].character
                                                                      : players[1].character;
  if (++curr_ladder_pos >= ladder_length()) {
    g_game_info.flags[1] |= GI1_LADDER_COMPLETE;
    curr_ladder_pos = 0;
    curr_ladder_char = -1;
    ladder_time = 0;
    choose_random_ladder();
    return 1;
  }
  // The next fight's arena, taken after the increment so that it belongs to the new rung.
  g_game_info.bgnd.bgnd_row = ladder_get_current_bgnd();
  return 0;
}

const char* ladder_zell_type_to_string(s32 kind) {
  return kind >= 0 && kind < ZELL_KINDS ? coin_offset_tbl[kind] : nullptr;
}

// Also stores the drawn kind in g_game_info: a draw of 1 stores kind 5 and returns the gold name.
const char* get_rnd_chess_zell_type() {
  g_game_info.award_kind = chess_zells[randu0(2)];
  return ladder_zell_type_to_string(g_game_info.award_kind);
}

// Event 2 at level 0 pays 80 * 5 * 0.5 = 200; an event outside 0 to 6 pays nothing.
s32 get_chess_coin_award(s32 event) {
  if (event < 0 || event > 6) return 0;
  return s32(f32(chess_zell_award_table[event] * 5) *
             ladder_level_scale(get_game_option(GAME_OPTION_BOARDGAME_DIFFICULTY)));
}

// Flat sums, not scaled by ladder_level_scale: nothing at levels 0 and 1, then 200, 300 and 400.
s32 get_chess_leader_won_coin_award() {
  const s32 level = get_game_option(GAME_OPTION_BOARDGAME_DIFFICULTY);
  return level < 2 ? 0 : level == 2 ? 200 : level == 3 ? 300 : 400;
}
