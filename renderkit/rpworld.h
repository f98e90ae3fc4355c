// rpworld.h -- the renderer kit's scene objects: geometry with morph targets and meshes,
// materials and material lists, atomics, clumps, lights, cameras and the world, with their
// stream chunks and "for all" iterators.
#pragma once

#include "renderkit/rwcore.h"

struct RpClump;
struct RpAtomic;
struct RpGeometry;
struct RpMaterial;
struct RpLight;
struct RpWorld;
struct RwCamera;

// ---- Materials -------------------------------------------------------------------------------
struct RwSurfaceProperties {
  f32 ambient, specular, diffuse;
};
struct RpMaterial {
  RwTexture* texture;
  RwRGBA color;
  void* pipeline;
  RwSurfaceProperties surfaceProps;
  s16 refCount;
  s16 pad;
};
typedef RpMaterial* (*RpMaterialCallBack)(RpMaterial* material, void* data);

RpMaterial* RpMaterialCreate();  // white, no texture, surface (1, 1, 1), reference count 1
// Drops one reference; the last destroys the material and drops its texture's reference.
RwBool RpMaterialDestroy(RpMaterial* material);
RpMaterial* RpMaterialAddRef(RpMaterial* material);
// A new material with the same colour, texture (one more reference) and plug-in data copies.
RpMaterial* RpMaterialClone(RpMaterial* material);
// Takes a reference on texture and drops the one of the previous texture.
RpMaterial* RpMaterialSetTexture(RpMaterial* material, RwTexture* texture);
RwTexture* RpMaterialGetTexture(const RpMaterial* material);
RpMaterial* RpMaterialSetColor(RpMaterial* material, const RwRGBA* color);
const RwRGBA* RpMaterialGetColor(const RpMaterial* material);
RpMaterial* RpMaterialSetSurfaceProperties(RpMaterial* material, const RwSurfaceProperties* sp);
s32 RpMaterialRegisterPlugin(s32 size, u32 pluginID, RwPluginObjectConstructor ctor,
                             RwPluginObjectDestructor dtor, RwPluginObjectCopy copy);
s32 RpMaterialRegisterPluginStream(u32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                   RwPluginDataChunkWriteCallBack writeCB,
                                   RwPluginDataChunkGetSizeCallBack getSizeCB);
s32 RpMaterialGetPluginOffset(u32 pluginID);
// Material chunk (after its header was found); its texture is looked up by name in the current
// dictionary.
RpMaterial* RpMaterialStreamRead(RwStream* stream);
const RpMaterial* RpMaterialStreamWrite(const RpMaterial* material, RwStream* stream);
s32 RpMaterialStreamGetSize(const RpMaterial* material);  // whole chunk

struct RpMaterialList {
  RpMaterial** materials;
  s32 numMaterials;
  s32 space;
};
RpMaterialList* _rpMaterialListInitialize(RpMaterialList* list);
RpMaterialList* _rpMaterialListDeinitialize(RpMaterialList* list);  // drops every reference
// Appends material (one more reference); returns its index or -1.
s32 _rpMaterialListAppendMaterial(RpMaterialList* list, RpMaterial* material);
s32 _rpMaterialListFindMaterialIndex(const RpMaterialList* list, const RpMaterial* material);
RpMaterial* _rpMaterialListGetMaterial(const RpMaterialList* list, s32 index);
// Material list chunk (after its header was found).
RpMaterialList* _rpMaterialListStreamRead(RwStream* stream, RpMaterialList* list);
const RpMaterialList* _rpMaterialListStreamWrite(const RpMaterialList* list, RwStream* stream);
s32 _rpMaterialListStreamGetSize(const RpMaterialList* list);  // whole chunk

// ---- Geometry ------------------------------------------------------------------------------
enum : u32 {
  rpGEOMETRYTRISTRIP = 0x01,
  rpGEOMETRYPOSITIONS = 0x02,
  rpGEOMETRYTEXTURED = 0x04,
  rpGEOMETRYPRELIT = 0x08,
  rpGEOMETRYNORMALS = 0x10,
  rpGEOMETRYLIGHT = 0x20,
  rpGEOMETRYMODULATEMATERIALCOLOR = 0x40,
  rpGEOMETRYTEXTURED2 = 0x80,
  rpGEOMETRYNATIVE = 0x01000000,
  rpGEOMETRYNATIVEINSTANCE = 0x02000000,
};
enum : s32 { rwMAXTEXTURECOORDS = 8 };
// Lock flags.
enum : s32 {
  rpGEOMETRYLOCKPOLYGONS = 0x01,
  rpGEOMETRYLOCKVERTICES = 0x02,
  rpGEOMETRYLOCKNORMALS = 0x04,
  rpGEOMETRYLOCKPRELIGHT = 0x08,
  rpGEOMETRYLOCKTEXCOORDS = 0x10,
  rpGEOMETRYLOCKALL = 0xFF,
};

struct RpTriangle {
  u16 vertIndex[3];
  u16 matIndex;
};
static_assert(sizeof(RpTriangle) == 8);

// A morph target: its 28-byte console record (owner, bounding sphere, vertices, normals).
struct RpMorphTarget {
  addr32<RpGeometry> parentGeom;
  RwSphere boundingSphere;
  addr32<RwV3d> verts;
  addr32<RwV3d> normals;
};
static_assert(sizeof(RpMorphTarget) == 28);

// Meshes: the triangles of one material, as a triangle list of vertex indices.
struct RpMesh {
  u32* indices;  // null for native geometry (its meshes live in the display data)
  u32 numIndices;
  RpMaterial* material;
};
struct RpMeshHeader {
  u32 flags;  // rpMESHHEADERTRISTRIP when the meshes are strips
  u16 numMeshes;
  u16 serialNum;
  u32 totalIndicesInMesh;
  RpMesh* meshes;  // numMeshes records, then the index arrays, in one block
};
constexpr u32 rpMESHHEADERTRISTRIP = 0x0001;

struct RpGeometry {
  RwObject object;
  u32 flags;  // format bits (rpGEOMETRY*)
  u16 lockedSinceLastInst;
  s16 refCount;
  s32 numTriangles;
  s32 numVertices;
  s32 numMorphTargets;
  s32 numTexCoordSets;
  RpMaterialList matList;
  RpTriangle* triangles;
  RwRGBA* preLitLum;
  RwTexCoords* texCoords[rwMAXTEXTURECOORDS];
  RpMeshHeader* mesh;
  void* repEntry;  // native display data (resource entry), owned when ownsArrays
  RpMorphTarget* morphTarget;
  RwBool ownsArrays;  // arrays were allocated by the kit (not pointing into a loaded section)
};
typedef RpGeometry* (*RpGeometryCallBack)(RpGeometry* geometry, void* data);

// A geometry with its arrays allocated and cleared; format's bits 16-23 give the texture
// coordinate set count (else TEXTURED2: 2, TEXTURED: 1). One morph target, reference count 1.
// Null for more than 65535 vertices or negative counts.
RpGeometry* RpGeometryCreate(s32 numVerts, s32 numTriangles, u32 format);
// The geometry record alone (counts, format, plug-ins initialised, reference count 1): no
// arrays and no morph targets; arrays set on it later are not freed with it (they point into
// loaded data). The morph target array, mesh header and resource entry are always freed.
RpGeometry* _rpGeometryCreateRecord(s32 numVerts, s32 numTriangles, u32 format);
RwBool RpGeometryDestroy(RpGeometry* geometry);  // drops one reference
RpGeometry* RpGeometryAddRef(RpGeometry* geometry);
// Adds n morph targets (vertices and normals allocated when the geometry has them); returns
// the index of the first, or -1.
s32 RpGeometryAddMorphTargets(RpGeometry* geometry, s32 n);
RpGeometry* RpGeometryLock(RpGeometry* geometry, s32 lockMode);
// Rebuilds the meshes from the triangles when polygons were locked, and the morph targets'
// bounding spheres when vertices were locked.
RpGeometry* RpGeometryUnlock(RpGeometry* geometry);
RpGeometry* RpGeometryForAllMaterials(RpGeometry* geometry, RpMaterialCallBack cb, void* data);
s32 RpGeometryGetNumMaterials(const RpGeometry* geometry);
RpMaterial* RpGeometryGetMaterial(const RpGeometry* geometry, s32 index);
RpMorphTarget* RpGeometryGetMorphTarget(const RpGeometry* geometry, s32 index);
RwSphere* RpMorphTargetCalcBoundingSphere(const RpMorphTarget* mt, RwSphere* sphere,
                                          s32 numVertices);
s32 RpGeometryRegisterPlugin(s32 size, u32 pluginID, RwPluginObjectConstructor ctor,
                             RwPluginObjectDestructor dtor, RwPluginObjectCopy copy);
s32 RpGeometryRegisterPluginStream(u32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                   RwPluginDataChunkWriteCallBack writeCB,
                                   RwPluginDataChunkGetSizeCallBack getSizeCB);
s32 RpGeometryGetPluginOffset(u32 pluginID);
// Geometry chunk (after its header was found), copied into memory of the kit's own. Native
// geometry is refused: its display data is read in place by the art loader.
RpGeometry* RpGeometryStreamRead(RwStream* stream);
const RpGeometry* RpGeometryStreamWrite(const RpGeometry* geometry, RwStream* stream);
s32 RpGeometryStreamGetSize(const RpGeometry* geometry);  // whole chunk
// Texture coordinate set count of a streamed format word, and the format the geometry keeps.
s32 _rpGeometryTexCoordSetsOfFormat(u32 format);
u32 _rpGeometryFormatKept(u32 format, s32 numTexCoordSets);
// Meshes of a geometry from its triangles, one per material in order of first use.
RpMeshHeader* _rpMeshHeaderBuildFromTriangles(RpGeometry* geometry);
void _rpMeshHeaderDestroy(RpMeshHeader* mesh);

// ---- Atomics -------------------------------------------------------------------------------
enum : u8 {
  rpATOMICCOLLISIONTEST = 0x01,
  rpATOMICRENDER = 0x04,
};
struct RpInterpolator {
  s32 flags;  // 0x01 | 0x02 dirty; 0x04 no frame update on change
  s16 startMorphTarget;
  s16 endMorphTarget;
  f32 time;
  f32 recipTime;
  f32 position;
};
constexpr s32 rpINTERPOLATORDIRTYSPHERE = 0x02;  // the atomic's bounding sphere is out of date
typedef RpAtomic* (*RpAtomicCallBackRender)(RpAtomic* atomic);
typedef RpAtomic* (*RpAtomicCallBack)(RpAtomic* atomic, void* data);

struct RpAtomic {
  RwObjectHasFrame object;  // type rpATOMIC; flags: rpATOMICRENDER, rpATOMICCOLLISIONTEST
  RpGeometry* geometry;
  RwSphere boundingSphere;       // in the frame's space
  RwSphere worldBoundingSphere;  // valid when the private flag rpATOMICWORLDBOUNDDIRTY is clear
  RpClump* clump;
  RwLLLink inClumpLink;
  RpAtomicCallBackRender renderCallBack;
  RpInterpolator interpolator;
  void* pipeline;
};
constexpr u8 rpATOMICWORLDBOUNDDIRTY = 0x01;

// An atomic with no frame or geometry, flags collision test and render.
RpAtomic* RpAtomicCreate();
RwBool RpAtomicDestroy(RpAtomic* atomic);  // leaves its clump first; drops its geometry
// Shares geometry (one more reference) and drops the previous one.
RpAtomic* RpAtomicSetGeometry(RpAtomic* atomic, RpGeometry* geometry, u32 flags);
RpGeometry* RpAtomicGetGeometry(const RpAtomic* atomic);
RpAtomic* RpAtomicSetFrame(RpAtomic* atomic, RwFrame* frame);
RwFrame* RpAtomicGetFrame(const RpAtomic* atomic);
RpClump* RpAtomicGetClump(const RpAtomic* atomic);
RpAtomic* RpAtomicSetFlags(RpAtomic* atomic, u8 flags);
u8 RpAtomicGetFlags(const RpAtomic* atomic);
// The bounding sphere of the interpolated morph target, moved into world space by the frame.
const RwSphere* RpAtomicGetWorldBoundingSphere(RpAtomic* atomic);
RpAtomic* RpAtomicSetRenderCallBack(RpAtomic* atomic, RpAtomicCallBackRender cb);
RpAtomicCallBackRender RpAtomicGetRenderCallBack(const RpAtomic* atomic);
// Runs the render callback when there is one.
RpAtomic* RpAtomicRender(RpAtomic* atomic);
RpInterpolator* RpAtomicGetInterpolator(RpAtomic* atomic);
// The atomic's bounding sphere made again from its interpolator: the start and end morph targets'
// spheres blended by position / time (a target outside the geometry reads as target 0); clears
// rpINTERPOLATORDIRTYSPHERE.
RpAtomic* _rpAtomicResyncInterpolatedSphere(RpAtomic* atomic);
// A copy sharing the geometry, without a frame or clump; plug-in data copied.
RpAtomic* RpAtomicClone(RpAtomic* atomic);
s32 RpAtomicRegisterPlugin(s32 size, u32 pluginID, RwPluginObjectConstructor ctor,
                           RwPluginObjectDestructor dtor, RwPluginObjectCopy copy);
s32 RpAtomicRegisterPluginStream(u32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                 RwPluginDataChunkWriteCallBack writeCB,
                                 RwPluginDataChunkGetSizeCallBack getSizeCB);
s32 RpAtomicSetStreamRightsCallBack(u32 pluginID, RwPluginDataChunkRightsCallBack cb);
s32 RpAtomicGetPluginOffset(u32 pluginID);

// ---- Clumps --------------------------------------------------------------------------------
struct RpClump {
  RwObject object;  // type rpCLUMP; parent = the clump's frame
  RwLinkList atomicList;
  RwLinkList lightList;
  RwLinkList cameraList;
  RwLLLink inWorldLink;
  RpWorld* world;
};
typedef RpClump* (*RpClumpCallBack)(RpClump* clump, void* data);

RpClump* RpClumpCreate();
// Destroys the atomics and the frame hierarchies of the clump and of its atomics; leaves the
// world first.
RwBool RpClumpDestroy(RpClump* clump);
RpClump* RpClumpAddAtomic(RpClump* clump, RpAtomic* atomic);
RpClump* RpClumpRemoveAtomic(RpClump* clump, RpAtomic* atomic);
RpClump* RpClumpSetFrame(RpClump* clump, RwFrame* frame);
RwFrame* RpClumpGetFrame(const RpClump* clump);
RpClump* RpClumpForAllAtomics(RpClump* clump, RpAtomicCallBack cb, void* data);
s32 RpClumpGetNumAtomics(const RpClump* clump);
RpWorld* RpClumpGetWorld(const RpClump* clump);
// A copy with a copied frame hierarchy and atomics sharing the geometry; plug-in data copied.
RpClump* RpClumpClone(RpClump* clump);
// Runs every atomic's render callback (atomics with the render flag only).
RpClump* RpClumpRender(RpClump* clump);
s32 RpClumpRegisterPlugin(s32 size, u32 pluginID, RwPluginObjectConstructor ctor,
                          RwPluginObjectDestructor dtor, RwPluginObjectCopy copy);
s32 RpClumpRegisterPluginStream(u32 pluginID, RwPluginDataChunkReadCallBack readCB,
                                RwPluginDataChunkWriteCallBack writeCB,
                                RwPluginDataChunkGetSizeCallBack getSizeCB);
s32 RpClumpGetPluginOffset(u32 pluginID);
// Clump chunk (after its header was found): struct, frame list, geometry list, atomics,
// extension. Any failure destroys what was made and returns null with the error set.
RpClump* RpClumpStreamRead(RwStream* stream);
// A reader of one geometry chunk after its header: RpGeometryStreamRead copies the arrays out of
// the stream; another reader may leave them in the stream's memory.
typedef RpGeometry* rpGeometryStreamReader(RwStream* stream);
// RpClumpStreamRead with the geometries of the clump's list read by `readGeometry`.
RpClump* _rpClumpStreamRead(RwStream* stream, rpGeometryStreamReader* readGeometry);
const RpClump* RpClumpStreamWrite(const RpClump* clump, RwStream* stream);
s32 RpClumpStreamGetSize(const RpClump* clump);  // whole chunk

// Geometry list of a clump stream.
struct rpGeometryList {
  RpGeometry** geometries;
  s32 numGeoms;
};
// Reads a geometry list chunk (finds its header first), its geometries with `readGeometry`.
rpGeometryList* _rpGeometryListStreamRead(RwStream* stream, rpGeometryList* list,
                                          rpGeometryStreamReader* readGeometry);
void _rpGeometryListDeinitialize(rpGeometryList* list);  // drops the list's references
// Reads an atomic chunk (finds its header first) with frames and geometries from the lists;
// with an empty geometry list the atomic's own geometry chunk is read.
RpAtomic* _rpClumpAtomicStreamRead(RwStream* stream, const rwFrameList* frames,
                                   const rpGeometryList* geometries);

// ---- Lights --------------------------------------------------------------------------------
enum RpLightType : s32 {
  rpNALIGHTTYPE = 0,
  rpLIGHTDIRECTIONAL = 1,
  rpLIGHTAMBIENT = 2,
  rpLIGHTPOINT = 0x80,
  rpLIGHTSPOT = 0x81,
  rpLIGHTSPOTSOFT = 0x82,
};
enum : u8 {
  rpLIGHTLIGHTATOMICS = 0x01,
  rpLIGHTLIGHTWORLD = 0x02,
};
struct RpLight {
  RwObjectHasFrame object;  // type rpLIGHT, subType the light type; flags rpLIGHTLIGHT*
  f32 radius;
  RwRGBAReal color;
  f32 minusCosAngle;
  RwLLLink inWorldLink;
  RpWorld* world;
};
typedef RpLight* (*RpLightCallBack)(RpLight* light, void* data);

RpLight* RpLightCreate(s32 type);       // null for an unknown type; flags light atomics and world
RwBool RpLightDestroy(RpLight* light);  // leaves its world first
RpLight* RpLightSetColor(RpLight* light, const RwRGBAReal* color);
const RwRGBAReal* RpLightGetColor(const RpLight* light);
RpLight* RpLightSetRadius(RpLight* light, f32 radius);
f32 RpLightGetRadius(const RpLight* light);
RpLight* RpLightSetConeAngle(RpLight* light, f32 angle);  // radians
f32 RpLightGetConeAngle(const RpLight* light);
RpLight* RpLightSetFlags(RpLight* light, u8 flags);
u8 RpLightGetFlags(const RpLight* light);
RpLight* RpLightSetFrame(RpLight* light, RwFrame* frame);
RwFrame* RpLightGetFrame(const RpLight* light);
RpLightType RpLightGetType(const RpLight* light);
RpWorld* RpLightGetWorld(const RpLight* light);

// ---- Cameras (object model) --------------------------------------------------------------------
enum RwCameraProjection : s32 {
  rwNACAMERAPROJECTION = 0,
  rwPERSPECTIVE = 1,
  rwPARALLEL = 2,
};
enum RwFrustumTestResult : s32 {
  rwSPHEREOUTSIDE = 0,
  rwSPHEREBOUNDARY = 1,
  rwSPHEREINSIDE = 2,
};
struct RwCamera {
  RwObjectHasFrame object;  // type rwCAMERA; looks along its frame's at row, up its up row
  RwCameraProjection projectionType;
  RwV2d viewWindow;  // half extents of the view at distance 1
  RwV2d viewOffset;
  f32 nearPlane;
  f32 farPlane;
  f32 fogPlane;
  RwRaster* frameBuffer;
  RwRaster* zBuffer;
  RwLLLink inWorldLink;
  RpWorld* world;
};
RwCamera* RwCameraCreate();                // perspective, view window (1, 1), near 0.05, far 10
RwBool RwCameraDestroy(RwCamera* camera);  // leaves its world; rasters are the caller's
RwCamera* RwCameraSetFrame(RwCamera* camera, RwFrame* frame);
RwFrame* RwCameraGetFrame(const RwCamera* camera);
RwCamera* RwCameraSetViewWindow(RwCamera* camera, const RwV2d* viewWindow);
RwCamera* RwCameraSetViewOffset(RwCamera* camera, const RwV2d* offset);
RwCamera* RwCameraSetNearClipPlane(RwCamera* camera, f32 nearPlane);
RwCamera* RwCameraSetFarClipPlane(RwCamera* camera, f32 farPlane);
f32 RwCameraGetNearClipPlane(const RwCamera* camera);
f32 RwCameraGetFarClipPlane(const RwCamera* camera);
RwCamera* RwCameraSetProjection(RwCamera* camera, RwCameraProjection projection);
RwCamera* RwCameraSetRaster(RwCamera* camera, RwRaster* raster);
RwCamera* RwCameraSetZRaster(RwCamera* camera, RwRaster* raster);
RwRaster* RwCameraGetRaster(const RwCamera* camera);
RwRaster* RwCameraGetZRaster(const RwCamera* camera);
const RwV2d* RwCameraGetViewWindow(const RwCamera* camera);
RpWorld* RwCameraGetWorld(const RwCamera* camera);
// Where a world-space sphere lies against the camera's view volume.
RwFrustumTestResult RwCameraFrustumTestSphere(const RwCamera* camera, const RwSphere* sphere);

// ---- World -------------------------------------------------------------------------------------
struct RpWorld {
  RwObject object;  // type rpWORLD
  RwBBox boundingBox;
  RwLinkList clumpList;
  RwLinkList lightList;
  RwLinkList cameraList;
};
// Registers the world module and then the display device's plug-ins: the kit's mesh chunk and
// the device attach hook, if one is set (its failure fails the attach). RpWorldCreate fails
// until the engine opened with the world module attached.
RwBool RpWorldPluginAttach();
// The function the world module's device attach calls last (the engine's alpha-pass material
// plug-in); the display set-up installs it before attaching the plug-ins. Null: none.
typedef RwBool (*RpWorldDeviceAttachHook)();
void RpWorldSetDeviceAttachHook(RpWorldDeviceAttachHook hook);
RpWorld* RpWorldCreate(const RwBBox* boundingBox);
// Destroys the world; clumps, lights and cameras still in it leave it but are not destroyed.
RwBool RpWorldDestroy(RpWorld* world);
RpWorld* RpWorldAddClump(RpWorld* world, RpClump* clump);  // leaves any previous world
RpWorld* RpWorldRemoveClump(RpWorld* world, RpClump* clump);
RpWorld* RpWorldAddLight(RpWorld* world, RpLight* light);
RpWorld* RpWorldRemoveLight(RpWorld* world, RpLight* light);
RpWorld* RpWorldAddCamera(RpWorld* world, RwCamera* camera);
RpWorld* RpWorldRemoveCamera(RpWorld* world, RwCamera* camera);
RpWorld* RpWorldForAllClumps(RpWorld* world, RpClumpCallBack cb, void* data);
RpWorld* RpWorldForAllLights(RpWorld* world, RpLightCallBack cb, void* data);
s32 RpWorldGetNumClumps(const RpWorld* world);
