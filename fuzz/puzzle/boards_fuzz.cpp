// boards_fuzz.cpp -- both puzzle boards played from any bytes: the piece sequence, each board's
// controller (human pads or the computer's moves), the posted moves and the super moves fired
// come from the input, with a display that empties clears and counts falls down. Every tick
// checks that the falling pair and every index stay inside the board and the sequence, and a
// super move or a turn that never ends fails the input.

#include "fuzz/fuzz_support.h"

#include <algorithm>
#include <span>

#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_proc.h"
#include "puzzle/puzzle.h"

namespace {

constexpr s32 kMaxTicks = 6000;
constexpr s32 kMaxStuckTicks = 2500;

pz_ctrl g_ctrl;  // static storage: below 4 GB, as the mode's heap is
s32 g_sequence[64];

struct Input {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t next() { return at < size ? data[at++] : 0; }
  bool done() const { return at >= size; }
} g_input{nullptr, 0};

u8 g_held[2];  // the four stick rows of each board's pad, one bit each

void display_frame(pz_board* board) {
  for (pz_cell& cell : std::span(board->cells, PZ_CELLS)) {
    if (cell.state > 0 && --cell.state == 0) cell = {};
    cell.fall_offset = std::max(cell.fall_offset - 8, 0);
  }
  if (board->super_armed > 0) --board->super_armed;
}

void check_board(const pz_board* board) {
  fuzz_require(board->orientation >= 0 && board->orientation < 4, "orientation %d",
               board->orientation);
  if (board->falling)
    fuzz_require(pz_inside(board->pivot_row, board->pivot_column), "pivot (%d, %d)",
                 board->pivot_row, board->pivot_column);
  const s32 length = g_ctrl.sequence_length;
  fuzz_require(board->sequence_index >= 0 && board->sequence_index < length, "sequence index %d",
               board->sequence_index);
  fuzz_require(board->drop_index >= -1 && board->drop_index < length, "drop index %d",
               board->drop_index);
  fuzz_require(board->pending_drops >= 0, "pending drops %d", board->pending_drops);
  for (const pz_cell& cell : std::span(board->cells, PZ_CELLS)) {
    fuzz_require(cell.type == PZ_EMPTY || pz_valid_piece(cell.type), "cell type %u", cell.type);
    fuzz_require(cell.state >= 0 && cell.state <= PZ_CLEAR_FRAMES, "cell state %d", cell.state);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_start_heaps();
  static bool reset = false;
  if (!reset) {
    rv_system_reset();
    reset = true;
  }
  FuzzHeapGuard guard;
  g_input = {data, size};
  g_ctrl = {};
  puzzle_ctrl = &g_ctrl;
  sgenrand(g_input.next() + 1);

  // The sequence: 1 to 64 valid pieces.
  static constexpr s32 kPieces[] = {1, 2, 3, 0xF000, 4, 5, 6, 7, 8, 9};
  const s32 length = 1 + g_input.next() % 64;
  for (s32 i = 0; i < length; ++i) {
    g_sequence[i] = kPieces[g_input.next() % 10];
    if (g_sequence[i] == 9) g_ctrl.sequence_flags |= PZ_OWN_SPECIALS;
  }
  g_ctrl.sequence = g_sequence;
  g_ctrl.sequence_length = length;

  puzzle_services.switch_held = [](const plyr_info_struct* info, s32 row) -> s32 {
    const s32 player = info == reinterpret_cast<const plyr_info_struct*>(&g_ctrl.boards[1]);
    return (g_held[player] >> (row - PZ_PAD_LUP)) & 1;
  };
  puzzle_services.ai_decide_move = [](pz_board* board, pz_board*) -> s32 {
    static constexpr s32 kMoves[] = {0, 1, 2, 3, 4, 5, 9};
    const s32 move = kMoves[g_input.next() % 7];
    if (move == PZ_MOVE_DOWN) board->posted_input = PZ_MOVE_DOWN;
    return move;
  };
  puzzle_services.ai_fire_super = [](pz_board*, pz_board*) -> s32 { return g_input.next() & 1; };

  const u8 setup = g_input.next();
  for (s32 player = 0; player < 2; ++player) {
    pz_board_link(&g_ctrl, player);
    pz_board* board = &g_ctrl.boards[player];
    board->player = player;
    board->pan = player ? 0.7f : -0.7f;
    board->player_info = reinterpret_cast<plyr_info_struct*>(board);
    board->board_flags = (setup >> player) & 1 ? PZ_COMPUTER : 0;
    board->fall_interval = 5 + g_input.next() % 60;
    board->super_move = g_input.next() % PZ_SUPER_MOVES;
    board->super_strength = g_input.next() % 40;
    board->super_fill = static_cast<f32>(g_input.next() % 64);
    board->super_running = -1;
    board->ai_target_column = -1;
    board->freeze_count = -1;
    puzzle_fighter_get_new_playpieces(board);
    board->state = puzzle_fighter_mode_play__drop_sequence;
  }

  pz_board* boards[2] = {&g_ctrl.boards[0], &g_ctrl.boards[1]};
  s32 stuck = 0;
  for (s32 tick = 0; tick < kMaxTicks && !g_input.done(); ++tick) {
    for (s32 player = 0; player < 2; ++player) {
      const u8 byte = g_input.next();
      pz_board* board = boards[player];
      g_held[player] = byte & 0x0F;
      static constexpr s32 kPosted[] = {0, 1, 2, 3, 4, 5, 9, 0};
      if (!(board->board_flags & PZ_COMPUTER)) board->posted_input = kPosted[(byte >> 4) & 7];
      if ((byte & 0x80) && board->super_armed) pz_fire_super_move(board);
      if (byte == 0xFF) board->super_armed = 27;  // now and then an armed move without a full bar
    }
    const s32 a = boards[0]->state(boards[0], boards[1]);
    const s32 b = boards[1]->state(boards[1], boards[0]);
    for (pz_board* board : boards) {
      display_frame(board);
      check_board(board);
    }
    rvproc_dispatch();
    do_delayed_mem_frees();
    if (!a || !b) break;
    const bool busy = boards[0]->super_running >= 0 || boards[1]->super_running >= 0 ||
                      boards[0]->state != puzzle_fighter_mode_play__drop_sequence ||
                      boards[1]->state != puzzle_fighter_mode_play__drop_sequence;
    stuck = busy ? stuck + 1 : 0;
    fuzz_require(stuck < kMaxStuckTicks, "a super move or a turn never ends");
  }
  for (pz_board* board : boards)
    if (board->super_cleanup) board->super_cleanup();
  destroy_list(&g_ctrl.processes);
  destroy_all_rvprocs();
  purge_delayed_mem_frees();
  puzzle_ctrl = nullptr;
  return 0;
}
