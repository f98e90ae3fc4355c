// gcdisplay_test.cpp -- the native display headless: the boot picture decoded from its tiles and
// palette, shown before any renderer exists; ROM-font text; the progressive-scan question
// answered from recorded pad input.

#include <gtest/gtest.h>

#include "tests/platform/sdl/gx_test_util.h"
#include "kernel/mem/game_heaps.h"
#include "particles/twod/pfx2d.h"
#include "platform/sdl/pad.h"
#include "scene/glue/gcdisplay.h"
#include "scene/glue/gcutils.h"

#include <cstring>
#include <vector>

namespace {

u8 g_rows[LOADING_IMAGE_SIDE * LOADING_IMAGE_SIDE];  // the picture before tiling

struct NativeDisplayTest : testing::Test {
  static void SetUpTestSuite() {
    hvMemUserConfigInitMemSystem();
    vi_host_set_paced(FALSE);
    vi_host_set_component_cable(FALSE);
    std::memcpy(g_rows, loading_image, sizeof g_rows);
    tile_image(loading_image);
    gc_native_display_init();
  }
  void SetUp() override { uFrameBlastCount = 2; }
  void TearDown() override {
    pad_host_stop_replay();
    uFrameBlastCount = 15;
  }

  // The shown picture, reduced by `step` in both directions (box average).
  static std::vector<u8> shown(u32 step, u32* w, u32* h) {
    std::vector<u8> full(640 * 528 * 4);
    u32 fw, fh;
    EXPECT_TRUE(vi_host_read_shown(full.data(), u32(full.size()), &fw, &fh));
    *w = fw / step;
    *h = fh / step;
    std::vector<u8> out(*w * *h * 4);
    for (u32 y = 0; y < *h; y++)
      for (u32 x = 0; x < *w; x++)
        for (u32 c = 0; c < 4; c++) {
          u32 sum = 0;
          for (u32 dy = 0; dy < step; dy++)
            for (u32 dx = 0; dx < step; dx++)
              sum += full[((y * step + dy) * fw + x * step + dx) * 4 + c];
          out[(y * *w + x) * 4 + c] = u8(sum / (step * step));
        }
    return out;
  }

  // Replays pad reads: each entry is port 0's buttons for one read; port 1 has no controller.
  static void replay(std::initializer_list<u16> reads) {
    std::vector<u8> bytes;
    pad::encode_header(&bytes);
    PADStatus last[PAD_MAX_CONTROLLERS];
    bool first = true;
    for (u16 buttons : reads) {
      PADStatus s[PAD_MAX_CONTROLLERS] = {};
      for (s32 p = 1; p < PAD_MAX_CONTROLLERS; p++) s[p].err = PAD_ERR_NO_CONTROLLER;
      s[0].button = buttons;
      pad::encode_record(s, last, first, &bytes);
      first = false;
    }
    std::string error;
    ASSERT_TRUE(pad_host_replay_bytes(bytes.data(), bytes.size(), &error)) << error;
  }
};

TEST_F(NativeDisplayTest, BootPictureDecodesTilesAndPaletteToTheSameColours) {
  render_image(nullptr);
  std::vector<u8> px(256 * 256 * 4);
  gx_host_read_efb(u32(screen_width / 2 - 128), 112, 256, 256, px.data());
  u32 wrong = 0;
  for (u32 y = 0; y < 256; y++)
    for (u32 x = 0; x < 256; x++) {
      const u16 e = loading_palette[g_rows[y * 256 + x]];
      const u8* p = &px[(y * 256 + x) * 4];
      // RGB565 from the 15-bit entry: green's low bit is clear.
      wrong += (p[0] >> 3) != (e & 31) || (p[1] >> 2) != ((e >> 5) & 31) << 1 ||
               (p[2] >> 3) != (e >> 10);
    }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(NativeDisplayTest, BootPictureShowsBeforeTheRenderer) {
  gc_native_display_render_image();
  u32 w, h;
  const std::vector<u8> px = shown(8, &w, &h);
  gxtest::expect_ref("boot_picture", px, w, h);
}

TEST_F(NativeDisplayTest, RomFontTextIsCentredAsABlockByItsWidestLine) {
  const char* text = "Disc Cover\nThe Disc Cover is open.";
  gc_native_display_render_text(text);
  u32 w, h;
  const std::vector<u8> px = shown(4, &w, &h);
  gxtest::expect_ref("rom_font_text", px, w, h);
}

TEST_F(NativeDisplayTest, QuestionAnsweredNoKeepsInterlacedMode) {
  OSSetProgressiveMode(1);
  // The check's read holds B; the question: d-pad right (NO), then A.
  replay({PAD_BUTTON_B, PAD_BUTTON_RIGHT, PAD_BUTTON_A, 0, PAD_BUTTON_A});
  CheckFor480PMode();
  EXPECT_EQ(OSGetProgressiveMode(), 0u);
  EXPECT_EQ(is_progressive_scan_mode(), 0);
  EXPECT_EQ(uFrameBlastCount, 15);
}

TEST_F(NativeDisplayTest, QuestionAnsweredYesSwitchesAndKeepsTheChoice) {
  replay({PAD_BUTTON_B, PAD_BUTTON_A, 0, PAD_BUTTON_A});
  CheckFor480PMode();
  EXPECT_EQ(OSGetProgressiveMode(), 1u);
  EXPECT_EQ(is_progressive_scan_mode(), 1);  // carried by the reset code from now on
  EXPECT_EQ(gc_native_display.render_mode, &GXNtsc480ProgSoft);
  EXPECT_EQ(screen_height, 480);
}

TEST_F(NativeDisplayTest, NoQuestionWithoutBOrTheSettings) {
  OSSetProgressiveMode(0);
  replay({0, PAD_BUTTON_A});
  CheckFor480PMode();
  EXPECT_TRUE(pad_host_replaying());  // only the check's read was taken
}

TEST_F(NativeDisplayTest, OptionsShowTheChoiceInCapitals) {
  char yes[] = "YES", no[] = "NO";
  gc_prompt prompt{"Question?", yes, no, 1};
  gc_native_display_render(display_dragon_with_text, &prompt);
  EXPECT_STREQ(yes, "yes");
  EXPECT_STREQ(no, "NO");
}

TEST_F(NativeDisplayTest, TextSizeFromTheRomFont) {
  OSFontHeader* font = static_cast<OSFontHeader*>(
      _hvMemMalloc(wave_heap, OS_FONT_SIZE_ANSI, HV_MEM_ALIGN_32, nullptr, nullptr, 0));
  ASSERT_TRUE(OSInitFont(font));
  FontData = font;
  FontSize = font->cellWidth * 16;
  FontSpace = -16;
  const s32 one = romfont_text_width("WWW"), two = romfont_text_width("i\nWWW\nii");
  EXPECT_EQ(one, two);
  s32 w;
  OSGetFontWidth("W", &w);
  EXPECT_EQ(one, 3 * (w - 1));
  EXPECT_EQ(romfont_text_height("a\nb"), 2 * font->leading);
  FontData = nullptr;
  _hvMemFree(font);
}

}  // namespace
