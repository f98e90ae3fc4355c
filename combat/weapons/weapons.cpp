// weapons.cpp -- loading weapons with their trails and reflections, attaching them to a
// fighter's bones and detaching them, showing and hiding them with their style, the trails' tick,
// impaling and the weapon's collision definition.

#include "combat/weapons/weapons.h"

#include <cmath>

#include "arenas/bgnd/bgnd.h"
#include "combat/styles/styles.h"
#include "finishers/blood/blood.h"
#include "fight/game/game_info.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/script/rv_cmdscript.h"
#include "platform/console_memory.h"
#include "platform/os.h"
#include "scene/cloth/cloth.h"
#include "scene/display/display.h"
#include "scene/morph/morph.h"
#include "scene/pipes/pipes.h"

namespace {

// Takes a weapon through its life on a fighter: the model is loaded, hung on a bone, shown and
// hidden with its style, and taken off again. The address of its description is kept in the weapon
// and in its trail, and the later steps read bones, offsets, anchors and impale data from there. A
// grab ties weapon and bone together through a bone matcher, a process whose data sits in a slot
// beside the weapon's; a release destroys that process. A trail is a separate object owned by its
// weapon, while a reflection sits in the moveset next to it. Loading has to come before grabbing,
// and new objects start hidden.
constexpr s32 CHAR_DARK_COSTUME_WEAPON = 10;  // whose alternate costume's weapon needs a z-bias
constexpr f32 DARK_COSTUME_ZBIAS = -0.07f;
constexpr f32 TRAIL_ZBIAS = 0.2f;
constexpr u32 TRAIL_MATERIAL = 1;
constexpr s32 TRAIL_FADE_IN_TICKS = 16, TRAIL_FADE_OUT_TICKS = 26;
constexpr f32 TRAIL_FADE_IN_RATE = 5.0f, TRAIL_FADE_OUT_RATE = -10.0f;

rvobj* obj_of(const item* it) { return as_rvobj(item_check(it)); }

void set_hidden(rvobj* obj, bool hidden) {
  if (!obj) return;
  if (hidden)
    hide_obj(obj);
  else
    unhide_obj(obj);
}

// The fighter record whose object this is, or null.
rvpdata_plyr* record_of_fighter(const rvobj* fighter) {
  // The null test keeps a null argument from matching a player who has no object.
  for (plyr_info_struct& info : g_game_info.players)
    if (fighter && info.obj.get() == fighter) return info.pdata.get();
  return nullptr;
}

// The object's own id is tried before the records, so player 2's object is recognised even when no
// record leads to it. Null and unknown objects count as player 0, which gives the loaders a usable
// number in every case.
s32 player_of_fighter(const rvobj* fighter) {
  if (!fighter) return 0;
  if (fighter->id == RVOBJ_ID_PLAYER_2) return 1;
  if (const rvpdata_plyr* r = record_of_fighter(fighter)) return r->plyr_num;
  return 0;
}

// A bone index read from data, checked against the object's table.
bool bone_ok(const rvobj* obj, s32 bone, const char* what) {
  if (obj && obj_bone(obj, bone)) return true;
  OSReport("duelforge: %s names bone %d, which the object does not have; left out\n", what,
           int(bone));
  return false;
}

// The weapon's bones: built from the description's table; skinned bones computed by the
// hierarchy, the model clipped.
void weapon_bones(rvobj* weapon, const weapon_desc* desc) {
  if (!desc || !desc->bones) return;
  if (!build_bones_tbl(weapon, desc->bones.get())) return;
  // Bones marked as cloth are left out here; finish_weapon starts those with start_cloth_bones.
  // The world matrices asked for are also what the trail's anchors read.
  for (s32 i = 0; i < weapon->bone_count; ++i)
    if (rvbone* b = obj_bone(weapon, i); b && !(b->flags & RVBONE_CLOTH))
      b->flags |= RVBONE_CALC_WORLD;
  if (RpClump* clump = weapon->clump[0]) specskin_initialize_clump(clump);
  // The sub-objects have to exist before the loop below can set the clip flag on them.
  obj_create_sobjs(weapon);
  for (rvptr* n = first_rvptr(&weapon->sobjs); n; n = next_rvptr(n))
    as_rvsobj(n->target)->render |= RVSOBJ_TRUE_CLIP;
}

// The rest of a weapon's set-up once its model is loaded.
rvobj* finish_weapon(rvobj* weapon, rvobj* trail, const weapon_desc* desc) {
  // Comes first because the cloth start and the trail's anchors look up bones that are built here.
  weapon_bones(weapon, desc);
  obj_force_culling_off(weapon);
  start_cloth_bones(weapon);
  weapon->id = WEAPON_OBJECT_ID;
  hide_obj(weapon);
  weapon->frame_flags |= WEAPON_LOADED_FLAG;
  // weapon_desc_of turns this word back into the description, so the description must outlive the
  // weapon. It is set before start_weapon_trail, which asks the weapon for it.
  weapon->further_words[1] = addr_to_word(desc);
  insert_fgnd_rvobj(weapon);
  // The result is not needed: a trail that cannot be set up is destroyed there, and the weapon is
  // returned without one.
  if (trail) start_weapon_trail(weapon, trail);
  return weapon;
}

bool reflections_shown() { return arena_reflections_on(); }

// The reflection's set-up once its model is loaded: null without bones.
rvobj* finish_reflection(rvobj* reflection, const weapon_desc* desc) {
  // Follows desc->bones without a test; both loaders turn away a description without bones before
  // they call this.
  if (!build_bones_tbl(reflection, desc->bones.get())) {
    rvhdr_destroy(as_rvhdr(reflection));
    return nullptr;
  }
  SetupShadowPlayerPipeline(nullptr);
  insert_bone_hierarchy_rvobj(reflection);
  pull_bone_hierarchy_rvobj(reflection);
  reflection->id = REFLECTION_OBJECT_ID;
  hide_obj(reflection);
  insert_fgnd_rvobj(reflection);
  obj_create_sobjs(reflection);
  obj_set_all_sobjs_priority(reflection, REFLECTION_PRIORITY);
  return reflection;
}

const weapon_trail_anchor* anchor_of(const weapon_desc* desc, s32 trail_bone) {
  if (!desc->anchors) return nullptr;
  for (s32 i = 0; i < desc->anchor_count; ++i)
    if (desc->anchors.get()[i].trail_bone == trail_bone) return &desc->anchors.get()[i];
  return nullptr;
}

// Position of the anchor on its weapon bone, relative to the trail's position.
void anchor_position(const rvobj* weapon, const rvobj* trail, const weapon_trail_anchor& a,
                     RVVECTOR* out) {
  // The trail's bone matrices are relative to the trail's position, hence the subtraction: a point
  // at world x 12 with the trail at x 10 gives 2.
  RVVECTOR world = {};
  if (const rvbone* wb = obj_bone(weapon, a.weapon_bone)) p3_x_mat(&world, &a.offset, &wb->world);
  *out = {world.x - trail->pos.x, world.y - trail->pos.y, world.z - trail->pos.z};
}

// A vector of length zero is left as it is, and update_chain tests for exactly that before it uses
// the result.
void normalise(RVVECTOR* v) {
  const f32 len = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  if (len > 0.0f) *v = {v->x / len, v->y / len, v->z / len};
}

// The order of the arguments sets the sign: (1,0,0) with (0,1,0) gives (0,0,1), and swapped it
// gives (0,0,-1).
RVVECTOR cross(const RVVECTOR& a, const RVVECTOR& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Keeps a point where it was in the world after the trail has moved: with the trail going from x
// 10 to 12, a relative 5 becomes 3, and both mean 15.
void shift_back(RVMATRIX* m, const RVVECTOR& delta) {
  m->pos.x -= delta.x;
  m->pos.y -= delta.y;
  m->pos.z -= delta.z;
}

// The chain from the tail bone toward its anchor: each bone takes where its successor was at the
// end of the frame before (kept in the bone's world matrix, shifted back by the trail's move);
// the anchor is then put on its weapon bone, its forward axis (the weapon bone's) turned toward
// the bone behind it; last every bone of the chain keeps its matrix for the next frame.
void update_chain(rvobj* trail, rvobj* weapon, const weapon_desc* desc, s32 tail,
                  const RVVECTOR& delta) {
  rvbone* chain[RVBONE_MAX_BONES];
  s32 n = 0;
  // Follows the parent links, so chain[0] is the tail and the last entry the anchor. The array's
  // size ends the walk if no anchor turns up in time.
  for (rvbone* b = obj_bone(trail, tail); b && b->local && n < RVBONE_MAX_BONES;
       b = b->parent.get()) {
    chain[n++] = b;
    if (b->flags & TRAIL_ANCHOR_BONE) break;
  }
  // A chain needs at least one bone besides its anchor, and a walk that ended anywhere but on an
  // anchor is left unmoved.
  if (n < 2 || !(chain[n - 1]->flags & TRAIL_ANCHOR_BONE)) return;
  // Reads the world matrices and writes the local ones, so no bone sees a value changed in this
  // frame. With tail T, middle M and anchor A, T takes M's old place and M takes A's.
  for (s32 i = 0; i + 1 < n; ++i) {
    *chain[i]->local = chain[i + 1]->world;
    shift_back(chain[i]->local, delta);
  }
  rvbone* anchor = chain[n - 1];
  const weapon_trail_anchor* a = anchor_of(desc, anchor->index);
  rvbone* wb = a ? obj_bone(weapon, a->weapon_bone) : nullptr;
  if (wb) {
    RVVECTOR at;
    anchor_position(weapon, trail, *a, &at);
    const RVVECTOR& behind = chain[n - 2]->local->pos;
    // The bone behind has just taken the anchor's place of the frame before, so this points from
    // where the anchor is now to where it was.
    RVVECTOR dir = {behind.x - at.x, behind.y - at.y, behind.z - at.z};
    normalise(&dir);
    RVMATRIX* m = anchor->local;
    *m = wb->world;
    // A weapon that stood still gives no direction; the anchor then keeps the axes of the weapon
    // bone.
    if (dir.x != 0.0f || dir.y != 0.0f || dir.z != 0.0f) {
      RVVECTOR right = cross(m->up, dir);
      normalise(&right);
      // The cross product is zero when the direction lies along the bone's up axis. No turned
      // frame can be built from that, so the axes stay unturned.
      if (right.x != 0.0f || right.y != 0.0f || right.z != 0.0f) {
        m->at = dir;
        m->right = right;
        // Needs no normalising, because dir and right are already of length one and at right
        // angles.
        m->up = cross(dir, right);
      }
    }
    // Written last, because copying the weapon bone's matrix also overwrote the position.
    m->pos = at;
  }
  // World serves here as the store for the next frame and holds trail-relative values, unlike the
  // weapon's bones, whose world matrices are in world space.
  for (s32 i = 0; i < n; ++i) chain[i]->world = *chain[i]->local;
}

// Finds the fades by pid in the trail's own list, where fade_trail puts them, so fades on other
// objects run on.
void kill_trail_fades(rvobj* trail) {
  destroy_rvprocs_pid_from_list(PID_FADE_MATERIAL, &trail->further_list);
}

void fade_trail(rvobj* trail, f32 rate, s32 ticks) {
  rvsobj* first = obj_first_sobj(trail);
  if (!first) return;
  if (rvproc* p = fade_material(trail, first->id, TRAIL_MATERIAL, rate, ticks))
    rv_insert(as_rvhdr(p), &trail->further_list);  // the fade dies with the trail
}

void trail_show(rvobj* weapon) {
  rvobj* trail = weapon_trail_of(weapon);
  if (!trail) return;
  // A trail still visible may be in the middle of a fade-out, which would work against the fade-in
  // started next.
  if (!(trail->frame_flags & RVOBJ_HIDDEN)) kill_trail_fades(trail);
  fade_trail(trail, TRAIL_FADE_IN_RATE, TRAIL_FADE_IN_TICKS);
  unhide_obj(trail);
  update_rvobj(trail);
}

// Starts a fade and does not set the hidden flag itself, which is how trail_show can meet a trail
// that is visible and fading.
void trail_hide(rvobj* weapon) {
  if (rvobj* trail = weapon_trail_of(weapon))
    fade_trail(trail, TRAIL_FADE_OUT_RATE, TRAIL_FADE_OUT_TICKS);
}

// Character 18's body materials that his weapon replaces.
void weapon_body_materials(rvpdata_plyr* record, bool hidden) {
  if (!record || record->character != CHAR_WEAPON_ARMS) return;
  rvobj* body = obj_of(&record->obj);
  if (!body) return;
  const bool alt = record->plyr_info && plyr_pdata_is_alt_costume(record->plyr_info);
  // The alternate costume uses ids 131 and 101, the other one 121 and 91. A sub-object that has
  // one of the pair is hidden or shown as a whole.
  for (u32 id : {alt ? 131u : 121u, alt ? 101u : 91u})
    for (rvptr* n = first_rvptr(&body->sobjs); n; n = next_rvptr(n)) {
      rvsobj* s = as_rvsobj(n->target);
      if (!sobj_find_material_by_id(s, id)) continue;
      if (hidden)
        hide_sobj(s);
      else
        unhide_sobj(s);
    }
}

s32 grab_with_desc(rvpdata_plyr* record, item* slot, item* matcher, rvobj* weapon, s32 into) {
  const weapon_desc* d = weapon_desc_of(weapon);
  // Stands in for a missing description: bone 0, no offset and no angles. A null weapon also gets
  // this far and is then turned away by plyr_obj_item_grab.
  static const weapon_desc kNone = {};
  if (!d) d = &kNone;
  return plyr_obj_item_grab(record, slot, matcher, weapon, d->grab_bone, &d->grab_offset,
                            &d->grab_rotation, &d->root_angles, into);
}

}  // namespace

// ---- Loading -----------------------------------------------------------------------------------

const weapon_desc* weapon_desc_of(const rvobj* obj) {
  // Meaningful for weapons and trails, in which this word is set when they are made ready.
  // Reflections are not given one here.
  return obj ? word_to_addr<const weapon_desc>(obj->further_words[1]) : nullptr;
}

// The weapon comes back hidden and attached to nothing; the caller has to put it in a slot and
// grab it. Null means that the description, the weapon's model or a trail it names was missing.
rvobj* load_weapon(const weapon_desc* desc, rvobj* fighter) {
  if (!desc || !desc->model) return nullptr;
  const s32 player = player_of_fighter(fighter);
  rvobj* weapon = load_named_model_for_player(desc->model.get(), player, WEAPON_LOAD_KIND, 0);
  if (!weapon) return nullptr;
  rvobj* trail = nullptr;
  if (desc->trail_model) {
    trail = load_named_model_for_player(desc->trail_model.get(), player, TRAIL_LOAD_KIND, 0);
    if (!trail) {
      OSReport("duelforge: the weapon %s's trail %s is missing\n", desc->model.get(),
               desc->trail_model.get());
      // The weapon is given up with its trail, so a caller gets a weapon with the models its
      // description asks for, or nothing.
      rvhdr_destroy(as_rvhdr(weapon));
      return nullptr;
    }
  }
  const rvpdata_plyr* r = record_of_fighter(fighter);
  if (r && r->character == CHAR_DARK_COSTUME_WEAPON && r->plyr_info &&
      plyr_pdata_is_alt_costume(r->plyr_info))
    if (RpMaterial* m = obj_find_material_by_id(weapon, 1))
      material_set_zbias(m, DARK_COSTUME_ZBIAS);
  return finish_weapon(weapon, trail, desc);
}

// Tests everything the loaders and the trail's tick will follow from the description. The model
// name is required; the other pointers may be null.
bool weapon_desc_in_loaded_script(const weapon_desc* desc) {
  const auto inside = [](const void* p, std::uintptr_t bytes) {
    return script_image_holds(reinterpret_cast<std::uintptr_t>(p), bytes);
  };
  // A zero-terminated list of words that ends inside the image.
  const auto list_inside = [&inside](const s32* list) {
    if (!list) return true;
    // Tests each word before reading it, so a list without its closing zero ends in false at the
    // edge of the image instead of running past it.
    for (;; ++list) {
      if (!inside(list, 4)) return false;
      if (*list == 0) return true;
    }
  };
  const auto text_or_none = [](const char* t) { return !t || script_text_is_loaded(t); };
  // The description itself is tested before one of its fields is read, so the order of these
  // conditions matters.
  if (!desc || !inside(desc, sizeof *desc) || !desc->model ||
      !script_text_is_loaded(desc->model.get()))
    return false;
  // The count is held between 0 and RVBONE_MAX_BONES before it is multiplied, so a negative one
  // cannot turn into a huge size. It is not looked at when there is no anchor table, since the
  // loops over anchors test the pointer too.
  const s32 anchors = desc->anchor_count;
  return text_or_none(desc->trail_model.get()) && text_or_none(desc->reflection_model.get()) &&
         list_inside(desc->bones.get()) && list_inside(desc->trail_bones.get()) &&
         list_inside(desc->tails.get()) &&
         (!desc->anchors ||
          (anchors >= 0 && anchors <= RVBONE_MAX_BONES &&
           inside(desc->anchors.get(), std::uintptr_t(anchors) * sizeof(weapon_trail_anchor)))) &&
         (!desc->impale || inside(desc->impale.get(), sizeof(weapon_impale_info)));
}

// Loads by slot instead of by player, so the z-bias for one character's alternate costume is not
// applied here.
rvobj* load_weapon_from_slot(sec_slot_handle slot, const weapon_desc* desc) {
  if (!desc || !desc->model) return nullptr;
  rvobj* weapon = load_named_model_from_slot(slot, desc->model.get(), WEAPON_LOAD_KIND, 0);
  if (!weapon) return nullptr;
  rvobj* trail = nullptr;
  if (desc->trail_model) {
    trail = load_named_model_from_slot(slot, desc->trail_model.get(), TRAIL_LOAD_KIND, 0);
    if (!trail) {
      rvhdr_destroy(as_rvhdr(weapon));
      return nullptr;
    }
  }
  return finish_weapon(weapon, trail, desc);
}

rvobj* load_weapon_reflection(const weapon_desc* desc, rvobj* fighter) {
  if (!desc || !desc->reflection_model || !desc->bones) return nullptr;
  rvobj* reflection = load_named_model_for_player(
      desc->reflection_model.get(), player_of_fighter(fighter), REFLECTION_LOAD_KIND, 0);
  return reflection ? finish_reflection(reflection, desc) : nullptr;
}

rvobj* load_bgnd_weapon_reflection(const weapon_desc* desc) {
  if (!desc || !desc->reflection_model || !desc->bones) return nullptr;
  rvobj* reflection =
      load_named_model_for_bgnd(desc->reflection_model.get(), REFLECTION_LOAD_KIND, 0);
  return reflection ? finish_reflection(reflection, desc) : nullptr;
}

bool arena_reflections_on() {
  // With World null the answer is true without a look at the arena; with World set, an arena
  // without a row counts as having no reflections.
  if (!World) return true;
  const bgnd_data_table_row* row = g_game_info.bgnd.bgnd_data.get();
  return row && (row->flags & BGND_FLAG_REFLECTION);
}

// ---- Attaching ---------------------------------------------------------------------------------

s32 plyr_obj_item_grab(rvpdata_plyr* record, item* item_slot, item* matcher_slot, rvobj* it,
                       s32 bone, const RVVECTOR* offset, const RVVECTOR* rotation,
                       const RVVECTOR* angles, s32 into) {
  rvobj* fighter = record ? obj_of(&record->obj) : nullptr;
  if (!fighter || !it || !item_slot) return 0;
  if (!bone_ok(fighter, bone, "a weapon's grab")) return 0;
  // Empties the hold before a new one is made. This also covers grabbing the weapon that is
  // already in the slot, as a change back to its style does.
  plyr_obj_item_release(record, item_slot, matcher_slot);
  // Has to follow the release, which clears the source of the item it lets go, and that can be
  // this same item.
  item_set(&it->source, as_rvhdr(fighter));
  // What a fighter holds is lit by the lights that light him.
  it->light_flags = fighter->light_flags;
  // The root bone loses its translation and takes the root angles.
  if (rvbone* root = obj_bone(it, it->root_bone)) {
    // The same rotation goes into the matrix and the quaternion, so the two forms agree; a root
    // bone without a local matrix still gets the quaternion and the zero offset.
    RVMATRIX m;
    ZYX_angles_to_RVMATRIX(angles, &m);
    m.pos = {0.0f, 0.0f, 0.0f};
    if (root->local) *root->local = m;
    mat_to_quat(&root->local_rot, &m);
    root->offset = {0.0f, 0.0f, 0.0f};
  }
  // Taken out before it is put in, so that the item stands in the fighter's list once.
  rv_pull_discard(as_rvhdr(it), &fighter->held_items);
  // Style weapons come with into set, the auxiliary and the impaling weapons with 0. The second
  // kind gets its bones updated at once.
  if (into) {
    rv_insert_no_own(as_rvhdr(it), &fighter->held_items);
  } else {
    // At the end of the list, not owning: the fighter's object does not own what he holds.
    if (rvptr* n = rv_append(as_rvhdr(it), &fighter->held_items)) n->flags |= RVPTR_NOT_OWNS;
    update_bone_hierarchy(it);
    rvobj_bones_dest_mat_no_update(it);
  }
  item* slot = matcher_slot ? matcher_slot : &record->aux_matcher;
  // The release can leave a matcher behind: without a slot of its own it keeps the auxiliary
  // matcher when that holds another item, and it ends early when the item slot was empty. Such a
  // matcher is pointed at the new pair.
  auto* m = reinterpret_cast<bone_matcher*>(item_check(slot));
  if (m) {
    item_set(&m->parent, as_rvhdr(fighter));
    m->parent_bone = bone;
    item_set(&m->child, as_rvhdr(it));
    m->child_bone = it->root_bone;
  } else {
    m = start_bone_matcher(fighter, bone, it, it->root_bone, 0.0f);
  }
  // Takes back the list entry and the source set above; this call has not written the item slot
  // yet.
  if (!m) {
    OSReport("duelforge: no bone matcher could hold the weapon; it is not attached\n");
    rv_pull_discard(as_rvhdr(it), &fighter->held_items);
    item_clear(&it->source);
    return 0;
  }
  m->parent_offset = *offset;
  m->child_offset = m->target_child_offset = *rotation;
  // The mirrored offset turns just x around: (0.1, 0.2, 0.3) gives (-0.1, 0.2, 0.3).
  m->mirrored_target_child_offset = {-rotation->x, rotation->y, rotation->z};
  // A matcher that is used again may still be paused by weapon_bm_ignore, so the style grab clears
  // that bit along with setting its own.
  if (into) {
    m->flags_a =
        u8((m->flags_a & ~BM_PAUSED) | BM_KEEP_CHILD_ROT | BM_COPY_ANGLES | BM_TURN_CHILD_BONE);
    m->flags_b |= BM_FOLLOW_FLIP;
  } else {
    m->flags_a |= BM_CHILD_ON_PARENT_BONE;
  }
  item_set(slot, as_rvhdr(m));
  item_set(item_slot, as_rvhdr(it));
  return 1;
}

// Undoes a grab and returns the item, which goes on existing. The item slot keeps its handle, so
// the weapon can be grabbed from there again; a caller who wants the slot empty clears it, as
// unimpale_victim does.
rvobj* plyr_obj_item_release(rvpdata_plyr* record, item* item_slot, item* matcher_slot) {
  rvobj* fighter = record ? obj_of(&record->obj) : nullptr;
  rvobj* it = item_slot ? obj_of(item_slot) : nullptr;
  if (!fighter || !it) return nullptr;
  rvobj_zero_bone_rots(it);
  rv_pull_discard(as_rvhdr(it), &fighter->held_items);
  item* slot = matcher_slot ? matcher_slot : &record->aux_matcher;
  auto* m = reinterpret_cast<bone_matcher*>(item_check(slot));
  // Without a slot only the matcher that holds this item goes.
  if (m && (matcher_slot || as_rvobj(item_check(&m->child)) == it)) {
    // The slot holds the matcher's data, not its process, so the running processes are searched
    // for the bone matcher with this very block.
    for (rvptr* n = first_rvptr(&active_proc_list); n; n = next_rvptr(n)) {
      rvproc* p = reinterpret_cast<rvproc*>(n->target.get());
      if (p->pid == PID_BONE_MATCHER && pdata_of_proc(p) == &m->hdr) {
        rvhdr_destroy(&p->hdr);
        // The search must stop here, because the list has just changed under the node it stands
        // on.
        break;
      }
    }
    item_clear(slot);
  }
  first_rvptr(&it->held_items);  // drops the stale nodes of the item's own list
  item_clear(&it->source);
  return it;
}

s32 plyr_weapon_record_grab(rvpdata_plyr* record, void* weapon_record, s32 slot, rvobj* weapon) {
  moveset* style = moveset_of_weapon_record(weapon_record);
  // The moveset comes from the weapon record and need not be the active one, so weapons of another
  // style can be put in hand too.
  if (!record || !style || slot < 0 || slot >= WEAPON_SLOTS) return 0;
  return grab_with_desc(record, &style->weapons[slot], &style->matchers[slot], weapon, 1);
}

s32 plyr_weapon_slot_grab(rvpdata_plyr* record, s32 slot, rvobj* weapon) {
  moveset* style = record ? record->active_moveset : nullptr;
  return style ? plyr_weapon_record_grab(record, style->weapons, slot, weapon) : 0;
}
void plyr_weapon_grab(rvpdata_plyr* record, rvobj* weapon) {
  plyr_weapon_slot_grab(record, 0, weapon);
}
void plyr_weapon2_grab(rvpdata_plyr* record, rvobj* weapon) {
  plyr_weapon_slot_grab(record, 1, weapon);
}
void plyr_weapon3_grab(rvpdata_plyr* record, rvobj* weapon) {
  plyr_weapon_slot_grab(record, 2, weapon);
}
void plyr_weapon4_grab(rvpdata_plyr* record, rvobj* weapon) {
  plyr_weapon_slot_grab(record, 3, weapon);
}

// Looks in the style that is active now; a weapon held in another style's slot is not reached.
rvobj* plyr_weapon_release(rvpdata_plyr* record) {
  moveset* style = record ? record->active_moveset : nullptr;
  return style ? plyr_obj_item_release(record, &style->weapons[0], &style->matchers[0]) : nullptr;
}
rvobj* plyr_weapon2_release(rvpdata_plyr* record) {
  moveset* style = record ? record->active_moveset : nullptr;
  return style ? plyr_obj_item_release(record, &style->weapons[1], &style->matchers[1]) : nullptr;
}

// The null matcher slot selects the record's auxiliary matcher, and the 0 lets the weapon sit
// directly on the parent bone.
s32 plyr_aux_weapon_grab(rvpdata_plyr* record, rvobj* weapon) {
  return record ? grab_with_desc(record, &record->aux_weapon, nullptr, weapon, 0) : 0;
}

// Null stands for whatever weapon is held. A named weapon has to be the one in the slot, otherwise
// nothing is released.
rvobj* plyr_aux_weapon_release(rvpdata_plyr* record, rvobj* weapon) {
  if (!record || (weapon && obj_of(&record->aux_weapon) != weapon)) return nullptr;
  return plyr_obj_item_release(record, &record->aux_weapon, nullptr);
}

void set_aux_weapon_state(rvpdata_plyr* record, s32 thrown, s32 table) {
  if (!record) return;
  record->aux_weapon_thrown = thrown;
  // A table of -1 keeps the one set earlier, while the thrown state is written in either case.
  if (table != -1) record->aux_weapon_table = table;
}

// ---- Showing -----------------------------------------------------------------------------------

moveset* moveset_of_weapon_record(void* weapon_record) {
  if (!weapon_record) return nullptr;
  // The record is the address of the moveset's weapons array, so stepping back by the array's
  // offset gives the moveset: were the offset 64, a record at 1064 would belong to the moveset at
  // 1000. A pointer to a later slot would give a wrong moveset.
  return reinterpret_cast<moveset*>(static_cast<char*>(weapon_record) - offsetof(moveset, weapons));
}

void plyr_weapon_show(s32 aux, void* weapon_record, rvpdata_plyr* record) {
  moveset* style = moveset_of_weapon_record(weapon_record);
  if (style)
    for (item& w : style->weapons) set_hidden(obj_of(&w), false);
  // True hides the body parts here: they give way to the weapon while it is shown, and
  // plyr_weapon_hide brings them back.
  weapon_body_materials(record, true);
  if (aux && record) set_hidden(obj_of(&record->aux_weapon), false);
  if (style && reflections_shown())
    for (s32 s = 0; s < 2; ++s) set_hidden(obj_of(&style->reflections[s]), false);
}

void plyr_weapon_hide(s32 aux, void* weapon_record, rvpdata_plyr* record) {
  moveset* style = moveset_of_weapon_record(weapon_record);
  if (style)
    for (item& w : style->weapons)
      if (rvobj* weapon = obj_of(&w)) {
        hide_obj(weapon);
        // The trail is an object of its own and does not vanish with the weapon, so it is faded
        // out.
        trail_hide(weapon);
      }
  weapon_body_materials(record, false);
  if (aux && record) set_hidden(obj_of(&record->aux_weapon), true);
  // Hidden without asking the arena, so a reflection shown earlier does not stay behind.
  if (style)
    for (item& r : style->reflections) set_hidden(obj_of(&r), true);
}

void plyr_weapon_trail_show(void* weapon_record) {
  if (moveset* style = moveset_of_weapon_record(weapon_record))
    for (item& w : style->weapons)
      if (rvobj* weapon = obj_of(&w)) trail_show(weapon);
}

void plyr_weapon_trail_hide(void* weapon_record) {
  if (moveset* style = moveset_of_weapon_record(weapon_record))
    for (item& w : style->weapons)
      if (rvobj* weapon = obj_of(&w)) trail_hide(weapon);
}

void plyr_match_weapon_flip_to_obj_flip(rvpdata_plyr* record) {
  rvobj* fighter = record ? obj_of(&record->obj) : nullptr;
  if (!fighter || !record->active_moveset) return;
  // The flip bit is cleared and then copied from the fighter, so weapons turn back as well when he
  // does.
  for (item& w : record->active_moveset->weapons)
    if (rvobj* weapon = obj_of(&w))
      weapon->frame_flags =
          u8((weapon->frame_flags & ~RVOBJ_FLIPPED) | (fighter->frame_flags & RVOBJ_FLIPPED));
}

// ---- Trails ------------------------------------------------------------------------------------

s32 start_weapon_trail(rvobj* weapon, rvobj* trail) {
  const weapon_desc* desc = weapon_desc_of(weapon);
  if (!trail) return 0;
  // The trail belongs to this function from here on: on failure it is destroyed, and the caller
  // must not use it again.
  if (!desc || !desc->trail_bones || !build_bones_tbl(trail, desc->trail_bones.get())) {
    rvhdr_destroy(as_rvhdr(trail));
    return 0;
  }
  insert_bone_hierarchy_rvobj(trail);
  pull_bone_hierarchy_rvobj(trail);
  obj_create_sobjs(trail);
  if (rvsobj* first = obj_first_sobj(trail)) {
    if (RpMaterial* m = sobj_find_material_by_id(first, TRAIL_MATERIAL))
      material_set_zbias(m, TRAIL_ZBIAS);
    sobj_use_material_color(first);
    first->render |= RVSOBJ_FORGET_PIPE_STATE | RVSOBJ_NO_CULL;
    sobj_set_priority(first, TRAIL_PRIORITY);
  }
  rv_insert_no_own(as_rvhdr(trail), &weapon_trail_rvobj_list);
  // Links the trail to its weapon; the tick and weapon_trail_of both go by this handle.
  item_set(&trail->source, as_rvhdr(weapon));
  rv_insert(as_rvhdr(trail), &weapon->held_items);  // the trail dies with its weapon
  trail->further_words[1] = addr_to_word(desc);
  trail->id = TRAIL_OBJECT_ID;
  hide_obj(trail);
  insert_fgnd_rvobj(trail);
  // Starting at the weapon keeps the first tick from seeing the whole distance from the trail's
  // load position as one move.
  trail->pos = weapon->pos;
  // The trail's bones are placed by its tick, and their world matrices carry last frame's places,
  // so their computation by the hierarchy is switched off.
  for (s32 i = 0; i < trail->bone_count; ++i)
    if (rvbone* b = obj_bone(trail, i))
      b->flags = u8((b->flags | RVBONE_SKIP) & ~RVBONE_CALC_WORLD);
  for (s32 i = 0; i < desc->anchor_count && desc->anchors; ++i) {
    const weapon_trail_anchor& a = desc->anchors.get()[i];
    if (!bone_ok(trail, a.trail_bone, "a trail anchor") ||
        !bone_ok(weapon, a.weapon_bone, "a trail anchor's weapon bone"))
      continue;
    rvbone* tb = obj_bone(trail, a.trail_bone);
    rvbone* wb = obj_bone(weapon, a.weapon_bone);
    tb->copy_source = wb;
    // Also reaches a bone that weapon_bones passed over as cloth, since the tick copies this
    // bone's world matrix.
    wb->flags |= RVBONE_CALC_WORLD;
    // The mark at which update_chain ends its walk; a chain whose anchor was left out above does
    // not move.
    tb->flags |= TRAIL_ANCHOR_BONE;
    tb->offset = a.offset;
  }
  return 1;
}

rvobj* weapon_trail_of(rvobj* weapon) {
  if (!weapon) return nullptr;
  for (rvptr* n = first_rvptr(&weapon->held_items); n; n = next_rvptr(n)) {
    rvobj* o = as_rvobj(n->target);
    // The list can hold other kinds of objects, so the type is tested before the id is read. The
    // source must match as well.
    if (n->target->vtbl.get() == &vtbl_rvobj && o->id == TRAIL_OBJECT_ID &&
        item_check(&o->source) == as_rvhdr(weapon))
      return o;
  }
  return nullptr;
}

void rvobj_update_weapon_trail(rvobj* trail) {
  if (!trail) return;
  rvobj* weapon = obj_of(&trail->source);
  const weapon_desc* desc = weapon_desc_of(trail);
  // A trail whose weapon or description is gone removes itself, so the caller must not touch it
  // after this call.
  if (!weapon || !desc || !weapon_desc_of(weapon)) {
    rvhdr_destroy(as_rvhdr(trail));
    return;
  }
  // Measured before the position is overwritten, because the chains need the distance the trail
  // moves in this tick.
  const RVVECTOR delta = {weapon->pos.x - trail->pos.x, weapon->pos.y - trail->pos.y,
                          weapon->pos.z - trail->pos.z};
  trail->pos = weapon->pos;
  trail->motion |= RVOBJ_POS_CHANGED;
  // Rigid anchors, in order while their rigid flag is set.
  for (s32 i = 0; i < desc->anchor_count && desc->anchors; ++i) {
    const weapon_trail_anchor& a = desc->anchors.get()[i];
    // The first anchor that is not rigid ends the loop, so a table has to list its rigid anchors
    // first. The others are placed by update_chain.
    if (!a.rigid) break;
    rvbone* tb = obj_bone(trail, a.trail_bone);
    rvbone* wb = obj_bone(weapon, a.weapon_bone);
    if (!tb || !wb || !tb->local) continue;
    RVMATRIX* m = tb->local;
    *m = wb->world;
    anchor_position(weapon, trail, a, &m->pos);
  }
  if (desc->tails)
    for (const s32* t = desc->tails.get(); *t; ++t) update_chain(trail, weapon, desc, *t, delta);
}

// ---- Impaling ----------------------------------------------------------------------------------

void player_impale(rvobj* weapon1, rvobj* weapon2) {
  rvpdata_plyr* me = plyr_pdata;
  const weapon_desc* d1 = weapon_desc_of(weapon1);
  rvpdata_plyr* him = me ? me->his_pdata : nullptr;
  // The first weapon decides: without impale data on it nothing happens, even if the second weapon
  // has some.
  if (!d1 || !d1->impale || !him) return;
  // Has to come before the style change below, which replaces the weapon record this reads.
  plyr_weapon_trail_hide(me->weapon_record);
  rvobj* weapons[2] = {weapon1, weapon2};
  for (s32 i = 0; i < 2; ++i) {
    const weapon_desc* d = weapon_desc_of(weapons[i]);
    const weapon_impale_info* info = d && d->impale ? d->impale.get() : nullptr;
    rvobj* victim = obj_of(&him->obj);
    // A bone of 0 or less means this weapon does not impale. Each weapon is judged separately, so
    // one can stick while the other is passed over.
    if (!info || info->bone <= 0 || !victim) continue;
    rvobj_zero_bone_rots(weapons[i]);
    if (!plyr_obj_item_grab(him, &him->impaled[i], &him->impale_matchers[i], weapons[i], info->bone,
                            &info->offset, &info->rotation, &info->root_angles, 0))
      continue;
    // Set after the grab, which is what provides the matcher in this slot.
    if (auto* m = reinterpret_cast<bone_matcher*>(item_check(&him->impale_matchers[i])))
      m->approach_time = IMPALE_FOLLOW_RATE;
    start_gusher(heart_beat, him, victim, info->bone, &info->offset, &info->gusher);
  }
  advance_active_moveset(me);
  // The style change hides the weapons of the style being left, among them those now in the
  // victim, so they are shown again and their own movement is stopped.
  for (rvobj* w : weapons)
    if (w) {
      unhide_obj(w);
      w->motion &= u8(~(RVOBJ_POS_VEL | RVOBJ_ANG_VEL));
    }
}

void unimpale_victim(rvpdata_plyr* victim) {
  if (!victim) return;
  rvpdata_plyr* him = victim->his_pdata;
  for (s32 i = 0; i < 2; ++i) {
    rvobj* w = plyr_obj_item_release(victim, &victim->impaled[i], &victim->impale_matchers[i]);
    // The release leaves the handle in the slot, so it is cleared here; otherwise a second call
    // would take the weapon off again.
    item_clear(&victim->impaled[i]);
    if (!w) continue;
    hide_obj(w);
    rvobj_zero_bone_rots(w);
    if (him && him->active_moveset) {
      moveset* style = him->active_moveset;
      grab_with_desc(him, &style->weapons[i], &style->matchers[i], w, 1);
    }
  }
}

void get_weapon_collision_def(rvobj* weapon, f32 out[4]) {
  const weapon_desc* d = weapon_desc_of(weapon);
  // Without a description the four values are zero, so the caller's array is filled in either
  // case.
  for (s32 i = 0; i < 4; ++i) out[i] = d ? d->collision[i] : 0.0f;
}

rvpdata_plyr* reload_fan(rvpdata_plyr* record) { return record; }

// ---- What finishers do with weapons ------------------------------------------------------------

namespace {

// The bone matcher of the current fighter's active style's first (which 0) or second weapon.
bone_matcher* current_weapon_matcher(s32 which) {
  rvpdata_plyr* me = get_my_plyr_pdata();
  moveset* style = me ? me->active_moveset : nullptr;
  return style ? reinterpret_cast<bone_matcher*>(item_check(&style->matchers[which ? 1 : 0]))
               : nullptr;
}

// A loaded copy of a weapon: its sub-objects made, the first drawn at the reflections' priority.
rvobj* with_sobjs(rvobj* weapon) {
  if (!weapon) return nullptr;
  obj_create_sobjs(weapon);
  if (rvsobj* first = obj_first_sobj(weapon)) sobj_set_priority(first, REFLECTION_PRIORITY);
  return weapon;
}

}  // namespace

bone_matcher* weapon_bm_ignore(s32 which, s32 ignore) {
  bone_matcher* m = current_weapon_matcher(which);
  // Bit 0 of the argument decides: 1 and 3 pause the matcher, 0 and 2 let it run.
  if (m) m->flags_a = u8((m->flags_a & ~BM_PAUSED) | ((ignore & 1) ? BM_PAUSED : 0));
  return m;
}

bone_matcher* regrab_weapon(s32 which, rvobj* weapon, rvobj* holder, s32 bone,
                            const RVVECTOR* angles, const RVVECTOR* scale, const RVVECTOR* offset) {
  // The matcher is found through the running fighter's active style. The weapon argument supplies
  // the root bone and the scale, while the matcher's child stays as the grab set it.
  bone_matcher* m = current_weapon_matcher(which);
  if (!m) return nullptr;
  rvbone* root = angles && weapon ? obj_bone(weapon, weapon->root_bone) : nullptr;
  if (root) {
    if (root->local) {
      ZYX_angles_to_RVMATRIX(angles, root->local.get());
      root->local->pos = {0.0f, 0.0f, 0.0f};
    }
    YXZ_angles_to_quat(angles, &root->local_rot);
  }
  if (scale && weapon) obj_set_scale(weapon, scale);
  if (offset) {
    bone_matcher_parent_set_offset(m, offset);
    // The child's rotation offset, which the grab set with its target and mirror, goes.
    m->child_offset = m->target_child_offset = m->mirrored_target_child_offset = {};
  }
  // Without a holder the matcher loses its parent, though the bone number is stored all the same.
  if (holder)
    item_set(&m->parent, as_rvhdr(holder));
  else
    item_clear(&m->parent);
  m->parent_bone = bone;
  // Changes a style weapon's hold to the kind the auxiliary grab uses, sitting directly on the
  // parent bone.
  m->flags_a = u8((m->flags_a | BM_CHILD_ON_PARENT_BONE) & ~BM_TURN_CHILD_BONE);
  return m;
}

void weapon_reflection_show_hide(rvpdata_plyr* record, s32 which, s32 hidden) {
  moveset* style = record ? record->active_moveset : nullptr;
  if (style) set_hidden(obj_of(&style->reflections[which ? 1 : 0]), hidden != 0);
}

rvobj* show_single_weapon(rvpdata_plyr* record, s32 which) {
  if (!record) return nullptr;
  // Three changes lead once round the three styles: from style 0, with weapons in style 2 alone,
  // it stops after two. Every step is a full style change, with its statistics and its style sign.
  for (s32 n = 0; n < 3 && !is_weapon_style(record->active_moveset); ++n)
    advance_active_moveset(record);
  moveset* style = record->active_moveset;
  if (!is_weapon_style(style)) return nullptr;
  const s32 slot = which ? 1 : 0;
  rvobj* weapon = obj_of(&style->weapons[slot]);
  if (!weapon) return nullptr;
  // Grabbing again builds a new matcher, so a pause or a regrab made earlier does not carry over.
  if (slot == 0)
    plyr_weapon_grab(record, weapon);
  else
    plyr_weapon2_grab(record, weapon);
  unhide_obj(weapon);
  if (reflections_shown()) set_hidden(obj_of(&style->reflections[slot]), false);
  return weapon;
}

// Loads a fresh copy from the description instead of copying a weapon in hand. It comes back
// hidden and attached to nothing.
rvobj* clone_my_weapon(const weapon_desc* desc, plyr_info_struct* player) {
  rvobj* fighter = player ? player->obj.get() : nullptr;
  return fighter ? with_sobjs(load_weapon(desc, fighter)) : nullptr;
}

void clone_weapon_to_secondary(const weapon_desc* desc, plyr_info_struct* player) {
  rvpdata_plyr* record = player ? player->pdata.get() : nullptr;
  moveset* style = record ? record->styles[2] : nullptr;
  if (!style) return;
  rvobj* weapon = clone_my_weapon(desc, player);
  if (!weapon) return;
  // The copy is stored but not attached; when style 2 next becomes active as a weapon style, the
  // change grabs and shows it.
  item_set(&style->weapons[1], as_rvhdr(weapon));
  rvobj* reflection = with_sobjs(load_weapon_reflection(desc, player->obj.get()));
  // If no reflection could be loaded, the slot keeps what it held.
  if (reflection) item_set(&style->reflections[1], as_rvhdr(reflection));
}
