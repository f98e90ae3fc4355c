// gcdisplay.cpp -- the native display: first display set-up, native frames, the boot picture,
// ROM-font text, the progressive-scan question, the movie hand-over and the feedback effect.

#include "scene/glue/gcdisplay.h"

#include "kernel/mem/game_heaps.h"
#include "particles/twod/pfx2d.h"
#include "platform/os.h"
#include "platform/sdl/pad.h"
#include "renderkit/rwdraw.h"
#include "scene/glue/gcutils.h"

#include <cctype>
#include <cstring>

// Draws full-screen pictures and text straight through the graphics library, outside the renderer,
// and holds the display mode and buffers they need. A native draw passes a callback to
// gc_native_display_render, which sets a known graphics state, runs the callback once per frame
// and shows each result from alternating frame buffers. Start-up builds the display, may ask about
// progressive scan and then rebuilds it; gc_native_display_pass_to_RW later clears the buffer
// pointers, after which native draws borrow the renderer's buffers. The text routines share the
// globals FontData, FontSize and LastSheet, so the ROM font must be loaded before any measuring or
// drawing.
gc_native_display_t gc_native_display;
// Frames drawn by one gc_native_display_render call, each lasting at least one retrace.
s32 uFrameBlastCount = 15;
OSFontHeader* FontData;
// FontSize and FontSpace are in 1/16 pixel, the unit of the glyph quads.
s32 FontSize;
s32 FontSpace;
// The sheet now loaded in GX_TEXMAP0. It must be cleared whenever the font is loaded or freed, or
// a new sheet at the same address would be taken for the old one.
void* LastSheet;
GXTexObj feedbackTex;
void* feedbackTexPixels;
s32 use_feedback_effect;
u8 feedback_blendrate = 224;
s32 old_use_feedback_effect;
s32 progscan_mode;

namespace {

constexpr u32 kFifoSize = 256 * 1024;
constexpr u32 kBlastCount = 15;
constexpr u32 kCheckBlastCount = 3;
constexpr OSTime kAnswerTime = OSSecondsToTicks(10);
constexpr u32 kReadyPads = PAD_CHAN0_BIT | PAD_CHAN1_BIT;

// Kept as allocated, because the FIFO pointer is rounded up from it and could not be passed to the
// free.
u8* g_display_block;  // the FIFO and both frame buffers
u16* pal_565;         // the boot picture's palette as the graphics processor reads it

const char kSwitchedText[] =
    "The display mode has been switched to\n            Progressive Scan.\n"
    "    Press the A Button to continue.";
const char kInterlacedText[] =
    "  The display mode has been set to\n            Interlaced  Mode.\n"
    "    Press the A Button to continue.";
const char kQuestionText[] = "Do you want to display the game\n    in Progressive Scan mode?";

void scale_matrix(f32 sx, f32 sy, Mtx m) {
  std::memset(m, 0, sizeof(Mtx));
  m[0][0] = sx;
  m[1][1] = sy;
  m[2][2] = 1;
}

void identity_position_matrix() {
  Mtx m;
  scale_matrix(1, 1, m);
  GXLoadPosMtxImm(m, GX_PNMTX0);
  GXSetCurrentMtx(GX_PNMTX0);
}

// Allocates the FIFO and the two frame buffers of the current mode and sets the graphics library
// up for it (steps shared by the first display and the switch to progressive).
void display_setup(bool always_scale) {
  const GXRenderModeObj* m = gc_native_display.render_mode;
  // The width is rounded up to 16 pixels, at 2 bytes a pixel: 640 x 480 takes 614400 bytes, and a
  // width of 650 would count as 656.
  const u32 fb_size = ((u32(m->fbWidth) + 15) & ~15u) * m->xfbHeight * 2;
  // The 32 spare bytes cover the rounding of the FIFO address below, which moves it by at most 31,
  // so the second frame buffer still ends inside the block.
  g_display_block = static_cast<u8*>(_hvMemMalloc(permanent_heap, kFifoSize + 32 + 2 * fb_size,
                                                  HV_MEM_ALIGN_32, nullptr, nullptr, 0));
  if (!g_display_block) OSHalt("gc_native_display: no memory for the FIFO and frame buffers");
  u8* fifo =
      reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(g_display_block) + 31) & ~uintptr_t(31));
  gc_native_display.fifo = fifo;
  gc_native_display.frame_buffer1 = fifo + kFifoSize;
  gc_native_display.frame_buffer2 = fifo + kFifoSize + fb_size;
  DCInvalidateRange(fifo, kFifoSize);
  DCFlushRange(gc_native_display.frame_buffer1, 2 * fb_size);

  // Video settings take effect at a retrace after VIFlush, so the picture is black before the mode
  // and buffers change under it.
  VISetBlack(TRUE);
  VIFlush();
  VIWaitForRetrace();
  VIWaitForRetrace();

  GXInit(fifo, kFifoSize);
  VIConfigure(m);
  GXSetScissor(0, 0, m->fbWidth, m->efbHeight);
  GXSetDispCopySrc(0, 0, m->fbWidth, m->efbHeight);
  // Field rendering copies lines one to one unless the caller forces scaling, as the progressive
  // switch does; otherwise the copy stretches efbHeight to xfbHeight.
  const f32 y_scale =
      m->field_rendering && !always_scale ? 1.0f : GXGetYScaleFactor(m->efbHeight, m->xfbHeight);
  const u32 lines = GXSetDispCopyYScale(y_scale);
  GXSetDispCopyDst(m->fbWidth, u16(lines));
  GXSetCopyFilter(m->aa, m->sample_pattern, TRUE, m->vfilter);
  // Antialiasing works only with the 16-bit colour and depth format.
  GXSetPixelFmt(m->aa ? GX_PF_RGB565_Z16 : GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  GXSetFieldMode(m->field_rendering, m->efbHeight < m->viHeight);
}

// Clearing the pointer makes a second call harmless and tells display_image to build the palette
// again.
void free_palette() {
  if (pal_565) _hvMemFree(pal_565);
  pal_565 = nullptr;
}

// The graphics state every native frame starts from.
void native_defaults() {
  GXSetCoPlanar(FALSE);
  GXSetCullMode(GX_CULL_BACK);
  GXSetClipMode(TRUE);
  GXSetScissor(0, 0, u32(screen_width), u32(screen_height));
  GXSetScissorBoxOffset(0, 0);
  GXSetNumIndStages(0);
  GXSetFog(GX_FOG_NONE, 0, 1, 0.1f, 1, GXColor{0, 0, 0, 0});
  GXSetBlendMode(GX_BM_NONE, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
  GXSetColorUpdate(TRUE);
  GXSetAlphaUpdate(TRUE);
  // Depth testing is off, so native draws cover one another purely in the order they are issued.
  GXSetZMode(FALSE, GX_LEQUAL, FALSE);
  GXSetZCompLoc(TRUE);
  GXSetDither(TRUE);
  GXSetDstAlpha(FALSE, 0);
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
  identity_position_matrix();
}

// One untextured colour channel with the given material and ambient colour.
void unlit_channel(GXColor colour) {
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
  GXSetChanMatColor(GX_COLOR0A0, colour);
  GXSetChanAmbColor(GX_COLOR0A0, colour);
}

// Corners run clockwise from the top left. native_defaults culls back faces, so another winding
// would make the quad vanish.
void quad_s16(s16 x0, s16 y0, s16 x1, s16 y1) {
  GXPosition2s16(x0, y0);
  GXPosition2s16(x1, y0);
  GXPosition2s16(x1, y1);
  GXPosition2s16(x0, y1);
}

// The draw callbacks' start: the 2D projection (the caller's is restored after), opaque black
// over the whole screen, then one stage that replaces by the texture.
void fill_black_then_replace() {
  // Each callback that starts here must end with restore_projection_matrix.
  save_projection_matrix();
  set_2d_projection();
  unlit_channel(GXColor{0, 0, 0, 255});
  GXSetNumTexGens(0);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_S16, 0);
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  quad_s16(0, 0, s16(screen_width), s16(screen_height));
  GXEnd();
  // The stage still names no texture at this point; the caller must set its texture order before
  // drawing.
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
}

void load_rom_font() {
  // The Shift-JIS font needs a larger buffer than the ANSI one, so the size follows the console's
  // font encoding.
  const u32 size = OSGetFontEncode() == OS_FONT_ENCODE_SJIS ? OS_FONT_SIZE_SJIS : OS_FONT_SIZE_ANSI;
  FontData = static_cast<OSFontHeader*>(
      _hvMemMalloc(wave_heap, size, HV_MEM_ALIGN_32, nullptr, nullptr, 0));
  if (!FontData) OSHalt("Ins. memory to load ROM font.");
  if (!OSInitFont(FontData)) OSHalt("ROM font is available in boot ROM ver 0.8 or later.");
  // Natural size: one ROM pixel becomes one screen pixel, held as 16 units. The spacing of -16
  // then draws neighbouring glyphs one pixel closer.
  FontSize = FontData->cellWidth * 16;
  FontSpace = -16;
  LastSheet = nullptr;
  GXInvalidateTexAll();  // the sheets may lie where an earlier font's did
}

void free_rom_font() {
  _hvMemFree(FontData);
  FontData = nullptr;
  LastSheet = nullptr;
}

// Pixels from 1/16 pixel, rounded up.
s32 whole_pixels(s32 sixteenths) { return (sixteenths + 15) / 16; }

// Multiplying before dividing keeps the fraction; at the size set by load_rom_font the result is
// leading * 16.
s32 line_step() { return FontData->leading * FontSize / FontData->cellWidth; }

// With a cell 24 wide, FontSize is 384, so a glyph 20 wide advances 384 * 20 / 24 - 16 = 304
// units, or 19 pixels.
s32 glyph_advance(s32 rom_width) { return FontSize * rom_width / FontData->cellWidth + FontSpace; }

// Reads both pads, resetting them first, until neither is settling or failing a transfer.
void read_ready_pads(PADStatus* pads) {
  // An absent controller reports another error and ends the wait, so callers must still check err
  // before they trust the buttons.
  PADReset(kReadyPads);
  do {
    PADRead(pads);
  } while (pads[0].err == PAD_ERR_NOT_READY || pads[0].err == PAD_ERR_TRANSFER ||
           pads[1].err == PAD_ERR_NOT_READY || pads[1].err == PAD_ERR_TRANSFER);
}

// True only on the read where the button goes down, so holding it does not answer repeatedly.
bool newly_pressed(const PADStatus* now, const PADStatus* before, s32 pad, u16 button) {
  return (now[pad].button & button) && !(before[pad].button & button);
}

// The answer loop of the question (prompt->option_a set) and of the continue message.
void answer_loop(gc_prompt* prompt) {
  const OSTime start = OSGetTime();
  PADStatus before[PAD_MAX_CONTROLLERS] = {}, now[PAD_MAX_CONTROLLERS];
  bool answered = false;
  // Running out of time also ends the loop, and the option chosen at that moment stands as the
  // answer.
  while (!answered && OSGetTime() - start < kAnswerTime) {
    read_ready_pads(now);
    handle_reset_switch();
    for (s32 pad = 0; pad < 2; pad++) {
      if (now[pad].err != PAD_ERR_NONE) continue;
      const u16 held = now[pad].button;
      // Direction is read as held, not as a new press, and the break ends this pass: an A press
      // made together with a direction is not taken as an answer.
      if (prompt->option_a && (held & PAD_BUTTON_LEFT)) {
        prompt->chosen = 0;
        break;
      }
      if (prompt->option_a && (held & PAD_BUTTON_RIGHT)) {
        prompt->chosen = 1;
        break;
      }
      // In the continue message a pad holding left or right is passed over, so its A press does
      // not count.
      if (!prompt->option_a && (held & (PAD_BUTTON_LEFT | PAD_BUTTON_RIGHT))) continue;
      if (newly_pressed(now, before, pad, PAD_BUTTON_A)) {
        answered = true;
        break;
      }
    }
    // Drawing also paces the loop. At the three frames set by CheckFor480PMode, the pads are read
    // about once every three retraces.
    gc_grab_renderpipe();
    gc_native_display_render(display_dragon_with_text, prompt);
    gc_release_renderpipe();
    std::memcpy(before, now, sizeof now);
  }
}

void set_case(char* s, int (*to)(int)) {
  // The cast matters because toupper and tolower are undefined for negative char values. The text
  // is changed in place, so it must be writable.
  for (; *s; s++) *s = char(to(static_cast<unsigned char>(*s)));
}

}  // namespace

// Reorders the row-by-row picture into the 8 x 4 texel tiles that an 8-bit texture uses, 32 tiles
// to a row. Tile 33, texel 9 is read from row 1 * 4 + 1 = 5, column 1 * 8 + 1 = 9, and lands at
// byte 33 * 32 + 9 = 1065.
void tile_image(u8* destination) {
  u8* scratch =
      static_cast<u8*>(_hvMemMalloc(wave_heap, sizeof loading_image, 0, nullptr, nullptr, 0));
  if (!scratch) OSHalt("tile_image: no memory for the boot picture's tiles");
  for (u32 i = 0; i < 2048; i++)
    for (u32 j = 0; j < 32; j++)
      scratch[i * 32 + j] =
          loading_image[((i / 32) * 4 + j / 8) * LOADING_IMAGE_SIDE + (i % 32) * 8 + j % 8];
  // The whole picture is built in scratch first, so destination may be loading_image itself.
  std::memcpy(destination, scratch, sizeof loading_image);
  _hvMemFree(scratch);
  GXInvalidateTexAll();
}

void gc_native_display_init() {
  gc_grab_renderpipe();
  VIInit();
  gc_native_display.render_mode = VIGetTvFormat() == VI_MPAL ? &GXMpal480IntDf : &GXNtsc480IntDf;
  display_setup(false);
  // Released before the progressive-scan check, whose answer loop grabs the pipe for itself.
  gc_release_renderpipe();
  // Replaces the fixed size from hardware_init with that of the chosen mode; later viewports and
  // centring use it.
  screen_width = gc_native_display.render_mode->fbWidth;
  screen_height = gc_native_display.render_mode->efbHeight;
  if (VIGetDTVStatus() == VI_DTV_COMPONENT) CheckFor480PMode();
}

void gc_native_display_render(gc_native_draw_fn f, void* arg) {
  void* buffers[2] = {gc_native_display.frame_buffer1, gc_native_display.frame_buffer2};
  // The own buffers are null once the display has passed to the renderer, so its buffers are used
  // instead.
  if (!buffers[0]) RwConsoleGetXFBs(&buffers[0], &buffers[1]);
  native_defaults();
  VISetBlack(FALSE);
  GXSetCopyClear(GXColor{0, 0, 0, 255}, 0xFFFFFF);
  const GXRenderModeObj* m = gc_native_display.render_mode;
  // The mode is null if the native display was never set up, and a plain viewport is then used.
  const bool fields = m && m->field_rendering;
  u32 current = 0;
  for (s32 i = 0; i < uFrameBlastCount; i++) {
    const f32 w = f32(screen_width), h = f32(screen_height);
    if (fields)
      GXSetViewportJitter(0, 0, w, h, 0, 1, VIGetNextField());
    else
      GXSetViewport(0, 0, w, h, 0, 1);
    // A null callback is allowed and shows plain black frames.
    if (f) f(arg);
    // TRUE clears the embedded buffer after the copy, so the next pass starts from black and the
    // farthest depth.
    GXCopyDisp(buffers[current], TRUE);
    // Waits until the copy is finished; otherwise the buffer could be shown half written.
    GXDrawDone();
    VISetNextFrameBuffer(buffers[current]);
    VIFlush();
    VIWaitForRetrace();
    current ^= 1;
  }
}

void gc_native_display_render_image() { gc_native_display_render(render_image, nullptr); }

void gc_native_display_render_text(const char* text) {
  // The font is loaded around the whole run rather than per frame, since render_text expects
  // FontData to be there.
  load_rom_font();
  gc_native_display_render(render_text, const_cast<char*>(text));
  free_rom_font();
}

void gc_native_display_render_movie() {
  native_defaults();
  GXSetCullMode(GX_CULL_NONE);
  GXSetZMode(TRUE, GX_LEQUAL, TRUE);
  GXDrawDone();
  VIWaitForRetrace();
  VIFlush();
  // One copy goes into the buffer already on screen, so no buffer switch is needed; the renderer's
  // first buffer serves when none is displayed.
  void* displayed = VIGetCurrentFrameBuffer();
  if (!displayed) RwConsoleGetXFBs(&displayed, nullptr);
  GXCopyDisp(displayed, TRUE);
}

void gc_native_display_pass_to_RW() {
  // The graphics processor may still be reading the palette, so drawing must finish before it is
  // freed.
  GXDrawDone();
  free_palette();
  // The renderer keeps its own display buffers on this host (a frame buffer is a texture of the
  // graphics layer named by its address): giving it the screen means native draws use those.
  gc_native_display.frame_buffer1 = nullptr;
  gc_native_display.frame_buffer2 = nullptr;
}

void CheckFor480PMode() {
  // Fewer frames per draw make the prompts react sooner; the normal count is put back on the way
  // out.
  uFrameBlastCount = kCheckBlastCount;
  gc_init_controller();
  PADStatus pads[PAD_MAX_CONTROLLERS];
  read_ready_pads(pads);
  const bool b_held = (pads[0].err == PAD_ERR_NONE && (pads[0].button & PAD_BUTTON_B)) ||
                      (pads[1].err == PAD_ERR_NONE && (pads[1].button & PAD_BUTTON_B));
  // Without B held, the reset code's low bit or a stored progressive setting, no question appears
  // and the mode stays as it is.
  if (b_held || (OSGetResetCode() & 1) || OSGetProgressiveMode() == 1) {
    if (gc_prompt_for_480P()) {
      gcSetup480P();
      displayContinueMessage(kSwitchedText);
    } else {
      // Refusing also clears the stored setting, so it does not raise the question again by
      // itself.
      OSSetProgressiveMode(0);
      displayContinueMessage(kInterlacedText);
    }
  }
  uFrameBlastCount = kBlastCount;
}

s32 gc_prompt_for_480P() {
  // Writable arrays, because the prompt's drawing changes their letter case to mark the choice.
  // The choice starts at 0, so a timeout with no direction pressed answers yes.
  char yes[] = "YES", no[] = "NO";
  gc_prompt prompt{kQuestionText, yes, no, 0};
  answer_loop(&prompt);
  return prompt.chosen == 0 ? 1 : 0;
}

void displayContinueMessage(const char* text) {
  // Null options turn the answer loop into a plain wait for A, with the same time limit.
  gc_prompt prompt{text, nullptr, nullptr, 0};
  answer_loop(&prompt);
}

void gcSetup480P() {
  gc_grab_renderpipe();
  OSSetProgressiveMode(1);
  progscan_mode = 1;
  GXDrawDone();
  VISetBlack(TRUE);
  VIFlush();
  VIWaitForRetrace();
  // Freed only after drawing has finished and the screen is black, because the FIFO and the
  // displayed frame buffer both lie in this block. display_setup then allocates one sized for the
  // new mode.
  _hvMemFree(g_display_block);
  free_palette();
  gc_native_display.render_mode = &GXNtsc480ProgSoft;
  display_setup(true);
  gc_release_renderpipe();
  screen_width = gc_native_display.render_mode->fbWidth;
  screen_height = gc_native_display.render_mode->efbHeight;
  // Nothing here turns the picture back on; that happens in the next gc_native_display_render.
  VISetBlack(TRUE);
  VIFlush();
  VIWaitForRetrace();
  VIWaitForRetrace();
  for (int i = 0; i < 12; i++) {
    VIWaitForRetrace();
    VIFlush();
  }
}

void render_image(void*) {
  fill_black_then_replace();
  display_image();
  restore_projection_matrix();
}

void render_text(void* text) {
  const char* t = static_cast<const char*>(text);
  fill_black_then_replace();
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  // Half of the leftover space goes on each side: a text 200 wide on a 640 screen starts at 220.
  romfont_puts((screen_width - romfont_text_width(t)) / 2,
               (screen_height - romfont_text_height(t)) / 2, t);
  restore_projection_matrix();
}

void display_dragon_with_text(void* arg) {
  gc_prompt* p = static_cast<gc_prompt*>(arg);
  fill_black_then_replace();
  // The picture uses texture map 1 and matrix 1 and the font map 0 and matrix 0, so neither
  // overwrites the other's.
  display_image();
  load_rom_font();
  const s32 text_y = 350;
  render_text_without_clear(p->text, (screen_width - romfont_text_width(p->text)) / 2, text_y);
  if (p->option_a) {
    // Upper case marks the chosen option and lower case the other. This runs before measuring,
    // since the widths depend on the letters.
    set_case(p->chosen == 0 ? p->option_a : p->option_b, std::toupper);
    set_case(p->chosen == 0 ? p->option_b : p->option_a, std::tolower);
    // The options sit half a line below the question and are centred 100 pixels either side of the
    // middle, at 220 and 420 on a 640 screen.
    const s32 y = text_y + romfont_text_height(p->text) + romfont_text_height(p->option_a) / 2;
    render_text_without_clear(p->option_a,
                              screen_width / 2 - 100 - romfont_text_width(p->option_a) / 2, y);
    render_text_without_clear(p->option_b,
                              screen_width / 2 + 100 - romfont_text_width(p->option_b) / 2, y);
  }
  free_rom_font();
  restore_projection_matrix();
}

void render_text_without_clear(const char* text, s32 x, s32 y) {
  unlit_channel(GXColor{255, 255, 255, 255});
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
  // With zero as first and last input the stage yields texture times channel colour; the channel
  // is white here, so the glyphs keep their own shade.
  GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO);
  GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_TEXA, GX_CA_RASA, GX_CA_ZERO);
  GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
  GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
  romfont_puts(x, y, text);
}

// Draws one quad per character and returns the widest line in whole pixels. y is the baseline of
// the first line: each cell reaches from the ascent above it to the descent below.
s32 romfont_puts(s32 x, s32 y, const char* text) {
  const OSFontHeader* f = FontData;
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  // Four fraction bits make a position unit 1/16 pixel, so a signed 16-bit coordinate reaches
  // about 2047 pixels.
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_S16, 4);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_S16, 0);
  const s32 left = x * 16;
  const s32 above = f->ascent * FontSize / f->cellWidth;
  const s32 below = f->descent * FontSize / f->cellWidth;
  s32 cx = left, cy = y * 16, widest = 0;
  for (const char* p = text; *p;) {
    if (*p == '\n') {
      widest = std::max(widest, cx - left);
      cy += line_step();
      cx = left;
      p++;
      continue;
    }
    void* sheet;
    s32 sx, sy, w;
    // The library returns the position after the character, which can be two bytes long in
    // Shift-JIS, so p must not simply be incremented.
    p = OSGetFontTexture(p, &sheet, &sx, &sy, &w);
    // Neighbouring characters often share a sheet, so texture and matrix are loaded only when it
    // changes. The matrix turns texel coordinates into the 0 to 1 range.
    if (sheet != LastSheet) {
      GXTexObj obj;
      GXInitTexObj(&obj, sheet, f->sheetWidth, f->sheetHeight, GXTexFmt(f->sheetFormat), GX_CLAMP,
                   GX_CLAMP, FALSE);
      GXInitTexObjLOD(&obj, GX_LINEAR, GX_LINEAR, 0, 0, 0, FALSE, FALSE, GX_ANISO_1);
      GXLoadTexObj(&obj, GX_TEXMAP0);
      Mtx m;
      scale_matrix(1.0f / f->sheetWidth, 1.0f / f->sheetHeight, m);
      GXLoadTexMtxImm(m, GX_TEXMTX0, GX_MTX2x4);
      LastSheet = sheet;
    }
    const s16 x0 = s16(cx), x1 = s16(cx + FontSize), y0 = s16(cy - above), y1 = s16(cy + below);
    const s16 s0 = s16(sx), s1 = s16(sx + f->cellWidth), t0 = s16(sy), t1 = s16(sy + f->cellHeight);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    GXPosition2s16(x0, y0);
    GXTexCoord2s16(s0, t0);
    GXPosition2s16(x1, y0);
    GXTexCoord2s16(s1, t0);
    GXPosition2s16(x1, y1);
    GXTexCoord2s16(s1, t1);
    GXPosition2s16(x0, y1);
    GXTexCoord2s16(s0, t1);
    GXEnd();
    cx += glyph_advance(w);
  }
  // The last line has no newline to record it, so its width is compared here.
  return whole_pixels(std::max(widest, cx - left));
}

// Walks the text with the same advances as romfont_puts, so centred text matches what is drawn; a
// change to one must be made in the other.
s32 romfont_text_width(const char* text) {
  s32 line = 0, widest = 0;
  for (const char* p = text; *p;) {
    if (*p == '\n') {
      widest = std::max(widest, line);
      line = 0;
      p++;
      continue;
    }
    s32 w;
    p = OSGetFontWidth(p, &w);
    line += glyph_advance(w);
  }
  return whole_pixels(std::max(widest, line));
}

s32 romfont_text_height(const char* text) {
  s32 lines = 1;
  // Each newline adds a line, even at the very end: kQuestionText with one newline counts 2, and
  // an empty text counts 1.
  for (const char* p = text; *p; p++) lines += *p == '\n';
  return whole_pixels(lines * line_step());
}

void display_image() {
  // Built at the first draw and kept for later frames. If the allocation fails, the picture is
  // left out and the next call tries again.
  if (!pal_565) {
    pal_565 =
        static_cast<u16*>(_hvMemMalloc(permanent_heap, 512, HV_MEM_ALIGN_32, nullptr, nullptr, 0));
    if (!pal_565) return;
    for (u32 i = 0; i < 256; i++) {
      const u16 e = loading_palette[i];
      // The low five bits become red, the middle five the upper bits of green and the next five
      // blue; the top bit is dropped. 0x001F becomes 0xF800, stored swapped as 0x00F8.
      const u16 rgb = u16((e & 0x1F) << 11 | ((e >> 5) & 0x1F) << 6 | ((e >> 10) & 0x1F));
      pal_565[i] = u16(rgb << 8 | rgb >> 8);  // texture memory holds the console's byte order
    }
    GXInvalidateTexAll();
  }
  DCFlushRange(loading_image, sizeof loading_image);
  DCFlushRange(pal_565, 512);
  GXTlutObj tlut;
  GXInitTlutObj(&tlut, pal_565, GX_TL_RGB565, 256);
  GXLoadTlut(&tlut, GX_TLUT0);
  GXTexObj tex;
  GXInitTexObjCI(&tex, loading_image, LOADING_IMAGE_SIDE, LOADING_IMAGE_SIDE, GX_TF_C8, GX_CLAMP,
                 GX_CLAMP, FALSE, GX_TLUT0);
  GXInitTexObjLOD(&tex, GX_LINEAR, GX_LINEAR, 0, 0, 0, FALSE, FALSE, GX_ANISO_1);
  GXLoadTexObj(&tex, GX_TEXMAP1);
  Mtx m;
  scale_matrix(1.0f / LOADING_IMAGE_SIDE, 1.0f / LOADING_IMAGE_SIDE, m);
  GXLoadTexMtxImm(m, GX_TEXMTX1, GX_MTX2x4);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP1, GX_COLOR_NULL);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_S16, 0);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_S16, 0);
  // Centred across the screen, 192 to 448 at a width of 640; the fixed rows 112 to 368 are centred
  // for 480 lines.
  const s16 x0 = s16(screen_width / 2 - 128), x1 = s16(x0 + 256);
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  GXPosition2s16(x0, 112);
  GXTexCoord2s16(0, 0);
  GXPosition2s16(x1, 112);
  GXTexCoord2s16(256, 0);
  GXPosition2s16(x1, 368);
  GXTexCoord2s16(256, 256);
  GXPosition2s16(x0, 368);
  GXTexCoord2s16(0, 256);
  GXEnd();
}

void pokeFilter(const u8 coefficients[7]) {
  const GXRenderModeObj* m = gc_native_display.render_mode;
  // Before the native display is set up there is no mode, so the standard NTSC one supplies the
  // antialiasing settings.
  if (!m) m = &GXNtsc480IntDf;
  GXSetCopyFilter(m->aa, m->sample_pattern, TRUE, coefficients);
}

s32 is_progressive_scan_mode() { return progscan_mode; }

void feedback_effect() {
  if (!feedbackTexPixels) return;  // the adventure mode makes the buffer before turning it on
  // Only this state is read and put back; the others are set to fixed values at the end, whatever
  // they were before.
  u32 vertex_alpha = 0;
  RwRenderStateGet(rwRENDERSTATEVERTEXALPHAENABLE, &vertex_alpha);
  RwRenderStateSet(rwRENDERSTATECULLMODE, rwRenderStateValue(rwCULLMODECULLNONE));
  RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwRenderStateValue(0));
  RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwRenderStateValue(1));
  RwRenderStateSet(rwRENDERSTATESRCBLEND, rwRenderStateValue(rwBLENDSRCALPHA));
  // Additive blending: the old frame is laid over the new one without darkening it.
  RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwRenderStateValue(rwBLENDONE));
  save_projection_matrix();
  set_2d_projection();
  identity_position_matrix();
  GXLoadTexObj(&feedbackTex, GX_TEXMAP4);
  Mtx m;
  scale_matrix(1.0f / f32(screen_width), 1.0f / f32(screen_height), m);
  GXLoadTexMtxImm(m, GX_TEXMTX1, GX_MTX2x4);
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX1);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP4, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
  GXSetNumChans(1);
  GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_REG, 0, GX_DF_NONE, GX_AF_NONE);
  GXSetChanAmbColor(GX_COLOR0A0, GXColor{0xC4, 0xC4, 0xC4, 0xFF});
  // Colour 0xC4 (196) and the default alpha of 224 add 196/255 * 224/255, about 0.68, of the
  // previous frame.
  GXSetChanMatColor(GX_COLOR0A0, GXColor{0xC4, 0xC4, 0xC4, feedback_blendrate});
  const s16 w = s16(screen_width), h = s16(screen_height);
  // When the flags differ the quad is skipped, but the copy below still runs, so the next frame
  // has a picture to blend.
  if (use_feedback_effect == old_use_feedback_effect) {
    // The buffer holds last frame only when the effect was already on then.
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XY, GX_S16, 0);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_TEX0, GX_TEX_ST, GX_S16, 0);
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    GXPosition2s16(0, 0);
    GXTexCoord2s16(0, 0);
    GXPosition2s16(w, 0);
    GXTexCoord2s16(w, 0);
    GXPosition2s16(w, h);
    GXTexCoord2s16(w, h);
    GXPosition2s16(0, h);
    GXTexCoord2s16(0, h);
    GXEnd();
  }
  // Copied after blending, so the stored frame already holds earlier ones and trails fade over
  // several frames. The embedded buffer is not cleared, because this frame has yet to be shown.
  GXSetTexCopySrc(0, 0, u16(w), u16(h));
  GXSetTexCopyDst(u16(w), u16(h), GX_TF_RGB565, FALSE);
  GXCopyTex(feedbackTexPixels, FALSE);
  restore_projection_matrix();
  RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwRenderStateValue(1));
  RwRenderStateSet(rwRENDERSTATECULLMODE, rwRenderStateValue(rwCULLMODECULLBACK));
  RwRenderStateSet(rwRENDERSTATESRCBLEND, rwRenderStateValue(rwBLENDSRCALPHA));
  RwRenderStateSet(rwRENDERSTATEDESTBLEND, rwRenderStateValue(rwBLENDINVSRCALPHA));
  RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwRenderStateValue(s32(vertex_alpha)));
}

void gc_setup_feedback_buffer_for_tarvel() {
  // RGB565 takes 2 bytes a pixel, 614400 bytes for 640 x 480.
  const u32 size = u32(screen_width) * u32(screen_height) * 2;
  // The block stays for the run and is reused by later adventure sessions (see docs/glue.md).
  if (!feedbackTexPixels)
    feedbackTexPixels = _hvMemMalloc(permanent_heap, size, HV_MEM_ALIGN_32, nullptr, nullptr, 0);
  // On failure the pointer stays null, which makes feedback_effect return at once.
  if (!feedbackTexPixels) return;
  GXInitTexObj(&feedbackTex, feedbackTexPixels, u16(screen_width), u16(screen_height), GX_TF_RGB565,
               GX_CLAMP, GX_CLAMP, FALSE);
  GXInitTexObjLOD(&feedbackTex, GX_LINEAR, GX_LINEAR, 0, 0, 0, FALSE, FALSE, GX_ANISO_1);
}

void setup_post_effect_buffers() {}
