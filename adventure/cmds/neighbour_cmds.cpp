// neighbour_cmds.cpp -- the adventure family's commands whose operations live in other
// subsystems, one row a command in number order. Rows are read by the kinds their commands list:
// the int and text words fill the operation's integer and address parameters in order, the float
// words its float parameters in order. Where an operation's parameters differ from the listed
// words, a small adapter here says how the words reach it.

#include "adventure/cmds/neighbour_cmds.h"

#include <cstdint>
#include <iterator>

#include "arenas/bgnd/bgnd.h"
#include "arenas/setpieces/setpieces.h"
#include "fight/camera/camera.h"
#include "fight/cams/cams.h"
#include "fight/collision/collision.h"
#include "fight/fighter/fighter.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/console_memory.h"
#include "platform/console_words.h"
#include "platform/os.h"
#include "scene/glue/gcutils.h"
#include "scene/obj/rv_obj.h"

namespace {

// ---- References the script holds ---------------------------------------------------------------
// An object or a table that a script names lies in console memory: in the arena the heaps are
// built on, or in the image of a loaded script (whose tables it names). A word that points
// anywhere else makes its command do nothing (result 0); debug builds report the first one.

bool in_console_memory(std::uintptr_t at, std::uintptr_t bytes) {
  if (at <= UINT32_MAX && bytes <= UINT32_MAX && console_memory_holds(u32(at), u32(bytes)))
    return true;
  return script_image_holds(at, bytes);
}

void report_outside(const char* command, u32 word) {
#ifndef NDEBUG
  static bool reported = false;
  if (!reported) {
    reported = true;
    OSReport("%s: the reference 0x%08x lies outside console memory; the command does nothing\n",
             command, word);
  }
#else
  (void)command;
  (void)word;
#endif
}

// The record a word names when the whole record lies in console memory, aligned as its type, else
// null.
template <class T>
T* record_at(u32 word, const char* command) {
  if (word % alignof(T) == 0 && in_console_memory(word, sizeof(T))) return word_to_addr<T>(word);
  report_outside(command, word);
  return nullptr;
}

// The rows of a table ended by a row whose first word is 0, when every row up to that one lies in
// console memory, aligned as a row, else null.
template <class Row>
const Row* table_at(u32 word, const char* command) {
  for (std::uintptr_t at = word; word % alignof(Row) == 0 && in_console_memory(at, sizeof(Row));
       at += sizeof(Row))
    if (*reinterpret_cast<const s32*>(at) == 0) return word_to_addr<const Row>(word);
  report_outside(command, word);
  return nullptr;
}

// ---- Adapters ----------------------------------------------------------------------------------

void start_uv_scroll_table(u32 table) {
  if (const auto* rows = table_at<bgnd_uv_scroll_row>(table, "_bgnd_start_sobj_uv_scroll_tbl"))
    bgnd_start_sobj_uv_scroll_tbl(rows);
}

// The bars' operation takes a whole number of pixels; the script gives a float, taken toward zero
// (0 for a value no int holds).
void add_bars(f32 height) {
  const bool fits = height > -2147483648.0f && height < 2147483648.0f;
  add_widescreen_bars(fits ? s32(height) : 0);
}

// The seventh word, an int, is the look-at point's height, a float parameter of the camera.
void set_interaction_target(f32 ticks, f32 camera_angle, f32 camera_radius, f32 camera_height,
                            f32 look_angle, f32 look_radius, s32 look_height) {
  interaction_cam_set_target_info(ticks, camera_angle, camera_radius, camera_height, look_angle,
                                  look_radius, f32(look_height));
}

// The object must be a whole object in console memory; the tag list may be 0 (no tags) or a
// zero-ended list there.
s32 build_bones(u32 object, u32 tags) {
  constexpr const char* kName = "_build_bones_tbl";
  rvobj* obj = record_at<rvobj>(object, kName);
  if (!obj) return 0;
  const s32* list = nullptr;
  if (tags && !(list = table_at<s32>(tags, kName))) return 0;
  return build_bones_tbl(obj, list);
}

// The words are the sub-object, four rates, the slot and the flag; the toolkit takes the flag
// and the slot before the rates.
s32 start_uv_scroll_in_slot(s32 id, f32 u1, f32 v1, f32 u2, f32 v2, s32 slot, s32 flag) {
  return bgnd_start_sobj_uv_scroll_w_control(id, flag, slot, u1, v1, u2, v2);
}

// clang-format off
const script_binding kNeighbourBindings[] = {
    SCRIPT_KIND_ROW_AS(375, "_bgnd_start_sobj_uv_scroll_tbl", &start_uv_scroll_table, "i", 0),
    SCRIPT_KIND_ROW_AS(387, "_add_widescreen_bars", &add_bars, "f", 0),
    SCRIPT_KIND_ROW(388, remove_widescreen_bars, "", 0),
    SCRIPT_KIND_ROW(498, setup_vomit_slip_sound, "", 0),
    SCRIPT_KIND_ROW_AS(526, "_interaction_cam_set_target_info", &set_interaction_target, "ffffffi", 0),
    SCRIPT_KIND_ROW_AS(600, "_build_bones_tbl", &build_bones, "ii", 'i'),
    SCRIPT_KIND_ROW(605, start_constrain_proc, "", 0),
    SCRIPT_KIND_ROW(614, refresh_rate, "", 'i'),
    SCRIPT_KIND_ROW(633, bgnd_start_script_in_proc, "ii", 0),
    SCRIPT_KIND_ROW(634, bgnd_start_script_in_proc_bigstack, "ii", 0),
    SCRIPT_KIND_ROW(635, bgnd_delete_proc_by_id, "i", 0),
    SCRIPT_KIND_ROW(636, bgnd_get_camera_y_angle, "", 'f'),
    SCRIPT_KIND_ROW(637, bgnd_get_camera_z_pos, "", 'f'),
    SCRIPT_KIND_ROW(638, gw_lower_level_pebble_hide, "", 0),
    SCRIPT_KIND_ROW(639, gw_lower_level_pebble_unhide, "", 0),
    SCRIPT_KIND_ROW_AS(640, "_bgnd_start_sobj_uv_scroll_w_control", &start_uv_scroll_in_slot, "iffffii", 'i'),
    SCRIPT_KIND_ROW(641, bgnd_destroy_sobj_uv_scroll_w_control, "i", 0),
    SCRIPT_KIND_ROW(642, bgnd_init_all_uv_scroll_w_control, "", 0),
    SCRIPT_KIND_ROW(643, bgnd_set_sobj_uv_scroll_rate_values, "ffffi", 0),
    SCRIPT_KIND_ROW(644, bgnd_set_sobj_uv_scroll_abs_values, "ffffi", 0),
    SCRIPT_KIND_ROW(645, bgnd_hide_mirror_guys, "", 0),
    SCRIPT_KIND_ROW(646, bgnd_unhide_mirror_guys, "", 0),
    SCRIPT_KIND_ROW(647, hux_script_debug_point, "iif", 0),  // does nothing; its words are not read
    SCRIPT_KIND_ROW(648, bgnd_reset_players_animation_height, "", 0),
    SCRIPT_KIND_ROW(649, bgnd_pfx_reset_effect, "s", 0),
    SCRIPT_KIND_ROW(650, bgnd_pfx_resume_effect, "s", 0),
    SCRIPT_KIND_ROW(651, bgnd_end_the_game_and_restart, "", 0),
    SCRIPT_KIND_ROW(652, bgnd_set_player_shadow_ground_plane, "if", 0),
    // The toolkit stores only into the arena script's own tables; it refuses any other address,
    // 0 among them.
    SCRIPT_KIND_ROW_FLAGS(653, "_qo_bgnd_set_smasher_mode", &qo_bgnd_set_smasher_mode, "ii", 0, SCRIPT_NULL_OK),
    SCRIPT_KIND_ROW_FLAGS(654, "_qo_bgnd_set_in_setup_zone", &qo_bgnd_set_in_setup_zone, "ii", 0, SCRIPT_NULL_OK),
};
// clang-format on
static_assert(std::size(kNeighbourBindings) == 30);

}  // namespace

std::span<const script_binding> tarvel_neighbour_cmd_bindings() { return kNeighbourBindings; }

void tarvel_neighbour_cmds_install() {
  script_bind_family("tarvel_neighbour_cmds_install", kNeighbourBindings);
}
