// display.cpp -- the puzzle display: the frame's list (clearing animations, texts, super bars,
// interface), the copies of the pieces into the two piece effects, the board shake, the losing
// board's explosion and the message process.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fight/game/game_info.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "puzzle/puzzle_local.h"
#include "scene/pfx/rv_particle.h"
#include "scene/twod/twod.h"

namespace {

// Where a board's contents stand on the 2D layer: the frame (cells), the next-pair window and the
// super-bar frame, by player.
constexpr s32 kWindowX[2] = {262, 345};
constexpr s32 kWindowY = 309;
constexpr s32 kBarX[2] = {265, 348};
constexpr s32 kBarY = 131;
// Every particle gets this same third coordinate, so depth cannot decide which of two overlapping
// pieces is in front.
constexpr f32 kDepth = 100.0f;

constexpr s32 kClearingFrames = PZ_CLEAR_FRAMES;
// Waits between warning flashes, indexed by the armed count still left. The count runs down, so
// the flashes speed up: 15 waits 40 frames, 5 waits 15 and 0 waits 10. The length must stay equal
// to kArmedLit, which bounds the index.
constexpr s32 super_bar_flash_table[16] = {10, 10, 10, 10, 15, 15, 20, 20,
                                           25, 25, 30, 30, 35, 35, 40, 40};
constexpr s32 kWarningSound = 0x1B0E;
constexpr s32 kArmedLit = 16;
constexpr s32 kCountBlink = 10;
constexpr u32 kExplosionFlight = 90;

// Where the second piece stood before a turn, by orientation, seen from the pivot.
constexpr f32 puzzle_2d_smooth[4][2] = {{0.0f, -1.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}};
// Radians taken off the turn angle per step. A quarter turn of about 1.57 closes in eight steps,
// the last one cut short at zero.
constexpr f32 kTurnStep = 0.2f;

struct offset {
  s32 dx = 0, dy = 0;
};

// Each call uses up two random draws, and the braces fix their order, dx before dy. Adding or
// skipping a call shifts the random sequence for whatever draws next.
offset shake_offset() { return {signrand(3), signrand(3)}; }

// A board shakes while the clear shake or its own shake runs: as a whole after the first big clear
// of the mode or in a shake turn, else piece by piece.
bool shaking(const pz_board* board) { return puzzle_ctrl->clear_shake > 0 || board->shake > 0; }
// Tells the manner of shaking, not whether a shake is running; callers combine it with shaking().
bool shakes_whole(const pz_board* board) {
  return (puzzle_ctrl->mode_flags & PZ_BOARDS_SHAKE) || (board->turn_flags & PZ_SHAKING);
}

f32 cell_x(const pz_board* board, s32 column) {
  return static_cast<f32>(PZ_FRAME_X[board->player & 1] + PZ_CELL_PIXELS * column + 4);
}
f32 cell_y(s32 row) { return static_cast<f32>(PZ_FRAME_Y + PZ_CELL_PIXELS * row + 5); }

// The texture frame of a piece type; -1 for a type that is not drawn (and for no piece, as in the
// pairs before a round's first draw).
s32 piece_frame(u32 type) {
  if (type == PZ_YELLOW) return 0;
  return type != PZ_EMPTY && type < 15 ? static_cast<s32>(type) : -1;
}

void write_piece(pz_particle_writer* writer, f32 x, f32 y, u32 type) {
  const s32 frame = piece_frame(type);
  if (frame >= 0) pz_particle_write(writer, x, y, static_cast<f32>(frame));
}

// True during the copy pass without ice while an ice effect exists. The ice pass will copy the
// same pieces again, so falls and turns are advanced there and not in the marked pass; otherwise
// they would move twice.
bool ice_mark() { return puzzle_ctrl->sequence_flags & PZ_ICE_MARK; }

// Pixels a settling piece drops per copy. Shorter fall intervals give faster drops: 10 up to an
// interval of 10, 9 from 11 to 20, 8 above that.
s32 fall_speed(const pz_board* board) {
  if (board->fall_interval <= 10) return 10;
  return board->fall_interval <= 20 ? 9 : 8;
}

template <typename T>
T* live(const item& it) {
  // The cast is unchecked, so the caller must name the type the item really holds, and must test
  // the result for null.
  return reinterpret_cast<T*>(item_check(&it));
}

// Whether the frame's list draws: a frame that is not drawn (--logic-only) still runs its counters,
// and the same random draws, so the game goes the same way drawn or not.
bool g_list_draws = true;

// Draws a picture now at (x, y), off the 2D layer's list.
void draw_picture(rvpdata_screen_obj* picture, f32 x, f32 y) {
  pfx2d_obj* sprite = picture ? picture->sprite.get() : nullptr;
  if (!sprite || !g_list_draws) return;
  pfx2d_begin_render();
  // Positions are cut to whole pixels here, so a fraction in x or y is lost.
  sprite->position_x = static_cast<s32>(x);
  sprite->position_y = static_cast<s32>(y);
  sprite->scale_x = picture->scale_x;
  sprite->scale_y = picture->scale_y;
  pfx2d_render(sprite);
  pfx2d_end_render();
}

void draw_text(rvpdata_string_obj* text) {
  if (text && g_list_draws) render_string_obj(text);
}
void draw_text(const item& text) { draw_text(live<rvpdata_string_obj>(text)); }

// Opens a writer on an effect's first particle, its count emptied; false when a cursor is missing.
bool open_writer(pz_particle_writer* writer, const item& effect) {
  *writer = {};
  pfx* p = live<pfx>(effect);
  if (!p) return false;
  auto* position = static_cast<f32*>(pfx_get_field(&p->effect, -2, PFX_POSITION));
  // The particle's age field carries the texture frame, which is how one effect can show different
  // pieces.
  auto* frame = static_cast<f32*>(pfx_get_field(&p->effect, -2, PFX_AGE));
  // The writer is already blank at this point, so later writes through it are ignored by
  // pz_particle_write.
  if (!position || !frame) return false;
  *writer = {position,
             frame,
             pfx_get_struct_size(&p->effect, PFX_POSITION),
             pfx_get_struct_size(&p->effect, PFX_AGE),
             0,
             p->effect.max_particles};
  // Each pass refills the effect from its first particle. If nothing is written before the writer
  // closes, the effect ends up empty.
  p->effect.live_particles = 0;
  return true;
}

// The count written becomes the effect's, and its frame's: the ice copy writes the blocks effect
// after that effect's own frame has closed. The writer closes.
void close_writer(pz_particle_writer* writer, const item& effect) {
  if (pfx* p = live<pfx>(effect)) {
    p->effect.live_particles = writer->count;
    p->effect.frame_slots[p->effect.slot].live = writer->count;
  }
  *writer = {};
}

// Both copy processes: the pieces into the blocks effect, and with `ice` the ice as well.
f32 copy_pieces(bool ice) {
  // Without the controller or the display there is nothing to copy, but the result is that of a
  // normal pass, not the -1 of a failed one.
  if (!puzzle_ctrl || !__mini_game_display_ctrl) return 1.0f;
  pz_ctrl* ctrl = puzzle_ctrl;
  // The ice pass opens the blocks writer again from the start, so it replaces the pieces of the
  // earlier pass instead of adding to them.
  const bool opened = open_writer(&ctrl->writers[PZ_BLOCKS], ctrl->effects[PZ_BLOCKS]) &&
                      (!ice || open_writer(&ctrl->writers[PZ_ICE], ctrl->effects[PZ_ICE]));
  if (!opened) {
    ctrl->writers[PZ_BLOCKS] = ctrl->writers[PZ_ICE] = {};
    // The flag is shared by both copy processes: once one fails to open its writers, the other
    // also returns -1 at the end of its next pass.
    ctrl->mode_flags |= PZ_LEAVE;
    return -1.0f;
  }
  // With a finisher sound set, no piece is copied, yet the writers still close below with a count
  // of zero, which clears the pieces from the effects.
  if (!ctrl->finisher_sound) {
    if (!ice && item_check(&ctrl->effects[PZ_ICE])) ctrl->sequence_flags |= PZ_ICE_MARK;
    // Boards go before the playing pieces. If an effect fills up, the writes that come last are
    // the ones dropped.
    pzpfx_copy_puzzleblocks(&ctrl->boards[0]);
    pzpfx_copy_puzzleblocks(&ctrl->boards[1]);
    pzpfx_copy_playpieces(&ctrl->boards[0]);
    pzpfx_copy_playpieces(&ctrl->boards[1]);
    ctrl->sequence_flags &= static_cast<u8>(~PZ_ICE_MARK);
  }
  close_writer(&ctrl->writers[PZ_BLOCKS], ctrl->effects[PZ_BLOCKS]);
  if (ice) close_writer(&ctrl->writers[PZ_ICE], ctrl->effects[PZ_ICE]);
  return (ctrl->mode_flags & PZ_LEAVE) ? -1.0f : 1.0f;
}

}  // namespace

void pz_particle_write(pz_particle_writer* writer, f32 x, f32 y, f32 frame) {
  // A closed writer and a full one both ignore the write, so callers need not check for room.
  if (!writer->position || writer->count >= writer->capacity) return;
  writer->position[0] = x;
  writer->position[1] = y;
  writer->position[2] = kDepth;
  *writer->frame = frame;
  // Strides are in bytes, so the pointer is stepped as u8 and cast back. Position and frame must
  // advance together to stay on the same particle.
  writer->position =
      reinterpret_cast<f32*>(reinterpret_cast<u8*>(writer->position) + writer->position_stride);
  writer->frame =
      reinterpret_cast<f32*>(reinterpret_cast<u8*>(writer->frame) + writer->frame_stride);
  ++writer->count;
}

bool pz_display_paused() { return (g_game_info.flags[1] & GI1_PAUSED) || network_pause_procs != 0; }

// ---- The frame's list --------------------------------------------------------------------------

namespace {

void run_minigame_list() {
  pz_ctrl* ctrl = puzzle_ctrl;
  if (!ctrl) return;
  pz_board* boards[2] = {&ctrl->boards[0], &ctrl->boards[1]};
  // render_wiffs also counts the clearing cells down, so once either board has topped out,
  // clearing stops on both.
  if (!(boards[0]->result_flags & PZ_TOPPED_OUT) && !(boards[1]->result_flags & PZ_TOPPED_OUT)) {
    render_wiffs(boards[0]);
    render_wiffs(boards[1]);
  }
  draw_text(ctrl->score_texts[0]);
  draw_text(ctrl->score_texts[1]);
  draw_text(ctrl->name_texts[0]);
  draw_text(ctrl->name_texts[1]);
  if (!ctrl->finisher_sound) {
    update_super_bar_verts(boards[0]);
    update_super_bar_verts(boards[1]);
    render_UI(boards[0]);
    render_UI(boards[1]);
  }
  // A paused frame is still drawn in full; just the countdowns stop. The shakes count down last,
  // after both boards have used them.
  if (pz_display_paused()) return;
  if (ctrl->clear_shake > 0) --ctrl->clear_shake;
  for (pz_board* board : boards)
    if (board->shake > 0) --board->shake;
}

}  // namespace

void render_minigame_list() {
  g_list_draws = true;
  run_minigame_list();
}

void count_minigame_list() {
  g_list_draws = false;
  run_minigame_list();
  // Drawing is switched back on because the flag outlives this call and would silence later draws
  // made outside the list.
  g_list_draws = true;
}

void render_wiffs(pz_board* board) {
  const bool paused = pz_display_paused();
  // A paused board takes no shake offsets, so pausing uses no random draws here.
  const bool shakes = !paused && shaking(board);
  const bool whole = shakes_whole(board);
  const offset board_offset = shakes && whole ? shake_offset() : offset{};
  for (s32 row = 0; row < PZ_ROWS; ++row) {
    for (s32 column = 0; column < PZ_COLUMNS; ++column) {
      pz_cell* cell = pz_at(board, row, column);
      // Cells with a running state belong to this function, and those with state 0 to
      // pzpfx_copy_puzzleblocks, so a piece is not shown by both.
      if (cell->type == PZ_EMPTY || cell->state == 0) continue;
      // The art number counts from 1, so 1 to 5 pick pictures 0 to 4. Any other value draws
      // nothing, but the cell still counts down and empties.
      const s32 k = static_cast<s32>(cell->clearing_art) - 1;
      auto* control =
          k >= 0 && k < 5 ? live<ani_texture_control>(puzzle_ctrl->clearing_textures[k]) : nullptr;
      auto* picture =
          k >= 0 && k < 5 ? live<rvpdata_screen_obj>(puzzle_ctrl->clearing_objects[k]) : nullptr;
      if (control && picture) {
        const offset o = shakes && !whole ? shake_offset() : board_offset;
        // The state counts down while the animation runs forward: at kClearingFrames it shows
        // frame 0, ten counts later frame 10. The clamp keeps the frame within 0 to 42.
        set_ani_texture_frame(control, std::clamp(kClearingFrames - cell->state, 0, 42));
        draw_picture(picture, cell_x(board, column) + o.dx - 16, cell_y(row) + o.dy - 16);
      }
      if (paused) continue;
      // This is game state, not just display: the cell becomes empty here, after its last picture.
      // That is why the list must run even on frames that are not drawn.
      if (--cell->state <= 0) {
        cell->state = 0;
        cell->type = PZ_EMPTY;
        cell->clearing_art = PZ_ART_NONE;
      }
    }
  }
}

void update_super_bar_verts(pz_board* board) {
  const f32 base = static_cast<f32>(kBarY + 3);
  const f32 x = board->player == 0 ? 268.0f : 350.0f;
  f32 top = base + board->super_bar;
  s32 row = 0;
  if (board->super_armed > 0) {
    // An armed bar shows at full height whatever super_bar holds.
    top = base + PZ_SUPER_BAR_FULL;
    if (!pz_display_paused()) {
      // The armed count moves on when the wait has reached zero, so a wait of 40 means 40 frames
      // of waiting and the step on the next one.
      if (board->super_flash > 0) {
        --board->super_flash;
      } else {
        const s32 count = --board->super_armed;
        if (count < kArmedLit) {
          board->super_flash = super_bar_flash_table[std::max(count, 0)];
          pz_board_sound(board, kWarningSound);
        } else {
          // Counts of 18 and more flicker with a wait of 6. Counts 17 and 16 each wait 420, which
          // makes one long lit stretch before the warning flashes start at 15.
          board->super_flash = count > kArmedLit + 1 ? 6 : 420;
        }
      }
    }
    // Odd counts take picture 1 and even ones picture 0. The exception at 16 joins 17, 16 and 15
    // into one unbroken lit stretch.
    row = board->super_armed == kArmedLit ? 1 : (board->super_armed & 1);
  }
  auto* picture = live<rvpdata_screen_obj>(puzzle_ctrl->interface_objects[row]);
  if (pfx2d_obj* sprite = picture ? picture->sprite.get() : nullptr) {
    // Corners 0 and 3 are the lower ones, 1 and 2 the upper.
    sprite->vertices[0].y = sprite->vertices[3].y = 0.0f;
    // Both players share these pictures, so the height has to be set right before each draw; the
    // other board's height would otherwise remain.
    sprite->vertices[1].y = sprite->vertices[2].y = top - base;
    sprite->geometry_flag = 1;
    draw_picture(picture, x, base);
  }
}

void render_UI(pz_board* board) {
  const s32 player = board->player & 1;
  const f32 frame_x = static_cast<f32>(PZ_FRAME_X[player]);
  const f32 frame_y = static_cast<f32>(PZ_FRAME_Y);
  if (board->result_flags & PZ_COUNT_SHOWN) {
    s32& phase = board->count_blink[0];
    s32& timer = board->count_blink[1];
    // The phase flips every ten unpaused frames. A timer of 0 does not restart itself, so the
    // blink stands still until a timer is set elsewhere.
    if (!pz_display_paused() && timer > 0 && --timer == 0) {
      phase ^= 1;
      timer = kCountBlink;
    }
    draw_picture(live<rvpdata_screen_obj>(puzzle_ctrl->piece_objects[3 + (phase & 1)]), frame_x + 4,
                 frame_y + 310);
    if (auto* text = live<rvpdata_string_obj>(board->count_text[phase & 1])) {
      // A text is drawn at its laid-out place: moved there with its anchor.
      const s32 dx = static_cast<s32>(frame_x) + 154 - text->x;
      // The same shift goes to the anchor and to the drawn place, which keeps the distance between
      // them. Once the text is in place both shifts are 0, so repeating this each frame is
      // harmless.
      const s32 dy = PZ_FRAME_Y + 311 - text->y;
      text->x += dx, text->draw_x += dx;
      text->y += dy, text->draw_y += dy;
      draw_text(text);
    }
  }
  draw_picture(live<rvpdata_screen_obj>(puzzle_ctrl->piece_objects[2]),
               static_cast<f32>(kBarX[player] + 7), static_cast<f32>(kBarY + 24));
  draw_picture(live<rvpdata_screen_obj>(puzzle_ctrl->piece_objects[1]), frame_x + 4, frame_y + 305);
}

// ---- The copies --------------------------------------------------------------------------------

f32 p_pzpfx_copy_data() { return copy_pieces(false); }
f32 p_pzpfx_copy_iceblock_data() { return copy_pieces(true); }

void pzpfx_copy_puzzleblocks(pz_board* board) {
  pz_ctrl* ctrl = puzzle_ctrl;
  pz_particle_writer* blocks = &ctrl->writers[PZ_BLOCKS];
  pz_particle_writer* ice = &ctrl->writers[PZ_ICE];
  const s32 speed = fall_speed(board);
  const bool marked = ice_mark();
  const bool shakes = shaking(board);
  const bool whole = shakes_whole(board);
  // One offset for the whole board keeps its pieces together; in the other case each piece draws
  // its own inside the loop.
  const offset board_offset = shakes && whole ? shake_offset() : offset{};
  const bool lost = board->result_flags & PZ_TOPPED_OUT;
  for (s32 row = 0; row < PZ_ROWS; ++row) {
    for (s32 column = 0; column < PZ_COLUMNS; ++column) {
      pz_cell* cell = pz_at(board, row, column);
      if (cell->type == PZ_EMPTY || cell->state != 0) continue;
      const offset o = shakes && !whole ? shake_offset() : board_offset;
      f32 x = cell_x(board, column) + static_cast<f32>(o.dx);
      f32 y = cell_y(row) + static_cast<f32>(o.dy);
      // The offset is used before it shrinks: at speed 10, an offset of 24 shows the piece at 24,
      // 14, 4 and then 0 pixels from its cell. The max keeps it from passing the cell.
      if (cell->fall_offset != 0 && !marked) {
        y += static_cast<f32>(cell->fall_offset);
        cell->fall_offset = std::max(cell->fall_offset - speed, 0);
      }
      if (lost) {
        if (ctrl->explosion_delay > 0) {
          // Before the explosion, every fourth count of the delay shows the lost board's pieces as
          // PZ_TYPE8, which makes them flash. The continue also bypasses the hidden and frozen
          // tests.
          if (ctrl->explosion_delay % 4 == 0) {
            write_piece(blocks, x, y, PZ_TYPE8);
            continue;
          }
        } else if (ctrl->explosion_time < static_cast<f32>(kExplosionFlight)) {
          // One speed pair per cell, laid out row by row. The place is worked out anew from the
          // cell and the elapsed time, so nothing is accumulated in the board.
          const f32* speeds = ctrl->explosion_speeds[row * PZ_COLUMNS + column];
          x += ctrl->explosion_time * speeds[0];
          y += ctrl->explosion_time * speeds[1];
        } else {
          // After the flight the pieces are still written, but far off the board.
          y = -1000.0f;
        }
      }
      if (cell->flags & PZ_CELL_HIDDEN) {
        // A hidden piece appears once the count reaches PZ_INVISIBLE_IDLE, and then blinks: four
        // counts shown while bit 0x04 is clear, four counts skipped while it is set.
        if (board->invisible_count < PZ_INVISIBLE_IDLE || (board->invisible_count & 0x04)) continue;
      }
      // Ice is written in addition to the piece, with the freeze count as its texture frame. In
      // the pass without ice a closed ice writer simply drops this.
      if ((cell->flags & PZ_CELL_FROZEN) && board->freeze_count > 0)
        pz_particle_write(ice, x, y, static_cast<f32>(board->freeze_count));
      write_piece(blocks, x, y, cell->type);
    }
  }
}

void pzpfx_copy_playpieces(pz_board* board) {
  pz_ctrl* ctrl = puzzle_ctrl;
  pz_particle_writer* blocks = &ctrl->writers[PZ_BLOCKS];
  const s32 player = board->player & 1;
  const bool falls = !(board->result_flags & PZ_TOPPED_OUT) && board->falling;
  for (s32 k = 0; k < 2; ++k) {
    // The next pair is written even when no pair is falling or the board is lost.
    write_piece(blocks, static_cast<f32>(kWindowX[player] + 4),
                static_cast<f32>(kWindowY + 3 + PZ_CELL_PIXELS * k),
                board->next_pair->piece[k].type);
    if (!falls) continue;
    // The layout gives the second piece's cell as seen from the pivot. Multiplying by k leaves
    // piece 0 on the pivot itself.
    const pz_offset step = puzzle_piece_layout[board->orientation & 3];
    // The part of a cell between two rows: with an interval of 20 and a count of 5 the pair stands
    // a quarter cell along. An interval of 0 would divide by zero, so it gives no glide.
    const f32 glide = board->fall_interval > 0
                          ? static_cast<f32>(PZ_CELL_PIXELS * board->fall_count) /
                                static_cast<f32>(board->fall_interval)
                          : 0.0f;
    f32 x = cell_x(board, board->pivot_column) + static_cast<f32>(PZ_CELL_PIXELS * k * step.column);
    f32 y = cell_y(board->pivot_row) + glide + static_cast<f32>(PZ_CELL_PIXELS * k * step.row);
    if (k == 1 && board->turn_angle != 0.0f) {
      const f32 ux = puzzle_2d_smooth[board->orientation & 3][0];
      const f32 uz = puzzle_2d_smooth[board->orientation & 3][1];
      // A reference, so the step below is stored in the board and the turn carries on in the next
      // copy.
      f32& a = board->turn_angle;
      // The angle closes on zero from either side without crossing it. It holds still in the
      // marked pass and while the super timer runs.
      if (!ice_mark() && ctrl->super_timer == 0)
        a = a > 0.0f ? std::max(a - kTurnStep, 0.0f) : std::min(a + kTurnStep, 0.0f);
      if (a != 0.0f) {
        const f32 turned_x = ux * std::cos(a) + uz * std::sin(a);
        const f32 turned_z = uz * std::cos(a) - ux * std::sin(a);
        // Shifts the piece by the gap between its resting direction and that direction turned by
        // the angle. For direction (0, -1) and a quarter turn the shift is one cell in x and minus
        // one in y, shrinking to nothing as the angle reaches 0.
        x += PZ_CELL_PIXELS * (ux - turned_x);
        y += PZ_CELL_PIXELS * (uz - turned_z);
      }
    }
    write_piece(blocks, x, y, board->current_pair->piece[k].type);
  }
}

// ---- Messages ----------------------------------------------------------------------------------

f32 p_puzzle_fighter_chain_msg() {
  auto* message = reinterpret_cast<pz_msg_record*>(apdata);
  if (!message) return -1.0f;
  auto* text = live<rvpdata_string_obj>(message->text);
  rvpdata_screen_obj* pictures[2] = {live<rvpdata_screen_obj>(message->pictures[0]),
                                     live<rvpdata_screen_obj>(message->pictures[1])};
  // The first picture alone does not keep a message going; it needs the second picture or the
  // text.
  if ((!pictures[1] && !text) || message->life == 0 || !puzzle_ctrl) {
    item_destroy(&message->text);
    item_destroy(&message->pictures[0]);
    item_destroy(&message->pictures[1]);
    // The owner's handle is cleared so that it does not go on naming a message that has ended.
    if (message->owner) item_clear(&message->owner->count_message);
    return -1.0f;
  }
  // The test uses the life before this step. Until it falls below fade_start, the message just
  // drifts at a steady pace.
  if (message->life-- < message->fade_start) {
    // An axis with a step of 0 stays still; the change applies only to an axis already moving.
    if (message->x_step != 0) message->x_step += message->step_change;
    if (message->y_step != 0) message->y_step += message->step_change;
    // While the hold lasts, the life taken above is given back and the alpha stays. With
    // fade_start 30 and hold 10, life stays at 29 for ten steps, then the fade begins.
    if (message->hold-- > 0)
      ++message->life;
    else
      message->alpha = static_cast<u8>(std::max(message->alpha - message->fade_step, 0));
  }
  for (rvpdata_screen_obj* picture : pictures) {
    if (!picture) continue;
    picture->x += message->x_step;
    picture->y += message->y_step;
    pfx_2d_obj_set_alpha(picture, message->alpha);
  }
  if (text) {
    text->x += message->x_step;
    text->y += message->y_step;
    // The drawn place is kept apart from the anchor, so both must move or the text would stay
    // where it was laid out.
    text->draw_x += message->x_step;
    text->draw_y += message->y_step;
    // Text takes its alpha from 0 to 1, pictures take the byte: 51 becomes 0.2.
    set_string_obj_alpha(text, static_cast<f32>(message->alpha) / 255.0f);
  }
  return 1.0f;
}
