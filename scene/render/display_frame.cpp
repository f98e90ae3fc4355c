// display_frame.cpp -- the renderer's start-up and teardown, the frame's render in its fixed
// order, the sky, the camera-facing matrix, the warm-up passes, the screen snapshot and the
// debug screen capture.

#include <algorithm>
#include <cstdio>

#include "kernel/discerr/disc_error.h"
#include "kernel/math/mtrand2.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_pdata.h"
#include "kernel/proc/rv_services.h"
#include "particles/twod/pfx2d.h"
#include "platform/sdl/gx.h"
#include "scene/gcinit/gcinit.h"
#include "scene/glue/gcdisplay.h"
#include "scene/glue/gcutils.h"
#include "scene/light/light.h"
#include "scene/pipes/pipes.h"
#include "scene/render/render.h"
#include "scene/twod/twod.h"

s32 pal50_video_frame_dropping = 0;
s32 save_screen = 0;
s32 capture_num = 1;
fading_screen_rec fading_screen = {};
SERVICE_TABLE_DEFINE(render_services, RENDER_SERVICES, scene_render);

namespace {

constexpr u32 RESOURCE_ARENA_BYTES = 0x48000;
constexpr s32 CLEAR_ALL = rwCAMERACLEARIMAGE | rwCAMERACLEARZ | rwCAMERACLEARSTENCIL;
constexpr u32 BGND_SHADOWS = 0x1;      // arena flags: fighters cast shadows
constexpr u32 BGND_REFLECTIONS = 0x8;  // arena flags: reflective floor
constexpr f32 DEFAULT_SKY_FAR_PLANE = 2000.0f;
constexpr s32 SNAPSHOT_SIDE = 256;
constexpr s32 CAPTURE_WIDTH = 640, CAPTURE_HEIGHT = 480;
constexpr s32 PRIORITY_SCREEN_CAPTURE = 31;
constexpr u32 PROC_CREATE_DATA_BYTES = 40;

s32 frame_drop_counter = 0;

bool load_meter_shown() { return SERVICE(render_services, load_meter_shown)(); }
bool puzzle_display_runs() { return SERVICE(render_services, mini_game_display_ctrl)(); }

void begin_particle_frame() { SERVICE(render_services, pfxsystem_frame_begin)(); }

void reset_pipeline_cache() { last_pipeline_used = curr_pipeline_used = 0; }

rvobj* camera_object() { return as_rvobj(item_check(&camera_item)); }

// A frame without a camera: the picture is cleared to black through a bare 640 x 480 camera made
// for the moment, and shown.
void show_black_frame() {
  RwCamera* bare = RwCameraCreate();
  if (!bare) return;
  render_kit.camera_clear(bare, &load_meter_bgnd_color, CLEAR_ALL);
  render_kit.camera_show_raster(bare, nullptr, rwRASTERFLIPWAITVSYNC);
  RwCameraDestroy(bare);
}

void shadows_and_reflections() {
  const s32 mode = rv_mode_of_play();
  if (mode == MODE_OF_PLAY_ADVENTURE || mode == MODE_OF_PLAY_ADVENTURE_FIGHT)
    SERVICE(render_services, render_tarvel_shadows)();
  const u32 flags = SERVICE(render_services, get_bgnd_flags)();
  if (flags & BGND_SHADOWS) {
    for (s32 i = 0; i < 2; ++i) {
      render_player p = {};
      if (!SERVICE(render_services, player)(i, &p) || !p.fighter_record || !p.fighter ||
          !p.reflection || !p.shadow)
        continue;
      if (!p.fighter_record_object_alive) {
        SERVICE(render_services, plyr_turn_off_mirrorguy)(i);
        continue;
      }
      if (!rv_read_instance(as_rvhdr(p.reflection)) || (p.shadow->frame_flags & RVOBJ_HIDDEN))
        continue;
      SERVICE(render_services, UpdateShadow)(p.fighter, p.fighter_record, p.reflection);
      if (flags & BGND_REFLECTIONS)
        SERVICE(render_services, mirror_guy)(p.fighter, p.reflection, p.fighter_record);
    }
  }
  reset_pipeline_cache();
}

// The sky in a camera update of its own, without fog and with its own far clip plane.
void sky_pass(rvobj* sky, bool adventure) {
  const f32 far_was = RwCameraGetFarClipPlane(Camera);
  const f32* arena_far = adventure ? nullptr : SERVICE(render_services, arena_sky_far_plane)();
  RwCameraSetFarClipPlane(Camera, arena_far ? *arena_far : DEFAULT_SKY_FAR_PLANE);
  if (render_kit.camera_begin_update(Camera)) {
    const s32 fog_was = fog_on;
    fog_on = 0;
    setup_default_render_state();
    fog_on = fog_was;
    if (adventure) {
      // The adventure sky goes through the sort tree, so its translucent parts are sorted.
      render_rvobj(sky);
      render_transl_atomics();
    } else if (RpClump* clump = sky->clump[0]) {
      render_kit.clump_render(clump);
    }
    render_kit.camera_end_update(Camera);
  }
  RwCameraSetFarClipPlane(Camera, far_was);
}

void start_screen_capture() {
  if (find_rvproc_pid(PID_SCREEN_CAPTURE)) return;
  const u32 flags = RVPROC_RUN_PAUSED;
  create_rvproc(PRIORITY_SCREEN_CAPTURE, get_rvproc_bigstack(&flags), PID_SCREEN_CAPTURE,
                _print_screen_to_tga, nullptr);
  rvproc* halt =
      SERVICE(render_services, proc_create)(halt_during_screen_save, PID_SCREEN_CAPTURE_HALT);
  if (halt) halt->flags |= RVPROC_RUN_PAUSED;
}

}  // namespace

// ---- Start-up and teardown ----------------------------------------------------------------------

s32 init_display() {
  if (!RwEngineInit(setup_memory_functions(), 0, RESOURCE_ARENA_BYTES)) return 0;
  init_debug_message_handler();
  if (!AttachPlugins()) return 0;
  const RwEngineOpenParams display0 = {nullptr};
  if (!RwEngineOpen(&display0)) {
    RwEngineTerm();
    return 0;
  }
  if (!select_display_device()) return 0;
  if (!RwEngineStart()) {
    RwEngineClose();
    RwEngineTerm();
    return 0;
  }
  renderkit_initialized = 1;
  renderer_file_interface_off();
  init_rv_render();
  return 1;
}

void destroy_camera_directly(RwCamera* camera) {
  if (rvobj* obj = camera_object()) destroy_rvobj(obj);
  RwFrame* frame = RwCameraGetFrame(camera);
  RwRaster* raster = RwCameraGetRaster(camera);
  RwRaster* z = RwCameraGetZRaster(camera);
  if (RpWorld* world = RwCameraGetWorld(camera)) RpWorldRemoveCamera(world, camera);
  RwCameraSetFrame(camera, nullptr);
  RwCameraDestroy(camera);
  if (frame) RwFrameDestroy(frame);
  if (raster) RwRasterDestroy(raster);
  if (z) RwRasterDestroy(z);
}

namespace {
void destroy_light(RpLight* light) {
  RpWorldRemoveLight(World, light);
  if (RwFrame* frame = RpLightGetFrame(light)) RwFrameDestroy(frame);
  RpLightDestroy(light);
}
}  // namespace

void display_shutdown() {
  destroy_list(&master_clean_up_list);
  pfxfont_system_shutdown();
  if (Camera) {
    SERVICE(render_services, CameraDestroy)(Camera);
  }
  Camera = nullptr;
  item_clear(&camera_item);
  camera_mat = nullptr;
  SERVICE(render_services, destroy_shadow_system)();
  DeleteCameraSnapShot();
  if (World) {
    while (!rwLinkListEmpty(&World->lightList))
      destroy_light(rwLLLinkGetData(World->lightList.link.next, RpLight, inWorldLink));
    RpWorldDestroy(World);
    World = nullptr;
  }
}

// ---- The frame ----------------------------------------------------------------------------------

namespace {

// What a frame's render does with the frame.
enum class frame_kind { dropped, display_off, no_camera, drawn };

// The steps of a frame's render that the game's course depends on, drawn or not: the particle
// frame begins (its stream pools step to their other halves, which the effects of the next process
// pass write) and, in a frame that will be drawn, the random block that the frame's draws used up
// is refilled. Without them the pools fill up, effects are dropped and their spawns' draws go
// missing.
frame_kind begin_frame_state() {
  if (pal50_video_frame_dropping && ++frame_drop_counter > 5) {
    frame_drop_counter = 0;
    begin_particle_frame();
    SERVICE(render_services, pfxsystem_skip_render_frame)();
    return frame_kind::dropped;
  }
  if (display_off) {
    begin_particle_frame();
    return frame_kind::display_off;
  }
  if (!Camera) {
    begin_particle_frame();
    return frame_kind::no_camera;
  }
  RwFrameOrthoNormalize(RwCameraGetFrame(Camera));
  if (reseed_rnd_tbl) reload_rnd_tbl();
  begin_particle_frame();
  return frame_kind::drawn;
}

}  // namespace

// The puzzle display's counters run in the same frames as in a drawn run, so that the game goes
// the same way with or without drawing.
void render_without_drawing() {
  const frame_kind kind = begin_frame_state();
  const bool counted = kind == frame_kind::dropped || kind == frame_kind::drawn;
  if (counted && !load_meter_shown() && puzzle_display_runs())
    SERVICE(render_services, count_minigame_list)();
}

void Render() {
  gc_setup_render_mode(rv_mode_of_play() == MODE_OF_PLAY_ADVENTURE);

  switch (begin_frame_state()) {
    case frame_kind::dropped:
      if (!load_meter_shown() && puzzle_display_runs())
        SERVICE(render_services, render_minigame_list)();
      return;
    case frame_kind::display_off:
      if (Camera) {
        render_kit.camera_clear(Camera, &load_meter_bgnd_color, CLEAR_ALL);
        if (render_kit.camera_begin_update(Camera)) render_kit.camera_end_update(Camera);
        render_kit.camera_show_raster(Camera, nullptr, rwRASTERFLIPWAITVSYNC);
      }
      return;
    case frame_kind::no_camera:
      // The mode switch makes a camera with the world; a frame without one is cleared to black.
      show_black_frame();
      return;
    case frame_kind::drawn: break;
  }

  force_rw_lights();
  reset_pipeline_cache();

  const bool loading = load_meter_shown();
  if (!loading) shadows_and_reflections();

  GXSetAlphaUpdate(TRUE);
  render_kit.camera_clear(Camera, loading ? &load_meter_bgnd_color : &background_color, CLEAR_ALL);
  GXSetAlphaUpdate(FALSE);

  rvobj* sky = SERVICE(render_services, sky_object)();
  if (!loading && sky) sky_pass(sky, rv_mode_of_play() == MODE_OF_PLAY_ADVENTURE);

  if (!render_kit.camera_begin_update(Camera)) return;
  setup_default_render_state();
  render_startup();
  SERVICE(render_services, rvpfx_camera_begin)();

  if (!loading) {
    if (puzzle_display_runs()) {
      render_2d_objs(1);
      SERVICE(render_services, render_minigame_list)();
    }
    render_fgnd_rvobjs();
    SERVICE(render_services, insert_PFXlist_in_transl_tree)();
    render_transl_atomics();
    setup_default_render_state();
  }

  render_kit.render_state_set(rwRENDERSTATEFOGENABLE, rwRenderStateValue(0));
  render_post_3D_effect();
  if (!loading && !fading_screen.snapshot_in_progress)
    SERVICE(render_services, render_collision_regions)();
  render_2d_objs(0);

  SERVICE(render_services, rvpfx_camera_end)();
  render_kit.camera_end_update(Camera);
  adjust_gamma();

  if (!fading_screen.snapshot_in_progress) {
    render_kit.camera_show_raster(Camera, nullptr, rwRASTERFLIPWAITVSYNC);
    gx_frame_breakpoint();
  }

  if (save_screen) {
    save_screen = 0;
    gx_draw_done_wait();
    start_screen_capture();
  }
}

// ---- The disc-error screen's text ---------------------------------------------------------------

void draw_text_with_game_font(const char* text) {
  const pfxfont_font* font = load_font(DISC_ERROR_FONT);
  if (!Camera || !font || !font->texture || !font->metrics) {
    // A drive error before the mode has made its camera, or a disc without the font.
    gc_native_display_render_text(text);
    return;
  }
  const s32 h = pfxfont_get_height(font->metrics, text);
  const s32 w = pfxfont_get_width(font->metrics, text);
  const s32 x = (screen_width - w) / 2, y = (screen_height - h) / 2;
  // Each line centred within the widest.
  pfxfont_string string;
  pfxfont_string_init(&string);
  pfxfont_string_set(&string, font, text, 1, f32(w));
  constexpr RwRGBA OPAQUE_BLACK = {0, 0, 0, 255};
  for (s32 i = 0; i < 3; ++i) {  // once for every frame buffer
    render_kit.camera_clear(Camera, &OPAQUE_BLACK, CLEAR_ALL);
    if (render_kit.camera_begin_update(Camera)) {
      pfxfont_begin_render();
      pfxfont_string_render(&string, f32(x), f32(screen_height - (y + h)));
      pfxfont_end_render();
      render_kit.camera_end_update(Camera);
    }
    render_kit.camera_show_raster(Camera, nullptr, rwRASTERFLIPWAITVSYNC);
  }
  pfxfont_string_cleanup(&string);
  do_delayed_mem_frees();
}

// ---- Camera-facing matrix and warm-up -----------------------------------------------------------

void update_camera_facing_matrix() {
  if (rvobj* cam = camera_object()) {
    f32 yaw = cam->ang.y + RV_PI;
    if (yaw > 2.0f * RV_PI) yaw -= 2.0f * RV_PI;
    const RVVECTOR angles = {0.0f, yaw, 0.0f};
    YXZ_angles_to_RVMATRIX(&angles, &camera_facing_matrix_ay);
  } else {
    RVMatrixSetIdentity(&camera_facing_matrix_ay);
  }
}

void start_first_pass_render() {
  if (rvobj* cam = camera_object()) {
    const RVVECTOR pos = {0.0f, 0.0f, -50.0f}, angles = {0.0f, 0.0f, 0.0f};
    obj_set_pos(cam, &pos);
    obj_set_ang(cam, &angles);
    update_rvobj(cam);
  }
  f_render_all_atomics = 1;
  create_fade_box();
}

void end_first_pass_render() {
  f_render_all_atomics = 0;
  destroy_fade_box();
}

// ---- Snapshot and capture -----------------------------------------------------------------------

namespace {

// A camera that renders the view of Camera into a camera-texture raster of its own.
struct view_camera {
  RwCamera* camera = nullptr;
  RwFrame* frame = nullptr;
  RwRaster* raster = nullptr;
  RwRaster* z = nullptr;

  bool make(s32 w, s32 h) {
    raster = RwRasterCreate(w, h, 32, rwRASTERTYPECAMERATEXTURE | rwRASTERFORMAT8888);
    z = RwRasterCreate(w, h, 0, rwRASTERTYPEZBUFFER);
    frame = RwFrameCreate();
    camera = RwCameraCreate();
    if (!raster || !z || !frame || !camera) {
      if (raster) RwRasterDestroy(raster);
      raster = nullptr;
      tear_down();
      return false;
    }
    RwFrameTransform(frame, RwFrameGetMatrix(RwCameraGetFrame(Camera)), rwCOMBINEREPLACE);
    RwCameraSetRaster(camera, raster);
    RwCameraSetZRaster(camera, z);
    RwCameraSetFrame(camera, frame);
    RwCameraSetNearClipPlane(camera, RwCameraGetNearClipPlane(Camera));
    RwCameraSetFarClipPlane(camera, RwCameraGetFarClipPlane(Camera));
    RwCameraSetViewWindow(camera, RwCameraGetViewWindow(Camera));
    if (World) RpWorldAddCamera(World, camera);
    return true;
  }

  // Renders the view into the raster, as a texture made on it; the texture, or null.
  RwTexture* render() {
    RwTexture* texture = RwTextureCreate(raster);
    if (!texture) return nullptr;
    RwCamera* main = Camera;
    Camera = camera;
    Render();
    RwConsoleCameraTextureFlush(raster, FALSE);
    gx_draw_done_wait();
    Camera = main;
    return texture;
  }

  // The frame-buffer raster is left alone: it belongs to the texture made on it, if any.
  void tear_down() {
    if (camera) {
      RwCameraSetFrame(camera, nullptr);
      RwCameraSetRaster(camera, nullptr);
      RwCameraSetZRaster(camera, nullptr);
      if (RpWorld* world = RwCameraGetWorld(camera)) RpWorldRemoveCamera(world, camera);
      RwCameraDestroy(camera);
    }
    if (frame) RwFrameDestroy(frame);
    if (z) RwRasterDestroy(z);
    camera = nullptr;
    frame = nullptr;
    z = nullptr;
  }
};

// The view rendered into a new raster of the size; null when something cannot be made.
RwTexture* render_view(s32 w, s32 h) {
  view_camera v;
  if (!Camera || !v.make(w, h)) return nullptr;
  RwTexture* texture = v.render();
  if (!texture) RwRasterDestroy(v.raster);
  v.tear_down();
  return texture;
}

// The console's RGBA8 tiles (4 x 4 texels: 32 bytes of alpha-red pairs, then 32 of green-blue)
// as RGBA rows from the top.
void untile_rgba8(const u8* tiles, s32 w, s32 h, u8* rgba) {
  for (s32 ty = 0; ty < h; ty += 4)
    for (s32 tx = 0; tx < w; tx += 4, tiles += 64)
      for (s32 i = 0; i < 16; ++i) {
        const s32 x = tx + i % 4, y = ty + i / 4;
        if (x >= w || y >= h) continue;
        u8* p = rgba + (size_t(y) * u32(w) + u32(x)) * 4;
        p[0] = tiles[i * 2 + 1];
        p[1] = tiles[32 + i * 2];
        p[2] = tiles[32 + i * 2 + 1];
        p[3] = tiles[i * 2];
      }
}

// The capture's picture rendered into a raster of its own (null when a part cannot be made).
// Runs on the scheduler's stack: rendering may compile shader programs, which needs more stack
// than a process's own.
void render_capture(void* out) {
  fading_screen.snapshot_in_progress = 1;
  save_screen = 0;
  RwTexture* texture = render_view(CAPTURE_WIDTH, CAPTURE_HEIGHT);
  RwRaster* raster = nullptr;
  if (texture) {
    raster = texture->raster;
    texture->raster = nullptr;  // the raster is kept; the texture goes
    RwTextureDestroy(texture);
  }
  fading_screen.snapshot_in_progress = 0;
  *static_cast<RwRaster**>(out) = raster;
}

// Writes the captured raster as "/hostwrite/NNN.tga" and destroys it; the file's writes may sleep
// the capture process.
void write_capture(RwRaster* raster) {
  const u8* tiles = RwRasterLock(raster, 0, rwRASTERLOCKREAD);
  if (!tiles) {
    RwRasterDestroy(raster);
    return;
  }
  // The image has the shown frame buffer's size (at most the capture's), over the whole capture.
  const RwRaster* shown = RwCameraGetRaster(Camera);
  const s32 w = shown ? std::min(RwRasterGetWidth(shown), CAPTURE_WIDTH) : CAPTURE_WIDTH;
  const s32 h = shown ? std::min(RwRasterGetHeight(shown), CAPTURE_HEIGHT) : CAPTURE_HEIGHT;
  RwImage* image = RwImageCreate(w, h, 32);
  u8* pixels = image ? static_cast<u8*>(get_mem(CAPTURE_WIDTH * CAPTURE_HEIGHT * 4)) : nullptr;
  if (!pixels) {
    if (image) RwImageDestroy(image);
    RwRasterUnlock(raster);
    RwRasterDestroy(raster);
    return;
  }
  char name[32];
  std::snprintf(name, sizeof name, "/hostwrite/%03d.tga", int(capture_num++));
  untile_rgba8(tiles, CAPTURE_WIDTH, CAPTURE_HEIGHT, pixels);
  RwRasterUnlock(raster);
  RwRasterDestroy(raster);
  RwImageSetStride(image, CAPTURE_WIDTH * 4);
  RwImageSetPixels(image, pixels);
  ImageWriteTGA(image, name);
  free_mem(pixels);
  RwImageDestroy(image);
}

}  // namespace

void TakeCameraSnapShot() {
  if (fading_screen.texture) {
    RwTextureDestroy(fading_screen.texture);
    fading_screen.texture = nullptr;
  }
  fading_screen.texture = render_view(SNAPSHOT_SIDE, SNAPSHOT_SIDE);
}

void DeleteCameraSnapShot() {
  if (fading_screen.texture) RwTextureDestroy(fading_screen.texture);
  fading_screen.texture = nullptr;
  item_destroy(&fading_screen.fade_object);
  item_clear(&fading_screen.fade_object);
}

f32 _print_screen_to_tga() {
  if (!Camera || !RwCameraGetRaster(Camera)) return -1.0f;
  RwRaster* raster = nullptr;
  system_stack(render_capture, &raster);
  if (raster) write_capture(raster);
  return -1.0f;
}

f32 halt_during_screen_save() {
  SERVICE(rv_services, set_game_speed)(0.0f);
  SERVICE(rv_services, pause_procs)(1);
  while (find_rvproc_pid(PID_SCREEN_CAPTURE)) rvproc_sleep(1.0f);
  SERVICE(rv_services, set_game_speed)(1.0f);
  SERVICE(rv_services, pause_procs)(0);
  return -1.0f;
}

rvproc* create_bigstack_proc(rvproc_entry* entry, s32 pid) {
  rvhdr* data = nullptr;
  return _create_rvproc_generic_bigstack(pid, PRIORITY_SCREEN_CAPTURE, entry,
                                         PROC_CREATE_DATA_BYTES, &data);
}

void render_install() {
  rvobj_services.update_camera_facing_matrix = update_camera_facing_matrix;
  disc_error_services.draw_text_with_game_font = draw_text_with_game_font;
}
