// rw_gccamera.cpp -- camera updates on the graphics processor: view and projection, clears,
// showing the picture through the video layer, camera textures and the view-volume box test.

#include <cmath>
#include <vector>

#include "renderkit/rw_local.h"
#include "platform/sdl/vi.h"
#include "renderkit/rwdraw_local.h"

namespace rwgc {
namespace {
CameraSetup g_current;
// The display's two frame buffers: the video layer knows a frame buffer by its address.
alignas(32) u8 g_xfb[2][32];
u32 g_next_xfb = 0;
GXRenderModeObj g_render_mode;

void raster_size(const RwCamera* c, u32* w, u32* h) {
  *w = 640;
  *h = 480;
  if (c->frameBuffer && c->frameBuffer->width > 0 && c->frameBuffer->height > 0) {
    *w = u32(c->frameBuffer->width);
    *h = u32(c->frameBuffer->height);
  }
}

// The camera's frame's world matrix with unit rows (identity without a frame).
RwMatrix camera_ltm(const RwCamera* c) {
  RwMatrix m;
  RwMatrixSetIdentity(&m);
  if (RwFrame* f = RwCameraGetFrame(c)) m = *RwFrameGetLTM(f);
  RwV3dNormalize(&m.right, &m.right);
  RwV3dNormalize(&m.up, &m.up);
  RwV3dNormalize(&m.at, &m.at);
  return m;
}

void make_view(const RwCamera* c, Mtx v) {
  const RwMatrix m = camera_ltm(c);
  // The kit's cameras look along at with up up; right points to the left of the picture (a
  // right-handed frame seen from behind), so x is negated for the processor's view space.
  const RwV3d* rows[3] = {&m.right, &m.up, &m.at};
  const f32 sign[3] = {-1, 1, -1};
  const f32 offset[3] = {c->viewOffset.x, -c->viewOffset.y, 0};
  for (int r = 0; r < 3; r++) {
    v[r][0] = sign[r] * rows[r]->x;
    v[r][1] = sign[r] * rows[r]->y;
    v[r][2] = sign[r] * rows[r]->z;
    v[r][3] = -sign[r] * RwV3dDotProduct(rows[r], &m.pos) + offset[r];
  }
}
}  // namespace

CameraSetup& current() { return g_current; }

void load_projection(const RwCamera* c) {
  Mtx44 p = {};
  const f32 n = c->nearPlane, f = c->farPlane;
  p[0][0] = 1.0f / c->viewWindow.x;
  p[1][1] = 1.0f / c->viewWindow.y;
  if (c->projectionType == rwPARALLEL) {
    p[2][2] = -1.0f / (f - n);
    p[2][3] = -f / (f - n);
    p[3][3] = 1;
    GXSetProjection(p, GX_ORTHOGRAPHIC);
  } else {
    p[2][2] = -n / (f - n);
    p[2][3] = -f * n / (f - n);
    p[3][2] = -1;
    GXSetProjection(p, GX_PERSPECTIVE);
  }
}

void load_projection_2d(u32 w, u32 h) {
  Mtx44 p = {};
  p[0][0] = 2.0f / f32(w);
  p[0][3] = -1;
  p[1][1] = -2.0f / f32(h);
  p[1][3] = 1;
  // The processor's depth is the projected z + 1: screen depth z goes straight through.
  p[2][2] = 1;
  p[2][3] = -1;
  p[3][3] = 1;
  GXSetProjection(p, GX_ORTHOGRAPHIC);
}

}  // namespace rwgc

using namespace rwgc;

namespace {
bool camera_usable(const RwCamera* c, const char* who) {
  const bool persp = c->projectionType != rwPARALLEL;
  if (!(c->viewWindow.x > 0) || !(c->viewWindow.y > 0) || !(c->farPlane > c->nearPlane) ||
      (persp && !(c->nearPlane > 0))) {
    _rwErrorSetf(rwE_BADARG,
                 "%s: the camera's view window (%g, %g) or clip planes (%g, %g) are unusable", who,
                 double(c->viewWindow.x), double(c->viewWindow.y), double(c->nearPlane),
                 double(c->farPlane));
    return false;
  }
  u32 w, h;
  raster_size(c, &w, &h);
  if (w > 640 || h > 528) {
    _rwErrorSetf(rwE_BADARG, "%s: the camera's raster (%u x %u) is larger than the frame buffer",
                 who, w, h);
    return false;
  }
  return true;
}
}  // namespace

RwCamera* RwCameraBeginUpdate(RwCamera* c) {
  if (!c) return nullptr;
  if (g_current.camera) {
    _rwErrorSetf(rwE_STATE, "RwCameraBeginUpdate: another camera's update is still open");
    return nullptr;
  }
  if (!camera_usable(c, "RwCameraBeginUpdate")) return nullptr;
  _rwFrameSyncDirty();
  g_current.camera = c;
  raster_size(c, &g_current.width, &g_current.height);
  make_view(c, g_current.view);
  GXSetViewport(0, 0, f32(g_current.width), f32(g_current.height), 0, 1);
  GXSetScissor(0, 0, g_current.width, g_current.height);
  load_projection(c);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXSetZCompLoc(TRUE);
  GXSetNumIndStages(0);
  apply_pixel_states();
  apply_blend(false);
  return c;
}

RwCamera* RwCameraEndUpdate(RwCamera* c) {
  if (!c || g_current.camera != c) return nullptr;
  g_current.camera = nullptr;
  GXFlush();
  return c;
}

RwCamera* RwCameraGetCurrentCamera() { return g_current.camera; }

RwCamera* RwCameraSetFogDistance(RwCamera* c, f32 distance) {
  if (!c) return nullptr;
  c->fogPlane = distance;
  if (g_current.camera == c) apply_pixel_states();
  return c;
}

f32 RwCameraGetFogDistance(const RwCamera* c) { return c ? c->fogPlane : 0.0f; }

const f32 (*_rwDlCameraViewMatrix())[4] { return g_current.view; }

RwCamera* RwCameraClear(RwCamera* c, const RwRGBA* colour, s32 mode) {
  if (!c) return nullptr;
  const bool image = mode & rwCAMERACLEARIMAGE, z = mode & rwCAMERACLEARZ;
  if (!image && !z) return c;
  u32 w, h;
  raster_size(c, &w, &h);
  if (w > 640 || h > 528) return nullptr;
  GXSetViewport(0, 0, f32(w), f32(h), 0, 1);
  GXSetScissor(0, 0, w, h);
  load_projection_2d(w, h);
  Mtx identity = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(identity, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  const GXColor col = colour ? GXColor{colour->red, colour->green, colour->blue, colour->alpha}
                             : GXColor{0, 0, 0, 0};
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
  GXSetChanMatColor(GX_COLOR0A0, col);
  GXSetNumTexGens(0);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
  GXSetZMode(z ? TRUE : FALSE, GX_ALWAYS, z ? TRUE : FALSE);
  GXSetCullMode(GX_CULL_NONE);
  GXSetFog(GX_FOG_NONE, 0, 1, 0.1f, 1, GXColor{0, 0, 0, 0});
  // Depth alone: the colour stays as it is (the blend keeps the destination).
  if (image)
    GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
  else
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ZERO, GX_BL_ONE, GX_LO_CLEAR);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXBegin(GX_QUADS, GX_VTXFMT7, 4);
  GXPosition3f32(0, 0, 1);
  GXPosition3f32(f32(w), 0, 1);
  GXPosition3f32(f32(w), f32(h), 1);
  GXPosition3f32(0, f32(h), 1);
  GXEnd();
  // Back to the update's set-up, when one is open.
  if (RwCamera* cur = g_current.camera) {
    GXSetViewport(0, 0, f32(g_current.width), f32(g_current.height), 0, 1);
    GXSetScissor(0, 0, g_current.width, g_current.height);
    load_projection(cur);
  }
  apply_pixel_states();
  apply_blend(false);
  return c;
}

RwCamera* RwCameraShowRaster(RwCamera* c, void*, u32 flags) {
  if (!c) return nullptr;
  u32 w, h;
  raster_size(c, &w, &h);
  if (w > 640 || h > 528) return nullptr;
  void* xfb = g_xfb[g_next_xfb];
  g_next_xfb ^= 1;
  GXSetDispCopySrc(0, 0, u16(w), u16(h));
  GXSetDispCopyDst(u16(w), u16(h));
  GXCopyDisp(xfb, FALSE);
  GXFlush();
  VISetNextFrameBuffer(xfb);
  VIFlush();
  if (flags & rwRASTERFLIPWAITVSYNC) VIWaitForRetrace();
  return c;
}

GXRenderModeObj* _RwDlRenderMode = nullptr;

void rwgc::open_render_mode() {
  // Every mode keeps the 640 x 480 frame; 50 Hz consoles show it in the 60 Hz European mode.
  switch (VIGetTvFormat()) {
    case VI_MPAL: g_render_mode = GXMpal480IntDf; break;
    case VI_PAL:
    case VI_EURGB60: g_render_mode = GXEurgb60Hz480IntDf; break;
    default: g_render_mode = GXNtsc480IntDf; break;
  }
  _RwDlRenderMode = &g_render_mode;
}

void rwgc::close_render_mode() { _RwDlRenderMode = nullptr; }

void RwConsoleGetXFBs(void** xfb0, void** xfb1) {
  if (xfb0) *xfb0 = g_xfb[0];
  if (xfb1) *xfb1 = g_xfb[1];
}

RwRaster* RwConsoleCameraTextureFlush(RwRaster* r, RwBool wait) {
  if (!r || (r->cType & rwRASTERTYPEMASK) != rwRASTERTYPECAMERATEXTURE || !r->cpPixels ||
      r->width <= 0 || r->height <= 0 || r->width > 640 || r->height > 528 ||
      r->pixelBytes < ((u32(r->width) + 3) & ~3u) * ((u32(r->height) + 3) & ~3u) * 4) {
    _rwErrorSetf(rwE_BADARG,
                 "RwConsoleCameraTextureFlush: not a camera-texture raster with 32-bit pixels");
    return nullptr;
  }
  // The picture is copied into the raster's memory as an RGBA8 texture on the graphics side, as
  // the console copies it; it comes back into the memory only when the raster is locked.
  const u16 w = u16(r->width), h = u16(r->height);
  GXSetTexCopySrc(0, 0, w, h);
  GXSetTexCopyDst(w, h, GX_TF_RGBA8, FALSE);
  GXCopyTex(r->cpPixels, FALSE);
  if (wait) GXDrawDone();
  return r;
}

void rwgc::fetch_camera_texture(RwRaster* r) {
  const u32 w = u32(r->width), h = u32(r->height);
  std::vector<u8> rgba(size_t(w) * h * 4);
  if (gx_host_read_rgba8_copy(r->cpPixels, w, h, rgba.data()))
    put_rgba8_tiles(rgba.data(), w, h, w * 4, false, r->cpPixels);
}

RwFrustumTestResult RwCameraFrustumTestBox(const RwCamera* c, const RwBBox* box) {
  // The six planes of the view volume in world space (normals pointing inwards), tested with
  // the box's corner nearest to and farthest from each plane.
  const RwMatrix m = camera_ltm(c);
  RwV3d eye = m.pos;
  RwV3d shift;
  RwV3dScale(&shift, &m.right, c->viewOffset.x);
  RwV3dAdd(&eye, &eye, &shift);
  RwV3dScale(&shift, &m.up, c->viewOffset.y);
  RwV3dAdd(&eye, &eye, &shift);
  struct Plane {
    RwV3d n;
    f32 d;
  } planes[6];
  auto plane_at = [&](const RwV3d& n, const RwV3d& p) {
    return Plane{n, -RwV3dDotProduct(&n, &p)};
  };
  RwV3d p, n;
  RwV3dScale(&p, &m.at, c->nearPlane);
  RwV3dAdd(&p, &p, &eye);
  planes[0] = plane_at(m.at, p);
  RwV3dScale(&p, &m.at, c->farPlane);
  RwV3dAdd(&p, &p, &eye);
  RwV3dScale(&n, &m.at, -1);
  planes[1] = plane_at(n, p);
  const RwV3d* side[2] = {&m.right, &m.up};
  const f32 win[2] = {c->viewWindow.x, c->viewWindow.y};
  for (int a = 0; a < 2; a++) {
    for (int s = 0; s < 2; s++) {
      const f32 sg = s ? -1.0f : 1.0f;
      if (c->projectionType == rwPARALLEL) {
        RwV3dScale(&n, side[a], -sg);
        RwV3dScale(&p, side[a], sg * win[a]);
        RwV3dAdd(&p, &p, &eye);
        planes[2 + a * 2 + s] = plane_at(n, p);
      } else {
        // Inward normal of the plane through the eye and the window edge: win * at - sg * side.
        RwV3d t;
        RwV3dScale(&n, &m.at, win[a]);
        RwV3dScale(&t, side[a], sg);
        RwV3dSub(&n, &n, &t);
        RwV3dNormalize(&n, &n);
        planes[2 + a * 2 + s] = plane_at(n, eye);
      }
    }
  }
  RwFrustumTestResult result = rwSPHEREINSIDE;
  for (const Plane& pl : planes) {
    const RwV3d far = {pl.n.x >= 0 ? box->sup.x : box->inf.x, pl.n.y >= 0 ? box->sup.y : box->inf.y,
                       pl.n.z >= 0 ? box->sup.z : box->inf.z};
    const RwV3d near = {pl.n.x >= 0 ? box->inf.x : box->sup.x,
                        pl.n.y >= 0 ? box->inf.y : box->sup.y,
                        pl.n.z >= 0 ? box->inf.z : box->sup.z};
    if (RwV3dDotProduct(&pl.n, &far) + pl.d < 0) return rwSPHEREOUTSIDE;
    if (RwV3dDotProduct(&pl.n, &near) + pl.d < 0) result = rwSPHEREBOUNDARY;
  }
  return result;
}
