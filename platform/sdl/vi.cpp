// vi.cpp -- the video interface over SDL: the window (or offscreen surface) and its OpenGL
// context, the retrace clock and pacing, and the presentation of external frame buffers.

#include "platform/sdl/vi.h"

#include "platform/sdl/ax_local.h"
#include "platform/sdl/gx_local.h"
#include "platform/host.h"
#include "platform/os.h"

#include <SDL2/SDL.h>
#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>

#define VI_SAMPLES_1X                                                                         \
  {                                                                                           \
    {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, { \
      6, 6                                                                                    \
    }                                                                                         \
  }

GXRenderModeObj GXNtsc480IntDf = {VI_TVMODE(VI_NTSC, VI_INTERLACE),
                                  640,
                                  480,
                                  480,
                                  40,
                                  0,
                                  640,
                                  480,
                                  VI_XFBMODE_DF,
                                  0,
                                  0,
                                  VI_SAMPLES_1X,
                                  {8, 8, 10, 12, 10, 8, 8}};
GXRenderModeObj GXMpal480IntDf = {VI_TVMODE(VI_MPAL, VI_INTERLACE),
                                  640,
                                  480,
                                  480,
                                  40,
                                  0,
                                  640,
                                  480,
                                  VI_XFBMODE_DF,
                                  0,
                                  0,
                                  VI_SAMPLES_1X,
                                  {8, 8, 10, 12, 10, 8, 8}};
GXRenderModeObj GXEurgb60Hz480IntDf = {VI_TVMODE(VI_EURGB60, VI_INTERLACE),
                                       640,
                                       480,
                                       480,
                                       30,
                                       0,
                                       640,
                                       480,
                                       VI_XFBMODE_DF,
                                       0,
                                       0,
                                       VI_SAMPLES_1X,
                                       {8, 8, 10, 12, 10, 8, 8}};
GXRenderModeObj GXPal528IntDf = {VI_TVMODE(VI_PAL, VI_INTERLACE),
                                 640,
                                 528,
                                 528,
                                 30,
                                 0,
                                 640,
                                 528,
                                 VI_XFBMODE_DF,
                                 0,
                                 0,
                                 VI_SAMPLES_1X,
                                 {8, 8, 10, 12, 10, 8, 8}};
GXRenderModeObj GXNtsc480Prog = {VI_TVMODE(VI_NTSC, VI_PROGRESSIVE),
                                 640,
                                 480,
                                 480,
                                 40,
                                 0,
                                 640,
                                 480,
                                 VI_XFBMODE_SF,
                                 0,
                                 0,
                                 VI_SAMPLES_1X,
                                 {0, 0, 21, 22, 21, 0, 0}};
GXRenderModeObj GXNtsc480ProgSoft = {VI_TVMODE(VI_NTSC, VI_PROGRESSIVE),
                                     640,
                                     480,
                                     480,
                                     40,
                                     0,
                                     640,
                                     480,
                                     VI_XFBMODE_SF,
                                     0,
                                     0,
                                     VI_SAMPLES_1X,
                                     {8, 8, 10, 12, 10, 8, 8}};

namespace {

using Clock = std::chrono::steady_clock;

struct Video {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  std::thread::id gl_thread;
  bool visible = false;
  GXRenderModeObj mode = GXNtsc480IntDf;
  // Settings written by the program and committed by VIFlush.
  void* next_fb = nullptr;
  bool black = true;
  bool pending = false;  // a flushed frame buffer waits for its retrace
  void* shown_fb = nullptr;
  bool shown_black = true;
  GXRenderModeObj shown_mode = GXNtsc480IntDf;
  // Retraces.
  Clock::time_point start;
  u32 retraces = 0;
  u32 frames_shown = 0;
  u32 waits_slept = 0;
  VIRetraceCallback pre_cb = nullptr, post_cb = nullptr;
  // The picture as shown, kept for presentation and read-back.
  GLuint scan_tex = 0, scan_fbo = 0;
  u32 scan_w = 0, scan_h = 0;
  bool have_shown = false;
  std::unordered_map<const void*, gx::Xfb> xfbs;
};

Video v;
u32 tv_format = 0xFFFFFFFF;
s32 component_cable = -1;
s32 paced = -1;

u32 configured_format() {
  if (tv_format == 0xFFFFFFFF) tv_format = host_options().tv_format;
  return tv_format;
}

bool is_paced() {
  if (paced < 0) paced = host_options().unpaced ? 0 : 1;
  return paced != 0;
}

// The retrace period follows the console's format, whatever mode the program picked (it may
// drive a PAL television with an NTSC mode): 50 Hz for PAL unless progressive.
f64 retrace_hz() {
  u32 scan = v.mode.viTVmode % 4;
  return configured_format() == VI_PAL && scan != VI_PROGRESSIVE ? 50.0 : 60.0;
}

u32 wall_retraces() {
  f64 s = std::chrono::duration<f64>(Clock::now() - v.start).count();
  return u32(s * retrace_hz());
}

// (Re)creates an RGBA8 colour target of w x h: a linearly filtered texture and its framebuffer.
void colour_target(GLuint* tex, GLuint* fbo, u32* cur_w, u32* cur_h, u32 w, u32 h) {
  if (*tex && *cur_w == w && *cur_h == h) return;
  if (!*tex) {
    glGenTextures(1, tex);
    glGenFramebuffers(1, fbo);
  }
  glBindTexture(GL_TEXTURE_2D, *tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *tex, 0);
  *cur_w = w;
  *cur_h = h;
}

// Puts the shown frame buffer (or black) on the screen, moved by the picture offset.
void present() {
  const GXRenderModeObj& m = v.shown_mode;
  u32 w = m.fbWidth ? m.fbWidth : 640, h = m.xfbHeight ? m.xfbHeight : 480;
  colour_target(&v.scan_tex, &v.scan_fbo, &v.scan_w, &v.scan_h, w, h);
  glBindFramebuffer(GL_FRAMEBUFFER, v.scan_fbo);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(1, 1, 1, 1);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  gx::Xfb* x = v.shown_fb ? gx::xfb_lookup(v.shown_fb) : nullptr;
  if (!v.shown_black && x) {
    // The picture is centred at the console's usual origin, which the program also reads from
    // the console's format when it centres a mode of another format.
    u32 fmt = configured_format();
    // Origins are read as signed: a picture nudged above the top stores a negative one.
    s32 dx = s32(s16(m.viXOrigin)) - (fmt == VI_PAL || fmt == VI_EURGB60 ? 30 : 40);
    s32 dy = s32(s16(m.viYOrigin));
    glViewport(dx, dy, GLsizei(x->w), GLsizei(x->h));
    const f32 src[4] = {0, 0, f32(x->w), f32(x->h)};
    const f32 wts[3] = {0, 64, 0};
    gx::draw_pass(x->tex, x->w, x->h, src, wts, gx::PASS_OPAQUE);
  }
  v.have_shown = true;
  v.frames_shown++;
  // A hidden window (a run without a display) shows nothing: its surface is not drawn, and the
  // picture as shown stays in the scan target for read-back.
  if (!v.visible) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    SDL_PumpEvents();
    return;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  int ww = 0, wh = 0;
  SDL_GL_GetDrawableSize(v.window, &ww, &wh);
  glViewport(0, 0, ww, wh);
  const f32 src[4] = {0, 0, f32(w), f32(h)};
  const f32 wts[3] = {0, 64, 0};
  gx::draw_pass(v.scan_tex, w, h, src, wts, gx::PASS_OPAQUE, true);
  SDL_GL_SwapWindow(v.window);
  SDL_PumpEvents();
}

// One retrace: the callbacks and, when a frame buffer was committed, its presentation.
void retrace() {
  if (v.pre_cb) v.pre_cb(v.retraces);
  if (v.pending) {
    v.pending = false;
    v.shown_fb = v.next_fb;
    v.shown_black = v.black;
    v.shown_mode = v.mode;
    if (gx::on_gl_thread()) present();
  }
  if (v.post_cb) v.post_cb(v.retraces);
}

// Paced: counts the retraces that the wall clock has passed and handles one if any passed.
void catch_up() {
  if (!is_paced()) return;
  u32 now = wall_retraces();
  if (now > v.retraces) {
    v.retraces = now;
    retrace();
  }
}

}  // namespace

namespace gx {

bool on_gl_thread() { return v.context && std::this_thread::get_id() == v.gl_thread; }

Xfb* xfb_lookup(const void* addr) {
  auto it = v.xfbs.find(addr);
  return it == v.xfbs.end() ? nullptr : &it->second;
}

Xfb* xfb_make(const void* addr, u32 w, u32 h) {
  Xfb& x = v.xfbs[addr];
  colour_target(&x.tex, &x.fbo, &x.w, &x.h, w, h);
  return &x;
}

}  // namespace gx

void VIInit() {
  if (v.context) return;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    OSPanic(
        __FILE__, __LINE__,
        "VI: no video output (SDL: %s); for a run without a display set SDL_VIDEODRIVER=offscreen",
        SDL_GetError());
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  const char* driver = SDL_GetCurrentVideoDriver();
  bool headless = driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy"));
  u32 flags = SDL_WINDOW_OPENGL | (headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN);
  v.window = SDL_CreateWindow("duelforge", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                              flags);
  if (!v.window)
    OSPanic(__FILE__, __LINE__, "VI: the window cannot be opened (SDL: %s)", SDL_GetError());
  static bool quit_registered = false;
  if (!quit_registered) {
    // SDL keeps the window's records until the video subsystem is shut down.
    std::atexit([] { SDL_QuitSubSystem(SDL_INIT_VIDEO); });
    quit_registered = true;
  }
  // The software GL takes new storage for a vertex buffer at every draw that fills it (a skinned
  // fighter's vertices, each 2D quad) and frees the old one. The C library would hand such
  // blocks back to the system at once and fault fresh pages in for the next draw, several
  // milliseconds a frame: large blocks are kept in its heap instead.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  v.context = SDL_GL_CreateContext(v.window);
  if (!v.context)
    OSPanic(__FILE__, __LINE__,
            "VI: no OpenGL 3.3 core context (SDL: %s); install Mesa's EGL and DRI drivers",
            SDL_GetError());
  SDL_GL_MakeCurrent(v.window, v.context);
  SDL_GL_SetSwapInterval(0);  // the retrace clock paces frames, not the driver
  v.gl_thread = std::this_thread::get_id();
  v.visible = !headless;
  v.start = Clock::now();
  v.retraces = 0;
  u32 fmt = configured_format();
  v.mode = fmt == VI_PAL       ? GXPal528IntDf
           : fmt == VI_MPAL    ? GXMpal480IntDf
           : fmt == VI_EURGB60 ? GXEurgb60Hz480IntDf
                               : GXNtsc480IntDf;
  v.shown_mode = v.mode;
  v.black = true;
}

void VIConfigure(const GXRenderModeObj* rm) {
  if (!rm) return;
  if (!rm->fbWidth || rm->fbWidth > 720 || !rm->xfbHeight || rm->xfbHeight > 576) {
    OSReport("VI: VIConfigure: frame buffer of %ux%u refused\n", rm->fbWidth, rm->xfbHeight);
    return;
  }
  v.mode = *rm;
}

void VIFlush() {
  if (!v.context) return;
  v.pending = true;
  if (gx::on_gl_thread()) catch_up();
}

void VIWaitForRetrace() {
  if (!v.context) return;
  // A run meant to repeat (replayed pads or a given seed) runs its audio frames from the retrace.
  if (const HostOptions& options = host_options(); options.replay_input || options.seed_given)
    ai_host_step_retrace(retrace_hz());
  if (!is_paced()) {
    v.retraces++;
    if (gx::on_gl_thread()) retrace();
    return;
  }
  u32 target = v.retraces + 1;
  auto due = v.start + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<f64>(target / retrace_hz()));
  if (Clock::now() < due) {
    v.waits_slept++;
    std::this_thread::sleep_until(due);
  }
  v.retraces = std::max(target, wall_retraces());
  if (gx::on_gl_thread()) retrace();
}

void VISetNextFrameBuffer(void* xfb) { v.next_fb = xfb; }
void* VIGetNextFrameBuffer() { return v.next_fb; }
void* VIGetCurrentFrameBuffer() { return v.shown_fb; }
void VISetBlack(BOOL black) { v.black = black != 0; }

u32 VIGetRetraceCount() {
  if (gx::on_gl_thread()) catch_up();
  return v.retraces;
}

u32 VIGetNextField() { return (VIGetRetraceCount() + 1) & 1; }

u32 VIGetTvFormat() { return configured_format(); }

u32 VIGetDTVStatus() {
  if (component_cable < 0) component_cable = host_options().component_cable ? 1 : 0;
  return component_cable ? VI_DTV_COMPONENT : VI_DTV_NONE;
}

VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback cb) {
  VIRetraceCallback old = v.pre_cb;
  v.pre_cb = cb;
  return old;
}

VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback cb) {
  VIRetraceCallback old = v.post_cb;
  v.post_cb = cb;
  return old;
}

void vi_host_set_tv_format(u32 format) {
  tv_format = format == VI_PAL || format == VI_MPAL || format == VI_EURGB60 ? format : VI_NTSC;
}

void vi_host_set_component_cable(BOOL on) { component_cable = on ? 1 : 0; }

void vi_host_set_paced(BOOL p) {
  paced = p ? 1 : 0;
  if (v.context) {
    // Restart the retrace clock from the count reached so far.
    v.start = Clock::now() - std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<f64>(v.retraces / retrace_hz()));
  }
}

BOOL vi_host_paced() { return is_paced(); }

VIHostStats vi_host_stats() { return {v.retraces, v.frames_shown, v.waits_slept}; }

BOOL vi_host_read_shown(u8* rgba, u32 capacity, u32* w, u32* h) {
  if (!v.have_shown || !gx::on_gl_thread()) return FALSE;
  *w = v.scan_w;
  *h = v.scan_h;
  if (u64(v.scan_w) * v.scan_h * 4 > capacity) return FALSE;
  glBindFramebuffer(GL_FRAMEBUFFER, v.scan_fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, GLsizei(v.scan_w), GLsizei(v.scan_h), GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  gx::gl_state_touched();
  return TRUE;
}

BOOL vi_host_window_closed() {
  if (!v.context || !gx::on_gl_thread()) return FALSE;
  SDL_PumpEvents();
  return SDL_HasEvent(SDL_QUIT) ? TRUE : FALSE;
}

BOOL vi_host_has_window() { return v.visible ? TRUE : FALSE; }

void vi_host_shutdown() {
  if (!v.context) return;
  gx::textures_shutdown();
  gx::shaders_shutdown();
  gx::passes_shutdown();
  gx::gl_lost();
  SDL_GL_DeleteContext(v.context);
  SDL_DestroyWindow(v.window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  v = Video{};
}
