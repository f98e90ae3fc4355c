// rwdraw.h -- the renderer kit's drawing through the console graphics layer: render states,
// camera updates, clears, frustum tests, raster show and camera textures, immediate-mode 2D and
// 3D, atomic pipelines (default and skinned) with their mesh render context, lights, and the
// native geometry format (display lists and vertex arrays) with its in-place reader.
#pragma once

#include "renderkit/rpskin.h"
#include "renderkit/rpworld.h"

// ---- Display device ------------------------------------------------------------------------
// Registers the drawing device's plug-ins: every new atomic gets the default render callback
// and a skinning buffer; the device's state lives with the engine and is freed when it closes.
// RpWorldPluginAttach calls it (between RwEngineInit and RwEngineOpen, before any atomic exists).
RwBool RwGCDevicePluginAttach();

// ---- Render states -------------------------------------------------------------------------
enum RwRenderState : s32 {
  rwRENDERSTATETEXTURERASTER = 1,   // RwRaster*, or null for no texture
  rwRENDERSTATETEXTUREADDRESS = 2,  // RwTextureAddressMode for u and v
  rwRENDERSTATETEXTUREADDRESSU = 3,
  rwRENDERSTATETEXTUREADDRESSV = 4,
  rwRENDERSTATEZTESTENABLE = 6,
  rwRENDERSTATESHADEMODE = 7,  // 1 flat, 2 Gouraud (the console always shades Gouraud)
  rwRENDERSTATEZWRITEENABLE = 8,
  rwRENDERSTATETEXTUREFILTER = 9,  // RwTextureFilterMode
  rwRENDERSTATESRCBLEND = 10,      // RwBlendFunction
  rwRENDERSTATEDESTBLEND = 11,
  rwRENDERSTATEVERTEXALPHAENABLE = 12,  // blending on for everything drawn
  rwRENDERSTATEFOGENABLE = 14,
  rwRENDERSTATEFOGCOLOR = 15,    // packed 0xAARRGGBB
  rwRENDERSTATEFOGTYPE = 16,     // RwFogType
  rwRENDERSTATEFOGDENSITY = 17,  // pointer to a float
  rwRENDERSTATECULLMODE = 20,    // RwCullMode
};
enum RwBlendFunction : s32 {
  rwBLENDZERO = 1,
  rwBLENDONE = 2,
  rwBLENDSRCCOLOR = 3,
  rwBLENDINVSRCCOLOR = 4,
  rwBLENDSRCALPHA = 5,
  rwBLENDINVSRCALPHA = 6,
  rwBLENDDESTALPHA = 7,
  rwBLENDINVDESTALPHA = 8,
  rwBLENDDESTCOLOR = 9,
  rwBLENDINVDESTCOLOR = 10,
  rwBLENDSRCALPHASAT = 11,
};
enum RwCullMode : s32 { rwCULLMODECULLNONE = 1, rwCULLMODECULLBACK = 2, rwCULLMODECULLFRONT = 3 };
enum RwFogType : s32 { rwFOGTYPELINEAR = 1, rwFOGTYPEEXPONENTIAL = 2, rwFOGTYPEEXPONENTIAL2 = 3 };

// Sets one state; values are passed as the pointer-sized word (numbers cast to void*). FALSE
// (error set, nothing changed) for an unknown state or a value out of the state's range.
RwBool RwRenderStateSet(RwRenderState state, void* value);
// Reads one state into *value (a u32 for numbers, an RwRaster* for the texture raster, a float
// for the fog density). FALSE for an unknown state.
RwBool RwRenderStateGet(RwRenderState state, void* value);
inline void* rwRenderStateValue(s32 v) { return reinterpret_cast<void*>(static_cast<intptr_t>(v)); }

// Binds texture (its raster, filter and addressing) to texture map `map` (0 to 7); a null
// texture unbinds the map. FALSE when the raster's format cannot be drawn.
RwBool _rwDlTextureSet(const RwTexture* texture, u32 map);
// Binds the render states' texture raster, filter and addressing to texture map 0.
RwBool _rwDlTextureRasterFlush();
// Whether the driver draws the raster as carrying alpha: its format has an alpha channel (8888,
// 1555, 4444, or a palette whose entries have alpha).
RwBool _rwDlRasterHasAlpha(const RwRaster* raster);

// ---- Cameras -------------------------------------------------------------------------------
enum : s32 { rwCAMERACLEARIMAGE = 1, rwCAMERACLEARZ = 2, rwCAMERACLEARSTENCIL = 4 };
enum : u32 { rwRASTERFLIPDONTWAIT = 0, rwRASTERFLIPWAITVSYNC = 1 };

// Makes camera the current one and sets the graphics processor up for it: viewport and scissor
// over its frame-buffer raster (640 x 480 without one), projection from the view window, near
// and far planes, the view transform from its frame, fog and the render states. Null (error
// set) when another camera's update is open or the camera has no usable raster size.
RwCamera* RwCameraBeginUpdate(RwCamera* camera);
RwCamera* RwCameraEndUpdate(RwCamera* camera);  // null when camera is not the current one
RwCamera* RwCameraGetCurrentCamera();           // inside an update, else null
// The distance at which fog begins (the camera's fog plane); takes effect at once inside the
// camera's own update.
RwCamera* RwCameraSetFogDistance(RwCamera* camera, f32 distance);
f32 RwCameraGetFogDistance(const RwCamera* camera);
// Clears the camera's area of the frame buffer: image to colour, depth to the far plane, as
// the flags ask (stencil is not kept by the console and is ignored). Works in or out of an
// update; restores the render states after.
RwCamera* RwCameraClear(RwCamera* camera, const RwRGBA* colour, s32 clearMode);
// Copies the finished picture to the next of the display's two frame buffers and shows it at
// the next retrace; with rwRASTERFLIPWAITVSYNC waits for that retrace (the frame pacing).
RwCamera* RwCameraShowRaster(RwCamera* camera, void* dev, u32 flags);
// The two display frame buffers the kit shows pictures in.
void RwConsoleGetXFBs(void** xfb0, void** xfb1);
// The render mode of the pictures the kit shows: the kit's own copy, made at engine open from
// the console's television format (the 480-line interlaced mode of NTSC, MPAL, or EURGB60 for
// PAL and EURGB60 consoles); null while the engine is closed. Callers may move its picture
// origin and configure the video with it.
extern struct GXRenderModeObj* _RwDlRenderMode;
// Copies the picture last drawn into raster's area (its width and height from the frame
// buffer's top-left corner) into raster, a camera-texture raster with 32-bit pixels, in the
// console's RGBA8 texture layout: textures on it draw the picture, and locking it reads it.
// wait: also wait until the graphics processor is done. Null for another raster.
RwRaster* RwConsoleCameraTextureFlush(RwRaster* raster, RwBool wait);
// Where a world-space box lies against the camera's view volume.
RwFrustumTestResult RwCameraFrustumTestBox(const RwCamera* camera, const RwBBox* box);
// The view matrix of the current update (world to the graphics processor's view space, which
// looks down -z with x to the right of the picture) as the graphics layer's 3 x 4 matrix.
const f32 (*_rwDlCameraViewMatrix())[4];

// ---- Immediate mode ----------------------------------------------------------------------------
enum RwPrimitiveType : s32 {
  rwPRIMTYPENAPRIMTYPE = 0,
  rwPRIMTYPELINELIST = 1,
  rwPRIMTYPEPOLYLINE = 2,
  rwPRIMTYPETRILIST = 3,
  rwPRIMTYPETRISTRIP = 4,
  rwPRIMTYPETRIFAN = 5,
  rwPRIMTYPEPOINTLIST = 6,
};
// A 2D vertex: pixel position in the current camera's raster (origin top-left, y down), screen
// depth z (RwIm2DGetNearScreenZ to RwIm2DGetFarScreenZ), reciprocal of the camera-space depth
// (kept for callers; the picture is drawn flat), colour and texture coordinates.
struct RwIm2DVertex {
  f32 x, y, z;
  f32 recipZ;
  RwRGBA color;
  f32 u, v;
};
f32 RwIm2DGetNearScreenZ();
f32 RwIm2DGetFarScreenZ();
// Draws with the render states (the texture raster when one is set). Must be inside a camera
// update. FALSE (error set) for a bad primitive type, count or index.
RwBool RwIm2DRenderPrimitive(RwPrimitiveType type, const RwIm2DVertex* vertices, s32 count);
RwBool RwIm2DRenderIndexedPrimitive(RwPrimitiveType type, const RwIm2DVertex* vertices,
                                    s32 numVertices, const u16* indices, s32 numIndices);

// A 3D vertex in object space, with colour and texture coordinates.
struct RwIm3DVertex {
  RwV3d objVertex;
  RwV3d objNormal;
  RwRGBA color;
  f32 u, v;
};
enum : u32 {
  rwIM3D_VERTEXUV = 0x01,  // use the texture coordinates (and the texture raster)
  rwIM3D_ALLOPAQUE = 0x02,
  rwIM3D_VERTEXXYZ = 0x04,
  rwIM3D_VERTEXRGBA = 0x08,
};
// Takes count vertices (kept by reference until RwIm3DEnd) and the object-to-world matrix (null:
// identity) for the primitives that follow. Null when not inside a camera update, or count is
// not 1 to 65535.
void* RwIm3DTransform(RwIm3DVertex* vertices, u32 count, const RwMatrix* ltm, u32 flags);
RwBool RwIm3DRenderPrimitive(RwPrimitiveType type);
RwBool RwIm3DRenderIndexedPrimitive(RwPrimitiveType type, const u16* indices, s32 numIndices);
RwBool RwIm3DEnd();

// ---- Native geometry ---------------------------------------------------------------------------
// A geometry's instanced data: a 24-byte head, then the native header in native byte order.
struct RwResEntry;
typedef void (*RwResEntryDestroyNotify)(RwResEntry* entry);
struct RwResEntry {
  addr32<void> link[2];  // zero
  u32 size;              // bytes of the native data it describes
  addr32<RpGeometry> owner;
  addr32<void> ownerRef;  // the owner's resource-entry pointer
  codeaddr32<void(RwResEntry*)> destroyNotify;
};
static_assert(sizeof(RwResEntry) == 24);

// The native header that follows: token, flags, vertex count, vertex arrays, one display list
// per mesh. Addresses point into the display data (big-endian vertex arrays and display lists).
struct RxGCNativeHeader {
  u16 token;  // display-list token current when it was read
  u16 flags;  // rxGCNATIVEVERTEXALPHA
  u16 numVertices;
  u16 numMeshes;  // display lists, one per mesh of the geometry
  u32 numArrays;
};
struct RxGCVertexArray {
  addr32<u8> data;  // element i at data + i * stride
  u8 attr;          // GXAttr: position, normal, colour 0, texture coordinates 0 to 7
  u8 type;          // GXCompType of the components (or colour packing)
  u8 frac;          // fractional bits of fixed-point components
  u8 stride;
};
struct RxGCMeshList {
  addr32<u8> data;  // display list of the mesh: primitives in vertex format 0, every vertex an
  u32 size;         // index (u16) into each array, in array order
};
static_assert(sizeof(RxGCNativeHeader) == 12 && sizeof(RxGCVertexArray) == 8 &&
              sizeof(RxGCMeshList) == 8);
constexpr u16 rxGCNATIVEVERTEXALPHA = 0x0001;  // a vertex colour has alpha below 255
constexpr s32 rxGCNATIVEPLATFORM = 6;

// The display-list token: advanced by every native read.
extern u16 _RwDlTokenCurrent;

inline RxGCNativeHeader* RxGCResEntryHeader(RwResEntry* e) {
  return reinterpret_cast<RxGCNativeHeader*>(reinterpret_cast<u8*>(e) + sizeof(RwResEntry));
}
inline RxGCVertexArray* RxGCResEntryArrays(RwResEntry* e) {
  return reinterpret_cast<RxGCVertexArray*>(RxGCResEntryHeader(e) + 1);
}
inline RxGCMeshList* RxGCResEntryMeshLists(RwResEntry* e) {
  return reinterpret_cast<RxGCMeshList*>(RxGCResEntryArrays(e) + RxGCResEntryHeader(e)->numArrays);
}

// Reads a native geometry struct body at the stream's position (a memory stream whose block
// starts on a multiple of 32 bytes): platform, header size H, tail size S, the header, then the
// display data, which stays in the stream's memory. Every array and display list is checked
// against the display data, the vertex count and numMeshes; the resource entry (24 + H bytes)
// goes to *holder. Null (error set, nothing allocated) when refused.
RpGeometry* _rpNativeRead(RwStream* stream, RpGeometry* geometry, RwResEntry** holder,
                          s32 numMeshes);
// Instanced data (made by the kit from a geometry's arrays) is kept in the resource arena: when
// making new data would pass the arena's size, the data drawn longest ago is freed first (it is
// made again when its geometry is next drawn). Data read in place is not counted.
RwBool RwResourcesSetArenaSize(u32 size);  // default 0x48000 bytes
u32 RwResourcesGetArenaUsage();
// Frees all instanced data now.
RwBool RwResourcesEmptyArena();
// Frees a resource entry (instanced or read in place) after its destroy notification, clearing
// its owner's pointer to it.
void RwResourcesFreeResEntry(RwResEntry* entry);
constexpr u16 rxGCNATIVEINSTANCED = 0x8000;  // header flag: made by the kit, in the arena

// Destroy notification of native resource entries: waits until the graphics processor no
// longer reads the data.
void _rxGCResEntryWaitDone(RwResEntry* entry);

// ---- Pipelines ---------------------------------------------------------------------------------
// What an atomic's pipeline hands its lighting and render callbacks.
struct RxGCMeshRenderContext {
  RwResEntry* resEntry;  // the instanced geometry
  const RpMeshHeader* meshHeader;
  u32 geometryFlags;   // rpGEOMETRY* flags
  RwRGBAReal ambient;  // sum of the ambient lights, each channel clamped to 1
  s32 ambientPresent;  // an ambient light contributes
  u32 lightMask;       // bit n: hardware light n is loaded for the atomic
  s32 numLights;       // hardware lights loaded so far
  RpAtomic* atomic;
  const RwMatrix* ltm;            // the atomic's world matrix
  const RwV3d* skinnedPositions;  // skinned pipelines: positions and normals made this frame
  const RwV3d* skinnedNormals;    // (object space), used in place of the arrays
};

struct RxPipeline;
typedef RwResEntry* (*RxGCInstanceCallBack)(RpAtomic* atomic, RpGeometry* geometry);
// Called every time before lighting; FALSE skips the atomic.
typedef RwBool (*RxGCReinstanceCallBack)(RpAtomic* atomic, RxGCMeshRenderContext* context);
typedef void (*RxGCLightingCallBack)(RpAtomic* atomic, RxGCMeshRenderContext* context);
typedef RpAtomic* (*RxGCRenderCallBack)(RpAtomic* atomic, RxGCMeshRenderContext* context);
struct RxPipeline {
  u32 pluginID;
  u32 flags;
  RxGCInstanceCallBack instance;
  RxGCReinstanceCallBack reinstance;  // may be null
  RxGCLightingCallBack lighting;      // may be null: unlit
  RxGCRenderCallBack render;
};

// A pipeline with the given callbacks (null instance: the default instancing); null when out
// of memory. The caller destroys it.
RxPipeline* _rpDlAtomicPipelineCreate(u32 pluginID, u32 flags, RxGCInstanceCallBack instance,
                                      RxGCReinstanceCallBack reinstance,
                                      RxGCLightingCallBack lighting, RxGCRenderCallBack render);
void _rpDlAtomicPipelineDestroy(RxPipeline* pipeline);
// The kit's own pipelines (owned by the kit; null while the device is not attached and open).
RxPipeline* RpAtomicGetDefaultPipeline();
RxPipeline* RpSkinGetConsolePipeline(s32 type);  // type 1: the skinned pipeline
// The material-effects pipeline: chosen for atomics with effects enabled. The kit draws its
// meshes as the default pipeline does; the engine gives it its own render callback.
RxPipeline* RpMatFXGetConsolePipeline();
// The atomic's pipeline (null: the skinned one for a skinned geometry with an animation
// hierarchy, else the material-effects one for an atomic with effects enabled, else the default).
RpAtomic* RpAtomicSetPipeline(RpAtomic* atomic, RxPipeline* pipeline);
RxPipeline* RpAtomicGetPipeline(const RpAtomic* atomic);
// Replaces the render callback of a pipeline (the engine swaps the kit's own ones); returns the
// previous one.
RxGCRenderCallBack RxPipelineSetRenderCallBack(RxPipeline* pipeline, RxGCRenderCallBack render);

// The default atomic render callback: runs the atomic's pipeline inside the current camera
// update (nothing outside one).
RpAtomic* AtomicDefaultRenderCallBack(RpAtomic* atomic);

// Pipeline building blocks, for replacement render callbacks.
RwResEntry* _rxGCDefaultInstanceCallback(RpAtomic* atomic, RpGeometry* geometry);
RwResEntry* _rpSkinInstanceCallback(RpAtomic* atomic, RpGeometry* geometry);
RwBool _rpSkinAtomicReinstanceCallBack(RpAtomic* atomic, RxGCMeshRenderContext* context);
void _rxGCDefaultLightingCallback(RpAtomic* atomic, RxGCMeshRenderContext* context);
RpAtomic* _rxGCDefaultRenderCallback(RpAtomic* atomic, RxGCMeshRenderContext* context);
RpAtomic* _rpSkinRenderCallback(RpAtomic* atomic, RxGCMeshRenderContext* context);
// Loads the position and normal matrices for an object with world matrix ltm (null: identity)
// under the current camera into matrix slot 0.
void _rwDlTransformSetup(const RwMatrix* ltm);
// Vertex descriptor and arrays of the context's instanced data.
void _rxGCVertexFormatSetup(const RxGCMeshRenderContext* context);
// Colour channel 0 from the context's lights and geometry flags (lit when the geometry has
// normals and the light flag): the ambient source is the vertex colour for prelit geometry.
void _rxGCChannelLightingSetup(const RxGCMeshRenderContext* context);
// The material's channel colours (material colour when the geometry modulates, the ambient
// lights times the ambient coefficient), its texture on map 0 and the texture environment,
// and the blending its alpha needs.
void _rxGCChannelMaterialSetup(const RxGCMeshRenderContext* context, const RpMaterial* material);
// Draws mesh index of the context (skinned positions when the context has them).
void _rxGCMeshDraw(const RxGCMeshRenderContext* context, s32 index);

// Renders every atomic of every clump in world whose world bounding sphere is not outside the
// current camera's view; returns the number of atomics rendered.
s32 RpWorldRender(RpWorld* world);

// Counters of the kit's drawing since the engine opened.
struct RwGCDrawStats {
  u32 atomicsRendered;  // pipelines run
  u32 meshesDrawn;
  u32 atomicsCulled;  // left out by RpWorldRender's view test
};
RwGCDrawStats RwGCGetDrawStats();
