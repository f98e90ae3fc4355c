// metrics_test.cpp -- per-effect timing records through the hooks: timers, frame totals, the
// record ring and its flush, the file header and the name.

#include "tests/particles/core/pfx_fixture.h"

#include <cstring>
#include <string>

namespace {

using PfxMetrics = PfxTest;

// What the hooks record. The tests set next_time before each end event, because it is the value
// the stop hook hands back as the elapsed time.
struct HookLog {
  int opens, appends, closes, starts;
  std::string written;
  u32 next_time;
};
// Shared at file level because the hooks are plain function pointers and cannot capture anything.
// Each test clears it first, or counts from an earlier test would remain.
HookLog log_;

metrics_interface recording_hooks() {
  metrics_interface m = {};
  m.open_new = [](pfx_metrics_buffer*) -> void* {
    ++log_.opens;
    // The log's address stands in for a file handle, so that the open succeeds with a non-null
    // result.
    return &log_;
  };
  m.open_append = [](pfx_metrics_buffer*) -> void* {
    ++log_.appends;
    return &log_;
  };
  m.write = [](void*, const void* data, s32 bytes) {
    log_.written.append(static_cast<const char*>(data), bytes);
  };
  m.close = [](void*) { ++log_.closes; };
  m.start_timer = [](s32) { ++log_.starts; };
  m.stop_timer = [](s32) { return log_.next_time; };
  return m;
}

// Room for the largest ring used here, 900 records of 32 bytes, plus the 272-byte buffer header.
// The tests take turns with it and set it up anew.
alignas(16) u8 memory[32 * 900 + 272];

// Each end event stores the stop hook's time in its word of the current record, and the frame's
// time also reaches the running totals. Starting a system frame moves those totals to the last
// frame and clears the current ones.
TEST_F(PfxMetrics, TimersFillTheRecordAndTheFrameTotals) {
  log_ = {};
  const metrics_interface hooks = recording_hooks();
  pfxmetrics_set_interface(&hooks);
  pfx_metrics_buffer* buffer = pfxmetrics_set_mem(memory, 4);
  pfxmetrics_init(buffer, "spark");
  pfxmetrics_event(buffer, PFX_METRICS_FRAME_BEGIN);
  pfxmetrics_event(buffer, PFX_METRICS_EMIT_BEGIN);
  log_.next_time = 7;
  pfxmetrics_event(buffer, PFX_METRICS_EMIT_END);
  pfxmetrics_event(buffer, PFX_METRICS_BEHAVIOR_BEGIN);
  log_.next_time = 11;
  pfxmetrics_event(buffer, PFX_METRICS_BEHAVIOR_END);
  log_.next_time = 30;
  pfxmetrics_event(buffer, PFX_METRICS_FRAME_END);
  const pfx_metrics_record* r = pfxmetrics_get_current(buffer);
  EXPECT_EQ(r->word[0], 30u);
  EXPECT_EQ(r->word[1], 7u);   // emitters
  EXPECT_EQ(r->word[2], 11u);  // behaviours: counter 3 keeps word 2
  EXPECT_EQ(log_.starts, 3);
  EXPECT_EQ(current_frame_data.word[0], 30u);
  pfxsystem_frame_begin();
  EXPECT_EQ(last_frame_data.word[0], 30u);
  EXPECT_EQ(current_frame_data.word[0], 0u);

  // Without a stop hook a stop stores 0.
  metrics_interface none = {};
  pfxmetrics_set_interface(&none);
  pfxmetrics_event(buffer, PFX_METRICS_EMIT_END);
  EXPECT_EQ(r->word[1], 0u);
}

TEST_F(PfxMetrics, FileHeaderAndNameCutToFit) {
  log_ = {};
  const metrics_interface hooks = recording_hooks();
  pfxmetrics_set_interface(&hooks);
  pfx_metrics_buffer* buffer = pfxmetrics_set_mem(memory, 1);
  pfxmetrics_init(buffer, "spark");
  EXPECT_STREQ(buffer->name, "spark.ppd");
  // The length is given because the header contains zero bytes, which would cut a plain string
  // short: 16 letters and spaces, then five more bytes.
  EXPECT_EQ(log_.written, std::string("PFX Metrics File\x1a\0\0\0\2", 21));
  EXPECT_EQ(log_.closes, 1);

  const std::string long_name(300, 'x');
  // The fill makes sure that the terminator and the byte checked below were really written. Of the
  // 300 letters 251 are kept, so that with the four-character suffix and the terminator the name
  // takes 256 bytes.
  std::memset(memory, 0x55, sizeof(pfx_metrics_buffer));
  buffer = pfxmetrics_set_mem(memory, 1);
  pfxmetrics_init(buffer, long_name.c_str());
  EXPECT_EQ(std::strlen(buffer->name), 255u);
  EXPECT_EQ(std::string(buffer->name).substr(251), ".ppd");
  EXPECT_EQ(reinterpret_cast<u8*>(&buffer->armed)[0], 0) << "nothing written past the name";
}

TEST_F(PfxMetrics, NineHundredRecordsFlushAtTheNineHundredth) {
  log_ = {};
  const metrics_interface hooks = recording_hooks();
  pfxmetrics_set_interface(&hooks);
  pfx_metrics_buffer* buffer = pfxmetrics_set_mem(memory, 900);
  pfxmetrics_init(buffer, "fire");
  // Drops the file header written by the set-up, so that the size check below counts records only.
  log_.written.clear();
  for (int frame = 0; frame < 900; ++frame) {
    EXPECT_EQ(log_.appends, 0) << frame;
    pfxmetrics_event(buffer, PFX_METRICS_FRAME_BEGIN);
    log_.next_time = frame;
    pfxmetrics_event(buffer, PFX_METRICS_FRAME_END);
    pfxmetrics_event(buffer, PFX_METRICS_DRAWN);  // the next event starts a new record
  }
  // A full ring is not written out at once. The last record stays current after its drawn event,
  // and only the next event moves past it, which triggers the flush and returns the count to 0.
  EXPECT_EQ(buffer->count, 899);
  pfxmetrics_event(buffer, PFX_METRICS_FRAME_BEGIN);
  EXPECT_EQ(log_.appends, 1);
  EXPECT_EQ(buffer->count, 0);
  ASSERT_EQ(log_.written.size(), 900u * 32);
  // Record 899's first word, in the file's (big-endian) order.
  EXPECT_EQ(static_cast<u8>(log_.written[899 * 32 + 2]), 0x03);
  // The frame number was used as the time, so the last record holds 899, or 0x383: bytes 00 00 03
  // 83.
  EXPECT_EQ(static_cast<u8>(log_.written[899 * 32 + 3]), 0x83);

  // An explicit flush request.
  pfxmetrics_event(buffer, PFX_METRICS_FLUSH);
  EXPECT_EQ(log_.appends, 2);
}

// A null buffer stands for one common record without a ring. The loop runs past 900 frames so that
// a ring of that size would have flushed by then.
TEST_F(PfxMetrics, EffectsWithoutABufferShareTheDefaultRecordAndNeverFlush) {
  log_ = {};
  const metrics_interface hooks = recording_hooks();
  pfxmetrics_set_interface(&hooks);
  pfx_effect* fx = make_effect({});
  ASSERT_EQ(fx->metrics.get(), nullptr);
  pfxvm_update_copy(pfx_behavior(fx, 0), PFX_POSITION);
  start_effect(fx);
  for (int i = 0; i < 1000; ++i) {
    run_frame({fx});
    pfxmetrics_event(fx->metrics, PFX_METRICS_DRAWN);
  }
  pfxmetrics_event(fx->metrics, PFX_METRICS_FLUSH);
  EXPECT_EQ(log_.appends, 0);
  EXPECT_EQ(pfxmetrics_get_current(nullptr), pfxmetrics_get_current(fx->metrics));

  // An effect built with records uses its own.
  pfx_effect* profiled = make_effect({.metrics = 900});
  ASSERT_NE(profiled->metrics.get(), nullptr);
  EXPECT_EQ(profiled->metrics->capacity, 900);
  EXPECT_NE(pfxmetrics_get_current(profiled->metrics), pfxmetrics_get_current(nullptr));
}

}  // namespace
