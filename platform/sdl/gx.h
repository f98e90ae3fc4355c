// gx.h -- the console's graphics library on OpenGL 3.3: vertex formats, immediate drawing and
// display lists, matrices, texture-coordinate generation, lighting channels, the texture
// environment, pixel state, textures in the console's formats, frame-buffer copies, draw-done
// and breakpoint interrupts. Vertex data, display lists, textures and lookup tables are read in
// the console's byte order (big-endian), exactly as they lie on the disc.
#pragma once

#include "platform/types.h"
#include "platform/sdl/vi.h"

typedef f32 Mtx[3][4];
typedef f32 Mtx44[4][4];
typedef f32 (*MtxPtr)[4];

struct GXColor {
  u8 r, g, b, a;
};

// ---- Enumerations ----

enum GXPrimitive : u8 {
  GX_QUADS = 0x80,
  GX_TRIANGLES = 0x90,
  GX_TRIANGLESTRIP = 0x98,
  GX_TRIANGLEFAN = 0xA0,
  GX_LINES = 0xA8,
  GX_LINESTRIP = 0xB0,
  GX_POINTS = 0xB8,
};
constexpr u8 GX_NOP = 0x00;  // display-list padding

enum GXVtxFmt : u8 {
  GX_VTXFMT0,
  GX_VTXFMT1,
  GX_VTXFMT2,
  GX_VTXFMT3,
  GX_VTXFMT4,
  GX_VTXFMT5,
  GX_VTXFMT6,
  GX_VTXFMT7,
  GX_MAX_VTXFMT
};

enum GXAttr : u32 {
  GX_VA_PNMTXIDX = 0,
  GX_VA_TEX0MTXIDX,
  GX_VA_TEX1MTXIDX,
  GX_VA_TEX2MTXIDX,
  GX_VA_TEX3MTXIDX,
  GX_VA_TEX4MTXIDX,
  GX_VA_TEX5MTXIDX,
  GX_VA_TEX6MTXIDX,
  GX_VA_TEX7MTXIDX,
  GX_VA_POS,
  GX_VA_NRM,
  GX_VA_CLR0,
  GX_VA_CLR1,
  GX_VA_TEX0,
  GX_VA_TEX1,
  GX_VA_TEX2,
  GX_VA_TEX3,
  GX_VA_TEX4,
  GX_VA_TEX5,
  GX_VA_TEX6,
  GX_VA_TEX7,
  GX_VA_MAX_ATTR,
  GX_VA_NULL = 0xFF,
};

enum GXAttrType : u8 { GX_NONE, GX_DIRECT, GX_INDEX8, GX_INDEX16 };

enum GXCompCnt : u8 {
  GX_POS_XY = 0,
  GX_POS_XYZ = 1,
  GX_NRM_XYZ = 0,
  GX_CLR_RGB = 0,
  GX_CLR_RGBA = 1,
  GX_TEX_S = 0,
  GX_TEX_ST = 1,
};

// Component types: fixed point for positions, normals and texture coordinates (scaled by
// 2^-frac; signed-8 normals always by 2^-6, signed-16 normals by 2^-14), and colour packings.
enum GXCompType : u8 {
  GX_U8 = 0,
  GX_S8 = 1,
  GX_U16 = 2,
  GX_S16 = 3,
  GX_F32 = 4,
  GX_RGB565 = 0,
  GX_RGB8 = 1,
  GX_RGBX8 = 2,
  GX_RGBA4 = 3,
  GX_RGBA6 = 4,
  GX_RGBA8 = 5,
};

struct GXVtxDescList {
  GXAttr attr;
  GXAttrType type;
};

enum GXTexCoordID : u8 {
  GX_TEXCOORD0,
  GX_TEXCOORD1,
  GX_TEXCOORD2,
  GX_TEXCOORD3,
  GX_TEXCOORD4,
  GX_TEXCOORD5,
  GX_TEXCOORD6,
  GX_TEXCOORD7,
  GX_TEXCOORD_NULL = 0xFF,
};

enum GXTexMapID : u32 {
  GX_TEXMAP0,
  GX_TEXMAP1,
  GX_TEXMAP2,
  GX_TEXMAP3,
  GX_TEXMAP4,
  GX_TEXMAP5,
  GX_TEXMAP6,
  GX_TEXMAP7,
  GX_MAX_TEXMAP,
  GX_TEXMAP_NULL = 0xFF,
};

enum GXChannelID : u8 {
  GX_COLOR0,
  GX_COLOR1,
  GX_ALPHA0,
  GX_ALPHA1,
  GX_COLOR0A0,
  GX_COLOR1A1,
  GX_COLOR_ZERO,
  GX_COLOR_NULL = 0xFF,
};

enum GXTexGenType : u8 { GX_TG_MTX3x4, GX_TG_MTX2x4 };
enum GXTexGenSrc : u8 {
  GX_TG_POS,
  GX_TG_NRM,
  GX_TG_TEX0 = 4,
  GX_TG_TEX1,
  GX_TG_TEX2,
  GX_TG_TEX3,
  GX_TG_TEX4,
  GX_TG_TEX5,
  GX_TG_TEX6,
  GX_TG_TEX7,
};

// Matrix memory slots: position/normal matrices 0..9 and texture matrices 0..9, each named by
// its first row; GX_IDENTITY selects no matrix.
enum : u32 {
  GX_PNMTX0 = 0,
  GX_PNMTX1 = 3,
  GX_PNMTX2 = 6,
  GX_PNMTX3 = 9,
  GX_PNMTX4 = 12,
  GX_PNMTX5 = 15,
  GX_PNMTX6 = 18,
  GX_PNMTX7 = 21,
  GX_PNMTX8 = 24,
  GX_PNMTX9 = 27,
  GX_TEXMTX0 = 30,
  GX_TEXMTX1 = 33,
  GX_TEXMTX2 = 36,
  GX_TEXMTX3 = 39,
  GX_TEXMTX4 = 42,
  GX_TEXMTX5 = 45,
  GX_TEXMTX6 = 48,
  GX_TEXMTX7 = 51,
  GX_TEXMTX8 = 54,
  GX_TEXMTX9 = 57,
  GX_IDENTITY = 60,
  GX_PTIDENTITY = 125,
};
enum GXTexMtxType : u8 { GX_MTX3x4, GX_MTX2x4 };

enum GXTevStageID : u32 {
  GX_TEVSTAGE0,
  GX_TEVSTAGE1,
  GX_TEVSTAGE2,
  GX_TEVSTAGE3,
  GX_TEVSTAGE4,
  GX_TEVSTAGE5,
  GX_TEVSTAGE6,
  GX_TEVSTAGE7,
  GX_TEVSTAGE8,
  GX_TEVSTAGE9,
  GX_TEVSTAGE10,
  GX_TEVSTAGE11,
  GX_TEVSTAGE12,
  GX_TEVSTAGE13,
  GX_TEVSTAGE14,
  GX_TEVSTAGE15,
  GX_MAX_TEVSTAGE,
};

enum GXTevColorArg : u8 {
  GX_CC_CPREV,
  GX_CC_APREV,
  GX_CC_C0,
  GX_CC_A0,
  GX_CC_C1,
  GX_CC_A1,
  GX_CC_C2,
  GX_CC_A2,
  GX_CC_TEXC,
  GX_CC_TEXA,
  GX_CC_RASC,
  GX_CC_RASA,
  GX_CC_ONE,
  GX_CC_HALF,
  GX_CC_KONST,
  GX_CC_ZERO,
};
enum GXTevAlphaArg : u8 {
  GX_CA_APREV,
  GX_CA_A0,
  GX_CA_A1,
  GX_CA_A2,
  GX_CA_TEXA,
  GX_CA_RASA,
  GX_CA_KONST,
  GX_CA_ZERO,
};
enum GXTevOp : u8 { GX_TEV_ADD, GX_TEV_SUB };
enum GXTevBias : u8 { GX_TB_ZERO, GX_TB_ADDHALF, GX_TB_SUBHALF };
enum GXTevScale : u8 { GX_CS_SCALE_1, GX_CS_SCALE_2, GX_CS_SCALE_4, GX_CS_DIVIDE_2 };
enum GXTevRegID : u8 { GX_TEVPREV, GX_TEVREG0, GX_TEVREG1, GX_TEVREG2 };
enum GXTevMode : u8 { GX_MODULATE, GX_DECAL, GX_BLEND, GX_REPLACE, GX_PASSCLR };

enum GXTevKColorID : u8 { GX_KCOLOR0, GX_KCOLOR1, GX_KCOLOR2, GX_KCOLOR3 };
// Konstant selections: fixed fractions, a whole konstant colour, or one of its channels.
enum GXTevKColorSel : u8 {
  GX_TEV_KCSEL_1,
  GX_TEV_KCSEL_7_8,
  GX_TEV_KCSEL_3_4,
  GX_TEV_KCSEL_5_8,
  GX_TEV_KCSEL_1_2,
  GX_TEV_KCSEL_3_8,
  GX_TEV_KCSEL_1_4,
  GX_TEV_KCSEL_1_8,
  GX_TEV_KCSEL_K0 = 0x0C,
  GX_TEV_KCSEL_K1,
  GX_TEV_KCSEL_K2,
  GX_TEV_KCSEL_K3,
  GX_TEV_KCSEL_K0_R,
  GX_TEV_KCSEL_K1_R,
  GX_TEV_KCSEL_K2_R,
  GX_TEV_KCSEL_K3_R,
  GX_TEV_KCSEL_K0_G,
  GX_TEV_KCSEL_K1_G,
  GX_TEV_KCSEL_K2_G,
  GX_TEV_KCSEL_K3_G,
  GX_TEV_KCSEL_K0_B,
  GX_TEV_KCSEL_K1_B,
  GX_TEV_KCSEL_K2_B,
  GX_TEV_KCSEL_K3_B,
  GX_TEV_KCSEL_K0_A,
  GX_TEV_KCSEL_K1_A,
  GX_TEV_KCSEL_K2_A,
  GX_TEV_KCSEL_K3_A,
};
enum GXTevKAlphaSel : u8 {
  GX_TEV_KASEL_1,
  GX_TEV_KASEL_7_8,
  GX_TEV_KASEL_3_4,
  GX_TEV_KASEL_5_8,
  GX_TEV_KASEL_1_2,
  GX_TEV_KASEL_3_8,
  GX_TEV_KASEL_1_4,
  GX_TEV_KASEL_1_8,
  GX_TEV_KASEL_K0_R = 0x10,
  GX_TEV_KASEL_K1_R,
  GX_TEV_KASEL_K2_R,
  GX_TEV_KASEL_K3_R,
  GX_TEV_KASEL_K0_G,
  GX_TEV_KASEL_K1_G,
  GX_TEV_KASEL_K2_G,
  GX_TEV_KASEL_K3_G,
  GX_TEV_KASEL_K0_B,
  GX_TEV_KASEL_K1_B,
  GX_TEV_KASEL_K2_B,
  GX_TEV_KASEL_K3_B,
  GX_TEV_KASEL_K0_A,
  GX_TEV_KASEL_K1_A,
  GX_TEV_KASEL_K2_A,
  GX_TEV_KASEL_K3_A,
};
enum GXTevSwapSel : u8 { GX_TEV_SWAP0, GX_TEV_SWAP1, GX_TEV_SWAP2, GX_TEV_SWAP3 };
enum GXTevColorChan : u8 { GX_CH_RED, GX_CH_GREEN, GX_CH_BLUE, GX_CH_ALPHA };

enum GXCompare : u8 {
  GX_NEVER,
  GX_LESS,
  GX_EQUAL,
  GX_LEQUAL,
  GX_GREATER,
  GX_NEQUAL,
  GX_GEQUAL,
  GX_ALWAYS
};
enum GXAlphaOp : u8 { GX_AOP_AND, GX_AOP_OR, GX_AOP_XOR, GX_AOP_XNOR };

enum GXBlendMode : u8 { GX_BM_NONE, GX_BM_BLEND, GX_BM_LOGIC, GX_BM_SUBTRACT };
enum GXBlendFactor : u8 {
  GX_BL_ZERO,
  GX_BL_ONE,
  GX_BL_SRCCLR,
  GX_BL_INVSRCCLR,
  GX_BL_SRCALPHA,
  GX_BL_INVSRCALPHA,
  GX_BL_DSTALPHA,
  GX_BL_INVDSTALPHA,
  GX_BL_DSTCLR = GX_BL_SRCCLR,
  GX_BL_INVDSTCLR = GX_BL_INVSRCCLR,
};
enum GXLogicOp : u8 {
  GX_LO_CLEAR,
  GX_LO_AND,
  GX_LO_REVAND,
  GX_LO_COPY,
  GX_LO_INVAND,
  GX_LO_NOOP,
  GX_LO_XOR,
  GX_LO_OR,
  GX_LO_NOR,
  GX_LO_EQUIV,
  GX_LO_INV,
  GX_LO_REVOR,
  GX_LO_INVCOPY,
  GX_LO_INVOR,
  GX_LO_NAND,
  GX_LO_SET,
};

// Culling: front faces are those whose vertices run clockwise on the screen.
enum GXCullMode : u8 { GX_CULL_NONE, GX_CULL_FRONT, GX_CULL_BACK, GX_CULL_ALL };

enum GXFogType : u8 {
  GX_FOG_NONE = 0,
  GX_FOG_PERSP_LIN = 2,
  GX_FOG_PERSP_EXP = 4,
  GX_FOG_PERSP_EXP2 = 5,
  GX_FOG_PERSP_REVEXP = 6,
  GX_FOG_PERSP_REVEXP2 = 7,
  GX_FOG_ORTHO_LIN = 10,
  GX_FOG_ORTHO_EXP = 12,
  GX_FOG_ORTHO_EXP2 = 13,
  GX_FOG_ORTHO_REVEXP = 14,
  GX_FOG_ORTHO_REVEXP2 = 15,
  GX_FOG_LIN = GX_FOG_PERSP_LIN,
  GX_FOG_EXP = GX_FOG_PERSP_EXP,
  GX_FOG_EXP2 = GX_FOG_PERSP_EXP2,
  GX_FOG_REVEXP = GX_FOG_PERSP_REVEXP,
  GX_FOG_REVEXP2 = GX_FOG_PERSP_REVEXP2,
};

enum GXColorSrc : u8 { GX_SRC_REG, GX_SRC_VTX };
enum GXDiffuseFn : u8 { GX_DF_NONE, GX_DF_SIGN, GX_DF_CLAMP };
enum GXAttnFn : u8 { GX_AF_SPEC, GX_AF_SPOT, GX_AF_NONE };
enum GXLightID : u32 {
  GX_LIGHT_NULL = 0,
  GX_LIGHT0 = 1u << 0,
  GX_LIGHT1 = 1u << 1,
  GX_LIGHT2 = 1u << 2,
  GX_LIGHT3 = 1u << 3,
  GX_LIGHT4 = 1u << 4,
  GX_LIGHT5 = 1u << 5,
  GX_LIGHT6 = 1u << 6,
  GX_LIGHT7 = 1u << 7,
};

enum GXTexWrapMode : u8 { GX_CLAMP, GX_REPEAT, GX_MIRROR };
enum GXTexFilter : u8 {
  GX_NEAR,
  GX_LINEAR,
  GX_NEAR_MIP_NEAR,
  GX_LIN_MIP_NEAR,
  GX_NEAR_MIP_LIN,
  GX_LIN_MIP_LIN
};
enum GXAnisotropy : u8 { GX_ANISO_1, GX_ANISO_2, GX_ANISO_4 };

// Texture formats (and the formats a frame-buffer copy can write).
enum GXTexFmt : u32 {
  GX_TF_I4 = 0x0,
  GX_TF_I8 = 0x1,
  GX_TF_IA4 = 0x2,
  GX_TF_IA8 = 0x3,
  GX_TF_RGB565 = 0x4,
  GX_TF_RGB5A3 = 0x5,
  GX_TF_RGBA8 = 0x6,
  GX_TF_CMPR = 0xE,
  GX_TF_A8 = 0x27,  // copy only: the alpha channel as intensity
};
enum GXCITexFmt : u32 { GX_TF_C4 = 0x8, GX_TF_C8 = 0x9, GX_TF_C14X2 = 0xA };
enum GXTlutFmt : u32 { GX_TL_IA8, GX_TL_RGB565, GX_TL_RGB5A3 };
enum GXTlut : u32 {
  GX_TLUT0,
  GX_TLUT1,
  GX_TLUT2,
  GX_TLUT3,
  GX_TLUT4,
  GX_TLUT5,
  GX_TLUT6,
  GX_TLUT7,
  GX_TLUT8,
  GX_TLUT9,
  GX_TLUT10,
  GX_TLUT11,
  GX_TLUT12,
  GX_TLUT13,
  GX_TLUT14,
  GX_TLUT15,
  GX_MAX_TLUT,
};

enum GXProjectionType : u8 { GX_PERSPECTIVE, GX_ORTHOGRAPHIC };

enum GXPixelFmt : u8 { GX_PF_RGB8_Z24, GX_PF_RGBA6_Z24, GX_PF_RGB565_Z16, GX_PF_Z24 };
enum GXZFmt16 : u8 { GX_ZC_LINEAR, GX_ZC_NEAR, GX_ZC_MID, GX_ZC_FAR };

// A texture: image address, size, format, addressing and filtering. Set up with GXInitTexObj*.
struct GXTexObj {
  const void* image;
  u16 width, height;
  u32 format;
  u8 wrap_s, wrap_t, mipmap, min_filter, mag_filter, tlut, is_ci, pad;
  f32 min_lod, max_lod, lod_bias;
};

// A colour lookup table in memory.
struct GXTlutObj {
  const void* lut;
  u32 format;
  u16 entries;
  u16 pad;
};

// A hardware light: position and direction in view space, colour, angle and distance
// attenuation coefficients.
struct GXLightObj {
  f32 pos[3];
  f32 dir[3];
  f32 a[3];
  f32 k[3];
  GXColor color;
};

// The graphics command FIFO.
struct GXFifoObj {
  u8* base;
  u32 size;
  u32 pad[6];
};

typedef void (*GXDrawDoneCallback)();
typedef void (*GXBreakPtCallback)();

// ---- Set-up ----

// Starts the graphics library over the given command FIFO (the video output must be open,
// VIInit) and sets every state to its power-on default. Returns the FIFO object.
GXFifoObj* GXInit(void* fifo_base, u32 fifo_size);
GXFifoObj* GXGetCPUFifo();
// The FIFO's read (processor) and write (CPU) pointers.
void GXGetFifoPtrs(GXFifoObj* fifo, void** read_ptr, void** write_ptr);

// ---- Vertex formats and drawing ----

void GXClearVtxDesc();
void GXSetVtxDesc(GXAttr attr, GXAttrType type);
void GXSetVtxDescv(const GXVtxDescList* list);  // ends at GX_VA_NULL
void GXSetVtxAttrFmt(GXVtxFmt fmt, GXAttr attr, GXCompCnt cnt, GXCompType type, u8 frac);
// Indexed attributes read element i at base + i * stride (the console's byte order).
void GXSetArray(GXAttr attr, const void* base, u8 stride);
void GXInvalidateVtxCache();

// Starts a primitive of n vertices in vertex format fmt; the vertex data calls follow, in
// attribute order, then GXEnd draws it (or, while a display list records, stores it).
void GXBegin(GXPrimitive prim, GXVtxFmt fmt, u16 nverts);
void GXEnd();

void GXMatrixIndex1u8(u8 index);
void GXPosition3f32(f32 x, f32 y, f32 z);
void GXPosition2f32(f32 x, f32 y);
void GXPosition3s16(s16 x, s16 y, s16 z);
void GXPosition2s16(s16 x, s16 y);
void GXPosition3u16(u16 x, u16 y, u16 z);
void GXPosition3s8(s8 x, s8 y, s8 z);
void GXPosition3u8(u8 x, u8 y, u8 z);
void GXPosition1x16(u16 index);
void GXPosition1x8(u8 index);
void GXNormal3f32(f32 x, f32 y, f32 z);
void GXNormal3s16(s16 x, s16 y, s16 z);
void GXNormal3s8(s8 x, s8 y, s8 z);
void GXNormal1x16(u16 index);
void GXNormal1x8(u8 index);
void GXColor4u8(u8 r, u8 g, u8 b, u8 a);
void GXColor3u8(u8 r, u8 g, u8 b);
void GXColor1u32(u32 rgba);
void GXColor1u16(u16 packed);
void GXColor1x16(u16 index);
void GXColor1x8(u8 index);
void GXTexCoord2f32(f32 s, f32 t);
void GXTexCoord2s16(s16 s, s16 t);
void GXTexCoord2u16(u16 s, u16 t);
void GXTexCoord2s8(s8 s, s8 t);
void GXTexCoord2u8(u8 s, u8 t);
void GXTexCoord1f32(f32 s);
void GXTexCoord1x16(u16 index);
void GXTexCoord1x8(u8 index);

// ---- Display lists ----

// Records the following primitives into buf (32-byte aligned, size a multiple of 32). State
// calls made while recording take effect at once and are not recorded.
void GXBeginDisplayList(void* buf, u32 size);
// Ends recording; returns the list's size padded to 32 bytes, or 0 when it overflowed.
u32 GXEndDisplayList();
// Runs a list of primitive commands (padding 0x00, primitives 0x80..0xBF | vertex format,
// a big-endian vertex count, the vertices). A malformed list is reported and drawn no further.
void GXCallDisplayList(const void* list, u32 nbytes);

// ---- Transform ----

void GXSetProjection(const f32 mtx[4][4], GXProjectionType type);
// Seven values: the type, then the six matrix elements that the type uses.
void GXSetProjectionv(const f32* p);
void GXGetProjectionv(f32* p);
void GXLoadPosMtxImm(const f32 mtx[3][4], u32 id);
void GXLoadNrmMtxImm(const f32 mtx[3][4], u32 id);  // the upper 3x3 is used
void GXSetCurrentMtx(u32 id);
void GXLoadTexMtxImm(const f32 mtx[][4], u32 id, GXTexMtxType type);
void GXSetViewport(f32 left, f32 top, f32 width, f32 height, f32 nearz, f32 farz);
void GXSetViewportJitter(f32 left, f32 top, f32 width, f32 height, f32 nearz, f32 farz, u32 field);
void GXGetViewportv(f32* vp);  // left, top, width, height, near, far
void GXSetScissor(u32 left, u32 top, u32 width, u32 height);
void GXGetScissor(u32* left, u32* top, u32* width, u32* height);
void GXSetScissorBoxOffset(s32 x, s32 y);
void GXSetClipMode(BOOL clip_enabled);
void GXSetCoPlanar(BOOL enable);

// ---- Texture-coordinate generation ----

void GXSetNumTexGens(u8 n);
void GXSetTexCoordGen(GXTexCoordID dst, GXTexGenType type, GXTexGenSrc src, u32 mtx);
// As GXSetTexCoordGen; normalize scales the source vector to unit length first. Only the
// identity post-transform is supported.
void GXSetTexCoordGen2(GXTexCoordID dst, GXTexGenType type, GXTexGenSrc src, u32 mtx,
                       BOOL normalize, u32 post_mtx);

// ---- Lighting channels ----

void GXSetNumChans(u8 n);
void GXSetChanCtrl(GXChannelID chan, BOOL enable, GXColorSrc amb_src, GXColorSrc mat_src,
                   u32 light_mask, GXDiffuseFn diff_fn, GXAttnFn attn_fn);
void GXSetChanAmbColor(GXChannelID chan, GXColor color);
void GXSetChanMatColor(GXChannelID chan, GXColor color);
void GXInitLightPos(GXLightObj* lt, f32 x, f32 y, f32 z);
void GXInitLightDir(GXLightObj* lt, f32 nx, f32 ny, f32 nz);
void GXInitLightColor(GXLightObj* lt, GXColor color);
void GXInitLightAttn(GXLightObj* lt, f32 a0, f32 a1, f32 a2, f32 k0, f32 k1, f32 k2);
void GXInitLightAttnA(GXLightObj* lt, f32 a0, f32 a1, f32 a2);
void GXInitLightAttnK(GXLightObj* lt, f32 k0, f32 k1, f32 k2);
void GXLoadLightObjImm(const GXLightObj* lt, GXLightID light);

// ---- Texture environment ----

void GXSetNumTevStages(u8 n);
void GXSetTevOrder(GXTevStageID stage, GXTexCoordID coord, u32 map, GXChannelID color);
void GXSetTevColorIn(GXTevStageID stage, GXTevColorArg a, GXTevColorArg b, GXTevColorArg c,
                     GXTevColorArg d);
void GXSetTevAlphaIn(GXTevStageID stage, GXTevAlphaArg a, GXTevAlphaArg b, GXTevAlphaArg c,
                     GXTevAlphaArg d);
void GXSetTevColorOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, BOOL clamp,
                     GXTevRegID out);
void GXSetTevAlphaOp(GXTevStageID stage, GXTevOp op, GXTevBias bias, GXTevScale scale, BOOL clamp,
                     GXTevRegID out);
// Preset combiners for one stage: modulate, decal, blend, replace, pass the colour.
void GXSetTevOp(GXTevStageID stage, GXTevMode mode);
void GXSetTevColor(GXTevRegID reg, GXColor color);
void GXSetTevKColor(GXTevKColorID id, GXColor color);
void GXSetTevKColorSel(GXTevStageID stage, GXTevKColorSel sel);
void GXSetTevKAlphaSel(GXTevStageID stage, GXTevKAlphaSel sel);
void GXSetTevSwapMode(GXTevStageID stage, GXTevSwapSel ras_sel, GXTevSwapSel tex_sel);
void GXSetTevSwapModeTable(GXTevSwapSel table, GXTevColorChan red, GXTevColorChan green,
                           GXTevColorChan blue, GXTevColorChan alpha);
// Indirect texturing is not used; only 0 stages are accepted.
void GXSetNumIndStages(u8 n);
void GXSetTevDirect(GXTevStageID stage);

// ---- Pixel state ----

void GXSetAlphaCompare(GXCompare comp0, u8 ref0, GXAlphaOp op, GXCompare comp1, u8 ref1);
void GXSetZMode(BOOL compare, GXCompare func, BOOL update);
void GXSetZCompLoc(BOOL before_tex);
void GXSetBlendMode(GXBlendMode type, GXBlendFactor src, GXBlendFactor dst, GXLogicOp op);
void GXSetCullMode(GXCullMode mode);
void GXGetCullMode(GXCullMode* mode);
void GXSetFog(GXFogType type, f32 startz, f32 endz, f32 nearz, f32 farz, GXColor color);
void GXSetColorUpdate(BOOL update);
void GXSetAlphaUpdate(BOOL update);
void GXSetDstAlpha(BOOL enable, u8 alpha);
void GXSetDither(BOOL dither);
void GXSetPixelFmt(GXPixelFmt pix_fmt, GXZFmt16 z_fmt);
void GXSetFieldMode(BOOL field_mode, BOOL half_aspect_ratio);

// ---- Textures ----

void GXInitTexObj(GXTexObj* obj, const void* image, u16 width, u16 height, GXTexFmt format,
                  GXTexWrapMode wrap_s, GXTexWrapMode wrap_t, BOOL mipmap);
void GXInitTexObjCI(GXTexObj* obj, const void* image, u16 width, u16 height, GXCITexFmt format,
                    GXTexWrapMode wrap_s, GXTexWrapMode wrap_t, BOOL mipmap, u32 tlut_name);
void GXInitTexObjLOD(GXTexObj* obj, GXTexFilter min_filt, GXTexFilter mag_filt, f32 min_lod,
                     f32 max_lod, f32 lod_bias, BOOL bias_clamp, BOOL do_edge_lod,
                     GXAnisotropy max_aniso);
void GXInitTexObjWrapMode(GXTexObj* obj, GXTexWrapMode s, GXTexWrapMode t);
void GXInitTexObjFilter(GXTexObj* obj, GXTexFilter min_filt, GXTexFilter mag_filt);
// Binds a texture to a texture map. Bad sizes or formats are reported and bind nothing.
void GXLoadTexObj(const GXTexObj* obj, GXTexMapID map);
void GXInitTlutObj(GXTlutObj* obj, const void* lut, GXTlutFmt format, u16 n_entries);
void GXLoadTlut(const GXTlutObj* obj, u32 tlut_name);
// Forgets what the texture cache holds: images and lookup tables are read again at their next
// use (call it after changing texture memory).
void GXInvalidateTexAll();
// Bytes of an image of the given size and format (with its mipmap levels up to max_lod).
u32 GXGetTexBufferSize(u16 width, u16 height, u32 format, BOOL mipmap, u8 max_lod);

// ---- Frame-buffer copies ----

void GXSetCopyClear(GXColor clear_color, u32 clear_z);
void GXSetDispCopySrc(u16 left, u16 top, u16 width, u16 height);
void GXSetDispCopyDst(u16 width, u16 height);
u32 GXSetDispCopyYScale(f32 y_scale);  // returns the number of lines the copy writes
f32 GXGetYScaleFactor(u16 efb_height, u16 xfb_height);
void GXSetCopyFilter(BOOL aa, const u8 sample_pattern[12][2], BOOL vf, const u8 vfilter[7]);
// Copies the embedded frame buffer (through the vertical filter) into an external frame
// buffer for the video interface; clear resets the copied area to the copy-clear colour and z.
void GXCopyDisp(void* dest, BOOL clear);
void GXSetTexCopySrc(u16 left, u16 top, u16 width, u16 height);
// Destination size and format of a texture copy; mipmap halves the picture with a box filter.
void GXSetTexCopyDst(u16 width, u16 height, GXTexFmt format, BOOL mipmap);
// Copies the source rectangle into texture memory at dest. The texture stays on the graphics
// side: a GXTexObj over dest with the copy's size and format draws it.
void GXCopyTex(void* dest, BOOL clear);

// ---- Synchronisation ----

void GXFlush();
// Puts a draw-done marker into the command stream; the draw-done callback runs when the
// processor reaches it.
void GXSetDrawDone();
void GXWaitDrawDone();
// Returns when everything issued so far has been drawn.
void GXDrawDone();
void GXAbortFrame();
void GXResetWriteGatherPipe();
GXDrawDoneCallback GXSetDrawDoneCallback(GXDrawDoneCallback cb);
GXBreakPtCallback GXSetBreakPtCallback(GXBreakPtCallback cb);
// The processor stops when its read pointer reaches break_pt and calls the breakpoint callback;
// it goes on once the breakpoint is disabled or moved.
void GXEnableBreakPt(void* break_pt);
void GXDisableBreakPt();

// ---- Host side ----

// Reads the embedded frame buffer's rectangle as RGBA rows from the top (alpha 255 in the
// formats without destination alpha).
void gx_host_read_efb(u32 left, u32 top, u32 width, u32 height, u8* rgba);
// Reads the picture that GXCopyTex put at dest as a width x height RGBA8 texture, as RGBA rows
// from the top; false, with rgba untouched, when dest holds no such copy or was written since.
bool gx_host_read_rgba8_copy(const void* dest, u32 width, u32 height, u8* rgba);

struct GXHostStats {
  u32 programs_compiled;  // distinct shader programs built so far
  u32 draws;              // primitives drawn
  u32 textures_decoded;   // texture images decoded and uploaded
};
GXHostStats gx_host_stats();
// The OpenGL renderer that draws the pictures (its GL_RENDERER string, for the benchmarks to say
// where they measured); "" before the video interface has made its context.
const char* gx_host_renderer();
