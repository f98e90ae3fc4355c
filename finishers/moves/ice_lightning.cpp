// ice_lightning.cpp -- more of single characters' finisher effects: the ice ball that melts or
// freezes the victim, the late tinkle of the ice, and the lightning objects that widen, scroll
// and flicker.

#include "audio/game/game_sound.h"
#include "combat/looks/looks.h"
#include "combat/projectiles/projectiles.h"
#include "fight/fighter/fighter.h"
#include "fight/gameutil/gameutil.h"
#include "finishers/endstrike/endstrike.h"
#include "finishers/moves/moves.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

constexpr s32 PRIORITY_FX = 31;

// The ice ball: thrown from the hand bone, larger than its model, half a turn off the throw.
constexpr s32 ICEBALL_BONE = 24;
constexpr f32 ICEBALL_SPEED = 0.14f, ICEBALL_CONE = 10.0f;
constexpr s32 ICEBALL_LIFE = 10, ICEBALL_HIT_LIFE = 13;
constexpr f32 ICEBALL_SCALE = 1.3f, ICEBALL_TURN = 1.57f, ICEBALL_SPIN = 0.4f;
constexpr f32 ICEBALL_DEPTH = -50.0f;
// What the flight test is given: its reach and its far limit (squared ground distances).
constexpr f32 ICEBALL_REACH = 0.2f, ICEBALL_FAR = 225.0f;

constexpr f32 TINKLE_DELAY = 60.0f;

// The widening of a lightning object, by row: the x scales of the two steps' starts and end, each
// step's increment and the ticks each step lasts.
struct lightning_scaling {
  f32 x_scale[3];
  f32 step[2];
  f32 sleep[2];
};
constexpr lightning_scaling ostrand_scaling_data[LIGHTNING_ROWS] = {
    {{0.5f, 0.5f, 1.0f}, {1.0f, 0.03f}, {10.0f, 500.0f}},
    {{0.5f, 0.5f, 1.0f}, {1.0f, 0.03f}, {10.0f, 500.0f}},
    {{0.7f, 0.7f, 1.3f}, {1.0f, 0.01f}, {15.0f, 500.0f}},
};
constexpr s32 LIGHTNING_STEPS = 2;
constexpr f32 FLASH_SLEEP_ROW_2 = 20.0f, FLASH_SLEEP = 5.0f, FLASH_HIDDEN_EXTRA = 5.0f;

rvobj* live(const item& it) { return as_rvobj(item_check(&it)); }

template <class T>
T* payload() {
  return reinterpret_cast<T*>(apdata);
}

template <class T>
T* start_fx(s32 pid, rvproc_entry* body) {
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_nostack(pid, PRIORITY_FX, body, sizeof(T), &data);
  if (!p || !data) return nullptr;
  zero_pdata_payload(sizeof(T), data);
  return reinterpret_cast<T*>(data);
}

// The ice ball's look: larger, half a turn off the throw; a spinning core drawn in front, a glow
// that moves with it and a halo facing the camera, neither writing depth.
void shape_iceball(rvobj* ball) {
  const RVVECTOR scale = {ICEBALL_SCALE, ICEBALL_SCALE, ICEBALL_SCALE};
  obj_set_scale(ball, &scale);
  ball->ang.y += ICEBALL_TURN;
  ball->motion |= RVOBJ_ANG_SET;
  if (rvsobj* core = obj_create_sobjs_by_id(ball, 1)) {
    const RVVECTOR spin = {ICEBALL_SPIN, 0.0f, 0.0f};
    sobj_set_ang_vel(core, &spin);
    core->motion |= RVOBJ_ANG_SET | RVOBJ_ANG_VEL;
    core->z_offset = ICEBALL_DEPTH;
  }
  if (rvsobj* glow = obj_create_sobjs_by_id(ball, 2)) {
    glow->motion = u8((glow->motion | RVOBJ_ANG_CHANGED) & ~RVOBJ_GRAVITY);
    glow->render |= RVSOBJ_NO_ZWRITE;
  }
  if (rvsobj* halo = obj_create_sobjs_by_id(ball, 3)) {
    halo->render |= RVSOBJ_FACE_CAMERA | RVSOBJ_NO_ZWRITE;
    halo->z_offset = ICEBALL_DEPTH;
  }
}

// The ice ball's handlers have the ball linger 13 ticks in the distance test.
[[noreturn]] void linger() {
  if (auto* d = payload<projectile_pdata>()) d->ticks_left = f32(ICEBALL_HIT_LIFE);
  jump_sleep(p_3d_distance_handler, 0.0f);
}

}  // namespace

// ---- The ice ball ------------------------------------------------------------------------------

void rvh_start_endstrike_iceball(s32 kind) {
  rvproc_entry* handler = kind == 0 ? fq_kill_myself : kind == 1 ? frimmel_freeze_victim : nullptr;
  rvpdata_plyr* me = plyr_pdata;
  rvobj* body = me ? as_rvobj(item_check(&me->obj)) : nullptr;
  if (!handler || !body) return;
  // The model comes from the thrower's art through the service, as every prop of these effects.
  const sec_slot_handle art = me->plyr_num == 0 ? 0x3000A : 0x4000A;
  rvobj* ball =
      SERVICE(moves_services, load_model_from_slot)(art, "ICEBALL", PROJECTILE_OBJECT_ID, 0);
  if (!ball)
    ball =
        SERVICE(moves_services, load_model_from_slot)(art + 1, "ICEBALL", PROJECTILE_OBJECT_ID, 0);
  if (!ball) return;
  insert_fgnd_rvobj(ball);
  obj_set_all_sobjs_priority(ball, PROJECTILE_SOBJ_PRIORITY);
  const RVVECTOR offset = {0.0f, 0.0f, 0.0f};
  if (!start_projectile_from_plyr_bone(get_bid_with_flip(body, ICEBALL_BONE), ball, nullptr,
                                       &offset, ICEBALL_SPEED, ICEBALL_CONE)) {
    rvhdr_destroy(as_rvhdr(ball));
    return;
  }
  // The ball goes with its process, as a model the projectile loads itself does.
  if (rvhdr* p = item_check(&proj_pdata->own_proc))
    rv_append(as_rvhdr(ball), &reinterpret_cast<rvproc*>(p)->data_list);
  set_active_projectile_p_handler(handler);
  set_active_projectile_max_ticks(ICEBALL_LIFE);
  active_projectile_setup_done();
  shape_iceball(ball);
}

f32 fq_kill_myself() { linger(); }

f32 frimmel_freeze_victim() {
  endstrike_state* s = get_endstrike_state_ptr();
  if (rvproc* victim = s ? s->victim_proc.get() : nullptr)
    xfer_player_proc(victim, frimmel_rx_freeze);
  linger();
}

f32 p_3d_distance_handler() {
  auto* d = payload<projectile_pdata>();
  rvobj* ball = d ? live(d->obj) : nullptr;
  if (!ball) return -1.0f;
  d->ticks_left -= 1.0f;
  rvobj* thrower = live(d->owner_obj);
  rvobj* victim = item_check(&d->target.his_proc) ? d->target.his_obj : nullptr;
  const s32 reach = thrower && victim
                        ? simple_3d_projectile_collision(&thrower->pos, &victim->pos, &ball->pos, 0,
                                                         ICEBALL_REACH, ICEBALL_FAR, 0.0f)
                        : 2;
  if (reach != 2 && d->ticks_left >= 0.0f) return 1.0f;
  rvhdr_destroy(as_rvhdr(ball));
  return -1.0f;
}

f32 frimmel_rx_freeze() {
  freeze_player();
  snd_req(SND_FREEZE);
  jump_sleep(player_sleep_forever, 1.0f);
}

namespace {
f32 tinkle_now() {
  snd_req(SND_TINKLE);
  jump_sleep(player_sleep_forever, 1.0f);
}
}  // namespace

f32 frimmel_his_tinkle_snd() { jump_sleep(tinkle_now, TINKLE_DELAY); }

// ---- Lightning ---------------------------------------------------------------------------------

void start_ostrand_lightning_scroll(rvobj* obj, f32 y_scale, f32 speed, s32 flash, s32 row) {
  if (!obj || row < 0 || row >= LIGHTNING_ROWS) return;
  auto* s = start_fx<lightning_scroll_pdata>(PID_LIGHTNING, p_ostrand_lightning_scrolling);
  if (!s) return;
  item_set(&s->obj, as_rvhdr(obj));
  s->start = {0.0f, y_scale, 1.0f};
  s->target = {0.0f, y_scale, 1.0f};
  s->row = row;
  uv_scroll_control* scroll = find_uv_scroll_control_for_obj(as_rvhdr(obj));
  if (scroll) scroll->speed_v1 = speed;
  if (!flash) return;
  auto* f = start_fx<lightning_flash_pdata>(PID_LIGHTNING, p_ostrand_lightning_flash);
  if (!f) return;
  item_set(&f->obj, as_rvhdr(obj));
  if (scroll) item_set(&f->scroll, &scroll->hdr);
  f->speed = speed;
  f->base_sleep = row == 2 ? FLASH_SLEEP_ROW_2 : FLASH_SLEEP;
}

f32 p_ostrand_lightning_scrolling() {
  auto* s = payload<lightning_scroll_pdata>();
  rvobj* obj = s ? live(s->obj) : nullptr;
  if (!obj || s->index >= LIGHTNING_STEPS) return -1.0f;
  const lightning_scaling& row = ostrand_scaling_data[s->row];
  const s32 i = s->index;
  s->start.x = row.x_scale[i];
  s->target.x = row.x_scale[i + 1];
  s->step = {row.step[i], 0.0f, 0.0f};
  start_obj_scalar_proc(obj, &s->start, &s->target, &s->step);
  obj_set_scale(obj, &s->start);
  s->index = i + 1;
  return row.sleep[i];
}

f32 p_ostrand_lightning_flash() {
  auto* f = payload<lightning_flash_pdata>();
  rvobj* obj = f ? live(f->obj) : nullptr;
  if (!obj) return -1.0f;
  ++f->ticks;
  if (f->ticks & 1) {
    hide_obj(obj);
    return frand(f->base_sleep + FLASH_HIDDEN_EXTRA);
  }
  unhide_obj(obj);
  if (auto* scroll = reinterpret_cast<uv_scroll_control*>(item_check(&f->scroll)))
    scroll->speed_v1 = randu0(3) == 0 ? -f->speed : f->speed;
  return frand(f->base_sleep);
}
