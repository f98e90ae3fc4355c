// puzzle.h -- the puzzle mode's boards: the control block with its two boards, their cells and
// pairs, and the piece sequence both boards draw from; the board rules that each board's state
// function runs once a tick; the super moves; the event record handed to the small fighters; and
// the queries the rest of the game may make.
//
// Positions on a board are (row, column): row 0 at the bottom to 13 at the top, column 0 at the
// left to 7, cell r x 8 + c. Above row 13 is outside the board: free for a falling pair's move,
// taken for a rotation's tests, and never written.
#pragma once

#include "audio/hsl/hsl.h"
#include "fight/loop/main_loop.h"
#include "frontend/menus/menus.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/proc/services.h"
#include "platform/types.h"

struct plyr_info_struct;  // a player-info record of the fight runtime's game record
struct pz_profile_stats;  // a player's puzzle statistics in the player profile

// ---- Board geometry ----------------------------------------------------------------------------
constexpr s32 PZ_COLUMNS = 8;
constexpr s32 PZ_ROWS = 14;
constexpr s32 PZ_CELLS = PZ_COLUMNS * PZ_ROWS;
constexpr s32 PZ_SPAWN_ROW = 12;
constexpr s32 PZ_SPAWN_COLUMN = 3;
constexpr s32 PZ_CELL_PIXELS = 25;
// The 2D layer's screen and the board frames placed on it (lower-left corners).
constexpr s32 PZ_SCREEN_WIDTH = 640;
constexpr s32 PZ_SCREEN_HEIGHT = 480;
constexpr s32 PZ_FRAME_X[2] = {45, 385};
constexpr s32 PZ_FRAME_Y = 114;

constexpr bool pz_inside(s32 row, s32 column) {
  return row >= 0 && row < PZ_ROWS && column >= 0 && column < PZ_COLUMNS;
}

// ---- Cell types --------------------------------------------------------------------------------
// 0 empty; a gem of colour k is k for k = 1 to 3 and 0xF000 for colour 0 (0 means empty); a breaker
// of colour k is k + 4; 8 a piece no breaker matches (a counter drop turns it into 4); 9 the
// special, which clears the colour it lands on.
constexpr u32 PZ_EMPTY = 0;
constexpr u32 PZ_YELLOW = 0xF000;
constexpr u32 PZ_TYPE8 = 8;
constexpr u32 PZ_SPECIAL = 9;
constexpr u32 pz_gem(s32 colour) { return colour == 0 ? PZ_YELLOW : static_cast<u32>(colour); }
constexpr u32 pz_breaker(s32 colour) { return static_cast<u32>(colour) + 4; }
constexpr bool pz_is_breaker(u32 type) { return type >= 4 && type <= 7; }
// The colour 0 to 3 of a gem or breaker; -1 for anything else.
constexpr s32 pz_colour(u32 type) {
  if (type == PZ_YELLOW) return 0;
  if (type >= 1 && type <= 3) return static_cast<s32>(type);
  return pz_is_breaker(type) ? static_cast<s32>(type) - 4 : -1;
}
// A valid entry of a piece sequence: 1 to 9 or 0xF000.
constexpr bool pz_valid_piece(u32 type) { return (type >= 1 && type <= 9) || type == PZ_YELLOW; }

// ---- Cells and pairs ---------------------------------------------------------------------------
constexpr u8 PZ_CELL_FROZEN = 0x80;  // no breaker or special match takes it (ice block)
constexpr u8 PZ_CELL_HIDDEN = 0x40;  // hidden by the invisibility super move
constexpr u8 PZ_CELL_MARK = 0x20;    // scratch mark of the computer player's look-ahead
constexpr s32 PZ_CLEAR_FRAMES = 43;  // a cleared cell's clearing animation, in displayed frames
// Clearing art: the row of the clearing-art table plus one (colours 0 to 3, then the special);
// 0 none.
constexpr u32 PZ_ART_NONE = 0;
constexpr u32 pz_clearing_art(s32 colour) { return static_cast<u32>(colour) + 1; }
constexpr u32 PZ_ART_SPECIAL = 5;

struct pz_cell {
  u8 flags;          // PZ_CELL_*
  u32 type;          // cell type
  s32 state;         // 0 settled; 1 to 43 being cleared (counted down by the display)
  s32 fall_offset;   // pixels above its cell the piece is still drawn
  u32 clearing_art;  // PZ_ART_NONE or pz_clearing_art(k) or PZ_ART_SPECIAL
};

// Only the two pieces' types are used: the pivot first.
struct pz_pair {
  pz_cell piece[2];
};

// Orientation of a falling pair: where the second piece lies from the pivot.
enum : s32 { PZ_UP = 0, PZ_RIGHT = 1, PZ_DOWN = 2, PZ_LEFT = 3 };
struct pz_offset {
  s32 column, row;
};
constexpr pz_offset puzzle_piece_layout[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};

// ---- Boards ------------------------------------------------------------------------------------
struct pz_board;
// A board's state function: called once a tick with (this board, the other board); 0 when the
// board has topped out (lost the round).
using pz_state_fn = s32 (*)(pz_board* board, pz_board* other);

// board_flags
constexpr u8 PZ_COMPUTER = 0x80;
constexpr u8 PZ_BOARD_EMPTY = 0x40;
constexpr u8 PZ_DROPS_RUNNING = 0x20;
constexpr u8 PZ_FAST_DROP_SOUND = 0x10;
constexpr u8 PZ_SPECIAL_COUNT = 0x0C;  // two-bit count: 1 when one pass set off two specials
constexpr u8 PZ_SPECIAL_COUNT_ONE = 0x04;
constexpr u8 PZ_KEEP_CLEARING = 0x02;  // gravity keeps cells being cleared in place
constexpr u8 PZ_MOVING = 0x01;
// turn_flags
constexpr u8 PZ_TURN_ENDED = 0x80;
constexpr u8 PZ_PASS_FOUND_NOTHING = 0x40;
constexpr u8 PZ_ATTACKED = 0x20;
constexpr u8 PZ_PAIR_REQUESTED = 0x10;
constexpr u8 PZ_RAISED = 0x08;
constexpr u8 PZ_SHAKING = 0x04;
constexpr u8 PZ_WAITED = 0x02;
constexpr u8 PZ_DROPS_DONE = 0x01;
// result_flags
constexpr u8 PZ_TOPPED_OUT = 0x80;
constexpr u8 PZ_COUNT_SHOWN = 0x40;
// drop_flags
constexpr u8 PZ_DROP_RUNNING = 0x40;
constexpr u8 PZ_FORCE_DROPS = 0x10;
// plan_flags
constexpr u8 PZ_PLAN_NEW_TARGET = 0x10;
constexpr u8 PZ_PLAN_FIRST_PASS = 0x08;
constexpr u8 PZ_PLAN_PAIR = 0x04;  // a demonstration's wait for this pair taken
// danger_flags
constexpr u8 PZ_DANGER_SENT = 0x80;
constexpr u8 PZ_RECOVERY_SENT = 0x40;
constexpr u8 PZ_WARNING_SENT = 0x20;

// Posted inputs (the moves a button handler or the computer player asks for).
enum : s32 {
  PZ_MOVE_NONE = 0,
  PZ_MOVE_LEFT = 1,
  PZ_MOVE_RIGHT = 2,
  PZ_MOVE_DOWN = 3,
  PZ_TURN_CLOCKWISE = 4,
  PZ_TURN_COUNTER = 5,
  PZ_FAST_DROP = 9,
};

// Switch-map rows of the left stick that the falling pair reads.
constexpr s32 PZ_PAD_LUP = 12;
constexpr s32 PZ_PAD_LRT = 13;
constexpr s32 PZ_PAD_LDN = 14;
constexpr s32 PZ_PAD_LLT = 15;

constexpr f32 PZ_SUPER_BAR_FULL = 185.0f;
constexpr s32 PZ_INVISIBLE_IDLE = 0x1000;  // invisible count from here up: not counting pairs

struct pz_board {
  u8 board_flags;
  u8 turn_flags;
  u8 result_flags;
  u8 drop_flags;
  // The falling pair's pivot: (pivot_row, pivot_column) while `falling`; no pair otherwise.
  bool falling;
  pz_cell* cells;  // PZ_CELLS, row after row
  pz_pair* current_pair;
  pz_pair* next_pair;
  s32 pivot_row;
  s32 fall_count;     // ticks before the pair falls a row
  s32 wave_delay;     // ticks before the next wave of counter drops
  s32 fall_interval;  // ticks per row of fall
  s32 hover;          // ticks a new pair hangs before it falls
  s32 drop_repeat;    // count-down of the held drop button (4 to 1)
  s32 lock_count;     // ticks the landed pair has waited
  s32 pivot_column;
  s32 side_repeat;  // ticks a sideways button is held; the computer's pause between moves
  s32 orientation;
  s32 next_orientation;
  f32 turn_angle;  // radians the pair is still drawn turned after a rotation
  u8 plan_flags;
  s32 ai_state;
  s32 ai_base_state;
  s32 ai_skill;
  s32 ai_side_step;
  s32 ai_turn_step;
  s32 ai_drop_step;
  s32 ai_pause;
  s32 ai_pause_length;
  s32 ai_target_orientation;
  s32 ai_target_column;  // -1 none
  s32 super_art_slot;
  s32 posted_input;  // PZ_MOVE_*
  s32 last_input;
  pz_state_fn state;
  pz_state_fn saved_state;  // where a super move returns to
  s32 shake;
  f32 pan;  // -0.7 first board, +0.7 second
  s32 player;
  s32 character;
  plyr_info_struct* player_info;
  s32 best_attack;
  s32 best_chain;
  pz_profile_stats* profile_stats;
  u8 danger_flags;
  s32 sequence_index;  // next entry for this board's pairs (counts up)
  s32 drop_index;      // next entry for counter drops sent to this board (counts down)
  s32 pending_drops;
  s32 pairs_since_special;
  s32 cleared;  // blocks cleared this turn
  s32 attack;   // counter drops this turn sends
  s32 passes;
  s32 chain;
  s32 last_chain;
  f32 centre_weight;
  f32 super_bar;  // 0 to PZ_SUPER_BAR_FULL
  f32 super_fill;
  s32 super_armed;  // 27 when armed, stepped down by the display; 0 none
  s32 super_flash;
  s32 super_move;     // row of pz_super_move_table
  s32 super_running;  // row of the move in progress; -1 none
  s32 super_step;     // 0 before an effect's first call
  s32 super_strength;
  s32 super_work[2];
  void (*super_cleanup)();  // kept across rounds, called by the teardown
  s32 special_mute;         // specials that send no fighter event
  s32 freeze_count;         // pairs since the freeze began; -1 none
  s32 invisible_count;      // pairs until the invisibility ends; PZ_INVISIBLE_IDLE and up: none
  item count_message;
  item result_picture;
  s32 round_wins;
  item count_text[2];
  s32 count_blink[2];    // blink phase and frames until it toggles
  char count_chars[12];  // the count texts' characters
};

// ---- The piece effects -------------------------------------------------------------------------
// All pieces of both boards and both pairs are particles of one effect, the ice over frozen
// pieces those of a second; the copies write each particle's position and texture frame in place.
enum : s32 { PZ_BLOCKS = 0, PZ_ICE = 1 };
// Capacities: both boards full with a pair falling and both next pairs (2 x 112 + 8), and one
// full board of ice.
constexpr s32 PZ_BLOCK_PARTICLES = 2 * PZ_CELLS + 8;
constexpr s32 PZ_ICE_PARTICLES = PZ_CELLS;
// Cursors into an effect's first particle's position (x, y, z) and frame, their strides in bytes,
// the particles written and the most that may be.
struct pz_particle_writer {
  f32* position;
  f32* frame;
  s32 position_stride, frame_stride;
  s32 count, capacity;
};
// Writes one particle at (x, y, 100) with the frame; nothing once the writer is full or closed.
void pz_particle_write(pz_particle_writer* writer, f32 x, f32 y, f32 frame);

// ---- The control block -------------------------------------------------------------------------
// mode_flags
constexpr u8 PZ_LEAVE = 0x80;
constexpr u8 PZ_FIRST_PAIR_DRAWN = 0x40;
constexpr u8 PZ_EXIT_ASKED = 0x20;
constexpr u8 PZ_MOVES_ACCEPTED = 0x10;
constexpr u8 PZ_BUTTON_PRESSED = 0x08;
constexpr u8 PZ_BOARDS_SHAKE = 0x04;
constexpr u8 PZ_SEQUENCE_OWNED = 0x02;
constexpr u8 PZ_OPENING_SHOWN = 0x01;
// sequence_flags
constexpr u8 PZ_OWN_SPECIALS = 0x80;
constexpr u8 PZ_ICE_MARK = 0x40;

struct pz_ctrl {
  u8 mode_flags;
  u8 sequence_flags;
  item mode_process;
  s32 round_ticks;
  s32 speed_up_ticks;
  s32 clear_shake;
  s32 super_timer;
  s32 music_volume_id;
  f32 music_target;
  f32 music_volume;
  f32 start_zoom_step, start_largest_scale;
  s32 start_x_step, start_y_step, start_fade_step;
  s32 explosion_delay;
  f32 explosion_time;
  s32 demo_ticks;
  rvlist processes;  // the mode's short-lived processes, destroyed with the mode
  pz_cell cells[2][PZ_CELLS];
  pz_board boards[2];
  pz_pair pairs[4];  // the first board's two, then the second's
  item winner_record, loser_fighter;
  s32 winner_character;
  item board_backgrounds[2];
  item start_picture;
  item winner_caption;
  item blood_pictures[2];  // the finish's blood over the result pictures
  s32 start_picture_alpha;
  f32 explosion_speeds[PZ_CELLS][2];
  item score_texts[2];
  s32 scores[2];       // in hundreds
  item name_texts[2];  // the players' captions
  char caption_text[2][32];
  char winner_text[64];
  const s32* sequence;  // piece types; its length counts the entries before the negative end
  s32 sequence_length;
  hsl_sound_handle finisher_sound;  // the match's finisher sound while it plays; 0 none
  // The display's pictures, taken off the 2D layer's lists and drawn by render_minigame_list:
  // piece-art rows, clearing objects with their animated textures (rows: colours 0 to 3, the
  // special), the interface rows (the super bar, its lit picture, unused).
  item piece_objects[5];
  item clearing_objects[5];
  item clearing_textures[5];
  item interface_objects[3];
  // The frame objects (rows of the layout table) and the win markers (first board's first and
  // second win, then the second board's), drawn by the 2D layer.
  item frame_objects[13];
  item win_markers[4];
  char score_chars[2][16];  // the score texts' characters
  // The piece effects (puzzle blocks, ice blocks) and the copies' writers into them.
  item effects[2];
  pz_particle_writer writers[2];
};

// The mode's control block, or null outside the mode.
extern pz_ctrl* puzzle_ctrl;
// Non-zero while the puzzle display runs.
extern s32 __mini_game_display_ctrl;
// Puzzle matches the human player has lost in a row, kept across matches.
extern s32 pz_loss_in_a_row;
// The music playing, or 0.
extern hsl_sound_handle g_puzzle_music;

// Points board `player`'s records into the control block: its cells and its two pairs.
void pz_board_link(pz_ctrl* ctrl, s32 player);
// The cell of (row, column); the position must be inside the board.
inline pz_cell* pz_at(pz_board* board, s32 row, s32 column) {
  return &board->cells[row * PZ_COLUMNS + column];
}
// A column's height: the row of its highest non-empty cell plus one; 0 when empty.
s32 pz_column_height(const pz_board* board, s32 column);

// ---- Events to the small fighters --------------------------------------------------------------
struct pz_event_record {
  s32 player;
  s32 event;
  f32 a;
  f32 b;
};
// The last event handed to the fighters; events that name no board keep the player as last set.
extern pz_event_record pz_event;
// Sets pz_event (player, event, a, b) and hands it to the fighters.
void pz_send_event(s32 player, s32 event, f32 a = 0.0f, f32 b = 0.0f);

// ---- Requests to the display -------------------------------------------------------------------
// A board message: a picture or a text that a message process moves and fades.
enum pz_message_kind : s32 {
  PZ_MSG_COUNT,  // the pending-drop count: text "%d" of `value` in font 12
  PZ_MSG_CHAIN,  // entries pictures[0] (the number) and pictures[1] (the label) of the chain art
  PZ_MSG_FLOOR,  // item pictures[0] of the mode's art file
  PZ_MSG_SUPERMOVE,  // the move's picture pictures[0] from the player's super-move art slot
};
struct pz_message {
  pz_message_kind kind;
  s32 player;
  s32 value;
  u32 pictures[2];
  f32 x, y;
  f32 x_step, y_step, step_change;  // the step changes by step_change each frame
  s32 life, fade_start, fade_step, hold;
  s32 sound;  // played when the message ends; -1 none
};

// The pieces of super-move art the effects make through the display; their positions are kept in
// pzsm_raindance_data, pzsm_edger_data and pzsm_drill_data.
enum pz_art_piece : s32 { PZ_ART_CLOUD, PZ_ART_LIGHTNING, PZ_ART_EDGES, PZ_ART_DRILL };

// ---- Services ----------------------------------------------------------------------------------
// clang-format off
#define PUZZLE_SERVICES(X)                                                                         \
  X(fighter_event, void(const pz_event_record* event), puzzle_fighters, SKIP,                      \
    "the small fighters' controller takes a board's event (pz_fighter_event)")                     \
  X(switch_held, s32(const plyr_info_struct* player, s32 row), fight, DEFAULT(0),                  \
    "1 while the switch-map row is held on the player's pad (check_switch of its port)")           \
  X(ai_fire_super, s32(pz_board* board, pz_board* other), puzzle_ai, DEFAULT(1),                   \
    "the computer player's yes to firing its armed super move")                                    \
  X(ai_decide_move, s32(pz_board* board, pz_board* other), puzzle_ai, DEFAULT(0),                  \
    "the computer player's next move for its falling pair (pz_ai_decide_move)")                    \
  X(ai_new_plan, void(pz_board* board, pz_board* other), puzzle_ai, SKIP,                          \
    "the computer player's plan for its new pair")                                                 \
  X(show_message, void(const pz_message* message), puzzle_display, SKIP,                           \
    "starts a board's message process")                                                            \
  X(show_count, void(pz_board* board), puzzle_display, SKIP,                                       \
    "rebuilds the board's pending-drop count texts")                                               \
  X(show_score, void(s32 player), puzzle_display, SKIP,                                            \
    "rebuilds the player's score text from the control block's score")                             \
  X(background_alpha, void(s32 alpha), puzzle_display, SKIP,                                       \
    "the alpha of the two board backgrounds")                                                      \
  X(art_make, s32(pz_art_piece piece, const pz_board* board), puzzle_display, DEFAULT(1),          \
    "makes a super move's art for the board; 0 when it can't (without a display none is drawn)")   \
  X(art_remove, void(pz_art_piece piece), puzzle_display, SKIP, "removes a super move's art")      \
  X(storm, void(s32 owner, f32 aim), puzzle_display, SKIP,                                         \
    "the storm effect of owner 1 or 2 on, its first emitter aimed; owner 0: off")                  \
  X(make_display, s32(pz_ctrl* ctrl), puzzle_display, DEFAULT(1),                                  \
    "the mode's art, fonts, pictures, texts and piece effects (init_pz_pfx_2d); 0 if one fails")   \
  X(remove_display, void(pz_ctrl* ctrl), puzzle_display, SKIP, "destroys what make_display made")  \
  X(show_win_marker, void(s32 player, s32 win), puzzle_display, SKIP,                              \
    "the board's win marker of its first or second win becomes the win picture")                   \
  X(start_fighters, void(), puzzle_fighters, SKIP,                                                 \
    "makes the two small fighters and starts their bleeding (start_plyrs)")                        \
  X(fighter_round_over, s32(), puzzle_fighters, DEFAULT(1),                                        \
    "1 once the small fighters have acted the round's end out (pz_fighter_is_round_over)")         \
  X(fighter_endstrike_over, s32(), puzzle_fighters, DEFAULT(1),                                    \
    "1 once the loser's finish has played (pz_fighter_endstrike_over)")                            \
  X(fighters_cleanup, void(), puzzle_fighters, SKIP,                                               \
    "zeroes the small fighters' engine record and cleans the hazards up between modes")            \
  X(ladder_rung, s32(), frontend, DEFAULT(0), "the one-player ladder's rung")                      \
  X(advance_ladder_position, s32(), frontend, DEFAULT(0),                                          \
    "the ladder's next rung after a won match; 1 when the ladder is finished")                     \
  X(p_ladder_select, rvproc_entry, frontend, DEFAULT(p_mode_not_built), "the ladder screen")       \
  X(do_continue, rvproc_entry, fight, DEFAULT(p_mode_not_built),                                   \
    "the continue screen after a match lost to the computer")                                      \
  X(wager_kind, s32(), frontend, DEFAULT(0),                                                       \
    "the currency kind of the wager (get_current_wager_zell)")                                     \
  X(reset_wagering, void(), frontend, SKIP, "clears the wager after it is paid")                   \
  X(mode_jump, void(s32 mode, rvproc_entry* entry), fight, DEFAULT(::gamelogic_jump),              \
    "the switch to another top-level mode (gamelogic_jump)")
// clang-format on
SERVICE_TABLE(puzzle_services, PUZZLE_SERVICES);

// Fills the entries that the puzzle mode provides, its own and those of the layers below.
void puzzle_install();

// ---- Board rules -------------------------------------------------------------------------------
s32 puzzle_fighter_mode_play__drop_sequence(pz_board* board, pz_board* other);
s32 puzzle_fighter_mode_play__collapse_holes(pz_board* board, pz_board* other);
s32 puzzle_fighter_mode_play__breakers(pz_board* board, pz_board* other);
s32 puzzle_fighter_mode_play__counter_drops(pz_board* board, pz_board* other);
s32 puzzle_fighter_mode_play__new_piece(pz_board* board, pz_board* other);

// Draws the next pair: 1 when it fits, 0 when the board has topped out.
s32 puzzle_fighter_get_new_playpieces(pz_board* board);
// Turns the falling pair (PZ_TURN_CLOCKWISE or PZ_TURN_COUNTER), with the wall kicks, the swap,
// the raise and the lowering; the pivot may move.
void puzzle_fighter_rotate_drop_pieces(s32 direction, pz_board* board);
// Gravity: non-zero while something moved or still falls on screen.
s32 puzzle_fighter_fill_holes(pz_board* board);
// One match pass: non-zero while something was matched or is still being cleared.
s32 puzzle_fighter_find_match(pz_board* board);
// Sets off the lowest waiting special; the number of cells it cleared.
s32 puzzle_fighter_find_superbreaker(pz_board* board);
// Centre weight (the column heights' sum / 86.4) and the once-a-round danger events.
void puzzle_fighter_calc_center_weight(pz_board* board);
void puzzle_fighter_display_block_count_msg(pz_board* board);
void puzzle_fighter_display_chain_msg(pz_board* board);
void puzzle_fighter_display_floor_msg(pz_board* board, s32 kind);
// Fires the board's armed super move.
void pz_fire_super_move(pz_board* board);
// The score text: "%d00" of the score in hundreds, "0" for 0.
void pz_score_text(s32 score, char* out, u32 size);

// ---- Super moves -------------------------------------------------------------------------------
using pz_effect_fn = s32 (*)(pz_board* firing, pz_board* other);
constexpr s32 PZ_ATTACK_MOVE = 0x100;
constexpr s32 PZ_DEFENCE_MOVE = 0x200;
struct pz_super_move {
  s32 row;
  s32 wind_up;
  s32 event_tick;
  s32 kind;  // PZ_ATTACK_MOVE or PZ_DEFENCE_MOVE: where the announcement starts, how long it stays
  pz_effect_fn effect;
  u32 picture;          // (art file << 16) | item in the player's super-move art slot
  const char* section;  // the move's art section
  s32 sound;            // the announcement's sound
};
constexpr s32 PZ_SUPER_MOVES = 18;
extern const pz_super_move pz_super_move_table[PZ_SUPER_MOVES + 1];  // closed by a zero row

s32 puzzle_fighter_mode_play__supermove(pz_board* board, pz_board* other);
s32 puzzle_fighter_mode_play__supermove_fade_out(pz_board* board, pz_board* other);
s32 puzzle_fighter_mode_play__supermove_wind_up(pz_board* board, pz_board* other);
s32 puzzle_fighter_mode_play__supermove_do(pz_board* board, pz_board* other);
s32 puzzle_fighter_mode_play__supermove_wind_down(pz_board* board, pz_board* other);
s32 puzzle_fighter_mode_play__supermove_done(pz_board* board, pz_board* other);
s32 puzzle_fighter_mode_play__supermove_sleep(pz_board* board, pz_board* other);
s32 puzzle_fighter_mode_play__supermove_im_dead(pz_board* board, pz_board* other);

s32 pzsm_antibreakers(pz_board* firing, pz_board* other);
s32 pzsm_arrange(pz_board* firing, pz_board* other);
s32 pzsm_clear_blue(pz_board* firing, pz_board* other);
s32 pzsm_clear_green(pz_board* firing, pz_board* other);
s32 pzsm_clear_red(pz_board* firing, pz_board* other);
s32 pzsm_clear_yellow(pz_board* firing, pz_board* other);
s32 pzsm_double_bomb(pz_board* firing, pz_board* other);
s32 pzsm_drill(pz_board* firing, pz_board* other);
s32 pzsm_edge_clear(pz_board* firing, pz_board* other);
s32 pzsm_float(pz_board* firing, pz_board* other);
s32 pzsm_freeze(pz_board* firing, pz_board* other);
s32 pzsm_invisible(pz_board* firing, pz_board* other);
s32 pzsm_jumble(pz_board* firing, pz_board* other);
s32 pzsm_lower_down(pz_board* firing, pz_board* other);
s32 pzsm_rain_dance(pz_board* firing, pz_board* other);
s32 pzsm_raise_up(pz_board* firing, pz_board* other);
s32 pzsm_guard(pz_board* firing, pz_board* other);
s32 pzsm_invincible(pz_board* firing, pz_board* other);
// Turns every settled gem and breaker of the colour's gem into clearing gems (no score, no
// attack); the count.
s32 pzsm_clear_colour(pz_board* board, u32 gem);

// The art of the effects that make it; the display draws from these records.
struct pzsm_raindance {
  s32 phase;
  f32 stop_height;
  f32 cloud_x, cloud_y;
  f32 lightning_x, lightning_y;  // x -1000 while hidden
  s32 landing;                   // the other board's gravity moved since it last settled
  s32 last_row, last_column;     // the last gem dropped
};
struct pzsm_edger {
  s32 phase;
  f32 x[2], y;
  s32 counter;
};
struct pzsm_driller {
  f32 x, y;
  hsl_sound_handle sounds[2];
};
extern pzsm_raindance pzsm_raindance_data;
extern pzsm_edger pzsm_edger_data;
extern pzsm_driller pzsm_drill_data;

void pzsm_rain_dance_cleanup();
void pzsm_edger_cleanup();
void pzsm_drill_cleanup();

// The invisibility's end: process 0x6010 whose data names the board's player; it counts the
// board's invisible count up from PZ_INVISIBLE_IDLE and at 0x1014 shows the pieces again.
constexpr s32 PID_PZSM_INVISIBLE = 0x6010;
f32 p_pzsm_invisible();
// One tick of it for the board: 1.0 to go on, -1.0 when the pieces show again.
f32 pzsm_invisible_tick(pz_board* board);

// The announcement of the board's running super move.
void pz_display_supermove_msg_sideways(pz_board* board);

// ---- Queries -----------------------------------------------------------------------------------
// 0 to 1: the super bar over its full value, 1 while a move is armed; 0 without a control block.
f32 puzzle_fighter_get_super_bar_level(s32 player);
// Each board's sum of column heights.
void puzzle_fighter_get_num_blocks_on_screen(s32* first, s32* second);
// 0 when the first player leads by more than 65 hundreds, 1 when the second does, else 2.
s32 puzzle_fighter_plyr_winning_big_based_on_points();

// ---- The computer player -----------------------------------------------------------------------
// A board with PZ_COMPUTER is played by it: a plan (target column and orientation) for each pair,
// walked to with the skill's rhythm of moves and pauses, and the choice to fire an armed super
// move. Its rolls are randu0 draws.

// The skill for a ladder rung at a difficulty (game option 13102): one lower for every 5 matches
// lost in a row at difficulty 2 or less; 0 to 5.
s32 pz_ai_skill(s32 rung, s32 difficulty, s32 losses_in_a_row);
// A round's set-up of the computer board: skill (pz_ai_skill with pz_loss_in_a_row), base state
// by skill and the round wins (normal play above difficulty 2), pause length 8 - skill -
// difficulty, at least 0. In an attract demonstration: skill 2 and normal play, the pause length
// left as the mode set it. The state starts at the base state. Needs puzzle_ctrl.
void pz_ai_setup(pz_board* board, s32 rung, s32 difficulty);
// At each new pair: back to the base state from normal play on a low or thin board; the rhythms
// and the pause restart.
void pz_ai_new_pair(pz_board* board);
// The next move for the falling pair (PZ_MOVE_*, PZ_TURN_*, PZ_FAST_DROP); a move down or a fast
// drop is also left posted. Makes a new plan first when one is asked for.
s32 pz_ai_decide_move(pz_board* board);
// 0 when the computer player must move without pauses: its pieces near the top for its skill,
// always from skill 4.
s32 pz_ai_check_no_pause(const pz_board* board);
// The plan for the current pair: ai_target_column and ai_target_orientation.
void pz_ai_decide_match(pz_board* board);
// A special in the pair goes to the bottom; 0 when the pair has none.
s32 pz_ai_decide_superbomb(pz_board* board);
// The tower plan of AI states 0 to 2; 0 (and normal play from now on) when no tower is usable.
s32 pz_ai_decide_quick_drop_tower(pz_board* board);
// The look-ahead, by piece of the pair and column: the cells of the piece's colour it would join
// plus itself (-1 when none or when the column can't be reached or rested in), and the row of the
// piece it would rest on (0 on the floor). Returns the lowest resting row, PZ_ROWS when none.
struct pz_ai_result {
  s32 score, row;
};
s32 pz_ai_match_precalc(pz_board* board, pz_ai_result results[2][PZ_COLUMNS]);

// A board's summary for the super-move tests; `board` names the board to fill it for.
constexpr u8 PZ_AI_SPECIAL = 0x80;  // a special among the current and next pairs' pieces
constexpr u8 PZ_AI_BREAKER = 0x40;  // a breaker among them
struct pzsm_ai_summary {
  const pz_board* board;
  s32 breakers = 0;
  s32 highest_row = 0;  // of a gem or breaker; 0 when none
  s32 gems = 0;
  u8 flags = 0;  // PZ_AI_*
};
void pzsm_ai_get_data(pzsm_ai_summary* summary);
// 1 when the board should fire its armed super move now (the test of its move; moves without a
// test fire at once).
s32 pz_ai_fire_super(const pz_board* board, const pz_board* other);

// ---- Input -------------------------------------------------------------------------------------
// The button handlers of the puzzle's game state: each runs once a press in the handler process
// of the pressing player (switch_pdata) and ends. The moves post to that player's board only for
// a human, while the display runs and the mode takes moves; a posted fast drop stays until the
// falling pair takes it. The fire button fires the board's armed super move for any player.
f32 p_puzzle_switch_left();   // posts 1
f32 p_puzzle_switch_right();  // posts 2
f32 p_puzzle_switch_down();   // posts 3
f32 p_puzzle_switch_up();     // posts 9, the fast drop
f32 p_puzzle_switch_4();      // posts 4, turn clockwise
f32 p_puzzle_switch_3();      // posts 5, turn counter-clockwise
f32 p_puzzle_switch_1();      // fires
f32 p_puzzle_switch_2();      // nothing
f32 p_puzzle_switch_drop();
f32 p_puzzle_switch_lt_stick();

// ---- Display -----------------------------------------------------------------------------------
// Its counters run once per drawn frame: clearings (43 frames), fall offsets, the pair's turn,
// the armed super move's count and the shakes; all but the fall offsets and the turn stand still
// while the game is paused.
constexpr s32 PID_PZ_COPY = 0x6012;
constexpr s32 PZ_COPY_PRIORITY = 45;
// The frame renderer's call, every drawn frame while __mini_game_display_ctrl is set.
void render_minigame_list();
// The same list in a frame that is not drawn (--logic-only): every counter runs, nothing is drawn.
void count_minigame_list();
// A board's clearing animations: each clearing cell drawn at frame 43 - state, its state counted
// down unless paused, the cell emptied at 0.
void render_wiffs(pz_board* board);
// A board's super bar; counts an armed move down (the flash table, 16 warnings; lost at 0).
void update_super_bar_verts(pz_board* board);
// The pending-drop warning with its blink, and the board's interface pictures.
void render_UI(pz_board* board);
// The board's settled pieces (and their ice) into the writers: falls, shake, the lost board's
// flash and flight, hidden and frozen pieces.
void pzpfx_copy_puzzleblocks(pz_board* board);
// The board's next pair and falling pair, with the pair's glide and turn.
void pzpfx_copy_playpieces(pz_board* board);
// The copy processes of the two effects (pid PID_PZ_COPY, priority PZ_COPY_PRIORITY), which find
// the effects in puzzle_ctrl: 1.0 to run again, -1.0 to end (an effect's cursor missing: the mode
// is left).
f32 p_pzpfx_copy_data();
f32 p_pzpfx_copy_iceblock_data();
// The game's pause as the display takes it: the process-pause bit or a network pause.
bool pz_display_paused();

// ---- The display's making ----------------------------------------------------------------------
// The mode's art: file 0x0802 in slot 0x70033, in the player's language; an art id is the file
// and an item.
constexpr s32 PZ_MODE_ART_SLOT = 0x70033;
constexpr u32 PZ_ART_FILE = 0x0802;
constexpr u32 pz_art(u32 item) { return PZ_ART_FILE << 16 | (item & 0xFFFF); }
// The start, result and win pictures by message number (puzzle_fighter_mode_start).
constexpr u32 pz_message_art(s32 message) { return pz_art(0x40 + static_cast<u32>(message)); }

// The two piece effects of the control block: the puzzle blocks always, the ice blocks when a
// player's character is the ice's (PZ_ICE_PARTICLES for each such player), each with its copy
// process in the mode's process list. 1 when made; 0 when one failed, which is then left out.
s32 init_pz_pfx_2d();
// The mode's art and fonts, the piece effects, the frame objects, win markers, interface, board
// backgrounds, piece and clearing objects; 0 (with a message) when the art, a font or an object
// is missing. What was made stays for pz_remove_display.
s32 pz_make_display(pz_ctrl* ctrl);
// Destroys all pz_make_display made, message pictures and texts left behind, and unloads the
// mode's fonts.
void pz_remove_display(pz_ctrl* ctrl);
// The board's marker of its first or second win becomes the win picture.
void pz_show_win_marker(s32 player, s32 win);
// The player's score text rebuilt, taken off the screen list (drawn by render_minigame_list).
void pz_show_score(s32 player);
// The board's two pending-drop count texts (fonts 10 and 11) rebuilt.
void pz_show_count(pz_board* board);
// A board message's process with its pictures or text, in the mode's process list; a board's
// count message replaces its last.
void pz_show_message(const pz_message* message);
// The alpha of the two board backgrounds.
void pz_background_alpha(s32 alpha);

// A board message moved and faded by its process (0x6010, priority 31, no stack).
constexpr s32 PID_PZ_MESSAGE = 0x6010;
struct pz_msg_record {
  rvhdr hdr;
  u8 alpha;  // 255 at start
  u8 fade_step;
  s32 life;  // ticks left
  s32 fade_start;
  s32 hold;
  s32 x_step, y_step, step_change;
  item text;
  item pictures[2];
  pz_board* owner;  // a pending-drop count's board, whose count_message names the process
  char chars[12];   // the text's characters
};
// The message process: once a tick it moves the objects still present and fades them; ends when
// the life runs out or the objects are gone, destroying what is left.
f32 p_puzzle_fighter_chain_msg();

// ---- The mode flow -----------------------------------------------------------------------------
// One process runs the mode, from entry function to entry function: p_puzzle_fighter (loading),
// p_puzzle_fighter_real_one (the match's start), then per round p_pz_mode_clear, p_pz_mode_start,
// p_pz_mode_play, p_pz_mode_who_won and p_pz_mode_fill, which starts the next round or goes on to
// p_pz_mode_endofgame and p_pz_mode_exit.

// The mode's compiled script and the numbers of its data tables.
constexpr s32 PZ_SCRIPT_SLOT = 11;
constexpr const char* PZ_SCRIPT_NAME = "puzzle_fraxa.rvb";
constexpr s32 PZ_TABLE_SUPER_MOVES = 9;  // {super fill, super strength}, row = super move
constexpr s32 PZ_TABLE_ARENAS = 10;      // {unused word, hazard kind}, row = puzzle arena
constexpr s32 PZ_TABLE_SEQUENCES = 111;  // {piece sequence, unused word}, ended by a null sequence
// Texts of the script's string table: the win count's format ("%d" of it) and the winner's line.
constexpr s32 PZ_TEXT_WINS = 5;
constexpr s32 PZ_TEXT_WINNER = 7;
constexpr s32 PZ_ARENAS = 6;
constexpr s32 PZ_DEMO_TICKS = 1800;
constexpr u32 PZ_STAT_MAX = 999999;  // a profile's puzzle counters stop here

struct pz_super_row {
  f32 fill;
  s32 strength;
};
struct pz_arena_row {
  u32 unused;
  s32 hazard;  // the arena's hazard kind, 0 to 6
};
// A piece sequence is a one-column table of whole numbers ended by a negative one.
struct pz_sequence_row {
  addr32<const s32> sequence;
  u32 unused;
};
// The tables the mode reads from its script, their rows counted.
struct pz_mode_tables {
  const cmo* script;
  const pz_super_row* super_moves;
  s32 super_move_rows;
  const pz_arena_row* arenas;
  s32 arena_rows;
  const pz_sequence_row* sequences;
  s32 sequence_rows;  // the rows before the null sequence
};
extern pz_mode_tables puzzle_array_table_local;
// Reads the three tables of a loaded script and checks their shapes: false, with a message naming
// the table, when one is missing or not as above.
bool pz_read_mode_tables(const cmo* script, pz_mode_tables* out);

// The number of entries of a piece sequence given as a table of `rows` values: those before the
// first negative one, or all of them. -1 when the sequence is refused: empty, of specials only,
// or holding a 0 or any value other than 1 to 9 and 0xF000. *own_specials tells whether it holds
// a special.
s32 pz_validate_sequence(const s32* values, s32 rows, bool* own_specials);
// Draws a row of the sequences table (randu0 of the rows) and gives its sequence to the control
// block; 0 when there is no row or the sequence is refused.
s32 pz_choose_sequence(pz_ctrl* ctrl, const pz_mode_tables* tables);

// A character's part in the puzzle: the row of pz_super_move_table of his super move and the
// sound of his win speech (-1 none). Characters without a record of their own share the first.
struct pz_character_record {
  s32 character;
  s32 super_move;
  s32 win_speech;
};
const pz_character_record* pz_character(s32 character);

// What the fighters are told of the match at its start.
struct pz_start_record {
  s32 character;  // the first player's
  s32 unused;
  s32 wins;  // the first player's win count
  s32 blood_level;
  s32 arena;   // 0 to PZ_ARENAS - 1
  s32 hazard;  // the arena's hazard kind
  s32 warmup;  // 0 to 2, never the previous match's
};
extern pz_start_record pz_start;
extern s32 pz_last_warmup;  // the previous match's warm-up; -1 before the first
// The puzzle arena of each fight-arena row (0 to 21), ended by -1.
extern const s32 pz_map_arcade_bgnd[23];
// The arena, its hazard and the warm-up of the match (pz_start).
void pz_preinit_world(const pz_mode_tables* tables);

// Set-up and teardown of the control block and what lives with it; the set-up answers 0 when
// the mode must leave (an allocation, the display or the piece sequence failed).
s32 minigame_puzzlefighter_setup();
void minigame_puzzlefighter_destroy();
// The board reset of every round: both boards zeroed but for the kept fields (fall interval
// data, AI skill, super bar, round wins, profile statistics, super clean-up), their first pairs
// drawn, their players, super moves and computer players set up.
void puzzle_fighter_mode_clear();

// The mode process's entries.
f32 p_puzzle_fighter();
f32 p_puzzle_fighter_real_one();
f32 p_pz_mode_clear();
f32 p_pz_mode_start();
f32 p_pz_mode_play();
f32 p_pz_mode_who_won();
f32 p_pz_mode_fill();
f32 p_pz_mode_endofgame();
f32 p_pz_mode_exit();

// One tick of play: the speed-up, both boards' state functions; 0 once a board has lost (each
// losing board then carries PZ_TOPPED_OUT).
s32 pz_mode_play_tick(pz_ctrl* ctrl);
// The round's winners counted and told (event 2, then 14 at the match's end or 11); 1 when the
// match is over.
s32 pz_count_round_wins(pz_ctrl* ctrl);
// One tick of the losing board's explosion; 1 once both boards are finished.
s32 pz_explosion_tick(pz_ctrl* ctrl);
// 1 when a board has the rounds to win, or in a demonstration.
s32 pz_match_over(const pz_ctrl* ctrl);

// Where the mode goes after a match.
enum pz_exit_route : s32 {
  PZ_EXIT_ATTRACT,   // a demonstration's end, or an abandoned round
  PZ_EXIT_LADDER,    // a human beat the computer and the ladder goes on
  PZ_EXIT_CREDITS,   // ... and the ladder is finished
  PZ_EXIT_CONTINUE,  // the computer beat the human
  PZ_EXIT_PSELECT,   // two humans played
};
// The route for a demonstration, whether a board was the computer's, whether the human won (his
// board has more wins) and whether that finished the ladder.
pz_exit_route pz_exit_destination(bool demonstration, bool computer, bool human_won,
                                  bool ladder_finished);

// A start message (0 the match's opening, 1 to 3 the rounds, 4 the fight picture, 5 the win
// marker, 6 and 7 the winner's and loser's pictures, 8 and 9 the finish for a male or female
// loser) in place of the current one; the ticks to wait.
constexpr s32 PID_PZ_FIGHT_MSG = 0x6010;
constexpr s32 PZ_START_PICTURE_ID = 0x601D;
s32 puzzle_fighter_mode_start(s32 message);
f32 p_puzzle_fighter_fight_msg();

// The music's volume moves 0.01 a tick toward the target (process 0x6011, priority 31, in the
// mode's list); downward past it, the music stops. Without the process the music stops at once
// when the target is 0.
constexpr s32 PID_PZ_MUSIC_FADE = 0x6011;
f32 p_puzzle_music_fade();
void pz_start_music_fade(f32 target);
void pz_set_music_volume(f32 volume);

// Asks the mode to leave: flag 1 (the pause menu's quit) leaves the destination to the caller,
// which sleeps 3 ticks; flag 0 (the attract mode's start button) lets the exit choose.
void xfer_puzzle_exit(s32 flag);
// The game's clean-up between modes: the fighters' record and hazards, the control block and the
// display's flag.
void cleanup_minigame_system();
// The credits' champion screen: two pictures for 960 ticks, faded out.
void load_puzzle_champion_screen();
// The two board backgrounds' heights on the screen; nothing without a control block.
void minigame_set_bgnd_y_value(s32 first, s32 second);
void minigame_get_bgnd_y_value(s32* first, s32* second);
// The hazards' event: the mode takes none.
void minigame_event();

// A player's puzzle counters in his profile.
struct pz_profile_stats {
  u32 computer_wins, computer_losses;
  u32 human_wins, human_losses;
  u32 best_chain, best_attack;
};
// Each board's counters after a match (PZ_STAT_MAX at most): against the computer only the human
// board's, with two humans both.
void pz_update_plyr_profile_status();
// The end of a match's pictures: the winner's (message 6) and the loser's (7) over the boards, and
// the winner caption.
void pz_show_results(s32 winning);

// The line a replayed run ends with: the boards' round wins, scores (in hundreds) and settled
// pieces and the round's tick while a match is in play; the first player's puzzle counters and
// wallet when his profile is loaded.
void pz_report_at_end();
