// staging.cpp -- the special-move staging functions of characters' move scripts: placements next
// to, behind and above the opponent, the swap of places, the teleport scale, the blast, the
// scripted attack, and the arena's level swap.

#include "combat/staging/staging.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "arenas/bgnd/bgnd.h"
#include "combat/anim/anim_verbs.h"
#include "combat/cmds/cmds.h"
#include "combat/hits/hits.h"
#include "combat/reactions/reactions.h"
#include "fight/collision/collision.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/pads/pads.h"
#include "fight/round/round.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"
#include "scene/art/art.h"
#include "scene/cmds/script_cmds.h"

s32 current_level = 0;

namespace {

rvobj* obj_of(const item* it) { return as_rvobj(item_check(it)); }

// The current fighter and his opponent with their objects, or false.
bool both(rvpdata_plyr*& me, rvobj*& mine, rvobj*& his) {
  me = plyr_pdata;
  if (!me) return false;
  mine = obj_of(&me->obj);
  his = me->his_pdata ? obj_of(&me->his_pdata->obj) : nullptr;
  return mine && his;
}

// Puts the mover at the opponent's x and z plus u x k; y stays unless a height is given.
bool place(f32 k, const f32* height) {
  rvpdata_plyr* me;
  rvobj *mine, *his;
  if (!both(me, mine, his)) return false;
  const RVVECTOR u = unit_from_him(&mine->pos, &his->pos);
  mine->pos.x = his->pos.x + u.x * k;
  mine->pos.z = his->pos.z + u.z * k;
  if (height) mine->pos.y = *height;
  mine->motion |= RVOBJ_POS_CHANGED;
  return true;
}

// Unless in the arena that keeps its own line, the line's last position becomes his.
void line_to_opponent() {
  if (g_game_info.bgnd.bgnd_row == ARENA_NO_LINE_UPDATE) return;
  rvpdata_plyr* me;
  rvobj *mine, *his;
  if (!both(me, mine, his)) return;
  set_constrain_last_pos(me->plyr_num, &his->pos);
}

void set_reflection_hidden(rvpdata_plyr* record, bool hidden) {
  rvobj* reflection = record ? obj_of(&record->reflection_double) : nullptr;
  if (!reflection) return;
  if (hidden)
    reflection->frame_flags |= RVOBJ_HIDDEN;
  else
    reflection->frame_flags &= u8(~RVOBJ_HIDDEN);
}

RpAtomic* colour_atomic(RpAtomic* atomic, void* colour) {
  set_atomic_material_color(atomic, static_cast<const RwRGBA*>(colour));
  return atomic;
}

}  // namespace

RVVECTOR unit_from_him(const RVVECTOR* mine, const RVVECTOR* his) {
  RVVECTOR u = {mine->x - his->x, 0.0f, mine->z - his->z};
  const f32 len = std::sqrt(u.x * u.x + u.z * u.z);
  if (len <= 0.0f) return {0.0f, 0.0f, 0.0f};
  return {u.x / len, 0.0f, u.z / len};
}

void zephrin_teleport_position() {
  if (!place(-2.0f, nullptr)) return;
  line_to_opponent();
  clear_my_face_opponent_flag();
  bgnd_clear_danger_zone_callback(plyr_pdata);
}

void vexmire_teleport_position() {
  const f32 y = g_game_info.bgnd.ground_height + 2.2f;
  if (!place(-3.0f, &y)) return;
  bgnd_clear_danger_zone_callback(plyr_pdata);
  line_to_opponent();
}

void talvio_teleport_position() {
  if (place(1.25f, nullptr)) line_to_opponent();
}

void ysvarra_sky_set_position() {
  const f32 y = g_game_info.bgnd.ground_height + 4.0f;
  place(3.0f, &y);
}

void disable_ysvarra_collisions(s32 off) {
  rvpdata_plyr* me = plyr_pdata;
  if (!me || (me->character != CHAR_SKY_DROP && me->character != CHAR_PARTNERS)) return;
  rvobj* obj = obj_of(&me->obj);
  if (off == 1) {
    me->collision_disable = 1;
    if (obj) obj->behaviour &= u8(~(RVOBJ_TIGHTROPE | RVOBJ_GROUNDED));
  } else {
    me->collision_disable = 0;
    if (obj) obj->behaviour |= RVOBJ_TIGHTROPE | RVOBJ_GROUNDED;
  }
}

void switch_plyr_positions() {
  rvobj* one = g_game_info.players[0].obj.get();
  rvobj* two = g_game_info.players[1].obj.get();
  if (!one || !two) return;
  const RVVECTOR one_was = one->pos;
  const RVVECTOR to_two = {two->pos.x, one->pos.y, two->pos.z};
  const RVVECTOR one_ang = one->ang;
  move_player(one, &to_two, &one_ang);
  const RVVECTOR to_one = {one_was.x, two->pos.y, one_was.z};
  const RVVECTOR two_ang = two->ang;
  move_player(two, &to_one, &two_ang);
}

// ---- The teleport scale ------------------------------------------------------------------------

void start_vexmire_teleport_scale(f32 step, f32 shrink_time) {
  rvpdata_plyr* me = plyr_pdata;
  rvobj* obj = me ? obj_of(&me->obj) : nullptr;
  if (!obj) return;
  rvhdr* data = nullptr;
  if (!_create_rvproc_generic_tinystack(PID_TELEPORT_SCALE, PRIORITY_STAGING, p_vexmire_scale,
                                        sizeof(teleport_scale_pdata), &data) ||
      !data)
    return;
  auto* d = reinterpret_cast<teleport_scale_pdata*>(data);
  item_set(&d->obj, as_rvhdr(obj));
  d->record = me;
  d->countdown = TELEPORT_COUNTDOWN;
  d->phase = 0;
  d->shrink_time = shrink_time;
  d->scale = 1.0f;
  d->step = step;
  obj->motion |= RVOBJ_SCALE;
  obj->scale = {1.0f, 1.0f, 1.0f};
  set_reflection_hidden(me, true);
}

f32 p_vexmire_scale() {
  auto* d = reinterpret_cast<teleport_scale_pdata*>(apdata);
  rvobj* obj = d ? obj_of(&d->obj) : nullptr;
  if (!obj) return -1.0f;
  // The fighter record is the object's: it lives while the object does.
  d->countdown -= game_speed;
  if (d->countdown < 0.0f) {
    obj->motion &= u8(~RVOBJ_SCALE);
    set_reflection_hidden(d->record, false);
    return -1.0f;
  }
  if (d->phase == 0) {
    d->scale = std::max(TELEPORT_MIN_SCALE, d->scale - d->step);
    d->shrink_time -= game_speed;
    if (d->shrink_time < 0.0f) {
      d->phase = 1;
      return 1.0f;
    }
  } else {
    d->scale += d->step;
    if (d->scale > 1.0f) {
      set_reflection_hidden(d->record, false);
      obj->motion &= u8(~RVOBJ_SCALE);
      return -1.0f;
    }
  }
  obj->scale = {d->scale, d->scale, d->scale};
  return 1.0f;
}

// ---- The blast ---------------------------------------------------------------------------------

s32 blast_alpha(s32 remaining, s32 total, s32 start, s32 end) {
  if (remaining == total) return start;
  f32 t = f32(remaining) / f32(total - remaining);
  t = std::clamp(t, 0.0f, 1.0f);
  return s32(f32(end) * (1.0f - t) + f32(start) * t);
}

void blast_effect_at_plyr() {
  rvpdata_plyr* me = plyr_pdata;
  rvobj* mine = me ? obj_of(&me->obj) : nullptr;
  if (!mine) return;
  rvobj* blast = load_named_model_for_player("BLAST", me->plyr_num, BLAST_OBJECT_ID, 1);
  if (!blast) {
    OSReport("duelforge: the blast model is missing; no blast\n");
    return;
  }
  blast->pos = {mine->pos.x, g_game_info.bgnd.ground_height, mine->pos.z};
  blast->motion |= RVOBJ_POS_CHANGED | RVOBJ_SCALE;
  blast->scale = {BLAST_START_SCALE, BLAST_START_SCALE, BLAST_START_SCALE};
  insert_fgnd_rvobj(blast);
  rvhdr* data = nullptr;
  rvproc* p = _create_rvproc_generic_tinystack(PID_BLAST, PRIORITY_STAGING, p_blast,
                                               sizeof(blast_pdata), &data);
  if (!p || !data) {
    rvhdr_destroy(as_rvhdr(blast));
    return;
  }
  auto* d = reinterpret_cast<blast_pdata*>(data);
  item_set(&d->obj, as_rvhdr(blast));
  d->remaining = d->total = BLAST_TICKS;
  d->start_alpha = BLAST_START_ALPHA;
  d->end_alpha = BLAST_END_ALPHA;
  // The model dies with the process.
  rv_append(as_rvhdr(blast), &p->data_list);
}

f32 p_blast() {
  auto* d = reinterpret_cast<blast_pdata*>(apdata);
  rvobj* obj = d ? obj_of(&d->obj) : nullptr;
  if (!obj) return -1.0f;
  const f32 s = std::min(BLAST_MAX_SCALE, obj->scale.x + BLAST_GROWTH);
  obj->scale = {s, s, s};
  RwRGBA colour = {100, 255, 100,
                   u8(blast_alpha(d->remaining, d->total, d->start_alpha, d->end_alpha))};
  for (s32 c = 0; c < obj->clump_count && c < 2; ++c)
    if (RpClump* clump = obj->clump[c]) RpClumpForAllAtomics(clump, colour_atomic, &colour);
  d->remaining -= 1;
  return d->remaining < 0 ? -1.0f : 1.0f;
}

// ---- The scripted attack -----------------------------------------------------------------------

void attack_opponent_with(anim_script* anim, const attack_record* a, s32 c) {
  rvpdata_plyr* me = plyr_pdata;
  if (!me || !a) return;
  set_attackers_attack_region(a->region);
  me->attack_start_tick = game_tick_ctr;
  me->attack_phase = 1;
  set_block_requirement(a->block);
  attack_to_frame_x(anim, a->voice, a->swing, u32(a->blend_mode), a->windup_end_frame, a->blend,
                    a->speed, a->weight);
  me->attack_phase = 2;
  ani_to_frame_x_col(a->region, c, a->block, a->hit_end_frame, a->size, a->attack, a->damage);
  me->attack_phase = 3;
}

// ---- The level swap ----------------------------------------------------------------------------

s32 next_swap_level(s32 current, s32 rows) {
  const s32 next = current + 1;
  return next >= rows - 1 ? 0 : next;
}

f32 p_swap_levels() {
  const s32 mode = get_mode_of_play();
  if (mode == MODE_OF_PLAY_BOARD_GAME || mode == MODE_OF_PLAY_PUZZLE) return -1.0f;
  const bgnd_data_table_row* data = g_game_info.bgnd.bgnd_data.get();
  const cmo* script = g_game_info.bgnd.bgnd_script.get();
  if (!data || !script || !data->levels) return -1.0f;
  current_level =
      next_swap_level(current_level, get_row_count_for_table_by_pointer(script, data->levels));
  bgnd_swap_level(current_level);
  if (g_game_info.players[0].obj && g_game_info.players[1].obj) move_plyrs_to_round_start();
  g_game_info.bgnd.bgnd_level_num = u32(current_level);
  return -1.0f;
}

void combat_staging_install() {
  cmd_combat_services.attack_opponent_with = [](anim_script* anim, s32 record, s32 c) {
    attack_opponent_with(anim, word_to_addr<const attack_record>(u32(record)), c);
  };
  pads_services.p_swap_levels = p_swap_levels;
  script_command_bind(1123, "_switch_plyr_positions", switch_plyr_positions);
  script_command_bind(1124, "_disable_ysvarra_collisions",
                      [] { disable_ysvarra_collisions(word_arg(1)); });
  script_command_bind(1125, "_ysvarra_sky_set_position", ysvarra_sky_set_position);
  script_command_bind(1126, "_zephrin_teleport_position", zephrin_teleport_position);
  script_command_bind(1153, "_talvio_teleport_position", talvio_teleport_position);
  script_command_bind(1154, "_vexmire_teleport_position", vexmire_teleport_position);
  script_command_bind(1156, "_blast_effect_at_plyr", blast_effect_at_plyr);
  script_command_bind(1157, "_start_vexmire_teleport_scale",
                      [] { start_vexmire_teleport_scale(float_arg(1), float_arg(2)); });
}
