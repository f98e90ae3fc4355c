// pselect.h -- the player select and the one-player ladders: the select grids and the character
// locks as the select applies them, the cursors, the random choice, confirmation with its costume
// and palettes, the announcer's name calls, the processes of the fighting and puzzle selects, the
// arena the players chose, and the ladders' rungs, position and currency awards.
#pragma once

#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "frontend/client/client.h"
#include "kernel/proc/rv_proc.h"

// ---- The player select
// ---------------------------------------------------------------------------

// Which select runs (pselect_mode): the fighters' (arcade, versus, practice), the board game's
// team select, the puzzle mode's.
constexpr s32 PSELECT_FIGHTING = 0;
constexpr s32 PSELECT_TEAM = 1;
constexpr s32 PSELECT_PUZZLE = 2;
extern s32 pselect_mode;

// A cell of a select grid. The fighting grid holds 27 cells in three rows of nine, the puzzle
// grid 12 in two rows of six, row-major. In the puzzle grid the rating and the first style name
// hold the left and right pictures of the character's super move.
struct pselect_cell {
  s32 character;  // PSELECT_RANDOM_ID marks the random cell
  s32 name_sound;
  const char* head;
  const char* locked_head;
  const char* body;
  const char* alt_body;  // the alternate costume's body section; "" none
  const char* rating;
  const char* style[3];
};
constexpr s32 PSELECT_RANDOM_ID = 32;
constexpr s32 PSELECT_CELLS = 27, PSELECT_ROW = 9;
constexpr s32 PZ_PSELECT_CELLS = 12, PZ_PSELECT_ROW = 6;
constexpr s32 PSELECT_RANDOM_CELL = 13;
extern const pselect_cell pselect_char_tbl[PSELECT_CELLS];
extern const pselect_cell pselect_pz_char_tbl[PZ_PSELECT_CELLS];

// A human's control state once a human chose the computer's fighter in practice.
constexpr s32 PLYR_CONTROL_CHOSEN_FOR_COMPUTER = 3;

constexpr s32 PSELECT_ART_SLOT = 0x17006A;
constexpr s32 PSELECT_ALT_BODY_SLOT[2] = {0x17006B, 0x17006C};
constexpr const char* PSELECT_SCREEN = "common/p_select/p_select";
constexpr const char* PSELECT_PRACTICE_SCREEN = "common/p_select/p_practice";
constexpr const char* PZ_PSELECT_SCREEN = "common/puzzle_fighter/pf_player_select";
constexpr s32 PID_RANDOM_SELECT = 0x902C;
constexpr s32 PID_NAME_SOUND = 0x9029;
constexpr s32 PID_ALT_BODY_LOADER = 0x9035;  // + player number
// The screen events the select fires.
constexpr s32 EVENT_PSELECT_CURSOR_MOVED = 8100;
constexpr s32 EVENT_PSELECT_RANDOM_SETTLED = 8115;
constexpr s32 EVENT_PSELECT_BOTH_CHOSEN = 8167;
constexpr s32 EVENT_PSELECT_CANCELLED = 8172;
// A team side confirmed a character its team holds already (player 1's side, player 2's).
constexpr s32 EVENT_TEAM_DUPLICATE_P1 = 8101, EVENT_TEAM_DUPLICATE_P2 = 8102;
// The frames each jump of a random choice waits, ended by -1.
extern const s32 rnd_sleep_tbl[19];

extern s32 p1_selbox_pos, p2_selbox_pos, p1_selbox_start_pos, p2_selbox_start_pos;
extern s32 name_sound_active, name_sound_state;
extern s32 psel_p1_handicap, psel_p2_handicap;

// The grid of the current select and its cell count and row width, all three by `pselect_mode`, so
// that a cell counted is always a cell of the table.
const pselect_cell* pselect_table();
s32 pselect_cell_count();
s32 pselect_row_width();
// The cell under a player's cursor (0 player 1, else player 2), always inside the grid.
s32 pselect_get_selbox_pos(s32 player);
// Start cells 2 and 6 (puzzle 0 and 5), each walked to an unlocked character: player 1's forward,
// player 2's backward, over the first row; cell 0 when the whole row is locked.
void init_startup_selboxes();
// The select's resets: start cells, the leftover choices turned back into choosing, the arena
// choice, the name calls, the flag bytes, the wager and the ladder's character.
void pselect_init();
// Moves a player's cursor toward cell target; a cursor that lands on a locked character slides on
// along the row (wrapping within it) or the column. A target outside the grid is ignored; the
// slide is bounded by the cell count and then takes cell 0.
void pselect_update_selbox_pos(s32 player, s32 target);
// When the player still chooses and stands on a locked character, moves it toward cell.
void check_reset_player_selection(s32 player, s32 cell);
// Starts the random choice's process (pid 0x902C): 18 jumps onto unlocked cells, slowing down,
// then event 8115 with player + 1.
void pselect_random_select(s32 player);
f32 p_random_player_select();
s32 pselect_is_random(s32 player);
// A player confirmed the cell under his cursor: control states, character, costume, palettes,
// the model's load and the name call.
void pselect_player_selected(plyr_info_struct* info);
// A player takes back his choice; ignored while the other one has chosen.
void pselect_player_canceled(s32 player);
// The alternate palettes of p and the other player by their characters, costumes and control
// states.
void resolve_alternate_palettes(plyr_info_struct* p);
// 1 while the select screen's game state is on the stack.
s32 is_pselect_mode();
// A profile came or went: the open select screen is refreshed and both cursors re-checked.
void pselect_update_profile_settings();
// The game variables of the select.
const char* pselect_get_player_name(s32 player);
const char* pselect_get_difficulty_level(s32 player);
const char* pselect_get_style_name(s32 player, s32 style);
s32 pselect_get_body_texture_index(s32 player);
s32 get_num_pselect_body_textures();
// The top-level processes of the fighting select (jump mode 1) and the puzzle select (jump mode 6).
f32 p_pselect();
f32 p_pz_pselect();
f32 p_play_name_sound();
f32 p_load_alternate_body();
// Fills a texture collection of the select: heads (8154), bodies (8151 to 8153), the puzzle super
// moves (8160, 8161).
void pselect_fill_pictures(s32 id, GMTextureInfo_t* info);

// ---- The arena choice
// ----------------------------------------------------------------------------

// A row of an arena choice: the arena's row, its picture and its features (1 a death trap, 2 a
// level transition, 4 a weapon).
struct pselect_bgnd_row {
  s32 arena;
  const char* picture;
  u32 features;
};
extern const pselect_bgnd_row pselect_bgnd_tbl[22], bg_pselect_bgnd_table[5],
    pz_pselect_bgnd_table[6];
// The arena cursor of the arena choice (the chosen arena is the fight loading's force_bgnd_num),
// and 1 while the choice is open.
extern s32 pselect_arena_cursor;
extern s32 f_arena_select_active;

// The current select's table (null for none) and its row count.
const pselect_bgnd_row* pselect_bgnd_table();
s32 get_num_selectable_bgnds();
// 1 when the mode lets the players choose the arena: not in arcade; in the puzzle mode only for
// two humans.
s32 pselect_background_select_available();
void pselect_init_arena_select();
void pselect_bgnd_select_done();
// Moves the arena cursor to a row (past the table: row 0) and takes its arena; a locked arena is
// passed over in the direction of the move, round the table's ends, and with every arena of the
// table locked the arena is a random one (-1). -1 chooses a random arena. Only while the choice is
// open.
void pselect_set_arena(s32 cell);
s32 pselect_get_arena_index();
const char* pselect_get_arena_name();
s32 pselect_bgnd_has_deathtrap();
s32 pselect_bgnd_has_level_transition();
s32 pselect_bgnd_has_weapon();
void fill_background_select_textures(GMTextureInfo_t* info);

// ---- The board game's team select
// -----------------------------------------------------------------------

constexpr s32 BG_TEAM_SLOTS = 5;
constexpr s32 BG_TEAM_DONE = 6;    // the stage once all five slots are filled
constexpr s32 BG_TEAM_EMPTY = 44;  // the id of an empty slot
constexpr s32 PID_TEAM_SAVE = 0x902A;
// A side's team: its stage (0 nothing chosen, 1 to 5 the slot stage - 1 being filled, 6 done),
// its five characters, the picture collection the screen last asked for, and the index among the
// filled slots of the character under the side's cursor (-1 when it is not among them).
struct bg_team_record {
  s32 stage;
  s32 ids[BG_TEAM_SLOTS];
  GMTextureInfo_t* pictures;
  s32 duplicate;
};
extern bg_team_record bg_pselect_teams[2];
extern s32 bg_pselect_data_live;  // 1 while the team select runs

void bg_pselect_reset_teams();  // nothing chosen, every slot empty, no duplicate
s32 bg_pselect_get_stage(s32 side);
// Stage 6 ends the side's choice: its player has chosen.
void bg_pselect_set_stage(s32 side, s32 stage);
s32 bg_pselect_get_offender_class(s32 side);  // the duplicate index; -1 outside the team select
// The slot being filled takes the character under the side's cursor.
void bg_pselect_set_character(s32 side);
// A side confirmed `character`: its duplicate index becomes the slot among the filled ones that
// holds the character (-1 when none, or for a side outside 0 and 1), which it returns.
s32 bg_pselect_note_duplicate(s32 side, s32 character);
// The team's pictures: the filled slots' heads, the slot being filled showing the head under the
// cursor.
void get_bg_pselect_team_textures(GMTextureInfo_t* info, s32 side);
void pselect_player_moved(s32 side);
// Empties the slot being filled and the one before it (the screen then lowers the stage).
void bg_pselect_player_canceled(s32 side);
// Keeps the team in the side's profile and saves it (pid 0x902A): 8136 + side when saved, 8157 +
// side when not (no profile, no process, a failed write).
void bg_pselect_save_team(s32 side);
f32 p_save_bg_profile();
// Takes the team kept in the side's profile: 8161 + side, or 8159 + side when there is none.
void bg_pselect_load_team(s32 side);
// The team select's process (jump mode 6): the board game follows with both teams, or the menu.
f32 p_bg_pselect();

// ---- The profile-code entry
// ----------------------------------------------------------------------

constexpr s32 PID_CODE_ENTRY = 0x9026;  // + player
// profile_code_state once the load ended: loaded, not found, failed.
constexpr s32 PROFILE_CODE_LOADED = 7, PROFILE_CODE_NOT_FOUND = 8, PROFILE_CODE_FAILED = 9;
// Starts a player's entry on a pad port, replacing any entry of his: the port's player is held
// choosing while it runs.
void pselect_start_code_entry(s32 player, s32 port);
// Reads six symbols (START starts over), then loads the profile of that sigil.
f32 p_enter_profile_code();
// The symbols the player's entry holds; null when no entry of his runs.
const u8* pselect_entered_sigil(s32 player);

// ---- The one-player ladders
// ----------------------------------------------------------------------

// A rung: its arena and opponent, each with the fallback taken when it is locked.
struct ladder_rung {
  s32 arena;
  s32 fallback_arena;
  s32 opponent;
  s32 fallback_opponent;
};
constexpr s32 FIGHT_LADDERS = 14, FIGHT_LADDER_RUNGS = 8;
constexpr s32 PUZZLE_LADDERS = 5, PUZZLE_LADDER_RUNGS = 6;
extern const ladder_rung ladder_data_tables[FIGHT_LADDERS][FIGHT_LADDER_RUNGS];
extern const ladder_rung pz_ladder_data_tables[PUZZLE_LADDERS][PUZZLE_LADDER_RUNGS];
// The currency kinds' pictures, and the kinds each award draws from.
extern const char* const coin_offset_tbl[ZELL_KINDS];
extern const s32 ladder_zells[4], pz_ladder_zells[2], chess_zells[2];
extern const s32 zell_award_table[9], pz_zell_award_table[7], chess_zell_award_table[7];

extern s32 curr_ladder_pos;   // rung 0 to 7 (0 to 5 in the puzzle mode)
extern s32 curr_ladder_char;  // the human's character for the whole ladder, -1 none
extern const ladder_rung* current_ladder_tbl;
extern s32 ladder_data_tbl_offset;
extern s32 ladder_time;  // seconds

// The award's factor for a difficulty level 0 to 4 (1 for other values).
f32 ladder_level_scale(s32 level);
// A rung's award: its base amount x 5 x the level's factor, truncated; 0 past the table.
s32 ladder_award(s32 rung, bool puzzle, s32 level);
// The difficulty rating of a rung at a level (clamped to 0..4).
s32 ladder_rating(s32 rung, s32 level);
// Rung 0, no character remembered, no time, a random ladder of the mode.
void one_player_ladder_init();
void init_current_ladder_char();
s32 get_ladder_position();
// 1 when the ladder in use is one of the current mode's (fighting or puzzle).
bool ladder_fits_mode();
// A rung of the ladder in use (rung 0 for one outside the ladder; the mode's first ladder when the
// one in use is the other mode's).
const ladder_rung& ladder_rung_at(s32 rung);
// The current rung's arena and opponent, their fallbacks when locked.
s32 ladder_get_current_bgnd();
s32 ladder_get_current_opponent();
// The next rung; 1 when the ladder was finished (completed bit set, a new ladder at rung 0).
s32 advance_ladder_position();
const char* ladder_zell_type_to_string(s32 kind);  // null outside 0..5
// Draws the board game's award kind, stores it as the pending award's and names its picture.
const char* get_rnd_chess_zell_type();

// The ladder screen's tower: a row per arena with its picture and where its name is drawn (rows of
// arenas without one hold a null picture), the puzzle tower's rows and its opponents' pictures.
struct ladder_tower_row {
  s32 arena;
  const char* picture;
  s32 x, y;
};
struct ladder_char_picture {
  s32 character;
  const char* picture;
};
extern const ladder_tower_row ladder_data_table[35];
extern const ladder_tower_row pz_ladder_data_table[6];
extern const ladder_char_picture pz_char_ladder_data[12];
extern rvpdata_string_obj* bgnd_name_item;  // the arena's name on the ladder screen

// The tower's figures: a model per opponent in the tower's art ({character, model name} rows ended
// by character -1), the fixed model of rung 6's second figure, and where figures stand (x, y, z of
// the feet and the heading): on the rungs still to climb (the coming opponent too), on the rungs
// already passed, and the small second figures.
struct ladder_model_row {
  s32 character;
  const char* model;
};
struct ladder_place {
  f32 x, y, z, heading;
};
extern const ladder_model_row ladder_models[];
extern const char LADDER_SECOND_FIGURE_MODEL[];
extern const ladder_place ladder_pos_tbl[FIGHT_LADDER_RUNGS];
extern const ladder_place dead_pos_tbl[FIGHT_LADDER_RUNGS];
extern const ladder_place ladder_small_pos_tbl[FIGHT_LADDER_RUNGS];
// Where the puzzle ladder's coming opponent stands: the middle of his ledge of the puzzle tower,
// between its two panels.
extern const ladder_place pz_ladder_pos_tbl[PUZZLE_LADDER_RUNGS];
// The character script's function the coming opponent runs once on his rung, in his fighter
// process, for his pose; a script without it leaves him in his stance.
extern const char LADDER_POSE_FUNCTION[];
// The frames of the tower's climb camera that carry the camera from the rung below up to each rung
// (rung 0 has the intro camera instead).
struct ladder_frames {
  f32 start, end;
};
extern const ladder_frames ladder_frame_tbl[FIGHT_LADDER_RUNGS];
// The tower's animations: the intro camera, the climb camera, then a pose per rung.
constexpr s32 LADDER_ANIM_INTRO = 0, LADDER_ANIM_CLIMB = 1, LADDER_ANIM_POSE = 2;
constexpr s32 LADDER_FIGURE_ID = 0x2080;  // + rung; + 8 for the second figure
// Shows the figure of the rung's opponent (its fallback when locked; `second` on rung 6: the fixed
// second figure) from the tower's art: placed by the rung's row, lit as the fighters are, on the
// ground and foreground lists and posed by the tower's pose animation for the rung. Null (with a
// message) when the tower's art lacks the model, or for a rung outside the ladder.
rvobj* place_plyr_on_ladder(s32 rung, s32 second);
// 1 when the disc holds the character's bundle and script.
bool character_on_disc(s32 character);
// The computer's fighter on the current rung: the opponent, its fallback when locked; on a disc
// that lacks both, the first other character it has (the human's own when it has no other).
s32 ladder_fight_opponent(s32 human_character);
// The ladder time as the ladder screen shows it: hours, minutes and seconds, or minutes and
// seconds under an hour, in the disc's formats.
void format_ladder_time(char* out, size_t size, s32 seconds);
// The arena's name (hidden until it fades in), the ladder time, the rung's rating and, for a human
// with a profile, the award the fight pays.
void build_ladder_hud_data();
// The computer's side (player 2 when both are human), its fighter from the rung, the human's
// remembered character, the palettes, the computer's model load and the rung's arena.
void ladder_set_up_fighters();
// The ladder screen (jump mode 6) and the champion screen after a completed ladder.
f32 p_ladder_select();
f32 p_champion_screen();
s32 get_chess_coin_award(s32 event);
s32 get_chess_leader_won_coin_award();

// ---- Versus wagering
// -----------------------------------------------------------------------------

// Kind index i stakes zell kind wager_zell_order[i]: the kinds are offered from 5 down to 0.
constexpr s32 WAGER_KINDS = 6;
extern const s32 wager_zell_order[WAGER_KINDS];
extern s32 wager_completed_ran;  // 1 from the confirmation to the next reset
constexpr s32 PID_WAGER_SAVE = 0x209F;
constexpr s32 PID_WAGER_DECREASE = 0x20A3, PID_WAGER_INCREASE = 0x20A4;

// The wager reset: kind index 0, no amount, nothing paid, not active, step 1, the default button
// repeat.
void init_wagering();
s32 get_current_wager_zell();  // -1 when the kind index names no kind
// 1 (and a button repeat of 6 frames) when both joined players have a profile with some of one
// kind and no wager is active, in arcade or versus.
s32 ok_to_bring_out_wager_screen();
void ck_increment_wager_zell_type();
void ck_decrement_wager_zell_type();
// The amount buttons: a step that grows while the button repeats, never past the poorer wallet.
void ck_increment_bet();
void ck_decrement_bet();
f32 p_wager_repeat_process();
// Confirmation, once until the next reset: both stakes taken, both profiles saved; a failed save
// gives both back.
void wager_completed();
f32 p_wager_save_profiles();
void wager_cancelled();
// Pays the round's winner twice the stake, once.
void award_bet();
// Gives both stakes back.
void ck_restore_purselet();

// Fills the select's and the ladder's service entries.
void pselect_install();

// ---- Endings and credits ---------------------------------------------------------------------
// A won ladder's character ending (a picture story with narration and texts run by its function
// of "endings.rvb"), replayed by the gallery; then the credits, lines of "credits.rvb" scrolling
// down until the last has passed the screen's bottom.
constexpr s32 ENDING_ROWS = 26;
constexpr s32 NO_ENDING_CHARACTER = 44;
struct ending_row {
  s32 character;
  const char* art;        // the pictures' section
  const char* function;   // its function in "endings.rvb"
  const char* thumbnail;  // the gallery's picture
  bool three_pictures;
  s32 speech;  // the narration's sound
};
const ending_row* find_ending_row(s32 character);  // null for a character without an ending
const char* get_ending_thumbnail_name(s32 character);
// An ending text's ticks: x 0.799 at 50 Hz.
s32 ending_text_ticks(s32 ticks, s32 refresh_rate);
// Plays one ending; row 6 of the winner's pad skips it (to the credits, or in the gallery back).
void run_ending(s32 character);
f32 p_character_ending_sequence();
// 1 fades the first picture in, 2 and 3 cross-fade to the second and third; others fade to black.
void ending_show_image(s32 n);
void fade_ending_screen_images(s32 pair, s32 ticks);
void ending_show_text(s32 text_id, s32 ticks);
f32 p_credits_screen();
constexpr s32 CREDITS_LINE_ID = 0x4008;
constexpr s32 CREDITS_TOP = -29;
constexpr s32 CREDITS_BOTTOM = 480;  // a line that reaches it is destroyed
constexpr s32 CREDITS_LAYER = 16;
constexpr s32 CREDITS_LINE_SLEEP = 58;
// A line: the second text right-aligned at the screen's right less 32, the first at its centre;
// style 1 yellow. credits_add_text then sleeps 58 ticks.
void credits_place_text(const char* first, const char* second, s32 style);
void credits_add_text(const char* first, const char* second, s32 style);
s32 count_scrolling_text_strings();
// One tick of the scroll: the accumulator grows by speed; each whole pixel moves every line down.
void scroll_text_strings(f32* accumulator, f32 speed);
