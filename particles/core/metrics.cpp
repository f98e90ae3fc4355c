// metrics.cpp -- per-effect timing records taken through six installable hooks, the frame
// totals of all effects, and the metrics file written through the file hooks.

#include "particles/core/particle_local.h"

#include <bit>
#include <cstdio>
#include <cstring>

pfx_metrics_record current_frame_data;
pfx_metrics_record last_frame_data;

namespace {

metrics_interface hooks;
// The record of effects built without a metrics buffer.
pfx_metrics_record default_buffer;

// Record word of each counter.
constexpr s32 counter_offset[6] = {0, 1, 3, 2, 5, 4};

constexpr s32 kEventStart = 0x10;
constexpr s32 kEventStop = 0x20;

constexpr char kHeader[] = "PFX Metrics File\x1a";  // 17 bytes, no terminator written
constexpr u32 kVersion = 2;

// The file is the console's: its words are big-endian.
u32 to_file_order(u32 v) {
  return std::endian::native == std::endian::big ? v : __builtin_bswap32(v);
}

void close_file(void* file) {
  if (hooks.close) hooks.close(file);
}

}  // namespace

void pfxmetrics_set_interface(const metrics_interface* table) { hooks = *table; }

s32 pfxmetrics_estimate_size(s32 records) {
  return records > 0 ? records * static_cast<s32>(sizeof(pfx_metrics_record)) +
                           static_cast<s32>(sizeof(pfx_metrics_buffer))
                     : 0;
}

pfx_metrics_buffer* pfxmetrics_set_mem(void* memory, s32 records) {
  if (records <= 0) return nullptr;
  pfx_metrics_buffer* buffer = static_cast<pfx_metrics_buffer*>(memory);
  buffer->records = reinterpret_cast<pfx_metrics_record*>(buffer + 1);
  buffer->capacity = records;
  return buffer;
}

void pfxmetrics_init(pfx_metrics_buffer* buffer, const char* effect_name) {
  // A long effect name is cut so that the extension still fits.
  constexpr int kNameRoom = sizeof buffer->name - sizeof ".ppd";
  std::snprintf(buffer->name, sizeof buffer->name, "%.*s.ppd", kNameRoom,
                effect_name ? effect_name : "");
  if (hooks.open_new) {
    if (void* file = hooks.open_new(buffer)) {
      const u32 version = to_file_order(kVersion);
      if (hooks.write) {
        hooks.write(file, kHeader, sizeof kHeader - 1);
        hooks.write(file, &version, sizeof version);
      }
      close_file(file);
    }
  }
  buffer->count = 0;
  buffer->armed = 0;
}

void pfxmetrics_flush(pfx_metrics_buffer* buffer) {
  if (hooks.open_append) {
    if (void* file = hooks.open_append(buffer)) {
      // The records are dropped after the flush, so they are turned into file order in place.
      pfx_metrics_record* records = buffer->records;
      for (s32 i = 0; i < buffer->count; ++i)
        for (u32& w : records[i].word) w = to_file_order(w);
      if (hooks.write)
        hooks.write(file, records, buffer->count * static_cast<s32>(sizeof(pfx_metrics_record)));
      close_file(file);
    }
  }
  buffer->count = 0;
}

pfx_metrics_record* pfxmetrics_get_current(pfx_metrics_buffer* buffer) {
  return buffer ? &buffer->records.get()[buffer->count] : &default_buffer;
}

void pfxmetrics_event(pfx_metrics_buffer* buffer, s32 code) {
  if (buffer && code != PFX_METRICS_DRAWN && buffer->armed) {
    if (++buffer->count >= buffer->capacity) pfxmetrics_flush(buffer);
    buffer->armed = 0;
  }
  pfx_metrics_record* record = pfxmetrics_get_current(buffer);
  const s32 event_class = (code >> 8) & 0xff;
  const s32 counter = code & 0xf;
  const s32 timer = counter == 0 ? 0 : 1;
  if (event_class == kEventStart && hooks.start_timer) hooks.start_timer(timer);
  if (event_class == kEventStop && counter < 6)
    record->word[counter_offset[counter]] = hooks.stop_timer ? hooks.stop_timer(timer) : 0;

  switch (code) {
    case PFX_METRICS_FRAME_BEGIN: *record = {}; break;
    case PFX_METRICS_FRAME_END:
      current_frame_data.word[0] += record->word[0] + record->word[5] + record->word[4];
      break;
    case PFX_METRICS_DRAWN:
      current_frame_data.word[6] += record->word[6];
      current_frame_data.word[7] += record->word[7];
      if (buffer) buffer->armed = 1;
      break;
    case PFX_METRICS_FLUSH:
      if (buffer) pfxmetrics_flush(buffer);
      break;
    default: break;
  }
}

void pfxmetrics_begin_frame() {
  last_frame_data = current_frame_data;
  current_frame_data = {};
}
