// rp_world.cpp -- lights, cameras (object model and view-volume test) and the world that holds
// clumps, lights and cameras.

#include <cmath>

#include "renderkit/rpworld.h"
#include "renderkit/rwdraw.h"
#include "renderkit/rw_local.h"

// Creates and destroys lights, cameras and worlds, and links the first two, along with clumps,
// into a world's circular lists. Objects are allocated through a registry per type, so plug-in
// memory comes with them and is set up and torn down around their lifetime. Membership is recorded
// twice, in the list and in the object's world pointer, and the add and remove functions keep both
// in step. A world does not own its members. RpWorldPluginAttach and an engine open have to come
// before RpWorldCreate.
RwPluginRegistry lightTKList = {sizeof(RpLight), sizeof(RpLight), 0, nullptr, nullptr, "light"};
RwPluginRegistry cameraTKList = {sizeof(RwCamera), sizeof(RwCamera), 0, nullptr, nullptr, "camera"};
RwPluginRegistry worldTKList = {sizeof(RpWorld), sizeof(RpWorld), 0, nullptr, nullptr, "world"};

bool rw_register_mesh_plugin();

// ---- Lights --------------------------------------------------------------------------------
RpLight* RpLightCreate(s32 type) {
  if (type != rpLIGHTDIRECTIONAL && type != rpLIGHTAMBIENT && type != rpLIGHTPOINT &&
      type != rpLIGHTSPOT && type != rpLIGHTSPOTSOFT) {
    _rwErrorSetf(rwE_BADARG, "RpLightCreate: unknown light type 0x%x", type);
    return nullptr;
  }
  auto* l = static_cast<RpLight*>(rw_object_alloc(&lightTKList));
  if (!l) return nullptr;
  l->object.object.type = rpLIGHT;
  // The type was checked above, so RpLightGetType can turn the stored byte straight back into the
  // enum.
  l->object.object.subType = u8(type);
  l->object.object.flags = rpLIGHTLIGHTATOMICS | rpLIGHTLIGHTWORLD;
  // A link that points to itself is an empty ring, so unlinking it before it has joined a list
  // touches no other memory.
  l->object.lFrame.next = l->object.lFrame.prev = &l->object.lFrame;
  l->inWorldLink.next = l->inWorldLink.prev = &l->inWorldLink;
  l->color = {1, 1, 1, 1};
  // The cosine is stored negated, so -1 stands for a cone angle of 0.
  l->minusCosAngle = -1.0f;
  // Runs the plug-in constructors after the light's own fields are filled in, so they see a usable
  // light.
  if (!_rwPluginRegistryInitObject(&lightTKList, l)) {
    rw_object_free(&lightTKList, l);
    return nullptr;
  }
  return l;
}

// Leaves the world first, so no list keeps a link into freed memory. Plug-in destructors run while
// the frame is still attached, and the frame is detached just before the memory goes. The frame
// itself is not destroyed here.
RwBool RpLightDestroy(RpLight* l) {
  if (!l) return FALSE;
  if (l->world) RpWorldRemoveLight(l->world, l);
  _rwPluginRegistryDeInitObject(&lightTKList, l);
  _rwObjectHasFrameSetFrame(l, nullptr);
  rw_object_free(&lightTKList, l);
  return TRUE;
}

RpLight* RpLightSetColor(RpLight* l, const RwRGBAReal* c) {
  l->color = *c;
  return l;
}
const RwRGBAReal* RpLightGetColor(const RpLight* l) { return &l->color; }
RpLight* RpLightSetRadius(RpLight* l, f32 r) {
  l->radius = r;
  return l;
}
f32 RpLightGetRadius(const RpLight* l) { return l->radius; }
RpLight* RpLightSetConeAngle(RpLight* l, f32 angle) {
  // An angle in radians: pi / 3 is stored as -0.5.
  l->minusCosAngle = -std::cos(angle);
  return l;
}
// Recovers the angle from the cosine, so the result lies between 0 and pi. An angle set outside
// that range comes back folded: 4.0 returns as about 2.283.
f32 RpLightGetConeAngle(const RpLight* l) { return std::acos(-l->minusCosAngle); }
RpLight* RpLightSetFlags(RpLight* l, u8 flags) {
  // Replaces the whole flag byte, including the defaults from RpLightCreate, so to change one flag
  // start from RpLightGetFlags.
  l->object.object.flags = flags;
  return l;
}
u8 RpLightGetFlags(const RpLight* l) { return l->object.object.flags; }
RpLight* RpLightSetFrame(RpLight* l, RwFrame* f) {
  _rwObjectHasFrameSetFrame(l, f);
  return l;
}
RwFrame* RpLightGetFrame(const RpLight* l) {
  return static_cast<RwFrame*>(l->object.object.parent);
}
RpLightType RpLightGetType(const RpLight* l) { return RpLightType(l->object.object.subType); }
RpWorld* RpLightGetWorld(const RpLight* l) { return l->world; }

// ---- Cameras ---------------------------------------------------------------------------------
RwCamera* RwCameraCreate() {
  auto* c = static_cast<RwCamera*>(rw_object_alloc(&cameraTKList));
  if (!c) return nullptr;
  c->object.object.type = rwCAMERA;
  c->object.lFrame.next = c->object.lFrame.prev = &c->object.lFrame;
  c->inWorldLink.next = c->inWorldLink.prev = &c->inWorldLink;
  c->projectionType = rwPERSPECTIVE;
  // In perspective the window is the half extent at depth 1, so 1 by 1 opens 45 degrees to each
  // side of the viewing axis.
  c->viewWindow = {1.0f, 1.0f};
  c->nearPlane = 0.05f;
  c->farPlane = 10.0f;
  c->fogPlane = 5.0f;
  if (!_rwPluginRegistryInitObject(&cameraTKList, c)) {
    rw_object_free(&cameraTKList, c);
    return nullptr;
  }
  return c;
}

// Follows the same order as RpLightDestroy. Neither the frame nor the two rasters are released by
// this function, so the caller still has to deal with them.
RwBool RwCameraDestroy(RwCamera* c) {
  if (!c) return FALSE;
  if (c->world) RpWorldRemoveCamera(c->world, c);
  _rwPluginRegistryDeInitObject(&cameraTKList, c);
  _rwObjectHasFrameSetFrame(c, nullptr);
  rw_object_free(&cameraTKList, c);
  return TRUE;
}

RwCamera* RwCameraSetFrame(RwCamera* c, RwFrame* f) {
  _rwObjectHasFrameSetFrame(c, f);
  return c;
}
RwFrame* RwCameraGetFrame(const RwCamera* c) {
  return static_cast<RwFrame*>(c->object.object.parent);
}
RwCamera* RwCameraSetViewWindow(RwCamera* c, const RwV2d* w) {
  c->viewWindow = *w;
  return c;
}
RwCamera* RwCameraSetViewOffset(RwCamera* c, const RwV2d* o) {
  c->viewOffset = *o;
  return c;
}
RwCamera* RwCameraSetNearClipPlane(RwCamera* c, f32 n) {
  // Stored as given and not compared with the far plane; the frustum test relies on near lying in
  // front of far.
  c->nearPlane = n;
  return c;
}
RwCamera* RwCameraSetFarClipPlane(RwCamera* c, f32 f) {
  c->farPlane = f;
  return c;
}
f32 RwCameraGetNearClipPlane(const RwCamera* c) { return c->nearPlane; }
f32 RwCameraGetFarClipPlane(const RwCamera* c) { return c->farPlane; }
RwCamera* RwCameraSetProjection(RwCamera* c, RwCameraProjection p) {
  if (p != rwPERSPECTIVE && p != rwPARALLEL) {
    _rwErrorSetf(rwE_BADARG, "RwCameraSetProjection: unknown projection %d", p);
    return nullptr;
  }
  c->projectionType = p;
  return c;
}
RwCamera* RwCameraSetRaster(RwCamera* c, RwRaster* r) {
  // Stores the pointer alone. A raster that was set before is not released, so the caller must
  // keep track of it.
  c->frameBuffer = r;
  return c;
}
RwCamera* RwCameraSetZRaster(RwCamera* c, RwRaster* r) {
  c->zBuffer = r;
  return c;
}
RwRaster* RwCameraGetRaster(const RwCamera* c) { return c->frameBuffer; }
RwRaster* RwCameraGetZRaster(const RwCamera* c) { return c->zBuffer; }
const RwV2d* RwCameraGetViewWindow(const RwCamera* c) { return &c->viewWindow; }
RpWorld* RwCameraGetWorld(const RwCamera* c) { return c->world; }

// Tests the sphere against the six planes one at a time. Near a corner a sphere can lie outside
// the volume without being wholly behind any single plane, and then the answer is boundary.
// Callers can rely on outside to discard an object, but boundary does not prove that it is
// visible.
RwFrustumTestResult RwCameraFrustumTestSphere(const RwCamera* c, const RwSphere* sphere) {
  RwFrame* f = RwCameraGetFrame(c);
  RwMatrix identity;
  RwMatrixSetIdentity(&identity);
  // A camera without a frame is treated as standing at the origin with unrotated axes.
  const RwMatrix* m = f ? RwFrameGetLTM(f) : &identity;
  // The centre in the camera's space: along right, up and at (at is the viewing direction).
  RwV3d d;
  RwV3dSub(&d, &sphere->center, &m->pos);
  RwV3d right, up, at;
  // Normalising removes any scale in the frame's matrix, so x, y and z are true distances that can
  // be compared with the radius.
  RwV3dNormalize(&right, &m->right);
  RwV3dNormalize(&up, &m->up);
  RwV3dNormalize(&at, &m->at);
  const f32 x = RwV3dDotProduct(&d, &right) - c->viewOffset.x;
  const f32 y = RwV3dDotProduct(&d, &up) - c->viewOffset.y;
  const f32 z = RwV3dDotProduct(&d, &at);
  const f32 r = sphere->radius;
  // Signed distances to the six planes, positive inside.
  f32 dist[6];
  dist[0] = z - c->nearPlane;
  dist[1] = c->farPlane - z;
  // In parallel projection the window is a half extent that does not change with depth, so these
  // are plain distances to the side planes.
  if (c->projectionType == rwPARALLEL) {
    dist[2] = c->viewWindow.x - x;
    dist[3] = c->viewWindow.x + x;
    dist[4] = c->viewWindow.y - y;
    dist[5] = c->viewWindow.y + y;
  } else {
    const f32 wx = c->viewWindow.x, wy = c->viewWindow.y;
    // The slanted side planes have normals of length sqrt(1 + w * w), and dividing by it gives
    // real distances. For a window of 1 and a centre on the axis at depth 5, the distance is 5 *
    // 0.7071, about 3.54. Without this factor the value would be 5 and a sphere of radius 4 would
    // wrongly count as inside.
    const f32 nx = 1.0f / std::sqrt(1.0f + wx * wx), ny = 1.0f / std::sqrt(1.0f + wy * wy);
    dist[2] = (wx * z - x) * nx;
    dist[3] = (wx * z + x) * nx;
    dist[4] = (wy * z - y) * ny;
    dist[5] = (wy * z + y) * ny;
  }
  RwFrustumTestResult result = rwSPHEREINSIDE;
  for (f32 dd : dist) {
    // Wholly behind one plane settles the matter at once. A boundary result has to keep looping,
    // because a later plane may still put the sphere outside.
    if (dd < -r) return rwSPHEREOUTSIDE;
    if (dd < r) result = rwSPHEREBOUNDARY;
  }
  return result;
}

// ---- World -------------------------------------------------------------------------------------
namespace {
// True between engine open and close. RpWorldCreate checks it, as the registry alone would not
// show that the module was attached.
bool world_attached = false;

// The world module's engine data: nothing but the proof that the module is attached.
void* world_open(void* object, s32, s32) {
  world_attached = true;
  return object;
}
void* world_close(void* object, s32, s32) {
  world_attached = false;
  return object;
}
}  // namespace

namespace {
RpWorldDeviceAttachHook device_attach_hook = nullptr;
}

// The hook must be set before RpWorldPluginAttach, which calls it once as its last step and does
// not look at it again.
void RpWorldSetDeviceAttachHook(RpWorldDeviceAttachHook hook) { device_attach_hook = hook; }

// Attaches the world, the mesh plug-in, the display device and the optional hook in that order,
// and stops at the first failure. Without a hook, success of the first three is enough.
RwBool RpWorldPluginAttach() {
  if (RwEngineRegisterPlugin(0, rwID_WORLDPLUGIN, world_open, world_close) < 0) return FALSE;
  if (!rw_register_mesh_plugin()) return FALSE;
  // The display device's own plug-ins: atomics' default render callback, drawing state.
  if (!RwGCDevicePluginAttach()) return FALSE;
  return device_attach_hook ? device_attach_hook() : TRUE;
}

RpWorld* RpWorldCreate(const RwBBox* box) {
  if (!world_attached) {
    _rwErrorSetf(rwE_NOTINIT, "RpWorldCreate: the world plug-in is not attached and open");
    return nullptr;
  }
  auto* w = static_cast<RpWorld*>(rw_object_alloc(&worldTKList));
  if (!w) return nullptr;
  w->object.type = rpWORLD;
  if (box) w->boundingBox = *box;
  // The lists must be valid and empty before plug-in constructors run, and before anything walks
  // or adds to them.
  rwLinkListInitialize(&w->clumpList);
  rwLinkListInitialize(&w->lightList);
  rwLinkListInitialize(&w->cameraList);
  if (!_rwPluginRegistryInitObject(&worldTKList, w)) {
    rw_object_free(&worldTKList, w);
    return nullptr;
  }
  return w;
}

// Takes the members out of the world but does not destroy them, so the caller still owns every
// clump, light and camera.
RwBool RpWorldDestroy(RpWorld* w) {
  if (!w) return FALSE;
  // Ends because each remove takes the first link away. That depends on a listed clump's world
  // pointer being w: with a mismatch RpWorldRemoveClump would refuse and the loop would never
  // finish.
  while (!rwLinkListEmpty(&w->clumpList))
    RpWorldRemoveClump(w, rwLLLinkGetData(w->clumpList.link.next, RpClump, inWorldLink));
  while (!rwLinkListEmpty(&w->lightList))
    RpWorldRemoveLight(w, rwLLLinkGetData(w->lightList.link.next, RpLight, inWorldLink));
  while (!rwLinkListEmpty(&w->cameraList))
    RpWorldRemoveCamera(w, rwLLLinkGetData(w->cameraList.link.next, RwCamera, inWorldLink));
  _rwPluginRegistryDeInitObject(&worldTKList, w);
  rw_object_free(&worldTKList, w);
  return TRUE;
}

RpWorld* RpWorldAddClump(RpWorld* w, RpClump* c) {
  // A clump has one link and can therefore be in one world at a time. Adding it to a second list
  // while still linked would corrupt the first.
  if (c->world) RpWorldRemoveClump(c->world, c);
  rwLinkListAddLLLink(&w->clumpList, &c->inWorldLink);
  c->world = w;
  return w;
}
RpWorld* RpWorldRemoveClump(RpWorld* w, RpClump* c) {
  // The world pointer decides membership. Null tells the caller that the clump is not in this
  // world, and nothing is changed.
  if (c->world != w) return nullptr;
  rwLLLinkRemove(&c->inWorldLink);
  c->world = nullptr;
  return w;
}
RpWorld* RpWorldAddLight(RpWorld* w, RpLight* l) {
  if (l->world) RpWorldRemoveLight(l->world, l);
  rwLinkListAddLLLink(&w->lightList, &l->inWorldLink);
  l->world = w;
  return w;
}
RpWorld* RpWorldRemoveLight(RpWorld* w, RpLight* l) {
  if (l->world != w) return nullptr;
  rwLLLinkRemove(&l->inWorldLink);
  l->world = nullptr;
  return w;
}
RpWorld* RpWorldAddCamera(RpWorld* w, RwCamera* c) {
  if (c->world) RpWorldRemoveCamera(c->world, c);
  rwLinkListAddLLLink(&w->cameraList, &c->inWorldLink);
  c->world = w;
  return w;
}
RpWorld* RpWorldRemoveCamera(RpWorld* w, RwCamera* c) {
  if (c->world != w) return nullptr;
  rwLLLinkRemove(&c->inWorldLink);
  c->world = nullptr;
  return w;
}
// Calls cb for each clump until it returns null, and returns w either way, so the result does not
// show whether the walk was cut short.
RpWorld* RpWorldForAllClumps(RpWorld* w, RpClumpCallBack cb, void* data) {
  for (RwLLLink* l = w->clumpList.link.next; l != &w->clumpList.link;) {
    // Fetched before the callback, which may therefore remove or destroy the clump it is given. It
    // must not remove the following one, because the walk continues from there.
    RwLLLink* next = l->next;
    if (!cb(rwLLLinkGetData(l, RpClump, inWorldLink), data)) break;
    l = next;
  }
  return w;
}
RpWorld* RpWorldForAllLights(RpWorld* w, RpLightCallBack cb, void* data) {
  for (RwLLLink* l = w->lightList.link.next; l != &w->lightList.link;) {
    // Saved first for the same reason as in the clump walk: the callback may take its own light
    // out of the world.
    RwLLLink* next = l->next;
    if (!cb(rwLLLinkGetData(l, RpLight, inWorldLink), data)) break;
    l = next;
  }
  return w;
}
// Walks the list on each call, so the cost grows with the number of clumps; keep the result when
// it is needed repeatedly.
s32 RpWorldGetNumClumps(const RpWorld* w) {
  s32 n = 0;
  for (RwLLLink* l = w->clumpList.link.next; l != &w->clumpList.link; l = l->next) n++;
  return n;
}

// Plug-in registration for the remaining kit object types.
s32 RwFrameRegisterPlugin(s32 size, u32 id, RwPluginObjectConstructor c, RwPluginObjectDestructor d,
                          RwPluginObjectCopy cp) {
  return _rwPluginRegistryAddPlugin(&frameTKList, size, id, c, d, cp);
}
s32 RwFrameRegisterPluginStream(u32 id, RwPluginDataChunkReadCallBack r,
                                RwPluginDataChunkWriteCallBack w,
                                RwPluginDataChunkGetSizeCallBack g) {
  return _rwPluginRegistryAddPluginStream(&frameTKList, id, r, w, g);
}
s32 RwFrameGetPluginOffset(u32 id) { return _rwPluginRegistryGetPluginOffset(&frameTKList, id); }
s32 RwTextureRegisterPlugin(s32 size, u32 id, RwPluginObjectConstructor c,
                            RwPluginObjectDestructor d, RwPluginObjectCopy cp) {
  return _rwPluginRegistryAddPlugin(&textureTKList, size, id, c, d, cp);
}
s32 RwTextureGetPluginOffset(u32 id) {
  return _rwPluginRegistryGetPluginOffset(&textureTKList, id);
}
// The data sits in the same allocation as the camera, so register before the first RwCameraCreate;
// cameras made earlier have no room for it.
s32 RwCameraRegisterPlugin(s32 size, u32 id, RwPluginObjectConstructor c,
                           RwPluginObjectDestructor d, RwPluginObjectCopy cp) {
  return _rwPluginRegistryAddPlugin(&cameraTKList, size, id, c, d, cp);
}
