// fight.cpp -- capture fights: a move onto an enemy piece becomes a one-round fight of the fight
// runtime. The request on the board (the approach camera or a short pause), the fade of the
// board, the chores that save the game into board_game_save_data and tear the board down before
// the jump, the hooks the fight calls while it runs (skill, breakers, the leader's loss, the round
// end and the finisher), the way back and the result applied to the board.

#include <algorithm>
#include <cmath>

#include "audio/game/game_sound.h"
#include "boardgame/boardgame.h"
#include "boardgame/effects_local.h"
#include "combat/buttons/buttons.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/loading/loading.h"
#include "fight/loop/main_loop.h"
#include "fight/round/round.h"
#include "frontend/client/client.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/os.h"
#include "renderkit/rwdraw.h"
#include "saves/card/memcard.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

// {low, high} fight-AI levels by the board game's difficulty and the fighter's piece class.
const u8 the_drone_master_handicap_levels[5][RVC_CLASSES][2] = {
    {{0, 0}, {0, 0}, {2, 3}, {0, 1}, {0, 1}, {2, 3}},
    {{0, 3}, {0, 2}, {2, 4}, {0, 1}, {0, 1}, {4, 5}},
    {{2, 3}, {0, 3}, {4, 5}, {2, 4}, {2, 4}, {6, 7}},
    {{6, 8}, {4, 6}, {2, 3}, {4, 5}, {4, 5}, {7, 8}},
    {{8, 8}, {7, 8}, {6, 8}, {6, 7}, {6, 7}, {7, 8}},
};

namespace {

constexpr s32 SHAPE_SHIFTER = 1;
// Must agree with the GE_ numbers in events.cpp, where 3 takes loser and winner, and 5 and 8 take
// attacker and defender.
constexpr u32 EVENT_FIGHT_RESULT = 3, EVENT_FIGHT = 5, EVENT_FIGHT_NOW = 8;
constexpr s32 ROW_BEFORE_FIGHT = 1;  // word of the arena's board row run before a fight
constexpr s32 SND_FIGHT_REQUEST = 950;
constexpr f32 IMMEDIATE_PAUSE = 120.0f;
constexpr f32 BUSY_WAIT_TICKS = 600.0f;
constexpr f32 SHIFTER_PAUSE = 80.0f;
constexpr f32 FIGHT_MESSAGE_TICKS = 20.0f;
// 288 times 1024 bytes.
constexpr u32 FIGHT_ARENA_SIZE = 294912;
constexpr s32 ANIMATION_PID = 0x5002;
constexpr f32 FADE_DELAY = 20.0f;
constexpr f32 FADE_STEP = 8.0f;
constexpr s32 APPROACH_TICKS = 100, APPROACH_SETTLE = 30;
// The rate closes 15 percent of the remaining gap per tick. The close limit is compared with a
// squared distance, so it stands for about 0.055 units.
constexpr f32 APPROACH_RATE = 0.15f, APPROACH_CLOSE = 0.003f;
constexpr f32 LEAST_LIFE = 0.03f;
constexpr u32 TALLY_CAP = 999999;
constexpr s32 SAVE_AFTER_FIGHTS = 8;

// The round end's picture and texts.
constexpr sec_slot_handle INGAME_ART_SLOT = 0xE003E;
constexpr s32 RESULT_ID = 0xC01C, PICTURE_LAYER = 0x52, TEXT_LAYER = 0x4E, TEXT_FONT = 3;
// The bank sits above bit 16 and the string's number is combined into the low bits.
constexpr u32 STRINGS_BANK = 3u << 16;  // the board's string bank, in script slot 2
constexpr u32 STRING_P1_WINS = 0, STRING_P2_WINS = 1;
constexpr u32 STRING_LEADER_LOST = 73, STRING_PIECE_LOST = 74;
constexpr s32 FIGHT_STRING_ID = 0x2023;
constexpr s32 AWARD_Y_WITH_FIGHTER = 88, AWARD_Y = 63;

// Tallies of a profile: wins and losses against the computer, then against a human.
constexpr s32 TALLY_WIN_COMPUTER = 0, TALLY_WIN_HUMAN = 2;

// Fight word: from the top, side 0's leader bit, skill (4 bits) and class (4 bits), then side 1's.
constexpr s32 FW_LEADER[RVC_SIDES] = {31, 22};
// With these shifts side 0 fills bits 31 to 23 and side 1 bits 22 to 14. A skill of 5 for side 0
// is stored as 5 << 27.
constexpr s32 FW_SKILL[RVC_SIDES] = {27, 18};
constexpr s32 FW_CLASS[RVC_SIDES] = {23, 14};

// Board flags of the snapshot.
constexpr u8 BF_ATTACKER_SIDE_0 = 0x80;
constexpr u8 BF_DEFENDER_ON_POWER[RVC_SIDES] = {0x04, 0x02};
// Two-bit fields at bits 5 and 3, holding the number of power cells less one; they do not overlap
// the three single flags above.
constexpr u8 POWER_SHIFT[RVC_SIDES] = {5, 3};

// Data of the fade process. The header has to stay first, because the block is created and passed
// around as an rvhdr and then cast to this type.
struct fight_fade_pdata {
  rvhdr hdr;
  rv_chess_piece* defender;
  rv_chess_piece* attacker;
  u32 delay;
  s32 step;
};

bool leader_lost_now = false;  // noted at the round end for the finisher hook

u32 field(u32 word, s32 shift, u32 mask) { return (word >> shift) & mask; }

// Reads the manager without a check, so the board must still exist; the callbacks below test
// rv_chess_pdata first.
bool is_fighter(const rv_chess_piece* piece) {
  const rv_chess_manager_info& m = rv_chess_pdata->manager;
  return piece == m.attacker || piece == m.defender;
}

// The marker may have been destroyed meanwhile; item_check decides whether the reference still
// holds, and the callers take null as no cursor.
rvobj* cursor_object(const rv_chess_cursor& cursor) {
  rvhdr* h = item_check(&cursor.marker);
  return h ? as_rvobj(h) : nullptr;
}

// A zero word in the row means the arena has nothing to run at this point.
void run_arena_row(s32 word) {
  const u32* row = rv_chess_fetch_chess_table();
  if (!row || !row[word]) return;
  if (cmo* script = g_game_info.bgnd.bgnd_script.get()) cmdscript_call(script, s32(row[word]));
}

RVVECTOR cell_position(u8 x, u8 y) {
  const rv_chess_cell* c = rvc_cell(rv_chess_pdata->board, x, y);
  return {c->position[0], c->position[1], c->position[2]};
}

rvobj* arena_object() { return g_game_info.bgnd.bgnd_obj.get(); }

// Clamped before narrowing to a byte, since -1 would otherwise wrap to 255 and show the part fully
// opaque.
void set_arena_sobj_alpha(u32 id, s32 alpha) {
  if (rvobj* arena = arena_object())
    if (rvsobj* s = obj_find_sobj_by_id(arena, id))
      sobj_set_alpha(s, u8(std::clamp(alpha, 0, 255)));
}

void for_other_live_pieces(s32 (*fn)(rv_chess_piece*, s32, s32, s32), s32 alpha) {
  for (rv_chess_team* team : rv_chess_pdata->teams)
    for (u32 k = 0; k < team->live_count && k < u32(RVC_PIECES); ++k)
      if (rv_chess_piece* p = team->pieces[k]; p && !is_fighter(p)) fn(p, 0, 0, alpha);
}

// The first sub-object of every live piece but the two fighters at the alpha.
void fade_other_pieces(s32 alpha) {
  for (rv_chess_team* team : rv_chess_pdata->teams)
    for (u32 k = 0; k < team->live_count && k < u32(RVC_PIECES); ++k) {
      rv_chess_piece* p = team->pieces[k];
      if (!p || is_fighter(p) || !p->object) continue;
      if (rvsobj* s = obj_first_sobj(p->object)) sobj_set_alpha(s, u8(std::clamp(alpha, 0, 255)));
    }
}

// Profile of player 0 or 1 while it is loaded and in use, else null.
player_profile* loaded_profile(s32 player) {
  // Nonzero states other than 1 are treated as no profile, so nothing is awarded or counted for
  // them.
  if (player == 0) return p1_profile_status == 1 ? &p1_profile : nullptr;
  return p2_profile_status == 1 ? &p2_profile : nullptr;
}

// A missing text becomes an empty string, so the string object is still created. The colour is set
// afterwards, and only if creation succeeded.
rvpdata_string_obj* coloured_string(u32 n, s32 y, const u8 (&rgb)[3]) {
  const char* text = get_string_by_id(STRINGS_BANK | n);
  rvpdata_string_obj* s =
      string_center_xy(RESULT_ID, TEXT_FONT, text ? text : "", RVC_SCREEN_WIDTH / 2, y, TEXT_LAYER);
  if (s)
    for (s32 c = 0; c < 3; ++c) s->string.first.colour[c] = rgb[c];
  return s;
}

void show_centred_picture(sec_slot_handle slot, const char* name) {
  rvpdata_screen_obj* picture = load_named_2d_pfxobj(slot, RESULT_ID, name, 0, PICTURE_LAYER);
  if (!picture) {
    OSReport("duelforge: the board's picture %s is missing\n", name);
    return;
  }
  const s32 w = picture->sprite ? picture->sprite->texture_width : 0;
  const s32 h = picture->sprite ? picture->sprite->texture_height : 0;
  // Half the texture size is taken off the screen's centre. A picture without a sprite counts as
  // size 0, which puts its corner on the centre.
  picture->x = RVC_SCREEN_WIDTH / 2 - w / 2;
  picture->y = RVC_SCREEN_HEIGHT / 2 - h / 2;
}

}  // namespace

// ---- The fight word and the skill ---------------------------------------------------------------

u32 rv_chess_fight_word_class(s32 side) {
  // Read from the saved fight word and not from the pieces, because the board has been torn down
  // while the fight runs.
  return field(board_game_save_data.fight_word, FW_CLASS[side & 1], 0xF);
}
u32 rv_chess_fight_word_skill(s32 side) {
  return field(board_game_save_data.fight_word, FW_SKILL[side & 1], 0xF);
}
bool rv_chess_fight_word_leader(s32 side) {
  return field(board_game_save_data.fight_word, FW_LEADER[side & 1], 1) != 0;
}

// Chooses between the low and high level of the table. With difficulty 2 and class 5 the pair is
// {6, 7}: before turn 15 the result is 7, after turn 50 it is 6, and from 15 to 50 the
// favourability rating decides.
u32 rv_chess_fight_skill(const rv_chess_piece* piece, const rv_chess_piece* opponent, u32 turn,
                         bool attract) {
  const s32 difficulty = std::clamp(game_settings.boardgame_difficulty, 0, 4);
  // A class past the end of the table uses the last column.
  const u32 cls = std::min<u32>(piece->piece_class, RVC_CLASSES - 1);
  const u32 low = the_drone_master_handicap_levels[difficulty][cls][0];
  const u32 high = the_drone_master_handicap_levels[difficulty][cls][1];
  constexpr u32 EARLY_TURNS = 15, LATE_TURNS = 50;
  if (attract || turn < EARLY_TURNS) return high;
  if (turn > LATE_TURNS) return low;
  const u32 rating =
      SERVICE(boardgame_services, drone_calc_fight_favorability_rating)(piece, opponent);
  // A poor rating gets the high level and a good one the low level, which evens the fight out;
  // from 3 to 7 the level is drawn between the two, both included.
  if (rating < 3) return high;
  if (rating > 7) return low;
  return low + randu0(high - low + 1);
}

// ---- The request --------------------------------------------------------------------------------

void rv_chess_request_piece_fight(rv_chess_piece* attacker, u8 x, u8 y, s32 immediate) {
  // Runs in a process that can sleep. It checks the target, freezes the board, records both
  // fighters, starts their events and the fade, and leaves the save and the jump to
  // rv_chess_continue_pre_fight_chores, started by the camera's end or, for an immediate fight, at
  // the bottom of this function.
  rv_chess_pdata_t* d = rv_chess_pdata;
  if (!d || !attacker || !rvc_on_board(x, y)) return;
  rv_chess_manager_info& m = d->manager;
  rv_chess_piece* defender = rvc_cell(d->board, x, y)->piece;
  if (!defender || defender->side == attacker->side) {
    OSReport("duelforge: a capture fight was asked for a cell without an enemy piece\n");
    return;
  }
  SERVICE(main_loop_services, turn_controllers_off)();
  m.last_fight_turn = m.turn_counter;
  // While the zoom is held the position saved earlier is kept. This value goes into the snapshot
  // as the camera's return position.
  if (!d->camera.zoom_held)
    if (rvobj* c = camera_object()) std::copy_n(&c->pos.x, 3, d->camera.saved_position);
  rv_chess_set_game_mode(RVC_MODE_FIGHT);
  run_arena_row(ROW_BEFORE_FIGHT);
  rv_chess_end_protections(attacker);
  attacker->restrictions[RVC_CANNOT_BE_ATTACKED] = 0;
  stop_sound_tracking_process(&m.tracked_sounds);
  rvproc_sleep(1.0f);

  destroy_rvprocs_pid(RVC_MOVE_LINE_PID);
  for (s32 set = 10; set <= 15; ++set) SERVICE(boardgame_services, bgnd_hide_pebbles)(set);
  destroy_rvprocs_pid(RVC_SIDE_MARKER_PID);
  for (s32 set = 16; set <= 17; ++set) SERVICE(boardgame_services, bgnd_hide_pebbles)(set);

  // Recorded before the set-up, the events and the fade, since these look the fighters up in the
  // manager; the fade spares exactly these two pieces.
  m.attacker = attacker;
  m.defender = defender;
  rv_chess_set_vars_for_a_rv_fight();
  for (rv_chess_cursor& cursor : d->side_cursors)
    if (rvobj* obj = cursor_object(cursor)) hide_obj(obj);

  rv_chess_piece* pieces[2] = {attacker, defender};
  // The remaining members start at zero; piece events 4 and 5 work out the distance themselves.
  rv_chess_event_data data = {attacker->x, attacker->y, x, y};
  data.other = defender;
  if (!immediate) {
    d->camera.zoom_sound = 1;
    rv_chess_game_event(EVENT_FIGHT, pieces, 2, &data);
    if (rv_chess_team_monitor_pdata* tm = d->teams[m.side_to_move & 1]->team_monitor_data) {
      tm->flags = u8((tm->flags | RVC_TM_GROW) & ~RVC_TM_POP);
      tm->effect_factor = 0.0f;
    }
    if (rvobj* square = cursor_object(d->square_cursor)) square->motion &= u8(~RVOBJ_SCALE);
    // Set before the flight starts, because this callback is what carries an approach fight on to
    // its chores.
    d->camera.path_end = rv_chess_pre_fight_cam_ended;
    const bool side_0_attacks = attacker->side == 0;
    const RVVECTOR a = cell_position(attacker->x, attacker->y), b = cell_position(x, y);
    // The first pair is ordered by side, side 0's cell first, and the second by role, attacker
    // first.
    rv_chess_set_up_fight_cam(side_0_attacks ? a : b, side_0_attacks ? b : a, a, b);
    rv_chess_start_cam_flight();
  } else {
    rv_chess_game_event(EVENT_FIGHT_NOW, pieces, 2, &data);
    xfer_camera(p_idle_camera, 0);
  }

  snd_stop(hsl_sound_handle(d->board_music));
  snd_req(SND_FIGHT_REQUEST);
  rv_chess_deactivate_all_special_cells(1);

  rvhdr* fade_data = nullptr;
  // If the process cannot be created the fight goes on without the fade.
  if (_create_rvproc_generic_bigstack(RVC_PIECE_PID, RVC_PIECE_PRIORITY,
                                      p_rv_chess_fade_scene_for_fight, sizeof(fight_fade_pdata),
                                      &fade_data) &&
      fade_data) {
    zero_pdata_payload(sizeof(fight_fade_pdata), fade_data);
    auto* f = reinterpret_cast<fight_fade_pdata*>(fade_data);
    f->defender = defender;
    f->attacker = attacker;
    // With a game speed of 2 and its inverse of 0.5 the delay is 10 ticks and the step 16, so the
    // pieces fade in about half the ticks.
    f->delay = u32(FADE_DELAY * inverse_game_speed);
    f->step = s32(FADE_STEP * game_speed);
  }
  if (immediate) {
    // At normal speed the fade needs 20 ticks of delay and 84 of fading, 104 in all, so it is
    // finished when this pause ends.
    rvproc_sleep(IMMEDIATE_PAUSE);
    _create_rvproc_generic_bigstack(RVC_PIECE_PID, RVC_PIECE_PRIORITY,
                                    rv_chess_continue_pre_fight_chores, 0, nullptr);
  }
}

void rv_chess_pre_fight_cam_ended() {
  // The chores get their own process and run while the loop below still moves the camera.
  _create_rvproc_generic_bigstack(RVC_PIECE_PID, RVC_PIECE_PRIORITY,
                                  rv_chess_continue_pre_fight_chores, 0, nullptr);
  rv_chess_pdata_t* d = rv_chess_pdata;
  if (!d) return;
  rv_chess_piece* a = d->manager.attacker;
  rv_chess_piece* b = d->manager.defender;
  if (!a || !b || !a->object || !b->object) return;
  // A reference, so each step moves the shared look point itself.
  RVVECTOR& look = g_chess_cam.target_look_point;
  for (s32 tick = 1; tick <= APPROACH_TICKS; ++tick) {
    // Taken anew each tick, because the pieces may still be walking toward each other.
    const f32 mx = 0.5f * (a->object->pos.x + b->object->pos.x);
    const f32 mz = 0.5f * (a->object->pos.z + b->object->pos.z);
    const f32 dx = mx - look.x, dz = mz - look.z;
    // The first 30 ticks are followed in any case, so a gap that happens to be small at the start
    // does not end the approach early.
    if (tick > APPROACH_SETTLE && dx * dx + dz * dz < APPROACH_CLOSE) break;
    look.x += APPROACH_RATE * dx;
    look.z += APPROACH_RATE * dz;
    if (!camera_object()) break;
    look_at_target(&look);
    // The offsets are in place just for the tick that is shown and are taken off again afterwards;
    // left on, they would add up from tick to tick.
    add_camera_offsets();
    rvproc_sleep(1.0f);
    remove_camera_offsets();
  }
}

f32 rv_chess_continue_pre_fight_chores() {
  rv_chess_pdata_t* d = rv_chess_pdata;
  if (!d) return -1.0f;
  rv_chess_manager_info& m = d->manager;
  rv_chess_piece* attacker = m.attacker;
  rv_chess_piece* defender = m.defender;
  if (!attacker || !defender) return -1.0f;
  // Up to 600 ticks for each piece in turn, after which the fight goes ahead even if a script is
  // still running.
  for (rv_chess_piece* p : {defender, attacker})
    for (f32 t = 0.0f; t < BUSY_WAIT_TICKS && p->busy; t += 1.0f) rvproc_sleep(1.0f);
  // True when exactly one of the two is of the shape shifter's class; two of them cancel out and
  // get no extra pause.
  if ((attacker->piece_class == u32(SHAPE_SHIFTER)) !=
      (defender->piece_class == u32(SHAPE_SHIFTER)))
    rvproc_sleep(SHIFTER_PAUSE);

  rv_chess_set_game_mode(RVC_MODE_FIGHT_START);
  _create_rvproc_generic_tinystack(RVC_FIGHT_LOGO_PID, RVC_PIECE_PRIORITY,
                                   p_rv_chess_show_fight_message, 0, nullptr);
  rvproc_sleep(FIGHT_MESSAGE_TICKS);
  b_game_timer_off = 0;
  fade_to_black(4, 1);
  SERVICE(main_loop_services, screen_engine_cleanup)();
  destroy_rvprocs_pid(RVC_FIGHT_LOGO_PID);

  // The snapshot reads the teams, the cells and the manager, so it has to be taken before the
  // teardown clears them.
  rv_chess_save_current_state(attacker, defender->x, defender->y);
  rv_chess_teardown_for_fight();

  force_bgnd_num = s32(g_chess_definition_info.arena);
  RwResourcesSetArenaSize(FIGHT_ARENA_SIZE);
  set_mode_of_play(MODE_OF_PLAY_BOARD_GAME_FIGHT);
  destroy_rvprocs_pid(RVC_BLINK_PID);
  // Comes last, once the arena, the resource arena size and the mode of play are set for the
  // fight.
  gamelogic_jump(JUMP_FIGHT, p_gamelogic);
  return -1.0f;
}

// Takes down what belongs to the board, in an order that lets the calling process live through it.
// Nothing may use the old board data afterwards; what has to last is already in
// board_game_save_data.
void rv_chess_teardown_for_fight() {
  rv_chess_pdata_t* d = rv_chess_pdata;
  if (!d) return;
  for (rv_chess_cursor* cursor : {&d->side_cursors[0], &d->side_cursors[1], &d->square_cursor}) {
    if (rvhdr* h = item_check(&cursor->marker)) rvhdr_destroy(h);
    // Cleared along with the object, so the cursor keeps no reference to something destroyed.
    item_clear(&cursor->marker);
  }
  rvproc* keep = aproc_nodestroy;
  // The chores run under RVC_PIECE_PID, one of the ids destroyed here, so the current process is
  // exempted for the loop and the earlier exemption is then put back.
  aproc_nodestroy = aproc;
  for (s32 pid : {RVC_MONITOR_PID, ANIMATION_PID, RVC_PIECE_PID}) destroy_rvprocs_pid(pid);
  aproc_nodestroy = keep;
  destroy_fonts();
  g_board_game_controller.configuration_script = nullptr;
  snd_stop(hsl_sound_handle(d->board_music));
  d->board_music = 0;
  for (rv_chess_team*& team : d->teams) {
    // Goes through a reference to the board's own pointer, so the null below reaches the board and
    // not a copy.
    if (team) rvhdr_destroy(&team->hdr);
    team = nullptr;
  }
  // Processes that wake up later test this pointer to learn that the board has gone, as the fade
  // does after its sleeps.
  rv_chess_pdata = nullptr;
  // The mode process is destroyed as well, unless it is the one running this.
  if (rvproc* mode = find_rvproc_pid(RVC_MODE_PID); mode && mode != aproc)
    rvhdr_destroy(&mode->hdr);
}

// Crossfades two parts of the arena while the pieces outside the fight disappear. At normal speed
// the pieces drop by 8 from 255 and are done after 31 ticks, with the front part at 162; it needs
// 53 more ticks to come down to 3.
f32 p_rv_chess_fade_scene_for_fight() {
  auto* f = reinterpret_cast<fight_fade_pdata*>(apdata);
  if (!rv_chess_pdata || !f) return -1.0f;
  constexpr u32 FRONT = 1, BACK = 2;
  if (rvobj* arena = arena_object()) {
    for (u32 id : {FRONT, BACK})
      if (rvsobj* s = obj_find_sobj_by_id(arena, id)) sobj_set_transl_flag(s);
    if (rvsobj* s = obj_find_sobj_by_id(arena, BACK)) {
      sobj_set_priority(s, 8);
      // Made transparent before it is unhidden, so the back part does not flash up at full
      // strength.
      sobj_set_alpha(s, 0);
      unhide_sobj(s);
    }
    if (rvsobj* s = obj_find_sobj_by_id(arena, FRONT)) sobj_set_priority(s, 9);
  }
  rvproc_sleep(f32(f->delay));
  // The board may have been torn down during the sleep, so the pointer is checked again before
  // anything is touched.
  if (!rv_chess_pdata) return -1.0f;
  for_other_live_pieces(rv_chess_deactivate_scene_except_selected_pieces_cb, 0);
  s32 a = 255, b1 = 255, b2 = 0;
  // A low game speed can round the step down to 0, as 8 times 0.1 does, and the loop below would
  // then not end.
  const s32 step = std::max(f->step, 1);
  while (a > 8) {
    set_arena_sobj_alpha(FRONT, b1);
    set_arena_sobj_alpha(BACK, b2);
    fade_other_pieces(a);
    rvproc_sleep(1.0f);
    if (!rv_chess_pdata) return -1.0f;
    b1 -= 3;
    b2 = 255 - b1;
    a -= step;
  }
  // The fade reaches only the first sub-object of each piece, so the whole object and its
  // attachments are hidden once the pieces are nearly transparent.
  for_other_live_pieces(rv_chess_hide_all_except_selected_pieces_cb, 0);
  while (b1 > 3) {
    set_arena_sobj_alpha(FRONT, b1);
    set_arena_sobj_alpha(BACK, b2);
    rvproc_sleep(1.0f);
    if (!rv_chess_pdata) return -1.0f;
    b1 -= 3;
    b2 = 255 - b1;
  }
  if (rvobj* arena = arena_object()) {
    // The loop stops at alpha 3, and hiding the part removes the rest.
    if (rvsobj* s = obj_find_sobj_by_id(arena, FRONT)) hide_sobj(s);
  }
  return -1.0f;
}

// The three numbers are unused; they are there to fit the callback type of for_other_live_pieces.
s32 rv_chess_deactivate_scene_except_selected_pieces_cb(rv_chess_piece* piece, s32, s32, s32) {
  if (!piece || !rv_chess_pdata || is_fighter(piece)) return 0;
  rv_chess_deactivate_piece_properties(piece);
  return 0;
}

s32 rv_chess_hide_all_except_selected_pieces_cb(rv_chess_piece* piece, s32, s32, s32) {
  if (!piece || !rv_chess_pdata || is_fighter(piece)) return 0;
  if (piece->object) hide_obj(piece->object);
  rv_chess_hide_attachments(piece);
  return 0;
}

// ---- The fight's set-up and the snapshot --------------------------------------------------------

void rv_chess_set_vars_for_a_rv_fight() {
  // Fills the fight's player data from the two pieces in the manager, which must be set before the
  // call. Player 0 stands for side 0, whichever side attacks.
  rv_chess_pdata_t* d = rv_chess_pdata;
  if (!d) return;
  rv_chess_piece* attacker = d->manager.attacker;
  rv_chess_piece* defender = d->manager.defender;
  if (!attacker || !defender) return;
  rv_chess_save_data& save = board_game_save_data;
  g_game_info.human_players = 2;

  save.board_flags = u8(attacker->side == 0 ? save.board_flags | BF_ATTACKER_SIDE_0
                                            : save.board_flags & ~BF_ATTACKER_SIDE_0);
  // Both bits are cleared first, so a flag left from an earlier fight cannot remain beside the new
  // one.
  save.board_flags &= u8(~(BF_DEFENDER_ON_POWER[0] | BF_DEFENDER_ON_POWER[1]));
  if (rvc_on_board(defender->x, defender->y) &&
      rvc_cell(d->board, defender->x, defender->y)->special_type == RVC_CELL_POWER)
    save.board_flags |= BF_DEFENDER_ON_POWER[defender->side & 1];

  // The counts read below have to reflect the board as it stands now.
  rv_chess_recount_power_cells();
  if (rvc_on_board(attacker->x, attacker->y) &&
      rvc_cell(d->board, attacker->x, attacker->y)->special_type == RVC_CELL_POWER) {
    const s32 side = attacker->side & 1;
    const u32 count = rv_chess_power_cells(side);
    // A count of 0 is left out, since one less would wrap around and spill over the other flags.
    if (count > 0) {
      const u8 mask = u8(3u << POWER_SHIFT[side]);
      // Two bits hold the counts 1 to 4. Three power cells for side 0 store 2 << 5 = 0x40 under
      // the mask 0x60.
      save.board_flags = u8((save.board_flags & ~mask) | ((count - 1) << POWER_SHIFT[side]));
    }
  }

  rv_chess_piece* fighters[RVC_SIDES] = {attacker->side == 0 ? attacker : defender,
                                         attacker->side == 0 ? defender : attacker};
  const bool shifter[RVC_SIDES] = {fighters[0]->piece_class == u32(SHAPE_SHIFTER),
                                   fighters[1]->piece_class == u32(SHAPE_SHIFTER)};
  for (s32 side = 0; side < RVC_SIDES; ++side) {
    plyr_info_struct& info = g_game_info.players[side];
    const rv_chess_piece* own = fighters[side];
    const rv_chess_piece* other = fighters[1 - side];
    // A lone shape shifter enters as its opponent, with the opponent's character and power. If
    // both are shifters each keeps its own character and starts at full life, 1.0.
    if (shifter[side] != shifter[1 - side] && shifter[side]) {
      info.character = other->character;
      info.start_life = other->power;
    } else {
      info.character = own->character;
      info.start_life = shifter[side] ? 1.0f : own->power;
    }
    info.life = info.start_life;
  }
  // Done after the loop, when the characters of both players are settled.
  for (plyr_info_struct& info : g_game_info.players)
    SERVICE(fighter_services, resolve_alternate_palettes)(&info);
}

// Writes into board_game_save_data what the board needs to be rebuilt after the fight. It reads
// the teams and cells directly, so it must run while the board still exists; x and y are the
// defender's cell.
void rv_chess_save_current_state(rv_chess_piece* attacker, u8 x, u8 y) {
  rv_chess_pdata_t* d = rv_chess_pdata;
  if (!d || !attacker || !rvc_on_board(x, y)) return;
  rv_chess_save_data& save = board_game_save_data;
  rv_chess_manager_info& m = d->manager;
  rv_chess_piece* defender = rvc_cell(d->board, x, y)->piece;
  save.snapshot_present = 1;
  std::copy_n(d->camera.saved_position, 3, save.camera_return);
  for (s32 side = 0; side < RVC_SIDES; ++side) {
    const rv_chess_team* team = d->teams[side];
    rv_chess_saved_side& s = save.sides[side];
    s.live_count = std::min<u32>(team->live_count, RVC_PIECES);
    // Limited by what the live pieces leave over, so both counts together stay within the slots.
    s.dead_count = std::min<u32>(team->dead_count, RVC_PIECE_SLOTS - s.live_count);
    for (u32 k = 0; k < u32(RVC_PIECE_SLOTS); ++k) {
      rv_chess_saved_piece& sp = s.pieces[k];
      const rv_chess_piece* p = team->pieces[k];
      // Cleared before the null test, so an empty slot does not keep a piece from an earlier
      // snapshot.
      sp = {};
      if (!p) continue;
      sp.id = p->id;
      sp.piece_class = p->piece_class;
      sp.x = p->x;
      sp.y = p->y;
      sp.power = p->power;
      sp.roster_index = p->roster_index;
      sp.used_spells = p->used_spells;
      sp.event_pending = (p->flags & RVC_PIECE_EVENT_PENDING) ? 1 : 0;
      sp.queued_event = p->queued_event;
      sp.queued_event_turn = p->queued_event_turn;
      std::copy(std::begin(p->restrictions), std::end(p->restrictions), sp.restrictions);
      // Attachments are saved for the live slots; the others keep an effect count of 0.
      if (k < s.live_count) sp.effect_count = rv_chess_save_attachments(p, sp.effects);
    }
    std::copy(std::begin(team->strategy), std::end(team->strategy), s.strategy);
    std::copy(std::begin(team->knowledge_base), std::end(team->knowledge_base), s.knowledge_base);
    s.trap_x = team->trap_x;
    s.trap_y = team->trap_y;
  }
  save.fight_word = 0;
  save.side_to_move = m.side_to_move;
  for (s32 side = 0; side < RVC_SIDES; ++side)
    if (const rv_chess_piece* p = m.last_picked[side]) {
      // The x values of both sides come first, then the y values, so side 1 uses the entries 1 and
      // 3.
      save.last_picked[side] = p->x;
      save.last_picked[2 + side] = p->y;
    }
  save.turn_counter = m.turn_counter;

  rv_chess_piece* fighters[RVC_SIDES] = {attacker, defender};
  // From here on the index is the side and no longer the role, as the fight word and the player
  // data expect.
  if (attacker->side != 0) std::swap(fighters[0], fighters[1]);
  u32 word = 0;
  for (s32 side = 0; side < RVC_SIDES; ++side) {
    const rv_chess_piece* p = fighters[side];
    if (!p) continue;
    save.fighter_ids[side] = p->id;
    // Kept for the way back, where the winner's life is limited to the power the piece brought in.
    save.fighter_powers[side] = p->power;
    word |= u32(p->piece_class == u32(RVC_LEADER)) << FW_LEADER[side];
    // Capped at 15 to fit the four bits; a larger value would run into the skill above it.
    word |= (std::min<u32>(p->piece_class, 15)) << FW_CLASS[side];
  }
  const bool attract = get_game_state() == GAME_STATE_ATTRACT;
  for (s32 side = 0; side < RVC_SIDES; ++side)
    if (fighters[side] && fighters[1 - side])
      word |=
          (rv_chess_fight_skill(fighters[side], fighters[1 - side], m.turn_counter, attract) & 0xF)
          << FW_SKILL[side];
  save.fight_word = word;

  for (s32 cx = 0; cx < RVC_BOARD_SIZE; ++cx)
    for (s32 cy = 0; cy < RVC_BOARD_SIZE; ++cy) {
      const rv_chess_cell* c = rvc_cell(d->board, cx, cy);
      // Cells are stored column by column, so cell (2, 3) goes to RVC_BOARD_SIZE * 2 + 3; the
      // restoring code must use the same order.
      rv_chess_saved_cell& sc = save.cells[RVC_BOARD_SIZE * cx + cy];
      sc.special_type = c->special_type;
      std::copy(std::begin(c->parameters), std::end(c->parameters), sc.parameters);
    }
  save.attacker_cell[0] = attacker->x;
  save.attacker_cell[1] = attacker->y;
  save.defender_cell[0] = x;
  save.defender_cell[1] = y;
}

// ---- The hooks of a capture fight ---------------------------------------------------------------

s32 rv_chess_get_current_difficulty_for_ai(s32 side) {
  return s32(rv_chess_fight_word_skill(side == 0 ? 0 : 1));
}

s32 rv_chess_breakers_for_class(u32 piece_class) {
  switch (piece_class) {
    case 5: return 3;
    case 1:
    case 2: return 2;
    default: return 1;
  }
}

void rv_chess_set_breaker_value() {
  rvpdata_plyr* f = plyr_pdata;
  if (!f) return;
  // Takes the class from the fight word by player number, which equals the side.
  f->combo_breakers_left = rv_chess_breakers_for_class(rv_chess_fight_word_class(f->plyr_num));
}

// Needs both the leader bit and a life of exactly 0, so a leader that wins must not be left at 0.
s32 rv_chess_did_the_king_just_lose() {
  if (rv_chess_fight_word_leader(1) && g_game_info.players[1].life == 0.0f) return 1;
  if (rv_chess_fight_word_leader(0) && g_game_info.players[0].life == 0.0f) return 1;
  return 0;
}

s32 rv_chess_should_i_fall_down() { return 0; }

void rv_chess_game_just_ended() {
  const bool leader_lost = rv_chess_did_the_king_just_lose() != 0;
  leader_lost_now = leader_lost;
  plyr_info_struct* players = g_game_info.players;
  // A round without a clear winner goes to player 1, with 0.03 life against 0, since the board
  // needs one piece to survive.
  if (round_winner != ROUND_WINNER_P1 && round_winner != ROUND_WINNER_P2) {
    round_winner = winner = ROUND_WINNER_P1;
    players[0].life = LEAST_LIFE;
    players[1].life = 0.0f;
  }
  plyr_info_struct& w = players[round_winner - 1];
  // Keeps the winner above 0, so that rv_chess_did_the_king_just_lose does not take a winning
  // leader for a beaten one.
  w.life = std::max(w.life, LEAST_LIFE);
  const bool p1 = round_winner == ROUND_WINNER_P1;

  show_centred_picture(INGAME_ART_SLOT, "WIN_SQUARE");
  constexpr u8 BLUE[3] = {100, 100, 200}, RED[3] = {200, 100, 100}, LOSS_RED[3] = {230, 100, 100};
  coloured_string(p1 ? STRING_P1_WINS : STRING_P2_WINS, RVC_SCREEN_HEIGHT / 2 - 5, p1 ? BLUE : RED);
  coloured_string(leader_lost ? STRING_LEADER_LOST : STRING_PIECE_LOST, RVC_SCREEN_HEIGHT / 2 - 35,
                  p1 ? BLUE : LOSS_RED);
  if (!leader_lost) {
    snd_req_delay(p1 ? 36 : 37, 40);
  } else {
    snd_req_delay(41, 20);
    snd_req_delay(p1 ? 42 : 43, 120);
  }
  // Without an award the sleeps add up to 160 + 60 + 105 = 325 ticks after a leader's loss and 245
  // otherwise; an award adds 30.
  rvproc_sleep(leader_lost ? 160.0f : 80.0f);
  f_endstrike_finished = 1;
  rvproc_sleep(60.0f);

  const s32 wi = round_winner - 1, li = 1 - wi;
  const bool against_computer = players[0].control_state == PLYR_CONTROL_COMPUTER ||
                                players[1].control_state == PLYR_CONTROL_COMPUTER;
  // An award needs a human winner with a loaded profile against a computer player.
  if (against_computer && players[wi].control_state == PLYR_CONTROL_HUMAN && loaded_profile(wi)) {
    // The amount depends on the class of the beaten piece, with an extra sum if the winner fought
    // with its leader.
    s32 amount =
        SERVICE(boardgame_services, get_chess_coin_award)(s32(rv_chess_fight_word_class(li)));
    if (rv_chess_fight_word_leader(wi))
      amount += SERVICE(boardgame_services, get_chess_leader_won_coin_award)();
    g_game_info.award_amount = amount;
    // Called before award_kind is read, because the kind shown and paid out is taken from there.
    SERVICE(boardgame_services, get_rnd_chess_zell_type)();
    const s32 kind = g_game_info.award_kind;
    show_zell_award(wi, amount, kind, players[wi].obj.get() ? AWARD_Y_WITH_FIGHTER : AWARD_Y);
    award_zells_to_player(wi, amount, kind);
    rvproc_sleep(30.0f);
  }
  rvproc_sleep(105.0f);
}

// Returns 1 when a finisher has been started, which happens only if one is available and a leader
// has lost. Otherwise the finisher is marked as finished, the music ended and 0 returned.
s32 rv_chess_check_for_endstrike() {
  if (ck_endstrike_available() && rv_chess_did_the_king_just_lose()) {
    _create_rvproc_generic_tinystack(RVC_PIECE_PID, RVC_PIECE_PRIORITY, p_rv_chess_start_endstrike,
                                     0, nullptr);
    return 1;
  }
  end_music();
  SERVICE(main_loop_services, turn_controllers_off)();
  f_endstrike_available = 0;
  f_endstrike_finished = 1;
  return 0;
}

f32 p_rv_chess_start_endstrike() {
  if (!f_endstrike_available) return 1.0f;
  SERVICE(main_loop_services, turn_controllers_off)();
  rvproc_sleep(80.0f);
  const s32 w = winner == ROUND_WINNER_P1 ? 0 : 1;
  rvpdata_plyr* loser = get_plyr_pdata_plyr_num(1 - w);
  // Looked at after the pause; unless the loser is in state 0x4203 no finisher begins.
  if (!loser || loser->state != 0x4203) return 1.0f;
  rvpdata_plyr* win = get_plyr_pdata_plyr_num(w);
  rvproc* proc = g_game_info.players[w].proc.get();
  if (!win || !proc) return 1.0f;
  // The partners' character has a second finisher for the time its sidekick is the active one.
  const bool second = win->character == CHAR_PARTNERS && win->sidekick_active != 0;
  xfer_proc(proc, second ? do_my_2nd_endstrike : do_my_endstrike);
  return -1.0f;
}

void rv_chess_count_fight_tallies(s32 fight_winner) {
  plyr_info_struct* players = g_game_info.players;
  for (s32 p = 0; p < RVC_SIDES; ++p) {
    player_profile* profile = loaded_profile(p);
    if (!profile) continue;
    const s32 base = players[1 - p].control_state == PLYR_CONTROL_COMPUTER ? TALLY_WIN_COMPUTER
                                                                           : TALLY_WIN_HUMAN;
    // Each pair holds wins, then losses, and the opponent's control picks the pair. Player 0
    // losing to a human, with fight_winner 2, counts in entry 2 + 1 = 3.
    u32& tally = profile->boardgame_counters[base + (fight_winner == p + 1 ? 0 : 1)];
    if (tally < TALLY_CAP) ++tally;
    // Runs over the whole list, so a stored counter above the cap is brought down as well.
    for (u32& t : profile->boardgame_counters) t = std::min(t, TALLY_CAP);
  }
}

// Leaves the fight by one of two jumps: to the end of the game if a leader lost, otherwise back to
// the board, where the snapshot is restored. The fight word and the players' lives must still be
// intact here.
void rv_chess_transition_from_fight() {
  SERVICE(main_loop_services, turn_controllers_off)();
  rv_chess_set_game_mode(RVC_MODE_FIGHT_BACK);
  del_string_obj_by_id(FIGHT_STRING_ID);
  if (game_save_loop_count >= SAVE_AFTER_FIGHTS)
    ck_do_profile_save();
  else
    fade_to_black(8, 1);
  rv_chess_save_data& save = board_game_save_data;
  const s32 w = winner == ROUND_WINNER_P1 ? 1 : 2;
  if (rv_chess_did_the_king_just_lose()) {
    const u32 winning = w == 1 ? 0 : 1;
    save.winning_side = winning;
    ++save.sides[winning].statistics[RVC_STAT_FIGHTS_WON];
    for (s32 side = 0; side < RVC_SIDES; ++side) {
      const u32 live = save.sides[side].live_count;
      // The losing side has one live piece fewer, since its leader fell in this fight: 5 becomes
      // 4. A count of 0 is kept, as subtracting would wrap around.
      save.sides[side].statistics[0] = u32(side) == winning || live == 0 ? live : live - 1;
    }
    rv_chess_count_fight_tallies(w);
    ck_do_profile_save();
    gamelogic_jump(JUMP_BOARD_GAME, p_rv_chess_game_over);
    return;
  }
  plyr_info_struct& info = g_game_info.players[w - 1];
  // A fight cannot strengthen a piece. A shape shifter of power 0.4 that fought with an opponent's
  // 0.9 comes back with 0.4 at most.
  info.life = std::min(info.life, save.fighter_powers[w - 1]);
  gamelogic_jump(JUMP_BOARD_GAME, p_rv_chess_continue);
}

// ---- The result on the board --------------------------------------------------------------------

namespace {

// Moves the piece in the board's cells and its object on screen together. It expects a board to
// exist and x, y to lie on it.
void put_on_cell(rv_chess_piece* piece, u8 x, u8 y) {
  rv_chess_board* board = rv_chess_pdata->board;
  if (rvc_on_board(piece->x, piece->y)) {
    rv_chess_cell* old_cell = rvc_cell(board, piece->x, piece->y);
    // The old cell is cleared only if it still names this piece, so another piece that has taken
    // it stays.
    if (old_cell->piece == piece) old_cell->piece = nullptr;
  }
  rv_chess_cell* cell = rvc_cell(board, x, y);
  cell->piece = piece;
  piece->x = x;
  piece->y = y;
  if (rvobj* obj = piece->object) {
    obj->frame_flags &= u8(~RVOBJ_PIN_BONE);
    RVVECTOR pos;
    // The current position is read first so that the height survives; just the two ground axes are
    // replaced.
    obj_get_pos(obj, &pos);
    pos.x = cell->position[0] + piece->cell_offset[0];
    pos.z = cell->position[2] + piece->cell_offset[2];
    obj_set_pos(obj, &pos);
    update_rvobj(obj);
  }
}

}  // namespace

// x and y are the cell that was attacked. If it turns out empty the result event is dropped for
// lack of a loser, but the attacker still moves in.
void rv_chess_request_attacker_won(rv_chess_piece* attacker, u8 x, u8 y) {
  if (!rv_chess_pdata || !attacker || !rvc_on_board(x, y)) return;
  rv_chess_set_game_mode(RVC_MODE_MOVING);
  rv_chess_piece* loser = rvc_cell(rv_chess_pdata->board, x, y)->piece;
  rv_chess_piece* pieces[2] = {loser, attacker};
  const rv_chess_event_data data = {attacker->x, attacker->y, x, y};
  rv_chess_game_event(EVENT_FIGHT_RESULT, pieces, 2, &data);
  // Must come before the move, because the graveyard takes whatever stands on the cell, which
  // afterwards would be the winner.
  if (loser && loser != attacker) rv_chess_remove_piece_at_cell_into_graveyard(x, y);
  put_on_cell(attacker, x, y);
}

// Here x and y are the cell the attack came from. The attacker is removed there and the defender
// stays where it is.
void rv_chess_request_defender_won(rv_chess_piece* defender, u8 x, u8 y) {
  if (!rv_chess_pdata || !defender || !rvc_on_board(x, y)) return;
  rv_chess_set_game_mode(RVC_MODE_MOVING);
  rv_chess_piece* attacker = rvc_cell(rv_chess_pdata->board, x, y)->piece;
  rv_chess_piece* pieces[2] = {attacker, defender};
  // Runs from the attacker's cell to the defender's, as in the attack itself.
  const rv_chess_event_data data = {x, y, defender->x, defender->y};
  rv_chess_game_event(EVENT_FIGHT_RESULT, pieces, 2, &data);
  if (attacker && attacker != defender) rv_chess_remove_piece_at_cell_into_graveyard(x, y);
}
