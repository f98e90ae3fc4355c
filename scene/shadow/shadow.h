// shadow.h -- projected fighter shadows: a parallel camera along the arena's shadow light renders
// the fighter's shadow caster unlit into a raster, which is resampled to half size, blurred and
// scaled by the shadow strength, and shown on a flat box stretched over the floor under the
// fighter, darkening what lies beneath it.
#pragma once

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_struct.h"
#include "kernel/proc/services.h"
#include "renderkit/rpworld.h"

struct rvobj;
struct rvpdata_plyr;  // the fight runtime's fighter record

// ---- Shared cameras and rasters -----------------------------------------------------------------

extern s32 ShadowResolutionIndex;  // the shadow camera's raster is 2^8 = 256 pixels square
extern s32 ShadowBlur;             // blur passes (1); 0 skips the blur and the strength scaling
extern f32 ShadowStrength;         // darkness of shadows, 0 to 1; set by arenas and modes
// Rotation whose at row is the shadow light's direction; the shadow camera takes its rows.
extern RVMATRIX ShadowDirectionMatrix;
extern RwCamera* ShadowCamera;        // parallel; draws into ShadowCameraRaster
extern RwRaster* ShadowCameraRaster;  // 256 x 256 camera texture
extern RwCamera* ShadowIPCamera;      // image processing; a frame buffer is lent to it per pass
extern RwRaster* ShadowRasterAA;      // 128 x 128 camera texture: the blur's scratch raster
extern s32 save_res_for_shadowbox;    // side of every fighter's shadow raster: 128

// Type and format word of the shadow rasters: a 32-bit camera texture.
constexpr s32 SHADOW_RASTER_FLAGS = rwRASTERTYPECAMERATEXTURE | rwRASTERFORMAT8888;
constexpr s32 SHADOW_BOX_OBJECT_ID = 0x5012;
// The character whose shadow is larger and comes from its own art.
constexpr s32 SHADOW_LARGE_CHARACTER = 29;

// Makes the shared cameras and rasters (nothing, and 1, when ShadowCamera exists). 0 when a part
// cannot be made: whatever this call made is taken apart again, and a later call retries.
s32 init_shadow_system();
// Takes the cameras apart (their lent frame buffers are only unhooked) and destroys the shared
// rasters; the globals are cleared.
void destroy_shadow_system();
// The view of the shadow light: ShadowDirectionMatrix = the rotation of the angles (about x, y
// and z, applied in Y, X, Z order). Returns 1.
s32 UpdateShadowCameraLightSource(const RVVECTOR* angles);

// ---- A fighter's shadow -------------------------------------------------------------------------

// The shadow block of a fighter record (the adventure hero's data has the same block).
struct shadow_block {
  RwSphere caster_sphere;     // local bounding sphere of the caster's first atomic, at set-up
  RVVECTOR centre;            // the caster's position through its matrix, at every update
  f32 caster_radius;          // the sphere's radius
  addr32<RwRaster> raster;    // 128 x 128 camera texture: the shadow picture
  addr32<RwRaster> partner;   // the raster the blur alternates with (ShadowRasterAA)
  addr32<RwTexture> texture;  // on the raster, in the shadow box's material
  item box;                   // the shadow box, object SHADOW_BOX_OBJECT_ID
};
static_assert(sizeof(shadow_block) == 52);

// Takes the caster's first atomic and its local bounding sphere (made again first when its
// interpolator marks it out of date), the shadow centre, then SetupShadow; a block whose set-up
// fails is torn down. SetupShadow's result; 0 also for a caster without an atomic. Fighters call
// it with their reflection object, the adventure hero with its own object.
s32 init_shadow(rvpdata_plyr* record, rvobj* caster);
// The block's shadow raster, and the shadow box: the "SHADOWBOX" model of the system art (art
// id 0x1000a in slot 0), or for SHADOW_LARGE_CHARACTER the player's model 0x8f0002 (slot 0x3000b
// or 0x4000b) drawn translucent. The box's material named after the model ("Shadow2" for the
// large character) shows the raster; the box draws at priority 12 without depth writes,
// multiplying what lies under it by one minus the shadow's alpha. 1, or 0 when the raster or
// the box cannot be made.
s32 SetupShadow(rvpdata_plyr* record);
// Destroys the raster, the texture and the box (when it lives) and clears the three fields.
void TearDownShadow(rvpdata_plyr* record);
// Renders and places one fighter's shadow: the caster K (and the reflection copies of the
// visible items it holds) seen by ShadowCamera from the fighter F's position along the light,
// resampled into the block's raster, blurred, and the box put under F along the light, turned
// and stretched over the camera's footprint on the floor.
void UpdateShadow(rvobj* fighter, rvpdata_plyr* record, rvobj* caster);
// A new floor height: the box (when it exists) at height + 0.005, the object (when given) at the
// height.
void shadow_set_new_ground_plane(rvpdata_plyr* record, rvobj* obj, f32 height);

// ---- The passes ---------------------------------------------------------------------------------

// The clump's atomics that have their render flag, drawn unlit by camera into its frame buffer
// (cleared first to white with alpha 0 when clear is set), which is then flushed into its
// texture. The camera; nothing is drawn when its update cannot begin.
RwCamera* ShadowCameraUpdate(RwCamera* camera, RpClump* clump, s32 clear);
// passes times: the raster shifted by one texel into the partner through camera, and copied
// back, the last copy scaled by ShadowStrength. The camera is left without a frame buffer.
// Returns 1.
s32 ShadowRasterBlur(RwRaster* raster, RwRaster* partner, RwCamera* camera, s32 passes);
// A black quad of the alpha from (x1, y1) to (x2, y2) at screen depth z, textured from
// (uv_offset, uv_offset) to (1 + uv_offset, 1 + uv_offset), as a four-vertex triangle strip.
// recip_z is kept for callers; the picture is drawn flat. Returns 1.
s32 Im2DRenderQuad(u8 alpha, f32 x1, f32 y1, f32 x2, f32 y2, f32 z, f32 recip_z, f32 uv_offset);

// ---- Services of neighbouring modules -----------------------------------------------------------
// What the shadows read of a fighter record (the held items' pairs come from
// tracking_services.weapon_pair). X(entry, type, provider, if null, what it is): see
// kernel/proc/services.h.
// clang-format off
#define SHADOW_SERVICES(X)                                                                         \
  X(block, shadow_block*(rvpdata_plyr* record), fight, DEFAULT(nullptr),                           \
    "the record's shadow block; without one no shadow is made")                                    \
  X(character, s32(rvpdata_plyr* record), fight, DEFAULT(0), "the record's character number")      \
  X(player_index, s32(rvpdata_plyr* record), fight, DEFAULT(0), "the record's player, 0 or 1")
// clang-format on
SERVICE_TABLE(shadow_services, SHADOW_SERVICES);

// Fills the frame render's UpdateShadow and destroy_shadow_system.
void shadow_install();
