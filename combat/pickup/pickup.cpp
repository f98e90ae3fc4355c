// pickup.cpp -- the pickup button, the grab of a floor item and what taking it does, and a carried
// arena weapon put back where it lay.

#include "combat/pickup/pickup.h"

#include <cmath>

#include "combat/anim/anim_verbs.h"
#include "combat/stance/stance.h"
#include "combat/states/states.h"
#include "combat/styles/styles.h"
#include "combat/weapons/weapons.h"
#include "fight/cams/cams.h"
#include "fight/monitors/monitors.h"
#include "fight/pads/pads.h"
#include "kernel/math/gxmath.h"
#include "kernel/proc/rv_services.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"
#include "scene/anim/rv_anim.h"
#include "scene/obj/rv_obj.h"

// Lets a fighter take an item from the arena floor, and puts a carried weapon back. The button
// handler only tests whether a grab is possible and hands over x_pickup, which tests again and
// runs do_pickup in the fighter's process. An item is in one list at a time, the floor list or a
// fighter's carried list, and membership of the floor list decides who gets it. The table below
// maps the angle of the item to a grab animation and the frame at which the item changes hands. A
// weapon also switches the fighter to an arena moveset.
const weapon_grab_row weapon_grab_table[WEAPON_GRAB_ROWS] = {
    {15, 0.0f, 3, 3, 1.5f},  {15, -5.22f, 2, 5, 1.5f}, {14, -4.2f, 1, 6, 1.5f},
    {14, -3.3f, 0, 7, 1.5f}, {15, -2.9f, 8, 8, 1.5f},  {14, -2.2f, 7, 0, 1.5f},
    {14, -1.4f, 6, 1, 1.5f}, {14, -0.8f, 5, 2, 1.5f},  {0, 0, 0, 0, 0},
};

namespace {

constexpr f32 TWO_PI = 6.2831853f;
// The grab's camera swing: orbit, radius, height, yaw offset, pitch, move and hold ticks.
constexpr f32 GRAB_CAM_ORBIT = 2.5f, GRAB_CAM_RADIUS = 3.5f, GRAB_CAM_HEIGHT = 2.0f,
              GRAB_CAM_YAW = -0.4f, GRAB_CAM_PITCH = 0.15f;
constexpr s32 GRAB_CAM_MOVE_TICKS = 25, GRAB_CAM_HOLD_TICKS = 70;
constexpr u32 GRAB_ANIM_FLAGS = 3;
constexpr f32 GRAB_BLEND = 0.1f, GRAB_SPEED = 0.35f, STAND_BLEND = 0.05f;

rvlist* floor_list() { return &g_game_info.bgnd.bgnd_item_list; }

bgnd_displayed_item* as_item(rvptr* n) {
  return reinterpret_cast<bgnd_displayed_item*>(n->target.get());
}

bool is_weapon(const bgnd_displayed_item* item) {
  return item->kind == BGND_ITEM_ONE_WEAPON || item->kind == BGND_ITEM_TWO_WEAPONS;
}

// Moves the item's node from one list to the other, keeping its ownership.
void move_item(bgnd_displayed_item* item, rvlist* from, rvlist* to) {
  // The same node is reinserted, so nothing is allocated; when the item is not in the source list,
  // nothing happens.
  if (rvptr* n = rv_pull(as_rvhdr(item), from)) insert_rvptr(n, to);
}

anim_script* grab_animation(s32 anim) {
  // A number outside the table falls back to grab animation 0.
  return shared_ani[SHARED_ANI_GRAB + (anim >= 0 && anim < GRAB_ANIMS ? anim : 0)].get();
}

// The arena moveset the weapon lends, or null when it names none that is loaded.
moveset* lent_moveset(const bgnd_displayed_item* item) {
  // Only 0 and 1 name an arena moveset; one without a style table counts as not loaded.
  if (item->arena_moveset > 1) return nullptr;
  moveset* m = &global_movesets[ARENA_MOVESET_FIRST + s32(item->arena_moveset)];
  return m->style_table.get() ? m : nullptr;
}

[[noreturn]] void exit_move() { jump_sleep(script_exit_table[SCRIPT_EXIT_J_EXIT].get(), 0.0f); }

}  // namespace

// ---- Reach and the grab's animation ---------------------------------------------------------

bgnd_displayed_item* floor_item_in_reach(const rvobj* fighter, RVVECTOR* offset) {
  if (!fighter) return nullptr;
  // The first item in list order that is within reach wins, not the nearest one.
  for (rvptr* n = first_rvptr(floor_list()); n; n = next_rvptr(n)) {
    bgnd_displayed_item* item = as_item(n);
    // The item's position comes from its first scene object, or from the second when the first is
    // absent; with neither it cannot be picked up.
    const rvsobj* s = item->sobj[0].get() ? item->sobj[0].get() : item->sobj[1].get();
    if (!s) continue;
    RVVECTOR d = {fighter->pos.x - s->pos.x, fighter->pos.y - s->pos.y, fighter->pos.z - s->pos.z};
    if (d.x * d.x + d.z * d.z < PICKUP_REACH_SQ && std::fabs(d.y) < PICKUP_REACH_HEIGHT) {
      // The height is dropped once it has passed the test, so the animation weight depends on
      // horizontal distance alone. The offset runs from the item to the fighter.
      d.y = 0.0f;
      if (offset) *offset = d;
      return item;
    }
  }
  return nullptr;
}

s32 weapon_grab_row_for(f32 angle) {
  // Angles outside the range use row 0; the negated test sends a NaN there too.
  if (!(angle > GRAB_ANGLE_BEHIND && angle < weapon_grab_table[7].threshold)) return 0;
  s32 row = 1;
  // The thresholds of rows 1 to 6 must ascend, since the row is 1 plus the number of them at or
  // below the angle. For -2.5 those are -5.22, -4.2, -3.3 and -2.9, which gives row 5; -1.0 passes
  // all six and gives row 7.
  for (s32 i = 1; i <= 6; ++i)
    if (weapon_grab_table[i].threshold <= angle) ++row;
  return row;
}

// The weight is chosen by distance in steps, with ramps for animation 3 only: at 1.1 that one
// gives 0.35 + 0.15 * 0.1 / 0.3 = 0.40, while animation 8 gives 0.35 at 1.2.
f32 grab_anim_weight(const RVVECTOR* offset, s32 anim) {
  const f32 sq = offset->x * offset->x + offset->y * offset->y + offset->z * offset->z;
  const f32 d = sq > 0.0f ? std::sqrt(sq) : 0.0f;
  switch (anim) {
    case 3:
      if (d < 0.85f) return 0.15f;
      if (d < 1.0f) return 0.15f + 0.35f * (d - 0.75f) / 0.2f;
      if (d < 1.25f) return 0.35f + 0.15f * (d - 1.0f) / 0.3f;
      return d < 1.4f ? 0.8f : 0.9f;
    case 8:
      if (d < 1.1f) return 0.1f;
      return d < 1.4f ? 0.35f : 0.45f;
    default: return d < 1.0f ? 0.15f : 0.35f;
  }
}

void set_grab_anim_weighting(const RVVECTOR* offset, s32 anim) {
  set_ani_weight(grab_anim_weight(offset, anim));
}

// ---- The button and the grab ----------------------------------------------------------------

f32 switch_proc_pickup() {
  plyr_info_struct* p = pressing_player();
  rvpdata_plyr* f = p ? p->pdata : nullptr;
  if (!f || p->character == NO_CHARACTER) return -1.0f;
  // Each refusal returns -1.0 without touching the fighter; the reach test needs no offset yet, as
  // x_pickup measures it afresh.
  if (f->state & STATE_IN_MOVE) return -1.0f;
  rvobj* o = as_rvobj(item_check(&f->obj));
  if (is_pX_airborn(p->plyr_num) || is_plyr_airborn(o, f)) return -1.0f;
  if (!floor_item_in_reach(o, nullptr)) return -1.0f;
  return guarded_press(x_pickup, STATE_JUMP_KICK_REQUEST);
}

f32 x_pickup() {
  rvpdata_plyr* f = plyr_pdata;
  if (!f) rvproc_die();
  // The conditions are tested again because the fighter or the item may have changed since the
  // press. Whatever the outcome, this function ends in exit_move and does not return.
  if (!(f->state & STATE_IN_MOVE) && !am_i_airborn()) {
    RVVECTOR offset;
    if (bgnd_displayed_item* item = floor_item_in_reach(plyr_obj, &offset))
      do_pickup(item, &offset);
  }
  exit_move();
}

void do_pickup(bgnd_displayed_item* item, const RVVECTOR* offset) {
  rvpdata_plyr* f = plyr_pdata;
  if (!f || !item || !offset) return;
  s32 mirrored = am_i_flipped() ? 1 : 0;
  set_my_state(STATE_PICKUP);
  item_set(&f->floor_item, as_rvhdr(item));
  disable_bgnd_obj_repel(item);
  special_move_cam_setup(GRAB_CAM_ORBIT, GRAB_CAM_RADIUS, GRAB_CAM_HEIGHT, GRAB_CAM_YAW,
                         GRAB_CAM_PITCH, GRAB_CAM_MOVE_TICKS, GRAB_CAM_HOLD_TICKS, 0);

  // The angle from the fighter's heading to the item, folded onto the left side: an item on the
  // right is grabbed with the other side's animation.
  f32 angle = gxMathArcTanYX(offset->x, offset->z) - (plyr_obj ? plyr_obj->ang.y : 0.0f);
  // With an angle of 1.0 the lookup uses -1.0, row 7, and the mirrored flag is inverted to choose
  // the row's other animation.
  if (angle > 0.0f) {
    angle = -angle;
    mirrored = 1 - mirrored;
  }
  if (angle < -TWO_PI) angle += TWO_PI;
  const s32 row = weapon_grab_row_for(angle);
  const weapon_grab_row& grab = weapon_grab_table[row];
  const s32 anim = s32(mirrored ? grab.anim_mirrored : grab.anim_normal);

  // The animation process is sent to idle first, because from here this process steps the grab
  // animation itself.
  if (plyr_anim_proc) xfer_proc(plyr_anim_proc, p_anim_idle);
  init_ground_move();
  tightrope_restrictions_off();
  blend_to_ani(grab_animation(anim), GRAB_ANIM_FLAGS, GRAB_BLEND);
  set_grab_anim_weighting(offset, anim);
  set_ani_speed(GRAB_SPEED);
  // Time passes while the animation runs to the grab frame, so the item's place in the floor list
  // has to be checked again afterwards.
  ani_to_frame_x(grab.grab_frame);

  if (!find_in_rvlist(as_rvhdr(item), floor_list())) {  // the other fighter took it
    // Rows 1 and 2 when mirrored, and rows 6 and 7 when not, finish in the fstance; the other rows
    // finish in the ordinary stance.
    const bool turned = mirrored ? (row == 1 || row == 2) : (row == 6 || row == 7);
    if (turned)
      blend_to_fstance(STAND_BLEND);
    else
      blend_to_stance(STAND_BLEND);
    return;
  }

  set_ani_speed(GRAB_SPEED);
  tightrope_restrictions_on();
  if (!is_weapon(item)) {
    move_item(item, floor_list(), &f->carried_items);
    if (rvsobj* s = item->sobj[0].get()) hide_sobj(s);
    set_ani_weight(1.0f);
    // The jump leaves this function for good, so the blend to stance below is reached only without
    // a script function or an active script.
    if (item->extra && active_cmdscript) {
      active_cmdscript->next_function = s32(item->extra);
      jump_sleep(bgnd_call_script_function, 0.0f);
    }
    blend_to_stance(STAND_BLEND);
    return;
  }

  // Tested before the item leaves the floor list, so a weapon that cannot be used stays there and
  // gets its repel back.
  if (!lent_moveset(item)) {
    OSReport("duelforge: a floor weapon lends arena moveset %u, which is not loaded; it stays\n",
             item->arena_moveset);
    enable_bgnd_obj_repel(item);
    set_ani_weight(1.0f);
    blend_to_stance(STAND_BLEND);
    return;
  }
  set_my_state(STATE_PICKUP_WEAPON);
  move_item(item, floor_list(), &f->carried_items);
  switch_to_bgnd_moveset(f, s32(item->arena_moveset));
  if (item->show_id) bgnd_hide_sobj(s32(item->show_id));
  for (auto& s : item->sobj)
    if (rvsobj* sobj = s.get()) hide_sobj(sobj);
  set_ani_weight(1.0f);
  blend_to_stance(STAND_BLEND);
}

// ---- Putting a weapon back ------------------------------------------------------------------

void drop_active_weapon_to_original_position(rvpdata_plyr* record) {
  if (!record) return;
  bgnd_displayed_item* item = nullptr;
  // Only the first weapon in the carried list is put back; other carried items stay with the
  // fighter.
  for (rvptr* n = first_rvptr(&record->carried_items); n && !item; n = next_rvptr(n))
    if (is_weapon(as_item(n))) item = as_item(n);
  if (!item) return;
  move_item(item, &record->carried_items, floor_list());
  enable_bgnd_obj_repel(item);
  plyr_weapon_release(record);
  plyr_weapon2_release(record);
  for (s32 i = 0; i < 2; ++i) {
    const RVVECTOR& pos = i ? item->pos2 : item->pos1;
    const RVVECTOR& ang = i ? item->ang2 : item->ang1;
    rvobj* o = item->obj[i].get();
    // A slot without an object is skipped along with its scene object, which covers items that
    // fill just one slot.
    if (!o) continue;
    o->motion |= RVOBJ_ANG_SET | RVOBJ_POS_SET;
    o->pos = pos;
    // The object is moved to the stored pose but left hidden; the scene object, given the same
    // pose, is what shows on the floor.
    o->ang = ang;
    update_rvobj(o);
    hide_obj(o);
    if (rvsobj* s = item->sobj[i].get()) {
      s->pos = pos;
      s->ang = ang;
      unhide_sobj(s);
      update_rvsobj(s);
    }
  }
  // Undoes the bgnd_hide_sobj made when the weapon was taken; an id of 0 means there is nothing to
  // show.
  if (item->show_id) bgnd_unhide_sobj(s32(item->show_id));
}

void pickup_install() {
  pads_services.switch_proc_pickup = switch_proc_pickup;
  styles_services.drop_active_weapon_to_original_position = drop_active_weapon_to_original_position;
}
