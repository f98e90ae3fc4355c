// vi_test.cpp -- the video interface's retrace pacing and presentation counts, and its
// television-format queries.

#include <gtest/gtest.h>

#include "platform/sdl/gx.h"
#include "platform/sdl/vi.h"

#include <chrono>
#include <thread>

namespace {

alignas(32) u8 xfb[640 * 480 * 2];

void start() {
  static u8 fifo[64 * 1024];
  VIInit();
  GXInit(fifo, sizeof fifo);
  GXSetDispCopySrc(0, 0, 640, 480);
  GXSetDispCopyDst(640, 480);
  GXCopyDisp(xfb, TRUE);
}

void show_frame() {
  VISetNextFrameBuffer(xfb);
  VISetBlack(FALSE);
  VIFlush();
}

}  // namespace

TEST(ViPacing, UnpacedRetraceWaitsNeverSleepAndShowEveryFrame) {
  start();
  vi_host_set_paced(FALSE);
  VIHostStats before = vi_host_stats();
  for (int i = 0; i < 20; i++) {
    show_frame();
    VIWaitForRetrace();
  }
  VIHostStats after = vi_host_stats();
  EXPECT_EQ(after.retraces - before.retraces, 20u);
  EXPECT_EQ(after.frames_shown - before.frames_shown, 20u);
  EXPECT_EQ(after.waits_that_slept, before.waits_that_slept);
  // Unpaced retraces are counted by the waits alone, never by the clock.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(VIGetRetraceCount(), after.retraces);
}

TEST(ViPacing, PacedShowsAtMostOneFramePerRetrace) {
  start();
  vi_host_set_paced(TRUE);
  VIHostStats before = vi_host_stats();
  // A frame loop that waits for the retrace: one frame shown per retrace.
  for (int i = 0; i < 4; i++) {
    show_frame();
    VIWaitForRetrace();
  }
  VIHostStats mid = vi_host_stats();
  EXPECT_EQ(mid.frames_shown - before.frames_shown, 4u);
  EXPECT_GE(mid.retraces - before.retraces, 4u);
  // A loop that commits frames far faster than the retrace: only one per retrace reaches the
  // screen, however many were committed.
  for (int i = 0; i < 200; i++) {
    show_frame();
    VIGetRetraceCount();
  }
  VIWaitForRetrace();
  VIHostStats after = vi_host_stats();
  EXPECT_LE(after.frames_shown - mid.frames_shown, after.retraces - mid.retraces);
  EXPECT_GE(after.frames_shown - mid.frames_shown, 1u);
  // Paced retraces follow the clock: 100 ms hold at least five at 60 Hz.
  u32 r0 = VIGetRetraceCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GE(VIGetRetraceCount() - r0, 5u);
  vi_host_set_paced(FALSE);
}

TEST(ViPacing, RetraceCallbacksRunOncePerRetraceAndFieldsAlternate) {
  start();
  vi_host_set_paced(FALSE);
  static u32 pre, post;
  pre = post = 0;
  VISetPreRetraceCallback([](u32) { pre++; });
  VISetPostRetraceCallback([](u32) { post++; });
  u32 field = VIGetNextField();
  for (int i = 0; i < 5; i++) {
    VIWaitForRetrace();
    EXPECT_EQ(VIGetNextField(), field ^ 1) << "fields alternate at every retrace";
    field ^= 1;
  }
  EXPECT_EQ(pre, 5u);
  EXPECT_EQ(post, 5u);
  VISetPreRetraceCallback(nullptr);
  VISetPostRetraceCallback(nullptr);
}

TEST(ViFormat, TheConfiguredFormatIsReported) {
  vi_host_set_tv_format(VI_EURGB60);
  EXPECT_EQ(VIGetTvFormat(), u32(VI_EURGB60));
  vi_host_set_tv_format(VI_PAL);
  EXPECT_EQ(VIGetTvFormat(), u32(VI_PAL));
  vi_host_set_tv_format(77);  // unknown: NTSC
  EXPECT_EQ(VIGetTvFormat(), u32(VI_NTSC));
  vi_host_set_component_cable(TRUE);
  EXPECT_EQ(VIGetDTVStatus(), u32(VI_DTV_COMPONENT));
  vi_host_set_component_cable(FALSE);
  EXPECT_EQ(VIGetDTVStatus(), u32(VI_DTV_NONE));
}

TEST(ViPicture, TheDisplayOffsetMovesThePicture) {
  static u8 fifo[64 * 1024];
  VIInit();
  GXInit(fifo, sizeof fifo);
  vi_host_set_paced(FALSE);
  // A white band over the 16 leftmost columns.
  GXSetViewport(0, 0, 640, 480, 0, 1);
  f32 p[4][4] = {{2.0f / 640, 0, 0, -1}, {0, -2.0f / 480, 0, 1}, {0, 0, -1, -1}, {0, 0, 0, 1}};
  GXSetProjection(p, GX_ORTHOGRAPHIC);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
  GXSetChanMatColor(GX_COLOR0A0, {255, 255, 255, 255});
  GXSetNumTexGens(0);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
  GXSetCullMode(GX_CULL_NONE);
  GXClearVtxDesc();
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  GXPosition3f32(0, 0, -0.5f);
  GXPosition3f32(16, 0, -0.5f);
  GXPosition3f32(16, 480, -0.5f);
  GXPosition3f32(0, 480, -0.5f);
  GXEnd();
  GXSetDispCopySrc(0, 0, 640, 480);
  GXSetDispCopyDst(640, 480);
  GXCopyDisp(xfb, FALSE);
  static u8 px[640 * 576 * 4];
  u32 w = 0, h = 0;
  GXRenderModeObj mode = GXNtsc480IntDf;
  for (int dx : {0, 8}) {
    mode.viXOrigin = u16(40 + dx);
    VIConfigure(&mode);
    show_frame();
    VIWaitForRetrace();
    ASSERT_TRUE(vi_host_read_shown(px, sizeof px, &w, &h));
    SCOPED_TRACE(dx);
    EXPECT_EQ(px[(100 * w + 4) * 4], dx ? 0 : 255);
    EXPECT_EQ(px[(100 * w + 20) * 4], dx ? 255 : 0);
  }
  // A negative vertical origin moves the picture up: black shows below it.
  mode.viXOrigin = 40;
  mode.viYOrigin = u16(-8);
  VIConfigure(&mode);
  show_frame();
  VIWaitForRetrace();
  ASSERT_TRUE(vi_host_read_shown(px, sizeof px, &w, &h));
  EXPECT_EQ(px[(100 * w + 4) * 4], 255);
  EXPECT_EQ(px[(476 * w + 4) * 4], 0);
  EXPECT_EQ(px[(468 * w + 4) * 4], 255);
  mode.viYOrigin = 0;
  // A PAL console shows the NTSC mode centred at its own origin of 30.
  vi_host_set_tv_format(VI_PAL);
  mode.viXOrigin = 30;
  VIConfigure(&mode);
  show_frame();
  VIWaitForRetrace();
  ASSERT_TRUE(vi_host_read_shown(px, sizeof px, &w, &h));
  EXPECT_EQ(px[(100 * w + 12) * 4], 255);
  EXPECT_EQ(px[(100 * w + 20) * 4], 0);
  vi_host_set_tv_format(VI_NTSC);
  VIConfigure(&GXNtsc480IntDf);
}
