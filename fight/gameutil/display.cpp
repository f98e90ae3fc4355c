// display.cpp -- routines over the scene and the 2D layer: the blinking cursor, 2D objects hidden
// by id, the counting number, the practice damage numbers, material colours, bounding spheres,
// the point on a circle, the projectile's reach test, and the camera, limb and object lookups.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "fight/fighter/fighter.h"
#include "fight/game/game_info.h"
#include "fight/gameutil/gameutil.h"
#include "fight/util/util.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/section/section.h"
#include "particles/twod/pfx2d.h"
#include "renderkit/rpworld.h"
#include "saves/card/memcard.h"
#include "scene/art/art.h"
#include "scene/display/display.h"
#include "scene/limbs/limbs.h"
#include "scene/obj/rv_obj.h"
#include "scene/plugins/rv_plugins.h"
#include "scene/twod/twod.h"

// ---- The blinking cursor -----------------------------------------------------------------------

namespace {

// Acts on live scene and 2D objects, partly at once and partly over many ticks. The timed routines
// hold their object as an item and check it again after every sleep or turn, since the object may
// die in between. blink_cursor and display_debug_damage each create a process and fill its data;
// the matching p_ function then reads that data through apdata. The material setters narrow from
// object to atomic to geometry to material through RenderWare's for-all callbacks. Camera and
// weapon questions go through gameutil_services.
struct blink_data {
  rvhdr hdr;
  item picture;
  s32 shown_ticks, hidden_ticks;
};
// blink_data is laid over the fixed data area of a process made by proc_create, so a field added
// to it must still fit there.
static_assert(sizeof(blink_data) <= PROC_CREATE_DATA_BYTES);

// Null once the picture has died, which is how the blinking process learns that it should end.
rvpdata_screen_obj* live_picture(const item* it) {
  return reinterpret_cast<rvpdata_screen_obj*>(item_check(it));
}

}  // namespace

// kiq_generic_pdata is read straight after proc_create, while it still refers to the data of the
// process just made; creating another process in between would break that.
rvproc* blink_cursor(s32 pid, rvpdata_screen_obj* picture, s32 shown_ticks, s32 hidden_ticks) {
  rvproc* process = proc_create(p_blink_cursor, pid);
  if (!process) return nullptr;
  auto* data = reinterpret_cast<blink_data*>(kiq_generic_pdata);
  if (picture) item_set(&data->picture, &picture->hdr);
  data->shown_ticks = shown_ticks;
  data->hidden_ticks = hidden_ticks;
  return process;
}

f32 p_blink_cursor() {
  const auto* data = reinterpret_cast<const blink_data*>(apdata);
  if (!data) return -1.0f;
  // The loop runs on local copies of the item and the times, so the process data is not read again
  // after a sleep.
  const item picture = data->picture;
  const f32 shown = f32(data->shown_ticks), hidden = f32(data->hidden_ticks);
  while (rvpdata_screen_obj* p = live_picture(&picture)) {
    unhide_screen_obj(p);
    rvproc_sleep(shown);
    // The picture can die during the shown sleep, and hiding it then would touch a dead object.
    // The while condition makes the same check after the hidden sleep. With 30 shown and 10 hidden
    // ticks, one blink takes 40.
    if (!(p = live_picture(&picture))) break;
    hide_screen_obj(p);
    rvproc_sleep(hidden);
  }
  return -1.0f;
}

// ---- 2D objects by id --------------------------------------------------------------------------

namespace {
// The list callback receives the entry alone and captures nothing, so the request reaches it
// through these two. They hold the latest call's values and mean nothing between calls.
s32 hide_id, hide_on;
}

void hide_or_show_2d_obj_by_id(s32 hide, s32 id) {
  hide_id = id;
  hide_on = hide;
  apply_to_rvlist(
      [](rvhdr* entry) {
        // The list mixes kinds of object, and the vtbl pointer tells which cast is valid; entries
        // of other kinds are passed over. The walk does not stop at a match, because several
        // objects may share one id.
        if (entry->vtbl == &vtbl_rvpdata_string_obj) {
          auto* text = reinterpret_cast<rvpdata_string_obj*>(entry);
          if (text->id == hide_id) hide_on ? hide_string_obj(text) : unhide_string_obj(text);
        } else if (entry->vtbl == &vtbl_rvpdata_screen_obj) {
          auto* picture = reinterpret_cast<rvpdata_screen_obj*>(entry);
          if (picture->id == hide_id)
            hide_on ? hide_screen_obj(picture) : unhide_screen_obj(picture);
        }
      },
      &screen_obj_list);
}

// ---- The counting number -----------------------------------------------------------------------

namespace {

// A text object shows its caller's characters, so each counting text keeps its own in one of
// these until the text dies.
constexpr s32 COUNTING_TEXTS = 8;
struct counting_text {
  item owner;
  char text[PROFILE_VALUE_TEXT];
};
counting_text counting_texts[COUNTING_TEXTS];

// Searches the whole table for the text's own entry before taking a free one, so a text never
// holds two. An entry is free when its owner is dead or was never set, so nothing has to release
// it. Null when eight other live texts hold the entries.
char* counting_text_for(rvpdata_string_obj* text) {
  counting_text* free_one = nullptr;
  for (counting_text& t : counting_texts) {
    rvhdr* owner = item_check(&t.owner);
    if (owner == &text->hdr) return t.text;
    if (!owner && !free_one) free_one = &t;
  }
  if (!free_one) return nullptr;
  item_set(&free_one->owner, &text->hdr);
  return free_one->text;
}

}  // namespace

void display_numerical_change(rvpdata_string_obj* text, s32 font, s32 start, s32 delta,
                              s32 ticks_per_step, s32 steps_per_doubling) {
  if (!text) return;
  item alive;
  item_set(&alive, &text->hdr);
  // Kept in 64 bits so that start + delta cannot overflow. With a delta of 0 the target equals the
  // start, the loop never runs and the text is left as it was.
  const s64 target = s64(start) + delta;
  s64 value = start, step = delta < 0 ? -1 : 1;
  for (s32 tick = 0, steps = 0; value != target;) {
    rvproc_sleep(1.0f);
    // With ticks_per_step 3, two ticks of three end here; 1 or less steps on every tick.
    if (ticks_per_step > 1 && ++tick % ticks_per_step != 0) continue;
    if (!item_check(&alive)) return;
    // The last step is cut to land exactly on the target, in either direction; the loop's test for
    // equality depends on it. From 100 with delta 10 and a doubling every 2 steps, the values are
    // 101, 102, 104, 106, 110.
    value = (step > 0 ? value + step >= target : value + step <= target) ? target : value + step;
    // With no entry free the count still advances and takes its usual time, but the text keeps its
    // old characters. Values below zero are shown as 0.
    if (char* shown = counting_text_for(text)) {
      format_value_to_display(shown, u32(value < 0 ? 0 : value));
      update_string_obj(text, font, shown);
    }
    if (steps_per_doubling > 0 && ++steps % steps_per_doubling == 0) step *= 2;
  }
}

// ---- Practice damage numbers -------------------------------------------------------------------

namespace {

struct debug_damage_data {
  rvhdr hdr;
  item text;
  s32 direction;  // -1 left, 1 right
  s32 ticks;
  // Signed and wider than a byte, so that a fade step past zero shows as a negative number instead
  // of wrapping to a bright value.
  s32 alpha;
  // The text object shows these characters in place, so they live in the process data and not on
  // the creator's stack. Twelve bytes hold the longest s32, "-2147483648", and its terminator.
  char digits[12];
};

// The first segment is embedded in the text and the rest hang off it by next, so the walk starts
// at an address and ends at null. The red, green and blue bytes keep their values.
void set_text_alpha(rvpdata_string_obj* text, u8 alpha) {
  for (pfxfont_segment* s = &text->string.first; s; s = s->next.get()) s->colour[3] = alpha;
}

}  // namespace

void display_debug_damage(plyr_info_struct* info, f32 damage) {
  // Written as a negated >= so that a NaN damage is turned away too; a plain < would let it
  // through.
  if (!info || !(std::fabs(damage) >= 0.01f)) return;
  rvobj* obj = info->obj.get();
  if (!obj || !obj_bone(obj, DEBUG_DAMAGE_BONE)) return;
  RVVECTOR world;
  const RVVECTOR offset = {0.0f, 0.0f, 0.0f};
  get_bone_offset_world_pos(obj, DEBUG_DAMAGE_BONE, &offset, &world);
  s32 x = 0, y = 0;
  if (!SERVICE(gameutil_services, camera_get_screen_pos_from_world_pos)(&world, &x, &y)) return;
  rvhdr* raw = nullptr;
  // A process without a stack cannot sleep midway, so p_debug_damage_txt runs from the top on each
  // turn and keeps its progress in this data.
  if (!_create_rvproc_generic_nostack(PID_DEBUG_DAMAGE, PROC_CREATE_PRIORITY, p_debug_damage_txt,
                                      sizeof(debug_damage_data), &raw))
    return;
  auto* data = reinterpret_cast<debug_damage_data*>(raw);
  // Zeroing starts the drift count at 0 and leaves the text item empty. If no text can be made,
  // the process finds the empty item on its first turn and ends.
  zero_pdata_payload(sizeof(debug_damage_data), raw);
  data->direction = info->plyr_num == 0 ? -1 : 1;
  data->alpha = 255;
  // Damage counts as a loss, so the sign is turned, and the cast drops the fraction: 0.125 becomes
  // -12.
  format_text(data->digits, sizeof data->digits, "%d", {fmt_d(s32(damage * -100.0f))});
  rvpdata_string_obj* text =
      string_center_xy(DEBUG_DAMAGE_ID, DEBUG_DAMAGE_FONT, data->digits, x, y, 0);
  if (text) item_set(&data->text, &text->hdr);
}

// One turn a tick: returning 1 asks for the next turn, -1 ends the process. The text drifts for 60
// turns at full alpha, then fades by 8 a turn while still drifting: 247, 239 and so on down to 7.
// The 32nd fade step gives -1 and destroys the text.
f32 p_debug_damage_txt() {
  auto* data = reinterpret_cast<debug_damage_data*>(apdata);
  auto* text = data ? reinterpret_cast<rvpdata_string_obj*>(item_check(&data->text)) : nullptr;
  if (!text) return -1.0f;
  // Both the position and the drawn position move, which keeps the offset between them.
  text->x += data->direction;
  text->draw_x += data->direction;
  text->y -= 1;  // the screen's y grows upward
  text->draw_y -= 1;
  if (data->ticks < DEBUG_DAMAGE_DRIFT_TICKS) {
    data->ticks++;
    return 1.0f;
  }
  data->alpha -= DEBUG_DAMAGE_FADE_STEP;
  if (data->alpha <= 0) {
    destroy_string_obj(text);
    return -1.0f;
  }
  set_text_alpha(text, u8(data->alpha));
  return 1.0f;
}

// ---- Materials ---------------------------------------------------------------------------------

namespace {

constexpr u32 MATERIAL_ID_MASK = 0xFFF;

// RenderWare stops a for-all walk when the callback returns null, so the material is handed back
// to reach the next one.
RpMaterial* colour_material(RpMaterial* material, void* colour) {
  RpMaterialSetColor(material, static_cast<const RwRGBA*>(colour));
  return material;
}

struct by_id {
  const material_id_color* what;
  bool any;
};
RpMaterial* colour_material_by_id(RpMaterial* material, void* data) {
  auto* b = static_cast<by_id*>(data);
  const RvmaterialData* d = RpMaterialGetRvmaterialData(material);
  // Only the low 12 bits are compared: a material id of 0x3005 answers to id 5. An id above 0xFFF
  // matches nothing.
  if (d && (d->id & MATERIAL_ID_MASK) == u32(b->what->id) && b->what->id >= 0) {
    RpMaterialSetColor(material, &b->what->colour);
    b->any = true;
  }
  return material;
}

// RenderWare ignores material colours on a geometry without this flag. The flag belongs to the
// geometry, so every atomic sharing that geometry is affected.
void modulate(RpGeometry* geometry) { geometry->flags |= rpGEOMETRYMODULATEMATERIALCOLOR; }

void for_clump_atomics(rvobj* obj, RpAtomicCallBack fn, void* data) {
  if (obj && obj->clump[0]) RpClumpForAllAtomics(obj->clump[0], fn, data);
}

}  // namespace

void material_set_color(RpMaterial* material, const RwRGBA* colour) {
  if (material && colour) RpMaterialSetColor(material, colour);
}

void set_atomic_material_color(RpAtomic* atomic, const RwRGBA* colour) {
  RpGeometry* geometry = atomic && colour ? RpAtomicGetGeometry(atomic) : nullptr;
  if (!geometry) return;
  modulate(geometry);
  RpGeometryForAllMaterials(geometry, colour_material, const_cast<RwRGBA*>(colour));
}

void set_atomic_material_color_by_id(RpAtomic* atomic, const material_id_color* what) {
  RpGeometry* geometry = atomic && what ? RpAtomicGetGeometry(atomic) : nullptr;
  if (!geometry) return;
  by_id b{what, false};
  RpGeometryForAllMaterials(geometry, colour_material_by_id, &b);
  // Set only after a match, so a geometry without the id keeps drawing as before.
  if (b.any) modulate(geometry);
}

void obj_set_color_for_material_by_id(rvobj* obj, s32 id, const RwRGBA* colour) {
  if (!colour) return;
  material_id_color what{id, *colour};
  for_clump_atomics(
      obj,
      [](RpAtomic* atomic, void* data) {
        set_atomic_material_color_by_id(atomic, static_cast<const material_id_color*>(data));
        return atomic;
      },
      &what);
}

void obj_set_color_for_all_materials(rvobj* obj, const RwRGBA* colour) {
  if (!colour) return;
  for_clump_atomics(
      obj,
      [](RpAtomic* atomic, void* data) {
        set_atomic_material_color(atomic, static_cast<const RwRGBA*>(data));
        return atomic;
      },
      const_cast<RwRGBA*>(colour));
}

void sobj_set_color_for_all_materials(rvsobj* sobj, const RwRGBA* colour) {
  RpAtomic* atomic = sobj ? sobj->atomic.get() : nullptr;
  RpGeometry* geometry = atomic && colour ? RpAtomicGetGeometry(atomic) : nullptr;
  // Unlike set_atomic_material_color, this leaves the geometry's modulation flag as it finds it.
  if (geometry) RpGeometryForAllMaterials(geometry, colour_material, const_cast<RwRGBA*>(colour));
}

// ---- Bounding spheres --------------------------------------------------------------------------

namespace {
// RenderWare recomputes an interpolated atomic's sphere lazily. Resyncing first gives the getter a
// current radius, and keeps a pending resync from overwriting the radius the setter is about to
// write.
RpAtomic* synced_atomic(rvsobj* sobj) {
  RpAtomic* atomic = sobj ? sobj->atomic.get() : nullptr;
  if (atomic && (atomic->interpolator.flags & rpINTERPOLATORDIRTYSPHERE))
    _rpAtomicResyncInterpolatedSphere(atomic);
  return atomic;
}
}  // namespace

void sobj_set_bounding_sphere_radius(rvsobj* sobj, f32 radius) {
  if (RpAtomic* atomic = synced_atomic(sobj)) atomic->boundingSphere.radius = radius;
}

f32 sobj_get_bounding_sphere_radius(rvsobj* sobj) {
  RpAtomic* atomic = synced_atomic(sobj);
  return atomic ? atomic->boundingSphere.radius : 0.0f;
}

// ---- Geometry ----------------------------------------------------------------------------------

void get_point_on_circle(const RVVECTOR* centre, RVVECTOR* out, f32 radius, f32 angle) {
  *out = {centre->x + radius * std::sin(angle), centre->y, centre->z + radius * std::cos(angle)};
}

namespace {
f32 ground_distance_squared(const RVVECTOR* p, const RVVECTOR* q) {
  const f32 dx = p->x - q->x, dz = p->z - q->z;
  return dx * dx + dz * dz;
}
}  // namespace

s32 simple_3d_projectile_collision(const RVVECTOR* a, const RVVECTOR* b, const RVVECTOR* c,
                                   s32 flag, f32 reach, f32 far, f32 near) {
  const f32 speed = rv_game_speed();
  // reach is compared with a squared distance, so it is scaled by the square of the speed: at 1.2
  // a reach of 4 becomes 5.76, which is 2 units growing to 2.4. Slower speeds leave it alone.
  if (speed > 1.0f) reach *= speed * speed;
  if (ground_distance_squared(c, b) < reach) return 0;
  const f32 d_ca = ground_distance_squared(c, a), d_ab = ground_distance_squared(a, b);
  // far and near are squared distances as well. With c at x 0, a at 1 and b at 5, the squares are
  // 1 and 16, giving 3 if flag is 1 and near is above 1, else 4. Equal distances go on to the far
  // test.
  if (d_ab > d_ca) return flag == 1 && d_ca < near ? 3 : 4;
  return d_ca > far ? 2 : 1;
}

// ---- Fighter and scene routines ----------------------------------------------------------------

void load_and_set_refl_on_weapon() {
  rvpdata_plyr* record = plyr_pdata;
  const rvobj* fighter = record ? as_rvobj(item_check(&record->obj)) : nullptr;
  const sec_slot_handle slot = fighter ? get_shared_art_section_for_player(fighter->id) : -1;
  if (slot < 0) return;
  rvobj* weapons[FIGHTER_WEAPON_HANDLES] = {};
  const s32 count = SERVICE(gameutil_services, fighter_weapon_objs)(record, weapons);
  // Loaded only once there is a weapon to wear it, so the earlier returns have no texture
  // reference to give back.
  RwTexture* texture = count > 0 ? load_named_tga_from_slot(slot, "WEAPREFL") : nullptr;
  if (!texture) return;
  for (s32 i = 0; i < count && i < FIGHTER_WEAPON_HANDLES; i++)
    if (weapons[i] && weapons[i]->clump[0])
      RpClumpForAllAtomics(weapons[i]->clump[0], force_specular_texture_atomic_callback, texture);
  // The section keeps the texture; the materials borrow it, as they borrow the Phong textures.
  RwTextureDestroy(texture);
}

void pos_cam_for_current_level() {
  if (SERVICE(gameutil_services, camera_exists)()) {
    SERVICE(gameutil_services, camera_skip_intro)();
    SERVICE(gameutil_services, camera_request_midpoint)();
    SERVICE(gameutil_services, camera_adjust_position)();
  }
  // Runs even when no camera exists, and comes after the adjustments when one does.
  SERVICE(gameutil_services, camera_restart)();
}

void reset_severed_limbs(s32 player) {
  plyr_info_struct& info = g_game_info.players[player == 0 ? 0 : 1];
  if (info.obj.get()) limb_sever_reset_limbs(&info);
}

void set_far_clip_plane(f32 distance) {
  if (Camera) RwCameraSetFarClipPlane(Camera, distance);
}

rvobj* find_obj_by_id(rvlist* list, s32 id) {
  for (rvptr* node = list ? first_rvptr(list) : nullptr; node; node = next_rvptr(node)) {
    rvhdr* entry = node->target.get();
    // The vtbl is tested before the cast because the list may hold other kinds of entry; nodes
    // whose target is gone are skipped.
    if (entry && entry->vtbl == &vtbl_rvobj && as_rvobj(entry)->id == id) return as_rvobj(entry);
  }
  return nullptr;
}
