// pfx2d.h -- the particle library's 2D layers: screen-space sprites drawn in batches, bitmap-font
// strings laid out once into display lists, the shared 2D render-state helpers and RGBA packing.
// Coordinates are pixels with the origin at the bottom-left corner of the screen, y upward.
#pragma once

#include "platform/console_memory.h"
#include "platform/types.h"
#include "renderkit/rwcore.h"

// ---- Screen ------------------------------------------------------------------------------
// The frame size in pixels; the hardware start-up sets it (640 x 480) and it never changes.
extern s32 screen_width;
extern s32 screen_height;

// Float to integer, truncated toward zero; values beyond the range are held at its ends and NaN
// gives 0, where a plain conversion would be undefined.
s32 trunc_s32(f32 v);

// ---- Colour packing ----------------------------------------------------------------------
// Each float is truncated toward zero and its low byte stored, R, G, B, A, without clamping.
void pfx_native_set_rgba(u8* rgba, f32 r, f32 g, f32 b, f32 a);
// Each byte as a float from 0 to 255.
void pfx_native_get_rgba(const u8* rgba, f32* r, f32* g, f32* b, f32* a);

// ---- Render-state helpers of the 2D layers and the particle renderer ----------------------
// Orthographic projection of the screen in pixels, origin top-left (the graphics processor's).
void set_2d_projection();
// Position matrix 0 = identity rotation with translation (x, y, 0).
void set_2d_position(s32 x, s32 y);
// One saved projection: a save overwrites the previous one (not nestable).
void save_projection_matrix();
void restore_projection_matrix();
// Channel COLOR0A0 unlit from the vertex colour; COLOR1A1 unlit from its registers.
void disable_vertex_lights();
// One texture stage: texture map 0 through texture coordinate 0, modulated by COLOR0A0.
void apply_single_texture();
// Prepares stage 1 to multiply alpha by the green channel of texture map 1 (the alpha map),
// then apply_single_texture: drawing with two stages turns the alpha map on.
void apply_texture_with_alphamap();
// Undoes apply_texture_with_alphamap: one stage, plain swap tables, texture map 1 unbound.
void reset_tev_stages();
// The alpha-map stage itself, as stage n (the stages below it are the caller's): n + 1 stages,
// swap table 3 = (red, alpha, blue, green), stage n reads texture map 1 with coordinate 0 and
// multiplies the previous alpha by its green channel. The clean-up sets n stages and plain
// swap tables on stages n - 1 and n, and unbinds texture map 1. Shared with the scene's
// alpha-pass materials.
void gc_tev_alpha_stage_setup(u32 n);
void gc_tev_alpha_stage_cleanup(u32 n);
// Makes the texture current for texture map 0: its raster, and its addressing when U and V
// agree, through the renderer's render states.
void pfxaux_upload_texture(const RwTexture* texture);

// ---- Sprites -----------------------------------------------------------------------------
constexpr s32 PFX2D_POOL_SIZE = 500;

// A corner in sprite space: pixels from the sprite's origin, texture coordinates from 0 to 1
// (v = 0 is the image's bottom row), colour and alpha.
struct pfx2d_vertex {
  f32 x, y, u, v;
  u8 r, g, b, a;
};
static_assert(sizeof(pfx2d_vertex) == 20);

// A corner as the graphics processor takes it: colour 0xRRGGBBAA, texel centres, top-left
// pixel position.
struct pfx2d_instanced_vertex {
  u32 colour;
  f32 s, t;
  s16 x, y;
};
static_assert(sizeof(pfx2d_instanced_vertex) == 16);

struct pfx2d_obj {
  pfx2d_vertex vertices[4];
  s32 geometry_flag;                  // 1 whenever the geometry or vertex alpha is written
  s32 texture_width, texture_height;  // the texture's image size
  s32 position_x, position_y;         // screen position of the sprite's origin
  f32 scale_x, scale_y;
  s32 src_blend, dst_blend;             // the renderer's blend numbers; 5 and 6 after allocation
  pfx2d_instanced_vertex instanced[4];  // made by pfx2d_render
  addr32<RwTexture> alpha_map;          // its green channel gives alpha; null for none
  addr32<RwTexture> texture;
  s32 pool_index;
};
static_assert(sizeof(pfx2d_obj) == 192);
static_assert(offsetof(pfx2d_obj, instanced) == 116 && offsetof(pfx2d_obj, pool_index) == 188);

// A free sprite, reset by get_initialized_2d_object_by_index, or null when all 500 are in use.
// The search starts after the slot last handed out and cycles through the pool.
pfx2d_obj* pfx2d_alloc_obj();
// Marks the slot in use and resets it: pool index, blend pair 5 and 6, no instanced vertices,
// no alpha map. Texture and vertices are left for the caller.
pfx2d_obj* get_initialized_2d_object_by_index(s32 slot);
// Gives the slot back (the record is not touched).
void pfx2d_free_obj(pfx2d_obj* sprite);
// With the texture set: size from the texture's image, corners (0,0) (0,1) (1,1) (1,0) scaled
// to it, white, position (0, 0), scale 1.
void pfx2d_build_default_geometry(pfx2d_obj* sprite);

// A batch: begin, any number of renders (each instances its sprite now, so later changes do not
// reach this batch), end, which draws the queued sprites in order with 2D render states and
// restores z test, z write, the cull mode found and blend 5 and 6.
void pfx2d_begin_render();
void pfx2d_render(pfx2d_obj* sprite);
void pfx2d_end_render();

// The batch's queue, for tests and tools.
s32 pfx2d_queued_count();

// ---- Fonts -------------------------------------------------------------------------------
// One glyph of a font's metrics (36 bytes). Its quad's top-left corner lies x_offset left of the
// pen and y_offset above the pen line.
struct font_glyph {
  f32 width, height;
  f32 x_offset, y_offset;
  f32 u_left, u_right, v_top, v_bottom;
  f32 advance;
};
static_assert(sizeof(font_glyph) == 36);

constexpr s32 FONT_FIRST_GLYPH = 32;
constexpr s32 FONT_GLYPH_COUNT = 224;  // character codes 32 to 255

// A font's metrics, a binary block of the font's art. The font layer reads from the nominal
// height on and needs nothing of the 36 header bytes: the font sheet tool writes its tag, version
// and the texture's size there, which a block may have or not. Once the block is made native in
// place, its last two header words say so.
struct font_metrics {
  u32 tag;      // FONT_METRICS_TAG from the font sheet tool, or anything
  u32 version;  // FONT_METRICS_VERSION when the tag is there
  u32 texture_width, texture_height;
  u8 reserved[12];
  u32 native_mark[2];  // FONT_METRICS_NATIVE once made native
  f32 nominal_height;  // for the vertical alignment of text objects
  f32 char_spacing;    // added after every glyph and every space
  f32 line_height;     // baseline to baseline
  f32 space_width;
  font_glyph glyphs[FONT_GLYPH_COUNT];
};
static_assert(sizeof(font_metrics) == 0x34 + 36 * FONT_GLYPH_COUNT);
static_assert(offsetof(font_metrics, nominal_height) == 0x24 &&
              offsetof(font_metrics, glyphs) == 0x34);

constexpr u32 FONT_METRICS_TAG = 0x464E544Du;  // 'FNTM'
constexpr u32 FONT_METRICS_VERSION = 1;
constexpr u32 FONT_METRICS_NATIVE[2] = {0x6E617469u, 0x76656D73u};  // 'nati' 'vems'

// Checks a metrics block as read from the disc (big-endian) and makes it native in place, once:
// a block already made native is only checked. Null, with a message naming `what` in *error
// (when given), for a block that is too short, carries the tool's tag with another version, or
// holds a value that is not finite or lies outside what a 640 x 480 screen can use.
font_metrics* pfxfont_metrics_prepare(void* block, u32 size, const char* what, const char** error);

// A font: its texture and its metrics. A font whose texture is null is not laid out.
struct pfxfont_font {
  addr32<RwTexture> texture;
  addr32<font_metrics> metrics;
};
static_assert(sizeof(pfxfont_font) == 8);

constexpr s32 PFXFONT_SEGMENT_GLYPHS = 120;

// One run of glyphs of one colour, recorded in one display list.
struct pfxfont_segment {
  addr32<u8> dl_start;  // 32-byte aligned inside the buffer; null when the buffer failed
  u32 dl_size;          // bytes recorded
  u32 dl_capacity;
  s32 locked;          // 1 while the display list records
  s32 colour_set;      // 1 when a colour tag chose the colour
  u8 colour[4];        // R, G, B, A
  s32 glyph_capacity;  // characters the segment was sized for; 0: nothing laid out
  addr32<u8> buffer;   // aligned start of the block
  u32 buffer_size;
  addr32<void> raw_block;  // the block as allocated
  addr32<pfxfont_segment> next;
};
static_assert(sizeof(pfxfont_segment) == 44);

// A prepared string: laid out once, drawn any number of times.
struct pfxfont_string {
  addr32<f32> transform;  // 4 x 4 (rows right, up, at, position) inside matrix_space
  s32 height;             // lines x line height
  s32 width;              // the widest line's pen extent
  addr32<RwTexture> font_texture;
  pfxfont_segment first;
  u8 matrix_space[64 + 12];  // the transform at its first 16-byte aligned address
};

// The memory of segments and display lists comes only from these callbacks.
typedef void* font_memory_alloc_fn(u32 size);
typedef void font_memory_free_fn(void* block);
void pfxfont_system_init(font_memory_alloc_fn* alloc, font_memory_free_fn* free);
void pfxfont_system_shutdown();

// Zeroes the record: white first segment, identity transform.
void pfxfont_string_init(pfxfont_string* string);
// Lays text out (alignment 0 left, 1 centre, 2 right inside wrap_width; wrap_width 0: no
// wrapping), cleaning up the previous layout first. A font whose texture is null leaves the
// string as it was. Colour tags "<COLOR=0xRRGGBBAA>" start segments in their colour. An
// allocation failure ends the layout: the segments made so far stay drawable, width and height
// stay 0.
void pfxfont_string_set(pfxfont_string* string, const pfxfont_font* font, const char* text,
                        s32 alignment, f32 wrap_width);
// Frees every segment's display list and every segment record but the inline first.
void pfxfont_string_cleanup(pfxfont_string* string);
// Gives the colour to every segment whose colour no tag chose.
void pfxfont_set_string_color(pfxfont_string* string, const u8* rgba);
void pfxfont_set_transform(pfxfont_string* string, const f32* matrix16);
// The widest line's width (a space counts with its glyph's advance) / the text's height; 0 for
// null metrics or text.
s32 pfxfont_get_width(const font_metrics* metrics, const char* text);
s32 pfxfont_get_height(const font_metrics* metrics, const char* text);

// Font render states on and off around any number of string renders.
void pfxfont_begin_render();
void pfxfont_end_render();
// Draws the string with its first line's baseline at (x, y), moved by the particle system's
// wide-screen offsets (pfxsystem_widescreen_offset).
void pfxfont_string_render(const pfxfont_string* string, f32 x, f32 y);
// The renderer's render-state query.
void pfxfont_get_render_state(s32 state, void* value);
// Nothing to release on this platform; the delayed-free walks call it.
void pfxfont_release_delayed_vertex_buffers();
