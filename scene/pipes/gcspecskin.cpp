// gcspecskin.cpp -- the specular skin pipeline of fighters and what they hold: the kit's skinning
// with the engine's lighting (at most four lights and the specular texture matrix) and render
// callback (per-material depth offsets, draw-last meshes in two passes, limb matrices of severed
// limbs, the highlight masked or made translucent by the alpha map).

#include "renderkit/rpskin.h"
#include "scene/art/art.h"
#include "scene/obj/rv_obj.h"
#include "scene/pipes/pipes_local.h"

// Draws skinned atomics in two callbacks that share the globals below. GCSpecSkinLighting picks
// and loads the lights; RVSpecSkinRenderCallback then sets transform, channels and depth base, and
// SpecSkinOrderMeshes calls draw_mesh for the visible meshes, which chooses culling, matrix and
// material set-up. The lighting must come first for the same atomic, because the render callback
// uses the context it fills and material_common reads the ambient light it chose. This state is
// global, so one atomic must finish before the next begins. The pipeline exists from the first
// RVSpecularOpen to the last RVSpecularClose.
RxPipeline* SpecSkinAtomicPipeline = nullptr;
// Engines open now: going from 0 to 1 creates the pipelines, going back to 0 destroys the specular
// one.
s32 RVSpecularInstances = 0;

// Set per atomic by begin_depth_offsets: camera depth of its origin, near plane, the factor that
// turns 1/depth into depth-buffer units, and that factor divided by z_dist.
f32 z_dist = 0, z_near = 0, z_scale = 0, base_z_buff = 0;
f32 oldZNear = 0, oldZFar = 1;
// Offset now applied to the depth range; 0 means that the viewport has its saved range.
f32 lastZOffset = 0;
// In the order GX uses: left, top, width, height, near, far.
f32 viewPort[6] = {};

namespace {

// Lights chosen for the atomic being drawn.
RpLight* pDirLight1 = nullptr;
RpLight* pDirLight2 = nullptr;
RpLight* pAmbLight = nullptr;
// Filled in the order of the world's light list, not by distance or strength.
RpLight* pPointLight1 = nullptr;
RpLight* pPointLight2 = nullptr;

// Lights far away, 2^20 units out along their direction.
constexpr f32 FAR_LIGHT = 1048576.0f;
// Matrices of a limb block: 15 limb matrices, then 15 more.
constexpr s32 LIMB_MATRICES = 2 * RVOBJ_MAX_LIMB_SLOTS;

// ---- Lighting ----------------------------------------------------------------------------------
bool lights_atomics(const RpLight* l) {
  return RpLightGetFlags(l) & (rpLIGHTLIGHTATOMICS | rpLIGHTLIGHTWORLD);
}

// The first directional light stays in pDirLight1 and later ones overwrite pDirLight2; of several
// ambient lights the last wins. Returning the light keeps the walk going.
RpLight* choose_global_light(RpLight* l, void*) {
  if (!lights_atomics(l)) return l;
  if (RpLightGetType(l) == rpLIGHTDIRECTIONAL)
    (pDirLight1 ? pDirLight2 : pDirLight1) = l;
  else if (RpLightGetType(l) == rpLIGHTAMBIENT)
    pAmbLight = l;
  return l;
}

// The first two point lights; the walk stops at the second.
RpLight* choose_point_light(RpLight* l, void*) {
  if (!lights_atomics(l) || RpLightGetType(l) != rpLIGHTPOINT) return l;
  if (!pPointLight1) {
    pPointLight1 = l;
    return l;
  }
  pPointLight2 = l;
  return nullptr;
}

RwV3d light_position(const RpLight* l) {
  RwFrame* f = RpLightGetFrame(l);
  return f ? RwFrameGetLTM(f)->pos : RwV3d{0, 0, 0};
}

// A point light's weight on a point: 1 at the light, falling to 0 at its radius and beyond.
f32 point_weight(const RpLight* l, const RwV3d& at) {
  const f32 r = RpLightGetRadius(l);
  // Written as a negated test so that a zero, negative or NaN radius gives no weight and never
  // reaches the division.
  if (!(r > 0.0f)) return 0.0f;
  RwV3d d;
  const RwV3d p = light_position(l);
  RwV3dSub(&d, &p, &at);
  // Linear falloff: with radius 100, a distance of 25 gives 0.75, and a distance of 150 gives
  // -0.5, which becomes 0.
  const f32 w = 1.0f - RwV3dLength(&d) / r;
  return w > 0.0f ? w : 0.0f;
}

GXColor light_colour(const RpLight* l, f32 scale) {
  const RwRGBAReal* c = RpLightGetColor(l);
  return {colour_byte(c->red * 255.0f * scale), colour_byte(c->green * 255.0f * scale),
          colour_byte(c->blue * 255.0f * scale), 0};
}

// Loads the context's next light: unattenuated, far away against the world-space direction it
// shines in (turned into the graphics processor's view space, as the camera sees it).
void load_far_light(RxGCMeshRenderContext* ctx, RwV3d shine, GXColor colour) {
  // GX has eight hardware lights; further ones are dropped without an error.
  if (ctx->numLights >= 8) return;
  const f32(*view)[4] = _rwDlCameraViewMatrix();
  // Only the rotation part of the view matrix is applied, because a direction must not take on the
  // camera's position.
  f32 v[3];
  for (int r = 0; r < 3; ++r)
    v[r] = view[r][0] * shine.x + view[r][1] * shine.y + view[r][2] * shine.z;
  GXLightObj light = {};
  // The minus signs put the light on the side it shines from: a view direction of (0, 0, -1)
  // places it at z = +1048576. At that distance its rays are practically parallel over a whole
  // model.
  GXInitLightPos(&light, -FAR_LIGHT * v[0], -FAR_LIGHT * v[1], -FAR_LIGHT * v[2]);
  GXInitLightColor(&light, colour);
  // Constant terms of 1 and zeros elsewhere turn off both angle and distance attenuation, so any
  // falloff must already be in the colour.
  GXInitLightAttn(&light, 1, 0, 0, 1, 0, 0);
  // GX light ids are single bits: the third light, with numLights at 2, gets 1 << 2 = 4. The same
  // bit goes into lightMask.
  const u32 id = 1u << ctx->numLights;
  GXLoadLightObjImm(&light, GXLightID(id));
  ctx->lightMask |= id;
  ctx->numLights += 1;
}

// A point light shines from its own side: along the atomic's origin minus its position.
void load_point_light(RxGCMeshRenderContext* ctx, const RpLight* l, const RwV3d& origin, f32 w) {
  RwV3d shine;
  const RwV3d p = light_position(l);
  RwV3dSub(&shine, &origin, &p);
  const f32 d = RwV3dLength(&shine);
  // A light exactly at the origin has no direction; the test avoids dividing by zero and leaves
  // the vector at zero.
  if (d > 0.0f) RwV3dScale(&shine, &shine, 1.0f / d);
  // The weight is taken once at the atomic's origin and scales the colour, so the whole atomic
  // gets the same falloff.
  load_far_light(ctx, shine, light_colour(l, w));
}

void load_directional_light(RxGCMeshRenderContext* ctx, const RpLight* l, f32 f) {
  RwFrame* frame = RpLightGetFrame(l);
  // Directional lights shine along their frame's at axis; one without a frame shines along world
  // +z.
  const RwV3d at = frame ? RwFrameGetLTM(frame)->at : RwV3d{0, 0, 1};
  load_far_light(ctx, at, light_colour(l, f));
}

// Prefers the world of the atomic's clump, then that of the current camera. Null is possible and
// leaves the atomic without lights.
RpWorld* atomic_world(const RpAtomic* atomic) {
  if (RpClump* c = RpAtomicGetClump(atomic); c && RpClumpGetWorld(c)) return RpClumpGetWorld(c);
  RwCamera* camera = RwCameraGetCurrentCamera();
  return camera ? RwCameraGetWorld(camera) : nullptr;
}

// ---- Depth offsets -----------------------------------------------------------------------------
void begin_depth_offsets(const RwMatrix* ltm) {
  const RwCamera* camera = RwCameraGetCurrentCamera();
  const f32(*view)[4] = _rwDlCameraViewMatrix();
  const RwV3d o = ltm ? ltm->pos : RwV3d{0, 0, 0};
  // The processor's view space looks down -z: the camera depth is minus its z.
  z_dist = -(view[2][0] * o.x + view[2][1] * o.y + view[2][2] * o.z + view[2][3]);
  z_near = RwCameraGetNearClipPlane(camera);
  const f32 far = RwCameraGetFarClipPlane(camera);
  // Perspective depth is a constant minus z_scale / distance, so differences of z_scale / distance
  // are differences in the depth buffer. Near 1 and far 101 give 101 / 100 = 1.01.
  z_scale = z_near * far / (far - z_near);
  // Must precede the division below: an origin at or behind the camera would otherwise give a zero
  // or negative divisor.
  if (z_dist < z_near) z_dist = z_near;
  base_z_buff = z_scale / z_dist;
  // Saves the viewport in force, so that offsets are added to its own depth range and the range
  // can be put back afterwards.
  GXGetViewportv(viewPort);
  oldZNear = viewPort[4];
  oldZFar = viewPort[5];
  lastZOffset = 0;
}

void set_depth_range(f32 near, f32 far) {
  GXSetViewport(viewPort[0], viewPort[1], viewPort[2], viewPort[3], near, far);
}

// A point nearer than the near plane counts as on it, so that no bias divides by zero.
void apply_depth_offset(f32 bias) {
  if (bias != 0.0f) {
    const f32 depth = z_dist + bias > z_near ? z_dist + bias : z_near;
    // A positive bias pulls the mesh towards the camera. With z_scale 1.01 and z_dist 10 the base
    // is 0.101; a bias of 10 gives 1.01 / 20 - 0.101 = -0.0505. The offset is added to the saved
    // range, so offsets of successive meshes do not add up.
    const f32 offset = z_scale / depth - base_z_buff;
    set_depth_range(oldZNear + offset, oldZFar + offset);
    // Remembered so that the next mesh without a bias, or the end of the atomic, knows that the
    // range must be restored.
    lastZOffset = offset;
  } else if (lastZOffset != 0.0f) {
    set_depth_range(oldZNear, oldZFar);
    lastZOffset = 0;
  }
}

// ---- Material set-ups --------------------------------------------------------------------------
// The first step of both set-ups: depth offset, texture coordinates, channel colours, the
// highlight's colour in register 2 and where depth is compared.
void material_common(const RpMaterial* m) {
  const SpecularMaterialData* d = RpMaterialGetSpecularData(m);
  // Called with 0 as well when there is no data, because that removes the offset left by the mesh
  // before.
  apply_depth_offset(d ? d->zbias : 0.0f);
  if (const RwMatrix* uv = uv_matrix(m)) {
    load_uv_matrix(uv, GX_TEXMTX1, true);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX1);
  } else {
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  }
  // Coordinate 1 looks up the reflection texture by the vertex normal, through the matrix that
  // GCSpecSkinLighting loads when there is a directional light.
  GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_NRM, SPECULAR_TEXMTX);
  GXSetNumTexGens(2);
  const f32 ka = m->surfaceProps.ambient;
  GXSetChanAmbColor(GX_COLOR0A0, pAmbLight ? light_colour(pAmbLight, ka) : GXColor{0, 0, 0, 255});
  const f32 kd = m->surfaceProps.diffuse;
  // Material colour bytes are scaled by the diffuse factor: red 200 with diffuse 0.5 gives 100.
  GXSetChanMatColor(GX_COLOR0A0, {colour_byte(m->color.red * kd), colour_byte(m->color.green * kd),
                                  colour_byte(m->color.blue * kd), 0});
  // Both material set-ups read this colour as GX_CC_C2, so it must be in place before the draw.
  GXSetTevColor(GX_TEVREG2, specular_highlight_colour(m));
  // With alpha in the texture, depth is compared after texturing, so that a pixel rejected by the
  // alpha compare does not write depth.
  if (m->texture && m->texture->raster)
    GXSetZCompLoc(_rwDlRasterHasAlpha(m->texture->raster) ? FALSE : TRUE);
}

u32 bind_base_texture(const RpMaterial* m) {
  // Null map when there is no texture or binding fails, so the stage does not name a map that was
  // not bound.
  return m->texture && _rwDlTextureSet(m->texture, GX_TEXMAP0) ? u32(GX_TEXMAP0) : GX_TEXMAP_NULL;
}

void blending_off() { GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR); }

// ---- Drawing -----------------------------------------------------------------------------------
// Set when the atomic's own matrix must be loaded again before a mesh not on a severed limb.
bool reload_world_matrix = true;

struct SpecSkinDraw {
  const RxGCMeshRenderContext* ctx;
  // May be null, without a sub-object or a limb block; limb_severed then answers false.
  const limbset* limbs;
  bool limb_matrices;  // a sub-object and a skin of more than one weight per vertex
};

// Treats the two arrays as one run: with 15 slots, n = 14 is limb[14] and n = 15 is skin[0]. The
// caller keeps n within 0 to LIMB_MATRICES - 1.
RVMATRIX* limb_matrix(limbset* l, s32 n) {
  return n < RVOBJ_MAX_LIMB_SLOTS ? &l->limb[n] : &l->skin[n - RVOBJ_MAX_LIMB_SLOTS];
}
const RVMATRIX* limb_matrix(const limbset* l, s32 n) {
  // The cast only reuses the lookup above; the result is const again, so the block is not written
  // through it.
  return limb_matrix(const_cast<limbset*>(l), n);
}

// Only limbs that have a matrix in the block can be severed.
bool limb_severed(const limbset* l, s32 limb) {
  // The range test comes before the shift, which keeps the shift count within the mask and the
  // later matrix lookup inside the block.
  return l && limb >= 0 && limb < LIMB_MATRICES && (l->severed_mask >> limb) & 1u;
}

void choose_transform(const SpecSkinDraw& st, const RpMaterial* m) {
  const RvmaterialData* r = RpMaterialGetRvmaterialData(m);
  // A material without data counts as id 0.
  const s32 limb = specskin_limb_of_material(r ? r->id : 0);
  if (limb_severed(st.limbs, limb)) {
    _rwDlTransformSetup(reinterpret_cast<const RwMatrix*>(limb_matrix(st.limbs, limb)));
    // The limb's matrix has replaced the world matrix, so the next mesh on an attached limb must
    // load that again. Runs of attached meshes load it once.
    reload_world_matrix = true;
  } else if (reload_world_matrix) {
    _rwDlTransformSetup(st.ctx->ltm);
    reload_world_matrix = false;
  }
}

void draw_mesh(s32 index, SpecSkinPass pass, void* data) {
  const auto& st = *static_cast<const SpecSkinDraw*>(data);
  const RpMesh* mesh = &st.ctx->meshHeader->meshes[index];
  const SpecularMaterialData* d = RpMaterialGetSpecularData(mesh->material);
  const bool both_faces = d && (d->flags & SPECULAR_DOUBLE_SIDED);
  // Culling front faces draws the far inside of a surface, culling back faces its near outside.
  // The double-sided flag matters only for meshes drawn at once, as the two passes already cover
  // both sides.
  GXSetCullMode(pass == SPECSKIN_INNER   ? GX_CULL_FRONT
                : pass == SPECSKIN_OUTER ? GX_CULL_BACK
                : both_faces             ? GX_CULL_NONE
                                         : GX_CULL_BACK);
  // Otherwise the world matrix loaded by RVSpecSkinRenderCallback stays in force for the whole
  // atomic.
  if (st.limb_matrices) choose_transform(st, mesh->material);
  // The pass decides what the alpha map means: a mask for the highlight when drawn at once,
  // transparency in the inner and outer passes.
  if (RpMaterialGetAlphaPassTexture(mesh->material))
    GCSpecSkinMaterial(mesh, pass == SPECSKIN_AT_ONCE ? 0 : 1);
  else
    GCSpecSkinMaterialNoSpecmap(mesh);
  _rxGCMeshDraw(st.ctx, index);
}

RpMaterial* fighter_material_setup(RpMaterial* m, void*) {
  specskin_material_setup(m, 0);
  return m;
}
RpAtomic* atomic_setup(RpAtomic* atomic, void*) { return specskin_atomic_setup(atomic); }

}  // namespace

// ---- Plug-in and pipelines ---------------------------------------------------------------------
RwBool specskin_plugin_attach() {
  return RwEngineRegisterPlugin(0, rwID_SPECSKINPLUGIN, RVSpecularOpen, RVSpecularClose) >= 0;
}

void* RVSpecularOpen(void* instance, s32, s32) {
  // Post-increment, so only the first open engine creates the pipelines; later ones just count.
  if (RVSpecularInstances++ == 0) SpecularCreatePipelines();
  return instance;
}

// The pipeline goes with the last engine: on this host the engine can be closed and started
// again (its memory with it).
void* RVSpecularClose(void* instance, s32, s32) {
  if (--RVSpecularInstances == 0) {
    _rpDlAtomicPipelineDestroy(SpecSkinAtomicPipeline);
    SpecSkinAtomicPipeline = nullptr;
  }
  return instance;
}

// Also puts the engine's render callbacks into the kit's default, skin and effects pipelines, each
// only if it exists. The result speaks for the specular skin pipeline alone.
RwBool SpecularCreatePipelines() {
  SpecSkinAtomicPipeline = _rpDlAtomicPipelineCreate(
      rwID_SPECSKINPLUGIN, 0, _rpSkinInstanceCallback, _rpSkinAtomicReinstanceCallBack,
      GCSpecSkinLighting, RVSpecSkinRenderCallback);
  if (RxPipeline* p = RpAtomicGetDefaultPipeline())
    RxPipelineSetRenderCallBack(p, RVDefaultRenderCallback);
  if (RxPipeline* p = RpSkinGetConsolePipeline(1))
    RxPipelineSetRenderCallBack(p, RVSkinRenderCallback);
  if (RxPipeline* p = RpMatFXGetConsolePipeline())
    RxPipelineSetRenderCallBack(p, _rpGCMatFXRenderCallback);
  return SpecSkinAtomicPipeline != nullptr;
}

// ---- Set-up of atomics -------------------------------------------------------------------------
RpClump* specskin_initialize_clump(RpClump* clump) {
  RpClumpForAllAtomics(clump, atomic_setup, nullptr);
  return clump;
}

RpAtomic* specskin_atomic_setup(RpAtomic* atomic) {
  RpMatFXAtomicEnableEffects(atomic);
  // Set after enabling effects, so that this pipeline is the one the atomic ends up with.
  RpAtomicSetPipeline(atomic, SpecSkinAtomicPipeline);
  if (RpGeometry* g = RpAtomicGetGeometry(atomic))
    RpGeometryForAllMaterials(g, fighter_material_setup, nullptr);
  const RvsobjData* data = RpAtomicGetRvsobjData(atomic);
  rvsobj* sobj = data ? data->sobj.get() : nullptr;
  // An existing block is kept, so setting up the same atomic again neither leaks it nor forgets
  // severed limbs.
  if (sobj && !sobj->limbs) {
    auto* limbs = static_cast<limbset*>(RwMalloc(sizeof(limbset)));
    if (limbs) {
      *limbs = {};
      // Zeroing clears the severed mask, but a zero matrix would collapse a mesh to a point;
      // identity is the neutral start for all the matrices. If the allocation failed, null is
      // stored and limbs count as attached.
      for (s32 i = 0; i < LIMB_MATRICES; ++i)
        RwMatrixSetIdentity(reinterpret_cast<RwMatrix*>(limb_matrix(limbs, i)));
    }
    sobj->limbs = limbs;
  }
  return atomic;
}

void SetupShadowPlayerPipeline(void*) {}

// ---- Callbacks ---------------------------------------------------------------------------------
void GCSpecSkinLighting(RpAtomic* atomic, RxGCMeshRenderContext* ctx) {
  ctx->lightMask = 0;
  ctx->numLights = 0;
  ctx->ambient = {0, 0, 0, 1};
  // Cleared for each atomic, or lights of a previous atomic or world would stay chosen.
  pDirLight1 = pDirLight2 = pAmbLight = pPointLight1 = pPointLight2 = nullptr;
  if (RpWorld* world = atomic_world(atomic)) {
    // Two walks are needed: choose_point_light ends its walk at the second point light, which in a
    // shared walk could skip directional or ambient lights further on.
    RpWorldForAllLights(world, choose_global_light, nullptr);
    RpWorldForAllLights(world, choose_point_light, nullptr);
  }
  ctx->ambientPresent = pAmbLight ? 1 : 0;
  if (pAmbLight) ctx->ambient = *RpLightGetColor(pAmbLight);

  const RwV3d origin = ctx->ltm ? ctx->ltm->pos : RwV3d{0, 0, 0};
  f32 directional = 1.0f;
  if (pPointLight1) {
    const f32 w1 = point_weight(pPointLight1, origin);
    f32 strongest = w1;
    if (pPointLight2) {
      const f32 w2 = point_weight(pPointLight2, origin);
      load_point_light(ctx, pPointLight2, origin, w2);
      if (w2 > strongest) strongest = w2;
    }
    load_point_light(ctx, pPointLight1, origin, w1);
    // Strong point lights dim the directional ones, but never below half: a weight of 0.3 leaves
    // 0.7, while 0.8 would leave 0.2 and is held at 0.5.
    directional = 1.0f - strongest > 0.5f ? 1.0f - strongest : 0.5f;
  }
  if (pDirLight1) {
    load_directional_light(ctx, pDirLight1, directional);
    // The highlight follows the first directional light, so its texture matrix is loaded only when
    // there is one.
    load_specular_texture_matrix(RpAtomicGetGeometry(atomic), ctx->ltm);
  }
  if (pDirLight2) load_directional_light(ctx, pDirLight2, directional);
}

// The kit skins on the processor into the model's space, so the atomic's world matrix is the one
// transform whatever the skin's weights per vertex.
RpAtomic* RVSpecSkinRenderCallback(RpAtomic* atomic, RxGCMeshRenderContext* ctx) {
  RwRenderStateSet(rwRENDERSTATECULLMODE, rwRenderStateValue(rwCULLMODECULLNONE));
  // The material set-ups send GX blend modes directly, behind the kit's render state, so the
  // factors are read here and set again after drawing.
  u32 src = rwBLENDSRCALPHA, dst = rwBLENDINVSRCALPHA;
  RwRenderStateGet(rwRENDERSTATESRCBLEND, &src);
  RwRenderStateGet(rwRENDERSTATEDESTBLEND, &dst);
  _rwDlTransformSetup(ctx->ltm);
  _rxGCChannelLightingSetup(ctx);
  // Must come before any mesh is drawn, since material_common applies offsets against the base
  // measured here.
  begin_depth_offsets(ctx->ltm);
  SpecSkinProcessMaterialList(atomic, ctx);
  // Without this, a bias on the last mesh drawn would shift the depth of whatever is drawn next.
  if (lastZOffset != 0.0f) set_depth_range(oldZNear, oldZFar);
  // Setting the blend factors sends the kit's blending again.
  RwRenderStateSet(rwRENDERSTATESRCBLEND, rwRenderStateValue(s32(src)));
  RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwRenderStateValue(s32(dst)));
  return atomic;
}

// Visits plain meshes first, then limb-bound ones, both at once and in mesh order, then the
// draw-last meshes in two passes. Keys 3, 1, 2 on meshes 0, 1, 2 sort to 1, 2, 0: the inner pass
// visits 0, 2, 1 and the outer pass 1, 2, 0. Nested translucent shells thus blend from far to
// near, the highest key being the outermost.
void SpecSkinOrderMeshes(const RpMeshHeader* header, SpecSkinMeshVisit visit, void* data) {
  struct DrawLast {
    s32 mesh;
    u32 key;
  } last[SPECSKIN_LIST_SIZE];
  s32 limb_bound[SPECSKIN_LIST_SIZE];
  s32 num_last = 0, num_limb_bound = 0;
  auto no_inner_pass = [&](s32 i) {
    const SpecularMaterialData* d = RpMaterialGetSpecularData(header->meshes[i].material);
    return d && (d->flags & SPECULAR_NO_INNER_PASS);
  };
  auto both_passes = [&](s32 i) {
    if (!no_inner_pass(i)) visit(i, SPECSKIN_INNER, data);
    visit(i, SPECSKIN_OUTER, data);
  };

  for (s32 i = 0; i < header->numMeshes; ++i) {
    const RpMaterial* m = header->meshes[i].material;
    // Hidden meshes are dropped here, so the visitor needs no test of its own.
    if (material_hidden(RpMaterialGetSpecularData(m))) continue;
    const RvmaterialData* r = RpMaterialGetRvmaterialData(m);
    const u32 id = r ? r->id : 0;
    if (id & RVMATERIAL_DRAW_LAST) {
      // With the list full, the mesh is drawn right away in both passes: it loses its place in the
      // order but does not disappear or overrun the array.
      if (num_last == SPECSKIN_LIST_SIZE) {
        both_passes(i);
        continue;
      }
      const u32 key = (id & RVMATERIAL_DRAW_LAST_KEY) >> 16;
      // Insertion sort by ascending key; the <= places a mesh after those with an equal key, which
      // keeps these in mesh order.
      s32 at = 0;
      while (at < num_last && last[at].key <= key) ++at;
      // Moves entries up from the end, so that none is overwritten before it has been copied.
      for (s32 j = num_last; j > at; --j) last[j] = last[j - 1];
      last[at] = {i, key};
      ++num_last;
    } else if ((id & RVMATERIAL_ID_MASK) && num_limb_bound < SPECSKIN_LIST_SIZE) {
      // Once this list is full, further limb-bound meshes are drawn at once by the branch below.
      limb_bound[num_limb_bound++] = i;
    } else {
      visit(i, SPECSKIN_AT_ONCE, data);
    }
  }
  for (s32 j = 0; j < num_limb_bound; ++j) visit(limb_bound[j], SPECSKIN_AT_ONCE, data);
  // Runs backwards, from the highest key to the lowest; all inner sides must be done before the
  // first outer side.
  for (s32 j = num_last - 1; j >= 0; --j)
    if (!no_inner_pass(last[j].mesh)) visit(last[j].mesh, SPECSKIN_INNER, data);
  for (s32 j = 0; j < num_last; ++j) visit(last[j].mesh, SPECSKIN_OUTER, data);
}

void SpecSkinProcessMaterialList(RpAtomic* atomic, RxGCMeshRenderContext* ctx) {
  // The transform left by earlier drawing is not relied on: the first mesh on an attached limb
  // loads the atomic's matrix.
  reload_world_matrix = true;
  const RvsobjData* data = RpAtomicGetRvsobjData(atomic);
  const rvsobj* sobj = data ? data->sobj.get() : nullptr;
  const RpSkin* skin = RpSkinGeometryGetSkin(RpAtomicGetGeometry(atomic));
  SpecSkinDraw st = {ctx, sobj ? sobj->limbs.get() : nullptr,
                     sobj && skin && skin->maxNumWeights >= 2};
  SpecSkinOrderMeshes(ctx->meshHeader, draw_mesh, &st);
  // GCSpecSkinMaterial leaves stage 1 reading its texture through the alpha map's swap table;
  // later draws need the plain one.
  GXSetTevSwapMode(GX_TEVSTAGE1, GX_TEV_SWAP0, GX_TEV_SWAP0);
  RwRenderStateSet(rwRENDERSTATECULLMODE, rwRenderStateValue(rwCULLMODECULLBACK));
}

void GCSpecSkinMaterialNoSpecmap(const RpMesh* mesh) {
  const RpMaterial* m = mesh->material;
  material_common(m);
  blending_off();
  // A TEV stage gives d + (1 - c) * a + c * b, so with a and d zero this is texture times lit
  // vertex colour.
  tev_stage(0, {.coord = GX_TEXCOORD0,
                .map = bind_base_texture(m),
                .chan = GX_COLOR0A0,
                .colour = {GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO},
                .alpha = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST}});
  // Adds reflection texture times highlight colour to the previous stage's colour and passes the
  // alpha through.
  tev_stage(1, {.coord = GX_TEXCOORD1,
                .map = bind_reflection_texture(m, GX_TEXMAP1),
                .chan = GX_COLOR_NULL,
                .colour = {GX_CC_ZERO, GX_CC_C2, GX_CC_TEXC, GX_CC_CPREV},
                .alpha = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV}});
  GXSetNumTevStages(2);
}

void GCSpecSkinMaterial(const RpMesh* mesh, s32 second_pass) {
  const RpMaterial* m = mesh->material;
  material_common(m);
  RwTexture* alpha_map = RpMaterialGetAlphaPassTexture(m);
  // draw_mesh calls this only for materials with an alpha map; without one there is nothing for
  // map 1.
  if (!alpha_map) return;
  const u32 base = bind_base_texture(m);
  _rwDlTextureSet(alpha_map, GX_TEXMAP1);
  const u32 reflection = bind_reflection_texture(m, GX_TEXMAP2);
  // Needed before the draw, because the stages below read the map's green channel as alpha through
  // this table.
  set_alpha_map_swap_table();
  if (!second_pass) {
    // The alpha map masks the highlight of an opaque surface.
    blending_off();
    // The lit base goes to register 0, out of the way of the next stage, and is added back in
    // stage 2.
    tev_stage(0, {.coord = GX_TEXCOORD0,
                  .map = base,
                  .chan = GX_COLOR0A0,
                  .colour = {GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO},
                  .alpha = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO},
                  .out = GX_TEVREG0});
    // Register 1 gets the highlight colour times the map's value: 0 in the map removes the
    // highlight, 255 keeps all of it.
    tev_stage(1, {.coord = GX_TEXCOORD0,
                  .map = GX_TEXMAP1,
                  .chan = GX_COLOR0A0,
                  .colour = {GX_CC_ZERO, GX_CC_C2, GX_CC_TEXA, GX_CC_ZERO},
                  .alpha = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA},
                  .out = GX_TEVREG1,
                  .tex_swap = ALPHA_MAP_SWAP});
    // Base plus masked highlight times reflection; the map's value does not reach the final alpha.
    tev_stage(2, {.coord = GX_TEXCOORD1,
                  .map = reflection,
                  .chan = GX_COLOR_NULL,
                  .colour = {GX_CC_ZERO, GX_CC_C1, GX_CC_TEXC, GX_CC_C0},
                  .alpha = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST}});
  } else {
    // The alpha map is the surface's transparency; the highlight is not masked.
    GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    tev_stage(0, {.coord = GX_TEXCOORD0,
                  .map = base,
                  .chan = GX_COLOR0A0,
                  .colour = {GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO},
                  .alpha = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO}});
    // Passes the colour on and takes the map's value as alpha, which the blend mode above uses as
    // the source factor.
    tev_stage(1, {.coord = GX_TEXCOORD0,
                  .map = GX_TEXMAP1,
                  .chan = GX_COLOR0A0,
                  .colour = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV},
                  .alpha = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA},
                  .out = GX_TEVPREV,
                  .tex_swap = ALPHA_MAP_SWAP});
    // Register 2 is used directly here, so the map does not dim the highlight colour before
    // blending; the alpha passes through.
    tev_stage(2, {.coord = GX_TEXCOORD1,
                  .map = reflection,
                  .chan = GX_COLOR_NULL,
                  .colour = {GX_CC_ZERO, GX_CC_C2, GX_CC_TEXC, GX_CC_CPREV},
                  .alpha = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_APREV}});
  }
  GXSetNumTevStages(3);
}
