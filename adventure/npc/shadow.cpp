// shadow.cpp -- the NPCs' flat shadows: fifteen "NPC_SHADOW" models, one for each entry of the
// manager's visible table, whose skeletons copy their NPC's pose flattened onto y = 0 along the
// sun, widened with the distance from the camera, darkened by the time of day and drawn with a
// multiplying blend by their atomics' render callback.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "adventure/hero/hero.h"
#include "adventure/npc/npc.h"
#include "kernel/file/rv_fileinfo.h"
#include "kernel/proc/rv_proc.h"
#include "kernel/section/section.h"
#include "platform/os.h"
#include "renderkit/rpworld.h"
#include "renderkit/rwdraw.h"
#include "scene/art/art.h"
#include "scene/display/display.h"
#include "scene/glue/gcutils.h"
#include "scene/obj/rv_obj.h"

// Gives each slot of the manager's visible table a flat copy of its character. Setup loads the
// models and swaps in a render callback; from then on the per-frame update hides the shadows and
// shows and poses those whose NPC passes its tests. The light setter keeps the sun's direction and
// its ground projection together in npc_shadows, and the bone code needs both. The update does
// nothing until setup has finished, and teardown clears the flag that says so.
npc_shadow_state npc_shadows = {};

namespace {

constexpr u8 SHADOWS_SET_UP = 0x80;
constexpr s32 START_INTENSITY = 0x7f;
constexpr s32 SHADOW_PRIORITY = 13;
constexpr f32 NEAR_D2 = 169.0f;   // 13 units
constexpr f32 HIDE_D2 = 1225.0f;  // 35 units
constexpr f32 MIN_WIDTH = 1.2f, MAX_WIDTH = 3.0f;
constexpr f32 MIN_GROUND_FACTOR = 0.1f;
constexpr f32 FOOT_WIDTH = 0.6f;
constexpr s32 LEFT_FOOT = 7, RIGHT_FOOT = 8;
constexpr f32 SPHERE_HEIGHT = 1.4f;
constexpr f32 LIFT = 0.01f;
constexpr char COMMON_ART[] = "tarvel_common_art.sec";

RpAtomic* shadow_atomic(rvobj* shadow) {
  rvsobj* first = shadow ? obj_first_sobj(shadow) : nullptr;
  return first ? first->atomic.get() : nullptr;
}

void set_colour(RpMaterial* m, s32 v) {
  if (!m) return;
  const u8 c = u8(std::clamp(v, 0, 255));
  const RwRGBA colour = {c, c, c, c};
  RpMaterialSetColor(m, &colour);
}

// a x b for the 3 x 3 parts; b's position applied to a's, lifted a little off the ground so that
// the flat shadow does not fight the floor for depth.
void append_oblique_projection(RVMATRIX* out, const RVMATRIX* a, const RVMATRIX* b) {
  // Built in a local copy, so out may be the same matrix as a or b.
  RVMATRIX m{};
  mat_x_mat(&m, a, b);
  p3_x_mat(&m.pos, &a->pos, b);
  m.pos.y += LIFT;
  m.flags = 3;
  *out = m;
}

// The inverse of a rigid matrix (rotation and position).
void invert_rigid(RVMATRIX* out, const RVMATRIX* m) {
  // The transpose of a rotation is its inverse, so only the position needs arithmetic. This holds
  // for a matrix without scale.
  RVMATRIX r{};
  r.right = {m->right.x, m->up.x, m->at.x};
  r.up = {m->right.y, m->up.y, m->at.y};
  r.at = {m->right.z, m->up.z, m->at.z};
  const RVVECTOR p = m->pos;
  r.pos = {-(p.x * r.right.x + p.y * r.up.x + p.z * r.at.x),
           -(p.x * r.right.y + p.y * r.up.y + p.z * r.at.y),
           -(p.x * r.right.z + p.y * r.up.z + p.z * r.at.z)};
  *out = r;
}

}  // namespace

// Fades by the model's ground_y: 1.25 at 0, 1 at 0.1 and 0 at 0.5; below zero, 1 at -0.15 and 0 at
// -0.3. The result is not clamped here: the update caps it at 1 and skips anything under 0.1.
f32 npc_shadow_ground_factor(f32 ground) {
  return ground < 0.0f ? (ground + 0.3f) / 0.15f : (0.5f - ground) / 0.4f;
}

// Takes the squared distance. Zero means hide; any other result lies between 1.2 and 3. At 16
// units, 256 gives 1 + (16 - 13) / 3 = 2, and from 19 units up to 35 the clamp holds it at 3.
f32 npc_shadow_width(f32 distance2) {
  if (distance2 >= HIDE_D2) return 0.0f;
  const f32 w = distance2 < NEAR_D2 ? 1.0f : 1.0f + (std::sqrt(distance2) - 13.0f) / 3.0f;
  return std::clamp(w, MIN_WIDTH, MAX_WIDTH);
}

void npc_shadow_projection(RVMATRIX* out, const f32 light[3]) {
  RVMatrixSetIdentity(out);
  // A light along the ground casts no shadow of a finite length: the projection stays flat.
  const f32 dy = light[1] != 0.0f ? light[1] : 1.0f;
  // A point's height slides it along the ground: light (1, 2, 0) gives an up row of (-0.5, 0, 0),
  // so a point 2 units high lands 1 unit towards -x at height 0. Reversing the light's direction
  // changes nothing, since only ratios to dy are used.
  out->up = {-light[0] / dy, 0.0f, -light[2] / dy};
}

void npc_shadow_init() {
  npc_shadow_state& s = npc_shadows;
  if (s.flags & SHADOWS_SET_UP) return;
  if (rv_file_table* common = tarvel_common_files()) load_ssf(common);
  if (rv_file_info* art = find_section_by_name(COMMON_ART))
    load_art_section_language(NPC_SHADOW_SLOT, art);
  for (s32 i = 0; i < NPC_MAX_SHOWN; ++i) {
    rvobj* shadow = load_named_model_from_slot(NPC_SHADOW_SLOT, "NPC_SHADOW", NPC_SHADOW_OBJ_ID, 0);
    if (!shadow) {
      OSReport("duelforge: the adventure art has no \"NPC_SHADOW\"; the characters cast none\n");
      return;
    }
    s.objects[i] = shadow;
    // The update and the teardown ask this handle whether the model still exists, which the raw
    // pointer cannot tell them.
    item_set(&s.handles[i], &shadow->hdr);
    obj_create_sobjs(shadow);
    hide_obj(shadow);
    rvsobj* first = obj_first_sobj(shadow);
    RpAtomic* atomic = first ? first->atomic.get() : nullptr;
    if (first) {
      first->motion &= u8(~RVSOBJ_CREATED);
      first->render |= RVSOBJ_NO_CULL;
    }
    obj_set_ground_colls(shadow, nullptr);
    build_bones_tbl(shadow, tarvel_human_bones);  // the NPCs share the hero's skeleton
    s.strength[i] = 1.0f;
    s.materials[i] = obj_find_material_by_id(shadow, 0);
    if (first) sobj_set_priority(first, SHADOW_PRIORITY);
    if (atomic) {
      // RenderWare uses the material's colour only with this flag; without it the grey from
      // set_colour would not show.
      if (RpGeometry* g = RpAtomicGetGeometry(atomic)) g->flags |= rpGEOMETRYMODULATEMATERIALCOLOR;
      // Read before the callback is replaced, or the shadow callback would end up calling itself.
      // One saved pointer serves every shadow, as they are all the same model.
      if (i == 0) s.saved_callback = RpAtomicGetRenderCallBack(atomic);
      RpAtomicSetRenderCallBack(atomic, shadow_render_callback);
    }
    if (first) first->render |= RVSOBJ_FORGET_PIPE_STATE | RVSOBJ_NO_ZWRITE;
    insert_fgnd_rvobj(shadow);
  }
  for (RpMaterial* m : s.materials) set_colour(m, START_INTENSITY);
  s.intensity = START_INTENSITY;
  // Set last: a run that returned early for a missing model leaves it clear, and the update then
  // stays idle.
  s.flags |= SHADOWS_SET_UP;
}

void npc_shadow_teardown() {
  npc_shadow_state& s = npc_shadows;
  // A model that died with the mode's memory is not destroyed a second time.
  for (s32 i = 0; i < NPC_MAX_SHOWN; ++i) {
    item_destroy(&s.handles[i]);
    item_clear(&s.handles[i]);
    s.objects[i] = nullptr;
  }
  for (RpMaterial*& m : s.materials) m = nullptr;
  s.flags &= u8(~SHADOWS_SET_UP);
  // Without a saved callback, shadow_render_callback returns before drawing anything.
  s.saved_callback = nullptr;
}

void npc_shadow_set_alpha(s32 alpha) {
  npc_shadow_state& s = npc_shadows;
  // Alpha runs against intensity: 55 gives 200. The update then scales this by each shadow's own
  // factor.
  s.intensity = 255 - alpha;
  for (RpMaterial* m : s.materials) set_colour(m, s.intensity);
}

void npc_shadow_set_light_angle(const RVVECTOR* angles) {
  // A sun lower than 30 degrees keeps the last projection: the shadows would stretch away.
  if (!angles || angles->x < NPC_SHADOW_MIN_SUN) return;
  RVMATRIX r;
  YXZ_angles_to_RVMATRIX(angles, &r);
  // The rotation's at axis serves as the light. Light and projection change together, because
  // set_shadow_bones uses one for the bones and the other for the object's matrix.
  npc_shadows.light[0] = r.at.x;
  npc_shadows.light[1] = r.at.y;
  npc_shadows.light[2] = r.at.z;
  npc_shadow_projection(&npc_shadows.projection, npc_shadows.light);
}

void set_shadow_bones(rvobj* shadow, rvobj* npc, f32 width) {
  // Bones are paired by index below, so both skeletons must have the same count.
  if (!shadow || !npc || shadow->bone_count != npc->bone_count) return;
  const RVMATRIX* m = rvobj_get_matrix(npc);
  RVMATRIX* out = rvobj_get_matrix(shadow);
  if (!m || !out) return;
  // The light in the NPC's own frame.
  RVMATRIX inverse;
  invert_rigid(&inverse, m);
  const RVVECTOR light = {npc_shadows.light[0], npc_shadows.light[1], npc_shadows.light[2]};
  RVVECTOR local;
  v3_x_mat(&local, &light, &inverse);
  append_oblique_projection(out, m, &npc_shadows.projection);
  RVMATRIX flat;
  const f32 l[3] = {local.x, local.y, local.z};
  // The bones lie in the NPC's own space and need a projection made from the light in that space;
  // the stored one is for world space.
  npc_shadow_projection(&flat, l);
  for (s32 b = 0; b < npc->bone_count; ++b) {
    rvbone* from = npc->bones.get()[b].get();
    rvbone* to = shadow->bones.get()[b].get();
    if (!from || !to || !from->local || !to->local) continue;
    RVMATRIX* bm = to->local.get();
    append_oblique_projection(bm, from->local.get(), &flat);
    bm->pos.y -= LIFT;  // only the object's matrix is lifted
    // Feet keep a fixed 0.6 while the other bones widen with the camera's distance.
    const f32 k = (b == LEFT_FOOT || b == RIGHT_FOOT) ? FOOT_WIDTH : width;
    bm->right.x *= k;
    bm->at.z *= k;
  }
  // The matrices were written directly, so RenderWare must be told to bring the frame's dependent
  // data up to date.
  if (RwFrame* frame = shadow->frame.get()) RwFrameUpdateObjects(frame);
}

void npc_shadow_update() {
  npc_shadow_state& s = npc_shadows;
  if (!(s.flags & SHADOWS_SET_UP) || !npc_manager_pdata) return;
  tarvel_npc_struct* hero_npc = npc_hero_npc;
  f32 cam[3] = {}, fwd[3] = {};
  const bool camera = npc_view.camera && npc_view.camera(cam, fwd);
  for (s32 i = 0; i < NPC_MAX_SHOWN; ++i) {
    rvobj* shadow = s.objects[i];
    if (!shadow || (s.handles[i].object && !item_check(&s.handles[i]))) continue;
    // Hidden first, so that each continue below leaves the shadow unseen until a later frame
    // passes all the tests.
    hide_obj(shadow);
    tarvel_npc_struct* npc = npc_manager_pdata->visible[i];
    if (!npc || npc == hero_npc || !(npc->flags & NPC_IN_WORLD)) continue;
    rvobj* obj = npc_model_object(npc);
    if (!obj) continue;
    f32 factor = npc_shadow_ground_factor(obj->ground_y) * s.strength[i];
    if (factor < MIN_GROUND_FACTOR) continue;
    factor = std::min(factor, 1.0f);
    // At factor 0.5 and intensity 127 this gives 63, the fraction being cut off.
    set_colour(s.materials[i], s32(factor * f32(s.intensity)));
    if (RpAtomic* atomic = shadow_atomic(shadow)) {
      // A pending sphere calculation is settled first, so that it does not replace the radius
      // written below.
      if (atomic->interpolator.flags & rpINTERPOLATORDIRTYSPHERE)
        _rpAtomicResyncInterpolatedSphere(atomic);
      const f32 top[3] = {obj->pos.x, SPHERE_HEIGHT, obj->pos.z};
      // The point 1.4 above the ground is projected along the light, and the radius is half its
      // shift: with light x equal to y and z at 0, the shift is 1.4 and the radius 0.7.
      const f32 px = top[0] - s.light[0] / (s.light[1] != 0.0f ? s.light[1] : 1.0f) * top[1];
      const f32 pz = top[2] - s.light[2] / (s.light[1] != 0.0f ? s.light[1] : 1.0f) * top[1];
      const f32 dx = px - top[0], dz = pz - top[2];
      atomic->boundingSphere.radius = 0.5f * std::sqrt(dx * dx + dz * dz);
    }
    const f32 cx = obj->pos.x - cam[0], cz = obj->pos.z - cam[2];
    const f32 width = camera ? npc_shadow_width(cx * cx + cz * cz) : MIN_WIDTH;
    // The exact comparison works because npc_shadow_width returns a literal zero or at least 1.2.
    if (width == 0.0f) continue;
    unhide_obj(shadow);
    shadow->pos = obj->pos;
    shadow->motion |= RVOBJ_POS_CHANGED;
    set_shadow_bones(shadow, obj, width);
  }
  s.first_of_frame = 1;
}

f32 p_update_npc_shadows() {
  npc_shadow_update();
  return 1.0f;
}

RpAtomic* shadow_render_callback(RpAtomic* atomic) {
  npc_shadow_state& s = npc_shadows;
  if (!s.saved_callback) return atomic;
  // A full white ambient light for this one draw lets the material's grey come through. It leaves
  // the world before it is destroyed.
  RpLight* light = RpLightCreate(rpLIGHTAMBIENT);
  if (light) {
    const RwRGBAReal white = {1.0f, 1.0f, 1.0f, 1.0f};
    RpLightSetColor(light, &white);
    if (World) RpWorldAddLight(World, light);
  }
  gc_enable_alpha_writes(true);
  if (s.first_of_frame) s.first_of_frame = 0;
  // Multiplied into what lies below: the shadow's grey darkens the ground.
  RwRenderStateSet(rwRENDERSTATESRCBLEND, rwRenderStateValue(rwBLENDDESTCOLOR));
  RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwRenderStateValue(rwBLENDINVDESTALPHA));
  RpAtomic* result = s.saved_callback(atomic);
  // The usual alpha blend is set by fixed values, not by ones read beforehand, so that later
  // drawing does not multiply.
  RwRenderStateSet(rwRENDERSTATESRCBLEND, rwRenderStateValue(rwBLENDSRCALPHA));
  RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwRenderStateValue(rwBLENDINVSRCALPHA));
  gc_enable_alpha_writes(false);
  if (light) {
    if (World) RpWorldRemoveLight(World, light);
    RpLightDestroy(light);
  }
  return result;
}
