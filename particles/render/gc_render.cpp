// gc_render.cpp -- the particle renderer's graphics back end: render states around an effect,
// the point light, the quads' edge vectors and the quads themselves, sent straight to the
// graphics processor in one batch per effect.

#include <cmath>

#include "particles/render/pfx_render.h"
#include "particles/twod/pfx2d.h"
#include "platform/sdl/gx.h"
#include "renderkit/rwdraw.h"

namespace {

constexpr GXColor opaque_white = {255, 255, 255, 255};
constexpr pfx_color rgba_white = {255, 255, 255, 255};

// The renderer's states found by pfx_set_renderstate, put back by pfx_reset_renderstate.
u32 cullmode = rwCULLMODECULLBACK;
u32 srcBlend = rwBLENDSRCALPHA;
u32 dstBlend = rwBLENDINVSRCALPHA;

void set_state(RwRenderState state, s32 value) {
  RwRenderStateSet(state, rwRenderStateValue(value));
}

RVVECTOR scaled(const RVVECTOR& v, f32 s) { return {v.x * s, v.y * s, v.z * s}; }
RVVECTOR minus(const RVVECTOR& a, const RVVECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
RVVECTOR plus(const RVVECTOR& a, const RVVECTOR& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
f32 dot(const RVVECTOR& a, const RVVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Vertex format 0: position (three floats), colour 0 (RGBA bytes), texture coordinate 0 (two
// floats), all sent directly.
void set_vertex_format() {
  // Clearing first matters: an attribute left enabled by earlier drawing would change the bytes
  // expected per vertex, and emit sends exactly these three in this order.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
}

// Lit effects: light 0 at the effect's light position in view space, with the effect's colour
// and distance attenuation; channel 0 lit by it over the vertex colour.
void setup_lights(const pfx_effect* effect) {
  // Returning early leaves the channel as disable_vertex_lights set it, passing the vertex colour
  // through; particle_render therefore calls that first.
  if (!(effect->render_options & PFX_RO_LIT)) return;
  const RVMATRIX& slot = effect->frame_slots[effect->slot].transform;
  RVVECTOR world;
  p3_x_mat(&world, &effect->light_position, &slot);
  const f32(*view)[4] = _rwDlCameraViewMatrix();
  // The graphics processor expects light positions in view space. The view matrix has three rows
  // of four, with the translation in the last column.
  f32 p[3];
  for (int r = 0; r < 3; r++)
    p[r] = view[r][0] * world.x + view[r][1] * world.y + view[r][2] * world.z + view[r][3];
  GXLightObj light;
  GXInitLightPos(&light, p[0], p[1], p[2]);
  const pfx_color c = effect->light_color;
  GXInitLightColor(&light, GXColor{c.r, c.g, c.b, c.a});
  const RVVECTOR& k = effect->light_attenuation;
  // Angle terms 1, 0, 0 make the light equally strong in all directions, leaving only distance: 1
  // / (k.x + k.y * d + k.z * d * d). With k = (1, 0, 0.01) and d = 10 that is one half.
  GXInitLightAttn(&light, 1, 0, 0, k.x, k.y, k.z);
  GXLoadLightObjImm(&light, GX_LIGHT0);
  GXSetNumChans(1);
  // The vertex colour enters as the ambient term and the material is white, so the result is
  // vertex colour plus attenuated light, clamped. Diffuse shading is off because the vertices
  // carry no normals.
  GXSetChanCtrl(GX_COLOR0A0, TRUE, GX_SRC_VTX, GX_SRC_REG, GX_LIGHT0, GX_DF_NONE, GX_AF_SPOT);
  GXSetChanMatColor(GX_COLOR0A0, opaque_white);
}

// Where one particle's texture frame lies.
struct frame_source {
  const pfx_texture_anim* anim;  // null: the whole texture
  const u8* uv;                  // per-particle coordinates, or null
  s32 uv_stride;
  const u8* age;  // per-particle age for frames chosen by age, or null
  s32 age_stride;
};

pfx_uv frame_corner(const frame_source& src, s32 i) {
  // Corner 0, 0 pairs with the frame size of 1 by 1 that the caller keeps when there is no
  // animation, which covers the whole texture.
  if (!src.anim) return {0, 0};
  // Per-particle coordinates win over age. With neither present, the frame for age 0 is used.
  if (src.uv) return *reinterpret_cast<const pfx_uv*>(src.uv + src.uv_stride * i);
  const f32 age = src.age ? *reinterpret_cast<const f32*>(src.age + src.age_stride * i) : 0.0f;
  return src.anim->frames.get()[pfx_texture_getframe(src.anim, age)];
}

// The order of the three calls must match the vertex format, because the processor reads them as
// one stream of bytes.
inline void emit(const RVVECTOR& p, u32 rgba, f32 u, f32 v) {
  GXPosition3f32(p.x, p.y, p.z);
  GXColor1u32(rgba);
  GXTexCoord2f32(u, v);
}

// Red goes in the top byte: {255, 128, 0, 255} becomes 0xFF8000FF.
inline u32 pack(pfx_color c) { return u32(c.r) << 24 | u32(c.g) << 16 | u32(c.b) << 8 | c.a; }

// The quads of the current frame slot's live particles.
void gc_generic_render(pfx_effect* effect) {
  const pfx_frame_slot& slot = effect->frame_slots[effect->slot];
  const s32 n = slot.live;
  if (n <= 0) return;
  const u32 mask = effect->render_mask;
  const bool screen = effect->render_options & PFX_RO_SCREEN_SPACE;
  const bool fixed = effect->render_options & PFX_RO_FIXED_AXES;

  RVVECTOR up, across;
  pfx_get_billboard_vector(effect, &up, &across);
  if (!screen && !fixed) across = scaled(across, -1);
  // Outside screen space, d runs from the quad's first corner to its centre and the edges are then
  // doubled to full length. Half edges (0.5, 0, 0) and (0, 0.5, 0) put the first corner at (-0.5,
  // 0.5) from the particle, and the others follow down, across and up again.
  const RVVECTOR d = minus(across, up);
  if (!screen) {
    across = scaled(across, 2);
    up = scaled(up, 2);
  }

  const s32 stride = slot.render_stride;
  const u8* position = static_cast<const u8*>(pfx_get_field(effect, -2, PFX_POSITION));
  // This return has to come before GXBegin, which announces a vertex count that must then be sent.
  if (!position) return;
  const u8* size =
      (mask & PFX_RF_SIZE) ? static_cast<const u8*>(pfx_get_field(effect, -2, PFX_SIZE)) : nullptr;
  const u8* rotation = (mask & PFX_RF_ROTATION)
                           ? static_cast<const u8*>(pfx_get_field(effect, -2, PFX_ROTATION))
                           : nullptr;
  const u8* colour = (mask & PFX_RF_COLOR)
                         ? static_cast<const u8*>(pfx_get_field(effect, -2, PFX_COLOR))
                         : nullptr;
  // Used for all particles when the render mask has no colour field; a per-particle colour takes
  // precedence.
  const pfx_color constant =
      (effect->render_options & PFX_RO_GLOBAL_COLOR) ? effect->global_color : rgba_white;

  const pfx_texture_anim& anim = effect->texanim;
  frame_source frames = {};
  f32 fw = 1, fh = 1;
  if (anim.frames && anim.frame_count > 0) {
    frames.anim = &anim;
    fw = anim.frame_width;
    fh = anim.frame_height;
    if (mask & PFX_RF_TEXCOORD) {
      frames.uv = static_cast<const u8*>(pfx_get_field(effect, -2, PFX_TEXCOORD));
      frames.uv_stride = stride;
    } else {
      // Age is not read with the render stream's stride: it gets the size of its own structure. If
      // the field is missing, the stride stays 0 and each particle shows the frame for age 0.
      frames.age = static_cast<const u8*>(pfx_get_field(effect, -2, PFX_AGE));
      if (frames.age) frames.age_stride = pfx_get_struct_size(effect, PFX_AGE);
    }
  }

  // Textures are bound before GXBegin, since state may not change between GXBegin and GXEnd.
  if ((effect->render_options2 & PFX_RO2_ALPHA_MAP) && effect->alpha_texture)
    _rwDlTextureSet(effect->alpha_texture, GX_TEXMAP1);
  _rwDlTextureSet(effect->texture, GX_TEXMAP0);

  // The vertex count is 16 bits wide, which limits a batch to 16383 quads (65532 vertices). The
  // loop must send four vertices for each of the n particles, with no early exit.
  GXBegin(GX_QUADS, GX_VTXFMT0, u16(n * 4));
  for (s32 i = 0; i < n; i++) {
    RVVECTOR a = across, u = up, dd = d;
    if (rotation) {
      // The angle is in radians and is negated, so a quarter turn gives c = 0 and s = -1: across
      // becomes the old up, and up becomes the old across reversed. The new across waits in a2
      // because up still needs the old one.
      const f32 t = -*reinterpret_cast<const f32*>(rotation + stride * i);
      const f32 c = std::cos(t), s = std::sin(t);
      const RVVECTOR a2 = minus(scaled(a, c), scaled(u, s));
      u = plus(scaled(a, s), scaled(u, c));
      a = a2;
      // The edges are full length here, so half their difference is again the offset from corner
      // to centre.
      dd = scaled(minus(a, u), 0.5f);
    }
    // Edges and offset scale together, which keeps the quad centred on the particle.
    if (size) {
      const f32 s = *reinterpret_cast<const f32*>(size + stride * i);
      a = scaled(a, s);
      u = scaled(u, s);
      dd = scaled(dd, s);
    }
    RVVECTOR p = minus(*reinterpret_cast<const RVVECTOR*>(position + stride * i), dd);
    if (screen) {
      // Converts from y up to the 2D projection's y down, with the particle at the quad's lower
      // left. Unrotated, with size 10, position (100, 50) and height 480, p starts as (90, 40) and
      // becomes (100, 420); the quad then covers x 100 to 110 and y 420 to 430.
      p.y = f32(screen_height) - p.y + 2 * u.y;
      p.x += a.x;
      p.z = 0;
    }
    const u32 rgba =
        pack(colour ? *reinterpret_cast<const pfx_color*>(colour + stride * i) : constant);
    const pfx_uv c = frame_corner(frames, i);
    const RVVECTOR p1 = minus(p, u);
    emit(p, rgba, c.u, c.v);
    emit(p1, rgba, c.u, c.v + fh);
    emit(plus(p1, a), rgba, c.u + fw, c.v + fh);
    emit(plus(p, a), rgba, c.u + fw, c.v);
  }
  GXEnd();
}

}  // namespace

// A single bit outside supported_render_flags refuses the whole mask, as does a missing position.
s32 pfx_native_is_supported_type(u32 render_mask) {
  return (render_mask & PFX_RF_POSITION) && !(render_mask & ~supported_render_flags) ? 1 : 0;
}

void pfx_set_renderstate(pfx_effect* effect) {
  if ((effect->render_options & PFX_RO_LIT) && (effect->render_options & PFX_RO_LIGHT_FOLLOWS))
    effect->light_position = effect->transform.pos;
  // The saved values are one set of file-level variables, so set and reset must pair up around one
  // effect. A nested set would overwrite the outer values with the particle states.
  RwRenderStateGet(rwRENDERSTATECULLMODE, &cullmode);
  RwRenderStateGet(rwRENDERSTATESRCBLEND, &srcBlend);
  RwRenderStateGet(rwRENDERSTATEDESTBLEND, &dstBlend);
  set_state(rwRENDERSTATECULLMODE, rwCULLMODECULLNONE);
  set_state(rwRENDERSTATESRCBLEND, rwBLENDSRCALPHA);
  // For a source of 200 at alpha 128 over a destination of 100, mode 1 gives about 200 and the
  // ordinary blend about 150.
  set_state(rwRENDERSTATEDESTBLEND, effect->blend_mode == 1 ? rwBLENDONE : rwBLENDINVSRCALPHA);
}

void pfx_reset_renderstate(pfx_effect*) {
  set_state(rwRENDERSTATESRCBLEND, s32(srcBlend));
  set_state(rwRENDERSTATEDESTBLEND, s32(dstBlend));
  set_state(rwRENDERSTATECULLMODE, s32(cullmode));
}

void pfxaux_set_render_state(s32 state, s32 value) { set_state(RwRenderState(state), value); }

// With neither a global size nor a size field, h stays 0 and the quad collapses to a point, except
// in screen space, which uses the full global size. The camera-axes case ignores the width and
// height factors.
void pfx_get_billboard_vector(const pfx_effect* effect, RVVECTOR* up, RVVECTOR* across) {
  f32 h = 0;
  if (effect->render_options & PFX_RO_GLOBAL_SIZE)
    h = 0.5f * effect->global_size;
  else if (effect->render_mask & PFX_RF_SIZE)
    h = 0.5f;  // the particle's own size multiplies the quad
  // A global size of 8 with a width factor of 0.5 gives h = 4 and a half width of 2.
  const f32 hw = h * effect->width_factor, hh = h * effect->height_factor;

  if (effect->render_options & PFX_RO_SCREEN_SPACE) {
    *across = {effect->global_size, 0, 0};
    *up = {0, -effect->global_size, 0};
  } else if (effect->render_options & PFX_RO_FIXED_AXES) {
    *across = scaled(effect->fixed_axis1, hw);
    *up = scaled(effect->fixed_axis2, hh);
  } else if (effect->render_options2 & PFX_RO2_CAMERA_AXES) {
    *across = scaled(pfxsystem_globals.camera.right, -h);
    *up = scaled(pfxsystem_globals.camera.up, h);
  } else {
    // The effect's right and up rows in the axes of the transform the quads are drawn under.
    const RVMATRIX& slot = effect->frame_slots[effect->slot].transform;
    // Dotting with the slot's rows undoes its rotation, provided they are unit length and
    // perpendicular. Drawing under the slot transform then turns the vectors back to the effect's
    // own axes.
    const auto in_slot = [&slot](const RVVECTOR& v, f32 k) {
      return RVVECTOR{dot(v, slot.right) * k, dot(v, slot.up) * k, dot(v, slot.at) * k};
    };
    *across = in_slot(effect->transform.right, hw);
    *up = in_slot(effect->transform.up, hh);
  }
}

void particle_render(pfx_effect* effect) {
  const bool screen = effect->render_options & PFX_RO_SCREEN_SPACE;
  _rwDlTransformSetup(
      reinterpret_cast<const RwMatrix*>(&effect->frame_slots[effect->slot].transform));
  set_vertex_format();
  set_state(rwRENDERSTATEVERTEXALPHAENABLE, 1);
  set_state(rwRENDERSTATEZWRITEENABLE, 0);
  // Effects asked to ignore depth (fx_disable_ztest) draw over everything.
  set_state(rwRENDERSTATEZTESTENABLE, (effect->render_options & PFX_RO_NO_ZTEST) ? 0 : 1);
  set_state(rwRENDERSTATECULLMODE, rwCULLMODECULLNONE);

  GXSetNumChans(1);
  // Resets the lighting channel before setup_lights, which switches it on again for lit effects
  // only.
  disable_vertex_lights();
  if (effect->render_options2 & PFX_RO2_ALPHA_MAP)
    apply_texture_with_alphamap();
  else
    apply_single_texture();
  if (!effect->texture) {
    // Untextured effects draw their vertex colours.
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    // Must follow the texture setup above, which programs stage 0 to multiply by a texture.
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
  }
  setup_lights(effect);
  if (screen) {
    save_projection_matrix();
    set_2d_projection();
    set_2d_position(0, 0);
  }

  gc_generic_render(effect);

  if (screen) restore_projection_matrix();
  reset_tev_stages();
  // Depth writing and testing are forced on, not restored. A caller that had them off must turn
  // them off again.
  set_state(rwRENDERSTATEZWRITEENABLE, 1);
  set_state(rwRENDERSTATEZTESTENABLE, 1);
  GXSetNumTevStages(1);
}
