// debris.cpp -- gore debris: ten kinds of small gore models, each a debris set whose copies are
// thrown from a bone (falling, bouncing and leaving a splat where they rest) or ride on a bone.

#include <cstring>

#include "arenas/bgnd/bgnd.h"
#include "fight/game/game_info.h"
#include "finishers/blood/blood.h"
#include "finishers/gore/gore.h"
#include "kernel/proc/rv_pdata.h"
#include "scene/art/art.h"
#include "scene/debris/rv_pebble.h"
#include "scene/light/light.h"
#include "scene/obj/rv_obj.h"

namespace {

// Keeps a fixed pool of copies for each kind of gore model and moves the drawn ones every tick.
// start_gore2_update makes the process data first and then loads each model, since
// gore2_setup_kind and all later lookups need that data. Throwing or attaching takes the next copy
// from the kind's ring, fills its record and makes it visible; p_gore2_update then moves it by
// what the record's flags say. The visible bit decides both drawing and updating, so a parked copy
// costs no movement work.
constexpr u32 gore_art(u32 item) { return (2u << 16) | item; }
constexpr f32 kGroundOffset = 0.1f;
constexpr f32 kParkedHeight = -10000.0f;

// The process data of the running debris, kept as a weak reference so that a fight's end (which
// destroys the process) leaves nothing dangling.
item gore2_data_item;
// Each kind's debris, weakly: the debris dies with its model.
item gore2_render_items[GORE2_KINDS];

// The directional light of 0.75 grey that lights the copies, turning with the camera's heading.
const light_def gore2_directional = {
    LIGHT_DEF_DIRECTIONAL, p_track_cam_ang_y_light, 0, {0.75f, 0.75f, 0.75f, 1.0f}, {}};

// The user data is an array with one record per copy, so the index must be below the debris's
// count.
gore2_record* records(pebble* p) { return reinterpret_cast<gore2_record*>(p->user_data.get()); }

void set_drawn(pebble* p, s32 copy, bool drawn) {
  u8& bits = p->piece_flags.get()[copy].bits;
  bits = drawn ? u8(bits | PEBBLE_VISIBLE) : u8(bits & ~PEBBLE_VISIBLE);
}

// Takes a copy out of sight and out of the update. Its record is left as it was, because the next
// use clears it.
void park(pebble* p, s32 copy) {
  RVMATRIX* m = pebble_matrix(p, copy);
  RVMatrixSetIdentity(m);
  m->pos = {0.0f, kParkedHeight, 0.0f};
  set_drawn(p, copy, false);
}

// The kind's next copy: the ring advances, wrapping at the copy count.
s32 take_copy(gore2_update_data* d, s32 kind, pebble* p) {
  // Copies are reused in turn whether or not they are still in use. A kind with 2 copies hands out
  // 0, 1 and then 0 again, even if the first is still flying. Callers make sure that the count is
  // above 0.
  s32 copy = d->next[kind];
  if (copy < 0 || copy >= p->count) copy = 0;
  d->next[kind] = copy + 1 >= p->count ? 0 : copy + 1;
  return copy;
}

// The world matrix of the object's bone, or its own matrix for GORE_BONE_SELF; null when the bone
// is missing.
const RVMATRIX* bone_frame(rvobj* obj, s32 bone) {
  if (bone == GORE_BONE_SELF) return obj->matrix.get();
  // A throw needs the bone's position at this moment, so the matrix is calculated here and not
  // awaited from the next pose update.
  rvbone* b = force_calc_bone_world_mat(obj, bone);
  return b ? &b->world : nullptr;
}

pebble* kind_render(s32 kind) {
  // The process data is checked first, so no debris is handed out once the process is gone. The
  // range test also accepts the -1 of gore2_kind_of, which lets callers pass its result on
  // unchecked.
  if (!item_check(&gore2_data_item) || kind < 0 || kind >= GORE2_KINDS) return nullptr;
  return reinterpret_cast<pebble*>(item_check(&gore2_render_items[kind]));
}

void tick_riding(pebble* p, s32 copy, gore2_record* r) {
  rvobj* obj = as_rvobj(item_check(&r->ridden));
  if (!obj) {
    park(p, copy);
    return;
  }
  // The object's matrix is the fallback as well as the choice for GORE_BONE_SELF: a bone that can
  // no longer be found leaves the copy riding on the object.
  const RVMATRIX* frame = obj->matrix.get();
  if (r->bone != GORE_BONE_SELF)
    if (rvbone* b = obj_bone(obj, r->bone)) frame = &b->world;
  RVMATRIX* m = pebble_matrix(p, copy);
  if (r->flags & GORE2_HAS_ANGLES) {
    RVMATRIX rot;
    RVMatrixSetIdentity(&rot);
    YXZ_angles_to_RVMATRIX(&r->ang, &rot);
    mat_x_mat(m, &rot, frame);
  } else {
    m->right = frame->right;
    m->up = frame->up;
    m->at = frame->at;
  }
  if (r->flags & GORE2_HAS_VECTOR)
    p3_x_mat(&m->pos, &r->vec, frame);
  else
    m->pos = frame->pos;
  // The matrix now holds a real placement, and anything trusting a leftover identity mark would
  // ignore it.
  m->flags &= ~RV_MATRIX_IDENTITY;
}

void tick_thrown(pebble* p, s32 copy, gore2_record* r, f32 ground_offset) {
  RVMATRIX* m = pebble_matrix(p, copy);
  if (r->flags & GORE2_HAS_ANGLES) YXZ_angles_to_RVMATRIX(&r->ang, m);
  if (r->flags & GORE2_HAS_SCALE) mat_scaled_by_v3(m, m, &r->scale);
  if (r->flags & GORE2_HAS_VECTOR) {
    // Gravity changes the velocity before the move. At game speed 1, a vertical speed of 2 with
    // gravity -0.5 becomes 1.5, and the copy rises by 1.5 on that tick.
    r->vec.y += r->gravity * game_speed;
    v3_add_v3_scaled(&m->pos, &m->pos, &r->vec, game_speed);
  }
  m->flags &= ~RV_MATRIX_IDENTITY;
  const f32 floor = g_game_info.bgnd.ground_height + ground_offset;
  if (m->pos.y > floor) return;
  m->pos.y = floor;
  // Only the vertical part is reversed and damped: -4 with a restitution of 0.5 becomes 2, while
  // the sideways speed stays whole.
  if (r->bounces > 0) {
    --r->bounces;
    r->vec.y = -r->vec.y * r->restitution;
    return;
  }
  // Resting drops the motion flags but not the visible bit, so the copy stays drawn where it lies.
  // The update skips it from now on, which is why the splat comes only once.
  r->flags =
      u8((r->flags & ~(GORE2_HAS_ANGLES | GORE2_HAS_SCALE | GORE2_HAS_VECTOR)) | GORE2_AT_REST);
  spawn_decal_emitter("blsplat", word_to_addr<rvpdata_plyr>(r->owner_word), &m->pos, nullptr, 0.0f);
}

}  // namespace

// The position in this table is the kind number that also indexes the rings and the weak handles.
// Kind 0 has art id 0x20007, file 2 in the upper half and item 7 in the lower, with 15 copies.
const gore2_kind pbl_gore2_obj_list[GORE2_KINDS] = {
    {gore_art(7), 15, kGroundOffset},  {gore_art(8), 2, kGroundOffset},
    {gore_art(9), 3, kGroundOffset},   {gore_art(10), 2, kGroundOffset},
    {gore_art(11), 5, kGroundOffset},  {gore_art(12), 10, kGroundOffset},
    {gore_art(13), 15, kGroundOffset}, {gore_art(14), 2, kGroundOffset},
    {gore_art(15), 3, kGroundOffset},  {gore_art(16), 15, kGroundOffset},
};

s32 gore2_kind_of(u32 art) {
  for (s32 k = 0; k < GORE2_KINDS; ++k)
    if (pbl_gore2_obj_list[k].art == art) return k;
  return -1;
}

gore2_update_data* gore2_update_pdata() {
  return reinterpret_cast<gore2_update_data*>(item_check(&gore2_data_item));
}

void start_gore2_update() {
  // The old process and all handles go before anything new is made, so a kind that fails to load
  // this time reads as absent and not as last fight's debris.
  destroy_rvprocs_pid(PID_GORE2_UPDATE);
  item_clear(&gore2_data_item);
  for (item& it : gore2_render_items) item_clear(&it);
  rvhdr* data = nullptr;
  rvproc* proc = _create_rvproc_generic_nostack(PID_GORE2_UPDATE, PRIORITY_GORE, p_gore2_update,
                                                sizeof(gore2_update_data), &data);
  if (!proc || !data) {
    if (proc) rvhdr_destroy(&proc->hdr);
    return;
  }
  zero_pdata_payload(sizeof(gore2_update_data), data);
  // The handle must be set before the loop below, because gore2_setup_kind finds the data through
  // it and refuses without it.
  item_set(&gore2_data_item, data);
  load_light(&gore2_directional, &gore2_light_list, nullptr);
  for (s32 k = 0; k < GORE2_KINDS; ++k) {
    rvobj* model =
        load_model_from_slot(sec_slot_handle(GORE2_SLOT), pbl_gore2_obj_list[k].art, GORE2_OBJ_ID);
    // A refused model still belongs to this function and is destroyed here.
    if (model && !gore2_setup_kind(k, model)) destroy_rvobj(model);
  }
}

s32 gore2_setup_kind(s32 kind, rvobj* model) {
  gore2_update_data* d = gore2_update_pdata();
  if (!d || !model || kind < 0 || kind >= GORE2_KINDS) return 0;
  obj_create_sobjs(model);
  rvsobj* sobj = obj_first_sobj(model);
  if (!sobj) return 0;
  const s32 copies = pbl_gore2_obj_list[kind].copies;
  pebble* p = create_pebble_userdata(sobj, copies, sizeof(gore2_record));
  if (!p) return 0;
  // Every copy is drawn or not by its own flag, never culled one by one.
  sobj->render |= RVSOBJ_DEBRIS_NO_CULL;
  if (rvobj* bg = g_game_info.bgnd.bgnd_obj.get()) rv_insert(&model->hdr, &bg->further_list);
  insert_fgnd_rvobj(model);
  model->light_flags = GORE2_LIGHT_FLAGS;
  const RVVECTOR zero{};
  // The copies' matrices are written in world coordinates, so the model itself stands still at the
  // origin.
  obj_set_pos(model, &zero);
  model->pos_vel = zero;
  sobj->motion |= RVOBJ_POS_SET;
  sobj->z_offset = 0.0f;
  sobj_set_priority(sobj, GORE2_RENDER_PRIORITY);
  for (s32 c = 0; c < copies; ++c) park(p, c);
  d->render[kind] = p;
  d->next[kind] = 0;
  // Recorded last, once every copy is parked, so lookups never find a half-prepared kind.
  item_set(&gore2_render_items[kind], &p->hdr);
  return 1;
}

pebble* gore2_render(s32 kind) { return kind_render(kind); }

gore2_record* gore2_record_of(s32 kind, s32 copy) {
  pebble* p = kind_render(kind);
  return p && copy >= 0 && copy < p->count ? records(p) + copy : nullptr;
}

bool gore2_drawn(s32 kind, s32 copy) {
  pebble* p = kind_render(kind);
  return p && copy >= 0 && copy < p->count && (p->piece_flags.get()[copy].bits & PEBBLE_VISIBLE);
}

void start_gore2_pebbles(u32 art, s32 bone, rvobj* obj, rvpdata_plyr* owner,
                         const RVVECTOR* velocity, const RVVECTOR* angles, const RVVECTOR* scale,
                         const RVVECTOR* offset, f32 gravity, s32 bounces, f32 restitution) {
  gore2_update_data* d = gore2_update_pdata();
  const s32 kind = gore2_kind_of(art);
  pebble* p = kind_render(kind);
  if (!d || !p || p->count <= 0 || !obj) return;
  // The frame is fetched before a copy is taken, so a throw from a missing bone does not use up a
  // place in the ring.
  const RVMATRIX* frame = bone_frame(obj, bone);
  if (!frame) return;
  const s32 copy = take_copy(d, kind, p);
  gore2_record* r = records(p) + copy;
  // Clears what the copy's last use left behind; an old riding or resting flag would keep it from
  // being thrown.
  std::memset(r, 0, sizeof *r);
  RVMATRIX* m = pebble_matrix(p, copy);
  RVMatrixSetIdentity(m);
  m->pos = frame->pos;
  if (angles) {
    r->ang = *angles;
    r->flags |= GORE2_HAS_ANGLES;
  }
  if (scale) {
    r->scale = *scale;
    r->flags |= GORE2_HAS_SCALE;
  }
  if (velocity) {
    // The velocity is given in the bone's space and turned into the world once, at the throw;
    // later turns of the bone do not affect it.
    v3_x_mat(&r->vec, velocity, frame);
    r->flags |= GORE2_HAS_VECTOR;
  }
  if (offset) {
    if (angles) YXZ_angles_to_RVMATRIX(angles, m);
    if (scale) mat_scaled_by_v3(m, m, scale);
    RVVECTOR turned;
    v3_x_mat(&turned, offset, frame);
    v3_add_v3(&m->pos, &m->pos, &turned);
  }
  r->gravity = gravity;
  r->bounces = bounces;
  r->restitution = restitution;
  r->owner_word = addr_to_word(owner);
  set_drawn(p, copy, true);
}

s32 attach_gore2_obj(rvobj* obj, s32 bone, u32 art, const RVVECTOR* offset,
                     const RVVECTOR* angles) {
  gore2_update_data* d = gore2_update_pdata();
  const s32 kind = gore2_kind_of(art);
  pebble* p = kind_render(kind);
  if (!d || !p || p->count <= 0 || !obj) return -1;
  if (bone != GORE_BONE_SELF) {
    if (!obj_bone(obj, bone)) return -1;
    // tick_riding reads the bone's world matrix without calculating it, so the object is asked to
    // keep it up to date.
    obj_set_bone_calc_world_mat_flag(obj, bone);
  }
  const s32 copy = take_copy(d, kind, p);
  gore2_record* r = records(p) + copy;
  std::memset(r, 0, sizeof *r);
  if (offset) {
    r->vec = *offset;
    r->flags |= GORE2_HAS_VECTOR;
  }
  if (angles) {
    r->ang = *angles;
    r->flags |= GORE2_HAS_ANGLES;
  }
  // This flag sends the copy to tick_riding, where the vector is an offset in the bone's space and
  // not a velocity.
  r->flags |= GORE2_RIDES;
  item_set(&r->ridden, &obj->hdr);
  r->bone = bone;
  set_drawn(p, copy, true);
  return copy;
}

// Takes the number that attach_gore2_obj returned. The ring is not moved back, so the freed copy
// waits for its usual turn.
void destroy_gore2_obj(u32 art, s32 copy) {
  pebble* p = kind_render(gore2_kind_of(art));
  if (!p || copy < 0 || copy >= p->count) return;
  park(p, copy);
}

f32 p_gore2_update() {
  auto* d = reinterpret_cast<gore2_update_data*>(apdata);
  if (!d) return -1.0f;
  for (s32 k = 0; k < GORE2_KINDS; ++k) {
    pebble* p = kind_render(k);
    if (!p) continue;  // a kind whose model went is left alone
    for (s32 c = 0; c < p->count; ++c) {
      // Hidden copies are passed over before their records are read, since a parked record may
      // still carry old flags.
      if (!(p->piece_flags.get()[c].bits & PEBBLE_VISIBLE)) continue;
      gore2_record* r = records(p) + c;
      if (r->flags & GORE2_RIDES)
        tick_riding(p, c, r);
      else if (!(r->flags & GORE2_AT_REST))
        tick_thrown(p, c, r, pbl_gore2_obj_list[k].ground_offset);
    }
  }
  return 1.0f;
}
