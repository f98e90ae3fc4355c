// gcdisplay.h -- the native display: pictures drawn straight through the video interface and the
// graphics library while the renderer does not own the screen (the boot picture, the
// progressive-scan question, texts in the console's ROM font, the movie hand-over), and the
// motion-trail feedback effect of the frame's post pass.
#pragma once

#include "platform/sdl/gx.h"
#include "platform/osfont.h"
#include "platform/types.h"
#include "platform/sdl/vi.h"

// The first display: its render mode, the graphics FIFO and the two external frame buffers
// (null once the renderer owns the screen; native draws then use the renderer's buffers).
struct gc_native_display_t {
  GXRenderModeObj* render_mode;
  void* fifo;
  void* frame_buffer1;
  void* frame_buffer2;
};
extern gc_native_display_t gc_native_display;

// How many frames every native draw is repeated: 15, or 3 while the progressive-scan check runs.
extern s32 uFrameBlastCount;

// The boot picture: 256 x 256 colour indices, row by row until tile_image rearranges them in
// place into the graphics processor's 8-bit indexed tile order; and its 256 colours with red in
// bits 0-4, green in 5-9 and blue in 10-14.
constexpr u32 LOADING_IMAGE_SIDE = 256;
extern "C" u8 loading_image[LOADING_IMAGE_SIDE * LOADING_IMAGE_SIDE];
extern "C" u16 loading_palette[256];

// The ROM font while it is loaded for one native draw (null otherwise), the glyph size in
// 1/16 pixel (cell width x 16), the extra advance between glyphs (-16) and the sheet bound last.
extern OSFontHeader* FontData;
extern s32 FontSize;
extern s32 FontSpace;
extern void* LastSheet;

// The motion trail: on while the adventure mode asks for it; the previous frame's weight (alpha,
// 224 by default); the flag as it stood at the previous frame's post pass.
extern GXTexObj feedbackTex;
extern void* feedbackTexPixels;
extern s32 use_feedback_effect;
extern u8 feedback_blendrate;
extern s32 old_use_feedback_effect;

// Set once the display has been switched to progressive scan; the reset carries it over.
extern s32 progscan_mode;

// A draw callback of gc_native_display_render.
typedef void (*gc_native_draw_fn)(void* arg);

// The first display set-up (render mode, FIFO, frame buffers, copy and pixel set-up), then the
// progressive-scan check when a component cable is connected.
void gc_native_display_init();
// Draws uFrameBlastCount frames with f(arg) (f may be null: black frames).
void gc_native_display_render(gc_native_draw_fn f, void* arg);
// The boot picture.
void gc_native_display_render_image();
// A text in the ROM font, centred on black (the disc-error screen before the game's fonts exist).
// Stops the program when the font cannot be loaded.
void gc_native_display_render_text(const char* text);
// After a movie frame was drawn with the graphics library: resets its state and copies the
// picture into the renderer's displayed frame buffer.
void gc_native_display_render_movie();
// Hands the display to the renderer: waits for the graphics processor and frees the converted
// palette; later native draws use the renderer's frame buffers.
void gc_native_display_pass_to_RW();

// The progressive-scan check: offered when a pad holds B, the reset code's bit 0 is set or the
// console is set to progressive; asks, switches or confirms interlaced mode.
void CheckFor480PMode();
// The question: 1 for YES, 0 for NO (the choice standing after 10 seconds without an answer).
s32 gc_prompt_for_480P();
// A message closed by A (on a pad holding neither d-pad left nor right) or after 10 seconds.
void displayContinueMessage(const char* text);
// Switches the display to the 480-line progressive mode.
void gcSetup480P();

// Draw callbacks.
void render_image(void* arg);
void render_text(void* text);
// The question screen: the boot picture, the text and two options, the chosen one in capitals.
struct gc_prompt {
  const char* text;
  char* option_a;
  char* option_b;
  s32 chosen;  // 0: option A, 1: option B
};
void display_dragon_with_text(void* prompt);

// ROM-font text; positions in pixels, y the first line's baseline, growing downward. Needs the
// font loaded (FontData). romfont_puts returns the text's width.
void render_text_without_clear(const char* text, s32 x, s32 y);
s32 romfont_puts(s32 x, s32 y, const char* text);
// The size of a text in pixels: the widest line, and lines x leading.
s32 romfont_text_width(const char* text);
s32 romfont_text_height(const char* text);

// The boot picture at the screen's centre (nothing when its palette cannot be converted).
void display_image();
// Rearranges loading_image into tile order at destination (which may be loading_image).
void tile_image(u8* destination);

// The vertical copy filter with the current render mode's antialiasing and sample pattern.
void pokeFilter(const u8 coefficients[7]);
s32 is_progressive_scan_mode();

// The motion-trail pass after the 3D scene (see use_feedback_effect).
void feedback_effect();
// Makes the feedback buffer (screen-sized RGB565) for the adventure mode.
void gc_setup_feedback_buffer_for_tarvel();
void setup_post_effect_buffers();
