// shadow.cpp -- projected fighter shadows: the shared shadow cameras and rasters, a fighter's
// shadow block and box, the per-frame shadow render with its resample and blur, and the box's
// placement on the floor.

#include "scene/shadow/shadow.h"

#include "kernel/math/gxmath.h"
#include "platform/psmath.h"
#include "platform/sdl/gx.h"
#include "scene/art/art.h"
#include "scene/display/display.h"
#include "scene/glue/gcutils.h"
#include "scene/obj/rv_obj.h"
#include "scene/render/render.h"
#include "scene/tracking/tracking.h"

s32 ShadowResolutionIndex = 8;
s32 ShadowBlur = 1;
f32 ShadowStrength = 0.0f;
// Until an arena or a mode turns the light: the identity.
RVMATRIX ShadowDirectionMatrix = {.right = {1, 0, 0},
                                  .flags = RV_MATRIX_ORTHONORMAL | RV_MATRIX_IDENTITY,
                                  .up = {0, 1, 0},
                                  .pad1 = 0,
                                  .at = {0, 0, 1},
                                  .pad2 = 0,
                                  .pos = {0, 0, 0},
                                  .pad3 = 0};
RwCamera* ShadowCamera = nullptr;
RwRaster* ShadowCameraRaster = nullptr;
RwCamera* ShadowIPCamera = nullptr;
RwRaster* ShadowRasterAA = nullptr;
s32 save_res_for_shadowbox = 0;
SERVICE_TABLE_DEFINE(shadow_services, SHADOW_SERVICES, scene_shadow);

namespace {

constexpr f32 SHADOW_SIZE = 1.7f, LARGE_SHADOW_SIZE = 2.5f;
constexpr f32 BOX_HEIGHT = 0.005f;  // above the ground
constexpr s32 BOX_PRIORITY = 12;    // drawn before ordinary atomics
constexpr sec_slot_handle SYSTEM_ART_SLOT = 0;
constexpr artid SHADOW_BOX_ART = 0x1000a;
constexpr sec_slot_handle LARGE_SHADOW_SLOT[2] = {0x3000b, 0x4000b};
constexpr artid LARGE_SHADOW_ART = 0x8f0002;
// What the camera passes clear to: white, alpha 0 (no shadow).
constexpr RwRGBA CLEAR_COLOUR = {255, 255, 255, 0};
constexpr s32 CLEAR_IMAGE_AND_Z = rwCAMERACLEARIMAGE | rwCAMERACLEARZ;

shadow_block* block_of(rvpdata_plyr* record) {
  return record ? SERVICE(shadow_services, block)(record) : nullptr;
}
s32 character_of(rvpdata_plyr* record) { return SERVICE(shadow_services, character)(record); }
// Half the side of the light's view, in units: the larger shadow of one character.
f32 shadow_size(rvpdata_plyr* record) {
  return character_of(record) == SHADOW_LARGE_CHARACTER ? LARGE_SHADOW_SIZE : SHADOW_SIZE;
}

RwV3d kit_vector(const RVVECTOR& v) { return {v.x, v.y, v.z}; }
Vec ps_vector(const RVVECTOR& v) { return {v.x, v.y, v.z}; }

// The frame's rows become those of ShadowDirectionMatrix (its position is kept).
void turn_along_light(RwFrame* frame) {
  RwMatrix* m = RwFrameGetMatrix(frame);
  m->right = kit_vector(ShadowDirectionMatrix.right);
  m->up = kit_vector(ShadowDirectionMatrix.up);
  m->at = kit_vector(ShadowDirectionMatrix.at);
  RwMatrixUpdate(m);
  RwFrameUpdateObjects(frame);
}

// Frame detached and destroyed, depth raster destroyed, frame buffer unhooked, camera destroyed.
void take_camera_apart(RwCamera* camera) {
  if (!camera) return;
  if (RwFrame* frame = RwCameraGetFrame(camera)) {
    RwCameraSetFrame(camera, nullptr);
    RwFrameDestroy(frame);
  }
  if (RwRaster* z = RwCameraGetZRaster(camera)) {
    RwCameraSetZRaster(camera, nullptr);
    RwRasterDestroy(z);
  }
  RwCameraSetRaster(camera, nullptr);
  RwCameraDestroy(camera);
}

// A parallel camera on a frame of its own turned along the light, with a square depth raster;
// null, with nothing left behind, when a part cannot be made.
RwCamera* make_shadow_camera(s32 side) {
  RwCamera* camera = RwCameraCreate();
  if (!camera) return nullptr;
  if (RwFrame* frame = RwFrameCreate()) RwCameraSetFrame(camera, frame);
  if (RwRaster* z = RwRasterCreate(side, side, 0, rwRASTERTYPEZBUFFER))
    RwCameraSetZRaster(camera, z);
  if (!RwCameraGetFrame(camera) || !RwCameraGetZRaster(camera)) {
    take_camera_apart(camera);
    return nullptr;
  }
  RwCameraSetProjection(camera, rwPARALLEL);
  turn_along_light(RwCameraGetFrame(camera));
  return camera;
}

void update_shadow_centre(shadow_block* block, rvobj* caster) {
  RwV3d pos = kit_vector(caster->pos);
  RwV3dTransformPoints(&pos, &pos, 1, RwFrameGetLTM(caster->frame));
  block->centre = {pos.x, pos.y, pos.z};
}

// An atomic of the caster drawn unlit (an atomic walker).
RpAtomic* render_unlit(RpAtomic* atomic, void*) {
  RpGeometry* geometry = RpAtomicGetGeometry(atomic);
  if (!geometry || !(RpAtomicGetFlags(atomic) & rpATOMICRENDER)) return atomic;
  const u32 flags = geometry->flags;
  geometry->flags &= ~rpGEOMETRYLIGHT;
  RwFrameGetLTM(RpAtomicGetFrame(atomic));
  render_kit.atomic_render(atomic);
  geometry->flags = flags;
  return atomic;
}

void set_texture_raster(RwRaster* raster) {
  render_kit.render_state_set(rwRENDERSTATETEXTURERASTER, raster);
}

// The states of a picture copied texel for texel: no blending, no depth test, clamped and
// linearly filtered.
void copy_states() {
  set_render_state(rwRENDERSTATESRCBLEND, rwBLENDONE);
  set_render_state(rwRENDERSTATEDESTBLEND, rwBLENDZERO);
  set_render_state(rwRENDERSTATEZTESTENABLE, 0);
  set_render_state(rwRENDERSTATETEXTUREADDRESS, rwTEXTUREADDRESSCLAMP);
  set_render_state(rwRENDERSTATETEXTUREFILTER, rwFILTERLINEAR);
}
void restore_blend_states() {
  set_render_state(rwRENDERSTATEZTESTENABLE, 1);
  set_render_state(rwRENDERSTATESRCBLEND, rwBLENDSRCALPHA);
  set_render_state(rwRENDERSTATEDESTBLEND, rwBLENDINVSRCALPHA);
}

// One image-processing pass: the target lent to the camera as its frame buffer and cleared, draw
// run inside the camera's update (skipped when the update cannot begin), the picture flushed into
// the target, and the frame buffer unhooked again.
template <class Draw>
void image_pass(RwCamera* camera, RwRaster* target, Draw draw) {
  RwCameraSetRaster(camera, target);
  render_kit.camera_clear(camera, &CLEAR_COLOUR, CLEAR_IMAGE_AND_Z);
  if (render_kit.camera_begin_update(camera)) {
    draw(1.0f / RwCameraGetFarClipPlane(camera));
    render_kit.camera_end_update(camera);
  }
  RwConsoleCameraTextureFlush(target, FALSE);
  RwCameraSetRaster(camera, nullptr);
}

// The last blur pass's alpha: the whole part of 255 x ShadowStrength, a strength outside 0 to 1
// (or not a number) held to the nearest end.
u8 strength_alpha() {
  const f32 a = 255.0f * ShadowStrength;
  return a >= 255.0f ? 255 : a > 0.0f ? u8(a) : 0;
}

// The heading the box turns to: the light's. A light straight down (within a thousandth) has
// none to speak of, and the heading of the picture's top (the camera's up row) stands for it: it
// equals the light's whenever the light has one and the camera is not rolled.
f32 light_heading() {
  constexpr f32 LEVEL_PART_SQUARED = 1e-6f;
  const RVVECTOR& d = ShadowDirectionMatrix.at;
  const bool straight_down = d.x * d.x + d.z * d.z < LEVEL_PART_SQUARED;
  return gxVectAngleZX(straight_down ? &ShadowDirectionMatrix.up : &d);
}

// The box under the fighter's position along the light, turned and stretched over the shadow
// camera's footprint on the floor (a view of side 2s seen along the light).
void place_box(rvobj* box, const rvobj* fighter, f32 s) {
  const Vec d = ps_vector(ShadowDirectionMatrix.at);
  if (d.y == 0.0f) return;  // a level light meets no floor
  const f32 ground = fighter->ground_y;
  // A point moved along the light onto the floor.
  auto onto_floor = [&](const Vec& p) {
    Vec step, out;
    PSVECScale(&d, &step, -(p.y - ground) / d.y);
    PSVECAdd(&p, &step, &out);
    return out;
  };
  const Vec p = ps_vector(fighter->pos);
  const Vec hit = onto_floor(p);
  box->pos.x = hit.x;
  box->pos.z = hit.z;
  box->ang.y = light_heading() - RV_PI;

  const Vec r = ps_vector(ShadowDirectionMatrix.right), u = ps_vector(ShadowDirectionMatrix.up);
  Vec up_minus_right, up_plus_right, a, b, c;
  PSVECSubtract(&u, &r, &up_minus_right);
  PSVECAdd(&u, &r, &up_plus_right);
  PSVECScale(&up_minus_right, &a, s);  // A = P + s(u - r)
  PSVECScale(&up_plus_right, &b, s);   // B = P + s(u + r)
  PSVECScale(&up_plus_right, &c, -s);  // C = P - s(u + r)
  PSVECAdd(&p, &a, &a);
  PSVECAdd(&p, &b, &b);
  PSVECAdd(&p, &c, &c);
  a = onto_floor(a);
  b = onto_floor(b);
  c = onto_floor(c);
  Vec across, along;
  PSVECSubtract(&b, &a, &across);
  PSVECSubtract(&c, &a, &along);
  box->scale.x = PSVECMag(&across);
  box->scale.z = 0.5f * PSVECMag(&along);
}

}  // namespace

// ---- Shared cameras and rasters -----------------------------------------------------------------

s32 init_shadow_system() {
  if (ShadowCamera) return 1;
  const s32 side = 1 << ShadowResolutionIndex, half = side / 2;
  RwCamera* camera = make_shadow_camera(side);
  RwCamera* ip_camera = camera ? make_shadow_camera(half) : nullptr;
  RwRaster* raster = ip_camera ? RwRasterCreate(side, side, 32, SHADOW_RASTER_FLAGS) : nullptr;
  if (raster && !ShadowRasterAA)
    ShadowRasterAA = RwRasterCreate(half, half, 32, SHADOW_RASTER_FLAGS);
  if (!raster || !ShadowRasterAA) {
    if (raster) RwRasterDestroy(raster);
    take_camera_apart(ip_camera);
    take_camera_apart(camera);
    return 0;
  }
  RwCameraSetRaster(camera, raster);
  ShadowCamera = camera;
  ShadowIPCamera = ip_camera;
  ShadowCameraRaster = raster;
  save_res_for_shadowbox = half;
  return 1;
}

void destroy_shadow_system() {
  take_camera_apart(ShadowCamera);
  take_camera_apart(ShadowIPCamera);
  ShadowCamera = ShadowIPCamera = nullptr;
  if (ShadowCameraRaster) RwRasterDestroy(ShadowCameraRaster);
  if (ShadowRasterAA) RwRasterDestroy(ShadowRasterAA);
  ShadowCameraRaster = ShadowRasterAA = nullptr;
}

s32 UpdateShadowCameraLightSource(const RVVECTOR* angles) {
  YXZ_angles_to_RVMATRIX(angles, &ShadowDirectionMatrix);
  return 1;
}

// ---- A fighter's shadow -------------------------------------------------------------------------

s32 init_shadow(rvpdata_plyr* record, rvobj* caster) {
  shadow_block* block = block_of(record);
  RpAtomic* atomic = block && caster ? obj_get_1st_atomic(caster) : nullptr;
  if (!atomic) return 0;
  if (RpAtomicGetInterpolator(atomic)->flags & rpINTERPOLATORDIRTYSPHERE)
    _rpAtomicResyncInterpolatedSphere(atomic);
  block->caster_sphere = atomic->boundingSphere;
  block->caster_radius = block->caster_sphere.radius;
  update_shadow_centre(block, caster);
  const s32 made = SetupShadow(record);
  if (!made) TearDownShadow(record);
  return made;
}

s32 SetupShadow(rvpdata_plyr* record) {
  shadow_block* block = block_of(record);
  if (!block) return 0;
  const s32 side = save_res_for_shadowbox;
  RwRaster* raster = RwRasterCreate(side, side, 32, SHADOW_RASTER_FLAGS);
  if (!raster) return 0;
  block->raster = raster;

  const bool large = character_of(record) == SHADOW_LARGE_CHARACTER;
  rvobj* box = nullptr;
  if (large) {
    const s32 player = SERVICE(shadow_services, player_index)(record);
    box = load_model_from_slot_transl(LARGE_SHADOW_SLOT[player == 0 ? 0 : 1], LARGE_SHADOW_ART,
                                      SHADOW_BOX_OBJECT_ID);
  } else {
    box = load_model_from_slot(SYSTEM_ART_SLOT, SHADOW_BOX_ART, SHADOW_BOX_OBJECT_ID);
  }
  if (!box) return 0;
  item_set(&block->box, as_rvhdr(box));
  box->motion |= RVOBJ_POS_SET | RVOBJ_ANG_SET | RVOBJ_SCALE;
  insert_fgnd_rvobj(box);

  if (RpMaterial* material = obj_find_material_with_texture(box, large ? "Shadow2" : "SHADOWBOX")) {
    RwTexture* texture = RwTextureCreate(raster);
    material_set_texture_pointer(material, texture, 0);
    if (texture) {
      RwTextureSetFilterMode(texture, rwFILTERLINEAR);
      RwTextureSetAddressing(texture, rwTEXTUREADDRESSCLAMP);
      block->texture = texture;
    }
  }

  obj_create_sobjs(box);
  if (rvsobj* sobj = obj_first_sobj(box)) {
    sobj->render |= RVSOBJ_NO_ZWRITE;
    // Zero times the box's colour plus (1 - its alpha) times the floor: the floor darkened.
    sobj->blend = RV_BLEND_ZERO << 16 | RV_BLEND_INVSRCALPHA;
    sobj_set_priority(sobj, BOX_PRIORITY);
  }
  box->pos.y = BOX_HEIGHT;
  box->scale.y = 1.0f;
  return 1;
}

void TearDownShadow(rvpdata_plyr* record) {
  shadow_block* block = block_of(record);
  if (!block) return;
  if (block->raster) RwRasterDestroy(block->raster);
  if (RwTexture* texture = block->texture) {
    texture->raster = nullptr;  // destroyed above
    RwTextureDestroy(texture);
  }
  if (rvhdr* box = item_check(&block->box)) destroy_rvobj(as_rvobj(box));
  block->raster = nullptr;
  block->texture = nullptr;
  item_clear(&block->box);
}

void UpdateShadow(rvobj* fighter, rvpdata_plyr* record, rvobj* caster) {
  shadow_block* block = block_of(record);
  RwRaster* raster = block ? block->raster.get() : nullptr;
  if (!raster || !ShadowCamera || !ShadowIPCamera || !fighter || !caster) return;
  // The frame buffer keeps alpha only in a format with destination alpha: the passes draw in
  // one, and the frame's own format comes back after them.
  GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
  gc_enable_alpha_writes(true);
  update_shadow_centre(block, caster);

  // The light's view of side 2s, its depth range centred on the fighter.
  const f32 s = shadow_size(record);
  RwFrame* frame = RwCameraGetFrame(ShadowCamera);
  turn_along_light(frame);
  RwCameraSetFarClipPlane(ShadowCamera, 2.0f * s);
  RwCameraSetNearClipPlane(ShadowCamera, 0.001f * s);
  const RwV2d window = {s, s};
  RwCameraSetViewWindow(ShadowCamera, &window);
  RwMatrix* m = RwFrameGetMatrix(frame);
  const f32 back = 0.5f * RwCameraGetFarClipPlane(ShadowCamera);
  m->pos = {fighter->pos.x - back * m->at.x, fighter->pos.y - back * m->at.y,
            fighter->pos.z - back * m->at.z};
  RwMatrixUpdate(m);
  RwFrameUpdateObjects(frame);

  if (caster->clump[0]) ShadowCameraUpdate(ShadowCamera, caster->clump[0], 1);
  for (s32 k = 0; k < FIGHTER_WEAPON_PAIRS; ++k) {
    const weapon_copy_pair pair = SERVICE(tracking_services, weapon_pair)(record, k);
    rvhdr* held = pair.weapon ? item_check(pair.weapon) : nullptr;
    rvhdr* copy = pair.copy ? item_check(pair.copy) : nullptr;
    if (held && copy && !(as_rvobj(held)->frame_flags & RVOBJ_HIDDEN) && as_rvobj(copy)->clump[0])
      ShadowCameraUpdate(ShadowCamera, as_rvobj(copy)->clump[0], 0);
  }

  // The 2D passes draw a strip that runs counter-clockwise on the screen: culling stays off
  // while they run, and the caller's cull mode comes back after them.
  u32 cull_mode = rwCULLMODECULLBACK;
  render_kit.render_state_get(rwRENDERSTATECULLMODE, &cull_mode);
  set_render_state(rwRENDERSTATECULLMODE, rwCULLMODECULLNONE);
  const f32 w = f32(RwRasterGetWidth(raster));
  image_pass(ShadowIPCamera, raster, [w](f32 recip_far) {
    copy_states();
    set_texture_raster(ShadowCameraRaster);
    Im2DRenderQuad(255, 0, 0, w, w, RwIm2DGetFarScreenZ(), recip_far, 0.5f / w);
    restore_blend_states();
  });
  block->partner = ShadowRasterAA;
  if (ShadowBlur) ShadowRasterBlur(raster, block->partner, ShadowIPCamera, ShadowBlur);
  set_texture_raster(nullptr);
  set_render_state(rwRENDERSTATECULLMODE, s32(cull_mode));

  if (rvhdr* box = item_check(&block->box)) place_box(as_rvobj(box), fighter, s);
  gc_enable_alpha_writes(false);
  GXSetPixelFmt(gc_frame_buffer_alpha ? GX_PF_RGBA6_Z24 : GX_PF_RGB8_Z24, GX_ZC_LINEAR);
}

void shadow_set_new_ground_plane(rvpdata_plyr* record, rvobj* obj, f32 height) {
  shadow_block* block = block_of(record);
  if (rvhdr* box = block ? item_check(&block->box) : nullptr)
    as_rvobj(box)->pos.y = height + BOX_HEIGHT;
  if (obj) obj->pos.y = height;
}

// ---- The passes ---------------------------------------------------------------------------------

RwCamera* ShadowCameraUpdate(RwCamera* camera, RpClump* clump, s32 clear) {
  if (clear) render_kit.camera_clear(camera, &CLEAR_COLOUR, CLEAR_IMAGE_AND_Z);
  RwFrameOrthoNormalize(RwCameraGetFrame(camera));
  if (!render_kit.camera_begin_update(camera)) return camera;
  set_render_state(rwRENDERSTATESRCBLEND, rwBLENDSRCALPHA);
  set_render_state(rwRENDERSTATEDESTBLEND, rwBLENDINVSRCALPHA);
  set_render_state(rwRENDERSTATEZTESTENABLE, 0);
  set_render_state(rwRENDERSTATEZWRITEENABLE, 0);
  set_render_state(rwRENDERSTATEVERTEXALPHAENABLE, 0);
  set_render_state(rwRENDERSTATESRCBLEND, rwBLENDONE);
  set_render_state(rwRENDERSTATEDESTBLEND, rwBLENDZERO);
  set_render_state(rwRENDERSTATEZTESTENABLE, 1);
  set_render_state(rwRENDERSTATEZWRITEENABLE, 1);
  set_render_state(rwRENDERSTATEVERTEXALPHAENABLE, 1);
  RpClumpForAllAtomics(clump, render_unlit, nullptr);
  render_kit.camera_end_update(camera);
  RwConsoleCameraTextureFlush(RwCameraGetRaster(camera), FALSE);
  return camera;
}

s32 ShadowRasterBlur(RwRaster* raster, RwRaster* partner, RwCamera* camera, s32 passes) {
  const f32 w = f32(RwRasterGetWidth(raster));
  for (s32 i = 0; i < passes; ++i) {
    // The raster shifted by one texel into the partner...
    image_pass(camera, partner, [raster, w](f32 recip_far) {
      copy_states();
      set_texture_raster(raster);
      Im2DRenderQuad(255, 0, 0, w, w, RwIm2DGetFarScreenZ(), recip_far, 1.0f / w);
    });
    // ...and back, the last time at the shadow's strength.
    const u8 alpha = i == passes - 1 ? strength_alpha() : 255;
    image_pass(camera, raster, [partner, alpha, w](f32 recip_far) {
      set_texture_raster(partner);
      Im2DRenderQuad(alpha, 0, 0, w, w, RwIm2DGetFarScreenZ(), recip_far, 0.0f);
      restore_blend_states();
    });
  }
  return 1;
}

s32 Im2DRenderQuad(u8 alpha, f32 x1, f32 y1, f32 x2, f32 y2, f32 z, f32 recip_z, f32 uv_offset) {
  const RwRGBA black = {0, 0, 0, alpha};
  const f32 o = uv_offset;
  const RwIm2DVertex strip[4] = {{x1, y1, z, recip_z, black, o, o},
                                 {x1, y2, z, recip_z, black, o, 1.0f + o},
                                 {x2, y1, z, recip_z, black, 1.0f + o, o},
                                 {x2, y2, z, recip_z, black, 1.0f + o, 1.0f + o}};
  RwIm2DRenderPrimitive(rwPRIMTYPETRISTRIP, strip, 4);
  return 1;
}

// ---- Services -----------------------------------------------------------------------------------

void shadow_install() {
  render_services.UpdateShadow = [](rvobj* fighter, rvhdr* record, rvobj* caster) {
    UpdateShadow(fighter, reinterpret_cast<rvpdata_plyr*>(record), caster);
  };
  render_services.destroy_shadow_system = destroy_shadow_system;
}
