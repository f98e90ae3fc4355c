// cloth_cmds.cpp -- the set-up commands that scripts call on the current fighter and on the
// arena's preloaded models (selections, colliders, bindings, ground limits, scales, aims), the
// wind process, the axis indicator, and their bindings into the script command table.

#include "scene/cloth/cloth_local.h"

#include <algorithm>
#include <bit>

#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"
#include "scene/art/art.h"

// Carries out script commands that set up cloth on the current fighter or on a numbered preloaded
// model. Several commands work in two steps: one call looks up a cloth bone or makes a collider
// and keeps it in a shared selection, and later calls act on whatever is selected, so scripts must
// select first. Selections are re-checked at each use, and a command whose selection is gone does
// nothing. Two small processes run beside the commands, one varying the shared wind vector and one
// moving an axis model onto a bone. The table at the end maps script command numbers to these
// functions and unpacks their arguments.
cloth_bone_selection rvh_cb1 = {}, rvh_cb2 = {};
// The selected colliders are held as items rather than plain pointers, so cc1() and ccp1() can
// find out at each use whether the collider still exists.
item rvh_cc1 = {}, rvh_ccp1 = {};
// base_wind_v3 keeps the steady wind as the script gave it, while wind_v3 is rebuilt from it on
// each wind step. Gusts therefore never accumulate into the base.
RVVECTOR wind_v3 = {}, base_wind_v3 = {};

// ---- Selections ---------------------------------------------------------------------------

cloth_bone* cloth_selected(const cloth_bone_selection& s) {
  // The record pointer has no liveness check of its own. It is handed out only while the object it
  // was selected with still passes item_check, so callers should fetch it afresh rather than keep
  // it.
  return item_check(&s.obj) ? s.record : nullptr;
}

// A null record, such as a failed tag lookup, empties the selection instead of leaving the
// previous bone selected. Later commands then do nothing rather than change the wrong bone.
void cloth_select(cloth_bone_selection* s, rvobj* obj, cloth_bone* record) {
  if (record) {
    item_set(&s->obj, as_rvhdr(obj));
    s->record = record;
  } else {
    *s = {};
  }
}

// Drops the four selections only. Colliders already made, bone settings and the wind are left as
// they are.
void clear_cloth_selections() {
  rvh_cb1 = rvh_cb2 = {};
  item_clear(&rvh_cc1);
  item_clear(&rvh_ccp1);
}

namespace {

// The refusal text in model() spells out the range 0 to 14, so it must be changed together with
// this count.
constexpr s32 PRELOADED_MODELS = 15;

// The cast from the generic header relies on rvh_cc1 being set only from insert_cloth_coll
// results. A missing collider comes out as null, which callers must test.
cloth_coll* cc1() { return reinterpret_cast<cloth_coll*>(item_check(&rvh_cc1)); }
cloth_coll_plane* ccp1() { return reinterpret_cast<cloth_coll_plane*>(item_check(&rvh_ccp1)); }

// The current fighter's object, or null when there is none.
rvobj* fighter() { return SERVICE_FOR(rvobj_services, plyr_obj, "the cloth set-up commands"); }

// Preloaded model n, or null for an empty slot; a slot number outside the table is refused.
rvobj* model(const char* command, s32 n) {
  rvobj* (*preloaded)(s32) = SERVICE_FOR(cloth_services, bgnd_preloaded_model, command);
  // The check comes before the lookup, so the service is only asked for slots 0 to 14; 15 and -1
  // are both refused.
  if (n < 0 || n >= PRELOADED_MODELS) {
    cmdscript_refuse("%s: model %d is not a preloaded-model slot (0 to 14)", command, n);
    return nullptr;
  }
  return preloaded(n);
}

// Reports a bone index that names no bone of the object; the collider is not made.
template <class T>
T* refuse_missing_bone(T* made, const char* command, s32 bone) {
  // The pointer is passed through even when it is null, so a caller can wrap the insert call and
  // hand the result straight to item_set.
  if (!made) cmdscript_refuse("%s: bone %d is missing or memory ran out", command, bone);
  return made;
}

// Covers every cloth record of the object and leaves their other flag bits alone. The height is
// written when switching off too, so the earlier offsets are lost and switching on again must
// supply a height.
void set_ground_y_all(rvobj* obj, bool on, f32 height) {
  cloth_bone* records = obj->cloth_bones;
  // An object without cloth records is skipped silently, so the ground commands can be used on a
  // model that has no cloth.
  if (!records) return;
  for (s32 i = 0; i < obj->cloth_bone_count; ++i) {
    records[i].flags =
        on ? u8(records[i].flags | CLOTH_GROUND_LIMIT) : u8(records[i].flags & ~CLOTH_GROUND_LIMIT);
    records[i].ground_offset = height;
  }
}

// Only the lowest bit of the argument counts: 1 and 3 switch cloth on, 0 and 2 switch it off. The
// remaining bits of ground_pass are preserved.
void set_cloth_bit(rvobj* obj, s32 on) {
  obj->ground_pass =
      (on & 1) ? u8(obj->ground_pass | RVOBJ_CLOTH_ON) : u8(obj->ground_pass & ~RVOBJ_CLOTH_ON);
}

// The collider holds one test function, so the last of the set_coll_fnc commands to run decides
// which test it uses.
void set_cc1_test(cloth_coll_test* test) {
  if (cloth_coll* coll = cc1()) coll->test = test;
}

}  // namespace

// ---- The current fighter ------------------------------------------------------------------

void rvh_cloth_bones_init_by_tbl(const cloth_param_row* rows, s32 count) {
  if (rvobj* obj = fighter()) cloth_bones_init_by_tbl(obj, rows, count);
}

void rvh_mat_id_set_zbias(s32 material_id, f32 zbias) {
  rvobj* obj = fighter();
  // The conditional keeps the material search from running without a fighter. A missing fighter
  // and an unknown material id both end here with no report.
  if (RpMaterial* material = obj ? obj_find_material_by_id(obj, u32(material_id)) : nullptr)
    material_set_zbias(material, zbias);
}

void rvh_cb1_eq_cloth_bone(s32 tag) {
  // Without a fighter the old selection stays as it was; with a fighter but an unknown tag,
  // cloth_select clears it.
  if (rvobj* obj = fighter()) cloth_select(&rvh_cb1, obj, find_cloth_bone_from_tag(obj, tag));
}

void rvh_cb2_eq_cloth_bone(s32 tag) {
  if (rvobj* obj = fighter()) cloth_select(&rvh_cb2, obj, find_cloth_bone_from_tag(obj, tag));
}

// Both bone selections must be live before this call. The object passed along is the fighter
// current at this moment, not one remembered from when the bones were selected.
void rvh_insert_cloth_force_bones(f32 rest_distance, f32 stiffness) {
  cloth_bone* a = cloth_selected(rvh_cb1);
  cloth_bone* b = cloth_selected(rvh_cb2);
  if (!a || !b) return;
  if (rvobj* obj = fighter()) insert_cloth_force_bones(obj, a, b, rest_distance, stiffness);
}

void rvh_set_ground_y_all_cloth_bones(f32 height) {
  if (rvobj* obj = fighter()) set_ground_y_all(obj, true, height);
}

// Makes the collider and selects it in one step, so the cc1 commands that follow apply to the
// newest one. The bone is given by index here, whereas the bone selections are found by tag.
void rvh_cc1_eq_insert_cloth_coll(s32 bone, f32 radius) {
  if (rvobj* obj = fighter())
    item_set(&rvh_cc1, as_rvhdr(refuse_missing_bone(insert_cloth_coll(obj, bone, radius),
                                                    "rvh_cc1_eq_insert_cloth_coll", bone)));
}

void rvh_ccp1_eq_insert_cloth_coll_plane(s32 bone, f32 offset, f32 nx, f32 ny, f32 nz) {
  rvobj* obj = fighter();
  if (!obj) return;
  const RVVECTOR normal = {nx, ny, nz};
  item_set(&rvh_ccp1,
           as_rvhdr(refuse_missing_bone(insert_cloth_coll_plane(obj, bone, offset, &normal),
                                        "rvh_ccp1_eq_insert_cloth_coll_plane", bone)));
}

void rvh_ccp1_eq_insert_cloth_coll_plane_4_pts_ave(s32 bone_a, f32 offset_a, s32 bone_b,
                                                   f32 offset_b, s32 bone_c, f32 offset_c,
                                                   s32 bone_d, f32 offset_d) {
  rvobj* obj = fighter();
  if (!obj) return;
  // Bones and offsets are paired by position, so entry i of one array belongs to entry i of the
  // other.
  const s32 bones[4] = {bone_a, bone_b, bone_c, bone_d};
  const f32 offsets[4] = {offset_a, offset_b, offset_c, offset_d};
  cloth_coll_plane* plane = insert_cloth_coll_plane_4_pts(obj, bones, offsets);
  // This reports for itself because refuse_missing_bone can name only one bone, and the insert
  // call does not tell which of the four failed.
  if (!plane)
    cmdscript_refuse(
        "rvh_ccp1_eq_insert_cloth_coll_plane_4_pts_ave: bone %d, %d, %d or %d is missing or "
        "memory ran out",
        bone_a, bone_b, bone_c, bone_d);
  item_set(&rvh_ccp1, as_rvhdr(plane));
}

// ---- The selections -----------------------------------------------------------------------

void rvh_cb1_set_ground_y(f32 height) {
  // Sets the flag as well as the offset, as set_ground_y_all does for a whole object. Run after
  // the command for all bones, it gives this bone its own height; run before, it is overwritten.
  if (cloth_bone* record = cloth_selected(rvh_cb1)) {
    record->flags |= CLOTH_GROUND_LIMIT;
    record->ground_offset = height;
  }
}

void rvh_cb1_add_coll_pt(f32 x, f32 y, f32 z) {
  // A record holds two collision points; a third is ignored.
  cloth_bone* record = cloth_selected(rvh_cb1);
  // The count is also the next free index: the first point goes to entry 0 and the second to entry
  // 1. The test must stay ahead of the increment to keep writes inside the array.
  if (record && record->coll_point_count < CLOTH_COLL_POINTS)
    record->coll_points[record->coll_point_count++] = {x, y, z};
}

// Also resets the y offset to zero, replacing one set earlier through rvh_cb1_set_coll_offset.
void rvh_cb1_set_coll_offset_xz(f32 x, f32 z) { rvh_cb1_set_coll_offset(x, 0.0f, z); }

void rvh_cb1_set_coll_offset(f32 x, f32 y, f32 z) {
  if (cloth_bone* record = cloth_selected(rvh_cb1)) record->coll_offset = {x, y, z};
}

void rvh_cb1_set_scale(s32 chain, f32 x, f32 y, f32 z) {
  const RVVECTOR scale = {x, y, z};
  if (cloth_bone* record = cloth_selected(rvh_cb1)) cloth_bone_set_scale(record, chain, &scale);
}

// Both arguments are lengths to add, so positive values move the ends apart. With upper at 1 and
// lower at -1, the call (0.5, 0.25) gives 1.5 and -1.25. The change is relative, so repeated calls
// keep extending the cylinder.
void rvh_cc1_expand_cyl(f32 up, f32 down) {
  if (cloth_coll* coll = cc1()) {
    coll->upper += up;
    coll->lower -= down;
  }
}

// Needs a live collider and a live bone selection; if either is missing, nothing is inserted and
// nothing is reported.
void rvh_cc1_insert_cb1() {
  cloth_coll* coll = cc1();
  cloth_bone* record = cloth_selected(rvh_cb1);
  if (coll && record) cloth_coll_insert_bone(coll, record);
}

void rvh_ccp1_insert_cb1() {
  cloth_coll_plane* plane = ccp1();
  cloth_bone* record = cloth_selected(rvh_cb1);
  if (plane && record) cloth_coll_plane_insert_bone(plane, record);
}

void rvh_cc1_set_coll_fnc_eq_cloth_coll_point_cyl_inside() {
  set_cc1_test(cloth_coll_point_cyl_inside);
}
void rvh_cc1_set_coll_fnc_eq_cloth_coll_point_cyl_abs() { set_cc1_test(cloth_coll_point_cyl_abs); }
void rvh_cc1_set_coll_fnc_eq_cloth_coll_vector_cyl() { set_cc1_test(cloth_coll_vector_cyl); }

// The direction matters: the cb1 bone receives the target and the cb2 bone is what it is aimed at.
void rvh_set_cb1_target_bone_cb2() {
  cloth_bone* record = cloth_selected(rvh_cb1);
  cloth_bone* target = cloth_selected(rvh_cb2);
  if (record && target) cloth_bone_set_target(record, target);
}

void rvh_set_cb1_wind_normal(f32 x, f32 y, f32 z) {
  if (cloth_bone* record = cloth_selected(rvh_cb1)) record->wind_normal = cloth_unit({x, y, z});
}

// ---- Objects and preloaded models ---------------------------------------------------------

void rvh_obj_enable_update_cloth(rvobj* obj, s32 on) {
  // The null test matters because the script binding reports a zero address and then still makes
  // this call.
  if (obj) set_cloth_bit(obj, on);
}

void rvh_bgnd_obj_enable_cloth_update(s32 n, s32 on) {
  if (rvobj* obj = model("rvh_bgnd_obj_enable_cloth_update", n)) set_cloth_bit(obj, on);
}

void rvh_npc_start_cloth_bones(s32 n) {
  if (rvobj* obj = model("rvh_npc_start_cloth_bones", n)) start_cloth_bones(obj);
}

void rvh_npc_cloth_bones_init_by_tbl(s32 n, const cloth_param_row* rows, s32 count) {
  if (rvobj* obj = model("rvh_npc_cloth_bones_init_by_tbl", n))
    cloth_bones_init_by_tbl(obj, rows, count);
}

// Does in one call what selecting two bones and then setting the target does for the fighter,
// without touching the selections. Both tags must be found, or neither bone is changed.
void rvh_npc_set_target(s32 n, s32 tag_a, s32 tag_b) {
  rvobj* obj = model("rvh_npc_set_target", n);
  cloth_bone* a = obj ? find_cloth_bone_from_tag(obj, tag_a) : nullptr;
  cloth_bone* b = obj ? find_cloth_bone_from_tag(obj, tag_b) : nullptr;
  if (a && b) cloth_bone_set_target(a, b);
}

// Shares rvh_cc1 with the fighter command, so it replaces a collider selected there, and the cc1
// commands then act on the model's collider.
void rvh_npc_cc1_eq_insert_cloth_coll(s32 n, s32 bone, f32 radius) {
  if (rvobj* obj = model("rvh_npc_cc1_eq_insert_cloth_coll", n))
    item_set(&rvh_cc1, as_rvhdr(refuse_missing_bone(insert_cloth_coll(obj, bone, radius),
                                                    "rvh_npc_cc1_eq_insert_cloth_coll", bone)));
}

void rvh_npc_cb1_eq_cloth_bone(s32 n, s32 tag) {
  if (rvobj* obj = model("rvh_npc_cb1_eq_cloth_bone", n))
    cloth_select(&rvh_cb1, obj, find_cloth_bone_from_tag(obj, tag));
}

void rvh_npc_set_ground_y_all_cloth_bones(s32 n, f32 height) {
  if (rvobj* obj = model("rvh_npc_set_ground_y_all_cloth_bones", n))
    set_ground_y_all(obj, true, height);
}

void rvh_npc_disable_ground_y_all_cloth_bones(s32 n) {
  if (rvobj* obj = model("rvh_npc_disable_ground_y_all_cloth_bones", n))
    set_ground_y_all(obj, false, 0.0f);
}

// ---- Wind ---------------------------------------------------------------------------------

void rvh_bgnd_start_wind(f32 x, f32 y, f32 z) {
  // Set before the process is created, so if creation fails the arena still has a steady wind,
  // only without gusts.
  base_wind_v3 = wind_v3 = {x, y, z};
  rvhdr* data = nullptr;
  rvproc* process =
      _create_rvproc_generic_nostack(PID_WIND, PRIORITY_WIND, p_wind, sizeof(wind_state), &data);
  if (!process) return;
  // The wind dies with the arena.
  if (rvobj* bgnd = SERVICE(cloth_services, retrieve_bgnd_obj)())
    rv_insert(as_rvhdr(process), &bgnd->attachments);
  // Clearing must come before the two settings below. It also starts both gust offsets at zero, so
  // the wind begins at its base value.
  zero_pdata_payload(sizeof(wind_state), data);
  auto* wind = reinterpret_cast<wind_state*>(data);
  wind->gust_limit = 0.3f;
  wind->gust_rate_range = 0.01f;
}

// Starts a new stretch of gusting by drawing fresh rates and a length. The gust offsets are not
// reset, so the wind changes direction of drift without jumping.
f32 p_wind() {
  auto* wind = reinterpret_cast<wind_state*>(apdata);
  wind->rate_x = sfrand(wind->gust_rate_range);
  wind->rate_z = sfrand(wind->gust_rate_range);
  // The added 10 sets a floor: a draw of 0 still gives ten steps before new rates are picked.
  wind->ticks_left = randu0(20) + 10;
  // jump_sleep leaves the function, which is why no return follows. The zero sleep goes on to the
  // stepping function without the one-tick wait used elsewhere.
  jump_sleep(p_wind_lp, 0.0f);
}

f32 p_wind_lp() {
  auto* wind = reinterpret_cast<wind_state*>(apdata);
  const f32 limit = wind->gust_limit;
  // The gust drifts by its rate and stops at the limit. At a rate of 0.01 it would take 30 steps
  // to go from 0 to 0.3, so a short stretch may end well before the limit.
  wind->gust_x = std::clamp(wind->gust_x + wind->rate_x, -limit, limit);
  wind->gust_z = std::clamp(wind->gust_z + wind->rate_z, -limit, limit);
  // Only x and z are gusted; y keeps its base value. With a base x of 0.5 and a limit of 0.3, the
  // result stays between 0.2 and 0.8.
  wind_v3.x = base_wind_v3.x + wind->gust_x;
  wind_v3.z = base_wind_v3.z + wind->gust_z;
  // The decrement comes first, so a count of 10 gives exactly ten steps, and the tenth hands over
  // to p_wind for new rates.
  if (--wind->ticks_left <= 0) jump_sleep(p_wind, 1.0f);
  return 1.0f;
}

// ---- The axis indicator -------------------------------------------------------------------

namespace {

constexpr sec_slot_handle AXIS_SLOT = 0;
constexpr artid AXIS_MODEL = 0x1000c;
constexpr s32 AXIS_OBJECT_ID = 0x5001;

// The indicator's data. The tracked object is held as an item, so that the indicator ends when
// the object dies.
struct axis_data {
  // Stays first, because the process data arrives as an rvhdr pointer and is cast to this struct.
  rvhdr hdr;
  item axis;
  item target;
  s32 spare;
  s32 bone;
};

// Set by the wake hook for the turn.
axis_data* axis_turn_data = nullptr;
rvobj* axis_turn_obj = nullptr;

}  // namespace

void rvh_start_axis_indicator_p_axis_track_bone_world_mat(s32 tag, f32 scale) {
  rvobj* target = fighter();
  if (!target) return;
  // The tag is turned into a bone index once, here, and the process uses the index from then on. A
  // negative index means the fighter has no such bone, and nothing is started.
  const s32 bone = obj_get_bid_for_tid(target, tag);
  if (bone < 0) return;
  rvobj* axis = load_model_from_slot(AXIS_SLOT, AXIS_MODEL, AXIS_OBJECT_ID);
  if (axis) {
    axis->pos.y = 0.025f;
    axis->pos.z = 0.0f;
    axis->motion |= RVOBJ_POS_CHANGED;
    // The model stays hidden until the process has placed it on the bone for the first time, so it
    // does not show at its loading position.
    axis->frame_flags |= RVOBJ_HIDDEN;
    axis->light_flags = 4;
    insert_fgnd_rvobj(axis);
  }
  rvhdr* data = nullptr;
  rvproc* process =
      _create_rvproc_generic_nostack(PID_AXIS_INDICATOR, PRIORITY_AXIS_INDICATOR,
                                     p_axis_track_bone_world_mat, sizeof(axis_data), &data);
  if (process) {
    // The process function reads its data through the pointers these hooks manage, so it depends
    // on both being installed.
    process->wake_hook = pw_axis;
    process->sleep_hook = ps_axis;
    auto* d = reinterpret_cast<axis_data*>(data);
    item_set(&d->axis, as_rvhdr(axis));
    item_set(&d->target, as_rvhdr(target));
    d->spare = 0;
    d->bone = bone;
  }
  if (!axis) return;
  // At a scale of exactly 1 the flag is cleared, which lets the process skip the matrix scaling.
  if (scale == 1.0f) {
    axis->motion &= u8(~RVOBJ_SCALE);
  } else {
    const RVVECTOR s = {scale, scale, scale};
    obj_set_scale(axis, &s);
  }
}

// Resolves the model again on each wake. If it has gone, or never loaded, the process destroys
// itself here.
void pw_axis(rvproc* process) {
  axis_turn_data = reinterpret_cast<axis_data*>(apdata);
  axis_turn_obj = axis_turn_data ? as_rvobj(item_check(&axis_turn_data->axis)) : nullptr;
  if (!axis_turn_obj) rvhdr_destroy(&process->hdr);
}

void ps_axis(rvproc*) {
  axis_turn_data = nullptr;
  axis_turn_obj = nullptr;
}

// Copies the bone's world matrix onto the model's frame each tick. The bone is looked up again
// every time, since the tracked object may have died since the last turn.
f32 p_axis_track_bone_world_mat() {
  rvobj* target = as_rvobj(item_check(&axis_turn_data->target));
  const rvbone* bone = target ? obj_bone(target, axis_turn_data->bone) : nullptr;
  // A negative return ends the process, whereas 1.0 asks for another turn one tick later.
  if (!bone) return -1.0f;
  rvobj* axis = axis_turn_obj;
  RwMatrix* m = RwFrameGetMatrix(axis->frame);
  *rv_matrix(m) = bone->world;
  // Scaling must follow the copy, which overwrites the whole matrix. As each tick starts from a
  // fresh copy, the scale does not compound.
  if (axis->motion & RVOBJ_SCALE) gxMatScaledByV3(rv_matrix(m), rv_matrix(m), &axis->scale);
  // The matrix was written directly, so RenderWare has to be told: this call refreshes the
  // matrix's internal flags, and the next marks the frame's attached objects as needing an update.
  RwMatrixUpdate(m);
  RwFrameUpdateObjects(axis->frame);
  axis->frame_flags &= u8(~RVOBJ_HIDDEN);
  return 1.0f;
}

// ---- Bindings -----------------------------------------------------------------------------

namespace {

// A rows argument: a table address that a non-zero count needs.
const cloth_param_row* rows_arg(const char* command, int k, s32 count) {
  // The index k is the argument's place in the call, and the same number appears in the message. A
  // zero address with a count of zero is accepted, as there are no rows to read.
  const auto* rows = word_to_addr<const cloth_param_row>(current_args[k]);
  if (!rows && count > 0)
    cmdscript_refuse("%s: argument %d is 0 where an address is needed", command, k);
  return rows;
}

// Bound to three command numbers, so scripts that use those commands still find an entry.
void debug_display() {}  // the debug displays of colliders draw nothing

// Each row holds the command number, its script name and a function taking no arguments. Script
// arguments are numbered from 1, and the lambdas unpack them; commands without arguments are bound
// directly. Number and argument order are what scripts depend on, so neither can change without
// changing the scripts.
const script_binding kBindings[] = {
    {305, "_rvh_cloth_bones_init_by_tbl",
     [] {
       // Read before the address, although it comes after it in the call, because rows_arg needs
       // the count to decide whether a zero address is an error.
       const s32 count = int_arg(2);
       rvh_cloth_bones_init_by_tbl(rows_arg("_rvh_cloth_bones_init_by_tbl", 1, count), count);
     }},
    {306, "_rvh_mat_id_set_zbias", [] { rvh_mat_id_set_zbias(int_arg(1), float_arg(2)); }},
    {307, "_rvh_cb1_eq_cloth_bone", [] { rvh_cb1_eq_cloth_bone(int_arg(1)); }},
    {308, "_rvh_cb2_eq_cloth_bone", [] { rvh_cb2_eq_cloth_bone(int_arg(1)); }},
    {309, "_rvh_insert_cloth_force_bones",
     [] { rvh_insert_cloth_force_bones(float_arg(1), float_arg(2)); }},
    {310, "_rvh_set_ground_y_all_cloth_bones",
     [] { rvh_set_ground_y_all_cloth_bones(float_arg(1)); }},
    {311, "_rvh_cb1_set_ground_y", [] { rvh_cb1_set_ground_y(float_arg(1)); }},
    {312, "_rvh_cb1_add_coll_pt",
     [] { rvh_cb1_add_coll_pt(float_arg(1), float_arg(2), float_arg(3)); }},
    {313, "_rvh_cb1_set_coll_offset_xz",
     [] { rvh_cb1_set_coll_offset_xz(float_arg(1), float_arg(2)); }},
    {314, "_rvh_cb1_set_coll_offset",
     [] { rvh_cb1_set_coll_offset(float_arg(1), float_arg(2), float_arg(3)); }},
    {315, "_rvh_cb1_set_scale",
     [] { rvh_cb1_set_scale(int_arg(1), float_arg(2), float_arg(3), float_arg(4)); }},
    {316, "_rvh_cc1_eq_insert_cloth_coll",
     [] { rvh_cc1_eq_insert_cloth_coll(int_arg(1), float_arg(2)); }},
    {317, "_rvh_cc1_expand_cyl", [] { rvh_cc1_expand_cyl(float_arg(1), float_arg(2)); }},
    {318, "_rvh_ccp1_eq_insert_cloth_coll_plane",
     [] {
       rvh_ccp1_eq_insert_cloth_coll_plane(int_arg(1), float_arg(2), float_arg(3), float_arg(4),
                                           float_arg(5));
     }},
    {319, "_rvh_cc1_insert_cb1", rvh_cc1_insert_cb1},
    {320, "_rvh_ccp1_insert_cb1", rvh_ccp1_insert_cb1},
    {321, "_rvh_cc1_set_coll_fnc_eq_cloth_coll_point_cyl_inside",
     rvh_cc1_set_coll_fnc_eq_cloth_coll_point_cyl_inside},
    {322, "_rvh_cc1_set_coll_fnc_eq_cloth_coll_point_cyl_abs",
     rvh_cc1_set_coll_fnc_eq_cloth_coll_point_cyl_abs},
    {323, "_rvh_start_axis_indicator_p_axis_track_bone_world_mat",
     [] { rvh_start_axis_indicator_p_axis_track_bone_world_mat(int_arg(1), float_arg(2)); }},
    {1120, "_cloth_change_ground_plane_for", [] { cloth_change_ground_plane_for(float_arg(1)); }},
    {1160, "_rvh_bgnd_obj_enable_cloth_update",
     [] { rvh_bgnd_obj_enable_cloth_update(int_arg(1), int_arg(2)); }},
    {1161, "_rvh_obj_enable_update_cloth",
     [] {
       rvobj* obj = word_to_addr<rvobj>(current_args[1]);
       if (!obj)
         cmdscript_refuse(
             "_rvh_obj_enable_update_cloth: argument 1 is 0 where an address is "
             "needed");
       rvh_obj_enable_update_cloth(obj, int_arg(2));
     }},
    {1176, "_rvh_cc1_set_coll_fnc_eq_cloth_coll_vector_cyl",
     rvh_cc1_set_coll_fnc_eq_cloth_coll_vector_cyl},
    {1177, "_rvh_debug_display_cloth_coll_cyl", debug_display},
    {1178, "_rvh_debug_display_cloth_coll_plane", debug_display},
    {1179, "_rvh_ccp1_eq_insert_cloth_coll_plane_4_pts_ave",
     [] {
       // Arguments alternate between bone index and offset, giving four pairs: 1 and 2, 3 and 4, 5
       // and 6, 7 and 8.
       rvh_ccp1_eq_insert_cloth_coll_plane_4_pts_ave(int_arg(1), float_arg(2), int_arg(3),
                                                     float_arg(4), int_arg(5), float_arg(6),
                                                     int_arg(7), float_arg(8));
     }},
    {1180, "_rvh_set_cb1_target_bone_cb2", rvh_set_cb1_target_bone_cb2},
    {1188, "_rvh_npc_start_cloth_bones", [] { rvh_npc_start_cloth_bones(int_arg(1)); }},
    {1189, "_rvh_npc_cloth_bones_init_by_tbl",
     [] {
       const s32 count = int_arg(3);
       rvh_npc_cloth_bones_init_by_tbl(
           int_arg(1), rows_arg("_rvh_npc_cloth_bones_init_by_tbl", 2, count), count);
     }},
    {1190, "_rvh_npc_set_target", [] { rvh_npc_set_target(int_arg(1), int_arg(2), int_arg(3)); }},
    {1191, "_rvh_npc_cc1_eq_insert_cloth_coll",
     [] { rvh_npc_cc1_eq_insert_cloth_coll(int_arg(1), int_arg(2), float_arg(3)); }},
    {1192, "_rvh_npc_cb1_eq_cloth_bone", [] { rvh_npc_cb1_eq_cloth_bone(int_arg(1), int_arg(2)); }},
    {1193, "_rvh_npc_set_ground_y_all_cloth_bones",
     [] { rvh_npc_set_ground_y_all_cloth_bones(int_arg(1), float_arg(2)); }},
    {1194, "_rvh_npc_disable_ground_y_all_cloth_bones",
     [] { rvh_npc_disable_ground_y_all_cloth_bones(int_arg(1)); }},
    {1234, "_rvh_bgnd_start_wind",
     [] { rvh_bgnd_start_wind(float_arg(1), float_arg(2), float_arg(3)); }},
    {1235, "_rvh_set_cb1_wind_normal",
     [] { rvh_set_cb1_wind_normal(float_arg(1), float_arg(2), float_arg(3)); }},
    {1261, "_rvh_debug_display_cloth_ontop", debug_display},
};
// Stops the build when a row is added or lost by accident; change the number together with the
// table.
static_assert(std::size(kBindings) == 37);

}  // namespace

void cloth_bind_commands() { script_bind_family("cloth_bind_commands", kBindings); }
