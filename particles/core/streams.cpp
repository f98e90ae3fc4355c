// streams.cpp -- the two double-half frame stream pools, the particle system's globals and
// frame hooks, the particle counters, and the library's halt and report.

#include "particles/core/particle_local.h"

#include "platform/os.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

pfx_config _pfx_config = {1, 0, 0, nullptr, 0, nullptr, 0, 0};
pfxsystem_globals_rec pfxsystem_globals;
streambuffer_info stream_pools[2];

s32 current_particle_count;
s32 global_particle_count;
s32 max_global_particle_count;

namespace {

// The pools' memory: static, so per-frame particle data never allocates. The program image
// lies below 4 GB, so these addresses fit the stream sets' 32-bit fields.
u8 render_memory[PFX_POOL_BYTES];
u8 property_memory[PFX_POOL_BYTES];

// half_base is derived from half, so the two change together here; lock and alloc both build their
// pointers from half_base.
void set_half(streambuffer_info* pool, u8 half) {
  pool->half = half;
  pool->half_base = pool->pool_base.get() + pool->half_size * half;
}

}  // namespace

void streampool_init() {
  u8* const memory[2] = {render_memory, property_memory};
  for (s32 i = 0; i < 2; ++i) {
    streambuffer_info* pool = &stream_pools[i];
    *pool = {};
    // Rounds the start up to the next multiple of 16: an address ending in 0x08 moves up 8 bytes,
    // one ending in 0x10 stays.
    const uintptr_t base = (reinterpret_cast<uintptr_t>(memory[i]) + 15) & ~uintptr_t{15};
    pool->pool_base = reinterpret_cast<u8*>(base);
    pool->halves = 2;
    pool->half_size = PFX_POOL_HALF_SIZE;
    set_half(pool, 0);
  }
}

// Committed bytes are not taken off here, so streampool_lock adds them to its request before
// comparing. With a half of 1000 bytes, top at 200 and no lock, this gives 800 however much has
// been committed.
s32 streampool_size(s32 pool) {
  const streambuffer_info* p = &stream_pools[pool];
  return p->half_size - p->top - (p->locked ? p->lock_size : 0);
}

// A half fills from both ends: locks grow up from the base by committed, allocations grow down
// from the end by top. Only one lock can be open per pool, and a request that doesn't fit returns
// null and changes nothing.
u8* streampool_lock(s32 pool, s32 bytes) {
  streambuffer_info* p = &stream_pools[pool];
  if (p->locked || p->committed + round_up16(bytes) > streampool_size(pool)) return nullptr;
  p->locked = 1;
  p->lock_size = bytes;
  return p->half_base.get() + p->committed;
}

// Commits what was really written, rounded up to 16 so that the next lock starts aligned: 20 bytes
// used commit 32. A count above the locked size closes the lock but commits nothing, and unlocking
// an unlocked pool does nothing.
void streampool_unlock(s32 pool, s32 used) {
  streambuffer_info* p = &stream_pools[pool];
  if (!p->locked) return;
  p->locked = 0;
  if (used <= p->lock_size) p->committed += static_cast<s32>(round_up16(used));
}

u8* streampool_alloc(s32 pool, s32 bytes) {
  streambuffer_info* p = &stream_pools[pool];
  const s32 open_lock = p->locked ? p->lock_size : 0;
  // An open lock counts at its full requested size, because its writer may still fill all of it.
  if (p->committed + open_lock + p->top + bytes > p->half_size) return nullptr;
  p->top += bytes;
  return p->half_base.get() + p->half_size - p->top;
}

void streampool_nextframe() {
  for (streambuffer_info& p : stream_pools) {
    // A pool nobody wrote this frame keeps its half: last frame's data there is still current.
    if (p.committed <= 0) continue;
    p.committed = 0;
    p.locked = 0;
    p.top = 0;
    if (p.backward)
      set_half(&p, p.half == 0 ? p.halves - 1 : p.half - 1);
    else
      set_half(&p, p.half + 1 == p.halves ? 0 : p.half + 1);
  }
}

// Toggles the direction rather than setting it, so a second call before the next frame cancels the
// first.
void streampool_skiprenderstream() { stream_pools[PFX_POOL_RENDER].backward ^= 1; }

void pfxsystem_init() { streampool_init(); }

void pfxsystem_frame_begin() {
  pfxmetrics_begin_frame();
  streampool_nextframe();
}

void pfxsystem_skip_render_frame() { streampool_skiprenderstream(); }

// The matrix is copied, but the camera is kept as a pointer and must outlive its use for culling.
// The first two arguments are ignored.
void pfxsystem_set_frame_info(s32, s32, const RVMATRIX* camera_matrix, const RwCamera* camera) {
  RVMATRIX& m = pfxsystem_globals.camera;
  m = *camera_matrix;
  m.flags = m.pad1 = m.pad2 = m.pad3 = 0;  // 0.0 as a float
  pfxsystem_globals.cull_camera = camera;
}

// Fields outside class 0x500, and fields without storage, are silently ignored.
void pfxsystem_set_global(pfx_field_id field, f32 value) {
  if (field_class(field) != 0x500) return;
  if (f32* slot = static_cast<f32*>(pfx_get_field(nullptr, 0, field))) *slot = value;
}

void pfxsystem_widescreen_offset(s32 x, s32 y) {
  pfxsystem_globals.widescreen_x = x;
  pfxsystem_globals.widescreen_y = y;
}

void get_pfxsystem_widescreen_offset(s32* x, s32* y) {
  *x = pfxsystem_globals.widescreen_x;
  *y = pfxsystem_globals.widescreen_y;
}

void pfx_count_begin() { current_particle_count = 0; }

void pfx_count_add(const pfx_effect* effect) {
  current_particle_count += effect->frame_slots[effect->slot].live;
}

// Publishes the finished sum, so readers of global_particle_count don't see a half-counted frame.
// The maximum only rises.
void pfx_count_end() {
  global_particle_count = current_particle_count;
  if (global_particle_count > max_global_particle_count)
    max_global_particle_count = global_particle_count;
}

// A configured halt hook may return: control still goes on to OSPanic, after the flush has pushed
// out buffered text.
void pfx_halt(const char* text) {
  if (_pfx_config.halt)
    _pfx_config.halt(text);
  else
    std::printf("PFX HALT:%s\n", text);
  std::fflush(stdout);
  OSPanic(__FILE__, __LINE__, "particle system halted: %s", text);
}

// Text beyond 255 characters is cut by vsnprintf. The effect and its name may each be null.
void pfx_report(const pfx_effect* effect, const char* fmt, ...) {
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (!effect)
    OSReport("PFX: %s\n", text);
  else
    OSReport("PFX: effect \"%s\": %s\n", effect->name ? effect->name.get() : "", text);
}
