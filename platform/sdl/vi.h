// vi.h -- the video interface: television format, render modes, frame buffers shown in an SDL
// window (or an offscreen surface), the retrace wait and its pacing, black screen and offset.
#pragma once

#include "platform/types.h"

// Television formats as the console reports them.
enum : u32 {
  VI_NTSC = 0,
  VI_PAL = 1,
  VI_MPAL = 2,
  VI_EURGB60 = 5,
};

// Scan modes, combined with a format into a render mode's viTVmode (format * 4 + mode).
enum : u32 { VI_INTERLACE = 0, VI_NON_INTERLACE = 1, VI_PROGRESSIVE = 2 };
constexpr u32 VI_TVMODE(u32 format, u32 mode) { return format * 4 + mode; }

// Frame-buffer modes.
enum : u32 { VI_XFBMODE_SF = 0, VI_XFBMODE_DF = 1 };

// A render mode: how big the embedded and external frame buffers are, where the picture sits
// on the television, and the copy's antialiasing and vertical filter.
struct GXRenderModeObj {
  u32 viTVmode;
  u16 fbWidth;    // frame-buffer width in pixels
  u16 efbHeight;  // embedded frame-buffer height
  u16 xfbHeight;  // external frame-buffer height
  u16 viXOrigin;  // picture origin on the television
  u16 viYOrigin;
  u16 viWidth;  // picture size on the television
  u16 viHeight;
  u32 xFBmode;
  u8 field_rendering;
  u8 aa;
  u8 sample_pattern[12][2];
  u8 vfilter[7];
};

// The library's render modes: 480-line interlaced NTSC, MPAL and EURGB60, 528-line PAL, and
// 480-line progressive (plain and with the soft vertical filter).
extern GXRenderModeObj GXNtsc480IntDf;
extern GXRenderModeObj GXMpal480IntDf;
extern GXRenderModeObj GXEurgb60Hz480IntDf;
extern GXRenderModeObj GXPal528IntDf;
extern GXRenderModeObj GXNtsc480Prog;
extern GXRenderModeObj GXNtsc480ProgSoft;

// Component-cable status of VIGetDTVStatus.
enum : u32 { VI_DTV_NONE = 0, VI_DTV_COMPONENT = 1 };

typedef void (*VIRetraceCallback)(u32 retraceCount);

// Opens the video output (a window when a display exists, else SDL's offscreen surface) with
// an OpenGL 3.3 core context current on the calling thread, which must do all later drawing.
// Safe to call again; stops the program with a message when no context can be had.
void VIInit();
// Takes the render mode for the picture: size, origin, field rendering. Applies at VIFlush.
void VIConfigure(const GXRenderModeObj* rm);
// Commits the frame buffer, black and mode settings; they take effect at the next retrace.
void VIFlush();
// Waits for the next vertical retrace (not when unpaced) and shows a committed frame buffer
// there. Paced, at most one frame is shown per retrace.
void VIWaitForRetrace();
// The external frame buffer to show from the next flushed retrace on.
void VISetNextFrameBuffer(void* xfb);
void* VIGetNextFrameBuffer();
void* VIGetCurrentFrameBuffer();
// Shows black instead of the frame buffer while on.
void VISetBlack(BOOL black);
// Retraces since VIInit.
u32 VIGetRetraceCount();
// The field (0 or 1) shown at the next retrace; fields alternate at every retrace. Field
// rendering passes it to GXSetViewportJitter.
u32 VIGetNextField();
// The console's television format (VI_NTSC, VI_PAL, VI_MPAL or VI_EURGB60).
u32 VIGetTvFormat();
// VI_DTV_COMPONENT when the console's settings say a component cable is connected.
u32 VIGetDTVStatus();
// Callbacks run at every retrace, before and after the frame-buffer switch; each returns the
// previous one. They run on the drawing thread, inside VIWaitForRetrace or VIFlush.
VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback cb);
VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback cb);

// ---- Host controls (tests, benchmarks, the program's start) ----

// The television format the console reports and whether a component cable is connected.
// Defaults: the --tv and --component-cable options (NTSC, no cable).
void vi_host_set_tv_format(u32 format);
void vi_host_set_component_cable(BOOL on);
// Paced: retraces follow the wall clock at 60 or 50 Hz. Unpaced: every retrace wait returns at
// once and counts one retrace. Default: paced unless the --unpaced option was given.
void vi_host_set_paced(BOOL paced);
BOOL vi_host_paced();

struct VIHostStats {
  u32 retraces;          // retraces counted since VIInit
  u32 frames_shown;      // frame buffers put on screen (one per retrace at most)
  u32 waits_that_slept;  // retrace waits that had to sleep
};
VIHostStats vi_host_stats();

// The picture as last shown (frame buffer, black, offset and copy filter applied), as RGBA rows
// from the top; w and h are the shown frame buffer's size. Returns FALSE before any frame.
BOOL vi_host_read_shown(u8* rgba, u32 capacity_bytes, u32* w, u32* h);

// TRUE once the user has asked to close the window.
BOOL vi_host_window_closed();

// TRUE when the output is a window on a display, FALSE for the offscreen surface.
BOOL vi_host_has_window();

// Closes the window and the context.
void vi_host_shutdown();
