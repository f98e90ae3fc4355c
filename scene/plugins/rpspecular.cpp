// rpspecular.cpp -- the specular data plug-in of materials and geometry with the material's
// stream chunk, the three Phong textures made while the renderer is open, and the half-vector
// specular matrix.

#include <cmath>
#include <cstring>

#include "scene/plugins/plugins_local.h"
#include "scene/plugins/rv_plugins.h"

// Attaching reserves specular data inside materials and geometry and ties the texture set-up to
// the engine's open and close. The first open draws the highlight pictures one after another
// through a shared image into textures, and the last close frees them. Material chunks carry the
// reflection texture alone; the other settings have to be made at run time.
// load_specular_texture_matrix has SpecularMaterialCalcMatrix turn one material's light and camera
// into SpecularMatrix, a single global, so the result must be used before another material is
// computed.
s32 SpecularGeometryOffset = -1, SpecularMaterialOffset = -1, SpecularInstances = 0;
const f32 PhongCoefficients[PHONG_TEXTURE_COUNT] = {10.0f, 25.0f, 40.0f};
RwTexture* PhongTextures[PHONG_TEXTURE_COUNT] = {};
RwMatrix SpecularMatrix = {};

namespace {

// The picture every Phong texture is drawn through: 128 x 128 texels of 4 bytes.
RwImage* Image = nullptr;
// The image borrows this static array, so each picture must be copied into its raster before the
// next one is drawn over it.
u8 ImagePixels[PHONG_TEXTURE_SIZE * PHONG_TEXTURE_SIZE * 4];

SpecularMaterialData* material_data(void* material, s32 offset) {
  return reinterpret_cast<SpecularMaterialData*>(static_cast<u8*>(material) + offset);
}
const SpecularMaterialData* material_data(const void* material, s32 offset) {
  return reinterpret_cast<const SpecularMaterialData*>(static_cast<const u8*>(material) + offset);
}
SpecularGeometryData* geometry_data(void* geometry, s32 offset) {
  return reinterpret_cast<SpecularGeometryData*>(static_cast<u8*>(geometry) + offset);
}

void* material_construct(void* material, s32 offset, s32) {
  SpecularMaterialData* d = material_data(material, offset);
  *d = {};
  // White leaves the highlight in the light's own colour, scaled by the specular coefficient,
  // until a tint is set.
  d->color = {255, 255, 255, 255};
  return material;
}
// The copy keeps the look (light, camera, texture, value, colour, flags); the parked texture,
// the saved coefficients, the forced clipping and the depth offset start afresh.
void* material_copy(void* dst, const void* src, s32 offset, s32) {
  SpecularMaterialData* d = material_data(dst, offset);
  const SpecularMaterialData* s = material_data(src, offset);
  // Plain pointer copies take no references, which fits the null destructor at registration: the
  // material owns none of these objects, so their owners must keep them alive while it is used.
  d->light = s->light;
  d->cameraFrame = s->cameraFrame;
  d->reflection = s->reflection;
  d->value = s->value;
  d->color = s->color;
  d->flags = s->flags;
  return dst;
}

void* geometry_construct(void* geometry, s32 offset, s32) {
  *geometry_data(geometry, offset) = {nullptr, -1};
  return geometry;
}
void* geometry_destruct(void* geometry, s32 offset, s32) {
  SpecularGeometryData* d = geometry_data(geometry, offset);
  RwFree(d->reserved.get());
  d->reserved = nullptr;
  return geometry;
}
void* geometry_copy(void* dst, const void* src, s32 offset, s32) {
  SpecularGeometryData* d = geometry_data(dst, offset);
  // Frees what dst held and leaves its reserved block null instead of sharing the one of src,
  // because each destructor frees its own and a shared block would be freed twice.
  geometry_destruct(dst, offset, 0);
  d->specularMaterial = geometry_data(const_cast<void*>(src), offset)->specularMaterial;
  return dst;
}

// 1 / sqrt(x) from the integer estimate, refined by two Newton steps folded into one expression;
// 0 gives the zero vector's scale, 0.
f32 inverse_sqrt(f32 x) {
  if (x <= 0.0f) return 0.0f;
  u32 bits;
  std::memcpy(&bits, &x, 4);
  // Halving the bits roughly halves the exponent and the subtraction negates it, which gives a
  // first estimate. For x = 4 it is about 0.483, and the refined result is about 0.5.
  bits = 0x5F375A00u - bits / 2;
  f32 y0;
  std::memcpy(&y0, &bits, 4);
  const f32 a = x * y0 * y0;
  // With y1 = y0 (3 - a) / 2 and y2 = y1 (3 - x y1 y1) / 2, the halves gather into the factor
  // 1/16.
  return 0.0625f * y0 * (3.0f - a) * (12.0f - (3.0f - a) * (3.0f - a) * a);
}

void normalize(RwV3d* v) { RwV3dScale(v, v, inverse_sqrt(RwV3dDotProduct(v, v))); }

RpMaterial* force_clipping(RpMaterial* material, void* value) {
  // value must point at a u32, as specskin_force_clipping_clump passes it. Returning the material
  // keeps the iteration going; null would end it.
  RpMaterialGetSpecularData(material)->forcedClipping = *static_cast<u32*>(value);
  return material;
}
RpAtomic* force_clipping_atomic(RpAtomic* atomic, void* value) {
  if (RpGeometry* g = RpAtomicGetGeometry(atomic))
    RpGeometryForAllMaterials(g, force_clipping, value);
  return atomic;
}

}  // namespace

// ---- Registration -------------------------------------------------------------------------------
void* SpecularOpen(void* instance, s32, s32) {
  // The count lets several engine instances share one set of textures: the first open makes them,
  // and the close that brings the count back to 0 frees them.
  if (SpecularInstances++ == 0) specskin_open_images();
  return instance;
}

void* SpecularClose(void* instance, s32, s32) {
  if (--SpecularInstances == 0) specskin_close_images();
  return instance;
}

RwBool RpSpecularPluginAttach() {
  // Size 0 asks for no engine-level storage, just for the open and close calls. Attaching has to
  // come before any material or geometry is created, since their allocations include the plug-in
  // data.
  if (RwEngineRegisterPlugin(0, rwID_SPECULARPLUGIN, SpecularOpen, SpecularClose) < 0) return FALSE;
  SpecularGeometryOffset =
      RpGeometryRegisterPlugin(sizeof(SpecularGeometryData), rwID_SPECULARDATA, geometry_construct,
                               geometry_destruct, geometry_copy);
  if (SpecularGeometryOffset < 0) return FALSE;
  SpecularMaterialOffset = RpMaterialRegisterPlugin(sizeof(SpecularMaterialData), rwID_SPECULARDATA,
                                                    material_construct, nullptr, material_copy);
  if (SpecularMaterialOffset < 0) return FALSE;
  // Stream functions attach to data already registered under the same identifier, so this follows
  // the material registration.
  return RpMaterialRegisterPluginStream(rwID_SPECULARDATA, SpecularMaterialStreamRead,
                                        SpecularMaterialStreamWrite,
                                        SpecularMaterialStreamGetSize) >= 0;
}

// ---- Material chunk -----------------------------------------------------------------------------
RwStream* SpecularMaterialStreamRead(RwStream* s, s32 length, void* material, s32 offset, s32) {
  s32 hasTexture = 0;
  if (length < 4) {
    _rwErrorSetf(rwE_BADCHUNK, "specular chunk: %d bytes, at least 4 expected", length);
    return nullptr;
  }
  if (!RwStreamReadInt32(s, &hasTexture, 4)) return nullptr;
  if (!hasTexture) return s;
  RwTexture* texture = nullptr;
  if (!RwStreamFindChunk(s, rwID_TEXTURE, nullptr, nullptr) ||
      !(texture = RwTextureStreamRead(s))) {
    // A message the texture reader has already set says more about the cause, so the general one
    // is used only when there is none.
    if (RwErrorGetMessage()[0] == '\0')
      _rwErrorSetf(rwE_BADCHUNK, "specular chunk: its reflection texture cannot be found");
    return nullptr;
  }
  // The specular data never owns its textures: give back the reference the read took.
  RwTextureDestroy(texture);
  material_data(material, offset)->reflection = texture;
  return s;
}

RwStream* SpecularMaterialStreamWrite(RwStream* s, s32, const void* material, s32 offset, s32) {
  const RwTexture* texture = material_data(material, offset)->reflection;
  const s32 hasTexture = texture ? 1 : 0;
  if (!RwStreamWriteInt32(s, &hasTexture, 4)) return nullptr;
  return !texture || RwTextureStreamWrite(texture, s) ? s : nullptr;
}

s32 SpecularMaterialStreamGetSize(const void* material, s32 offset, s32) {
  const RwTexture* texture = material_data(material, offset)->reflection;
  return 4 + (texture ? RwTextureStreamGetSize(texture) : 0);
}

// ---- Phong textures -----------------------------------------------------------------------------
u8 phong_texel(s32 x, s32 y, f32 c) {
  // x and y run from 0 to 127, so u and v span -1 to 1, and q is the squared z of a unit normal
  // with that x and y. Outside the unit circle there is no such normal and q is held at 0.
  const f32 u = 2.0f * f32(x) / 127.0f - 1.0f;
  const f32 v = 2.0f * f32(y) / 127.0f - 1.0f;
  f32 q = 1.0f - u * u - v * v;
  if (!(q > 0.0f)) q = 0.0f;
  // Halving the exponent gives z to the power c without a square root. With c = 10, texel (63, 63)
  // has p of about 0.9994 and becomes 254 + 1 = 255. On the border p is 0 and the texel is 1, so
  // opposite edges match when the texture wraps.
  const f32 p = std::pow(q, c / 2.0f);
  const s32 g = s32(254.99f * p) + 1;
  return u8(g < 255 ? g : 255);
}

RwBool CreatePhongImage(s32 index, f32 c) {
  u8* texel = ImagePixels;
  for (s32 y = 0; y < PHONG_TEXTURE_SIZE; ++y)
    for (s32 x = 0; x < PHONG_TEXTURE_SIZE; ++x, texel += 4) {
      const u8 g = phong_texel(x, y, c);
      texel[0] = texel[1] = texel[2] = g;
      texel[3] = 255;
    }
  return Image && PhongTextures[index] &&
         RwRasterSetFromImage(RwTextureGetRaster(PhongTextures[index]), Image) != nullptr;
}

RwBool specskin_open_images() {
  Image = RwImageCreate(PHONG_TEXTURE_SIZE, PHONG_TEXTURE_SIZE, 32);
  if (!Image) return FALSE;
  RwImageSetStride(Image, PHONG_TEXTURE_SIZE * 4);
  RwImageSetPixels(Image, ImagePixels);
  for (s32 i = 0; i < PHONG_TEXTURE_COUNT; ++i) {
    RwRaster* raster = RwRasterCreate(PHONG_TEXTURE_SIZE, PHONG_TEXTURE_SIZE, 32,
                                      rwRASTERTYPETEXTURE | rwRASTERFORMAT888);
    if (!raster) return FALSE;
    PhongTextures[i] = RwTextureCreate(raster);
    if (!PhongTextures[i]) {
      // No texture owns the raster yet, so it is destroyed by hand. Textures from earlier rounds
      // stay in the array, where specskin_close_images finds them.
      RwRasterDestroy(raster);
      return FALSE;
    }
    RwTextureSetFilterMode(PhongTextures[i], rwFILTERLINEAR);
    RwTextureSetAddressing(PhongTextures[i], rwTEXTUREADDRESSWRAP);
  }
  for (s32 i = 0; i < PHONG_TEXTURE_COUNT; ++i)
    if (!CreatePhongImage(i, PhongCoefficients[i])) return FALSE;
  return TRUE;
}

void specskin_close_images() {
  RwImageDestroy(Image);
  Image = nullptr;
  // Looping by reference clears the array's own slots, so no stale pointer is left for
  // CreatePhongImage to draw into.
  for (RwTexture*& texture : PhongTextures) {
    if (texture) RwTextureDestroy(texture);
    texture = nullptr;
  }
}

// ---- Specular matrix ----------------------------------------------------------------------------
void SpecularMaterialCalcMatrix(const RpMaterial* material) {
  const SpecularMaterialData* d = RpMaterialGetSpecularData(material);
  RwFrame* lightFrame = d->light ? RpLightGetFrame(d->light) : nullptr;
  // Without a light that has a frame, SpecularMatrix keeps its previous contents.
  if (!lightFrame) return;
  const RwV3d L = RwFrameGetLTM(lightFrame)->at;
  RwV3d C = d->cameraFrame ? RwFrameGetLTM(d->cameraFrame)->at : RwV3d{0, 0, 0};
  const f32 lc = RwV3dDotProduct(&L, &C);
  // A camera direction opposed to the light is mirrored across the plane perpendicular to L, so
  // that L + C cannot cancel out. With L = (0, 0, 1) and C = (0.6, 0, -0.8), lc is -0.8 and C
  // becomes (0.6, 0, 0.8).
  if (lc < 0.0f) {
    RwV3d reflect;
    RwV3dScale(&reflect, &L, 2.0f * lc);
    RwV3dSub(&C, &C, &reflect);
  }
  RwV3d H;
  RwV3dAdd(&H, &L, &C);
  normalize(&H);
  const RwV3d yAxis = {0.0f, 1.0f, 0.0f};
  RwV3d right, up;
  RwV3dCrossProduct(&right, &yAxis, &H);
  normalize(&right);
  // H and right are perpendicular, so for an H off the y axis up has unit length without another
  // normalize.
  RwV3dCrossProduct(&up, &H, &right);
  SpecularMatrix.right = right;
  SpecularMatrix.up = up;
  SpecularMatrix.at = H;
}

void specskin_force_clipping_clump(RpClump* clump, u32 value) {
  // The address of the parameter is enough, because the iteration ends before this function
  // returns.
  RpClumpForAllAtomics(clump, force_clipping_atomic, &value);
}
