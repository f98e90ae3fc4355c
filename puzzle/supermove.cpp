// supermove.cpp -- the super moves: firing, the sequence that the firing board runs while the
// other board sleeps, the eighteen effects, their clean-ups, the end of an invisibility and the
// sideways announcement.

#include <algorithm>
#include <cstdlib>
#include <span>

#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "puzzle/puzzle_local.h"

// These three records are shared by both boards, one copy of each. That works because the other
// board sleeps while a super move runs, so two storms or two drills do not write to them in the
// same sequence.
pzsm_raindance pzsm_raindance_data = {};
pzsm_edger pzsm_edger_data = {};
pzsm_driller pzsm_drill_data = {};

// clang-format off
const pz_super_move pz_super_move_table[PZ_SUPER_MOVES + 1] = {
    {0, 30, 15, PZ_ATTACK_MOVE, pzsm_antibreakers, 0x08050000, "breaker buster", 0x36},
    {1, 30, 15, PZ_ATTACK_MOVE, pzsm_arrange, 0x08030000, "arrange", 0x3C},
    {2, 30, 15, PZ_ATTACK_MOVE, pzsm_clear_blue, 0x08060000, "clear blue", 0},
    {3, 30, 15, PZ_ATTACK_MOVE, pzsm_clear_green, 0x08070000, "clear green", 0},
    {4, 30, 15, PZ_ATTACK_MOVE, pzsm_clear_red, 0x08080000, "clear red", 0},
    {5, 30, 15, PZ_ATTACK_MOVE, pzsm_clear_yellow, 0x08090000, "clear yellow", 0},
    {6, 30, 15, PZ_ATTACK_MOVE, pzsm_double_bomb, 0x080A0000, "double bomb", 0x3E},
    {7, 30, 15, PZ_ATTACK_MOVE, pzsm_drill, 0x080B0001, "drill", 0x3B},
    {8, 30, 15, PZ_ATTACK_MOVE, pzsm_edge_clear, 0x080C0000, "edge clear", 0x3A},
    {9, 30, 15, PZ_ATTACK_MOVE, pzsm_float, 0x08110001, "levitate", 0x39},
    {10, 30, 15, PZ_ATTACK_MOVE, pzsm_freeze, 0x080D0000, "freeze", 0x37},
    {11, 30, 15, PZ_ATTACK_MOVE, pzsm_invisible, 0x080E0000, "invisible", 0x3D},
    {12, 30, 15, PZ_ATTACK_MOVE, pzsm_jumble, 0x080F0000, "jumble", 0x41},
    {13, 30, 15, PZ_ATTACK_MOVE, pzsm_lower_down, 0x08100000, "lower down", 0x40},
    {14, 30, 15, PZ_ATTACK_MOVE, pzsm_rain_dance, 0x08130002, "storm", 0x38},
    {15, 30, 15, PZ_ATTACK_MOVE, pzsm_raise_up, 0x08120000, "stack", 0x3F},
    {16, 30, 15, PZ_DEFENCE_MOVE, pzsm_guard, 0x08150000, "invincible", 0},
    {17, 30, 15, PZ_DEFENCE_MOVE, pzsm_invincible, 0x08150000, "invincible", 0},
    {},
};
// clang-format on

namespace {

// An index outside the table, including the idle value -1, gives the last of the eighteen rows.
// Its effect returns 0 at once, so a bad index passes through the sequence without changing a
// cell.
const pz_super_move& running_move(const pz_board* board) {
  const s32 row = board->super_running;
  return pz_super_move_table[row >= 0 && row < PZ_SUPER_MOVES ? row : PZ_SUPER_MOVES - 1];
}

// The first call of an effect (super step 0) marks the step 19 and returns true.
bool first_call(pz_board* board) {
  // The step stays at 19 until puzzle_fighter_mode_play__supermove_done sets it back to 0, which
  // is what lets the next move do its set-up again.
  if (board->super_step != 0) return false;
  board->super_step = 19;
  return true;
}

// Counts a wait in `*wait` down; true while it ran.
bool waiting(s32* wait) {
  // A wait of n makes the next n calls return true, so an effect that sets 3 acts on every fourth
  // call and one that sets 15 on every sixteenth.
  if (*wait <= 0) return false;
  --*wait;
  return true;
}

void shake_board(pz_board* board) {
  board->shake = 40;
  board->turn_flags |= PZ_SHAKING;
}

std::span<pz_cell> all_cells(pz_board* board) { return {board->cells, PZ_CELLS}; }

// The colour is cleared once, then later calls only let the board settle: holes are filled when no
// match is reported, and the effect ends on the first call that finds neither.
s32 clear_effect(pz_board* firing, s32 colour) {
  if (first_call(firing)) pzsm_clear_colour(firing, pz_gem(colour));
  if (puzzle_fighter_find_match(firing)) return 1;
  return puzzle_fighter_fill_holes(firing) ? 1 : 0;
}

// A new gem from the firing board's drop index into the column's drop row (rain dance).
void rain_gem(pz_board* firing, pz_board* other, s32 row, s32 column) {
  // The whole cell is reset before the type goes in, so flags and offsets of a former piece do not
  // pass to the new gem.
  pz_cell* cell = pz_at(other, pz_drop_row(row), column);
  *cell = pz_cell{};
  cell->type = pz_next_drop_piece(firing);
}

// Owner 0 turns the storm service off; pzsm_rain_dance starts it with the player number plus one,
// so that player 0 is not taken for "off".
void end_storm() {
  SERVICE(puzzle_services, storm)(0, 0.0f);
  SERVICE(puzzle_services, art_remove)(PZ_ART_CLOUD);
  SERVICE(puzzle_services, art_remove)(PZ_ART_LIGHTNING);
}

// The lightning art exists for the whole storm; between flashes it is parked at this x, far left
// of the screen, instead of being removed and made again.
constexpr f32 kHiddenX = -1000.0f;

}  // namespace

// ---- Firing and the sequence --------------------------------------------------------------------

void pz_fire_super_move(pz_board* board) {
  // The move is noted in super_running even when this board is asleep under the other board's
  // move. In that case the state must stay as it is, and puzzle_fighter_mode_play__supermove_done
  // of the other board starts the noted move when it finishes.
  board->super_armed = 0;
  board->super_running = board->super_move;
  if (board->state == puzzle_fighter_mode_play__supermove_sleep) return;
  // The state to return to is kept here. Effects may replace it, so that the board resumes in
  // another state, such as collapsing holes, once the sequence is over.
  board->saved_state = board->state;
  board->state = puzzle_fighter_mode_play__supermove;
}

s32 puzzle_fighter_mode_play__supermove(pz_board* board, pz_board* other) {
  // If both boards fired, the other one is already in the supermove state and pz_fire_super_move
  // has stored its real state. Saving again would make it return to the supermove state itself, so
  // only its state is changed to sleep.
  if (other->state != puzzle_fighter_mode_play__supermove_sleep) {
    if (other->state != puzzle_fighter_mode_play__supermove) other->saved_state = other->state;
    other->state = puzzle_fighter_mode_play__supermove_sleep;
  }
  // One timer in puzzle_ctrl serves the fade-out, wind-up and wind-down in turn, and each stage
  // relies on the value that the one before leaves in it.
  puzzle_ctrl->super_timer = 40;
  pz_display_supermove_msg_sideways(board);
  pz_set_music_volume(0.5f);
  snd_req(0x1B0A);
  pz_send_event(board->player, 7);
  board->state = puzzle_fighter_mode_play__supermove_fade_out;
  return 1;
}

s32 puzzle_fighter_mode_play__supermove_fade_out(pz_board* board, pz_board* other) {
  s32& timer = puzzle_ctrl->super_timer;
  pz_set_music_volume(static_cast<f32>(timer / 80));
  // The timer runs from 40 to 1 here, so the value goes from 4 x 40 + 80 = 240 down to 84 and the
  // remainder does not wrap.
  SERVICE(puzzle_services, background_alpha)((4 * timer + 80) % 256);
  if (--timer <= 0) {
    timer = running_move(board).wind_up;
    board->state = puzzle_fighter_mode_play__supermove_wind_up;
  }
  return 1;
}

s32 puzzle_fighter_mode_play__supermove_wind_up(pz_board* board, pz_board* other) {
  s32& timer = puzzle_ctrl->super_timer;
  // The test comes before the decrement, so an event tick equal to the wind-up length is still
  // met, on the first call.
  if (timer == running_move(board).event_tick) pz_send_event(board->player, 16);
  if (--timer <= 0) {
    board->state = puzzle_fighter_mode_play__supermove_do;
    board->turn_flags |= PZ_TURN_ENDED;
    board->passes = 0;
  }
  return 1;
}

s32 puzzle_fighter_mode_play__supermove_do(pz_board* board, pz_board* other) {
  // An effect is called once per step for as long as it returns nonzero; 0 means it has finished.
  // It therefore has to keep its progress in super_work, wave_delay or its own record between
  // calls.
  if (!running_move(board).effect(board, other)) {
    pz_send_event(board->player, 17);
    board->state = puzzle_fighter_mode_play__supermove_wind_down;
  }
  return 1;
}

s32 puzzle_fighter_mode_play__supermove_wind_down(pz_board* board, pz_board* other) {
  s32& timer = puzzle_ctrl->super_timer;
  // The wind-up leaves the timer at 0, so ten calls raise the background from 25 to 250 and the
  // eleventh moves on.
  if (timer++ < 10) {
    pz_set_music_volume(static_cast<f32>(timer / 10));
    SERVICE(puzzle_services, background_alpha)((25 * timer) % 256);
  } else {
    board->state = puzzle_fighter_mode_play__supermove_done;
  }
  return 1;
}

s32 puzzle_fighter_mode_play__supermove_done(pz_board* board, pz_board* other) {
  pz_set_music_volume(1.0f);
  // Both resets are needed before another move: -1 marks that nothing is running, and step 0 makes
  // first_call true again.
  board->super_running = -1;
  board->super_step = 0;
  puzzle_ctrl->super_timer = 0;
  board->state = board->saved_state;
  // A move the other board fired meanwhile runs next.
  other->state =
      other->super_running >= 0 ? puzzle_fighter_mode_play__supermove : other->saved_state;
  // Cells on either board may have changed, so both plans are told to pick a new target.
  board->plan_flags |= PZ_PLAN_NEW_TARGET;
  other->plan_flags |= PZ_PLAN_NEW_TARGET;
  return 1;
}

// A sleeping board changes nothing by itself; the firing board's last stage gives it its next
// state.
s32 puzzle_fighter_mode_play__supermove_sleep(pz_board*, pz_board*) { return 1; }
s32 puzzle_fighter_mode_play__supermove_im_dead(pz_board*, pz_board*) { return 0; }

// ---- Effects on the other board -----------------------------------------------------------------

void pz_push_pair_up(pz_board* board) {
  // Moves the falling pair out of the way of rising or raining pieces. With the pivot already in
  // the top row it cannot go higher, and if the cell below that row in its column is taken, the
  // pair is dropped and the board is marked to lose when it wakes.
  if (!board->falling) return;
  if (board->pivot_row < PZ_ROWS - 1) {
    ++board->pivot_row;
    return;
  }
  if (pz_at(board, PZ_ROWS - 2, board->pivot_column)->type != PZ_EMPTY) {
    board->falling = false;
    // This goes into saved_state because the board is asleep now. Effects set their own
    // saved_state for the other board on their first call, before any push, so they do not
    // overwrite this one.
    board->saved_state = puzzle_fighter_mode_play__supermove_im_dead;
  }
}

// Pushes super_strength new rows in from below, one on every sixteenth call. After the last row
// the delay still runs out before the effect returns 0.
s32 pzsm_raise_up(pz_board* firing, pz_board* other) {
  s32& count = firing->super_work[0];
  if (first_call(firing)) {
    count = firing->super_strength;
    firing->wave_delay = 0;
  }
  if (waiting(&firing->wave_delay)) return 1;
  if (count <= 0) return 0;
  firing->wave_delay = 15;
  pz_push_pair_up(other);
  // The copy goes from the top down so that no row is overwritten before it has been moved. What
  // stood in PZ_SPAWN_ROW is lost.
  for (s32 row = PZ_SPAWN_ROW - 1; row >= 0; --row)
    for (s32 column = 0; column < PZ_COLUMNS; ++column)
      *pz_at(other, row + 1, column) = *pz_at(other, row, column);
  for (s32 column = 0; column < PZ_COLUMNS; ++column)
    pz_at(other, 0, column)->type = pz_next_drop_piece(firing);
  shake_board(other);
  pz_board_sound(other, 0x1B00);
  --count;
  return 1;
}

// Runs through three phases: 1 lowers the cloud, 2 flashes lightning for 60 calls, and 0 rains
// gems until the count or the room runs out. super_work[1] is the lightning clock in phase 2 and
// the pause between drops in phase 0.
s32 pzsm_rain_dance(pz_board* firing, pz_board* other) {
  pzsm_raindance& rain = pzsm_raindance_data;
  s32& count = firing->super_work[0];
  s32& timer = firing->super_work[1];
  const f32 frame_y = static_cast<f32>(PZ_FRAME_Y);
  const f32 top = static_cast<f32>(PZ_SCREEN_HEIGHT);
  if (first_call(firing)) {
    count = firing->super_strength;
    firing->wave_delay = 0;
    timer = 0;
    other->saved_state = puzzle_fighter_mode_play__collapse_holes;
    rain = {};
    rain.cloud_x = static_cast<f32>(PZ_FRAME_X[other->player]);
    rain.cloud_y = top;
    rain.lightning_x = kHiddenX;
    rain.lightning_y = frame_y + 5.0f;
    // No row has this number, so the first gem is not kept away from any column.
    rain.last_row = -1;
    const bool cloud = SERVICE(puzzle_services, art_make)(PZ_ART_CLOUD, other);
    // Without both pictures the storm is ended and the move is over with no gem dropped.
    // super_cleanup is set only after this test, when there is something to remove.
    if (!cloud || !SERVICE(puzzle_services, art_make)(PZ_ART_LIGHTNING, other)) {
      end_storm();
      return 0;
    }
    firing->super_cleanup = pzsm_rain_dance_cleanup;
    rain.phase = 1;
    rain.stop_height = frame_y + 300.0f;
    SERVICE(puzzle_services, storm)(firing->player + 1, 1.55f * other->pan);
  }
  if (rain.phase == 1) {
    if (rain.cloud_y > rain.stop_height) {
      rain.cloud_y = std::max(rain.cloud_y - 5.0f, rain.stop_height);
    } else {
      rain.lightning_y += 50.0f;
      rain.phase = 2;
    }
    return 1;
  }
  if (rain.phase == 2) {
    // The clock stays below 60, so the mask 0x38 is zero just for the first eight calls, which
    // show no flash. From 8 on, each multiple of 8 picks a new place, and a random number of calls
    // later the bolt is hidden again.
    const s32 low = timer & 7;
    if (timer & 0x38) {
      if (low == 0)
        rain.lightning_x = rain.cloud_x + 4.0f + 25.0f * static_cast<f32>(randu0(6));
      else if (low > 2 + randu0(4))
        rain.lightning_x = kHiddenX;
    }
    // Within the 60 calls this is true at 0, 8 and 32: 8 passes the first test, 0 and 32 the
    // second, while 40 fails because bit 0x20 is in the mask 0x37.
    if ((timer & 8) ? (timer & 0x37) == 0 : (timer & 0x1F) == 0) pz_board_sound(other, 0x1B01);
    if (++timer >= 60) {
      timer = 0;
      rain.phase = 0;
      rain.lightning_x = kHiddenX;
      pz_board_sound(other, 0x1B02);
    }
    return 1;
  }
  // Rain: gems into the other board's empty cells, two a step.
  if (puzzle_fighter_fill_holes(other)) {
    // Remembers that gems were still falling, so that the landing sound plays once, on the first
    // call after they come to rest.
    rain.landing = 1;
  } else if (rain.landing) {
    rain.landing = 0;
    pz_board_sound(other, 0x1B08);
  }
  if (waiting(&timer)) return 1;
  if (count <= 0) {
    // With all gems dropped the cloud climbs 2 a call, and the storm is not ended until it is back
    // at the top of the screen.
    if (rain.cloud_y < top) {
      rain.cloud_y = std::min(rain.cloud_y + 2.0f, top);
      return 1;
    }
    end_storm();
    firing->super_cleanup = nullptr;
    return 0;
  }
  s32 dropped = 0;
  bool found = false;
  for (s32 row = 0; row < PZ_ROWS && dropped < 2 && count > 0; ++row) {
    for (s32 column = 0; column < PZ_COLUMNS && dropped < 2 && count > 0; ++column) {
      if (pz_at(other, row, column)->type != PZ_EMPTY) continue;
      // Set before the neighbour test, so a cell that is merely skipped still counts as room; only
      // a full board leaves this false and ends the rain.
      found = true;
      // Spreads the gems out. In an empty bottom row the first goes to column 0, column 1 is
      // skipped as its neighbour, and column 2 gets the second.
      if (row == rain.last_row && std::abs(column - rain.last_column) <= 1) continue;
      // A gem aimed at the row just below the pivot, or higher, would meet the falling pair, so
      // the pair is moved first.
      if (other->falling && row >= other->pivot_row - 1) pz_push_pair_up(other);
      rain_gem(firing, other, row, column);
      timer = 5;
      --count;
      rain.last_row = row;
      rain.last_column = column;
      ++dropped;
    }
  }
  if (!found) {
    other->falling = false;
    end_storm();
    firing->super_cleanup = nullptr;
    return 0;
  }
  const f32 target = frame_y + static_cast<f32>(PZ_CELL_PIXELS * rain.last_row);
  if (rain.cloud_y < target)
    rain.cloud_y = std::min(rain.cloud_y + 5.0f, target);
  else if (rain.cloud_y > target)
    rain.cloud_y = std::max(rain.cloud_y - 5.0f, target);
  return 1;
}

// The pieces blink on every fourth call. The counter goes from 14 to 0 and even values hide, so
// the first and the last of the fifteen changes both leave the pieces hidden.
s32 pzsm_invisible(pz_board* firing, pz_board* other) {
  s32& blink = firing->super_work[0];
  s32& timer = firing->super_work[1];
  if (first_call(firing)) {
    blink = 15;
    timer = 0;
    other->invisible_count = 5;
    other->saved_state = puzzle_fighter_mode_play__collapse_holes;
    pz_board_sound(firing, 0x1AFC);
  }
  if (waiting(&timer)) return 1;
  --blink;
  for (pz_cell& cell : all_cells(other)) {
    if (cell.type == PZ_EMPTY) continue;
    if (blink % 2 == 0)
      cell.flags |= PZ_CELL_HIDDEN;
    else
      cell.flags &= static_cast<u8>(~PZ_CELL_HIDDEN);
  }
  if (blink <= 0) return 0;
  timer = 3;
  return 1;
}

// Counts calls up to 0x1014, then shows the pieces again. The result is -1.0f when that is done
// and 1.0f until then.
f32 pzsm_invisible_tick(pz_board* board) {
  if (++board->invisible_count < 0x1014) return 1.0f;
  for (pz_cell& cell : all_cells(board)) cell.flags &= static_cast<u8>(~PZ_CELL_HIDDEN);
  board->invisible_count = 0;
  return -1.0f;
}

namespace {
// The header must stay first, because the process data is handed over as a plain rvhdr and cast to
// this type.
struct invisible_data {
  rvhdr hdr;
  s32 player;
};
}  // namespace

f32 p_pzsm_invisible() {
  const auto* data = reinterpret_cast<const invisible_data*>(apdata);
  // The board is looked up through puzzle_ctrl on each run from the player number, not kept as a
  // pointer, so the process can end quietly when the puzzle is gone.
  if (!puzzle_ctrl || !data) return -1.0f;
  return pzsm_invisible_tick(&puzzle_ctrl->boards[data->player]);
}

void pz_start_invisible_end(pz_board* board) {
  rvhdr* data = nullptr;
  rvproc* process = _create_rvproc_generic_nostack(PID_PZSM_INVISIBLE, 31, p_pzsm_invisible,
                                                   sizeof(invisible_data), &data);
  if (!process) {
    // No process: the pieces show again at once.
    board->invisible_count = 0x1013;
    pzsm_invisible_tick(board);
    return;
  }
  reinterpret_cast<invisible_data*>(data)->player = board->player;
  rv_insert(as_rvhdr(process), &puzzle_ctrl->processes);
}

// Shuffles again on every fourth call while the timer falls from 120: at 116, 112 and so on down
// to 4, which makes 29 shuffles before it ends at 0.
s32 pzsm_jumble(pz_board* firing, pz_board* other) {
  s32& count = firing->super_work[0];
  s32& timer = firing->super_work[1];
  if (first_call(firing)) {
    count = firing->super_strength;
    timer = 120;
    other->saved_state = puzzle_fighter_mode_play__collapse_holes;
  }
  if (--timer <= 0) return 0;
  if (timer % 4 != 0) return 1;
  // The colours of the first `count` pieces, dealt out again to the same cells at random.
  constexpr u32 kTypes[8] = {PZ_YELLOW, 1, 2, 3, 4, 5, 6, 7};
  // Holds how many pieces of each type are still to be dealt, and total is their sum. Dealing from
  // this tally keeps the number of each type unchanged.
  s32 left[8] = {};
  s32 total = 0;
  s32 seen = 0;
  for (s32 index = 0; index < PZ_CELLS && seen < count; ++index) {
    const u32 type = other->cells[index].type;
    if (type == PZ_EMPTY) continue;
    ++seen;
    for (s32 t = 0; t < 8; ++t)
      if (type == kTypes[t]) ++left[t], ++total;
  }
  seen = 0;
  for (s32 index = 0; index < PZ_CELLS && seen < count && total > 0; ++index) {
    pz_cell& cell = other->cells[index];
    if (cell.type == PZ_EMPTY) continue;
    ++seen;
    if (pz_colour(cell.type) < 0) continue;  // type 8 and specials keep their place
    s32 best = -1;
    s32 best_draw = -1;
    for (s32 t = 0; t < 8; ++t) {
      if (left[t] == 0) continue;
      // A type with more pieces left draws from a larger range and so tends to win: with 4 and 6
      // left out of 10 the ranges are 14 and 16. Since best_draw starts at -1 even a draw of 0
      // counts, and total > 0 means at least one type can be chosen.
      const s32 draw = randu0(static_cast<u32>(total + left[t]));
      if (draw > best_draw) best = t, best_draw = draw;
    }
    cell.type = kTypes[best];
    cell.clearing_art = PZ_ART_NONE;
    --left[best];
    --total;
  }
  pz_board_sound(other, 0x1AFD);
  return 1;
}

// The count drops from 14 to 13, 12 and 11 with seven waiting calls after each, and at 10 the
// effect ends on its 25th call. The cells stay marked frozen and the count stays at 10 for the
// board to carry on with.
s32 pzsm_freeze(pz_board* firing, pz_board* other) {
  s32& timer = firing->super_work[0];
  if (first_call(firing)) {
    timer = 0;
    other->freeze_count = 14;
    other->saved_state = puzzle_fighter_mode_play__collapse_holes;
    pz_board_sound(firing, 0x1AFB);
    for (pz_cell& cell : all_cells(other))
      if (cell.type != PZ_EMPTY) cell.flags |= PZ_CELL_FROZEN;
  }
  if (waiting(&timer)) return 1;
  if (--other->freeze_count > 10) {
    timer = 7;
    return 1;
  }
  return 0;
}

s32 pzsm_antibreakers(pz_board* firing, pz_board* other) {
  s32& done = firing->super_work[0];
  if (first_call(firing)) done = 0;
  // Kept in a variable so that both the match and the hole filling run on every call; joined
  // directly by ||, one could suppress the other.
  const s32 matched = puzzle_fighter_find_match(other);
  if (puzzle_fighter_fill_holes(other) || matched) return 1;
  // The board settles once before the breakers are cleared and once after; this flag tells the two
  // apart. Breakers whose state is not 0 are left alone.
  if (done) return 0;
  done = 1;
  s32 count = 0;
  for (pz_cell& cell : all_cells(other)) {
    if (!pz_is_breaker(cell.type) || cell.state != 0) continue;
    pz_clear_cell(&cell);
    ++count;
  }
  if (count)
    pz_board_sound(other, 0x1AF4);
  else if (randu0(4) == 0)
    snd_req(0x12 + randu0(2));
  return 1;
}

// ---- Effects on the firing board ----------------------------------------------------------------

s32 pzsm_lower_down(pz_board* firing, pz_board*) {
  s32& count = firing->super_work[0];
  if (first_call(firing)) {
    count = firing->super_strength;
    firing->wave_delay = 0;
    firing->saved_state = puzzle_fighter_mode_play__collapse_holes;
  }
  puzzle_fighter_fill_holes(firing);
  if (waiting(&firing->wave_delay)) return 1;
  if (count <= 0) return 0;
  firing->wave_delay = 15;
  bool held_any = false;
  for (s32 column = 0; column < PZ_COLUMNS; ++column) {
    pz_cell* cell = pz_at(firing, 0, column);
    held_any |= cell->type != PZ_EMPTY;
    *cell = pz_cell{};
  }
  if (!held_any) return 0;
  shake_board(firing);
  pz_board_sound(firing, 0x1AFE);
  --count;
  return 1;
}

// Lifts up to super_strength pieces off the board, starting from the highest cell index. On every
// sixth call up to three more pieces start; those already moving gain 20 on the waiting calls as
// well, so they rise steadily.
s32 pzsm_float(pz_board* firing, pz_board*) {
  constexpr s32 kRise = 20;
  constexpr s32 kGone = 325;
  constexpr s32 kStartsPerStep = 3;
  s32& count = firing->super_work[0];
  s32& remembered = firing->super_work[1];  // row x 8 + column; -1 forgotten
  if (first_call(firing)) {
    count = firing->super_strength;
    remembered = 0;
    firing->wave_delay = 0;
    firing->board_flags &= static_cast<u8>(~PZ_DROPS_RUNNING);
    pz_board_sound(firing, 0x1AFF);
  }
  if (waiting(&firing->wave_delay)) {
    for (pz_cell& cell : all_cells(firing))
      if (cell.type != PZ_EMPTY && cell.fall_offset != 0) cell.fall_offset += kRise;
    return 1;
  }
  if (count <= 0) {
    // The lifted pieces stay in their cells while they rise and are emptied together here, once
    // enough of them are past kGone.
    for (pz_cell& cell : all_cells(firing))
      if (cell.type != PZ_EMPTY && cell.fall_offset != 0) cell = pz_cell{};
    return 0;
  }
  s32 seen = 0, taken = 0, started = 0, gone = 0;
  bool whole_board = true;
  for (s32 index = PZ_CELLS - 1; index >= 0; --index) {
    pz_cell& cell = firing->cells[index];
    if (cell.type == PZ_EMPTY) continue;
    ++seen;
    const s32 row = index / PZ_COLUMNS;
    const s32 column = index % PZ_COLUMNS;
    const bool near_remembered = remembered >= 0 && row == remembered / PZ_COLUMNS &&
                                 std::abs(column - remembered % PZ_COLUMNS) <= 2;
    // Passes over resting pieces in the same row within two columns of the last one started, so
    // that the pieces do not leave strictly side by side. For index 45, row 5 column 5, that is
    // columns 3 to 7. Near the end, with three or fewer to take, the rule is dropped.
    if (cell.fall_offset == 0 && near_remembered && count - taken > kStartsPerStep) continue;
    ++taken;
    if (cell.fall_offset != 0) {
      cell.fall_offset += kRise;
    } else {
      cell.fall_offset = kRise;
      ++started;
      remembered = count - taken >= kStartsPerStep ? index : -1;
    }
    if (cell.fall_offset > kGone) ++gone;
    if (taken >= count || started >= kStartsPerStep) {
      whole_board = index == 0;
      break;
    }
  }
  // Zero makes the next step after the delay remove the pieces. If the scan reached the end of the
  // board, the count is cut to the pieces there are, since gone could not reach a larger one; an
  // empty board gives 0 and ends too.
  if (gone >= count)
    count = 0;
  else if (whole_board)
    count = std::min(count, seen);
  firing->wave_delay = 5;
  return 1;
}

// Phase 1 goes down the two outer columns, one row on every third call; phase 2 brings the art
// back up one row per call without clearing, using row just as a counter.
s32 pzsm_edge_clear(pz_board* firing, pz_board*) {
  pzsm_edger& edges = pzsm_edger_data;
  s32& row = firing->super_work[0];
  if (first_call(firing)) {
    row = PZ_SPAWN_ROW;
    firing->wave_delay = 0;
    edges = {};
    edges.phase = 1;
    edges.x[0] = static_cast<f32>(PZ_FRAME_X[firing->player] + 6);
    edges.x[1] = static_cast<f32>(PZ_FRAME_X[firing->player] + 181);
    edges.y = static_cast<f32>(PZ_SCREEN_HEIGHT - 50);
    SERVICE(puzzle_services, art_make)(PZ_ART_EDGES, firing);
    firing->super_cleanup = pzsm_edger_cleanup;
    pz_board_sound(firing, 0x1AFA);
  }
  if (puzzle_fighter_find_match(firing) && row >= PZ_ROWS) return 1;
  if (edges.phase == 1) {
    if (row < 0 && firing->wave_delay <= 0) {
      edges.phase = 2;
      return 1;
    }
    // This also runs on the waiting calls, so the art moves 24 for each row cleared.
    edges.y -= 8.0f;
    if (waiting(&firing->wave_delay)) return 1;
    bool cleared = false;
    for (s32 column : {0, PZ_COLUMNS - 1}) {
      pz_cell* cell = pz_at(firing, row, column);
      if (cell->type == PZ_EMPTY) continue;
      pz_clear_cell(cell);
      cleared = true;
    }
    --row;
    ++edges.counter;
    // The sound is limited to odd counts, so rows cleared in succession sound on every second one.
    if (cleared && (edges.counter & 1)) pz_board_sound(firing, 0x1B0F);
    firing->wave_delay = 2;
    return 1;
  }
  ++row;
  edges.y += 8.0f;
  if (row <= PZ_SPAWN_ROW) return 1;
  pzsm_edger_cleanup();
  firing->super_cleanup = nullptr;
  firing->saved_state = puzzle_fighter_mode_play__collapse_holes;
  return 0;
}

// Clears columns 3 and 4 from the spawn row down to row 0, one row per stop, and waits for
// loosened pieces to fall before going on. Row -1 means the bottom was passed and the drill is on
// its way out.
s32 pzsm_drill(pz_board* firing, pz_board*) {
  pzsm_driller& drill = pzsm_drill_data;
  s32& row = firing->super_work[0];
  const f32 frame_y = static_cast<f32>(PZ_FRAME_Y);
  if (first_call(firing)) {
    row = PZ_SPAWN_ROW;
    firing->wave_delay = 0;
    // Removes any earlier drill art and stops its sounds before the handles are used again.
    pzsm_drill_cleanup();
    drill.x = static_cast<f32>(PZ_FRAME_X[firing->player] + 75);
    drill.y = static_cast<f32>(PZ_SCREEN_HEIGHT);
    if (!SERVICE(puzzle_services, art_make)(PZ_ART_DRILL, firing)) return 0;
    firing->super_cleanup = pzsm_drill_cleanup;
    drill.sounds[0] = pan_snd_req(0x1AF8, firing->pan);
  }
  // The match search stands first in the condition so that it runs on every call. Its result holds
  // the drill back only after the last row.
  if (puzzle_fighter_find_match(firing) && row < 0) {
    if (drill.y > frame_y + 5.0f) drill.y -= 4.0f;
    return 1;
  }
  if (puzzle_fighter_fill_holes(firing)) return 1;
  if (waiting(&firing->wave_delay)) {
    if (row >= 0) {
      drill.y -= 4.0f;
    } else {
      drill.y += 20.0f;
      snd_stop(drill.sounds[1]);
      drill.sounds[1] = 0;
    }
    return 1;
  }
  if (row < 0) {
    pzsm_drill_cleanup();
    firing->super_cleanup = nullptr;
    firing->saved_state = puzzle_fighter_mode_play__collapse_holes;
    return 0;
  }
  bool cleared = false;
  for (s32 column : {3, 4}) {
    pz_cell* cell = pz_at(firing, row, column);
    if (cell->type == PZ_EMPTY) continue;
    pz_clear_cell(cell);
    cleared = true;
  }
  // Sets the exact height for this row, which absorbs any difference left by the steps of 4 made
  // while waiting.
  drill.y = frame_y + static_cast<f32>(PZ_CELL_PIXELS * (row + 1));
  --row;
  if (cleared) {
    pz_board_sound(firing, 0x1B0F);
    // The handle is tested so that the grinding sound is not started a second time while it is
    // still going.
    if (!hslSoundIsValid(drill.sounds[1])) drill.sounds[1] = pan_snd_req(0x1AF9, firing->pan);
  }
  firing->wave_delay = 7;
  return 1;
}

// Lets the board settle, places two special pieces in columns 1 and 6 of the spawn row, then lets
// it settle again. PZ_KEEP_CLEARING is held for that second part and taken off when nothing moves
// or matches.
s32 pzsm_double_bomb(pz_board* firing, pz_board*) {
  s32& placed = firing->super_work[0];
  if (first_call(firing)) placed = 0;
  const s32 moved = puzzle_fighter_fill_holes(firing);
  if (puzzle_fighter_find_match(firing) || moved) return 1;
  if (placed) {
    firing->board_flags &= static_cast<u8>(~PZ_KEEP_CLEARING);
    return 0;
  }
  placed = 1;
  for (s32 column : {1, 6}) {
    pz_cell* cell = pz_at(firing, PZ_SPAWN_ROW, column);
    *cell = pz_cell{};
    cell->type = PZ_SPECIAL;
  }
  firing->special_mute = 2;
  firing->board_flags |= PZ_SPECIAL_COUNT | PZ_KEEP_CLEARING;
  pz_board_sound(firing, 0x1AF7);
  firing->saved_state = puzzle_fighter_mode_play__new_piece;
  return 1;
}

// Clears the pieces of the gem's colour that are in state 0 and returns how many. Up to 4,
// including none, give the small sound, 5 to 9 the middle one, and 10 or more the large one with a
// shake of both boards.
s32 pzsm_clear_colour(pz_board* board, u32 gem) {
  const s32 colour = pz_colour(gem);
  board->saved_state = puzzle_fighter_mode_play__new_piece;
  s32 count = 0;
  for (pz_cell& cell : all_cells(board)) {
    if (cell.state != 0 || pz_colour(cell.type) != colour) continue;
    pz_clear_cell(&cell);
    ++count;
  }
  if (count < 5) {
    pz_board_sound(board, 0x1B0F);
  } else if (count < 10) {
    pz_board_sound(board, 0x1B10);
  } else {
    pz_board_sound(board, 0x1B11);
    puzzle_ctrl->clear_shake = 40;
    puzzle_ctrl->mode_flags |= PZ_BOARDS_SHAKE;
  }
  return count;
}

// The numbers are those of pz_gem and pz_colour, not rows of the move table, where clear blue
// comes first.
s32 pzsm_clear_yellow(pz_board* firing, pz_board*) { return clear_effect(firing, 0); }
s32 pzsm_clear_red(pz_board* firing, pz_board*) { return clear_effect(firing, 1); }
s32 pzsm_clear_green(pz_board* firing, pz_board*) { return clear_effect(firing, 2); }
s32 pzsm_clear_blue(pz_board* firing, pz_board*) { return clear_effect(firing, 3); }

// Sorts the pieces by colour, one colour per pass, by exchanging types between cells that stay
// where they are. Colours 2 0 1 0 become 0 0 1 2 after the first pass. A pass that changes nothing
// sets no delay, so the next colour follows on the next call.
s32 pzsm_arrange(pz_board* firing, pz_board*) {
  s32& colour = firing->super_work[0];
  if (first_call(firing)) {
    colour = 0;
    firing->wave_delay = 0;
  }
  puzzle_fighter_fill_holes(firing);
  if (waiting(&firing->wave_delay)) return 1;
  if (colour >= 4) {
    firing->saved_state = puzzle_fighter_mode_play__collapse_holes;
    return 0;
  }
  // The pieces in column order: each column from the bottom, columns from the left.
  pz_cell* pieces[PZ_CELLS];
  s32 n = 0;
  for (s32 column = 0; column < PZ_COLUMNS; ++column)
    for (s32 row = 0; row < PZ_ROWS; ++row)
      if (pz_at(firing, row, column)->type != PZ_EMPTY) pieces[n++] = pz_at(firing, row, column);
  s32 i = 0;
  // Skips the leading pieces that earlier passes have put in place; a piece without a colour stops
  // the skip.
  while (i < n) {
    const s32 c = pz_colour(pieces[i]->type);
    if (c < 0 || c >= colour) break;
    ++i;
  }
  bool changed = false;
  for (; i < n; ++i) {
    pz_cell* cell = pieces[i];
    if (pz_colour(cell->type) != colour) {
      s32 j = i + 1;
      while (j < n && pz_colour(pieces[j]->type) != colour) ++j;
      if (j == n) break;
      pieces[j]->type = cell->type;
    }
    changed |= cell->type != pz_gem(colour);
    // Writes the plain gem, so a piece of this colour that was another type, such as a breaker,
    // becomes an ordinary gem and counts as a change.
    cell->type = pz_gem(colour);
  }
  if (changed) {
    shake_board(firing);
    pz_board_sound(firing, 0x1AF3);
    firing->wave_delay = 15;
  }
  ++colour;
  return 1;
}

// Returning 0 on the first call sends the sequence straight to the wind-down; neither defence move
// touches a board here.
s32 pzsm_guard(pz_board*, pz_board*) { return 0; }
s32 pzsm_invincible(pz_board*, pz_board*) { return 0; }

// ---- Clean-ups ----------------------------------------------------------------------------------

void pzsm_rain_dance_cleanup() { end_storm(); }

void pzsm_edger_cleanup() { SERVICE(puzzle_services, art_remove)(PZ_ART_EDGES); }

// Setting the handles to 0 keeps a repeated call from stopping a sound that has since been given
// the same handle.
void pzsm_drill_cleanup() {
  SERVICE(puzzle_services, art_remove)(PZ_ART_DRILL);
  for (hsl_sound_handle& sound : pzsm_drill_data.sounds) {
    snd_stop(sound);
    sound = 0;
  }
}

// ---- The announcement ---------------------------------------------------------------------------

void pz_display_supermove_msg_sideways(pz_board* board) {
  const pz_super_move& move = running_move(board);
  const bool attack = move.kind == PZ_ATTACK_MOVE;
  pz_message message{};
  message.kind = PZ_MSG_SUPERMOVE;
  message.player = board->player;
  message.pictures[0] = move.picture;
  message.y = 309.0f;
  // Player 0's text starts left of the screen and moves right, the other player's starts past the
  // right edge and moves left. The step change has the opposite sign to the step, so the text
  // slows down. Defence moves start further out.
  if (board->player == 0) {
    message.x = attack ? -278.0f : -629.0f;
    message.x_step = 20.0f;
    message.step_change = -4.0f;
  } else {
    message.x = static_cast<f32>(PZ_SCREEN_WIDTH + (attack ? 22 : 117));
    message.x_step = -20.0f;
    message.step_change = 4.0f;
  }
  message.life = 90 + move.kind / 20;
  message.fade_start = 90;
  message.hold = 60;
  message.fade_step = 3;
  message.sound = move.sound;
  SERVICE(puzzle_services, show_message)(&message);
}
