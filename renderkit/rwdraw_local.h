// rwdraw_local.h -- state shared by the renderer kit's drawing sources: the render states, the
// current camera's transforms, raster binding and the device's engine data.
#pragma once

#include "platform/sdl/gx.h"
#include "renderkit/rwdraw.h"

namespace rwgc {

struct RenderStates {
  RwRaster* raster = nullptr;
  s32 addressU = rwTEXTUREADDRESSWRAP, addressV = rwTEXTUREADDRESSWRAP;
  s32 zTest = 1, zWrite = 1;
  s32 shadeMode = 2;
  s32 filter = rwFILTERLINEAR;
  s32 srcBlend = rwBLENDSRCALPHA, dstBlend = rwBLENDINVSRCALPHA;
  s32 vertexAlpha = 0;
  s32 fogEnable = 0;
  u32 fogColor = 0xFF000000u;
  s32 fogType = rwFOGTYPELINEAR;
  f32 fogDensity = 1.0f;
  s32 cullMode = rwCULLMODECULLBACK;
};
RenderStates& states();

// Puts the pixel states (depth, culling, fog) on the graphics processor, and the blend mode:
// blending is on when the vertex-alpha state is on or `alpha` says the drawing needs it.
void apply_pixel_states();
void apply_blend(bool alpha);
// Puts the states back to their start values (at engine open).
void reset_states();

// The current camera's transforms: view (world to view space) and projection, and the size of
// its raster.
struct CameraSetup {
  RwCamera* camera = nullptr;
  Mtx view;
  u32 width = 640, height = 480;
};
CameraSetup& current();
// Loads the camera's projection; ortho2d: pixels of the raster with y down and depth as given.
void load_projection(const RwCamera* camera);
void load_projection_2d(u32 width, u32 height);

// The graphics texture for a raster with the given filter and addressing; false when the
// raster's format has no console texture format.
bool raster_texobj(const RwRaster* raster, s32 filter, s32 addressU, s32 addressV, GXTexObj* obj,
                   GXTlutObj* tlut);
bool raster_has_alpha(const RwRaster* raster);
// Binds raster (null: nothing) to map; false when it cannot be drawn.
bool bind_raster(const RwRaster* raster, s32 filter, s32 addressU, s32 addressV, u32 map);

// Writes a w x h picture (rows of `stride` bytes, pixels red, green, blue, alpha) into `out` in
// the console's RGBA8 layout: 4 x 4 texel tiles, 32 bytes of alpha-red pairs then 32 bytes of
// green-blue pairs, texels past the picture's edge zero. `opaque` writes every alpha as 255.
void put_rgba8_tiles(const u8* rgba, u32 w, u32 h, u32 stride, bool opaque, u8* out);
// Brings the picture of a camera texture's last flush back from the graphics side into its
// memory, in the layout above (nothing when the memory was written since).
void fetch_camera_texture(RwRaster* r);

// Engine data of the device: the default pipelines, the skinning scratch and the counters.
struct Device {
  RxPipeline* defaultPipeline;
  RxPipeline* skinPipeline;
  RxPipeline* matfxPipeline;
  u8* scratch;  // direct display lists of skinned meshes
  u32 scratchSize;
  RwGCDrawStats stats;
};
Device* device();  // null while the engine is not open with the device attached

// Per-atomic data of the device: the skinned positions and normals of the last frame.
struct AtomicData {
  RwV3d* skinned;  // numVertices positions then numVertices normals
  s32 skinnedVertices;
  RxPipeline* pipeline;
};
AtomicData* atomic_data(const RpAtomic* atomic);  // null when the device is not attached

// Makes the kit's render mode for the console's television format (engine open) and drops it
// (engine close).
void open_render_mode();
void close_render_mode();

void* scratch_reserve(u32 bytes);  // the device's scratch buffer, at least bytes long, or null

// Gets a native vertex array element count's validity: the number of bytes an element of the
// attribute and type takes, or 0 for a combination the kit does not draw.
u32 element_size(u8 attr, u8 type);

}  // namespace rwgc
