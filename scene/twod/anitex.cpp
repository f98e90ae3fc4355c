// anitex.cpp -- animated textures: controls that flip the texture of model materials or of a
// picture through the frames of a wiff at a rate scaled by game speed, and the process that
// advances them.

#include <cmath>
#include <cstring>
#include <strings.h>

#include "kernel/proc/rv_services.h"
#include "renderkit/rpmatfx.h"
#include "scene/twod/twod_local.h"

// Gives model materials or a picture's sprite one texture after another from a control's frame
// table. An attach or append call gets a control, matches it to at most three materials, fills its
// frames and hands it to this list and to the object's resource list; a picture's control goes on
// this list alone. Each tick the process walks the list, moves each frame position on by rate
// times game speed and writes the texture of that frame. A rate of 0 holds the frame until
// set_ani_texture_frame changes it. start_ani_texture_control empties the list, so it must run
// before controls are made.
rvlist ani_texture_control_list;

namespace {
constexpr s32 ANI_TEXTURE_PID = 0x4002;
constexpr s32 ANI_TEXTURE_PRIORITY = 16;
constexpr f32 ATTACHED_RATE = 0.5f;

// Clearing the instance number before the memory goes back makes every stamp taken from this
// control stale, which is how ck_ani_texture_control_item notices that it is gone.
void vdestroy_ani_texture_control(rvhdr* object) {
  object->instance = 0;
  rvhdr_memfree(object);
}

// The number of matched materials is packed into the flag word, so code that writes flags must
// keep those bits; the setters below replace only their own field.
s32 material_count(const ani_texture_control* c) {
  return (c->flags & ATC_MATERIAL_COUNT_MASK) >> ATC_MATERIAL_COUNT_SHIFT;
}
void set_material_count(ani_texture_control* c, s32 n) {
  c->flags = u16((c->flags & ~ATC_MATERIAL_COUNT_MASK) | (n << ATC_MATERIAL_COUNT_SHIFT));
}
// An id of 0 means that no id was asked for: material_find_ani_texture then falls through to
// matching any textured material.
s32 material_id(const ani_texture_control* c) {
  return (c->flags & ATC_MATERIAL_ID_MASK) >> ATC_MATERIAL_ID_SHIFT;
}
void set_material_id(ani_texture_control* c, s32 id) {
  c->flags = u16((c->flags & ~ATC_MATERIAL_ID_MASK) |
                 ((u32(id) << ATC_MATERIAL_ID_SHIFT) & ATC_MATERIAL_ID_MASK));
}

u32 material_id_word(const RpMaterial* m) { return SERVICE(twod_services, material_id_word)(m); }

// The texture a control drives on a material: its base texture, or the dual-texture effect's.
RpMatFXDualData* dual_slot(RpMaterial* m) {
  // Materials without effect data give null, and so do those whose effect slots hold no dual pass;
  // callers must handle both.
  RpMatFXMaterialData* fx = RpMatFXMaterialGetData(m);
  if (!fx) return nullptr;
  for (RpMatFXEffectSlot& slot : fx->slot)
    if (slot.kind == rpMATFXSLOTDUAL) return &slot.data.dual;
  return nullptr;
}

RwTexture* driven_texture(RpMaterial* m, bool dual) {
  if (!dual) return m->texture;
  const RpMatFXDualData* d = dual_slot(m);
  return d ? d->texture : nullptr;
}

// Texture pointers are written directly: the controls own no references.
void drive_material(RpMaterial* m, RwTexture* texture, bool dual) {
  if (!dual) {
    // The old texture is overwritten without releasing it and the new one gains no reference, so
    // the frames must stay loaded for as long as a material shows them.
    m->texture = texture;
  } else if (RpMatFXDualData* d = dual_slot(m)) {
    d->texture = texture;
  }
}

RwTexture* alpha_pass_texture(const RpMaterial* m) {
  return SERVICE(twod_services, get_alpha_pass_texture)(m);
}
void set_alpha_pass_texture(RpMaterial* m, RwTexture* t) {
  SERVICE(twod_services, set_alpha_pass_texture)(m, t);
}

// ---- Matching materials ----
RpMaterial* material_find_ani_texture(RpMaterial* m, void* data) {
  auto* c = static_cast<ani_texture_control*>(data);
  const s32 n = material_count(c);
  // The material table holds three entries, so a full control takes no more; a material without a
  // base texture is passed over even when the control drives the dual texture.
  if (n >= 3 || !m->texture) return m;
  bool match;
  if (c->texture_name)
    match = strcasecmp(m->texture->name, c->texture_name) == 0;
  else if (material_id(c) != 0)
    match = s32(material_id_word(m) & 0xFFF) == material_id(c);
  else
    match = true;
  if (!match) return m;
  c->materials[n] = m;
  set_material_count(c, n + 1);
  // Without the clump flag the first match ends the search.
  return (c->flags & ATC_CLUMP) || n + 1 >= 3 ? m : nullptr;
}

// Carries the search from one atomic to the next. A control without the clump flag stops at the
// first atomic with a match and remembers it, which is what find_atc_for_atomic_material_id
// compares later; a clump control goes on until it has three materials.
RpAtomic* atomic_find_ani_texture(RpAtomic* atomic, void* data) {
  auto* c = static_cast<ani_texture_control*>(data);
  if (atomic->geometry) RpGeometryForAllMaterials(atomic->geometry, material_find_ani_texture, c);
  if (!(c->flags & ATC_CLUMP) && material_count(c) > 0) {
    c->atomic = atomic;
    return nullptr;
  }
  return material_count(c) >= 3 ? nullptr : atomic;
}

// Calls the per-atomic callback directly, so one atomic is searched by the same rules as a whole
// clump.
bool match_atomic(ani_texture_control* c, RpAtomic* atomic) {
  atomic_find_ani_texture(atomic, c);
  return material_count(c) > 0;
}

bool match_clump(ani_texture_control* c, RpClump* clump) {
  RpClumpForAllAtomics(clump, atomic_find_ani_texture, c);
  return material_count(c) > 0;
}

rvhdr* object_of(RpClump* clump) {
  return clump ? SERVICE(twod_services, clump_object)(clump) : nullptr;
}

ani_texture_control* read_wiff(sec_slot_handle slot, u32 wiff_id) {
  return SERVICE(twod_services, get_wiff_atc_block)(slot, wiff_id);
}

// On the control list and on the object's list of attached resources, both owning.
ani_texture_control* adopt(ani_texture_control* c, rvhdr* object) {
  insert_ani_texture_control(c);
  if (rvlist* resources = SERVICE(twod_services, object_resources)(object))
    rv_insert(&c->hdr, resources);
  return c;
}

// Returns null so that a failing caller can destroy its control and return in one statement. The
// callers use it before any material has been written, so the model keeps its own textures.
ani_texture_control* give_up(ani_texture_control* c) {
  destroy_ani_texture_control(c);
  return nullptr;
}

// Shows frame `frame` on every material of the control.
void show_frame_on_materials(ani_texture_control* c, s32 frame) {
  const bool dual = c->flags & ATC_DUAL;
  for (s32 i = 0; i < material_count(c); i++) {
    RpMaterial* m = c->materials[i];
    drive_material(m, c->frames[frame], dual);
    if (c->flags & ATC_ALPHA_FRAMES) set_alpha_pass_texture(m, c->alpha_frames[frame]);
  }
}

// Frame 0 becomes the first material's own texture, the wiff's frames following it. A full
// control has no room for it.
bool prepend_own_frame(ani_texture_control* c, bool with_alpha) {
  if (c->frame_count >= ANI_TEXTURE_MAX_FRAMES || c->frame_count < 0) return false;
  // memmove is needed because source and destination overlap; it must run before the count grows
  // and before frame 0 is written.
  std::memmove(&c->frames[1], &c->frames[0], sizeof c->frames[0] * u32(c->frame_count));
  if (with_alpha)
    std::memmove(&c->alpha_frames[1], &c->alpha_frames[0],
                 sizeof c->alpha_frames[0] * u32(c->frame_count));
  c->frame_count++;
  RpMaterial* m = c->materials[0];
  // Read before anything drives the material, so frame 0 really is the texture the model came
  // with, and setting frame 0 later restores it.
  c->frames[0] = driven_texture(m, c->flags & ATC_DUAL);
  if (with_alpha) c->alpha_frames[0] = alpha_pass_texture(m);
  return true;
}

// Advances one control and shows its frame. With 4 frames and a rate of 0.5 at normal speed, each
// frame lasts two ticks, and 3.5 + 0.5 = 4.0 wraps to 0.
void update_atc_block(rvhdr* item) {
  auto* c = reinterpret_cast<ani_texture_control*>(item);
  // A count that no frame table holds shows nothing.
  if (c->frame_count <= 0 || c->frame_count > ANI_TEXTURE_MAX_FRAMES) return;
  const f32 speed = rv_game_speed();
  c->current_frame += c->frame_rate * speed;
  // fmod keeps the fraction and copes with steps longer than the whole table: with 4 frames, 9.5
  // becomes 1.5, so frame 1 is shown.
  if (c->current_frame >= f32(c->frame_count))
    c->current_frame = std::fmod(c->current_frame, f32(c->frame_count));
  // Written as a negated test so that a NaN is caught too. A negative rate therefore stops at
  // frame 0 instead of wrapping to the last frame.
  if (!(c->current_frame >= 0)) c->current_frame = 0;
  c->frame_index = trunc_s32(c->current_frame);
  if (c->picture) {
    rvpdata_screen_obj* picture = c->picture;
    // The control only borrows the picture. When the instance number no longer matches the stamp
    // the picture has gone, so the control ends itself rather than write to its sprite.
    if (rv_read_instance(&picture->hdr) != c->picture_stamp) {
      rvhdr_destroy(item);
      return;
    }
    if (pfx2d_obj* sprite = picture->sprite) {
      sprite->texture = c->frames[c->frame_index];
      if (c->flags & ATC_ALPHA_FRAMES) sprite->alpha_map = c->alpha_frames[c->frame_index];
    }
    // A control with a picture never reaches the materials.
    return;
  }
  show_frame_on_materials(c, c->frame_index);
}
}  // namespace

const rv_vtbl vtbl_ani_texture_control = {not_rvproc, is_rvpdata, not_rvsobj, not_rvmaterial,
                                          vdestroy_ani_texture_control};

ani_texture_control* get_ani_texture_control() {
  rvhdr* h = get_rvhdr(&vtbl_ani_texture_control, sizeof(ani_texture_control));
  if (!h) return nullptr;
  // Clears everything after the header, which get_rvhdr has already set up, so a new control has
  // no frames, materials, flags or picture.
  std::memset(reinterpret_cast<u8*>(h) + sizeof(rvhdr), 0,
              sizeof(ani_texture_control) - sizeof(rvhdr));
  return reinterpret_cast<ani_texture_control*>(h);
}

void destroy_ani_texture_control(ani_texture_control* control) { rvhdr_destroy(&control->hdr); }

void insert_ani_texture_control(ani_texture_control* control) {
  rv_insert(&control->hdr, &ani_texture_control_list);
}

void pull_ani_texture_control(ani_texture_control* control) {
  rv_pull_discard(&control->hdr, &ani_texture_control_list);
}

// Makes a weak reference: the pointer plus the instance number at this moment. It does not keep
// the control alive, so read it back through ck_ani_texture_control_item.
void insert_ani_texture_control_item(ani_texture_control* control, ani_texture_control_item* item) {
  item->control = control;
  item->stamp = control ? control->hdr.instance : 0;
}

ani_texture_control* ck_ani_texture_control_item(const ani_texture_control_item* item) {
  ani_texture_control* c = item->control;
  // A stamp of 0 is refused outright because a destroyed control also carries instance 0, and the
  // two would otherwise compare equal.
  return c && item->stamp != 0 && rv_read_instance(&c->hdr) == item->stamp ? c : nullptr;
}

// ---- Accessors ----

void set_ani_texture_framerate(ani_texture_control* c, f32 rate) { c->frame_rate = rate; }
// Changes the position only; the texture follows at the next update, which also wraps a frame past
// the end, so 5 in a table of 4 shows frame 1.
void set_ani_texture_frame(ani_texture_control* c, s32 frame) { c->current_frame = f32(frame); }

void set_ani_texture_numframes(ani_texture_control* c, s32 count) {
  // A count outside the table is ignored and the old one kept, so that the update never indexes
  // past the frames.
  if (count >= 0 && count <= ANI_TEXTURE_MAX_FRAMES) c->frame_count = count;
}

s32 get_ani_texture_numframes(const ani_texture_control* c) { return c->frame_count; }

void set_ani_texture_rwtexture(ani_texture_control* c, s32 n, RwTexture* texture) {
  if (n >= 0 && n < ANI_TEXTURE_MAX_FRAMES) c->frames[n] = texture;
}

void set_ani_texture_rwtexture_a(ani_texture_control* c, s32 n, RwTexture* texture) {
  if (n >= 0 && n < ANI_TEXTURE_MAX_FRAMES) c->alpha_frames[n] = texture;
}

RwTexture* get_ani_texture_rwtexture(const ani_texture_control* c, s32 n) {
  return n >= 0 && n < ANI_TEXTURE_MAX_FRAMES ? c->frames[n].get() : nullptr;
}

void ani_texture_has_alpha_frames(ani_texture_control* c) { c->flags |= ATC_ALPHA_FRAMES; }

// Stamps the picture so that the update can tell when it dies. Once set, the picture takes the
// place of any materials.
void set_ani_texture_screen_obj(ani_texture_control* c, rvpdata_screen_obj* picture) {
  c->picture = picture;
  c->picture_stamp = picture ? picture->hdr.instance : 0;
}

s32 is_raster_power_of_two(const RwRaster* raster) {
  // A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64. Zero
  // would pass that test, hence the check for v > 0.
  const auto pow2 = [](s32 v) { return v > 0 && (v & (v - 1)) == 0; };
  return pow2(raster->width) && pow2(raster->height) ? 1 : 0;
}

// ---- Attaching and appending ----

ani_texture_control* attach_wiff_to_atomic_material(sec_slot_handle slot, u32 wiff_id,
                                                    RpAtomic* atomic, const char* texture_name) {
  rvhdr* object = object_of(atomic ? atomic->clump : nullptr);
  if (!object) return nullptr;
  ani_texture_control* c = read_wiff(slot, wiff_id);
  if (!c) return nullptr;
  c->texture_name = texture_name;
  c->frame_rate = ATTACHED_RATE;
  // Matching comes before anything is shown, because show_frame_on_materials works through the
  // matched list; an empty wiff has no frame 0 to show.
  if (!match_atomic(c, atomic) || c->frame_count <= 0) return give_up(c);
  show_frame_on_materials(c, 0);
  return adopt(c, object);
}

ani_texture_control* attach_named_wiff_to_first_material(sec_slot_handle slot, const char* wiff,
                                                         rvhdr* sobj) {
  RpAtomic* atomic = sobj ? SERVICE(twod_services, sobj_atomic)(sobj) : nullptr;
  if (!atomic) return nullptr;
  const u32 id = SERVICE(twod_services, get_artid_of_named_item_in_slot)(slot, wiff);
  // An id of 0 means that the name was not found. The null texture name leaves the choice to the
  // control's id or, without one, to the first textured material.
  return id ? attach_wiff_to_atomic_material(slot, id, atomic, nullptr) : nullptr;
}

ani_texture_control* append_wiff_to_clump_material(sec_slot_handle slot, u32 wiff_id,
                                                   RpClump* clump, const char* texture_name) {
  rvhdr* object = object_of(clump);
  if (!object) return nullptr;
  ani_texture_control* c = read_wiff(slot, wiff_id);
  if (!c) return nullptr;
  c->texture_name = texture_name;
  c->frame_rate = 0;
  // Must be set before match_clump: the callbacks read it to keep collecting past the first match.
  c->flags |= ATC_CLUMP;
  if (!match_clump(c, clump) || !prepend_own_frame(c, c->flags & ATC_ALPHA_FRAMES))
    return give_up(c);
  return adopt(c, object);
}

ani_texture_control* append_wiff_to_clump_material_id(sec_slot_handle slot, u32 wiff_id,
                                                      RpClump* clump, s32 material_id) {
  rvhdr* object = object_of(clump);
  if (!object) return nullptr;
  ani_texture_control* c = read_wiff(slot, wiff_id);
  if (!c) return nullptr;
  c->frame_rate = 0;
  set_material_id(c, material_id);
  // The first material with the id, over all the clump's atomics.
  RpClumpForAllAtomics(clump, atomic_find_ani_texture, c);
  if (material_count(c) == 0) return give_up(c);
  // The alpha flag has to be set before prepend_own_frame, which saves the material's own alpha
  // texture as frame 0 only when told to.
  if (alpha_pass_texture(c->materials[0])) c->flags |= ATC_ALPHA_FRAMES;
  if (!prepend_own_frame(c, c->flags & ATC_ALPHA_FRAMES)) return give_up(c);
  return adopt(c, object);
}

ani_texture_control* append_texture_by_name_to_atomic_material_id(sec_slot_handle slot,
                                                                  const char* texture,
                                                                  RpAtomic* atomic, s32 material_id,
                                                                  s32 dual) {
  rvhdr* object = object_of(atomic ? atomic->clump : nullptr);
  if (!object) return nullptr;
  ani_texture_control* c = get_ani_texture_control();
  if (!c) return nullptr;
  c->frame_rate = 0;
  // Two frames: 0 is the material's own texture and 1 the loaded one, so the caller switches
  // between them with set_ani_texture_frame.
  c->frame_count = 2;
  RwTexture* t = SERVICE(twod_services, load_named_tga_from_slot)(slot, texture);
  if (!t) return give_up(c);
  RwTextureSetFilterMode(t,
                         RwRasterGetNumLevels(t->raster) > 1 ? rwFILTERMIPLINEAR : rwFILTERLINEAR);
  // Textures whose sides are not both powers of two are clamped instead of repeated.
  RwTextureSetAddressing(
      t, is_raster_power_of_two(t->raster) ? rwTEXTUREADDRESSWRAP : rwTEXTUREADDRESSCLAMP);
  c->frames[1] = t;
  set_material_id(c, material_id);
  // Chooses which texture slot is driven; matching still looks at the base texture's presence and
  // the material id.
  if (dual) c->flags |= ATC_DUAL;
  if (!match_atomic(c, atomic)) return give_up(c);
  c->frames[0] = driven_texture(c->materials[0], dual);
  return adopt(c, object);
}

ani_texture_control* find_atc_for_atomic_material_id(RpAtomic* atomic, s32 id) {
  for (rvptr* node = first_rvptr(&ani_texture_control_list); node; node = next_rvptr(node)) {
    auto* c = reinterpret_cast<ani_texture_control*>(node->target.get());
    // The count is tested before materials[0] is read, since picture controls on the same list
    // have no material. Ids are compared by their low 12 bits, so a word of 0x1234 answers to id
    // 0x234.
    if (c->atomic == atomic && material_count(c) > 0 &&
        s32(material_id_word(c->materials[0]) & 0xFFF) == id)
      return c;
  }
  return nullptr;
}

// ---- Pictures ----

rvpdata_screen_obj* load_wiff_screen_pfxobj(sec_slot_handle slot, u32 wiff_id, s32 id,
                                            ani_texture_control** control, u32 flags, s32 layer) {
  ani_texture_control* c = read_wiff(slot, wiff_id);
  if (!c) return nullptr;
  // An empty wiff makes no picture; the control is then destroyed and the caller's control pointer
  // is left untouched.
  rvpdata_screen_obj* picture =
      c->frame_count > 0 ? load_2d_pfxobj_with_texture(id, c->frames[0], flags, layer) : nullptr;
  if (!picture) {
    give_up(c);
    return nullptr;
  }
  if ((c->flags & ATC_ALPHA_FRAMES) && picture->sprite)
    picture->sprite->alpha_map = c->alpha_frames[0];
  set_ani_texture_screen_obj(c, picture);
  insert_ani_texture_control(c);
  if (control) *control = c;
  return picture;
}

// ---- The process ----

f32 p_animate_textures() {
  apply_to_rvlist(update_atc_block, &ani_texture_control_list);
  return 1;
}

void start_ani_texture_control() {
  // Drops the list without destroying what is on it, so controls from an earlier run must already
  // have gone through stop_ani_texture_control.
  ani_texture_control_list = nullptr;
  _create_rvproc_generic_nostack(ANI_TEXTURE_PID, ANI_TEXTURE_PRIORITY, p_animate_textures, 0,
                                 nullptr);
}

void stop_ani_texture_control() {
  destroy_list(&ani_texture_control_list);
  destroy_rvprocs_pid(ANI_TEXTURE_PID);
}
