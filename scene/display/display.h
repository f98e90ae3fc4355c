// display.h -- what the frame draws and the renderer states it draws with: the world and the
// camera, the background colour and the display switch, the render-state router with the default
// state of a 3D pass, fog and the one-state setters, and the graphics breakpoint and draw-done
// queue with the draw-done wait built on it.
#pragma once

#include "kernel/math/rv_math.h"
#include "kernel/proc/rv_struct.h"
#include "renderkit/rwdraw.h"

// ---- The renderer's operations --------------------------------------------------------------
// Every call the frame makes into the renderer that decides what is drawn, and in which order.
// They are the renderer's own unless a test installs recording ones (the rest of the kit is
// called directly).
struct render_kit_ops {
  // The running engine's render-state functions.
  RwBool (*render_state_set)(RwRenderState state, void* value);
  RwBool (*render_state_get)(RwRenderState state, void* value);
  RwCamera* (*camera_clear)(RwCamera* camera, const RwRGBA* colour, s32 mode);
  RwCamera* (*camera_begin_update)(RwCamera* camera);
  RwCamera* (*camera_end_update)(RwCamera* camera);
  RwCamera* (*camera_show_raster)(RwCamera* camera, void* device, u32 flags);
  RpClump* (*clump_render)(RpClump* clump);
  RpAtomic* (*atomic_render)(RpAtomic* atomic);  // runs the atomic's render callback
};
extern render_kit_ops render_kit;
// The renderer's own operations.
extern const render_kit_ops render_kit_default;

// ---- What the frame draws --------------------------------------------------------------------
// The scene's world: made by the mode switch, destroyed by display_shutdown; the frame is drawn
// only while it exists.
extern RpWorld* World;
// The game camera (with frame, frame-buffer raster and depth raster), the weak handle of the
// camera object whose position and angles drive it, and that object's matrix, whose position and
// at rows give the depth key of the render sort tree. The fight runtime's camera sets all three
// when the mode switch builds the world; they live here, with the display that reads them.
extern RwCamera* Camera;
extern item camera_item;
extern const RVMATRIX* camera_mat;

extern s32 renderkit_initialized;  // 1 once the renderer has started
extern s32 display_off;            // non-zero: frames are only cleared to black
extern RwRGBA background_color;    // clear colour of a normal frame; (0, 0, 0, 0) at start
// Clear colour while the load meter is up or the display is off: black.
extern const RwRGBA load_meter_bgnd_color;
// Set during the warm-up passes: every atomic of every listed object is drawn, hidden ones
// included, without frustum tests.
extern s32 f_render_all_atomics;

// Adds the clump to the world when both are given; 1 when the renderer accepted it, else 0.
s32 add_clump_to_world(RpClump* clump, RpWorld* world);
// Takes the clump out of World when it belongs to a world.
void pull_clump_from_world(RpClump* clump);
void set_background_color(u8 r, u8 g, u8 b);  // alpha 255
void turn_display_off();
void turn_display_on();

// Fills the services this module provides: the kernel's clear colour and draw-done wait, the
// objects' removal of a clump from the world, the art loader's world and camera frame.
void display_install();

// ---- Render states -----------------------------------------------------------------------------
// The source blend factor held by set_render_state until the next destination blend; 5 (source
// alpha) after every default set-up.
extern s32 cached_rs_src_blend;

// The render-state router through which game code sets renderer states: z test, z write,
// texture filter, vertex alpha and cull mode go to their one-state setters (result 1); a source
// blend is only held (result 1); a destination blend sets the pair (held source, value) and
// answers the renderer's result; any other state goes to the renderer as it is.
s32 set_render_state(s32 state, s32 value);
// The default state of a 3D pass: back faces culled, z write and z test on, Gouraud shading,
// blending source alpha over inverse source alpha, then the fog states.
void setup_default_render_state();

// One-state setters: each sets its one state through the running engine's render-state
// function and answers that function's result; none caches anything.
RwBool RwRenderStateSet_SRCBLEND_DESTBLEND(s32 source, s32 destination);
RwBool RwRenderStateSet_rwRENDERSTATEVERTEXALPHAENABLE(s32 value);
RwBool RwRenderStateSet_rwRENDERSTATECULLMODE(s32 value);
RwBool RwRenderStateSet_rwRENDERSTATEZTESTENABLE(s32 value);
RwBool RwRenderStateSet_rwRENDERSTATEZWRITEENABLE(s32 value);
RwBool RwRenderStateSet_rwRENDERSTATETEXTUREFILTER(s32 value);

// ---- Fog ---------------------------------------------------------------------------------------
// Written by the arena loader, set pieces, finishers and the adventure map between frames; applied
// whenever a 3D pass sets its default state.
extern s32 fog_on;                 // 0 at start
extern s32 fog_type;               // the renderer's fog type; 1 (linear) at start
extern RwRGBAReal fog_color_real;  // 0 to 1 each; alpha unused; white at start
extern u32 fog_color;              // the colour last sent, 0xAARRGGBB; 0xFFFFFFFF at start
extern f32 fog_distance;           // where fog begins (the camera's fog plane); 0.01 at start
extern f32 fog_density;            // kept for the writers; the fog update does not read it

// Fog off: only fog enable (0) is set. Fog on: fog enable 1, the fog type, the colour packed
// as 0xFF000000 + red x 65536 + green x 256 + blue (each channel x 255 truncated, low 8 bits), and
// Camera's fog plane = fog_distance.
void update_fog_render_states();
void turn_fog_on();
// Clears the colour as well: fog turned on again is black until a writer sets a colour.
void turn_fog_off();

// ---- Graphics breakpoint and draw-done queue ---------------------------------------------------
// The graphics processor's one FIFO breakpoint and one draw-done interrupt, shared by the
// renderer's frame breakpoints and the draw-done wait through one ordered queue of entries that
// the interrupt callbacks walk. Worked on with interrupts disabled.
typedef void RwGxBreakPtFn(void* user);

struct RwGxBreakPt {
  u32 address;   // FIFO address (the console's 32-bit word)
  u8 active;     // an inactive entry is skipped
  u8 draw_done;  // runs once both its breakpoint and a draw-done interrupt happened
  u8 pad[2];
  codeaddr32<RwGxBreakPtFn> callback;
  addr32<void> user;
};
static_assert(sizeof(RwGxBreakPt) == 16);

struct RwGxBreakPtQueue {
  u8 in_callback;        // the breakpoint callback is walking the queue
  u8 pending;            // the head's callback ran; waiting for a restart or the draw-done
  u8 advance;            // a restart asked for during the walk
  u8 breakpoint_active;  // a processor breakpoint is enabled
  u32 active_address;
  s32 active_index;
  s32 capacity;
  s32 count;  // entries from the head
  s32 head;
  s32 draw_done_balance;  // draw-done interrupts minus draw-done entries reached
  addr32<RwGxBreakPt> entries;
};
static_assert(sizeof(RwGxBreakPtQueue) == 32);

extern RwGxBreakPtQueue RwGxBreakPt_Q;
extern s32 RwGxBreakPt_bQInitialized;
extern codeaddr32<RwGxBreakPtFn> RwGxBreakPt_Callback;  // the renderer's breakpoint callback
extern s32 _RwGxBreakPtInitialQueueSize;                // 16; never less than 16 is used

// Once: sets the queue up (array from the renderer's allocator) and installs the two interrupt
// callbacks, replacing the processor's previous ones.
void HVL_GCN_RW_ActivateGxBreakPtQueue();
void HVL_GCN_RW_SetGxBreakPtCallback(RwGxBreakPtFn* callback);
// Appends an entry; a full queue adds nothing (null).
RwGxBreakPt* HVL_GCN_RW_AppendGxBreakPtQueue(void* address, s32 active, RwGxBreakPtFn* callback,
                                             void* user);
// A frame breakpoint of the renderer, active or noted (the renderer activates it later).
void HVL_GCN_RW_InsertRwGxBreakPt(void* address);
void HVL_GCN_RW_NoteRwGxBreakPt(void* address);
// Runs callback(user) once the processor has drawn everything issued so far. When the queue is
// full, everything is drawn first and the callback runs at once.
void HVL_GCN_RW_InsertGxDrawDoneCallback(RwGxBreakPtFn* callback, void* user);
void HVL_GCN_RW_ActivateGxBreakPt(void* address);
void HVL_GCN_RW_RestartFromGxBreakPtCurrent();
// The processor's breakpoint and draw-done callbacks.
void HVL_GCN_RW_GxBreakPtCallback_General();
void HVL_GCN_RW_GxDrawDoneCallback_General();
// Calls RwGxBreakPt_Callback with the user data when one is stored.
void HVL_GCN_RW_GxBreakPtCallback_ForRW(void* user);

// Returns when the graphics processor has drawn everything issued so far, through a draw-done
// entry of the queue. It never waits forever: when an earlier entry holds the queue, the wait
// reports it and falls back to the graphics library's own draw-done.
void gx_draw_done_wait();
// The frame breakpoint the renderer's display-list driver puts after each shown frame, keeping
// the processor at most three frames behind: active when no frame breakpoint is outstanding,
// else noted and activated when the previous one is reached.
void gx_frame_breakpoint();
// Frame breakpoints reached so far.
extern u32 gx_frames_reached;

// The mode switch's wait before it tears objects down: everything queued has been drawn.
void wait_for_display_to_flush();
// Forgets the queue (freeing its array) so that the next use sets it up again: starting the
// graphics library again drops its callbacks. Tests call it before the renderer is ended.
void gx_breakpoint_queue_reset();
