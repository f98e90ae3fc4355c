// render_test.cpp -- the frame's render with a recording renderer: the order of its passes with
// the display off, without a camera, with the load meter up, with the arena's shadow and
// reflection bits; the render sort tree's order, budget and effect batches; atomic render
// switches; the warm-up, the snapshot, the debug capture's process and the renderer's start-up.

#include <algorithm>
#include <cmath>

#include "kernel/math/mtrand2.h"
#include "scene/gcinit/gcinit.h"
#include "scene/pipes/pipes.h"
#include "tests/scene/render/render_fixture.h"

namespace {

using strings = std::vector<std::string>;

bool contains(const strings& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// A logged step that draws or shows: anything but the particle frame's steps.
bool frame_drawn(const std::string& step) {
  // rfind with position 0 can match only at the start, so this is a prefix test. "pfx camera
  // begin", "pfx list" and "pfx 101" still count as drawing; only the two frame-bookkeeping steps
  // do not.
  return step.rfind("pfx frame", 0) != 0 && step.rfind("pfx skip", 0) != 0;
}

TEST_F(RenderTest, DisplayOffOnlyBeginsTheParticleFrameAndShowsBlack) {
  turn_display_off();
  // A background other than black, so the expected "clear 0,0,0" shows that the display-off path
  // ignores the background colour.
  background_color = {50, 60, 70, 255};
  Render();
  EXPECT_EQ(steps(), (strings{"pfx frame", "clear 0,0,0", "begin", "end", "show"}));

  // Without a camera the display-off frame only begins the particle frame.
  log_.clear();
  RwCamera* camera = Camera;
  Camera = nullptr;
  Render();
  Camera = camera;
  EXPECT_EQ(steps(), (strings{"pfx frame"}));
}

TEST_F(RenderTest, AFrameWithoutACameraIsClearedToBlackWithout3DOr2D) {
  // Gives the frame something to draw: with a camera this object would log "atomic 1", and the
  // screen-list entry from record() would log "2d 0". Their absence below is what the test checks.
  rvobj* obj = make_object({1});
  obj_create_sobjs(obj);
  RwCamera* camera = Camera;
  Camera = nullptr;
  Render();
  Camera = camera;
  EXPECT_EQ(steps(), (strings{"pfx frame", "clear 0,0,0", "show"}));
}

TEST_F(RenderTest, AFrameRunsItsPassesInOrder) {
  // The service entries are lambdas without captures, so what they return has to be static. It is
  // assigned on its own line because a static initialiser runs only once, and a repeated run would
  // keep the pointer to an object already destroyed.
  static rvobj* sky = nullptr;
  sky = make_object({7}, 0x300);
  // make_object puts every object on the foreground list. Left there, the sky could also reach the
  // sort tree as an ordinary object instead of being drawn only through the sky pass.
  remove_fgnd_rvobj(sky);
  render_services.sky_object = [] { return sky; };
  rvobj* obj = make_object({1});
  obj_create_sobjs(obj);
  set_background_color(10, 20, 30);
  Render();
  // The sky has a begin/end pair of its own; the particle camera, the sort tree, the overlay and
  // the 2D pass share the second. The recorded clump_render does not draw, so atomic 7 never
  // appears by itself.
  EXPECT_EQ(steps(), (strings{"pfx frame", "clear 10,20,30", "begin", "sky clump", "end", "begin",
                              "pfx camera begin", "pfx list", "atomic 1", "overlay", "2d 0",
                              "pfx camera end", "end", "show"}));
}

TEST_F(RenderTest, TheLoadMeterDrawsNoSkyShadowsOr3DButStill2DAndTheShow) {
  static rvobj* sky = nullptr;
  sky = make_object({7}, 0x300);
  remove_fgnd_rvobj(sky);
  rvobj* obj = make_object({1});
  obj_create_sobjs(obj);
  render_services.sky_object = [] { return sky; };
  render_services.load_meter_shown = [] { return true; };
  // The same flags that give both shadows and reflections in the RenderShadows tests; neither step
  // may appear while the meter is up.
  render_services.get_bgnd_flags = [] { return 0x9u; };
  set_background_color(10, 20, 30);
  Render();
  EXPECT_EQ(steps(), (strings{"pfx frame", "clear 0,0,0", "begin", "pfx camera begin", "2d 0",
                              "pfx camera end", "end", "show"}));
}

// A frame that is not drawn keeps every step of Render's that the game's course depends on, and
// nothing else: the particle frame begins (and is marked skipped in a dropped frame) and the
// used-up random block is refilled where Render refills it, so the next draws are the drawn run's.
TEST_F(RenderTest, AFrameNotDrawnChangesTheGamesStateAsTheDrawnFrameDoes) {
  struct frame_case {
    const char* name;
    bool display_off, camera, dropping;
  };
  // Each case after the first departs from the plain drawn frame in one switch, so a failure names
  // the condition at fault.
  const frame_case cases[] = {
      {"drawn", false, true, false},
      {"display off", true, true, false},
      {"no camera", false, false, false},
      {"dropping one in six", false, true, true},
  };
  // Six frames (a dropped one among them when dropping), begun with the random block used up.
  const auto run = [&](const frame_case& c, void (*frame)()) {
    // The result is six random numbers followed by the particle-frame steps, so one list
    // comparison covers both the generator and the particle system. log_ is cleared first and
    // keeps this run's steps until the next run.
    log_.clear();
    // The same seed starts every run, so the numbers drawn can differ only through what the frames
    // do to the generator.
    sgenrand(7);
    for (s32 i = 0; i < 624; ++i) genlrand();
    display_off = c.display_off ? 1 : 0;
    pal50_video_frame_dropping = c.dropping ? 1 : 0;
    RwCamera* camera = Camera;
    if (!c.camera) Camera = nullptr;
    strings frames;
    for (s32 i = 0; i < 6; ++i) {
      frame();
      // One draw after each frame exposes the generator's position: a frame that took one number
      // more or fewer than its counterpart would shift the values from there on.
      frames.push_back(std::to_string(genlrand()));
    }
    // The switches are globals. They go back before the function returns, so the next case and
    // TearDown start from the usual state.
    Camera = camera;
    display_off = 0;
    pal50_video_frame_dropping = 0;
    for (const std::string& s : steps())
      if (!frame_drawn(s)) frames.push_back(s);
    return frames;
  };
  for (const frame_case& c : cases) {
    const strings drawn = run(c, Render);
    // Has to be the second run: the check of steps() below reads the log left by the latest run,
    // and after Render it would be full of drawing steps.
    const strings not_drawn = run(c, render_without_drawing);
    EXPECT_EQ(not_drawn, drawn) << c.name;
    for (const std::string& s : steps()) EXPECT_FALSE(frame_drawn(s)) << c.name << ": " << s;
    EXPECT_EQ(std::count(not_drawn.begin(), not_drawn.end(), "pfx frame"), 6) << c.name;
    // The particle frame begins six times even when one frame is dropped; the dropped one adds a
    // "pfx skip" and does not replace the "pfx frame".
    EXPECT_EQ(std::count(not_drawn.begin(), not_drawn.end(), "pfx skip"), c.dropping ? 1 : 0)
        << c.name;
  }
}

// Adds two players, each with a separate fighter, reflection and shadow object, and answers the
// renderer's player and arena-flag queries from static data that a test can change between frames.
class RenderShadows : public RenderTest {
 protected:
  static inline render_player players[2];
  // Read through the service when the renderer asks, so a new value counts from the next Render.
  // SetUp does not reset it; a test has to set it before rendering.
  static inline u32 flags = 0;

  void SetUp() override {
    // Comes first because make_object needs the started engine and object system, and because the
    // base SetUp installs the recording entries.
    RenderTest::SetUp();
    for (s32 i = 0; i < 2; ++i) {
      // The array outlives a test while its objects do not, so pointers left by the previous test
      // are cleared before new ones are stored.
      players[i] = {};
      players[i].fighter = make_object({1}, 0x1001 + i);
      players[i].reflection = make_object({2}, 0x1101 + i);
      players[i].shadow = make_object({3}, 0x1201 + i);
      // The recording UpdateShadow and mirror_guy ignore their arguments, so the header of any
      // live object serves as the record here.
      players[i].fighter_record = as_rvhdr(players[i].shadow);
      players[i].fighter_record_object_alive = true;
    }
    // Copies the entry at each query and reports both players as present, so an edit to players[]
    // made after SetUp still reaches the renderer.
    render_services.player = [](s32 i, render_player* out) {
      *out = players[i];
      return true;
    };
    render_services.get_bgnd_flags = [] { return flags; };
  }
  strings shadow_steps() const {
    strings out;
    // "mirror" is compared whole and "mirror off" by prefix, since the latter carries the player's
    // number.
    for (const std::string& s : steps())
      if (s == "shadow" || s == "mirror" || s.rfind("mirror off", 0) == 0) out.push_back(s);
    return out;
  }
};

TEST_F(RenderShadows, TheArenaFlagsChooseShadowsAndReflections) {
  struct Case {
    u32 flags;
    strings expected;
  } cases[] = {
      {0x0, {}},
      {0x8, {}},  // reflections need the shadow bit
      {0x1, {"shadow", "shadow"}},
      {0x9, {"shadow", "mirror", "shadow", "mirror"}},
  };
  for (const Case& c : cases) {
    flags = c.flags;
    // The log grows from frame to frame; without this the second case would also hold the first
    // one's steps.
    log_.clear();
    Render();
    EXPECT_EQ(shadow_steps(), c.expected) << "arena flags " << c.flags;
  }
}

TEST_F(RenderShadows, ADeadFighterHidesItsReflectionAndAHiddenShadowIsSkipped) {
  flags = 0x9;
  // Player 0 should give only "mirror off 0", with no shadow of its own. Player 1's hidden shadow
  // object drops both of its steps, the mirror as well as the shadow, so nothing is logged for it.
  players[0].fighter_record_object_alive = false;
  hide_obj(players[1].shadow);
  Render();
  EXPECT_EQ(shadow_steps(), (strings{"mirror off 0"}));
}

// ---- The sort tree ------------------------------------------------------------------------------

std::vector<u32> drawn_atomics(const strings& log) {
  // The logged number is the whole id word, flag bits such as RVSOBJ_TRANSLUCENT included; the
  // mask leaves the plain id. substr(7) skips the seven characters of "atomic ".
  std::vector<u32> out;
  for (const std::string& s : log)
    if (s.rfind("atomic ", 0) == 0) out.push_back(u32(std::stoul(s.substr(7))) & RVSOBJ_ID_MASK);
  return out;
}

TEST_F(RenderTest, TheTreeDrawsByPriorityThenFarToNearKeepingInsertionOrder) {
  // Translucent sub-objects keyed by depth along the camera's view (+z from z = -5).
  rvobj* obj = make_object({1, 2, 3, 4, 5, 6});
  obj_create_sobjs(obj);
  std::vector<rvsobj*> s;
  for (rvptr* n = first_rvptr(&obj->sobjs); n; n = next_rvptr(n)) s.push_back(as_rvsobj(n->target));
  // Sorting by id makes s[i] the sub-object with id i + 1, whatever order the object's list has.
  std::sort(s.begin(), s.end(), [](rvsobj* a, rvsobj* b) { return a->id < b->id; });
  sobj_set_priority(s[0], RVSOBJ_PRIORITY_TRANSLUCENT);
  place_atomic(s[0], 0, 0, 0);  // depth 5
  sobj_set_priority(s[1], RVSOBJ_PRIORITY_TRANSLUCENT);
  place_atomic(s[1], 0, 0, 5);  // depth 10: drawn before depth 5
  s[2]->priority = 6;           // lower priorities first
  sobj_set_priority(s[4], RVSOBJ_PRIORITY_TRANSLUCENT);
  place_atomic(s[4], 0, 0, 0);  // the same depth as 1: after it
  Render();
  // 3 leads with priority 6; 4 and 6 keep the priority they were created with and come next in
  // insertion order. Among the translucent ones, 2 at depth 10 precedes 1 and 5, both at depth 5,
  // where 1 was inserted first.
  EXPECT_EQ(drawn_atomics(log_), (std::vector<u32>{3, 4, 6, 2, 1, 5}));
}

TEST_F(RenderTest, TheTwoHundredFiftyFirstItemIsDroppedAndCounted) {
  // The pointers are only numbers: the recording render_pfx logs them and never follows them.
  // Counting from 1 keeps the first from being null.
  for (s32 i = 0; i < TRANSL_SORT_NODE_COUNT; ++i)
    EXPECT_TRUE(
        transl_tree_insert(reinterpret_cast<void*>(uintptr_t(i + 1)), TRANSL_NODE_PFX, 16, f32(i)));
  EXPECT_EQ(transl_sort_drops, 0);
  EXPECT_FALSE(transl_tree_insert(reinterpret_cast<void*>(uintptr_t(999)), TRANSL_NODE_PFX, 16, 0));
  EXPECT_EQ(transl_sort_drops, 1);
  EXPECT_EQ(num_render_nodes, TRANSL_SORT_NODE_COUNT);
  // Drawing also empties the tree: the drop count, the node count and the root are all back to
  // their starting values afterwards, ready for the next frame.
  render_transl_atomics();
  EXPECT_FALSE(contains(log_, "pfx 999"));
  EXPECT_TRUE(contains(log_, "pfx 1"));
  EXPECT_EQ(transl_sort_drops, 0);
  EXPECT_EQ(num_render_nodes, 0);
  EXPECT_EQ(BTREE_ROOT, nullptr);
}

TEST_F(RenderTest, EffectsInterleaveWithTranslucentAtomicsByDepthInBatches) {
  rvobj* obj = make_object({1, 2});
  obj_create_sobjs(obj);
  std::vector<rvsobj*> s;
  for (rvptr* n = first_rvptr(&obj->sobjs); n; n = next_rvptr(n)) s.push_back(as_rvsobj(n->target));
  if (s[0]->id != 1) std::swap(s[0], s[1]);
  place_atomic(s[0], 0, 0, 10);  // atomic 1 at depth 15
  place_atomic(s[1], 0, 0, 0);   // atomic 2 at depth 5
  for (rvsobj* so : s) sobj_set_priority(so, RVSOBJ_PRIORITY_TRANSLUCENT);
  // Only queues the two atomics in the tree. Calling the two stages separately, instead of Render,
  // leaves room to insert effects between them.
  render_fgnd_rvobjs();
  // Depth decides only between equal priorities, so the interleaving expected below relies on 18
  // being the translucent atomics' priority too.
  transl_tree_insert(reinterpret_cast<void*>(uintptr_t(101)), TRANSL_NODE_PFX, 18, 20.0f);
  transl_tree_insert(reinterpret_cast<void*>(uintptr_t(102)), TRANSL_NODE_PFX, 18, 10.0f);
  transl_tree_insert(reinterpret_cast<void*>(uintptr_t(103)), TRANSL_NODE_PFX, 18, 1.0f);
  log_.clear();
  render_transl_atomics();
  const std::string a1 = "atomic " + std::to_string(RVSOBJ_TRANSLUCENT | 1);
  const std::string a2 = "atomic " + std::to_string(RVSOBJ_TRANSLUCENT | 2);
  // Depths run 20, 15, 10, 5, 1, alternating effect and atomic. An atomic closes the open batch
  // before it is drawn, so each effect ends up in a batch of its own.
  EXPECT_EQ(steps(), (strings{"batch start", "pfx 101", "batch end", a1, "batch start", "pfx 102",
                              "batch end", a2, "batch start", "pfx 103", "batch end"}));
}

TEST_F(RenderTest, HiddenObjectsAreDrawnOnlyDuringTheWarmUp) {
  rvobj* obj = make_object({1});
  obj_create_sobjs(obj);
  hide_obj(obj);
  Render();
  EXPECT_TRUE(drawn_atomics(log_).empty());
  log_.clear();
  start_first_pass_render();
  EXPECT_EQ(f_render_all_atomics, 1);
  rvobj* cam = as_rvobj(item_check(&camera_item));
  // The warm-up moves the camera object back from the fixture's z = -5 to -50.
  EXPECT_FLOAT_EQ(cam->pos.z, -50.0f);
  Render();
  EXPECT_EQ(drawn_atomics(log_), (std::vector<u32>{1}));
  end_first_pass_render();
  EXPECT_EQ(f_render_all_atomics, 0);
}

TEST_F(RenderTest, AtomicsOutsideTheViewAreCulledUnlessTheirSubObjectSaysNot) {
  rvobj* obj = make_object({1, 2});
  obj_create_sobjs(obj);
  for (rvptr* n = first_rvptr(&obj->sobjs); n; n = next_rvptr(n)) {
    rvsobj* s = as_rvsobj(n->target);
    place_atomic(s, 0, 0, -50);  // behind the camera
    if (s->id == 2) s->render |= RVSOBJ_NO_CULL;
    // make_object's geometry has no vertices to take bounds from, so the sphere is set by hand.
    // Centred at z = -50 with radius 0.5, it lies wholly behind the camera at z = -5, which looks
    // along +z.
    RpAtomicGetGeometry(s->atomic)->morphTarget[0].boundingSphere = {{0, 0, 0}, 0.5f};
  }
  Render();
  EXPECT_EQ(drawn_atomics(log_), (std::vector<u32>{2}));
}

TEST_F(RenderTest, AnAtomicsRenderSwitchesAreSetForItsDrawAndRestored) {
  rvobj* obj = make_object({RVSOBJ_DOUBLE_SIDED | 1});
  obj_create_sobjs(obj);
  rvsobj* s = obj_first_sobj(obj);
  s->render |= RVSOBJ_NO_ZWRITE | RVSOBJ_FORGET_PIPE_STATE;
  s->blend = (RV_BLEND_ONE << 16) | RV_BLEND_ONE;
  curr_pipeline_used = 0x301;
  // render_rvatomic is called directly on a fresh log, so the exact comparison below sees this
  // atomic's state changes and no other pass's.
  log_.clear();
  render_rvatomic(s->atomic);
  const strings expected = {"state 8 0",
                            "state 10 2",
                            "state 11 2",
                            "state 20 1",
                            "atomic " + std::to_string(RVSOBJ_DOUBLE_SIDED | 1),
                            "state 8 1",
                            "state 10 5",
                            "state 11 6"};
  EXPECT_EQ(log_, expected);
  // RVSOBJ_FORGET_PIPE_STATE moves the current pipeline to last_pipeline_used and leaves none
  // current, so 0x301 shows up in the former and 0 in the latter.
  EXPECT_EQ(last_pipeline_used, 0x301u);
  EXPECT_EQ(curr_pipeline_used, 0u);
}

TEST_F(RenderTest, LightsAreSwitchedPerObjectOfTheDrawnAtomics) {
  static const light_def ambient = [] {
    light_def d = {};
    d.type = LIGHT_DEF_AMBIENT;
    d.color = {1, 1, 1, 1};
    return d;
  }();
  load_light(&ambient, &bgnd_light_list, nullptr);
  RpLight* light = fetch_light(&bgnd_light_list, LIGHT_DEF_AMBIENT, 0)->light;
  static u8 seen_flags = 0;
  static RpLight* watched = nullptr;
  // Set apart from the declaration, since each run of the test loads a new light while the static
  // is initialised once.
  watched = light;
  // Replaces the recorder: the light's flags are sampled at the moment of the draw, because by the
  // time Render returns they are switched off again.
  render_kit.atomic_render = [](RpAtomic* a) {
    seen_flags = RpLightGetFlags(watched);
    return a;
  };
  rvobj* obj = make_object({1});
  // Selects the background lights for this object; the ambient light was loaded into that list.
  obj->light_flags = LIGHT_BGND;
  Render();
  EXPECT_EQ(seen_flags, rpLIGHTLIGHTATOMICS | rpLIGHTLIGHTWORLD);
  EXPECT_EQ(RpLightGetFlags(light) & 3, 0) << "lights are switched off after the tree";
}

// ---- Snapshot, capture and start-up -------------------------------------------------------------

TEST_F(RenderTest, ASnapshotRendersTheViewIntoATextureWithoutShowingIt) {
  // The flag is raised and lowered by the caller around the snapshot.
  fading_screen.snapshot_in_progress = 1;
  TakeCameraSnapShot();
  fading_screen.snapshot_in_progress = 0;
  ASSERT_NE(fading_screen.texture, nullptr);
  EXPECT_EQ(RwRasterGetWidth(fading_screen.texture->raster), 256);
  EXPECT_EQ(RwRasterGetHeight(fading_screen.texture->raster), 256);
  EXPECT_FALSE(contains(log_, "show"));
  EXPECT_FALSE(contains(log_, "overlay"));
  // The snapshot's raster is 256 wide, so a width of 640 shows that the camera's own frame buffer
  // was put back.
  EXPECT_EQ(Camera->frameBuffer->width, 640) << "the main camera is back";
  DeleteCameraSnapShot();
  EXPECT_EQ(fading_screen.texture, nullptr);
}

TEST_F(RenderTest, ARequestedCaptureStartsItsProcessesOnce) {
  save_screen = 1;
  Render();
  EXPECT_EQ(save_screen, 0);
  ASSERT_NE(find_rvproc_pid(PID_SCREEN_CAPTURE), nullptr);
  ASSERT_NE(find_rvproc_pid(PID_SCREEN_CAPTURE_HALT), nullptr);
  EXPECT_TRUE(find_rvproc_pid(PID_SCREEN_CAPTURE)->flags & RVPROC_RUN_PAUSED);
  // No process has been run since the first request, so the first capture is still active when the
  // second arrives.
  save_screen = 1;
  Render();
  s32 captures = 0;
  // Counts by walking the active list, since find_rvproc_pid yields a single process and could not
  // reveal a duplicate.
  for (rvptr* n = first_rvptr(&active_proc_list); n; n = next_rvptr(n))
    if (reinterpret_cast<rvproc*>(n->target.get())->pid == PID_SCREEN_CAPTURE) ++captures;
  EXPECT_EQ(captures, 1);
}

TEST_F(RenderTest, WithoutTheGameFontTheDiscErrorTextIsDrawnInTheRomFont) {
  // No art loader: font 6 cannot be loaded, so the camera is never used and the console's ROM
  // font draws the text, white on black, and shows it.
  ASSERT_EQ(load_font(DISC_ERROR_FONT)->texture.get(), nullptr);
  draw_text_with_game_font("Disc");
  EXPECT_TRUE(steps().empty());
  // Four bytes a pixel, with room for 528 lines; the size actually shown comes back in w and h and
  // bounds the loop.
  std::vector<u8> px(640 * 528 * 4);
  u32 w = 0, h = 0;
  ASSERT_TRUE(vi_host_read_shown(px.data(), u32(px.size()), &w, &h));
  u32 lit = 0;
  for (size_t i = 0; i < size_t(w) * h * 4; i += 4)
    lit += px[i] > 128 && px[i + 1] > 128 && px[i + 2] > 128;
  EXPECT_GT(lit, 50u);
  // The upper limit proves that the background is black: for a 640 x 480 picture, fewer than 15360
  // pixels may be lit.
  EXPECT_LT(lit, w * h / 20);
}

TEST_F(RenderTest, TheCameraFacingMatrixTurnsWithTheCameraObject) {
  rvobj* cam = as_rvobj(item_check(&camera_item));
  // Only the angle is changed, without update_rvobj, so the matrix has to follow the object's ang
  // and not its frame.
  cam->ang.y = 0.5f;
  update_camera_facing_matrix();
  // Yaw 0.5 + pi: the at row points back at the camera.
  EXPECT_NEAR(camera_facing_matrix_ay.at.x, std::sin(0.5f + 3.14159265f), 1e-4f);
  EXPECT_NEAR(camera_facing_matrix_ay.at.z, std::cos(0.5f + 3.14159265f), 1e-4f);
  // With no camera object to follow, the matrix has to fall back to identity and not keep the last
  // yaw.
  item_clear(&camera_item);
  update_camera_facing_matrix();
  EXPECT_TRUE(camera_facing_matrix_ay.flags & RV_MATRIX_IDENTITY);
}

// A plain TEST, because the fixture's SetUp insists that init_display succeeds. The memory system
// and the service guard are therefore set up here by hand.
TEST(RenderStartUp, AFailingPlugInEndsTheStartUpWithItsMessage) {
  hvMemUserConfigInitMemSystem();
  // Has to exist before the entry below is replaced, so that its destructor puts the original back
  // for later tests.
  service_guard services;
  gcinit_services.alpha_pass_attach = [] { return RwBool(FALSE); };
  EXPECT_EQ(init_display(), 0);
  EXPECT_EQ(_rwEngineGetState(), 1) << "the engine stays initialised";
  // The engine was never opened or started, so terminating it is enough; the fixture's TearDown
  // has to stop and close it first.
  EXPECT_TRUE(RwEngineTerm());
}

}  // namespace
