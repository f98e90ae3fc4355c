// manager.cpp -- the board game's manager: its start for a new game or after a capture fight, the
// per-side input, team and computer monitors and the board monitor, the turn timer with its
// countdown, lost turn and forfeit, and the lost turn's process.

#include <algorithm>
#include <cmath>

#include "audio/game/game_sound.h"
#include "boardgame/boardgame.h"
#include "boardgame/effects_local.h"
#include "fight/camera/camera.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

constexpr s32 SCREEN_WIDTH = 640;  // the 2D layer
constexpr s32 BANNER_WIDTH = 128;
constexpr s32 BANNER_STEP = 10;
constexpr s32 BANNER_PICTURE = 4;  // of the side's HUD pictures

// The class portrait makes way for the cursor.
constexpr f32 PORTRAIT_CLEAR_RIGHT = 6.0f, PORTRAIT_CLEAR_UP = -2.4f;
// Alpha drops by 10 only while above 50, so from 255 it passes 55 and rests at 45 after 21 passes;
// it climbs back by 5, capped at 255.
constexpr s32 PORTRAIT_FADE_OUT = 10, PORTRAIT_FADE_IN = 5, PORTRAIT_FADED = 50;

// The square cursor's effects.
constexpr f32 GROW_RATE = 0.02f, GROW_LIMIT = 2.5f, GROW_DECAY = 0.98f;
// The cursor grows by 6 percent a pass until it is above 1.5, which takes 7 passes from 1, then
// shrinks by 4 percent until below 1, another 10.
constexpr f32 POP_GROW = 1.06f, POP_TOP = 1.5f, POP_SHRINK = 0.96f;
// The phase is kept in the flags byte next to the other effect bits, so it has to be shifted out
// and written back under its mask.
constexpr u8 POP_PHASE_SHIFT = 3;

// The countdown at the last 10, 8, 6, 4 and 2 seconds of a 60 Hz turn.
constexpr u32 COUNTDOWN_AT[5] = {600, 480, 360, 240, 120};
constexpr char COUNTDOWN_MSG[5][16] = {"FIVE_MSG", "FOUR_MSG", "THREE_MSG", "TWO_MSG", "ONE_MSG"};
// One past the countdown's indexes 0 to 4, so a single comparison tells a countdown message from
// the lost turn.
constexpr s32 MSG_TURN_LOST = 5;
constexpr s32 MESSAGE_HOLD = 45, TURN_LOST_HOLD = 65;
constexpr s32 SND_COUNTDOWN = 890, SND_TURN_LOST = 891, SND_TURN_LOST_LATE = 51, SND_FORFEIT = 53;
constexpr s32 TURN_LOST_LATE_TICKS = 30;

// The header must stay first: the process data is handed over as an rvhdr pointer and cast to this
// type.
struct turn_expired_pdata {
  rvhdr hdr;
  u32 side;
};

// Null without a board or for a side out of range, which covers the trap placement's side 2.
rv_chess_team* team_of(u32 side) {
  return rv_chess_pdata && side < u32(RVC_SIDES) ? rv_chess_pdata->teams[side] : nullptr;
}

// A process of the monitors' kind with zeroed data of `size` bytes; null data when none was asked.
template <typename T>
T* start_monitor(rvproc_entry* entry, rvproc** process) {
  rvhdr* data = nullptr;
  *process = _create_rvproc_generic_bigstack(RVC_MONITOR_PID, RVC_MONITOR_PRIORITY, entry,
                                             sizeof(T), &data);
  // Clearing the process pointer matters: users of input_monitor test it before they transfer the
  // process.
  if (!*process || !data) {
    OSReport("duelforge: a board-game monitor could not be made\n");
    *process = nullptr;
    return nullptr;
  }
  zero_pdata_payload(sizeof(T), data);
  return reinterpret_cast<T*>(data);
}

// The marker is held through a handle; one that no longer resolves gives null, and the cursor
// effects then do nothing.
rvobj* marker_object(const rv_chess_cursor& cursor) {
  rvhdr* h = item_check(&cursor.marker);
  return h ? as_rvobj(h) : nullptr;
}

// Whether the cursor stands where the piece's class portrait is drawn: right of 6 for a piece of
// side 0, left of -6 for side 1, and low on the screen.
}  // namespace

bool rv_chess_cursor_behind_panel(const rvobj* cursor, u32 piece_side) {
  const rvobj* camera = camera_object();
  if (!cursor || !camera || !camera->matrix) return false;
  const RVMATRIX& m = *camera->matrix;
  const RVVECTOR d = {cursor->pos.x - camera->pos.x, cursor->pos.y - camera->pos.y,
                      cursor->pos.z - camera->pos.z};
  // Projects the offset from the camera on its right and up axes, so the test follows the view and
  // not the board. With right 7 and up -3 the cursor is behind side 0's portrait but not side 1's,
  // which needs right below -6; up of exactly -2.4 is already clear.
  const f32 right = d.x * m.right.x + d.y * m.right.y + d.z * m.right.z;
  const f32 up = d.x * m.up.x + d.y * m.up.y + d.z * m.up.z;
  if (up >= PORTRAIT_CLEAR_UP) return false;
  return piece_side == 1 ? right < -PORTRAIT_CLEAR_RIGHT : right > PORTRAIT_CLEAR_RIGHT;
}

namespace {

// The caller makes sure panel_shown is not null. The portrait is that of the shown piece's side,
// while in free selection the cursor is that of the monitor's side.
void fade_portrait(const rv_chess_team_monitor_pdata* record) {
  const rv_chess_piece* piece = record->panel_shown;
  rv_chess_team* own = team_of(piece->side);
  if (!own || piece->piece_class >= u32(RVC_CLASSES)) return;
  rvhdr* h = item_check(&own->class_portraits[piece->piece_class]);
  auto* portrait = reinterpret_cast<rvpdata_screen_obj*>(h);
  if (!portrait || !portrait->sprite) return;
  const u32 mode = rv_chess_pdata->manager.game_mode;
  const rv_chess_cursor* cursor = nullptr;
  if (mode == RVC_MODE_FREE)
    cursor = &rv_chess_pdata->side_cursors[record->side & 1];
  else if (mode == RVC_MODE_PICKED)
    cursor = &rv_chess_pdata->square_cursor;
  // In other modes no cursor counts, and the portrait keeps the alpha it has.
  if (!cursor) return;
  // The first vertex's alpha doubles as the fade's state, so no separate counter is kept.
  s32 alpha = portrait->sprite->vertices[0].a;
  if (rv_chess_cursor_behind_panel(marker_object(*cursor), piece->side)) {
    if (alpha > PORTRAIT_FADED) alpha -= PORTRAIT_FADE_OUT;
  } else {
    alpha = std::min(alpha + PORTRAIT_FADE_IN, 255);
  }
  pfx_2d_obj_set_alpha(portrait, u8(alpha));
}

// Moves the banner 10 pixels a pass, in from its side's screen edge or back out, until it arrives
// and clears the sliding bit.
void slide_banner(rv_chess_team_monitor_pdata* record, rv_chess_team* team) {
  if (!(record->banner_flags & RVC_BANNER_SLIDING)) return;
  auto* banner =
      reinterpret_cast<rvpdata_screen_obj*>(item_check(&team->hud_pictures[BANNER_PICTURE]));
  if (!banner) return;
  unhide_screen_obj(banner);
  const bool side_0 = record->side == 0;
  if (!(record->banner_flags & RVC_BANNER_OUT)) {
    // Side 0 rests at x 0 and side 1 at 640 - 128 = 512. The clamp below makes the banner land
    // exactly there, which the equality test relies on: from -128 the thirteenth step would reach
    // 2 and is held at 0.
    const s32 rest = side_0 ? 0 : SCREEN_WIDTH - BANNER_WIDTH;
    banner->x =
        side_0 ? std::min(banner->x + BANNER_STEP, rest) : std::max(banner->x - BANNER_STEP, rest);
    if (banner->x == rest) record->banner_flags &= u8(~RVC_BANNER_SLIDING);
  } else {
    banner->x += side_0 ? -BANNER_STEP : BANNER_STEP;
    // Hidden only once fully off the screen: side 0 leaves at -130, side 1 at 642.
    if (side_0 ? banner->x < -BANNER_WIDTH : banner->x > SCREEN_WIDTH) {
      hide_screen_obj(banner);
      record->banner_flags &= u8(~RVC_BANNER_SLIDING);
    }
  }
}

void scale_xz(rvobj* obj, f32 factor) {
  obj->scale.x *= factor;
  obj->scale.z *= factor;
}

void set_unit_scale(rvobj* obj) {
  const RVVECTOR one = {1.0f, 1.0f, 1.0f};
  obj_set_scale(obj, &one);
}

// Swells the square cursor while its flag is set. It shares effect_factor with pop_cursor, so the
// factor also tells whether an effect has begun.
void grow_cursor(rv_chess_team_monitor_pdata* record, rvobj* cursor) {
  if (!(record->flags & RVC_TM_GROW) || !cursor) return;
  // Without the scale bit, a factor of 0 means the effect has yet to start, and a factor above 0
  // that the scaling was taken away meanwhile, which ends it.
  if (!(cursor->motion & RVOBJ_SCALE)) {
    if (record->effect_factor > 0.0f) {
      record->flags &= u8(~RVC_TM_GROW);
      return;
    }
    set_unit_scale(cursor);
    record->effect_factor = 1.0f + GROW_RATE * rv_game_speed();
  }
  // Past 2.5 the part of the factor above 1 loses 2 percent a pass, 1.02 becoming 1.0196, so the
  // growth eases off instead of stopping at once.
  if (cursor->scale.x > GROW_LIMIT)
    record->effect_factor = 1.0f + GROW_DECAY * (record->effect_factor - 1.0f);
  scale_xz(cursor, record->effect_factor);
}

// Three phases, one step a pass: 0 sets the start, 1 grows the cursor past the top, 2 shrinks it
// back to its normal size. The caller that sets the flag must clear the phase bits.
void pop_cursor(rv_chess_team_monitor_pdata* record, rvobj* cursor) {
  if (!(record->flags & RVC_TM_POP) || !cursor) return;
  const u8 phase = u8((record->flags & RVC_TM_POP_PHASE) >> POP_PHASE_SHIFT);
  auto set_phase = [&](u8 p) {
    record->flags = u8((record->flags & ~RVC_TM_POP_PHASE) | (p << POP_PHASE_SHIFT));
  };
  if (phase == 0) {
    set_unit_scale(cursor);
    record->effect_factor = POP_GROW;
    set_phase(1);
  } else if (phase == 1) {
    scale_xz(cursor, record->effect_factor);
    if (cursor->scale.x > POP_TOP) {
      record->effect_factor = POP_SHRINK;
      set_phase(2);
    }
  } else {
    scale_xz(cursor, record->effect_factor);
    if (cursor->scale.x < 1.0f) {
      // The last step falls slightly below 1, so the exact size is restored. Clearing the scale
      // bit and the factor puts the record back to the state from which grow_cursor can start.
      set_unit_scale(cursor);
      cursor->motion &= u8(~RVOBJ_SCALE);
      record->effect_factor = 0.0f;
      set_phase(0);
      record->flags &= u8(~RVC_TM_POP);
      if (record->flags & RVC_TM_POP_HIDE) hide_obj(cursor);
    }
  }
}

// Only pieces flagged as team animated advance here, but each living piece has its attachments
// updated. Empty slots are skipped and the count is capped at the slots of the array.
void animate_pieces(rv_chess_team* team) {
  for (u32 i = 0; i < team->live_count && i < u32(RVC_PIECE_SLOTS); ++i) {
    rv_chess_piece* piece = team->pieces[i];
    if (!piece) continue;
    if ((piece->flags & RVC_PIECE_TEAM_ANIMATED) && piece->anim_data) {
      advance_anim(piece->anim_data);
      pose_anim(piece->anim_data, 1);
    }
    rv_chess_update_attachments(piece);
  }
}

// A computer side that stays idle too long is nudged: its pick is cancelled and it thinks again.
void watch_computer(u32 side, rv_chess_team* team) {
  rv_chess_manager_info& m = rv_chess_pdata->manager;
  rv_chess_drone_monitor_pdata* drone = team->drone_monitor_data;
  if (m.side_to_move != side || !drone || !(drone->flags & RVC_DRONE_COMPUTER)) return;
  // A watchdog of 0 is off. It fires on the one pass that takes it from 1 to 0; if the mode does
  // not let the side act just then, it stays at 0 until set again.
  if (team->watchdog == 0 || --team->watchdog != 0) return;
  const bool acts = m.game_mode == RVC_MODE_FREE || m.game_mode == RVC_MODE_PICKED ||
                    (m.game_mode == RVC_MODE_SPELLS && team->ai_step == 0);
  if (!acts) return;
  team->watchdog = RVC_WATCHDOG_TICKS;
  team->ai_step = 0;
  // During trap placement only the step is reset, and p_drone_monitor then thinks anew; no pick
  // needs cancelling.
  if (drone->flags & RVC_DRONE_TRAP) return;
  drone->flags |= RVC_DRONE_ACT_NOW;
  // x_chess_4 drops a pick or leaves the spell menu and does nothing in free selection, so it
  // suits all the modes let through above.
  if (team->input_monitor) xfer_proc(team->input_monitor, x_chess_4);
}

}  // namespace

// Converts ticks at normal speed to ticks at the current one, cutting off the fraction: with an
// inverse speed of 0.5, 600 becomes 300. A product of 0 or less gives 0, as a negative float must
// not be converted to unsigned.
u32 rv_chess_scaled_ticks(u32 ticks) {
  const f32 product = f32(ticks) * inverse_game_speed;
  return product > 0.0f ? u32(product) : 0u;
}

// True when the side's last piece has no target of kind RVC_TARGET_LINE_END. A missing piece or
// move map also counts as a forfeit, while a side with two or more pieces, or none, does not.
bool rv_chess_about_to_forfeit(u32 side) {
  const rv_chess_team* team = team_of(side);
  if (!team || team->live_count != 1) return false;
  const rv_chess_piece* piece = team->pieces[0];
  if (!piece || !piece->move_map) return true;
  const rv_chess_move_map* map = piece->move_map;
  for (u32 i = 0; i < map->target_count && i < u32(RVC_MOVE_TARGETS); ++i)
    if (map->targets[i].kind == RVC_TARGET_LINE_END) return false;
  return true;
}

// Starts the monitors, then sets the turn's state, either fresh or from the save data. The teams
// and the board must exist already, and for a restore the pieces must stand on their cells, since
// the picks are looked up there.
void rv_chess_game_manager_init(s32 restoring) {
  rv_chess_pdata_t* d = rv_chess_pdata;
  if (!d) return;
  rv_chess_manager_info& m = d->manager;
  if (!restoring) {
    m.side_to_move = 0;
    m.game_mode = RVC_MODE_FREE;
    m.active_piece = nullptr;
    m.turn_counter = 1;
    m.last_picked[0] = m.last_picked[1] = nullptr;
  }
  // Set for a new game as well, over the free mode above. The input, computer and board monitors
  // and the turn timer all idle in this mode, so the processes started below do not act on a
  // half-built state. This function does not leave it again.
  m.game_mode = RVC_MODE_LOADING;

  for (s32 side = 0; side < RVC_SIDES; ++side) {
    rv_chess_team* team = d->teams[side];
    if (auto* in = start_monitor<rv_chess_input_monitor_pdata>(p_monitor_chess_input,
                                                               &team->input_monitor)) {
      in->side = side;
      in->repeat_countdown = 0;
      team->input_monitor_data = in;
    }
    if (auto* tm =
            start_monitor<rv_chess_team_monitor_pdata>(p_team_monitor, &team->team_monitor)) {
      tm->panel_shown = tm->panel_to_show = nullptr;
      tm->flags = 0;
      tm->side = u32(side);
      team->team_monitor_data = tm;
    }
    if (auto* dm =
            start_monitor<rv_chess_drone_monitor_pdata>(p_drone_monitor, &team->drone_monitor)) {
      dm->flags = 0;
      dm->side = u32(side);
      // Both sides get a computer monitor; without this flag it returns at once, so a human side's
      // stays idle.
      if (g_chess_definition_info.sides[side].computer) dm->flags |= RVC_DRONE_COMPUTER;
      team->drone_monitor_data = dm;
    }
  }
  d->board->monitor = _create_rvproc_generic_bigstack(RVC_MONITOR_PID, RVC_MONITOR_PRIORITY,
                                                      p_board_monitor, 0, nullptr);
  rv_chess_reset_cursors();

  if (restoring) {
    const rv_chess_save_data& s = board_game_save_data;
    m.side_to_move = s.side_to_move & 1;
    for (s32 side = 0; side < RVC_SIDES; ++side) {
      // The saved array holds both x values first and then both y values: side 1 reads entries 1
      // and 3. A position off the board means no last pick.
      const s32 x = s.last_picked[side], y = s.last_picked[2 + side];
      m.last_picked[side] = rvc_on_board(x, y) ? rvc_cell(d->board, x, y)->piece : nullptr;
    }
    m.turn_counter = s.turn_counter;
  }

  // A lost-turn process left from before must go before the timer is set again, or it could end
  // the new turn.
  destroy_rvprocs_pid(RVC_TURN_EXPIRED_PID);
  m.turn_ticks_left = rv_chess_scaled_ticks(RVC_TURN_TICKS);
  m.turn_expiry_state = RVC_TURN_RUNNING;
  for (rv_chess_team* team : d->teams)
    for (u32 i = 0; i < team->live_count && i < u32(RVC_PIECE_SLOTS); ++i)
      rv_chess_calc_all_moves_cb(team->pieces[i]);
  rv_chess_load_team_fx();
  for (s32 side = 0; side < RVC_SIDES; ++side)
    g_game_info.players[side].control_state =
        g_chess_definition_info.sides[side].computer ? PLYR_CONTROL_COMPUTER : PLYR_CONTROL_HUMAN;
}

// Runs for both sides on each tick: panel, banner, cursor effects and pieces first, then the
// computer's watchdog and the turn timer.
f32 p_team_monitor() {
  auto* record = reinterpret_cast<rv_chess_team_monitor_pdata*>(apdata);
  if (!rv_chess_pdata || !record) return 1.0f;
  const u32 side = record->side;
  rv_chess_team* team = team_of(side);
  if (!team) return 1.0f;

  if (record->panel_shown != record->panel_to_show) {
    if (record->flags & RVC_TM_PANEL_MOVING)
      rv_chess_bottom_hud_transition_update(record);
    else
      rv_chess_bottom_hud_snap_update(record, 0);
  } else if (record->panel_shown && !(record->flags & RVC_TM_PANEL_MOVING)) {
    fade_portrait(record);
  }
  slide_banner(record, team);
  if (record->flags & RVC_TM_TRACKER) rv_chess_cursor_tracker_update(record);
  // Both sides' monitors handle the same cursor, but each acts only on the flags of its own
  // record.
  rvobj* square = marker_object(rv_chess_pdata->square_cursor);
  grow_cursor(record, square);
  pop_cursor(record, square);
  animate_pieces(team);
  watch_computer(side, team);

  const rv_chess_manager_info& m = rv_chess_pdata->manager;
  // Limited to the side to move, as two monitors run and the timer must drop only once a tick. In
  // other modes, such as a moving piece or a turn's end, it stands still.
  if (m.side_to_move == side && (m.game_mode == RVC_MODE_FREE || m.game_mode == RVC_MODE_PICKED ||
                                 m.game_mode == RVC_MODE_SPELLS))
    rv_chess_handle_turn_timeout_scenerios(side);
  return 1.0f;
}

// Chooses one piece of work a tick for a computer side: a requested decision comes first, then
// trap placement, then the rest of an action already begun. With no request and ai_step at 0 it
// does nothing.
f32 p_drone_monitor() {
  auto* record = reinterpret_cast<rv_chess_drone_monitor_pdata*>(apdata);
  if (!rv_chess_pdata || !record || !(record->flags & RVC_DRONE_COMPUTER)) return 1.0f;
  if (ck_eat_online_switches()) return 1.0f;
  const u32 mode = rv_chess_pdata->manager.game_mode;
  if (mode != RVC_MODE_FREE && mode != RVC_MODE_PICKED && mode != RVC_MODE_SPELLS &&
      mode != RVC_MODE_TRAPS)
    return 1.0f;
  rv_chess_team* team = team_of(record->side);
  if (!team) return 1.0f;
  // Outside the trap placement only the side to move plays. A decision that spans ticks can
  // outlast its turn (the turn timer ends it meanwhile); what it left is dropped, so the side
  // neither drives its cursor nor thinks again, with trials on the live board, in the other
  // side's turn.
  if (mode != RVC_MODE_TRAPS && rv_chess_pdata->manager.side_to_move != record->side) {
    record->flags &= u8(~RVC_DRONE_ACT_NOW);
    team->ai_step = 0;
    return 1.0f;
  }
  if (record->flags & RVC_DRONE_ACT_NOW) {
    // A false result means the decision is not finished: the request stays set and the thinking
    // goes on in the next tick.
    if (SERVICE(boardgame_services, drone_think)(team)) {
      team->stall_counter = RVC_STALL_TICKS;
      record->flags &= u8(~RVC_DRONE_ACT_NOW);
    }
  } else if (record->flags & RVC_DRONE_TRAP) {
    // Step 0 means no trap action is under way, so a new one is chosen; any other step carries the
    // current one on.
    if (team->ai_step == 0) {
      SERVICE(boardgame_services, drone_think_in_trap_placement)(team);
      team->stall_counter = RVC_STALL_TICKS;
    } else {
      SERVICE(boardgame_services, drone_complete_action)(team);
    }
  } else if (team->ai_step != 0) {
    SERVICE(boardgame_services, drone_complete_action)(team);
  }
  return 1.0f;
}

// The cells are walked only while a turn is ending; in other modes this just waits.
f32 p_board_monitor() {
  if (rv_chess_pdata && rv_chess_pdata->manager.game_mode == RVC_MODE_TURN_ENDING)
    for (s32 x = 0; x < RVC_BOARD_SIZE; ++x)
      for (s32 y = 0; y < RVC_BOARD_SIZE; ++y) rv_chess_cell_monitor(x, y);
  return 1.0f;
}

// Counts one tick off the turn and returns 1 only on the tick that loses it.
s32 rv_chess_handle_turn_timeout_scenerios(u32 side) {
  if (!rv_chess_pdata) return 0;
  rv_chess_manager_info& m = rv_chess_pdata->manager;
  // 0 means the timer has run out or is off. Returning here keeps the lost turn from being
  // announced again on each later tick.
  if (m.turn_ticks_left == 0) return 0;
  const u32 left = --m.turn_ticks_left;
  if (left == 0) {
    const rv_chess_spell_record* spell = m.spell_record;
    if (m.game_mode == RVC_MODE_SPELLS && spell && spell->state >= RVC_SPELL_CASTING_FIRST &&
        spell->state <= RVC_SPELL_CASTING_LAST) {
      // With 1 left the next tick reaches 0 again, so the question is asked each tick until the
      // casting is over.
      m.turn_ticks_left = 1;  // a spell being cast keeps the turn
      return 0;
    }
    rv_chess_timeout_msg(MSG_TURN_LOST, side);
    return 1;
  }
  // The marks are scaled like the turn's length and compared for equality, so each fires on a
  // single tick: at an inverse speed of 1, 600 ticks left shows message 0.
  if (left < RVC_COUNTDOWN_BELOW)
    for (s32 i = 0; i < 5; ++i)
      if (left == rv_chess_scaled_ticks(COUNTDOWN_AT[i])) {
        rv_chess_timeout_msg(i, side);
        break;
      }
  return 0;
}

void rv_chess_timeout_msg(s32 message, u32 side) {
  if (!rv_chess_pdata || message < 0 || message > MSG_TURN_LOST) return;
  // The trap placement's timer runs for both sides at once (side 2): it only counts down.
  const bool a_side = side < u32(RVC_SIDES);
  const bool forfeit = a_side && rv_chess_about_to_forfeit(side);
  if (message < MSG_TURN_LOST) {
    // A side about to forfeit is warned along with each countdown number, not only at the end.
    if (forfeit) rv_chess_show_scaling_message("FORFEIT_MSG", MESSAGE_HOLD);
    rv_chess_show_scaling_message(COUNTDOWN_MSG[message], MESSAGE_HOLD);
    snd_req(SND_COUNTDOWN);
    return;
  }
  if (!a_side) return;
  if (forfeit) {
    // A forfeit is only found for a side that has a team, so the team needs no test here.
    if (rv_chess_team_monitor_pdata* tm = team_of(side)->team_monitor_data)
      tm->banner_flags |= RVC_BANNER_FORFEIT;
    snd_req(SND_FORFEIT);
  } else {
    rv_chess_show_scaling_message("TURN_LOST_MSG", TURN_LOST_HOLD);
    snd_req(SND_TURN_LOST);
    snd_req_delay(SND_TURN_LOST_LATE, TURN_LOST_LATE_TICKS);
  }
  rvhdr* data = nullptr;
  // The turn is not ended here, because a pick or an open spell menu has to be closed first; a
  // process of its own waits for that.
  _create_rvproc_generic_bigstack(RVC_TURN_EXPIRED_PID, RVC_MONITOR_PRIORITY,
                                  p_rv_chess_turn_expired, sizeof(turn_expired_pdata), &data);
  if (data) {
    zero_pdata_payload(sizeof(turn_expired_pdata), data);
    reinterpret_cast<turn_expired_pdata*>(data)->side = side;
  }
  // From now on direction moves and the buttons that test the expiry do nothing.
  rv_chess_pdata->manager.turn_expiry_state = RVC_TURN_EXPIRED;
}

// Ends a lost turn in up to two stages. In free selection it ends at once; with a piece picked or
// the spell menu open it sends a cancel, then waits until the mode is free. In any other mode it
// looks again on the next tick.
f32 p_rv_chess_turn_expired() {
  auto* record = reinterpret_cast<turn_expired_pdata*>(apdata);
  if (!rv_chess_pdata || !record) return -1.0f;
  rv_chess_manager_info& m = rv_chess_pdata->manager;
  const u32 mode = m.game_mode;
  if (m.turn_expiry_state == RVC_TURN_EXPIRED) {
    if (mode == RVC_MODE_FREE) {
      rv_chess_end_of_turn();
      return -1.0f;
    }
    if (mode == RVC_MODE_PICKED || mode == RVC_MODE_SPELLS) {
      if (rv_chess_team* team = team_of(record->side); team && team->input_monitor)
        xfer_proc(team->input_monitor, x_chess_4);
      // Marks the cancel as sent so that it goes out only once; repeating it each tick would keep
      // restarting the move in the input monitor.
      m.turn_expiry_state = RVC_TURN_CANCEL_SENT;
    }
    return 1.0f;
  }
  if (m.turn_expiry_state == RVC_TURN_CANCEL_SENT && mode == RVC_MODE_FREE) {
    rv_chess_end_of_turn();
    return -1.0f;
  }
  return 1.0f;
}
