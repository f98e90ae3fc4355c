// rw_gcim.cpp -- immediate-mode 2D and 3D drawing: vertices handed over by the caller, drawn
// at once with the render states (texture raster, blending, depth, culling).

#include "renderkit/rw_local.h"
#include "renderkit/rwdraw_local.h"

using namespace rwgc;

namespace {
// Draws vertices straight from the caller's memory with the current render states. 2D drawing
// checks that a camera update is open, loads a screen-space projection, sets up colour, texture
// and blending, sends the vertices and, after the draw, reloads the camera's projection. 3D
// drawing has two stages: RwIm3DTransform records the vertex pointer, a copy of the matrix and the
// flags in g_im3d, and the render calls read that record until RwIm3DEnd clears it. The vertices
// are not copied, so the caller's array has to stay valid for that long.
struct Im3D {
  RwIm3DVertex* vertices = nullptr;
  u32 count = 0;
  RwMatrix ltm;
  bool hasLtm = false;
  u32 flags = 0;
} g_im3d;

// The upper limit comes from draw, which hands the count to GXBegin as a u16. n is signed, so zero
// and negative counts fail the lower test; two vertices for a triangle list fail it too, because
// least is 3.
bool gx_prim(RwPrimitiveType type, s32 n, GXPrimitive* prim, const char* who) {
  s32 least = 1;
  switch (type) {
    case rwPRIMTYPELINELIST:
      *prim = GX_LINES;
      least = 2;
      break;
    case rwPRIMTYPEPOLYLINE:
      *prim = GX_LINESTRIP;
      least = 2;
      break;
    case rwPRIMTYPETRILIST:
      *prim = GX_TRIANGLES;
      least = 3;
      break;
    case rwPRIMTYPETRISTRIP:
      *prim = GX_TRIANGLESTRIP;
      least = 3;
      break;
    case rwPRIMTYPETRIFAN:
      *prim = GX_TRIANGLEFAN;
      least = 3;
      break;
    case rwPRIMTYPEPOINTLIST: *prim = GX_POINTS; break;
    default:
      _rwErrorSetf(rwE_BADARG, "%s: unknown primitive type %d", who, s32(type));
      return false;
  }
  if (n < least || n > 65535) {
    _rwErrorSetf(rwE_BADARG, "%s: %d vertices for primitive type %d", who, n, s32(type));
    return false;
  }
  return true;
}

bool in_update(const char* who) {
  if (current().camera) return true;
  _rwErrorSetf(rwE_STATE, "%s: no camera update is open", who);
  return false;
}

// Channel and texture environment of immediate drawing: the vertex colour, times the texture
// when one is bound. Returns whether a texture is used.
bool setup_im_state(bool want_texture, bool opaque) {
  const RenderStates& s = states();
  // A raster that cannot be bound is no error here: drawing goes on with the vertex colour alone.
  // The result has to reach the emit functions, because a texture coordinate may be sent only when
  // the descriptor below lists one.
  bool textured =
      want_texture && s.raster && bind_raster(s.raster, s.filter, s.addressU, s.addressV, 0);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
  GXSetNumTevStages(1);
  if (textured) {
    GXSetNumTexGens(1);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
  } else {
    GXSetNumTexGens(0);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
    GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
  }
  GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP0);
  // The opaque flag only takes away the texture's say; the vertex-alpha render state still turns
  // blending on inside apply_blend.
  apply_blend(!opaque && textured && raster_has_alpha(s.raster));
  // Attributes left enabled by earlier drawing would make the processor expect data that the emit
  // functions do not send, so the list starts empty.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  if (textured) {
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  }
  return textured;
}

// The check comes before GXBegin, since exactly n vertices must follow it. emit therefore sends
// one whole vertex per call, in the order position, colour, texture coordinate.
template <class V, class Emit>
RwBool draw(RwPrimitiveType type, s32 n, const char* who, Emit emit) {
  GXPrimitive prim;
  if (!gx_prim(type, n, &prim, who)) return FALSE;
  GXBegin(prim, GX_VTXFMT7, u16(n));
  for (s32 i = 0; i < n; i++) emit(i);
  GXEnd();
  return TRUE;
}

void emit2d(const RwIm2DVertex& v, bool textured) {
  GXPosition3f32(v.x, v.y, v.z);
  GXColor4u8(v.color.red, v.color.green, v.color.blue, v.color.alpha);
  if (textured) GXTexCoord2f32(v.u, v.v);
}

void emit3d(const RwIm3DVertex& v, bool textured, bool opaque) {
  GXPosition3f32(v.objVertex.x, v.objVertex.y, v.objVertex.z);
  GXColor4u8(v.color.red, v.color.green, v.color.blue, opaque ? 255 : v.color.alpha);
  if (textured) GXTexCoord2f32(v.u, v.v);
}

// Positions count as pixels from here on, with y downwards: in an update 640 wide, x = 320 becomes
// 320 * 2 / 640 - 1 = 0, the centre. The identity matrix keeps an earlier 3D transform from moving
// them.
bool prepare_2d(const char* who) {
  if (!in_update(who)) return false;
  const CameraSetup& c = current();
  load_projection_2d(c.width, c.height);
  Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(identity, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  return true;
}
}  // namespace

// These two depths match load_projection_2d, which passes z through unchanged.
f32 RwIm2DGetNearScreenZ() { return 0.0f; }
f32 RwIm2DGetFarScreenZ() { return 1.0f; }

RwBool RwIm2DRenderPrimitive(RwPrimitiveType type, const RwIm2DVertex* v, s32 n) {
  if (!v || !prepare_2d("RwIm2DRenderPrimitive")) return FALSE;
  const bool textured = setup_im_state(true, false);
  const RwBool ok =
      draw<RwIm2DVertex>(type, n, "RwIm2DRenderPrimitive", [&](s32 i) { emit2d(v[i], textured); });
  // Later 3D drawing in the same update counts on the camera's projection, so it comes back even
  // when draw refused the type or count.
  load_projection(current().camera);
  return ok;
}

RwBool RwIm2DRenderIndexedPrimitive(RwPrimitiveType type, const RwIm2DVertex* v, s32 nv,
                                    const u16* idx, s32 ni) {
  if (!v || !idx || !prepare_2d("RwIm2DRenderIndexedPrimitive")) return FALSE;
  for (s32 i = 0; i < ni; i++)
    if (idx[i] >= nv) {
      _rwErrorSetf(rwE_BADARG,
                   "RwIm2DRenderIndexedPrimitive: index %d (%u) is not below the %d vertices", i,
                   idx[i], nv);
      return FALSE;
    }
  const bool textured = setup_im_state(true, false);
  const RwBool ok = draw<RwIm2DVertex>(type, ni, "RwIm2DRenderIndexedPrimitive",
                                       [&](s32 i) { emit2d(v[idx[i]], textured); });
  load_projection(current().camera);
  return ok;
}

void* RwIm3DTransform(RwIm3DVertex* v, u32 count, const RwMatrix* ltm, u32 flags) {
  if (!v || !in_update("RwIm3DTransform")) return nullptr;
  if (count < 1 || count > 65535) {
    _rwErrorSetf(rwE_BADARG, "RwIm3DTransform: %u vertices (1 to 65535)", count);
    return nullptr;
  }
  // A new call replaces the earlier record; a refused one has returned by now and leaves it as it
  // was.
  g_im3d.vertices = v;
  g_im3d.count = count;
  g_im3d.hasLtm = ltm != nullptr;
  if (ltm) g_im3d.ltm = *ltm;
  g_im3d.flags = flags;
  return v;
}

namespace {
// The record can outlive the camera update it was made in, so the update is checked again at each
// draw.
bool prepare_3d(const char* who, bool* textured, bool* opaque) {
  if (!g_im3d.vertices) {
    _rwErrorSetf(rwE_STATE, "%s: no vertices (RwIm3DTransform)", who);
    return false;
  }
  if (!in_update(who)) return false;
  _rwDlTransformSetup(g_im3d.hasLtm ? &g_im3d.ltm : nullptr);
  *opaque = g_im3d.flags & rwIM3D_ALLOPAQUE;
  *textured = setup_im_state(g_im3d.flags & rwIM3D_VERTEXUV, *opaque);
  return true;
}
}  // namespace

RwBool RwIm3DRenderPrimitive(RwPrimitiveType type) {
  bool textured, opaque;
  if (!prepare_3d("RwIm3DRenderPrimitive", &textured, &opaque)) return FALSE;
  return draw<RwIm3DVertex>(type, s32(g_im3d.count), "RwIm3DRenderPrimitive",
                            [&](s32 i) { emit3d(g_im3d.vertices[i], textured, opaque); });
}

RwBool RwIm3DRenderIndexedPrimitive(RwPrimitiveType type, const u16* idx, s32 ni) {
  bool textured, opaque;
  if (!idx || !prepare_3d("RwIm3DRenderIndexedPrimitive", &textured, &opaque)) return FALSE;
  for (s32 i = 0; i < ni; i++)
    if (idx[i] >= g_im3d.count) {
      _rwErrorSetf(rwE_BADARG,
                   "RwIm3DRenderIndexedPrimitive: index %d (%u) is not below the %u vertices", i,
                   idx[i], g_im3d.count);
      return FALSE;
    }
  return draw<RwIm3DVertex>(type, ni, "RwIm3DRenderIndexedPrimitive",
                            [&](s32 i) { emit3d(g_im3d.vertices[idx[i]], textured, opaque); });
}

RwBool RwIm3DEnd() {
  const bool had = g_im3d.vertices != nullptr;
  g_im3d = Im3D{};
  return had ? TRUE : FALSE;
}
