// hero.cpp -- the hero's state table and entry rule, the game-speed ramps of meditation, punch
// aiming, placement and collision motion, the main stick and the hero's buttons.
#include "adventure/hero/hero.h"

#include "adventure/hero/hero_local.h"

#include <cmath>

#include "adventure/hero/hero_local.h"
#include "adventure/world/world.h"
#include "audio/game/game_sound.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/game/game_info.h"
#include "fight/pads/pads.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/proc/rv_services.h"
#include "kernel/proc/rv_pdata.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/glue/gcdisplay.h"
#include "scene/obj/rv_obj.h"
#include "scene/shadow/shadow.h"

namespace {

constexpr f32 PI = 3.14159265f;
constexpr f32 TWO_PI = 6.28318531f;
constexpr f32 TURN_STEP = 0.2f;

// Null without the adventure record or when item_check gives nothing, so callers test the result
// and fetch it again after anything that may replace the hero.
rvobj* hero_obj() {
  return tarvel_pdata ? reinterpret_cast<rvobj*>(item_check(&tarvel_pdata->hero)) : nullptr;
}

// The pad port of the owner recorded in switch_pdata, or -1 when either is absent; the button
// entries pass it on to the press functions, which match it through from_hero_pad.
s32 press_port() {
  if (!switch_pdata) return -1;
  const plyr_info_struct* owner = switch_pdata->owner.get();
  return owner ? owner->port : -1;
}

bool from_hero_pad(s32 port) { return tarvel_pdata && port == tarvel_pdata->port; }

}  // namespace

// clang-format off
monk_state_row monk_state_data[HERO_STATE_ROWS] = {
    {0, {-1, -1, -1, -1}, {-1, -1, -1, -1}, 0, 0, 1.0f, 0},
    {2, {20, 60, -1, -1}, {8, 7, -1, -1}, 2, 1, 1.0f, 0},
    {2, {15, 37, -1, -1}, {8, 7, -1, -1}, 2, 2, 1.0f, 0},
    {0, {-1, -1, -1, -1}, {-1, -1, -1, -1}, 4, 4, 0.5f, 3},
    {0, {-1, -1, -1, -1}, {-1, -1, -1, -1}, 1, 5, 1.0f, 3},
    {0, {-1, -1, -1, -1}, {-1, -1, -1, -1}, 1, 6, 0.5f, 0},
    {0, {-1, -1, -1, -1}, {-1, -1, -1, -1}, 1, 5, 1.0f, 11},
    {0, {-1, -1, -1, -1}, {-1, -1, -1, -1}, 1, 6, 0.5f, 8},
    {0, {-1, -1, -1, -1}, {-1, -1, -1, -1}, 1, 7, 2.5f, 3},
    {0, {-1, -1, -1, -1}, {-1, -1, -1, -1}, 1, 8, 1.0f, 0},
    {0, {-1, -1, -1, -1}, {-1, -1, -1, -1}, 1, 9, 2.5f, 3},
    {0, {-1, -1, -1, -1}, {-1, -1, -1, -1}, 4, 10, 0.75f, 3},
    {0, {-1, -1, -1, -1}, {-1, -1, -1, -1}, 4, 11, 0.75f, 3},
    {0, {-1, -1, -1, -1}, {-1, -1, -1, -1}, 4, 12, 0.75f, 3},
};
// clang-format on

RVVECTOR old_hero_position = {0.0f, HERO_NO_PREVIOUS_HEIGHT, 0.0f};
hsl_sound_handle meditate_stream = 0;

// Equal priorities may replace each other, lower ones may not: walk (2) and run (2) swap freely,
// but neither breaks a punch (4). Stand has priority 0, so a request for it from walk is refused;
// code that must bring him to stand writes hero_state directly.
s32 request_hero_state(s32 state) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d || state < 0 || state >= HERO_STATES) return 0;
  // A stored state outside the table counts as stand, which keeps the priority lookup below within
  // bounds.
  const s32 current = d->hero_state >= 0 && d->hero_state < HERO_STATES ? d->hero_state : 0;
  if (state == current) return 0;
  if (monk_state_data[state].priority < monk_state_data[current].priority) return 0;
  d->hero_state = state;
  return 1;
}

s32 get_hero_state() { return tarvel_pdata ? tarvel_pdata->hero_state : 0; }

// ---- Ramps ------------------------------------------------------------------------------------

speed_ramp hero_speed_up_ramp() {
  // Both ramps take five steps: 2 to the fifth is 32, and at 50 Hz 1.928 to the fifth is about
  // 26.6. Factor and multiple have to change together.
  return rv_refresh_rate() == 50 ? speed_ramp{1.928f, std::pow(1.928f, 5.0f)}
                                 : speed_ramp{2.0f, 32.0f};
}

// The factors are the reciprocals of the speed-up's (1 / 1.928 is about 0.518672), so five steps
// undo it; the multiple of 1 aims at the base speed itself.
speed_ramp hero_slow_down_ramp() {
  return rv_refresh_rate() == 50 ? speed_ramp{0.518672f, 1.0f} : speed_ramp{0.5f, 1.0f};
}

// Computes the steps without touching the game. With start 1, base 1 and the ramp {2, 32} it
// writes 2, 4, 8, 16, 32 and then the closing target, 32 again, and returns 6.
s32 ramp_game_speed_steps(speed_ramp ramp, f32 start, f32 base, f32* out, s32 max) {
  const f32 target = ramp.target_multiple * base;
  f32 speed = start;
  s32 n = 0;
  // Stopping at max - 1 keeps one slot free for the target, and also ends a ramp whose factor
  // leads away from it.
  while (std::fabs(target - speed) > 0.3f && n < max - 1) {
    speed *= ramp.factor;
    out[n++] = speed;
  }
  // The last step lands exactly on the target, whatever the products drifted to.
  if (n < max) out[n++] = target;
  return n;
}

// Works on a copy, so the start stays unchanged. The comparison is strict: at exactly seven days
// the limit is no longer greater than now, and the answer is 1.
s32 meditation_time_is_up(const tarvel_time* start, const tarvel_time* now) {
  tarvel_time limit = *start;
  add_days_to_time(&limit, 7);
  return is_time_a_greater_than_time_b(&limit, now) ? 0 : 1;
}

// ---- Aim, placement, collision motion ---------------------------------------------------------

f32 turn_toward_heading(f32 heading, f32 target) {
  const f32 d = heading - target;
  if (std::fabs(d) <= TURN_STEP) return target;
  // Picks the shorter way round for headings kept within one turn. From -3.0 toward 3.0, d is
  // -6.0, below -PI, so the heading steps down to -3.2, the same direction as about 3.08, instead
  // of sweeping up through 0.
  if ((d > 0.0f && d <= PI) || d < -PI) return norm_angle(heading - TURN_STEP);
  return norm_angle(heading + TURN_STEP);
}

// Swaps the hero's model for another age while keeping his place and heading. Ages outside 0 to 4
// are ignored; without an adventure record only the age itself is set.
void change_monk_age(s32 age) {
  if (age < 0 || age > 4) return;
  tarvel_pdata_t* d = tarvel_pdata;
  rvobj* hero = hero_obj();
  // Without the new age's art the hero he is stays: destroying him first would leave the region
  // with no hero and the camera parked.
  if (hero && !hero_art_present(age)) {
    OSReport("duelforge: the hero has no art for age %d; he keeps his age\n", age);
    return;
  }
  // Read before the old object is destroyed, since the new one is placed from these values.
  const RVVECTOR pos = hero ? hero->pos : RVVECTOR{};
  const f32 heading = hero ? hero->ang.y : 0.0f;
  // Has to come before load_hero_model, which picks the art by the current age.
  set_monk_age(age);
  if (!d) return;
  d->hero_state = HERO_STAND;
  // The state process is spared when it is the one running this code, so that it doesn't destroy
  // itself halfway through the swap.
  if (!hero) return;
  // The old hero goes with his state process and shadow; the camera waits meanwhile.
  if (rvproc* p = d->hero_state_process; p && rvproc_lives(p) && p != aproc) rvhdr_destroy(&p->hdr);
  d->hero_state_process = nullptr;
  item_clear(&d->hero_anim);
  if (pdata_monk) TearDownShadow(pdata_monk);
  destroy_rvobj(hero);
  // Clearing the reference makes the later hero_obj() call tell whether a new hero was really
  // made.
  item_clear(&d->hero);
  xfer_camera(p_idle, 0);
  load_hero_model(hero_animation(0));
  hero = hero_obj();
  if (!hero) return;
  set_monk_position(pos.x, pos.y, pos.z, heading);
  set_camera_to_look_at_hero();
  destroy_rvprocs_pid(0x9006);
  xfer_camera(p_tarvel_camera_proc, 0);
}

// Only the heading of his angles changes, and the camera's target heading follows it.
void set_monk_position(f32 x, f32 y, f32 z, f32 heading) {
  rvobj* hero = hero_obj();
  if (!hero) return;
  const RVVECTOR pos{x, y, z};
  obj_set_pos(hero, &pos);
  RVVECTOR ang = hero->ang;
  ang.y = heading;
  obj_set_ang(hero, &ang);
  update_rvobj(hero);
  // The next collision tick measures motion from here; without this the whole jump would count as
  // movement.
  old_hero_position = pos;
  if (rvpdata_camera* cam = get_pdata_of_camera()) cam->target_angles.y = heading;
  update_tile_grid();
}

RVVECTOR hero_collision_motion(const RVVECTOR* position) {
  // The height 500 marks "no previous position". The exact comparison works because the same
  // constant is stored, so a real previous height of exactly 500 would also read as none.
  if (old_hero_position.y == HERO_NO_PREVIOUS_HEIGHT) return RVVECTOR{};
  return RVVECTOR{position->x - old_hero_position.x, position->y - old_hero_position.y,
                  position->z - old_hero_position.z};
}

// ---- The main stick ---------------------------------------------------------------------------

stick_move hero_stick_move(f32 s, f32 v) {
  // Removes the dead zone and stretches the rest back to 0..1: with a zone of 0.25, a side of 0.5
  // becomes 0.25 / 0.75, about 0.33, while 0.1 becomes -0.2 and is set to 0 below. Depth has the
  // opposite sign to the vertical input.
  const f32 m = STICK_DEAD_ZONE;
  stick_move out{};
  out.side = s > 0.0f ? (s - m) / (1.0f - m) : s < 0.0f ? (s + m) / (1.0f - m) : 0.0f;
  out.depth = v > 0.0f ? -(v - m) / (1.0f - m) : v < 0.0f ? -(v + m) / (1.0f - m) : 0.0f;
  // Inside the dead zone an axis pulls back past 0; it then counts as centred.
  if ((s > 0.0f && out.side < 0.0f) || (s < 0.0f && out.side > 0.0f)) out.side = 0.0f;
  if ((v > 0.0f && out.depth > 0.0f) || (v < 0.0f && out.depth < 0.0f)) out.depth = 0.0f;
  const f32 length = std::sqrt(out.side * out.side + out.depth * out.depth);
  // A full diagonal has a length of about 1.41; only the deflection is capped, as side and depth
  // serve just for the direction.
  out.deflection = length > 1.0f ? 1.0f : length;
  return out;
}

// Acts in free roam only. This mode test, not the priority rule, keeps the stick from breaking
// meditation, whose priority (1) is below walking's (2).
void handle_monk_stick(f32 side, f32 vertical, s32 run_button, f32 camera_heading) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d || get_tarvel_game_mode() != TGM_FREE_ROAM) return;
  const stick_move mv = hero_stick_move(side, vertical);
  rvobj* hero = hero_obj();
  if (mv.deflection > 0.01f) {
    d->camera_turned = 0;
    if (hero) {
      // Stick directions are relative to the camera: a vertical of -1 gives depth 1, atan2 gives
      // PI / 2, and the target is the camera's heading itself; a vertical of 1 gives the opposite
      // heading.
      const f32 target = norm_angle(camera_heading + std::atan2(mv.depth, mv.side) - PI / 2.0f);
      RVVECTOR ang = hero->ang;
      ang.y = turn_toward_heading(ang.y, target);
      obj_set_ang(hero, &ang);
    }
    rvpdata_anim* a = hero_anim_data();
    if (mv.deflection < RUN_DEFLECTION) {
      request_hero_state(HERO_WALK);
      // The speed goes into the shared state table on each tick, even when the request above was
      // refused. Walking thus ranges from about 0.51 to just under 1.125.
      monk_state_data[HERO_WALK].speed = 0.5f + mv.deflection;
      if (a) set_root_and_obj_movement_weights(a, a->cur.root_weight, 1.0f);
    } else {
      request_hero_state(HERO_RUN);
      // From the threshold of 0.625 to full deflection this runs from about 0.94 to 1.5, or from
      // 1.125 to 1.8 with the button held.
      const f32 speed = (run_button ? 1.8f : 1.5f) * mv.deflection;
      monk_state_data[HERO_RUN].speed = speed;
      if (a)
        set_root_and_obj_movement_weights(a, a->cur.root_weight,
                                          run_button ? speed : 1.2f * mv.deflection);
      if (hero) hero->behaviour &= u8(~RVOBJ_PULL_DOWN);
    }
    hero_set_standing(hero, 0);
    if (hero) correct_camera_angle(as_rvhdr(hero), 0);
    return;
  }
  // While camera_turned is set, a centred stick leaves the hero as he is; moving the stick or an
  // accepted punch clears it.
  if (!d->camera_turned) stop_hero(hero);
}

void handle_monk_input() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  f32 x = 0.0f, y = 0.0f;
  // When no stick position can be read, the hero's turning is zeroed and he is stopped, so he
  // doesn't carry on with his last input.
  if (!get_stick_pos(d->port, 0, &x, &y)) {
    if (rvobj* hero = hero_obj()) {
      const RVVECTOR still{};
      obj_set_ang_vel(hero, &still);
      stop_hero(hero);
    }
    return;
  }
  rvpdata_camera* cam = get_pdata_of_camera();
  handle_monk_stick(x, y, check_switch(d->port, ROW_R2), cam ? cam->target_angles.y : 0.0f);
}

void hero_stop_moving() {
  hero_stop_here();
  // The character manager's processes go on at once; every other caller waits for the pose.
  if (tarvel_pdata && hero_obj() && aproc && aproc->pid != 0xa014 && aproc->pid != 0xa002 &&
      rvproc_has_stack(aproc))
    rvproc_sleep(1.0f);
}

void hero_stop_here() {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  rvobj* hero = hero_obj();
  if (!hero) {
    // The stand state is set directly: stopping is not a request.
    d->hero_state = HERO_STAND;
    return;
  }
  stop_hero(hero);
  // Read after stop_hero, so the animation blended in belongs to the state that call left him in.
  const monk_state_row& row = monk_state_data[d->hero_state];
  if (rvpdata_anim* a = hero_anim_data())
    if (anim_script* anim = hero_animation(row.animation))
      transition_to_anim_script(a, anim, u32(row.anim_flags), 0.1f);
}

// ---- Buttons ----------------------------------------------------------------------------------

s32 tarvel_punch_press(s32 port) {
  if (!from_hero_pad(port) || get_tarvel_game_mode() != TGM_FREE_ROAM) return 0;
  // A press during a punch asks for the state he is already in and gets 0, so it does not restart
  // the punch.
  const s32 took = request_hero_state(HERO_PUNCH);
  if (took) tarvel_pdata->camera_turned = 0;
  return took;
}

s32 tarvel_meditate_press(s32 port) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!from_hero_pad(port)) return 0;
  const s32 top = get_tarvel_game_mode();
  if (top != TGM_FREE_ROAM && top != TGM_MEDITATION) return 0;
  if (get_game_state() == GAME_STATE_ADVENTURE_INTERIOR) return 0;
  // No press counts while he rises or a speed ramp is running, so two ramps never overlap through
  // this button.
  if (d->hero_state == HERO_RISE || d->time_ramp || find_rvproc_pid(PID_SPEED_RAMP)) return 0;
  if (d->hero_state == HERO_MEDITATE) {
    exit_meditation();
    return 1;
  }
  // Meditation has not begun while he sits down, so there is no ramp or mode to undo and the rise
  // alone is enough. From walking or running the request below fails, as sitting down has the
  // lower priority.
  if (d->hero_state == HERO_SIT_DOWN) return request_hero_state(HERO_RISE);
  return request_hero_state(HERO_SIT_DOWN);
}

// The mode on top of the stack decides what the press does; 0 means it was not used. Sitting down,
// meditating and rising ignore it.
s32 tarvel_act_press(s32 port) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!from_hero_pad(port)) return 0;
  const s32 top = get_tarvel_game_mode();
  if (top == TGM_MEDITATION || top == TGM_PUNCHED) return 0;
  if (d->hero_state >= HERO_SIT_DOWN && d->hero_state <= HERO_RISE) return 0;
  switch (top) {
    case TGM_FREE_ROAM:
      // Triggers and characters answer the press through their own parts.
      SERVICE(tarvel_services, trigger_action_button)();
      return 1;
    case TGM_NPC: SERVICE(tarvel_services, conversation_action_button)(); return 1;
    case 2:
    case TGM_MAP: tarvel_pop_game_mode(); return 1;
    case TGM_AWARD:
      tarvel_push_game_mode(TGM_ACTION);
      // A full stack takes no mode 12: the award sees the press through this flag instead.
      if (get_tarvel_game_mode() != TGM_ACTION) tarvel_award_action = 1;
      return 1;
    default: return 0;
  }
}

s32 tarvel_start_allowed(s32 port) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!from_hero_pad(port)) return 0;
  for (s32 pid : {0x9011, PID_TARVEL_INVENTORY, PID_TARVEL_MAP, 0x2098})
    if (find_rvproc_pid(pid)) return 0;
  // These modes block the pause menu from anywhere in the stack, not only from the top.
  for (s32 mode : {TGM_NPC, TGM_CUT_SCENE, TGM_AWARD, TGM_CHEST, TGM_TELEPORT, TGM_PORTAL})
    if (is_game_mode_in_stack(mode)) return 0;
  return d->hero_state == HERO_PUNCH ? 0 : 1;
}

f32 p_tarvel_switch_1() {
  tarvel_punch_press(press_port());
  return -1.0f;
}

f32 p_tarvel_switch_3() {
  tarvel_act_press(press_port());
  return -1.0f;
}

f32 p_tarvel_switch_4() {
  tarvel_meditate_press(press_port());
  return -1.0f;
}

f32 p_tarvel_switch_R1() {
  const s32 port = press_port();
  const tarvel_pdata_t* d = tarvel_pdata;
  if (!from_hero_pad(port) || get_tarvel_game_mode() != TGM_FREE_ROAM) return -1.0f;
  if (find_rvproc_pid(0x2098) || find_rvproc_pid(PID_AWARD) ||
      find_rvproc_pid(PID_TARVEL_INVENTORY))
    return -1.0f;
  // The map screen opens only when the region names a map section; a null or empty name leaves the
  // press without effect.
  const char* map = d->map_data ? d->map_data->map_section.get() : nullptr;
  if (map && *map) start_tarvel_map_screen();
  return -1.0f;
}

f32 p_switch_proc_start() {
  if (tarvel_start_allowed(press_port())) start_tarvel_pause_menu();
  return -1.0f;
}

s32 get_save_progress_flag() { return tarvel_save_on_exit; }
void set_save_progress_flag(s32 value) { tarvel_save_on_exit = value != 0 ? 1 : 0; }

// ---- The state sequences ------------------------------------------------------------------------

namespace {

constexpr s32 MEDITATION_START_SOUND = 5564;
constexpr s32 MEDITATION_END_SOUND = 5565;
constexpr s32 MEDITATION_LOOP_SOUND = 5563;
constexpr s32 HERO_PROC_PRIORITY = 31;

struct ramp_pdata {
  // Stays first: the creation call hands back an rvhdr pointer, which is cast to the whole record.
  rvhdr hdr;
  speed_ramp ramp;
  s32 stepped;  // 0 until the first 20-tick sleep is over
};

struct monitor_pdata {
  rvhdr hdr;
  tarvel_time limit;
};

void pop_if_on_top(s32 mode) {
  if (get_tarvel_game_mode() == mode) tarvel_pop_game_mode();
}

}  // namespace

// Most steps write hero_state directly where the priority rule would refuse them, such as punch
// (4) back to stand (0).
void hero_state_sequence_ended(s32 state) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d) return;
  switch (state) {
    case HERO_HEAD_TURN: request_hero_state(HERO_HEAD_HOLD); break;
    case HERO_HEAD_TURN_OTHER: request_hero_state(HERO_HEAD_HOLD_OTHER); break;
    case HERO_SIT_DOWN: {
      tarvel_push_game_mode(TGM_MEDITATION);
      snd_req(MEDITATION_START_SOUND);
      // The hero's own animation keeps its pace while the world speeds up.
      if (rvobj* hero = hero_obj()) hero->extra |= RVOBJ_FIXED_SPEED;
      request_hero_state(HERO_MEDITATE);
      start_speed_ramp(hero_speed_up_ramp());
      rvhdr* data = nullptr;
      _create_rvproc_generic_tinystack(PID_MEDITATION_MONITOR, HERO_PROC_PRIORITY,
                                       p_monitor_meditation_time, sizeof(monitor_pdata), &data);
      if (data) {
        auto* m = reinterpret_cast<monitor_pdata*>(data);
        // The deadline is fixed from the calendar at the start of the meditation; the monitor only
        // compares against it.
        m->limit = d->calendar;
        add_days_to_time(&m->limit, 7);
      }
      meditate_stream = snd_req(MEDITATION_LOOP_SOUND);
      break;
    }
    case HERO_RISE:
      if (rvobj* hero = hero_obj())
        stop_hero(hero);
      else
        d->hero_state = HERO_STAND;
      break;
    case HERO_PUNCH: d->hero_state = HERO_STAND; break;
    case HERO_PUNCHED:
      // Hours left in unconscious_hours send him to lie unconscious; with none he gets up at once.
      d->hero_state = d->unconscious_hours != 0 ? HERO_UNCONSCIOUS : HERO_GET_UP;
      break;
    case HERO_GET_UP:
      d->hero_state = HERO_STAND;
      if (d->game_mode_top != 0) tarvel_pop_game_mode();
      break;
    case HERO_UNCONSCIOUS:
      d->hero_state = HERO_STAND;
      // The punched state pushed the hit-reaction mode; left on top it would keep the controls,
      // the triggers and the camera stick dead.
      pop_if_on_top(TGM_PUNCHED);
      break;
    default: break;
  }
}

rvproc* start_speed_ramp(speed_ramp ramp) {
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_nostack(PID_SPEED_RAMP, HERO_PROC_PRIORITY, p_ramp_game_speed,
                                             sizeof(ramp_pdata), &data);
  if (!p || !data) return nullptr;
  auto* r = reinterpret_cast<ramp_pdata*>(data);
  r->ramp = ramp;
  r->stepped = 0;
  // Stays set until the ramp's last step clears it; the meditate button and the monitor both check
  // it. A ramp that could not be created leaves it alone.
  if (tarvel_pdata) tarvel_pdata->time_ramp = 1;
  // Speeding up draws a motion trail that lengthens with each step.
  if (ramp.factor > 1.0f) {
    use_feedback_effect = 1;
    feedback_blendrate = FEEDBACK_START;
  }
  return p;
}

// Returns the ticks until its next run, or -1 to end. The first run only waits; with a base speed
// of 1 the speed-up then sets 2, 4, 8, 16 and 32 at 20-tick intervals, and the run that reaches 32
// also finishes.
f32 p_ramp_game_speed() {
  auto* r = reinterpret_cast<ramp_pdata*>(apdata);
  if (!r) return -1.0f;
  const f32 target = r->ramp.target_multiple * original_game_speed;
  f32 speed = rv_game_speed();
  if (r->stepped) {
    speed *= r->ramp.factor;
    SERVICE(rv_services, set_game_speed)(speed);
    // Five steps of 30 take the rate from 50 to 200, within the byte; a ramp with more than six
    // upward steps would wrap it.
    feedback_blendrate =
        u8(feedback_blendrate + (r->ramp.factor > 1.0f ? FEEDBACK_STEP : -FEEDBACK_STEP));
    set_tarvel_time_units(speed);
    if (tarvel_pdata) tarvel_pdata->time_rates_changed = 1;
  }
  if (std::fabs(target - speed) > 0.3f) {
    r->stepped = 1;
    return f32(RAMP_STEP_TICKS);
  }
  // The last step lands exactly on the target; the slow-down ends the trail.
  SERVICE(rv_services, set_game_speed)(target);
  if (r->ramp.factor < 1.0f) use_feedback_effect = 0;
  set_tarvel_time_units(target);
  if (tarvel_pdata) {
    tarvel_pdata->time_ramp = 0;
    tarvel_pdata->time_rates_changed = 1;
  }
  return -1.0f;
}

// Checks again on each tick until the calendar reaches the limit.
f32 p_monitor_meditation_time() {
  auto* m = reinterpret_cast<monitor_pdata*>(apdata);
  const tarvel_pdata_t* d = tarvel_pdata;
  if (!m || !d) return -1.0f;
  if (is_time_a_greater_than_time_b(&m->limit, &d->calendar)) return 1.0f;
  if (!d->time_ramp && !find_rvproc_pid(PID_SPEED_RAMP)) exit_meditation();
  return -1.0f;
}

void exit_meditation() {
  tarvel_pdata_t* d = tarvel_pdata;
  // The wait below lets other processes run, so a second call can arrive in the middle of an exit;
  // the flag turns it away.
  if (in_exit_meditation || !d || !hero_obj()) return;
  in_exit_meditation = 1;
  // When the monitor itself is the caller it must survive to finish the steps below.
  if (!aproc || aproc->pid != PID_MEDITATION_MONITOR) destroy_rvprocs_pid(PID_MEDITATION_MONITOR);
  snd_stop(meditate_stream);
  meditate_stream = 0;
  request_hero_state(HERO_RISE);
  snd_req(MEDITATION_END_SOUND);
  start_speed_ramp(hero_slow_down_ramp());
  // Only a process with its own stack can wait here for normal speed; for others the steps below
  // follow at once, with the ramp still running.
  if (aproc && rvproc_has_stack(aproc))
    while (find_rvproc_pid(PID_SPEED_RAMP)) rvproc_sleep(1.0f);
  // The hero is looked up again because he may have been replaced or removed during the wait.
  if (rvobj* hero = hero_obj()) hero->extra &= u8(~RVOBJ_FIXED_SPEED);
  if (d->game_mode_top != 0) tarvel_pop_game_mode();
  in_exit_meditation = 0;
}
