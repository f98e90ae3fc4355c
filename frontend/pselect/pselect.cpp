// pselect.cpp -- the player select: the grids, the cursors and their slide past locked characters,
// the random choice, confirmation with its costume and palettes, the announcer's name calls,
// cancel, the pictures the screen shows, and the processes of the fighting and the puzzle select.

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ai/drone/drone.h"
#include "arenas/bgnd/bgnd.h"
#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/pads/pads.h"
#include "frontend/menus/menus.h"
#include "boardgame/boardgame.h"
#include "frontend/pselect/pselect.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/math/mtrand2.h"
#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_services.h"
#include "puzzle/puzzle.h"
#include "saves/card/memcard.h"
#include "scene/art/art.h"
#include "scene/display/display.h"
#include "scene/light/light.h"

// Lets one or two players move cursors over a grid of cells and confirm or cancel a character,
// then starts the ladder, the fight or the puzzle game, or returns to the menu. p_pselect and
// p_pz_pselect set pselect_mode, which picks the grid, then join the menu player, reset the state,
// open the screen and sleep until nobody is choosing. Meanwhile the handlers registered by
// pselect_install move the cursors, change control_state and start small processes for the random
// roll, the name call and the alternate body. The main processes follow the choices through
// control_state and name_sound_state.
extern rv_file_table pselect_file_table[];

// Picks the grid: PSELECT_PUZZLE gives the puzzle table, count and row width, other values the
// fighting ones. It must be set before pselect_init, whose walk to the start cells already looks
// characters up in the table.
s32 pselect_mode = PSELECT_FIGHTING;
// Cell indexes into the current grid, not character numbers. The start cells are kept apart from
// the cursors because a cancel, or a character that has become locked, sends the cursor back to
// them.
s32 p1_selbox_pos = 0, p2_selbox_pos = 0, p1_selbox_start_pos = 2, p2_selbox_start_pos = 6;
// name_sound_active is 1 while a name call holds the announcer, so that a second call waits its
// turn. name_sound_state counts finished calls, less one per cancel, and wait_for_choices compares
// it with the number of players who chose.
s32 name_sound_active = 0, name_sound_state = 0;
// Percent of full life at the start of a fight: p_pselect divides by 100, so 100 gives a
// start_life of 1.0.
s32 psel_p1_handicap = 100, psel_p2_handicap = 100;
// Null while no alternate body is loaded; pselect_fill_pictures then puts the body under the
// cursor in its place.
RwTexture* p1_alternate = nullptr;
RwTexture* p2_alternate = nullptr;
RwTexture* p1_alternate_alpha = nullptr;
RwTexture* p2_alternate_alpha = nullptr;

// Frames between the hops of the random roll, growing so that it slows to a stop: 18 waits, 224
// frames together. The -1 must stay last, since p_random_player_select has no other bound on its
// step.
const s32 rnd_sleep_tbl[19] = {8, 8, 8, 8, 8, 8, 8, 8, 8, 9, 9, 9, 10, 10, 15, 20, 30, 40, -1};

// The pictures of a cell are named by the character's number: "HEAD_C12", "HEAD_C12_LOCKED" for a
// character that can be locked, "BODY_C12" and the alternate body's section "body_c12_alt.sec".
// The style names are the disc's texts; this disc has none.
#define CELL(id, sound, rating, lockable)                                                    \
  {                                                                                          \
    id, sound, "HEAD_C" #id, lockable ? "HEAD_C" #id "_LOCKED" : "HEAD_C" #id, "BODY_C" #id, \
        "body_c" #id "_alt.sec", rating, {                                                   \
      "", "", ""                                                                             \
    }                                                                                        \
  }
#define OPEN 0
#define LOCKABLE 1
// The order is the grid's order: the index is the cell, the first macro argument the character.
// Cell 2 holds character 0 and cell 6 character 3, the usual start cells, and the random choice
// sits at cell 13. Moving a row moves these with it.
const pselect_cell pselect_char_tbl[PSELECT_CELLS] = {
    CELL(12, 86, "4", LOCKABLE),
    CELL(21, 84, "5", OPEN),
    CELL(0, 95, "2", OPEN),
    CELL(4, 91, "2", OPEN),
    CELL(30, 103, "3", OPEN),
    CELL(1, 77, "3", OPEN),
    CELL(3, 99, "4", OPEN),
    CELL(14, 82, "5", OPEN),
    CELL(8, 97, "3", LOCKABLE),
    CELL(23, 94, "4", LOCKABLE),
    CELL(11, 83, "1", OPEN),
    CELL(19, 85, "2", OPEN),
    CELL(6, 81, "4", OPEN),
    {PSELECT_RANDOM_ID, 19, "HEAD_RANDOM", "HEAD_RANDOM", "BODY_RANDOM", "", "?", {"?", "?", "?"}},
    CELL(5, 92, "4", OPEN),
    CELL(10, 78, "4", OPEN),
    CELL(27, 102, "5", OPEN),
    CELL(15, 100, "5", LOCKABLE),
    CELL(25, 96, "5", LOCKABLE),
    CELL(9, 89, "2", OPEN),
    CELL(7, 76, "5", OPEN),
    CELL(22, 79, "5", OPEN),
    CELL(31, 104, "2", OPEN),
    CELL(20, 88, "1", OPEN),
    CELL(24, 80, "5", OPEN),
    CELL(18, 87, "5", OPEN),
    CELL(16, 90, "5", LOCKABLE),
};
#undef CELL
#undef OPEN
#undef LOCKABLE

// Puzzle cells: "PZ_HEAD_C0", the body "C0_PZ_BODY", the super move's pictures "PZ_MOVE_C0_L"
// and "PZ_MOVE_C0_R" in the rating and first style fields.
#define PZ_CELL(id, sound)                                                         \
  {                                                                                \
    id, sound, "PZ_HEAD_C" #id, "PZ_HEAD_C" #id "_LOCKED", "C" #id "_PZ_BODY", "", \
        "PZ_MOVE_C" #id "_L", {                                                    \
      "PZ_MOVE_C" #id "_R", "", ""                                                 \
    }                                                                              \
  }
// Character numbers and name sounds agree with the fighting grid, but the positions do not:
// character 5 is cell 2 here and cell 14 there. A cell index therefore means nothing without the
// mode it was taken in.
const pselect_cell pselect_pz_char_tbl[PZ_PSELECT_CELLS] = {
    PZ_CELL(0, 95), PZ_CELL(1, 77),  PZ_CELL(5, 92),  PZ_CELL(6, 81),
    PZ_CELL(8, 97), PZ_CELL(3, 99),  PZ_CELL(10, 78), PZ_CELL(12, 86),
    PZ_CELL(4, 91), PZ_CELL(21, 84), PZ_CELL(19, 85), PZ_CELL(23, 94),
};
#undef PZ_CELL

namespace {

plyr_info_struct& player_info(s32 player) { return g_game_info.players[player ? 1 : 0]; }
s32& selbox(s32 player) { return player ? p2_selbox_pos : p1_selbox_pos; }
s32& start_cell(s32 player) { return player ? p2_selbox_start_pos : p1_selbox_start_pos; }
bool puzzle_grid() { return pselect_mode == PSELECT_PUZZLE; }
bool puzzle_play() { return rv_mode_of_play() == MODE_OF_PLAY_PUZZLE; }

// An index outside the current grid falls back to cell 0, so callers get a valid reference even
// when a cursor was left over from the larger grid.
const pselect_cell& cell_of(s32 cell) {
  const s32 n = pselect_cell_count();
  return pselect_table()[cell >= 0 && cell < n ? cell : 0];
}

bool cell_locked(s32 cell) { return is_char_locked(cell_of(cell).character, 0) != 0; }
bool is_random_cell(s32 cell) { return cell_of(cell).character == PSELECT_RANDOM_ID; }

// Walks a start cell over the first row (forward or backward, wrapping) to an unlocked character;
// cell 0 when the whole row is locked.
s32 walk_start_cell(s32 cell, s32 step) {
  // The last cell of the walk, inclusive. It follows the mode of play, while the characters come
  // from the table picked by pselect_mode, so the two must agree by the time this runs.
  const s32 last = puzzle_play() ? 6 : 9;
  // last + 1 tries visit each cell from 0 to last once. Player two's walk from 6 with step -1 goes
  // 6, 5 and so on to 0, then wraps to 9, 8 and 7.
  for (s32 tries = 0; tries <= last; ++tries) {
    if (!cell_locked(cell)) return cell;
    cell += step;
    if (cell > last) cell = 0;
    if (cell < 0) cell = last;
  }
  return 0;
}

bool may_move(s32 player) {
  // A computer side's cursor stays put, except in practice, where a person also picks the
  // opponent.
  return player_info(player).control_state != PLYR_CONTROL_COMPUTER ||
         rv_mode_of_play() == MODE_OF_PLAY_PRACTICE;
}

// The random choice's process data.
struct random_pdata {
  // The header must stay the first field: process creation hands back an rvhdr pointer that is
  // cast to this struct. The same holds for the two structs below.
  rvhdr hdr;
  s32 player;
  // Index into rnd_sleep_tbl; it lives here because the process function is entered anew after
  // each wait and keeps nothing in locals.
  s32 step;
  s32 cells;
};

struct name_sound_pdata {
  rvhdr hdr;
  s32 sound;
  s32 wait;     // frames it waits for another call before it goes anyway
  s32 playing;  // 1 once its sound was asked for
};

struct alt_body_pdata {
  rvhdr hdr;
  s32 player;
};

void set_port_disabled(s32 port, bool disabled) {
  if (port < 0 || port >= PORT_COUNT) return;
  u8& flags = g_game_info.ports[port].flags;
  // Changes the one bit and leaves the port's other flags, such as PORT_CONNECTED, as they were.
  flags = disabled ? u8(flags | PORT_DISABLED) : u8(flags & ~PORT_DISABLED);
}

RwTexture*& alternate_body(s32 player) { return player ? p2_alternate : p1_alternate; }
RwTexture*& alternate_alpha(s32 player) { return player ? p2_alternate_alpha : p1_alternate_alpha; }

void drop_alternate_body(s32 player) {
  // The loader is stopped before the pointers are cleared; otherwise it could finish later and put
  // back a picture the player has given up. The process id is per player, so the other player's
  // load goes on.
  destroy_rvprocs_pid(PID_ALT_BODY_LOADER + player);
  alternate_body(player) = nullptr;
  alternate_alpha(player) = nullptr;
}

void start_name_call(s32 sound) {
  rvhdr* data = nullptr;
  // If no process can be created the name is simply not called, and name_sound_state does not rise
  // for it; the frame limit in wait_for_choices keeps the select from hanging on that.
  if (_create_rvproc_generic_nostack(PID_NAME_SOUND, 31, p_play_name_sound,
                                     sizeof(name_sound_pdata), &data)) {
    auto* call = reinterpret_cast<name_sound_pdata*>(data);
    call->sound = sound;
    call->wait = 180;
    call->playing = 0;
  }
}

void start_alternate_body_load(s32 player) {
  // Drops an earlier load for this player first, so that two loaders do not work on the same slot.
  drop_alternate_body(player);
  rvhdr* data = nullptr;
  if (_create_rvproc_generic_bigstack(PID_ALT_BODY_LOADER + player, 31, p_load_alternate_body,
                                      sizeof(alt_body_pdata), &data))
    reinterpret_cast<alt_body_pdata*>(data)->player = player;
}

}  // namespace

const pselect_cell* pselect_table() {
  return puzzle_grid() ? pselect_pz_char_tbl : pselect_char_tbl;
}
s32 pselect_cell_count() { return puzzle_grid() ? PZ_PSELECT_CELLS : PSELECT_CELLS; }
s32 pselect_row_width() { return puzzle_grid() ? PZ_PSELECT_ROW : PSELECT_ROW; }

s32 pselect_get_selbox_pos(s32 player) {
  const s32 cell = selbox(player);
  return cell >= 0 && cell < pselect_cell_count() ? cell : 0;
}

void init_startup_selboxes() {
  const bool puzzle = puzzle_play();
  // Player one searches to the right and player two to the left, so the cursors start apart where
  // the locks allow it. With the usual cells open they stand at 2 and 6, in the puzzle select at 0
  // and 5.
  p1_selbox_start_pos = walk_start_cell(puzzle ? 0 : 2, 1);
  p2_selbox_start_pos = walk_start_cell(puzzle ? 5 : 6, -1);
  p1_selbox_pos = p1_selbox_start_pos;
  p2_selbox_pos = p2_selbox_start_pos;
  for (s32 player = 0; player < 2; ++player)
    if (player_info(player).control_state == PLYR_CONTROL_JOINED)
      fire_screen_forge_event(EVENT_PSELECT_CURSOR_MOVED, player);
}

// Puts the cursor on the target, or slides on from it while the cell is locked. An open target is
// taken at once without entering the loop, and so is the random cell whatever its lock says. A
// target outside the grid is ignored.
void pselect_update_selbox_pos(s32 player, s32 target) {
  player = player ? 1 : 0;
  if (!may_move(player)) return;
  const s32 w = pselect_row_width(), n = pselect_cell_count();
  if (target < 0 || target >= n) return;
  s32 s = selbox(player);
  // The difference gives the direction of the slide: 1 or -1 along a row, a row width up or down.
  // In the loop s is the walking position, which may leave the grid, and c the cell it stands for.
  s32 d = target - s;
  s32 c = target;
  s32 k = 0;
  // Each turn moves one cell along the move; a cursor that cannot find an unlocked character
  // within a turn per cell takes cell 0.
  for (s32 turns = 0; cell_locked(c) && !is_random_cell(c); ++turns) {
    if (turns >= n) {
      c = 0;
      break;
    }
    // A step right from the end of a row returns to the start of the same row. With a row width of
    // 9, a move from 7 to a locked 8 goes on to 0, and to 1 if 0 is locked too.
    if (d == 1 && (s == w - 1 || s == 2 * w - 1 || s == 3 * w - 1)) {
      s -= w - 1;
    } else if (std::abs(d) == 2 * w) {
      // A difference of two rows is a move that already wrapped between top and bottom. The jump
      // is made once, then the step turns round to go on in the player's direction: with width 9,
      // up from 8 to a locked 26 continues at 17.
      s += d;
      d = d > 0 ? -w : w;
    } else if (d == -1 && (s == 0 || s == w || s == 2 * w)) {
      s += w - 1;
    } else {
      s += d;
    }
    c = s;
    if (c >= n) c -= n;
    // An upward step past the first row comes back at the bottom: with width 9 and 27 cells, -9
    // becomes 18.
    if (c < 0) c = d == -w ? c + n : w;
    // Vertical steps in three rows circle through the same three cells, so a fully locked column
    // would hold the cursor. After six moves s shifts one cell to the right, and the next step
    // lands in the neighbouring column.
    if (++k > 5) {
      ++s;
      k = 0;
      if (c >= n) c = 0;
    }
    // A cursor that drifted more than a grid away wraps into it.
    c = ((c % n) + n) % n;
  }
  selbox(player) = c;
  // The character follows the cursor even before confirmation, and is PSELECT_RANDOM_ID while the
  // cursor is on the random cell. The event is fired even if the cursor ends where it began.
  player_info(player).character = cell_of(c).character;
  fire_screen_forge_event(EVENT_PSELECT_CURSOR_MOVED, player);
}

void check_reset_player_selection(s32 player, s32 cell) {
  player = player ? 1 : 0;
  // Touches just players who are still choosing; a confirmed choice is left alone even if its
  // character is now locked. The given cell may itself be locked, in which case the move slides on
  // from it.
  if (player_info(player).control_state == PLYR_CONTROL_JOINED &&
      cell_locked(pselect_get_selbox_pos(player)))
    pselect_update_selbox_pos(player, cell);
}

void pselect_random_select(s32 player) {
  player = player ? 1 : 0;
  // In practice one pad chooses for both sides. Once the menu player is no longer joined his own
  // choice is made, so the roll belongs to the opponent's cursor.
  if (rv_mode_of_play() == MODE_OF_PLAY_PRACTICE &&
      player_info(menu_player).control_state != PLYR_CONTROL_JOINED)
    player = menu_player ? 0 : 1;
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_nostack(PID_RANDOM_SELECT, 31, p_random_player_select,
                                      sizeof(random_pdata), &data))
    return;
  auto* roll = reinterpret_cast<random_pdata*>(data);
  roll->player = player;
  roll->step = 0;
  roll->cells = puzzle_grid() ? PZ_PSELECT_CELLS : PSELECT_CELLS;
  // The pad is shut off during the roll so that it cannot move the cursor or confirm halfway. This
  // comes after the process was created, because that process is what switches the port on again.
  set_port_disabled(player_info(player).port, true);
}

// One hop per call: the returned number is the frames until the next call, and -1 ends the
// process. The 18th hop is the result, which stands for 40 frames before the settled event is
// fired.
f32 p_random_player_select() {
  auto* roll = reinterpret_cast<random_pdata*>(apdata);
  if (!roll) return -1.0f;
  const s32 wait = rnd_sleep_tbl[roll->step];
  if (wait == -1) {
    // This event and the cancel event carry the player as 1 or 2, while the cursor event carries 0
    // or 1.
    fire_screen_forge_event(EVENT_PSELECT_RANDOM_SETTLED, roll->player + 1);
    set_port_disabled(player_info(roll->player).port, false);
    return -1.0f;
  }
  s32 cell = randu0(u32(roll->cells));
  // The random cell is refused as well as locked ones, so the roll ends on a real character. After
  // the first draw and 50 more it gives up and asks for cell 0, which bounds the time spent when
  // nearly everything is locked.
  for (s32 redraw = 0; cell_locked(cell) || is_random_cell(cell); ++redraw) {
    if (redraw == 50) {
      cell = 0;
      break;
    }
    cell = randu0(u32(roll->cells));
  }
  pselect_update_selbox_pos(roll->player, cell);
  ++roll->step;
  return f32(wait);
}

s32 pselect_is_random(s32 player) {
  return is_random_cell(pselect_get_selbox_pos(player ? 1 : 0)) ? 1 : 0;
}

// Keeps two equal fighters apart by giving one of them the second palette. The caller passes the
// player whose choice just changed, and the order matters: between two humans it is that player
// who gets the alternate.
void resolve_alternate_palettes(plyr_info_struct* p) {
  if (!p) return;
  plyr_info_struct* o =
      p == &g_game_info.players[0] ? &g_game_info.players[1] : &g_game_info.players[0];
  const auto set = [](plyr_info_struct* who, bool on) {
    who->flags[0] =
        on ? u8(who->flags[0] | PLYR_ALT_PALETTE) : u8(who->flags[0] & ~PLYR_ALT_PALETTE);
  };
  const bool p_alt = p->flags[0] & PLYR_ALT_COSTUME, o_alt = o->flags[0] & PLYR_ALT_COSTUME;
  // The same character in different costumes counts as different, and then p loses the flag while
  // o keeps what it has.
  if (p->character != o->character || p_alt != o_alt) {
    set(p, false);
  } else if (p->control_state == PLYR_CONTROL_HUMAN && o->control_state == PLYR_CONTROL_HUMAN) {
    set(p, true);
    set(o, false);
  } else if (p->control_state == PLYR_CONTROL_COMPUTER &&
             o->control_state == PLYR_CONTROL_COMPUTER) {
    // Between two computer players a coin decides; exactly one of them gets the alternate.
    const bool draw = randu0(2) != 0;
    set(p, draw);
    set(o, !draw);
  } else {
    // In the mixed cases the computer's side takes the alternate. If player one confirms while
    // player two's cursor is still on the same character, neither is a computer side and both stay
    // on the normal palette; player two's own confirmation then settles it.
    const auto computer_side = [](const plyr_info_struct* who) {
      return who->control_state == PLYR_CONTROL_COMPUTER ||
             who->control_state == PLYR_CONTROL_CHOSEN_FOR_COMPUTER;
    };
    set(p, computer_side(p));
    set(o, computer_side(o));
  }
}

void pselect_player_selected(plyr_info_struct* info) {
  // A human state means the choice is already made, so a repeated confirmation does not load the
  // model or call the name twice.
  if (!info || info->control_state == PLYR_CONTROL_HUMAN) return;
  const bool practice = rv_mode_of_play() == MODE_OF_PLAY_PRACTICE;
  plyr_info_struct& chooser = player_info(menu_player);
  if (pselect_mode != PSELECT_TEAM) {
    if (practice) {
      // Practice goes in two turns. The chooser's own confirmation makes him human and the
      // opponent joined, which keeps wait_for_choices waiting; the second confirmation marks the
      // opponent as chosen for the computer. The team select leaves control_state alone.
      if (info->port == chooser.port && info == &chooser) {
        info->control_state = PLYR_CONTROL_HUMAN;
        player_info(menu_player ? 0 : 1).control_state = PLYR_CONTROL_JOINED;
      } else {
        info->control_state = PLYR_CONTROL_CHOSEN_FOR_COMPUTER;
      }
    } else {
      info->control_state = PLYR_CONTROL_HUMAN;
    }
  }
  if (info->plyr_num != 0 && info->plyr_num != 1) return;
  const s32 player = info->plyr_num;
  const pselect_cell& cell = cell_of(pselect_get_selbox_pos(player));
  info->character = cell.character;
  info->flags[0] &= u8(~PLYR_ALT_COSTUME);
  if (pselect_mode == PSELECT_FIGHTING) {
    // Start on the confirming pad asks for the alternate costume; in practice that is the
    // chooser's pad for both sides. The lock is queried with 1 here, apart from the query with 0
    // that guards the cell itself.
    const s32 pad = practice ? chooser.port : info->port;
    if (pad >= 0 && check_switch(pad, ROW_START) && !is_char_locked(info->character, 1)) {
      info->flags[0] |= PLYR_ALT_COSTUME;
      start_alternate_body_load(player);
    }
  }
  // Must follow the costume flag, which it compares, and precede the model load, which is given
  // the resulting flags.
  resolve_alternate_palettes(info);
  if (rv_mode_of_play() != MODE_OF_PLAY_BOARD_GAME)
    load_plyr_model_async(player, info->character, info->flags[0]);
  if (pselect_mode == PSELECT_FIGHTING || pselect_mode == PSELECT_PUZZLE) {
    if (pselect_mode == PSELECT_FIGHTING)
      OSReport("Selecting %s (%d)\n", cell.head, int(exec_tick_ctr));
    start_name_call(cell.name_sound);
  }
  if (pselect_mode == PSELECT_TEAM && bg_pselect_note_duplicate(player, info->character) >= 0)
    fire_screen_forge_event(player ? EVENT_TEAM_DUPLICATE_P2 : EVENT_TEAM_DUPLICATE_P1, player);
}

// Entered again after each wait, with its place kept in the process data. It polls once a frame
// while another call is active, then claims the announcer, asks for the sound and sleeps 120
// frames before counting itself as finished.
f32 p_play_name_sound() {
  auto* call = reinterpret_cast<name_sound_pdata*>(apdata);
  if (!call) return -1.0f;
  if (call->playing) {
    // The 120 frames after the call are over.
    name_sound_active = 0;
    ++name_sound_state;
    return -1.0f;
  }
  if (name_sound_active) {
    // After 180 frames of waiting it clears the flag itself, so that a call that never released
    // the announcer cannot block this one for good. The sound then goes on the next frame.
    if (--call->wait < 0) name_sound_active = 0;
    return 1.0f;
  }
  name_sound_active = 1;
  call->playing = 1;
  snd_req_delay(call->sound, 20);
  return 120.0f;
}

f32 p_load_alternate_body() {
  auto* load = reinterpret_cast<alt_body_pdata*>(apdata);
  if (!load) return -1.0f;
  const s32 player = load->player ? 1 : 0;
  const sec_slot_handle slot = PSELECT_ALT_BODY_SLOT[player];
  load_ssf(pselect_file_table);
  // The slot is emptied first because a player who cancels and confirms again loads into the same
  // slot.
  unload_section_slot(slot);
  const pselect_cell& cell = cell_of(pselect_get_selbox_pos(player));
  if (add_art_section_by_name_async(slot, cell.alt_body)) wait_for_slot_load(slot);
  alternate_body(player) = load_named_tga_from_slot(slot, "BODY_ALT");
  alternate_alpha(player) = load_named_alpha_texture_from_slot(slot, "BODY_ALT");
  // Comes after both pointers are set, since pselect_fill_pictures takes the picture and its alpha
  // from them.
  refresh_active_screen();
  return -1.0f;
}

void pselect_player_canceled(s32 player) {
  player = player ? 1 : 0;
  // Too late to cancel once the other player has confirmed. While the other is still choosing, the
  // select cannot have moved on and the choice can be taken back.
  if (player_info(player ? 0 : 1).control_state == PLYR_CONTROL_HUMAN) return;
  plyr_info_struct& info = player_info(player);
  info.control_state = PLYR_CONTROL_JOINED;
  // Takes back this player's name call: confirm, cancel and confirm again gives 1, 0 and 1, so the
  // count still matches one chosen player.
  --name_sound_state;
  info.flags[0] = 0;
  drop_alternate_body(player);
  refresh_active_screen();
  // Undoes the step in pselect_player_selected that handed the opponent's turn to the chooser.
  if (rv_mode_of_play() == MODE_OF_PLAY_PRACTICE)
    player_info(player ? 0 : 1).control_state = PLYR_CONTROL_COMPUTER;
  fire_screen_forge_event(EVENT_PSELECT_CANCELLED, player + 1);
  check_reset_player_selection(player, start_cell(player));
}

s32 is_pselect_mode() { return is_game_state_in_stack(GAME_STATE_SELECT); }

void pselect_update_profile_settings() {
  switch (rv_mode_of_play()) {
    case MODE_OF_PLAY_ARCADE:
    case MODE_OF_PLAY_VERSUS: refresh_screen_by_name(PSELECT_SCREEN); break;
    case MODE_OF_PLAY_PRACTICE: refresh_screen_by_name(PSELECT_PRACTICE_SCREEN); break;
    case MODE_OF_PLAY_PUZZLE: refresh_screen_by_name(PZ_PSELECT_SCREEN); break;
    case MODE_OF_PLAY_BOARD_GAME:
      refresh_screen_by_name("common/board_game/bg_player_select");
      break;
    default: return;
  }
  // The locks may differ under the new profile settings, so a cursor now on a locked character
  // goes back to its start cell. Modes of play not listed above return before this.
  for (s32 player = 0; player < 2; ++player)
    check_reset_player_selection(player, start_cell(player));
}

// ---- What the screen shows
// -----------------------------------------------------------------------

const char* pselect_get_player_name(s32 player) {
  const s32 character = cell_of(pselect_get_selbox_pos(player)).character;
  if (character < 0 || character >= CHARACTER_COUNT) return "";
  const char* name = global_player_data[character].name;
  return name ? name : "";
}

const char* pselect_get_difficulty_level(s32 player) {
  return cell_of(pselect_get_selbox_pos(player)).rating;
}

const char* pselect_get_style_name(s32 player, s32 style) {
  if (style < 0 || style > 2) return "";
  return cell_of(pselect_get_selbox_pos(player)).style[style];
}

// The entries after the grid's own hold the players' alternate bodies: with 27 cells, entry 27 is
// player one's and 28 player two's. pselect_fill_pictures must fill them in the same order.
s32 pselect_get_body_texture_index(s32 player) {
  player = player ? 1 : 0;
  if (pselect_mode == PSELECT_FIGHTING && (player_info(player).flags[0] & PLYR_ALT_COSTUME))
    return PSELECT_CELLS + player;
  return pselect_get_selbox_pos(player);
}

s32 get_num_pselect_body_textures() {
  switch (rv_mode_of_play()) {
    case MODE_OF_PLAY_PUZZLE: return PZ_PSELECT_CELLS;
    case MODE_OF_PLAY_BOARD_GAME: return PSELECT_CELLS;
    default: return PSELECT_CELLS + 2;
  }
}

// Fills a collection the caller has allocated, with alpha as a parallel array under the same
// indexes. 8154 takes the heads, 8160 and 8161 the two halves of the puzzle move pictures; other
// ids are left to other fillers.
void pselect_fill_pictures(s32 id, GMTextureInfo_t* info) {
  const bool ours = (id >= 8151 && id <= 8154) || id == 8160 || id == 8161;
  if (!ours || !info || !info->textures) return;
  RwTexture** alpha = gm_second_textures(info);
  const s32 cells = pselect_cell_count();
  const auto put = [&](s32 entry, const char* name) {
    // Entries past the collection's end are skipped, and an empty name leaves its entry as it was.
    if (entry < 0 || entry >= info->count || !name || !*name) return;
    info->textures[entry] = load_named_tga_from_slot(PSELECT_ART_SLOT, name);
    alpha[entry] = load_named_alpha_texture_from_slot(PSELECT_ART_SLOT, name);
  };
  if (id == 8154) {
    for (s32 cell = 0; cell < cells; ++cell) {
      const pselect_cell& c = cell_of(cell);
      // The random cell has no locked picture of its own, so it keeps its head whatever the lock
      // query says.
      put(cell, is_char_locked(c.character, 0) && c.character != PSELECT_RANDOM_ID ? c.locked_head
                                                                                   : c.head);
    }
    return;
  }
  if (id == 8160 || id == 8161) {
    for (s32 cell = 0; cell < PZ_PSELECT_CELLS; ++cell)
      put(cell, id == 8160 ? pselect_pz_char_tbl[cell].rating : pselect_pz_char_tbl[cell].style[0]);
    return;
  }
  // Body pictures, 8151 to 8153; the fighting select's two more entries are the players'
  // alternate bodies, or copies of the bodies under their cursors.
  for (s32 cell = 0; cell < cells; ++cell) put(cell, cell_of(cell).body);
  if (pselect_mode != PSELECT_FIGHTING) return;
  for (s32 player = 0; player < 2; ++player) {
    const s32 entry = PSELECT_CELLS + player;
    if (entry >= info->count) break;
    if (alternate_body(player)) {
      info->textures[entry] = alternate_body(player);
      alpha[entry] = alternate_alpha(player);
    } else {
      // Copies an entry filled by the loop above, so the grid's bodies have to be loaded first.
      const s32 under = pselect_get_selbox_pos(player);
      info->textures[entry] = info->textures[under];
      alpha[entry] = alpha[under];
    }
  }
}

// ---- The set-up
// ----------------------------------------------------------------------------------

namespace {

// The select scene's light: one grey ambient light.
const light_def pselect_ambient_light = {
    LIGHT_DEF_AMBIENT, nullptr, LIGHT_PLYR, {0.6f, 0.6f, 0.6f, 1.0f}, {}};
constexpr f32 PSELECT_FIELD_OF_VIEW = 7.0f;  // degrees

// The select scene's light, and its camera: a narrow view rolled upside down. The mode's next
// switch makes the camera again with the default view.
void light_select_scene() {
  light_set pselect_light_list = {};
  pselect_light_list.defs[0] = &pselect_ambient_light;
  // The light is added just when the list has no ambient one yet, so entering the select again
  // does not brighten the scene.
  if (!fetch_light(&plyr_light_list, LIGHT_DEF_AMBIENT, 0))
    load_lights(&pselect_light_list, &plyr_light_list);
  if (Camera) {
    // The view window is the tangent of half the angle: 7 degrees gives tan(3.5 degrees), about
    // 0.061. cam_fov is set beside it so that both describe the same view.
    CameraSize(Camera, nullptr, std::tan(RV_PI * PSELECT_FIELD_OF_VIEW / 360.0f),
               DEFAULT_ASPECTRATIO);
    cam_fov = PSELECT_FIELD_OF_VIEW;
  }
  if (rvobj* camera = camera_object()) {
    RVVECTOR ang = camera->ang;
    ang.z = RV_PI;
    obj_set_ang(camera, &ang);
  }
}

}  // namespace

void pselect_init() {
  init_startup_selboxes();
  set_section_memory_scheme(SMM_PSELECT);
  set_menu_mode(-1);
  setup_sound_banks(1);
  wait_for_sound_banks_to_load();
  for (plyr_info_struct& player : g_game_info.players) {
    // Players back from a fight are still human, which counts as having chosen; made joined again,
    // they can choose anew and the wait loop sees them.
    if (player.control_state == PLYR_CONTROL_HUMAN) player.control_state = PLYR_CONTROL_JOINED;
    if (player.control_state == PLYR_CONTROL_CHOSEN_FOR_COMPUTER)
      player.control_state = PLYR_CONTROL_COMPUTER;
  }
  p1_selbox_pos = p1_selbox_start_pos;
  p2_selbox_pos = p2_selbox_start_pos;
  // Stops loaders left from an earlier visit and forgets their pictures before the new screen asks
  // for any.
  for (s32 player = 0; player < 2; ++player) drop_alternate_body(player);
  if (rv_mode_of_play() == MODE_OF_PLAY_PRACTICE) {
    g_game_info.players[0].plyr_num = 0;
    g_game_info.players[1].plyr_num = 1;
  }
  // -1 means no arena was picked; wait_for_choices then takes the next one in turn.
  force_bgnd_num = -1;
  pselect_arena_cursor = 0;
  f_arena_select_active = 0;
  name_sound_active = 0;
  name_sound_state = 0;
  for (plyr_info_struct& player : g_game_info.players) {
    player.flags[0] = 0;
    player.start_life = 1.0f;
  }
  psel_p1_handicap = psel_p2_handicap = 100;
  light_select_scene();
  g_game_info.bgnd.bgnd_row = BGND_NONE;
  init_wagering();
  init_current_ladder_char();
}

namespace {

bool someone_choosing() {
  for (const plyr_info_struct& player : g_game_info.players)
    if (player.control_state == PLYR_CONTROL_JOINED) return true;
  return false;
}

// Waits until nobody chooses, then for the name calls of those who chose (at most 180 frames).
void wait_for_choices(bool puzzle) {
  while (someone_choosing()) rvproc_sleep(1);
  // The arena is fixed before the screen closes. Just the puzzle select takes the player's pick
  // here.
  g_game_info.bgnd.bgnd_row = puzzle && force_bgnd_num != -1 ? force_bgnd_num : get_next_bgnd();
  if (!puzzle && rv_mode_of_play() == MODE_OF_PLAY_ARCADE) turn_controllers_off();
  if (rv_mode_of_play() != MODE_OF_PLAY_BOARD_GAME) {
    rvproc_sleep(1);
    s32 chosen = 0;
    for (const plyr_info_struct& player : g_game_info.players)
      if (player.control_state == PLYR_CONTROL_HUMAN ||
          player.control_state == PLYR_CONTROL_CHOSEN_FOR_COMPUTER)
        ++chosen;
    // Two players confirming together call one after the other: the second name starts near frame
    // 120 and would end near 240, so the limit ends this wait first.
    for (s32 frame = 0; frame < 180 && name_sound_state < chosen; ++frame) rvproc_sleep(1);
  }
  fire_screen_forge_event(EVENT_PSELECT_BOTH_CHOSEN, 0);
  // The select state is popped after the screen has closed, so is_pselect_mode holds until then.
  wait_for_screen_close();
  pop_game_state();
}

// Binds a human player to his pad port for the fight, as the pads' code binds a joining pad.
void bind_player_to_port(plyr_info_struct* player, s32 port) {
  if (port < 0 || port >= PORT_COUNT) return;
  // The player leaves his old port first, then the new port's former owner is put out, then the
  // port is taken. Binding a player to the port he already owns skips all three and does not raise
  // the count of human players.
  if (player->port != port) unassign_player(player);
  port_info_struct& p = g_game_info.ports[port];
  if (p.owner && p.owner.get() != player) unassign_player(p.owner.get());
  if (!p.owner) {
    p.owner = player;
    if (g_game_info.human_players < 2) ++g_game_info.human_players;
  }
  player->port = port;
  player->plyr_num = player == &g_game_info.players[0] ? 0 : 1;
}

void bind_humans() {
  for (plyr_info_struct& player : g_game_info.players) {
    // A player chosen for the computer matches neither case and is left as he is; p_pselect binds
    // the practice opponent itself.
    if (player.control_state == PLYR_CONTROL_HUMAN && player.port >= 0)
      bind_player_to_port(&player, player.port);
    else if (player.control_state == PLYR_CONTROL_COMPUTER)
      unassign_player(&player);
  }
}

// One side is the computer's: the ladder follows; else the fight.
[[noreturn]] void to_the_ladder_or(s32 jump_mode, rvproc_entry* fight) {
  const plyr_info_struct* players = g_game_info.players;
  if (players[0].control_state == PLYR_CONTROL_COMPUTER ||
      players[1].control_state == PLYR_CONTROL_COMPUTER) {
    // The index of the side that is not the computer's: 1 if player one is the computer, else 0.
    g_game_info.ladder_player = players[0].control_state == PLYR_CONTROL_COMPUTER ? 1 : 0;
    gamelogic_jump(JUMP_MENUS, SERVICE(round_services, p_ladder_select));
  } else {
    gamelogic_jump(jump_mode, fight);
  }
  // Ends this process after the jump is requested. The function is declared noreturn, and its
  // callers rely on that by having no return statement after it.
  rvproc_die();
}

[[noreturn]] void back_to_the_menu() {
  turn_controllers_off();
  gamelogic_jump(JUMP_MENUS, p_main_menu);
  rvproc_die();
}

// A screen that cannot be opened leaves the select for the main menu, said on one line.
bool open_select_screen(const char* path) {
  preload_screen_data(path, PSELECT_ART_SLOT);
  if (load_screen(path, PSELECT_ART_SLOT, nullptr, 0)) return true;
  OSReport("duelforge: the select screen %s cannot be opened; back to the main menu\n", path);
  // The wait that normally pops the select state is not reached on this path, so it is popped
  // here, before the caller goes to the menu.
  pop_game_state();
  return false;
}

// Coming from the menu nobody has joined yet: the pad that chose the mode joins as its player, in
// versus the other pad as the other player; each is bound to its pad, so that the screen hears
// each pad as its player's.
void join_menu_player() {
  // Someone joined or human means the players are already set, as after a fight, and must not be
  // replaced by the menu's player.
  if (someone_choosing()) return;
  for (const plyr_info_struct& player : g_game_info.players)
    if (player.control_state == PLYR_CONTROL_HUMAN) return;
  plyr_info_struct& me = player_info(menu_player);
  me.control_state = PLYR_CONTROL_JOINED;
  bind_player_to_port(&me, menu_player ? 1 : 0);
  if (rv_mode_of_play() == MODE_OF_PLAY_VERSUS) {
    plyr_info_struct& other = player_info(menu_player ? 0 : 1);
    other.control_state = PLYR_CONTROL_JOINED;
    bind_player_to_port(&other, menu_player ? 0 : 1);
  }
}

}  // namespace

f32 p_pselect() {
  turn_controllers_off();
  pselect_mode = PSELECT_FIGHTING;
  // Runs before pselect_init so that the joined player's cursor event is fired and the start cells
  // suit the mode.
  join_menu_player();
  pselect_init();
  push_game_state(GAME_STATE_SELECT);
  const bool practice = rv_mode_of_play() == MODE_OF_PLAY_PRACTICE;
  // The menu player's pad does all the choosing in practice, so the other ports are silenced.
  if (practice) disable_all_ports_but_me(player_info(menu_player).port);
  load_ssf(pselect_file_table);
  unload_section_slot(PSELECT_ART_SLOT);
  if (add_art_section_by_name_async(PSELECT_ART_SLOT, "pselect_art.sec"))
    wait_for_slot_load(PSELECT_ART_SLOT);
  if (!open_select_screen(practice ? PSELECT_PRACTICE_SCREEN : PSELECT_SCREEN)) back_to_the_menu();
  turn_controllers_on();
  SERVICE(menu_services, turn_camera_on)();
  wait_for_choices(false);

  // target_game_mode tells how the screen was left: 0 goes on to play, 5 restores and saves first,
  // and the rest go straight to the menu.
  if (target_game_mode == 0) {
    turn_controllers_off();
    g_game_info.players[0].start_life = f32(psel_p1_handicap) / 100.0f;
    g_game_info.players[1].start_life = f32(psel_p2_handicap) / 100.0f;
    if (practice) {
      plyr_info_struct& dummy = player_info(menu_player ? 0 : 1);
      unassign_player(&dummy);
      // The practice opponent gets port 2, apart from the players' ports 0 and 1, and the port is
      // marked connected although the menu player's pad did the choosing.
      g_game_info.ports[2].flags |= PORT_CONNECTED;
      bind_player_to_port(&player_info(menu_player), player_info(menu_player).port);
      bind_player_to_port(&dummy, 2);
      gamelogic_jump(JUMP_FIGHT, p_gamelogic);
      rvproc_die();
    }
    bind_humans();
    to_the_ladder_or(JUMP_FIGHT, p_gamelogic);
  }
  if (target_game_mode == 5) {
    ck_restore_purselet();
    ck_do_profile_save();
  }
  back_to_the_menu();
}

f32 p_pz_pselect() {
  // Set first, because the start cells and the cell count below come from the grid it picks.
  pselect_mode = PSELECT_PUZZLE;
  turn_controllers_off();
  join_menu_player();
  pselect_init();
  push_game_state(GAME_STATE_SELECT);
  unload_section_slot(PSELECT_ART_SLOT);
  load_ssf(pselect_file_table);
  add_art_section_by_name_async_language(PSELECT_ART_SLOT, "pz_pselect_art.sec");
  if (!open_select_screen(PZ_PSELECT_SCREEN)) back_to_the_menu();
  turn_controllers_on();
  wait_for_choices(true);
  if (target_game_mode == 1) {
    for (plyr_info_struct& player : g_game_info.players) player.flags[0] &= u8(~PLYR_ALT_COSTUME);
    pop_game_state();
    bind_humans();
    to_the_ladder_or(JUMP_PUZZLE, SERVICE(menu_services, p_puzzle_fighter));
  }
  if (target_game_mode == 5) {
    wait_for_screen_close();
    turn_controllers_off();
    // Saves just when the counter is not zero, then clears it so that the same save is not made
    // again.
    if (game_save_loop_count != 0) {
      save_both_profiles(2);
      game_save_loop_count = 0;
    }
  }
  back_to_the_menu();
}

// Writes this screen's functions into the service tables through which other modules call them, so
// it must run before those modules use the entries. Some functions go into several tables, such as
// p_ladder_select for the rounds and the puzzle.
void pselect_install() {
  menu_services.p_credits_screen = p_credits_screen;
  menu_services.p_pselect = p_pselect;
  menu_services.p_pz_pselect = p_pz_pselect;
  menu_services.one_player_ladder_init = one_player_ladder_init;
  fighter_services.resolve_alternate_palettes = resolve_alternate_palettes;
  memcard_services.pselect_update_profile_settings = pselect_update_profile_settings;
  gamelogic_services.ladder_get_current_bgnd = ladder_get_current_bgnd;
  gameutil_services.ladder_zell_type_to_string = ladder_zell_type_to_string;
  boardgame_services.get_chess_coin_award = get_chess_coin_award;
  boardgame_services.get_chess_leader_won_coin_award = get_chess_leader_won_coin_award;
  boardgame_services.get_rnd_chess_zell_type = get_rnd_chess_zell_type;
  round_services.advance_ladder_position = advance_ladder_position;
  round_services.p_ladder_select = p_ladder_select;
  round_services.p_champion_screen = p_champion_screen;
  puzzle_services.p_ladder_select = p_ladder_select;
  puzzle_services.ladder_rung = get_ladder_position;
  ai_services.get_ladder_position = get_ladder_position;
  puzzle_services.advance_ladder_position = advance_ladder_position;
  puzzle_services.wager_kind = get_current_wager_zell;
  puzzle_services.reset_wagering = init_wagering;
  round_services.init_wagering = init_wagering;
  round_services.award_bet = award_bet;
  round_services.ck_restore_purselet = ck_restore_purselet;
  gamevar_services.ok_to_bring_out_wager_screen = ok_to_bring_out_wager_screen;
  screen_client_services.wager_completed = wager_completed;
  screen_client_services.wager_cancelled = wager_cancelled;
  screen_client_services.ck_increment_bet = ck_increment_bet;
  screen_client_services.ck_decrement_bet = ck_decrement_bet;
  screen_client_services.ck_decrement_wager_zell_type = ck_decrement_wager_zell_type;
  screen_client_services.ck_increment_wager_zell_type = ck_increment_wager_zell_type;

  screen_client_services.pselect_update_selbox_pos = pselect_update_selbox_pos;
  // This and the next entry are filled with functions that do nothing, so the screen can call them
  // without a test for null.
  screen_client_services.send_player_status_msg = [](plyr_info_struct*) {};
  screen_client_services.pselect_handicap_show = [](s32, s32) {};
  screen_client_services.pselect_random_select = pselect_random_select;
  screen_client_services.pselect_player_canceled = pselect_player_canceled;
  screen_client_services.pselect_is_random = pselect_is_random;
  screen_client_services.pselect_player_selected = pselect_player_selected;

  gamevar_services.pselect_get_selbox_pos = pselect_get_selbox_pos;
  gamevar_services.pselect_get_handicap = [](s32 player) {
    return player ? psel_p2_handicap : psel_p1_handicap;
  };
  // Writing a handicap changes nothing: the percentages stay 100.
  gamevar_services.pselect_set_handicap = [](s32, s32) {};
  gamevar_services.pselect_get_body_texture_index = pselect_get_body_texture_index;
  gamevar_services.pselect_get_player_name = pselect_get_player_name;
  gamevar_services.pselect_get_difficulty_level = pselect_get_difficulty_level;
  gamevar_services.pselect_get_style_name = pselect_get_style_name;
  // The counts have to agree with what the filler below writes: 8158 is sized by the selectable
  // arenas, 8156 and 8157 by the team slots, 8151 to 8153 by the bodies. Other ids get 0.
  gamevar_services.texture_collection_count = [](s32 id) {
    if (id == 8158) return get_num_selectable_bgnds();
    if (id == 8156 || id == 8157) return BG_TEAM_SLOTS;
    return id >= 8151 && id <= 8153 ? get_num_pselect_body_textures() : 0;
  };
  gamevar_services.fill_texture_collection = [](s32 id, GMTextureInfo_t* info) {
    if (id == 8158)
      fill_background_select_textures(info);
    else if (id == 8156 || id == 8157)
      get_bg_pselect_team_textures(info, id - 8156);
    else
      pselect_fill_pictures(id, info);
  };

  // The arena choice.
  gamevar_services.pselect_get_arena_index = pselect_get_arena_index;
  gamevar_services.pselect_set_arena = pselect_set_arena;
  gamevar_services.pselect_get_arena_name = pselect_get_arena_name;
  gamevar_services.pselect_bgnd_has_deathtrap = pselect_bgnd_has_deathtrap;
  gamevar_services.pselect_bgnd_has_level_transition = pselect_bgnd_has_level_transition;
  gamevar_services.pselect_bgnd_has_weapon = pselect_bgnd_has_weapon;
  screen_client_services.pselect_background_select_available = pselect_background_select_available;
  screen_client_services.pselect_init_arena_select = pselect_init_arena_select;
  screen_client_services.pselect_bgnd_select_done = pselect_bgnd_select_done;

  // The board game's team select.
  menu_services.p_bg_pselect = p_bg_pselect;
  gamevar_services.bg_pselect_get_stage = bg_pselect_get_stage;
  gamevar_services.bg_pselect_set_stage = bg_pselect_set_stage;
  gamevar_services.bg_pselect_get_offender_class = bg_pselect_get_offender_class;
  screen_client_services.bg_pselect_set_character = bg_pselect_set_character;
  screen_client_services.bg_pselect_save_team = bg_pselect_save_team;
  screen_client_services.bg_pselect_load_team = bg_pselect_load_team;
  screen_client_services.bg_pselect_player_canceled = bg_pselect_player_canceled;
  screen_client_services.pselect_player_moved = pselect_player_moved;

  // The profile-code entry.
  screen_client_services.pselect_start_code_entry = pselect_start_code_entry;
  gamevar_services.profile_code_state = [](s32 player) {
    // The player number comes from the screen's side, so it is checked before indexing; others
    // read 0, and the setter below ignores them.
    return player == 0 || player == 1 ? profile_code_state[player] : 0;
  };
  screen_client_services.set_profile_code_state = [](s32 player, s32 state) {
    if (player == 0 || player == 1) profile_code_state[player] = state;
  };
}
