// rw_gcstate.cpp -- the kit's render states on the graphics processor, and rasters bound as
// console textures (format chosen from the raster's format bits and depth).

#include "renderkit/rw_local.h"
#include "renderkit/rwdraw_local.h"

namespace rwgc {
namespace {
// Keeps the render states in one structure and turns them into graphics processor settings.
// RwRenderStateSet checks and stores a value; depth, culling, fog and blending go to the processor
// at once through apply_pixel_states and apply_blend, while the raster, its filter and its address
// modes wait until a draw binds the raster. Binding runs from raster_format, which picks the
// console format, through raster_texobj, which checks sizes and fills the texture object, to
// bind_raster, which loads it into a texture map. 32-bit images reach a raster through
// put_rgba8_tiles, which rearranges rows into the console's tiles.
RenderStates g_states;

// src tells which side the factor is for. A factor naming its own side's colour cannot be
// expressed, so it becomes one and its inverse zero: rwBLENDSRCCOLOR as a source factor gives
// GX_BL_ONE. The saturated source alpha is treated as plain source alpha.
GXBlendFactor gx_blend(s32 f, bool src) {
  switch (f) {
    case rwBLENDZERO: return GX_BL_ZERO;
    case rwBLENDONE: return GX_BL_ONE;
    // The console names the other side's colour with the same factor: destination colour as a
    // source factor, source colour as a destination factor.
    case rwBLENDSRCCOLOR: return src ? GX_BL_ONE : GX_BL_SRCCLR;
    case rwBLENDINVSRCCOLOR: return src ? GX_BL_ZERO : GX_BL_INVSRCCLR;
    case rwBLENDDESTCOLOR: return src ? GX_BL_DSTCLR : GX_BL_ONE;
    case rwBLENDINVDESTCOLOR: return src ? GX_BL_INVDSTCLR : GX_BL_ZERO;
    case rwBLENDSRCALPHA:
    case rwBLENDSRCALPHASAT: return GX_BL_SRCALPHA;
    case rwBLENDINVSRCALPHA: return GX_BL_INVSRCALPHA;
    case rwBLENDDESTALPHA: return GX_BL_DSTALPHA;
    default: return GX_BL_INVDSTALPHA;
  }
}

// There is no border mode to map to, so border addressing clamps; values not listed repeat.
GXTexWrapMode gx_wrap(s32 a) {
  switch (a) {
    case rwTEXTUREADDRESSMIRROR: return GX_MIRROR;
    case rwTEXTUREADDRESSCLAMP:
    case rwTEXTUREADDRESSBORDER: return GX_CLAMP;
    default: return GX_REPEAT;
  }
}

// State values travel inside a pointer, and as_int keeps only the low 32 bits. With 64-bit
// pointers 0x100000001 would pass for 1, which this test catches.
bool fits_u32(void* value) { return reinterpret_cast<uintptr_t>(value) <= 0xFFFFFFFFu; }
s32 as_int(void* value) { return static_cast<s32>(reinterpret_cast<intptr_t>(value)); }

bool bad_value(RwRenderState state, void* value) {
  _rwErrorSetf(rwE_BADARG, "RwRenderStateSet: value %lld is out of range for state %d",
               static_cast<long long>(reinterpret_cast<intptr_t>(value)), s32(state));
  return false;
}
}  // namespace

RenderStates& states() { return g_states; }

// Only the stored values change; the processor keeps its old settings until the next
// apply_pixel_states or apply_blend.
void reset_states() { g_states = RenderStates{}; }

void apply_pixel_states() {
  const RenderStates& s = g_states;
  GXSetZMode(s.zTest ? TRUE : FALSE, GX_LEQUAL, s.zWrite ? TRUE : FALSE);
  GXSetCullMode(s.cullMode == rwCULLMODECULLNONE    ? GX_CULL_NONE
                : s.cullMode == rwCULLMODECULLFRONT ? GX_CULL_FRONT
                                                    : GX_CULL_BACK);
  // Fog needs the camera's distances, so outside an update it is switched off even when enabled.
  // RwCameraBeginUpdate calls this function again once the camera is set.
  const RwCamera* cam = current().camera;
  if (s.fogEnable && cam) {
    const bool parallel = cam->projectionType == rwPARALLEL;
    GXFogType type = s.fogType == rwFOGTYPEEXPONENTIAL    ? GX_FOG_PERSP_EXP
                     : s.fogType == rwFOGTYPEEXPONENTIAL2 ? GX_FOG_PERSP_EXP2
                                                          : GX_FOG_PERSP_LIN;
    // Each orthographic fog type lies 8 above its perspective twin: linear is 2 and 10.
    if (parallel) type = GXFogType(type + 8);
    // The fog colour is packed with alpha on top: 0xFF102030 gives red 0x10, green 0x20, blue 0x30
    // and alpha 0xFF.
    const GXColor c = {u8(s.fogColor >> 16), u8(s.fogColor >> 8), u8(s.fogColor),
                       u8(s.fogColor >> 24)};
    f32 start = cam->fogPlane, end = cam->farPlane;
    // With start 100 and far plane 500, a density of 0.5 moves the end to 100 + 400 / 0.5 = 900,
    // and a density of 2 to 300. Zero or a negative density leaves the end at the far plane, which
    // also avoids a division by zero.
    if (type != GX_FOG_PERSP_LIN && type != GX_FOG_ORTHO_LIN && s.fogDensity > 0) {
      // The exponential curves reach their full strength at the distance the density gives.
      end = start + (end - start) / s.fogDensity;
    }
    GXSetFog(type, start, end, cam->nearPlane, cam->farPlane, c);
  } else {
    GXSetFog(GX_FOG_NONE, 0, 1, 0.1f, 1, GXColor{0, 0, 0, 0});
  }
}

// alpha lets a single draw ask for blending, for instance because its texture has alpha, without
// changing the stored vertex-alpha state.
void apply_blend(bool alpha) {
  const RenderStates& s = g_states;
  if (s.vertexAlpha || alpha)
    GXSetBlendMode(GX_BM_BLEND, gx_blend(s.srcBlend, true), gx_blend(s.dstBlend, false),
                   GX_LO_CLEAR);
  else
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
}

// ---- Rasters as textures ---------------------------------------------------------------------
namespace {
// The console texture format of a raster; false when there is none.
bool raster_format(const RwRaster* r, u32* fmt, bool* ci) {
  *ci = false;
  // cFormat holds the format bits shifted down by 8, so they are moved back up before they are
  // compared with the format constants.
  const s32 format = s32(r->cFormat) << 8;
  if ((r->cType & rwRASTERTYPEMASK) == rwRASTERTYPECAMERATEXTURE ||
      (r->cType & rwRASTERTYPEMASK) == rwRASTERTYPECAMERA) {
    *fmt = GX_TF_RGBA8;  // what a frame-buffer copy leaves there
    return true;
  }
  // The palette bits and the depth have to agree. fmt and ci are written even when they do not, so
  // a caller may use them only after a true result.
  if (format & rwRASTERFORMATPAL4) {
    *fmt = GX_TF_C4;
    *ci = true;
    return r->depth == 4;
  }
  if (format & rwRASTERFORMATPAL8) {
    *fmt = GX_TF_C8;
    *ci = true;
    return r->depth == 8;
  }
  const s32 pixel = format & rwRASTERFORMATPIXELMASK;
  switch (r->depth) {
    case 32: *fmt = GX_TF_RGBA8; return pixel == rwRASTERFORMAT8888 || pixel == rwRASTERFORMAT888;
    case 16:
      if (pixel == rwRASTERFORMAT565) {
        *fmt = GX_TF_RGB565;
        return true;
      }
      // Both formats fit RGB5A3, where each texel's top bit chooses between opaque five-bit colour
      // and four-bit colour with three bits of alpha.
      if (pixel == rwRASTERFORMAT1555 || pixel == rwRASTERFORMAT4444) {
        *fmt = GX_TF_RGB5A3;
        return true;
      }
      if (pixel == rwRASTERFORMATLUM8) {
        *fmt = GX_TF_IA8;
        return true;
      }
      return false;
    case 8:
      if (pixel == rwRASTERFORMATLUM8) {
        *fmt = GX_TF_I8;
        return true;
      }
      if (pixel == rwRASTERFORMAT4444) {
        *fmt = GX_TF_IA4;
        return true;
      }
      return false;
    case 4:
      if (pixel == rwRASTERFORMATLUM8) {
        *fmt = GX_TF_I4;
        return true;
      }
      // Four bits a pixel with a 16-bit colour format means block compression: CMPR stores 4 x 4
      // texels in 8 bytes.
      if (pixel == rwRASTERFORMAT565 || pixel == rwRASTERFORMAT1555) {
        *fmt = GX_TF_CMPR;
        return true;
      }
      return false;
    default: return false;
  }
}

// Mipmap filters apply to minification only, so magnifying falls back to the plain near or linear
// filter, and so does a raster with a single level. rwFILTERLINEARMIPLINEAR without mipmaps gives
// GX_LINEAR both ways.
GXTexFilter gx_filter(s32 mode, bool mip, bool minify) {
  switch (mode) {
    case rwFILTERNEAREST: return GX_NEAR;
    case rwFILTERMIPNEAREST: return !minify ? GX_NEAR : mip ? GX_NEAR_MIP_NEAR : GX_NEAR;
    case rwFILTERMIPLINEAR: return !minify ? GX_NEAR : mip ? GX_NEAR_MIP_LIN : GX_NEAR;
    case rwFILTERLINEARMIPNEAREST: return !minify ? GX_LINEAR : mip ? GX_LIN_MIP_NEAR : GX_LINEAR;
    case rwFILTERLINEARMIPLINEAR: return !minify ? GX_LINEAR : mip ? GX_LIN_MIP_LIN : GX_LINEAR;
    default: return GX_LINEAR;
  }
}
}  // namespace

// The answer comes from the format alone; the pixels are not looked at. For a palette raster the
// palette's format decides, and RGB565 is the one without alpha.
bool raster_has_alpha(const RwRaster* r) {
  if (!r) return false;
  const s32 format = s32(r->cFormat) << 8;
  if (format & (rwRASTERFORMATPAL4 | rwRASTERFORMATPAL8))
    return r->native.paletteFormat != GX_TL_RGB565;
  const s32 pixel = format & rwRASTERFORMATPIXELMASK;
  return pixel == rwRASTERFORMAT8888 || pixel == rwRASTERFORMAT1555 || pixel == rwRASTERFORMAT4444;
}

bool raster_texobj(const RwRaster* r, s32 filter, s32 addressU, s32 addressV, GXTexObj* obj,
                   GXTlutObj* tlut) {
  u32 fmt = 0;
  bool ci = false;
  if (!r->cpPixels || r->width <= 0 || r->height <= 0 || r->width > 1024 || r->height > 1024 ||
      !raster_format(r, &fmt, &ci)) {
    return false;
  }
  // A level count of 0 is taken as 1. The highest level of detail is levels - 1, so four levels
  // run from 0 to 3.
  const u32 levels = r->native.levels > 1 ? r->native.levels : 1;
  const BOOL mip = levels > 1;
  // The size covers whole tiles and every mipmap level, so the processor cannot read past the
  // raster's memory. A pixelBytes of 0 skips the test.
  if (r->pixelBytes &&
      GXGetTexBufferSize(u16(r->width), u16(r->height), fmt, mip, u8(levels - 1)) > r->pixelBytes)
    return false;
  const GXTexWrapMode s = gx_wrap(addressU), t = gx_wrap(addressV);
  if (ci) {
    if (!r->palette || r->native.paletteFormat > GX_TL_RGB5A3) return false;
    GXInitTlutObj(tlut, r->palette, GXTlutFmt(r->native.paletteFormat), fmt == GX_TF_C4 ? 16 : 256);
    // The last argument is only a placeholder lookup table slot; bind_raster sets the real one.
    GXInitTexObjCI(obj, r->cpPixels, u16(r->width), u16(r->height), GXCITexFmt(fmt), s, t, mip, 0);
  } else {
    GXInitTexObj(obj, r->cpPixels, u16(r->width), u16(r->height), GXTexFmt(fmt), s, t, mip);
  }
  GXInitTexObjLOD(obj, gx_filter(filter, mip, true), gx_filter(filter, mip, false), 0,
                  f32(levels - 1), 0, FALSE, FALSE, GX_ANISO_1);
  return true;
}

bool bind_raster(const RwRaster* r, s32 filter, s32 addressU, s32 addressV, u32 map) {
  if (!r || map >= GX_MAX_TEXMAP) return false;
  GXTexObj obj;
  GXTlutObj tlut;
  if (!raster_texobj(r, filter, addressU, addressV, &obj, &tlut)) return false;
  // tlut is filled in for indexed textures only, so it must not be loaded for others.
  if (obj.is_ci) {
    // Each texture map has its own lookup table slot: the map's number.
    GXLoadTlut(&tlut, map);
    obj.tlut = u8(map);
  }
  GXLoadTexObj(&obj, GXTexMapID(map));
  return true;
}

// Each 4 x 4 tile takes 64 bytes: 16 alpha-red pairs, then 16 green-blue pairs. In an image 8
// wide, pixel (5, 2) falls in the second tile with i = 1 + 2 * 4 = 9, so its alpha and red go to
// bytes 82 and 83 and its green and blue to 114 and 115. out must have room for both sides rounded
// up to multiples of 4: a 5 x 5 image needs 8 * 8 * 4 = 256 bytes.
void put_rgba8_tiles(const u8* rgba, u32 w, u32 h, u32 stride, bool opaque, u8* out) {
  for (u32 ty = 0; ty < h; ty += 4)
    for (u32 tx = 0; tx < w; tx += 4, out += 64)
      for (u32 i = 0; i < 16; i++) {
        const u32 x = tx + i % 4, y = ty + i / 4;
        // Tiles at the right and bottom edges may reach past the image; those texels become zero
        // instead of being read from outside it.
        const u8* p = x < w && y < h ? rgba + size_t(y) * stride + size_t(x) * 4 : nullptr;
        out[i * 2] = p ? (opaque ? 255 : p[3]) : 0;
        out[i * 2 + 1] = p ? p[0] : 0;
        out[32 + i * 2] = p ? p[1] : 0;
        out[32 + i * 2 + 1] = p ? p[2] : 0;
      }
}

}  // namespace rwgc

using namespace rwgc;

// All checks come before the first write, so a refused image leaves the raster's pixels untouched.
// The stride may exceed width * 4 for padded rows. An 888 raster gets alpha 255 throughout,
// whatever the image holds.
RwRaster* RwRasterSetFromImage(RwRaster* r, RwImage* image) {
  const s32 pixel = RwRasterGetFormat(r) & rwRASTERFORMATPIXELMASK;
  if (!image || !image->cpPixels || image->depth != 32 || image->stride < image->width * 4 ||
      (r->cType & rwRASTERTYPEMASK) != rwRASTERTYPETEXTURE || r->depth != 32 ||
      (pixel != rwRASTERFORMAT888 && pixel != rwRASTERFORMAT8888) || !r->cpPixels ||
      image->width != r->width || image->height != r->height ||
      r->pixelBytes < ((u32(r->width) + 3) & ~3u) * ((u32(r->height) + 3) & ~3u) * 4) {
    _rwErrorSetf(rwE_BADARG,
                 "RwRasterSetFromImage: needs a 32-bit image and a 32-bit texture "
                 "raster with pixels, of one size");
    return nullptr;
  }
  put_rgba8_tiles(image->cpPixels, u32(image->width), u32(image->height), u32(image->stride),
                  pixel == rwRASTERFORMAT888, r->cpPixels);
  GXInvalidateTexAll();  // a texture object made from the old pixels must not be reused
  return r;
}

// value carries the setting itself, except for the fog density, where it points to an f32. Cases
// that break go on to apply_pixel_states at the end; those that return TRUE are either read at
// draw time or have already called apply_blend.
RwBool RwRenderStateSet(RwRenderState state, void* value) {
  RenderStates& s = g_states;
  const s32 v = as_int(value);
  switch (state) {
    // Only the pointer is kept, so the raster must stay alive while it is set.
    case rwRENDERSTATETEXTURERASTER: s.raster = static_cast<RwRaster*>(value); return TRUE;
    case rwRENDERSTATETEXTUREADDRESS:
    case rwRENDERSTATETEXTUREADDRESSU:
    case rwRENDERSTATETEXTUREADDRESSV:
      if (v < rwTEXTUREADDRESSWRAP || v > rwTEXTUREADDRESSBORDER || !fits_u32(value))
        return bad_value(state, value);
      // The combined state passes both tests and sets both axes; the U and V states each fail one.
      if (state != rwRENDERSTATETEXTUREADDRESSV) s.addressU = v;
      if (state != rwRENDERSTATETEXTUREADDRESSU) s.addressV = v;
      return TRUE;
    case rwRENDERSTATEZTESTENABLE: s.zTest = v != 0; break;
    case rwRENDERSTATEZWRITEENABLE: s.zWrite = v != 0; break;
    case rwRENDERSTATESHADEMODE:
      if (v < 1 || v > 2) return bad_value(state, value);
      s.shadeMode = v;
      return TRUE;
    case rwRENDERSTATETEXTUREFILTER:
      if (v < rwFILTERNEAREST || v > rwFILTERLINEARMIPLINEAR) return bad_value(state, value);
      s.filter = v;
      return TRUE;
    case rwRENDERSTATESRCBLEND:
    case rwRENDERSTATEDESTBLEND:
      if (v < rwBLENDZERO || v > rwBLENDSRCALPHASAT) return bad_value(state, value);
      (state == rwRENDERSTATESRCBLEND ? s.srcBlend : s.dstBlend) = v;
      // Texture alpha is left out here, because setup_im_state decides on blending again for each
      // immediate draw.
      apply_blend(false);
      return TRUE;
    case rwRENDERSTATEVERTEXALPHAENABLE:
      s.vertexAlpha = v != 0;
      apply_blend(false);
      return TRUE;
    case rwRENDERSTATEFOGENABLE: s.fogEnable = v != 0; break;
    case rwRENDERSTATEFOGCOLOR: s.fogColor = u32(reinterpret_cast<uintptr_t>(value)); break;
    case rwRENDERSTATEFOGTYPE:
      if (v < rwFOGTYPELINEAR || v > rwFOGTYPEEXPONENTIAL2) return bad_value(state, value);
      s.fogType = v;
      break;
    case rwRENDERSTATEFOGDENSITY:
      // The number is read at once, so the caller's variable need not live on.
      if (!value) return bad_value(state, value);
      s.fogDensity = *static_cast<const f32*>(value);
      break;
    case rwRENDERSTATECULLMODE:
      if (v < rwCULLMODECULLNONE || v > rwCULLMODECULLFRONT) return bad_value(state, value);
      s.cullMode = v;
      break;
    default:
      _rwErrorSetf(rwE_BADARG, "RwRenderStateSet: unknown render state %d", s32(state));
      return FALSE;
  }
  apply_pixel_states();
  return TRUE;
}

// Unlike in RwRenderStateSet, value is always an address to write to: a raster pointer, an f32 for
// the fog density, or a u32 for the rest. An unknown state leaves it untouched.
RwBool RwRenderStateGet(RwRenderState state, void* value) {
  const RenderStates& s = g_states;
  u32 v = 0;
  switch (state) {
    case rwRENDERSTATETEXTURERASTER: *static_cast<RwRaster**>(value) = s.raster; return TRUE;
    case rwRENDERSTATEFOGDENSITY: *static_cast<f32*>(value) = s.fogDensity; return TRUE;
    // The combined state reports the U mode alone, even when V differs.
    case rwRENDERSTATETEXTUREADDRESS:
    case rwRENDERSTATETEXTUREADDRESSU: v = u32(s.addressU); break;
    case rwRENDERSTATETEXTUREADDRESSV: v = u32(s.addressV); break;
    case rwRENDERSTATEZTESTENABLE: v = u32(s.zTest); break;
    case rwRENDERSTATEZWRITEENABLE: v = u32(s.zWrite); break;
    case rwRENDERSTATESHADEMODE: v = u32(s.shadeMode); break;
    case rwRENDERSTATETEXTUREFILTER: v = u32(s.filter); break;
    case rwRENDERSTATESRCBLEND: v = u32(s.srcBlend); break;
    case rwRENDERSTATEDESTBLEND: v = u32(s.dstBlend); break;
    case rwRENDERSTATEVERTEXALPHAENABLE: v = u32(s.vertexAlpha); break;
    case rwRENDERSTATEFOGENABLE: v = u32(s.fogEnable); break;
    case rwRENDERSTATEFOGCOLOR: v = s.fogColor; break;
    case rwRENDERSTATEFOGTYPE: v = u32(s.fogType); break;
    case rwRENDERSTATECULLMODE: v = u32(s.cullMode); break;
    default:
      _rwErrorSetf(rwE_BADARG, "RwRenderStateGet: unknown render state %d", s32(state));
      return FALSE;
  }
  *static_cast<u32*>(value) = v;
  return TRUE;
}

RwBool _rwDlTextureSet(const RwTexture* texture, u32 map) {
  if (map >= GX_MAX_TEXMAP) return FALSE;
  // Nothing to bind: the texture environment simply does not read the map.
  if (!texture || !texture->raster) return texture ? FALSE : TRUE;
  // The filter sits in the low 8 bits, then 4 bits each for U and V: 0x3106 means filter 6, U mode
  // 1 and V mode 3.
  const u32 fa = texture->filterAddressing;
  return bind_raster(texture->raster, s32(fa & 0xFF), s32((fa >> 8) & 0xF), s32((fa >> 12) & 0xF),
                     map)
             ? TRUE
             : FALSE;
}

RwBool _rwDlRasterHasAlpha(const RwRaster* raster) {
  return raster_has_alpha(raster) ? TRUE : FALSE;
}

// Binds the render state's raster to map 0 with the stored filter and address modes. Having no
// raster set counts as success, while a raster that cannot be bound gives FALSE.
RwBool _rwDlTextureRasterFlush() {
  const RenderStates& s = g_states;
  if (!s.raster) return TRUE;
  return bind_raster(s.raster, s.filter, s.addressU, s.addressV, 0) ? TRUE : FALSE;
}
