// pfxfont.cpp -- the font layer's front: metrics blocks made native, layout of a text into
// wrapped, aligned lines of glyph quads split into colour segments, measuring, memory callbacks.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "particles/core/particle.h"
#include "particles/twod/twod_local.h"
#include "renderkit/rwdraw.h"

namespace {
// Both callbacks are null until pfxfont_system_init, and layout calls them without a check, so the
// system must be initialised before a text is set.
font_memory_alloc_fn* font_memory_alloc = nullptr;
font_memory_free_fn* font_memory_free = nullptr;

// ---- Colour tags ----------------------------------------------------------------------------
constexpr char COLOR_TAG[] = "<COLOR=0x";
constexpr u32 COLOR_TAG_PREFIX = sizeof COLOR_TAG - 1;  // 9
constexpr u32 COLOR_TAG_LENGTH = 18;                    // prefix, RRGGBBAA, closing character

// A tag needs all its 18 characters before the text ends; a cut-off one is ordinary text.
bool is_color_tag(const char* p) {
  if (std::strncmp(p, COLOR_TAG, COLOR_TAG_PREFIX) != 0) return false;
  for (u32 i = COLOR_TAG_PREFIX; i < COLOR_TAG_LENGTH; i++)
    if (p[i] == '\0') return false;
  // Neither the eight digits nor the closing character is checked, so any 18 characters that start
  // with the prefix count as a tag.
  return true;
}

// A hexadecimal digit's value; any other character counts as 0.
u32 hex_char(char c) {
  if (c >= '0' && c <= '9') return u32(c - '0');
  if (c >= 'a' && c <= 'f') return u32(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return u32(c - 'A' + 10);
  return 0;
}

// Call it only where is_color_tag holds, as it reads 16 digits' worth of positions unchecked up to
// the tag's end. "<COLOR=0xFF8000C0>" gives 255, 128, 0, 192.
void read_color_tag(const char* p, pfxfont_segment* segment) {
  for (int i = 0; i < 4; i++)
    segment->colour[i] =
        u8(hex_char(p[COLOR_TAG_PREFIX + 2 * i]) << 4 | hex_char(p[COLOR_TAG_PREFIX + 2 * i + 1]));
  segment->colour_set = 1;
}

// The code must be 32 or more, which callers test first; 'A' (65) is glyph 33 and 255 the last,
// 223. Callers convert to u8 because a signed char would make codes above 127 negative.
const font_glyph& glyph_of(const font_metrics* m, u8 c) { return m->glyphs[c - FONT_FIRST_GLYPH]; }

// The number of characters of the segment that starts at *pos: every character but a newline
// counts, up to the end of the text, 120, or a colour tag once one has been counted. A tag met
// first gives the segment its colour and is stepped over.
s32 find_drawable_boundary(pfxfont_segment* segment, const char* text, u32* pos) {
  s32 count = 0;
  u32 i = *pos;
  while (text[i] != '\0' && count < PFXFONT_SEGMENT_GLYPHS) {
    if (is_color_tag(text + i)) {
      // The tag is left unread at this point, so the next segment finds it first and takes its
      // colour.
      if (count > 0) break;
      read_color_tag(text + i, segment);
      i += COLOR_TAG_LENGTH;
      *pos = i;
      // Tags that follow each other directly are all consumed this way, and the last one decides
      // the colour.
      continue;
    }
    if (text[i] != '\n') count++;
    i++;
  }
  return count;
}

// One line from `start`: its end (the newline, the break space or the final NUL) and its width.
struct line_extent {
  u32 end;
  f32 width;
};

// Adds up advances until the text, a newline or the wrap width ends the line, remembering the
// latest space as the place to break. With advances and spaces of 10 and no character spacing, "aa
// bb" is 50 wide: it fits a wrap width of 50, but at 45 it ends at the space with width 20.
line_extent measure_line(const font_metrics* m, const char* text, u32 start, f32 wrap_width) {
  f32 width = 0, break_width = 0;
  u32 break_at = 0;
  bool have_break = false;
  u32 i = start;
  while (text[i] != '\0' && text[i] != '\n') {
    const u8 c = u8(text[i]);
    if (is_color_tag(text + i)) {
      // Tags take no width, so colouring a word does not move the line breaks.
      i += COLOR_TAG_LENGTH;
      continue;
    }
    if (c == ' ') {
      break_width = width;
      break_at = i;
      have_break = true;
      width += m->space_width;
    } else if (c >= FONT_FIRST_GLYPH) {
      width += glyph_of(m, c).advance + m->char_spacing;
    }
    i++;
    // Without a space to break at, an overlong word runs on past the wrap width until a space or
    // the line's end. A space at the very start does not count as a break, since breaking there
    // would give an empty line.
    if (wrap_width > 0 && width > wrap_width && have_break && break_at > start)
      return {break_at, break_width};
  }
  return {i, width};
}

// ---- Metrics blocks -------------------------------------------------------------------------
u32 swap32(u32 v) { return __builtin_bswap32(v); }

// Limits that keep every coordinate of a 640 x 480 layout far inside the display list's range.
constexpr f32 METRIC_LIMIT = 1024.0f;
constexpr f32 UV_LIMIT = 64.0f;

bool within(f32 v, f32 limit) { return std::isfinite(v) && v >= -limit && v <= limit; }
}  // namespace

font_metrics* pfxfont_metrics_prepare(void* block, u32 size, const char* what, const char** error) {
  // One buffer per thread: the text handed out through *error lasts only until the next refusal on
  // the same thread.
  static thread_local char message[160];
  auto refuse = [&](const char* why) -> font_metrics* {
    std::snprintf(message, sizeof message, "%s: font metrics %s", what ? what : "?", why);
    if (error) *error = message;
    return nullptr;
  };
  if (!block || size < sizeof(font_metrics)) return refuse("block is shorter than its 8116 bytes");
  font_metrics* m = static_cast<font_metrics*>(block);
  // The marks are compared in native order, so a block straight from the disc does not match and
  // is swapped, while a second call leaves the values as they are.
  const bool native =
      m->native_mark[0] == FONT_METRICS_NATIVE[0] && m->native_mark[1] == FONT_METRICS_NATIVE[1];
  if (!native) {
    // The header is free: only the tool's own tag, when there, vouches for its version.
    if (m->tag == swap32(FONT_METRICS_TAG) && swap32(m->version) != FONT_METRICS_VERSION)
      return refuse("block has the font sheet's tag with an unknown version");
    u32* words = static_cast<u32*>(block);
    // The block can be swapped blindly because it is treated as 32-bit words throughout: 13 of
    // header and spacing plus 9 for each of 224 glyphs, 2029 words or 8116 bytes.
    for (u32 i = 0; i < sizeof(font_metrics) / 4; i++) words[i] = swap32(words[i]);
    // Must follow the swap, which would otherwise reverse the marks too. They are set before the
    // range checks, so a block refused below stays native and is refused again without a second
    // swap.
    m->native_mark[0] = FONT_METRICS_NATIVE[0];
    m->native_mark[1] = FONT_METRICS_NATIVE[1];
  }
  if (!within(m->nominal_height, METRIC_LIMIT) || !within(m->char_spacing, METRIC_LIMIT) ||
      !within(m->line_height, METRIC_LIMIT) || !within(m->space_width, METRIC_LIMIT))
    return refuse("block has a spacing value out of range");
  for (const font_glyph& g : m->glyphs) {
    if (!within(g.width, METRIC_LIMIT) || !within(g.height, METRIC_LIMIT) ||
        !within(g.x_offset, METRIC_LIMIT) || !within(g.y_offset, METRIC_LIMIT) ||
        !within(g.advance, METRIC_LIMIT) || !within(g.u_left, UV_LIMIT) ||
        !within(g.u_right, UV_LIMIT) || !within(g.v_top, UV_LIMIT) || !within(g.v_bottom, UV_LIMIT))
      return refuse("block has a glyph value out of range");
  }
  return m;
}

// ---- System and strings ---------------------------------------------------------------------

void pfxfont_system_init(font_memory_alloc_fn* alloc, font_memory_free_fn* free) {
  font_memory_alloc = alloc;
  font_memory_free = free;
  nativefont_system_init();
}

// Clean up strings before this call, because pfxfont_string_cleanup frees their memory through the
// callback dropped here.
void pfxfont_system_shutdown() {
  font_memory_alloc = nullptr;
  font_memory_free = nullptr;
}

// Overwrites the segment pointers without freeing anything, so a string that holds a layout must
// go through pfxfont_string_cleanup first.
void pfxfont_string_init(pfxfont_string* string) {
  std::memset(string, 0, sizeof *string);
  pfx_native_set_rgba(string->first.colour, 255, 255, 255, 255);
  const uintptr_t space = reinterpret_cast<uintptr_t>(string->matrix_space);
  // The record is only 4-byte aligned, so rounding up skips at most 12 bytes, which is the spare
  // room in matrix_space. The pointer leads into the record itself, so a plain copy of the record
  // would still use the original's matrix.
  f32* m = reinterpret_cast<f32*>((space + 15) & ~uintptr_t(15));
  string->transform = m;
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void pfxfont_string_cleanup(pfxfont_string* string) {
  pfxfont_segment* segment = &string->first;
  while (segment) {
    nativefont_string_cleanup(segment);
    if (segment->raw_block) {
      font_memory_free(segment->raw_block);
      segment->raw_block = nullptr;
      segment->buffer = nullptr;
    }
    // Read before the record is freed. The first segment lives inside the string and is never
    // passed to the callback.
    pfxfont_segment* next = segment->next;
    if (segment != &string->first) font_memory_free(segment);
    segment = next;
  }
  string->first.next = nullptr;
}

// Walks the text line by line: measure_line finds the line's end, then its characters are recorded
// into the current segment, with a new one opened whenever the current is used up. Segments and
// lines are independent, so one segment can span several lines and one line several segments.
void pfxfont_string_set(pfxfont_string* string, const pfxfont_font* font, const char* text,
                        s32 alignment, f32 wrap_width) {
  if (!font->texture) return;
  pfxfont_string_cleanup(string);
  // Also resets the colour to white and the transform to identity, so callers set either of them
  // after the text, not before.
  pfxfont_string_init(string);
  string->font_texture = font->texture;
  if (!text || text[0] == '\0') return;

  const font_metrics* m = font->metrics;
  f32 pen_x = 0, pen_y = 0, extent = 0;
  pfxfont_segment* current = &string->first;
  bool open = false;  // a segment has been made; `current` is it
  s32 counted = 0;    // characters handled in the current segment
  u32 pos = 0;

  while (text[pos] != '\0') {
    const line_extent line = measure_line(m, text, pos, wrap_width);
    pen_x = 0;
    if (wrap_width > 0 && line.width > 0) {
      // For a wrap width of 200 and a line of 120, centring starts the pen at 40 and right
      // alignment at 80.
      if (alignment == 1) pen_x = (wrap_width - line.width) * 0.5f;
      if (alignment == 2) pen_x = wrap_width - line.width;
    }

    while (pos < line.end) {
      // A new segment is due at the start of the text, after 120 characters or at a colour tag,
      // since find_drawable_boundary sized the current one to stop there. Lines without width open
      // none, which saves allocations for blank lines.
      if ((current->glyph_capacity == 0 || counted >= current->glyph_capacity) && line.width > 0) {
        if (open) {
          // Only one display list can record at a time, so the current one is closed first. That
          // also leaves it drawable if the next allocation fails.
          nativefont_instance_unlock(current);
          auto* next = static_cast<pfxfont_segment*>(font_memory_alloc(sizeof(pfxfont_segment)));
          if (!next) return;
          std::memset(next, 0, sizeof *next);
          // A run split by length keeps its colour, and its mark if a tag chose it. If the new
          // segment begins with a tag, find_drawable_boundary overwrites both.
          std::memcpy(next->colour, current->colour, 4);
          next->colour_set = current->colour_set;
          current->next = next;
          current = next;
        }
        open = true;
        const s32 count = find_drawable_boundary(current, text, &pos);
        // Room for one quad per counted character, though spaces record none: a full segment of
        // 120 takes 51 * 120 + 128 = 6248 bytes.
        const u32 size = nativefont_estimate_geometry_size(u32(count));
        void* block = font_memory_alloc(size);
        // The new segment is already linked, so cleanup will free it, and its null display list
        // makes drawing pass over it.
        if (!block) return;
        current->raw_block = block;
        current->buffer = static_cast<u8*>(block);
        current->buffer_size = size;
        current->glyph_capacity = count;
        counted = 0;
        nativefont_instance_lock(current);
        if (pos >= line.end) break;
      }
      const char* p = text + pos;
      const u8 c = u8(*p);
      if (is_color_tag(p)) {
        // A tag on a line of no width opens no segment; it is still never drawn.
        pos += COLOR_TAG_LENGTH;
        continue;
      }
      if (c == ' ') {
        if (pen_x > 0) pen_x += m->space_width + m->char_spacing;
      } else if (c >= FONT_FIRST_GLYPH) {
        const font_glyph& g = glyph_of(m, c);
        // Layout y grows downward from the first baseline at 0. With the pen at (10, 0), offsets 2
        // and 12 and a glyph of 8 x 14, the quad runs from (8, -12) to (16, 2).
        const f32 x0 = pen_x - g.x_offset, y0 = pen_y - g.y_offset;
        nativefont_instance_addglyph(current, x0, y0, x0 + g.width, y0 + g.height, &g);
        pen_x += g.advance + m->char_spacing;
        // The extent includes the indent from alignment, and trailing spaces do not widen it.
        if (pen_x > extent) extent = pen_x;
      }
      counted++;
      pos++;
    }
    // The line's terminator: the newline, the break space or the final NUL.
    counted++;
    if (text[pos] != '\0') pos++;
    // Each finished line adds one line height, so three lines of 20 give a height of 60. A newline
    // at the very end of the text starts no further line.
    pen_y += m->line_height;
  }
  // Nothing is locked when no segment was opened, for example when the text holds only tags or
  // newlines.
  if (current->locked) nativefont_instance_unlock(current);
  string->width = trunc_s32(extent);
  string->height = trunc_s32(pen_y);
}

// Works on a finished layout because the display lists hold only positions and texture
// coordinates; the colour is sent when each segment is drawn.
void pfxfont_set_string_color(pfxfont_string* string, const u8* rgba) {
  for (pfxfont_segment* s = &string->first; s; s = s->next)
    if (!s->colour_set) std::memcpy(s->colour, rgba, 4);
}

void pfxfont_set_transform(pfxfont_string* string, const f32* matrix16) {
  std::memcpy(string->transform, matrix16, 16 * sizeof(f32));
}

// ---- Measuring --------------------------------------------------------------------------------

s32 pfxfont_get_width(const font_metrics* m, const char* text) {
  if (!text || !m) return 0;
  f32 widest = 0, line = 0;
  for (const char* p = text;; p++) {
    const u8 c = u8(*p);
    if (c == '\0' || c == '\n') {
      if (line > widest) widest = line;
      if (c == '\0') break;
      line = 0;
    } else if (c >= FONT_FIRST_GLYPH) {
      line += glyph_of(m, c).advance + m->char_spacing;
    }
  }
  return trunc_s32(widest);
}

// Adds the tallest glyph of each line plus one pixel per newline, and does not use line_height.
// Lines whose tallest glyphs are 12 and 8 give 12 + 1 + 8 = 21.
s32 pfxfont_get_height(const font_metrics* m, const char* text) {
  if (!m || !text || text[0] == '\0') return 0;
  f32 total = 0, tallest = 0;
  for (const char* p = text;; p++) {
    const u8 c = u8(*p);
    if (c == '\0') {
      total += tallest;
      break;
    }
    if (c == '\n') {
      total += tallest + 1.0f;
      tallest = 0;
    } else if (c >= FONT_FIRST_GLYPH && glyph_of(m, c).height > tallest) {
      tallest = glyph_of(m, c).height;
    }
  }
  return trunc_s32(total);
}

// ---- Drawing ---------------------------------------------------------------------------------

namespace {
// Holds a single saved mode, so begin and end must come in pairs and not nest: a second begin
// would save the no-culling mode set by the first.
u32 cull_mode = rwCULLMODECULLBACK;
}

void pfxfont_begin_render() {
  nativefont_begin_render();
  RwRenderStateGet(rwRENDERSTATECULLMODE, &cull_mode);
  RwRenderStateSet(rwRENDERSTATETEXTUREFILTER, rwRenderStateValue(rwFILTERNEAREST));
  RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwRenderStateValue(0));
  RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwRenderStateValue(0));
  RwRenderStateSet(rwRENDERSTATECULLMODE, rwRenderStateValue(rwCULLMODECULLNONE));
  RwRenderStateSet(rwRENDERSTATEVERTEXALPHAENABLE, rwRenderStateValue(1));
}

// Only the cull mode returns to what begin found; z write and z test are switched on regardless of
// their earlier state.
void pfxfont_end_render() {
  RwRenderStateSet(rwRENDERSTATEZWRITEENABLE, rwRenderStateValue(1));
  RwRenderStateSet(rwRENDERSTATEZTESTENABLE, rwRenderStateValue(1));
  RwRenderStateSet(rwRENDERSTATECULLMODE, rwRenderStateValue(s32(cull_mode)));
  nativefont_end_render();
}

void pfxfont_string_render(const pfxfont_string* string, f32 x, f32 y) {
  s32 wx = 0, wy = 0;
  get_pfxsystem_widescreen_offset(&wx, &wy);
  // The first segment's capacity stays 0 if the text was empty, had no width or got no memory, and
  // then no later segment exists either.
  if (string->first.glyph_capacity == 0) return;
  nativefont_string_render(string, x + f32(wx), y - f32(wy));
}

void pfxfont_get_render_state(s32 state, void* value) {
  RwRenderStateGet(RwRenderState(state), value);
}

void pfxfont_release_delayed_vertex_buffers() {}
