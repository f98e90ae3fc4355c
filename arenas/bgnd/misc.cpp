// misc.cpp -- small services of arena scripts: the record of words scripts share, the box-shaped
// exclusion zone of the keep arena, the fence section nearest a point, putting a weapon away,
// restarting the collision system, and the debugging prints.

#include <cstdio>

#include "arenas/bgnd/bgnd.h"
#include "combat/styles/styles.h"
#include "fight/collision/collision.h"
#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "kernel/script/script_functions.h"
#include "scene/art/art.h"
#include "scene/obj/rv_obj.h"

misc_bgnd_data_rec misc_bgnd_data = {};
col_shape bastion_exclusion_zone = {};

namespace {

constexpr f32 kFenceSearchLimit = 200.0f;
constexpr f32 kFenceShift = 1.2f;
constexpr u32 kAxisSlot = 0x1000C;
constexpr u32 kAxisModel = 0x5001;

// One marker object per player number.
item axis_indicators[2];

void print(const char* text) { SERVICE(script_services, debug_print_message)(text); }

}  // namespace

void init_misc_bgnd_data() {
  misc_bgnd_data.col_obj_id = 0;
  misc_bgnd_data.col_obj_id2 = 0;
  misc_bgnd_data.obj_ptr1 = nullptr;
}

void misc_data_set_col_obj_id(s32 id) { misc_bgnd_data.col_obj_id = id; }
s32 misc_data_get_col_obj_id() { return misc_bgnd_data.col_obj_id; }
void misc_data_set_col_obj_id2(s32 id) { misc_bgnd_data.col_obj_id2 = id; }
s32 misc_data_get_col_obj_id2() { return misc_bgnd_data.col_obj_id2; }
void misc_data_set_obj_ptr1(void* p) { misc_bgnd_data.obj_ptr1 = p; }
void* misc_data_get_obj_ptr1() { return misc_bgnd_data.obj_ptr1.get(); }

void misc_data_set_test_float(f32 x) {
  misc_bgnd_data.test_float = x;
  char text[64];
  std::snprintf(text, sizeof text, "Test float value is: %f", double(x));
  print(text);
}

void misc_data_set_test_u32(u32 n) {
  misc_bgnd_data.test_u32 = n;
  char text[64];
  std::snprintf(text, sizeof text, "Test u32 value is: %d", int(n));
  print(text);
}

void kiq_script_trace_func(const char* text) {
  // The script's text is printed as it stands, never read as a format.
  if (text) print(text);
}

void kiq_test() {}

void reset_collision_system() { init_collision_system(); }

void bastion_setup_exclusion_zone(const RVVECTOR* position, f32 width, f32 height, f32 depth,
                                  f32 angle) {
  build_col_shape_vertical_box(&bastion_exclusion_zone, position, width, height, depth, angle);
}

s32 is_point_in_bastion_exclusion_zone(const RVVECTOR* point) {
  if (!point) return 0;
  return is_point_inside_shape(&bastion_exclusion_zone, point) != 0 ? 1 : 0;
}

s32 get_offset_of_closest_fence_section(const RVVECTOR* position, const fence_section* table,
                                        s32 first, s32 shifted) {
  if (!position || !table || first < 0) return -1;
  f32 best = kFenceSearchLimit;
  s32 result = -1;
  for (s32 row = first; table[row].live != 0; ++row) {
    const fence_section& s = table[row];
    RVVECTOR point = {s.x, g_game_info.bgnd.ground_height, s.z};
    if (shifted) {
      if (s.x_side != 0.0f) point.x += kFenceShift;
      if (s.z_side != 0.0f) point.z += kFenceShift;
    }
    const f32 d = dist_v3_to_v3(&point, position);
    if (d < best) {
      best = d;
      result = row;
    }
  }
  return result;
}

void ck_put_weapon_away(plyr_info_struct* info) {
  if (!info || !info->pdata) return;
  if (!is_weapon_style(get_active_moveset_from_pdata(info->pdata))) return;
  // The weapon goes away with a style change of the fighter whose process runs the script.
  if (plyr_pdata) advance_active_moveset(plyr_pdata);
}

void debug_create_axis_indicator(plyr_info_struct* info, const RVVECTOR* point) {
  const s32 n = info && info->plyr_num != 0 ? 1 : 0;
  rvobj* marker = as_rvobj(item_check(&axis_indicators[n]));
  if (!marker) {
    marker = load_model_from_slot(sec_slot_handle(kAxisSlot), kAxisModel, kAxisModel);
    if (!marker) return;
    insert_fgnd_rvobj(marker);
    item_set(&axis_indicators[n], &marker->hdr);
  }
  if (!point) return;
  obj_set_pos(marker, point);
  marker->motion |= RVOBJ_POS_CHANGED;
}
