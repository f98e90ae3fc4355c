// movie_display.cpp -- the two displays of decoded pictures: full screen, where the kit writes
// luma and chroma into two textures that four combiner stages turn into colour on one
// screen-sized quad (two texture pairs used in turn), and into a renderer raster, where the kit
// writes 32-bit colour into the locked pixels of a texture the menus show.

#include "audio/movie/movie_local.h"

#include "platform/os.h"
#include "renderkit/rwcore.h"

#include <cstring>
#include <initializer_list>

MovieScreenControl scn_ctrl;

namespace {

RwRaster* TargetRaster;

constexpr f32 kNear = 400.0f;
constexpr f32 kFar = 3000.0f;
constexpr GXColor kClearColour = {0, 0, 0, 0};
constexpr u32 kClearDepth = 0xFFFFFF;
// Lock for writing, without reading the pixels back.
constexpr s32 kLockWriteNoFetch = 0xd;

// The colour conversion, at half scale until the last stage doubles it (Y, Cb, Cr in 0..1):
//   R/2 = 0.580 Y + 0.798 Cr - 0.437        (1.164 (Y - 16) + 1.596 (Cr - 128))
//   G/2 = 0.580 Y - 0.196 Cb - 0.406 Cr + 0.267
//   B/2 = 0.580 Y + 1.010 Cb - 0.543        (1.164 (Y - 16) + 2.017 (Cb - 128))
// Konstant colours: chroma factors of the two chroma stages, the luma factor, green's route.
constexpr GXColor kKonst[4] = {
    {0x66, 0x00, 0xFF, 0x32}, {0x94, 0x00, 0x94, 0x94}, {0xCB, 0x00, 0x05, 0xCF}, {0, 0xFF, 0, 0}};
// The console keeps the red and blue offsets in a signed register, (-111, 0, -138, 68). This
// host's registers take unsigned colours: the two chroma stages subtract a half each (at scales
// 2 and 1/2, three quarters in all), so the register holds those offsets plus 191.
constexpr GXColor kOffsets = {80, 191, 53, 68};

void load_view() {
  const GXRenderModeObj* rm = scn_ctrl.rmode;
  const f32 half_w = rm->fbWidth / 2.0f, half_h = rm->efbHeight / 2.0f;
  // Perspective over [-half_w, half_w] x [-half_h, half_h] at the near plane, which lies where
  // the camera at z = 400 sees the origin: one unit at depth 0 is one pixel.
  Mtx44 projection = {};
  projection[0][0] = kNear / half_w;
  projection[1][1] = kNear / half_h;
  projection[2][2] = -kNear / (kFar - kNear);
  projection[2][3] = -kFar * kNear / (kFar - kNear);
  projection[3][2] = -1.0f;
  GXSetProjection(projection, GX_PERSPECTIVE);
  GXLoadPosMtxImm(scn_ctrl.camera, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
  GXSetViewport(0, 0, rm->fbWidth, rm->efbHeight, 0, 1);
  GXSetScissor(0, 0, rm->fbWidth, rm->efbHeight);
}

void setTevPrm() {
  GXSetNumChans(0);
  GXSetNumIndStages(0);
  GXSetNumTexGens(2);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  GXSetNumTevStages(4);
  for (u8 k = 0; k < 4; k++) GXSetTevKColor(GXTevKColorID(k), kKonst[k]);
  GXSetTevColor(GX_TEVREG1, kOffsets);
  // Luma as it is; chroma sampled as (Cr, Cb, Cb, Cb) and as (Cr, Cr, Cb, Cr).
  GXSetTevSwapModeTable(GX_TEV_SWAP0, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
  GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_ALPHA, GX_CH_ALPHA, GX_CH_ALPHA);
  GXSetTevSwapModeTable(GX_TEV_SWAP2, GX_CH_RED, GX_CH_RED, GX_CH_ALPHA, GX_CH_RED);

  // Stage 0, chroma: colour 2 (offsets + K0 chroma - 1/2); alpha 0.267 - 0.196 Cb.
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR_NULL);
  GXSetTevSwapMode(GX_TEVSTAGE0, GX_TEV_SWAP0, GX_TEV_SWAP1);
  GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K0);
  GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_K0_A);
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_C1);
  GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_SUBHALF, GX_CS_SCALE_2, FALSE, GX_TEVPREV);
  GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_A1);
  GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_SUB, GX_TB_ZERO, GX_CS_SCALE_1, FALSE, GX_TEVPREV);

  // Stage 1, luma: colour 0.580 Y into register 0; alpha doubled with + 0.580 Y.
  GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  GXSetTevSwapMode(GX_TEVSTAGE1, GX_TEV_SWAP0, GX_TEV_SWAP0);
  GXSetTevKColorSel(GX_TEVSTAGE1, GX_TEV_KCSEL_K1);
  GXSetTevKAlphaSel(GX_TEVSTAGE1, GX_TEV_KASEL_K1_A);
  GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_ZERO);
  GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, FALSE, GX_TEVREG0);
  GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_APREV);
  GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, FALSE, GX_TEVPREV);

  // Stage 2, chroma again: colour (previous + K2 chroma - 1/2) / 2, the chroma of R and B with
  // their offsets; alpha (previous - 0.812 Cr) / 2, all of G / 2.
  GXSetTevOrder(GX_TEVSTAGE2, GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR_NULL);
  GXSetTevSwapMode(GX_TEVSTAGE2, GX_TEV_SWAP0, GX_TEV_SWAP2);
  GXSetTevKColorSel(GX_TEVSTAGE2, GX_TEV_KCSEL_K2);
  GXSetTevKAlphaSel(GX_TEVSTAGE2, GX_TEV_KASEL_K2_A);
  GXSetTevColorIn(GX_TEVSTAGE2, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV);
  GXSetTevColorOp(GX_TEVSTAGE2, GX_TEV_ADD, GX_TB_SUBHALF, GX_CS_DIVIDE_2, FALSE, GX_TEVPREV);
  GXSetTevAlphaIn(GX_TEVSTAGE2, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_APREV);
  GXSetTevAlphaOp(GX_TEVSTAGE2, GX_TEV_SUB, GX_TB_ZERO, GX_CS_DIVIDE_2, FALSE, GX_TEVPREV);

  // Stage 3 adds the luma register, green taken from the alpha through K3, and doubles.
  GXSetTevOrder(GX_TEVSTAGE3, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
  GXSetTevSwapMode(GX_TEVSTAGE3, GX_TEV_SWAP0, GX_TEV_SWAP0);
  GXSetTevKColorSel(GX_TEVSTAGE3, GX_TEV_KCSEL_K3);
  GXSetTevKAlphaSel(GX_TEVSTAGE3, GX_TEV_KASEL_1);
  GXSetTevColorIn(GX_TEVSTAGE3, GX_CC_C0, GX_CC_APREV, GX_CC_KONST, GX_CC_CPREV);
  GXSetTevColorOp(GX_TEVSTAGE3, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, TRUE, GX_TEVPREV);
  GXSetTevAlphaIn(GX_TEVSTAGE3, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
  GXSetTevAlphaOp(GX_TEVSTAGE3, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
}

void drawTex(const MovieTexturePair& pair) {
  load_view();
  GXLoadTexObj(&pair.luma_tex, GX_TEXMAP0);
  GXLoadTexObj(&pair.chroma_tex, GX_TEXMAP1);
  setTevPrm();
  GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
  GXSetCullMode(GX_CULL_NONE);
  GXSetZMode(FALSE, GX_ALWAYS, FALSE);
  GXSetAlphaCompare(GX_ALWAYS, 0, GX_AOP_AND, GX_ALWAYS, 0);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_S16, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
  const s16 w = s16(scn_ctrl.rmode->fbWidth / 2), h = s16(scn_ctrl.rmode->efbHeight / 2);
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  GXPosition3s16(w, h, 0);
  GXTexCoord2f32(1, 0);
  GXPosition3s16(w, s16(-h), 0);
  GXTexCoord2f32(1, 1);
  GXPosition3s16(s16(-w), s16(-h), 0);
  GXTexCoord2f32(0, 1);
  GXPosition3s16(s16(-w), h, 0);
  GXTexCoord2f32(0, 0);
  GXEnd();
  scn_ctrl.frames_drawn++;
}

void free_pairs() {
  for (MovieTexturePair& pair : scn_ctrl.pair) {
    hvMovFree(pair.luma);
    hvMovFree(pair.chroma);
    pair.luma = pair.chroma = nullptr;
  }
}

// The pair's buffers for a picture of width x height, on its first use: false when the movie
// heap has no room (reported; the pair is tried again with the next picture).
bool make_pair(MovieTexturePair& pair, s32 width, s32 height) {
  const s32 half = width / 2;
  pair.luma_width = u16((2 * half + 62) & ~63);
  pair.height = u16(height);
  const u16 chroma_width = u16((half + 31) & ~31), chroma_height = u16(height / 2);
  pair.luma_bytes = GXGetTexBufferSize(pair.luma_width, pair.height, GX_TF_I8, FALSE, 0);
  pair.chroma_bytes = GXGetTexBufferSize(chroma_width, chroma_height, GX_TF_IA8, FALSE, 0);
  pair.luma = static_cast<u8*>(hvMovMalloc(pair.luma_bytes));
  pair.chroma = static_cast<u8*>(hvMovMalloc(pair.chroma_bytes));
  if (!pair.luma || !pair.chroma) {
    OSReport("can't allocate tex buf.\n");
    hvMovFree(pair.luma);
    hvMovFree(pair.chroma);
    pair.luma = pair.chroma = nullptr;
    return false;
  }
  // Texels beyond the picture stay black: luma 0, chroma neutral.
  std::memset(pair.luma, 0, pair.luma_bytes);
  std::memset(pair.chroma, 0x80, pair.chroma_bytes);
  GXInitTexObj(&pair.luma_tex, pair.luma, pair.luma_width, pair.height, GX_TF_I8, GX_CLAMP,
               GX_CLAMP, FALSE);
  GXInitTexObjLOD(&pair.luma_tex, GX_NEAR, GX_NEAR, 0, 0, 0, FALSE, FALSE, GX_ANISO_1);
  GXInitTexObj(&pair.chroma_tex, pair.chroma, chroma_width, chroma_height, GX_TF_IA8, GX_CLAMP,
               GX_CLAMP, FALSE);
  GXInitTexObjLOD(&pair.chroma_tex, GX_NEAR, GX_NEAR, 0, 0, 0, FALSE, FALSE, GX_ANISO_1);
  return true;
}

}  // namespace

// ---- Full screen -------------------------------------------------------------------------------

void MovieManager_Default_StartVideo(s32, s32) {
  GXSetCopyClear(kClearColour, kClearDepth);
  free_pairs();
  std::memset(&scn_ctrl, 0, sizeof scn_ctrl);
  scn_ctrl.last_tob = -1;
  scn_ctrl.rmode = &GXNtsc480IntDf;
  GXInvalidateTexAll();
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
  // Camera at (0, 0, 400) looking at the origin, y up.
  scn_ctrl.camera[0][0] = scn_ctrl.camera[1][1] = scn_ctrl.camera[2][2] = 1.0f;
  scn_ctrl.camera[2][3] = -kNear;
  load_view();
  VISetBlack(TRUE);
  VIFlush();
  scn_ctrl.is_set_black = 1;
}

void MovieManager_Default_StopVideo(MoviePlayerSetup*) {
  free_pairs();
  for (GXTevSwapSel table : {GX_TEV_SWAP0, GX_TEV_SWAP1, GX_TEV_SWAP2})
    GXSetTevSwapModeTable(table, GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA);
  // A movie that never showed a picture must not leave the screen blank.
  if (scn_ctrl.is_set_black) {
    VISetBlack(FALSE);
    VIFlush();
    scn_ctrl.is_set_black = 0;
  }
}

void MovieManager_Default_VSync() {}

void MovieManager_Default_ProcessFrame(_hvMovPlayer* player, u8*, s32 width, s32 height, s32, s32,
                                       s32) {
  const s32 tob = scn_ctrl.last_tob == 0 ? 1 : 0;
  MovieTexturePair& pair = scn_ctrl.pair[tob];
  if (!pair.luma && !make_pair(pair, width, height)) return;
  mwPlyFxSetOutBufPitchHeight(player->handle, pair.luma_width, pair.height);
  mwPlyFxCnvFrmY84C44(player->handle, &player->frame, pair.luma, pair.chroma);
  DCStoreRange(pair.luma, pair.luma_bytes);
  DCStoreRange(pair.chroma, pair.chroma_bytes);
  GXInvalidateTexAll();  // the textures' memory was rewritten
  drawTex(pair);
  scn_ctrl.last_tob = tob;
  if (scn_ctrl.is_set_black) {
    VISetBlack(FALSE);
    VIFlush();
    scn_ctrl.is_set_black = 0;
  }
}

void movie_redraw_last_frame() {
  if (scn_ctrl.last_tob >= 0 && scn_ctrl.pair[scn_ctrl.last_tob].luma)
    drawTex(scn_ctrl.pair[scn_ctrl.last_tob]);
}

// ---- Raster
// --------------------------------------------------------------------------------------

void MovieManager_RW_Set_Target_Raster(RwRaster* raster) { TargetRaster = raster; }
void MovieManager_RW_StartVideo(s32, s32) {}
void MovieManager_RW_StopVideo(MoviePlayerSetup*) {}
void MovieManager_RW_VSync() {}

void MovieManager_RW_ProcessFrame(_hvMovPlayer* player, u8*, s32, s32, s32, s32, s32) {
  if (!TargetRaster || RwRasterGetDepth(TargetRaster) != 32) return;
  u8* pixels = RwRasterLock(TargetRaster, 0, kLockWriteNoFetch);
  if (!pixels) return;
  const s32 width = RwRasterGetWidth(TargetRaster), height = RwRasterGetHeight(TargetRaster);
  mwPlyFxSetOutBufPitchHeight(player->handle, width * 4, height);
  mwPlyFxCnvFrmARGB8888(player->handle, &player->frame, pixels);
  DCStoreRange(pixels, u32(width * height * 4));
  RwRasterUnlock(TargetRaster);
}

void SetSubtitleLanguage(s32) {}
