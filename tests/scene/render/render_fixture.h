// render_fixture.h -- the renderer started through init_display in the headless context, a kernel
// on the game heaps with the object processes, a world with a 640 x 480 camera driven by a camera
// object, and a recording renderer: the frame's calls into the renderer and its neighbours are
// logged in order (and still reach the renderer, except atomics' draws unless asked).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/mem/game_heaps.h"
#include "kernel/proc/rv_mem.h"
#include "kernel/proc/rv_services.h"
#include "platform/sdl/gx.h"
#include "platform/sdl/vi.h"
#include "scene/light/light.h"
#include "scene/render/render.h"
#include "scene/twod/twod.h"

inline u32 render_permanent_blocks() {
  hvMemHeapInfo info = {};
  hvMemHeapGetInfo(permanent_heap, &info);
  return info.blockCount;
}

class RenderTest : public testing::Test {
 protected:
  static inline std::vector<std::string>* log = nullptr;
  static inline bool draw_atomics = false;
  static inline f32 speed = 1.0f;
  static inline s32 ticks = 0;
  static inline s32 mode = 13;
  service_guard services_;  // the entries the tests replace go back after each test

  static void note(const std::string& s) { log->push_back(s); }

  void SetUp() override {
    hvMemUserConfigInitMemSystem();
    baseline_ = render_permanent_blocks();
    static u8 fifo[256 * 1024];
    vi_host_set_paced(FALSE);
    GXInit(fifo, sizeof fifo);
    ASSERT_EQ(init_display(), 1);

    speed = 1.0f;
    ticks = 100;
    mode = 13;
    rv_services.game_speed = &speed;
    rv_services.exec_tick_ctr = &ticks;
    rv_services.mode_of_play = &mode;
    rv_services.init_2d_obj_lists = init_2d_obj_lists;
    rvobj_install();
    display_install();
    light_install();
    render_install();
    rv_system_reset();

    World = RpWorldCreate(nullptr);
    ASSERT_NE(World, nullptr);
    make_camera();

    log = &log_;
    draw_atomics = false;
    record();
  }

  void TearDown() override {
    display_shutdown();
    destroy_all_rvprocs();
    purge_delayed_mem_frees();
    init_2d_obj_lists();
    render_kit = render_kit_default;
    display_off = 0;
    fog_on = 0;
    fog_color_real = {1, 1, 1, 1};
    gx_breakpoint_queue_reset();
    EXPECT_TRUE(RwEngineStop());
    EXPECT_TRUE(RwEngineClose());
    EXPECT_TRUE(RwEngineTerm());
    renderkit_initialized = 0;
    EXPECT_EQ(render_permanent_blocks(), baseline_)
        << "the renderer's blocks were not all given back";
  }

  // A 640 x 480 camera at (0, 1, -5) looking along +z, driven by a camera object on its frame.
  void make_camera() {
    RwCamera* c = RwCameraCreate();
    RwFrame* f = RwFrameCreate();
    RwRaster* r = RwRasterCreate(640, 480, 32, rwRASTERTYPECAMERA | rwRASTERFORMAT8888);
    RwRaster* z = RwRasterCreate(640, 480, 0, rwRASTERTYPEZBUFFER);
    ASSERT_TRUE(c && f && r && z);
    RwCameraSetFrame(c, f);
    RwCameraSetRaster(c, r);
    RwCameraSetZRaster(c, z);
    const RwV2d window = {0.5f, 0.375f};
    RwCameraSetViewWindow(c, &window);
    RwCameraSetNearClipPlane(c, 0.1f);
    RwCameraSetFarClipPlane(c, 100.0f);
    RpWorldAddCamera(World, c);
    rvobj* cam = get_rvobj_frame(0x2000, f);
    ASSERT_NE(cam, nullptr);
    const RVVECTOR pos = {0.0f, 1.0f, -5.0f};
    obj_set_pos(cam, &pos);
    cam->motion |= RVOBJ_ANG_SET;
    update_rvobj(cam);
    Camera = c;
    item_set(&camera_item, as_rvhdr(cam));
    camera_mat = cam->matrix;
  }

  // The recording renderer and neighbours.
  void record() {
    render_kit.render_state_set = [](RwRenderState s, void* v) {
      note("state " + std::to_string(s) + " " +
           std::to_string(u32(reinterpret_cast<uintptr_t>(v))));
      return RwRenderStateSet(s, v);
    };
    render_kit.camera_clear = [](RwCamera* c, const RwRGBA* col, s32 m) {
      note("clear " + std::to_string(col->red) + "," + std::to_string(col->green) + "," +
           std::to_string(col->blue));
      return RwCameraClear(c, col, m);
    };
    render_kit.camera_begin_update = [](RwCamera* c) {
      note("begin");
      return RwCameraBeginUpdate(c);
    };
    render_kit.camera_end_update = [](RwCamera* c) {
      note("end");
      return RwCameraEndUpdate(c);
    };
    render_kit.camera_show_raster = [](RwCamera* c, void* d, u32 f) {
      note("show");
      return RwCameraShowRaster(c, d, f);
    };
    render_kit.clump_render = [](RpClump* c) {
      note("sky clump");
      return c;
    };
    render_kit.atomic_render = [](RpAtomic* a) {
      note("atomic " + std::to_string(RpAtomicGetRvsobjData(a)->id));
      return draw_atomics ? RpAtomicRender(a) : a;
    };
    render_services.pfxsystem_frame_begin = [] { note("pfx frame"); };
    render_services.pfxsystem_skip_render_frame = [] { note("pfx skip"); };
    render_services.rvpfx_camera_begin = [] { note("pfx camera begin"); };
    render_services.rvpfx_camera_end = [] { note("pfx camera end"); };
    render_services.insert_PFXlist_in_transl_tree = [] { note("pfx list"); };
    render_services.render_pfx = [](void* e) {
      note("pfx " + std::to_string(reinterpret_cast<uintptr_t>(e)));
    };
    render_services.pfx_start_batch = [] { note("batch start"); };
    render_services.pfx_end_batch = [] { note("batch end"); };
    render_services.render_collision_regions = [] { note("overlay"); };
    render_services.UpdateShadow = [](rvobj*, rvhdr*, rvobj*) { note("shadow"); };
    render_services.mirror_guy = [](rvobj*, rvobj*, rvhdr*) { note("mirror"); };
    render_services.plyr_turn_off_mirrorguy = [](s32 i) {
      note("mirror off " + std::to_string(i));
    };
    // 2D passes show up through a screen-engine entry on the screen list.
    static const rv_vtbl screen_engine = {not_rvproc, not_rvpdata, not_rvsobj, not_rvmaterial,
                                          vdestroy_rvhdr_generic};
    twod_services.is_screen_engine = [](const rvhdr* entry) {
      return entry->vtbl.get() == &screen_engine;
    };
    twod_services.screen_engine_render = [](rvhdr*, s32 pass) {
      note("2d " + std::to_string(pass));
    };
    insert_2d_obj(get_rvhdr(&screen_engine, sizeof(rvhdr)));
  }

  // The log without render-state lines.
  std::vector<std::string> steps() const {
    std::vector<std::string> out;
    for (const std::string& s : log_)
      if (s.rfind("state ", 0) != 0) out.push_back(s);
    return out;
  }

  // A clump on its own frame with one atomic per id word (each on a frame below), geometry
  // without vertices; the object around it on the foreground list, with sub-objects.
  rvobj* make_object(std::initializer_list<u32> ids, s32 object_id = 0x100) {
    RpClump* clump = RpClumpCreate();
    RwFrame* root = RwFrameCreate();
    RpClumpSetFrame(clump, root);
    for (u32 id : ids) {
      RpAtomic* a = RpAtomicCreate();
      RwFrame* f = RwFrameCreate();
      RwFrameAddChild(root, f);
      RpAtomicSetFrame(a, f);
      RpGeometry* g = RpGeometryCreate(0, 0, 0);
      RpAtomicSetGeometry(a, g, 0);
      RpGeometryDestroy(g);
      RpAtomicGetRvsobjData(a)->id = id;
      RpClumpAddAtomic(clump, a);
    }
    rvobj* obj = get_rvobj(object_id, clump);
    RpClumpGetRvobjData(clump)->object = obj;
    insert_fgnd_rvobj(obj);
    return obj;
  }
  // Moves the atomic of the sub-object to a world position (its frame below the object's).
  static void place_atomic(rvsobj* s, f32 x, f32 y, f32 z) {
    const RwV3d p = {x, y, z};
    RwFrameTranslate(RpAtomicGetFrame(s->atomic), &p, rwCOMBINEREPLACE);
  }

  std::vector<std::string> log_;
  u32 baseline_ = 0;
};
