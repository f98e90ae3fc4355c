// objects.cpp -- the region's world objects. The "OBJECTS" model's sub-objects are templates: a
// single template owns one real sub-object that moves to whichever of its objects was shown while
// it was parked; an instanced template draws one matrix per shown object from a fixed batch,
// freeing a slot by moving the last used one into the hole. Locators have no geometry. Objects
// are placed on tiles by the tile set-up function and reached by uid.
#include <cmath>
#include <cstring>
#include <new>

#include "adventure/world/world.h"
#include "adventure/world/world_local.h"
#include "audio/game/game_sound.h"
#include "fight/collision/collision.h"
#include "kernel/mem/game_heaps.h"
#include "kernel/mem/hvmem.h"
#include "kernel/script/rv_cmdscript.h"
#include "kernel/script/script_functions.h"
#include "platform/os.h"
#include "scene/art/art.h"
#include "scene/debris/rv_pebble.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"
#include "scene/twod/twod.h"

namespace {

constexpr s32 OBJECTS_OBJ_ID = 0x8303;

// Null until load_tile_objects_rows has stored the model, and again after tarvel_world_reset, so
// callers must test it.
rvobj* objects_model() { return reinterpret_cast<rvobj*>(item_check(&tarvel_world.objects_model)); }

// The first row of the object-state table whose first word is the id, or -1.
s32 state_row_for(s32 id) {
  const tarvel_pdata_t* d = tarvel_pdata;
  if (!d || !d->region_script || !d->map_data || !d->map_data->object_states) return -1;
  const void* table = word_to_addr<const void>(d->map_data->object_states);
  const s32 rows = get_row_count_for_table_by_pointer(d->region_script, table);
  u32 columns = 0;
  const u8* types = get_column_types_for_table(
      d->region_script, get_table_index_by_pointer(d->region_script, table), &columns);
  if (!types || columns == 0) return -1;
  const auto* words = static_cast<const u8*>(table);
  // The table is read as packed 4-byte cells, so a row's stride is its column count times 4: with
  // 5 columns, row 2 begins at byte 40. If an id occurs twice, the lower row wins.
  for (s32 r = 0; r < rows; ++r) {
    s32 first;
    std::memcpy(&first, words + size_t(r) * columns * 4, 4);
    if (first == id) return r;
  }
  return -1;
}

// A batch of `capacity` slots for the piece: its matrices in the block of a debris record of the
// piece, so that the piece is drawn once for each used slot and never at its own place.
instance_batch* make_batch(s32 capacity, rvsobj* sobj) {
  if (capacity < 1) capacity = 1;
  auto batch = std::make_unique<instance_batch>();
  auto back = std::make_unique<tarvel_sobj_info*[]>(size_t(capacity));
  batch->capacity = capacity;
  batch->count = 0;
  batch->back = back.get();
  batch->record = sobj ? create_pebble_userdata(sobj, capacity, 0) : nullptr;
  if (batch->record) {
    batch->record->count = 0;
    batch->matrices = pebble_matrix(batch->record, 0);
  } else {
    if (sobj)
      OSReport("duelforge: no memory for the batch of piece %u; it is not drawn\n", sobj->id);
    // Without a debris record the batch still needs memory for its matrices, because showing,
    // moving and hiding objects write to slots whether or not the piece is drawn.
    auto matrices = std::make_unique<RVMATRIX[]>(size_t(capacity));
    batch->matrices = matrices.get();
    tarvel_world.matrices.push_back(std::move(matrices));
  }
  for (s32 i = 0; i < capacity; ++i) back[size_t(i)] = nullptr;
  tarvel_world.backs.push_back(std::move(back));
  tarvel_world.batches.push_back(std::move(batch));
  return tarvel_world.batches.back().get();
}

// The used count, which is also the count of pieces the debris record draws.
void set_batch_count(instance_batch* b, s32 count) {
  b->count = count;
  if (b->record) b->record->count = count;
}

// An instanced piece is shown once its batch draws it; without the batch's record it would be
// drawn once at its own place, so it stays hidden.
void show_batched_piece(rvsobj* s, const tarvel_template* t) {
  update_rvsobj(s);
  if (t->batch && t->batch->record) unhide_sobj(s);
}

tarvel_template* push_template(s32 id, rvsobj* sobj, instance_batch* batch, u32 collision) {
  auto t = std::make_unique<tarvel_template>();
  t->id = id;
  t->state_row = state_row_for(id);
  t->batch = batch;
  t->sobj = sobj;
  t->parked = 1;
  t->collision_item = collision;
  tarvel_world.templates.push_back(std::move(t));
  tarvel_template* made = tarvel_world.templates.back().get();
  // The newest template is found first, as a list with insertion at the front is.
  made->next = tarvel_world.templates.size() > 1
                   ? tarvel_world.templates[tarvel_world.templates.size() - 2].get()
                   : nullptr;
  return made;
}

// The child sub-objects of a template's sub-object, in frame order.
std::vector<rvsobj*> child_sobjs(rvsobj* parent) {
  std::vector<rvsobj*> out;
  rvobj* model = objects_model();
  if (!model || !parent) return out;
  for (rvptr* n = first_rvptr(&model->sobjs); n; n = next_rvptr(n)) {
    rvsobj* s = as_rvsobj(n->target.get());
    if (s == parent) continue;
    RwFrame* frame = s->frame.get();
    if (frame && parent->frame.get() && RwFrameGetParent(frame) == parent->frame.get())
      out.push_back(s);
  }
  return out;
}

// The child's own position becomes the template's offset and the piece goes to the origin.
// add_object_to_tile later turns that offset by the object's angle to get each child's place in
// the world.
void move_position_into_offset(tarvel_template* t, rvsobj* s) {
  t->offset[0] = s->pos.x;
  t->offset[1] = s->pos.y;
  t->offset[2] = s->pos.z;
  const RVVECTOR origin{};
  sobj_set_pos(s, &origin);
}

void instance_matrix(const tarvel_sobj_info* info, RVMATRIX* m) {
  const RVVECTOR angles{info->rotation[0], info->rotation[1], info->rotation[2]};
  YXZ_angles_to_RVMATRIX(&angles, m);
  m->pos = RVVECTOR{info->position[0], info->position[1], info->position[2]};
}

// A zeroed record in a block of the mode's heap for it; null, reported, when the heap is missing
// or full.
template <class T>
T* heap_record(_hvMemHeap* heap, const char* what) {
  void* block = heap ? hvMemMalloc(heap, sizeof(T), HV_MEM_ALIGN_16, what) : nullptr;
  if (!block) {
    OSReport("duelforge: no block is free for a %s; it is not placed\n", what);
    return nullptr;
  }
  return new (block) T{};
}

tarvel_sobj_info* new_info(tarvel_obj* o, tarvel_template* t, const f32 pos[3], f32 angle) {
  tarvel_sobj_info* info = heap_record<tarvel_sobj_info>(tarvel_subobjects_heap, "world piece");
  if (!info) return nullptr;
  info->object = o;
  // An instance of -1 means the piece is not drawn. In a batch the value is the slot number; for a
  // single template it is 0 while this piece holds the sub-object.
  info->instance = -1;
  info->tmpl = t;
  // The initial position is kept apart from the current one: attached effects are placed from the
  // initial, while drawing uses the current.
  for (int i = 0; i < 3; ++i) info->position[i] = info->initial_position[i] = pos[i];
  info->rotation[1] = info->initial_rotation[1] = angle;
  // Appended so that the template's own piece stays first.
  tarvel_sobj_info** tail = &o->infos;
  while (*tail) tail = &(*tail)->next;
  *tail = info;
  return info;
}

bool tile_shown(s32 n) {
  const tarvel_tile* t = get_nth_tile_struct(n);
  return t && t->shown;
}

// Returns the sub-object of the template behind the object's first piece. It is shared, so what
// the setters below change on it applies to every object made from that template.
rvsobj* first_template_sobj(s32 uid) {
  tarvel_obj* o = find_tarvel_object_struct_by_uid(uid);
  if (!o || !o->infos || !o->infos->tmpl) return nullptr;
  return o->infos->tmpl->sobj;
}

}  // namespace

// If keep holds an emitter from an earlier start, that one is reset before the next is taken, so
// an object shown again does not leave its old emitter running. The new handle is written back for
// the next call; a null keep means that nobody tracks the emitter.
void restart_region_effect_at(const char* name, const f32 at[3], u32* keep) {
  const fx_handle effect = fx_by_owner(name, REGION_EFFECT_OWNER_BITS);
  if (!effect) return;
  if (keep && *keep) fx_reset(*keep);
  const fx_handle emitter = fx_next_emitter(effect);
  if (!emitter) return;
  // The position is set before the restart, so that emission begins at the new place and not where
  // the emitter last stood.
  fx_set_param_v3(emitter, pfx_field_id(REGION_EFFECT_POSITION), at[0], at[1], at[2]);
  fx_restart_emit(emitter);
  fx_resume_emit(emitter);
  if (keep) *keep = emitter;
}

// ---- Templates ----------------------------------------------------------------------------------

tarvel_template* add_tarvel_template(s32 id, s32 capacity, rvsobj* sobj) {
  // Ids from LOCATOR_ID up have no geometry and get neither piece nor batch. Below that, a
  // capacity of 1 makes a single template and another value a batch, which make_batch raises to at
  // least one slot.
  if (id >= LOCATOR_ID) return push_template(id, nullptr, nullptr, 0);
  return push_template(id, sobj, capacity == 1 ? nullptr : make_batch(capacity, sobj), 0);
}

tarvel_template* find_tarvel_template(s32 id) {
  // The search runs from the newest template back, so when an id was added twice the later one is
  // used.
  for (auto it = tarvel_world.templates.rbegin(); it != tarvel_world.templates.rend(); ++it)
    if ((*it)->id == id) return it->get();
  return nullptr;
}

void load_tile_objects_rows(const tile_object_row* rows, s32 count) {
  tarvel_pdata_t* d = tarvel_pdata;
  if (!d || !rows || count <= 0) return;
  // The model is loaded by the first call that finds none stored; later tables reuse it and add
  // only their templates.
  rvobj* model = objects_model();
  if (!model) {
    model = load_named_model_from_slot(REGION_ART_SLOT, "OBJECTS", OBJECTS_OBJ_ID, 0);
    if (model) {
      obj_set_light_flag(model, 1);
      insert_fgnd_rvobj(model);
      obj_create_sobjs(model);
      // Every piece starts hidden, because the model's pieces are templates and not scenery. A
      // single one is unhidden when an object takes it, an instanced one once its batch can draw
      // it.
      for (rvptr* n = first_rvptr(&model->sobjs); n; n = next_rvptr(n))
        if (RpAtomic* a = as_rvsobj(n->target.get())->atomic.get()) hide_atomic(a);
      item_set(&tarvel_world.objects_model, as_rvhdr(model));
    }
  }
  for (s32 r = 0; r < count; ++r) {
    const tile_object_row& row = rows[r];
    // A collision name that is null or "0" means no collision item, stored as 0.
    const char* name = row.collision_item.get();
    const u32 collision = name && std::strcmp(name, "0") != 0
                              ? get_artid_of_named_item_in_slot(REGION_ART_SLOT, name)
                              : 0;
    if (row.id >= LOCATOR_ID) {
      push_template(row.id, nullptr, nullptr, collision);
      continue;
    }
    rvsobj* s = model ? obj_find_child_sobj_by_id(model, u32(row.id), 2) : nullptr;
    // With its piece missing the row makes no template. Objects with that id are still placed and
    // can be found by uid for their position, but show_tarvel_object skips them.
    if (!s) {
      OSReport("duelforge: the \"OBJECTS\" model has no piece %d; its objects are not drawn\n",
               row.id);
      continue;
    }
    s->render |= RVSOBJ_TRUE_CLIP;
    const std::vector<rvsobj*> children = child_sobjs(s);
    if (children.empty() && row.capacity == 1) {
      // Templates are keyed by the low 12 bits of the piece's id, so 0x1025 becomes 0x025.
      // add_object_to_tile masks the child ids the same way, and the two must agree or the
      // children are not found.
      push_template(s32(s->id & 0xFFFu), s, nullptr, collision);
      s->motion |= 0x40 | 0x08;
      for (rvsobj* c : children) {
        tarvel_template* t = push_template(s32(c->id & 0xFFFu), c, nullptr, 0);
        c->motion |= 0x40 | 0x08;
        move_position_into_offset(t, c);
        c->render |= 0x80;
        update_rvsobj(c);
      }
    } else {
      // The batch draws the piece at the places of its objects, not at its own, so culling by the
      // piece's own place could drop copies that are in view.
      s->render |= RVSOBJ_NO_CULL;
      show_batched_piece(
          s, push_template(s32(s->id & 0xFFFu), s, make_batch(row.capacity, s), collision));
      for (rvsobj* c : children) {
        c->render |= RVSOBJ_NO_CULL;
        // Each child gets a batch of its own with the parent's capacity, so every object that
        // finds a slot for its parent piece finds one for the child too. Its collision item is 0,
        // since an object takes only its main template's.
        tarvel_template* t = push_template(s32(c->id & 0xFFFu), c, make_batch(row.capacity, c), 0);
        move_position_into_offset(t, c);
        show_batched_piece(c, t);
      }
    }
  }
}

void load_tile_objects(s32 table) {
  const tarvel_pdata_t* d = tarvel_pdata;
  if (!d || !d->region_script) return;
  const void* rows = word_to_addr<const void>(u32(table));
  // The row count comes from the region script, which knows its tables by address, so the table
  // must belong to that script.
  const s32 count = get_row_count_for_table_by_pointer(d->region_script, rows);
  load_tile_objects_rows(static_cast<const tile_object_row*>(rows), count);
}

// ---- Objects ------------------------------------------------------------------------------------

void add_object_to_tile(s32 tile, s32 id, s32 uid, f32 x, f32 y, f32 z, f32 angle) {
  tarvel_tile* t = get_nth_tile_struct(tile);
  if (!t) {
    OSReport("duelforge: object %d is placed on tile %d, outside the grid; ignored\n", uid, tile);
    return;
  }
  tarvel_template* tmpl = find_tarvel_template(id);
  tarvel_obj* obj = heap_record<tarvel_obj>(tarvel_objects_heap, "world object");
  if (!obj) return;
  obj->uid = uid;
  obj->tile = tile;
  obj->collision_item = tmpl ? tmpl->collision_item : 0;
  // New objects go to the front of the tile's list. The object is linked before its pieces are
  // made, so when the piece heap is full it stays on the tile with infos null; code that reads
  // infos must allow for that.
  obj->next_on_tile = t->objects;
  t->objects = obj;
  const f32 at[3] = {x, y, z};
  new_info(obj, tmpl, at, angle);
  if (id >= LOCATOR_ID || !tmpl || !tmpl->sobj) return;
  for (rvsobj* c : child_sobjs(tmpl->sobj)) {
    tarvel_template* ct = find_tarvel_template(s32(c->id & 0xFFFu));
    f32 p[3] = {x, y, z};
    if (ct) {
      // The offset is turned about the Y axis by the object's angle. With offset (2, 1, 0), an
      // object at (10, 0, 10) and a quarter turn, the sine is 1 and the cosine 0, so the child
      // lands at (10, 1, 8).
      const f32 s = std::sin(angle), co = std::cos(angle);
      p[0] += ct->offset[0] * co + ct->offset[2] * s;
      p[1] += ct->offset[1];
      p[2] += -ct->offset[0] * s + ct->offset[2] * co;
    }
    new_info(obj, ct, p, angle);
  }
}

// A linear walk over all tiles and their objects, so it is costly to call often. If a uid is used
// twice, the lowest tile wins, and on one tile the object added last.
tarvel_obj* find_tarvel_object_struct_by_uid(s32 uid) {
  const s32 n = tarvel_pdata ? tarvel_pdata->tile_columns * tarvel_pdata->tile_rows : 0;
  for (s32 i = 0; i < n; ++i) {
    const tarvel_tile* t = get_nth_tile_struct(i);
    for (tarvel_obj* o = t ? t->objects : nullptr; o; o = o->next_on_tile)
      if (o->uid == uid) return o;
  }
  return nullptr;
}

// Can be called again for an object already shown: pieces that hold a slot or the sub-object are
// left alone, though a stored effect is started anew. An object hidden by uid stays hidden here.
void show_tarvel_object(tarvel_obj* o) {
  if (!o || o->hidden) return;
  if (o->infos && o->effect_name[0]) {
    fx_handle keep = o->emitter;
    restart_region_effect_at(o->effect_name, o->effect_position, &keep);
    o->emitter = keep;
  }
  for (tarvel_sobj_info* info = o->infos; info; info = info->next) {
    tarvel_template* t = info->tmpl;
    if (!t || t->id >= LOCATOR_ID) continue;
    if (instance_batch* b = t->batch) {
      // When the batch is full the piece keeps instance -1 and is not drawn. Nothing gives it a
      // slot when one comes free; it has to be shown again.
      if (info->instance >= 0 || b->count >= b->capacity) continue;
      const s32 slot = b->count;
      b->back[slot] = info;
      instance_matrix(info, &b->matrices[slot]);
      set_batch_count(b, slot + 1);
      info->instance = slot;
    } else if (t->parked) {
      if (rvsobj* s = t->sobj) {
        const RVVECTOR pos{info->position[0], info->position[1], info->position[2]};
        const RVVECTOR ang{info->rotation[0], info->rotation[1], info->rotation[2]};
        sobj_set_pos(s, &pos);
        sobj_set_ang(s, &ang);
        update_rvsobj(s);
        unhide_sobj_and_children(s);
      }
      t->parked = 0;
      info->instance = 0;
    }
  }
}

// Call this after changing a piece's position or rotation. A piece that is not drawn needs no
// call, as show_tarvel_object reads the same fields. Only this piece moves; the object's other
// pieces need their own change and call.
void update_tarvel_sobj_info_matrix(tarvel_sobj_info* info) {
  if (!info || !info->tmpl || info->instance < 0) return;
  tarvel_template* t = info->tmpl;
  if (instance_batch* b = t->batch) {
    if (info->instance < b->count) instance_matrix(info, &b->matrices[info->instance]);
  } else if (rvsobj* s = t->sobj; s && !t->parked) {
    const RVVECTOR pos{info->position[0], info->position[1], info->position[2]};
    const RVVECTOR ang{info->rotation[0], info->rotation[1], info->rotation[2]};
    sobj_set_pos(s, &pos);
    sobj_set_ang(s, &ang);
    update_rvsobj(s);
  }
}

void hide_tarvel_object(tarvel_obj* o) {
  if (!o) return;
  if (o->effect_name[0] && o->emitter) fx_reset(o->emitter);
  for (tarvel_sobj_info* info = o->infos; info; info = info->next) {
    tarvel_template* t = info->tmpl;
    if (!t) continue;
    if (instance_batch* b = t->batch) {
      const s32 i = info->instance;
      if (i >= 0 && i < b->count) {
        // Used slots must stay packed from 0 to count - 1. With 5 in use and slot 1 leaving, slot
        // 4's matrix and back pointer move to slot 1, the moved piece's instance becomes 1, and
        // the count drops to 4.
        const s32 last = b->count - 1;
        if (i != last) {
          b->matrices[i] = b->matrices[last];
          b->back[i] = b->back[last];
          if (b->back[i]) b->back[i]->instance = i;
        }
        b->back[last] = nullptr;
        set_batch_count(b, last < 0 ? 0 : last);
      }
    } else if (info->instance == 0 && t->sobj) {
      hide_sobj_and_children(t->sobj);
    }
  }
  // Every piece's template is free for the next object shown.
  for (tarvel_sobj_info* info = o->infos; info; info = info->next) {
    if (info->tmpl && !info->tmpl->batch) {
      // A single template is freed only by the object that holds it.
      if (info->instance == 0) info->tmpl->parked = 1;
    } else if (info->tmpl) {
      info->tmpl->parked = 1;
    }
    info->instance = -1;
  }
}

void hide_tile_objects(tarvel_tile* t) {
  if (!t) return;
  // The hidden flag is left alone, so these objects can come back with their tile, unlike those
  // hidden by uid.
  for (tarvel_obj* o = t->objects; o; o = o->next_on_tile) hide_tarvel_object(o);
}

void hide_tarvel_object_by_uid(s32 uid) {
  tarvel_obj* o = find_tarvel_object_struct_by_uid(uid);
  if (!o) return;
  // The flag is set even when the tile is not shown, so the object stays away when the tile
  // appears later.
  o->hidden = 1;
  if (tile_shown(o->tile)) hide_tarvel_object(o);
}

void unhide_tarvel_object_by_uid(s32 uid) {
  tarvel_obj* o = find_tarvel_object_struct_by_uid(uid);
  if (!o || !o->hidden) return;
  o->hidden = 0;
  // On a tile that is not shown only the flag is cleared; taking a slot now would use up a batch
  // for an object out of sight.
  if (tile_shown(o->tile)) show_tarvel_object(o);
}

// One drawn piece is enough for 1. A locator gives 0 always, since show_tarvel_object never gives
// it an instance.
s32 is_tarvel_object_drawn(const tarvel_obj* o) {
  if (!o) return 0;
  for (const tarvel_sobj_info* info = o->infos; info; info = info->next)
    if (info->instance >= 0) return 1;
  return 0;
}

// Gives the current position of the object's first piece, not the initial one. On failure it
// returns 0 and leaves out untouched.
s32 find_tarvel_object_position(s32 uid, RVVECTOR* out) {
  const tarvel_obj* o = find_tarvel_object_struct_by_uid(uid);
  if (!o || !o->infos || !out) return 0;
  *out = RVVECTOR{o->infos->position[0], o->infos->position[1], o->infos->position[2]};
  return 1;
}

// ---- Attachments by uid ---------------------------------------------------------------------

void attach_pfx_to_object_by_uid(s32 uid, const char* name, const f32 offset[3], s32 deferred) {
  tarvel_obj* o = find_tarvel_object_struct_by_uid(uid);
  if (!o || !o->infos || !name) return;
  const f32 at[3] = {o->infos->initial_position[0] + (offset ? offset[0] : 0.0f),
                     o->infos->initial_position[1] + (offset ? offset[1] : 0.0f),
                     o->infos->initial_position[2] + (offset ? offset[2] : 0.0f)};
  // A deferred effect is only stored and starts at the object's next show. The strict comparison
  // leaves room for the closing zero; a name that does not fit is started at once instead. The
  // offset is added along the world's axes, not turned by the object's angle.
  if (deferred && std::strlen(name) < TARVEL_EFFECT_NAME) {
    std::strcpy(o->effect_name, name);
    o->emitter = 0;
    std::memcpy(o->effect_position, at, sizeof at);
    return;
  }
  restart_region_effect_at(name, at, nullptr);
}

void attach_pfx_to_object(rvobj* obj, const char* name, const f32 offset[3]) {
  if (!obj || !name) return;
  const f32 at[3] = {obj->pos.x + (offset ? offset[0] : 0.0f),
                     obj->pos.y + (offset ? offset[1] : 0.0f),
                     obj->pos.z + (offset ? offset[2] : 0.0f)};
  restart_region_effect_at(name, at, nullptr);
}

void attach_sound_to_object_by_uid(s32 uid, s32 sound, s32 mode, s32 enabled, f32 distance_a,
                                   f32 distance_b) {
  tarvel_obj* o = find_tarvel_object_struct_by_uid(uid);
  if (!o || !o->infos || !tarvel_pdata) return;
  tracked_sound* t = get_sound_tracker_data();
  if (!t) return;
  t->id = sound;
  // The position is copied once, so the sound stays here if the object moves later. distance_a is
  // the far distance and distance_b the near one.
  t->position = RVVECTOR{o->infos->position[0], o->infos->position[1], o->infos->position[2]};
  t->far_distance = distance_a;
  t->near_distance = distance_b;
  t->pan = mode;
  t->enabled = enabled;
  t->owner = u32(uid);
  o->tracked_sound = t;
  // The record joins the list only after all its fields are filled in.
  make_new_tracked_sound(&tarvel_world_tracked_sounds, t);
}

void enable_attached_sound_by_uid(s32 uid, s32 enabled) {
  for (rvptr* n = first_rvptr(&tarvel_world_tracked_sounds); n; n = next_rvptr(n)) {
    auto* t = reinterpret_cast<tracked_sound*>(n->target.get());
    // Matching by owner switches every sound attached to the uid, while the object itself
    // remembers only the last one.
    if (t->owner == u32(uid)) t->enabled = enabled;
  }
}

void attach_wiff_to_tarvel_object_by_uid(s32 uid, const char* name, f32 frame_rate) {
  rvsobj* s = first_template_sobj(uid);
  if (!s || !name) return;
  ani_texture_control* wiff =
      attach_named_wiff_to_first_material(REGION_ART_SLOT, name, as_rvhdr(s));
  if (wiff) wiff->frame_rate = frame_rate;
}

void set_tarvel_object_render_order_priority_by_uid(s32 uid, s32 priority) {
  if (rvsobj* s = first_template_sobj(uid)) s->priority = priority;
}

void disable_tarvel_object_zwrite_by_uid(s32 uid) {
  if (rvsobj* s = first_template_sobj(uid)) s->render |= RVSOBJ_NO_ZWRITE;
}

void set_tarvel_object_face_y_by_uid(s32 uid) {
  if (rvsobj* s = first_template_sobj(uid)) s->render |= RVSOBJ_FACE_CAMERA;
}

// ---- The world's records ---------------------------------------------------------------------

void tarvel_world_reset() {
  // The engine objects the records point at, and the objects and their pieces in the mode's
  // heaps, died with the mode's memory: they are forgotten, never destroyed again.
  const bool optional = tarvel_world.tiles_optional;
  tarvel_world.tiles.clear();
  tarvel_world.templates.clear();
  tarvel_world.batches.clear();
  tarvel_world.matrices.clear();
  tarvel_world.backs.clear();
  tarvel_world.visible_set = 0;
  item_clear(&tarvel_world.tiles_model);
  item_clear(&tarvel_world.objects_model);
  tarvel_world.tiles_optional = optional;
  tarvel_world_tracked_sounds = nullptr;
}

// The setting outlives tarvel_world_reset, so it can be made before a region is loaded.
void tarvel_world_allow_tiles_without_art(bool on) { tarvel_world.tiles_optional = on; }
