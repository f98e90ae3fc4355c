// dlbrkpt.cpp -- the graphics breakpoint and draw-done queue: one ordered queue of breakpoint
// entries, walked from the processor's breakpoint and draw-done callbacks, shared by the
// renderer's frame breakpoints and the draw-done wait.

#include "platform/sdl/gx.h"
#include "platform/os.h"
#include "scene/display/display.h"

RwGxBreakPtQueue RwGxBreakPt_Q = {};
s32 RwGxBreakPt_bQInitialized = 0;
codeaddr32<RwGxBreakPtFn> RwGxBreakPt_Callback = nullptr;
s32 _RwGxBreakPtInitialQueueSize = 16;
u32 gx_frames_reached = 0;

namespace {

constexpr s32 MIN_QUEUE_SIZE = 16;

// Interrupts disabled for the life of the guard.
struct interrupts_off {
  BOOL level = OSDisableInterrupts();
  ~interrupts_off() { OSRestoreInterrupts(level); }
};

RwGxBreakPtQueue& q = RwGxBreakPt_Q;

RwGxBreakPt* slot(s32 index) { return &q.entries.get()[index]; }
s32 wrap(s32 index) { return index >= q.capacity ? index - q.capacity : index; }
RwGxBreakPt* head_entry() { return slot(q.head); }

u32 fifo_word(void* address) { return u32(reinterpret_cast<uintptr_t>(address)); }
void* fifo_address(u32 word) { return reinterpret_cast<void*>(uintptr_t(word)); }

void enable_breakpoint(s32 index) {
  q.breakpoint_active = 1;
  q.active_address = slot(index)->address;
  q.active_index = index;
  GXEnableBreakPt(fifo_address(q.active_address));
}

void skip_inactive_entries() {
  while (q.count > 0 && !head_entry()->active) {
    q.head = wrap(q.head + 1);
    --q.count;
  }
}

void advance_to_next() {
  skip_inactive_entries();
  if (q.count > 0) {
    enable_breakpoint(q.head);
  } else {
    GXDisableBreakPt();
    q.breakpoint_active = 0;
  }
}

// Called with interrupts disabled.
RwGxBreakPt* i_HVL_GCN_RW_AppendGxBreakPtQueue(void* address, s32 active, RwGxBreakPtFn* callback,
                                               void* user) {
  if (q.count >= q.capacity) return nullptr;
  const s32 index = wrap(q.head + q.count);
  ++q.count;
  RwGxBreakPt* e = slot(index);
  e->address = fifo_word(address);
  e->active = active ? 1 : 0;
  e->callback = callback;
  e->user = user;
  e->draw_done = 0;
  if (e->active && !q.breakpoint_active) enable_breakpoint(index);
  return e;
}

// The first inactive entry at the address, else the first active one, else null.
RwGxBreakPt* i_FindGxBreakPt(u32 address) {
  RwGxBreakPt* active = nullptr;
  for (s32 i = 0; i < q.count; ++i) {
    RwGxBreakPt* e = slot(wrap(q.head + i));
    if (e->address != address) continue;
    if (!e->active) return e;
    if (!active) active = e;
  }
  return active;
}

void run(const RwGxBreakPt* e) {
  if (RwGxBreakPtFn* fn = e->callback.get()) fn(e->user);
}

}  // namespace

void HVL_GCN_RW_ActivateGxBreakPtQueue() {
  interrupts_off off;
  if (RwGxBreakPt_bQInitialized) return;
  q = {};
  RwGxBreakPt_bQInitialized = 1;
  s32 capacity = _RwGxBreakPtInitialQueueSize;
  if (capacity < MIN_QUEUE_SIZE) capacity = MIN_QUEUE_SIZE;
  // The renderer's allocator (its allocation hints are not kept on this host).
  void* array = RwMalloc(u32(capacity) * sizeof(RwGxBreakPt));
  if (array) {
    q.entries = static_cast<RwGxBreakPt*>(array);
    q.capacity = capacity;
    for (s32 i = 0; i < capacity; ++i) *slot(i) = {};
  }
  GXSetBreakPtCallback(HVL_GCN_RW_GxBreakPtCallback_General);
  GXSetDrawDoneCallback(HVL_GCN_RW_GxDrawDoneCallback_General);
}

void HVL_GCN_RW_SetGxBreakPtCallback(RwGxBreakPtFn* callback) {
  HVL_GCN_RW_ActivateGxBreakPtQueue();
  RwGxBreakPt_Callback = callback;
}

RwGxBreakPt* HVL_GCN_RW_AppendGxBreakPtQueue(void* address, s32 active, RwGxBreakPtFn* callback,
                                             void* user) {
  interrupts_off off;
  return i_HVL_GCN_RW_AppendGxBreakPtQueue(address, active, callback, user);
}

void HVL_GCN_RW_InsertRwGxBreakPt(void* address) {
  HVL_GCN_RW_AppendGxBreakPtQueue(address, 1, HVL_GCN_RW_GxBreakPtCallback_ForRW, nullptr);
}

void HVL_GCN_RW_NoteRwGxBreakPt(void* address) {
  HVL_GCN_RW_AppendGxBreakPtQueue(address, 0, HVL_GCN_RW_GxBreakPtCallback_ForRW, nullptr);
}

void HVL_GCN_RW_InsertGxDrawDoneCallback(RwGxBreakPtFn* callback, void* user) {
  RwGxBreakPt* e = nullptr;
  {
    interrupts_off off;
    GXSetDrawDone();
    void* write = nullptr;
    GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &write);
    if (write) e = i_HVL_GCN_RW_AppendGxBreakPtQueue(write, 1, callback, user);
    if (e) e->draw_done = 1;
  }
  if (e) return;
  // No room in the queue (or no processor FIFO): a callback that was never queued would be
  // waited for forever, so everything is drawn now and the callback runs at once.
  GXDrawDone();
  if (callback) callback(user);
}

void HVL_GCN_RW_ActivateGxBreakPt(void* address) {
  interrupts_off off;
  RwGxBreakPt* e = i_FindGxBreakPt(fifo_word(address));
  if (!e) return;
  e->active = 1;
  if (!q.in_callback && q.breakpoint_active && !q.pending) advance_to_next();
}

void HVL_GCN_RW_RestartFromGxBreakPtCurrent() {
  interrupts_off off;
  if (q.in_callback) {
    q.advance = 1;
    return;
  }
  if (!q.pending || !q.breakpoint_active) return;
  const u32 address = q.active_address;
  head_entry()->active = 0;
  q.pending = 0;
  advance_to_next();
  if (q.breakpoint_active && q.active_address == address) HVL_GCN_RW_GxBreakPtCallback_General();
}

void HVL_GCN_RW_GxBreakPtCallback_General() {
  interrupts_off off;
  q.in_callback = 1;
  const u32 address = q.breakpoint_active ? q.active_address : 0;
  for (;;) {
    q.pending = 0;
    q.advance = 0;
    skip_inactive_entries();
    if (q.count == 0) break;
    RwGxBreakPt* e = head_entry();
    if (e->draw_done) {
      // The draw-done interrupt came first: everything before the entry is drawn.
      if (q.draw_done_balance < 0) {
        run(e);
        q.advance = 1;
      }
      ++q.draw_done_balance;
    } else if (e->callback) {
      run(e);  // it may ask for the advance through a restart
    } else {
      q.advance = 1;
    }
    if (!q.advance) {
      q.pending = 1;
      break;
    }
    e->active = 0;
    q.advance = 0;
    advance_to_next();
    if (!q.breakpoint_active || q.active_address != address) break;
  }
  q.in_callback = 0;
}

void HVL_GCN_RW_GxDrawDoneCallback_General() {
  interrupts_off off;
  if (q.draw_done_balance > 0 && q.pending && q.breakpoint_active) {
    run(head_entry());
    --q.draw_done_balance;
    HVL_GCN_RW_RestartFromGxBreakPtCurrent();
    return;
  }
  --q.draw_done_balance;
}

void HVL_GCN_RW_GxBreakPtCallback_ForRW(void* user) {
  if (RwGxBreakPtFn* fn = RwGxBreakPt_Callback.get()) fn(user);
}

void gx_breakpoint_queue_reset() {
  interrupts_off off;
  if (q.entries) RwFree(q.entries);
  q = {};
  RwGxBreakPt_bQInitialized = 0;
  RwGxBreakPt_Callback = nullptr;
}

// ---- The draw-done wait ------------------------------------------------------------------------

namespace {
// Tickets of the draw-done wait: entries are reached in queue order, so once `drawn` has reached
// a wait's ticket, that wait's entry has run.
u32 draw_done_asked = 0;
u32 draw_done_reached = 0;
// Processor drains a held queue cannot pass; the wait gives up after this many.
constexpr s32 DRAW_DONE_POLLS = 4;

void note_draw_done(void*) { ++draw_done_reached; }
}  // namespace

void gx_draw_done_wait() {
  HVL_GCN_RW_ActivateGxBreakPtQueue();
  const u32 ticket = ++draw_done_asked;
  HVL_GCN_RW_InsertGxDrawDoneCallback(note_draw_done, nullptr);
  for (s32 i = 0; i < DRAW_DONE_POLLS && s32(draw_done_reached - ticket) < 0; ++i) GXWaitDrawDone();
  if (s32(draw_done_reached - ticket) < 0) {
    OSReport(
        "draw-done wait: an earlier breakpoint entry holds the queue; waited on the graphics "
        "library instead\n");
    GXDrawDone();
  }
}

void wait_for_display_to_flush() { gx_draw_done_wait(); }

// ---- The renderer's frame breakpoints
// ------------------------------------------------------------

namespace {
// The renderer keeps the processor at most this many frames behind.
constexpr u32 FRAME_LATENCY = 3;
u32 frame_address[FRAME_LATENCY];
u32 frames_queued = 0;

// The renderer's breakpoint callback: a frame has been drawn; the next queued frame's entry
// becomes active, and the queue moves on.
void frame_reached(void*) {
  ++gx_frames_reached;
  if (frames_queued != gx_frames_reached)
    HVL_GCN_RW_ActivateGxBreakPt(fifo_address(frame_address[gx_frames_reached % FRAME_LATENCY]));
  HVL_GCN_RW_RestartFromGxBreakPtCurrent();
}
}  // namespace

void gx_frame_breakpoint() {
  if (RwGxBreakPt_Callback.get() != frame_reached) {
    HVL_GCN_RW_SetGxBreakPtCallback(frame_reached);
    frames_queued = gx_frames_reached;
  }
  void* write = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &write);
  if (!write) return;
  // Three frames outstanding: let the processor catch up before queueing a fourth.
  for (s32 i = 0; i < DRAW_DONE_POLLS && frames_queued - gx_frames_reached >= FRAME_LATENCY; ++i)
    GXWaitDrawDone();
  interrupts_off off;
  if (frames_queued - gx_frames_reached >= FRAME_LATENCY) return;  // held: this frame goes unmarked
  const bool first = frames_queued == gx_frames_reached;
  frame_address[frames_queued % FRAME_LATENCY] = fifo_word(write);
  ++frames_queued;
  if (first)
    HVL_GCN_RW_InsertRwGxBreakPt(write);
  else
    HVL_GCN_RW_NoteRwGxBreakPt(write);
}
