// screen_elements.cpp -- the client's render elements: textured quads drawn as 2D sprites, texts
// drawn through wrapped strings with their word wrap, effects of the screen effect bank and
// foreground models; the components animation drives on them and the one shared batch state.

#include <cstring>

#include "frontend/client/client.h"
#include "scene/fxbank/pfxscript.h"
#include "scene/obj/rv_obj.h"
#include "scene/pfx/rv_particle.h"
#include "scene/pipes/pipes.h"
#include "scene/render/render.h"
#include "scene/twod/twod.h"

// ---- The shared batch state ---------------------------------------------------------------------

s32 current_render_state = SCREEN_RENDER_NONE;

// Ends whichever batch is open with the call that matches its kind. With no batch open it does
// nothing, so callers need not check first. Code that draws outside the three batch kinds, as
// ScreenModel::Render does, calls this before drawing.
void screen_render_close_batch() {
  switch (current_render_state) {
    case SCREEN_RENDER_SPRITES: pfx2d_end_render(); break;
    case SCREEN_RENDER_FONTS: pfxfont_end_render(); break;
    case SCREEN_RENDER_PARTICLES: pfx_end_batch(); break;
    default: break;
  }
  // Without this reset a second call would end the same batch twice, and set_state would take the
  // closed batch for an open one.
  current_render_state = SCREEN_RENDER_NONE;
}

// Elements call this just before they draw. Neighbours of one kind share a batch because an
// unchanged state returns at once: two quads followed by a text begin the sprite batch once, end
// it, then begin the font batch.
void screen_render_set_state(s32 state) {
  if (state == current_render_state) return;
  screen_render_close_batch();
  switch (state) {
    case SCREEN_RENDER_SPRITES: pfx2d_begin_render(); break;
    case SCREEN_RENDER_FONTS: pfxfont_begin_render(); break;
    case SCREEN_RENDER_PARTICLES: pfx_start_batch(); break;
    // By now the old batch is closed and the state is SCREEN_RENDER_NONE, so asking for that state
    // or an unknown one leaves no batch open.
    default: return;
  }
  current_render_state = state;
}

namespace {

// The frame's matrix of the walk's transform stack; null draws untransformed.
const RwMatrix* frame_matrix(const ScreenRenderInfo* info) {
  // Both a null info and a null stack end in a null matrix, which the callers read as the
  // identity.
  auto* stack = static_cast<rvScreenEngineMatrixStack*>(info ? info->stack : nullptr);
  RwFrame* frame = stack ? stack->GetFrame() : nullptr;
  return frame ? RwFrameGetLTM(frame) : nullptr;
}

// A channel of the walk's colour: (channel + 255 x offset) x scale, truncated; only its low 8
// bits are kept, as the hardware's colour registers take them.
u8 walk_channel(u8 channel, const ScreenRenderInfo* info, int i) {
  // Channel 200 with offset 0.5 and scale 1 gives 327.5, cut to 327, and keeps 71: a bright colour
  // wraps round instead of stopping at 255. Unlike frame_matrix, this needs a non-null info.
  return u8(trunc_s32((f32(channel) + 255.0f * info->offset[i]) * info->scale[i]));
}

// An animated colour value: clamped to 0..1, times 255, truncated.
u8 unit_channel(f32 value) {
  // Clamping comes first so that the cast to a byte cannot wrap. 0.5 gives 127, and everything
  // from 1.0 up gives 255.
  const f32 v = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
  return u8(trunc_s32(v * 255.0f));
}

// Red is the highest byte and alpha the lowest: 0xFF800040 becomes 255, 128, 0, 64.
void color_bytes(u32 color, u8* out) {
  out[0] = u8(color >> 24);
  out[1] = u8(color >> 16);
  out[2] = u8(color >> 8);
  out[3] = u8(color);
}

// Filter and addressing belong to the texture and not to the quad, so everything drawn with the
// same texture takes the mode set last. Null is accepted because a quad may lack either of its
// textures.
void set_texture_mode(RwTexture* texture, bool repeat) {
  if (!texture) return;
  RwTextureSetFilterMode(texture, rwFILTERNEAREST);
  RwTextureSetAddressing(texture, repeat ? rwTEXTUREADDRESSWRAP : rwTEXTUREADDRESSCLAMP);
}

// Copies the name after its last back-slash, upper-cased, cut to fit the buffer.
void item_name(const char* name, char* out, size_t size) {
  if (const char* slash = std::strrchr(name, '\\')) name = slash + 1;
  size_t n = 0;
  // The bound keeps one byte for the terminator: a buffer of 64 takes at most 63 characters.
  for (; name[n] && n + 1 < size; ++n) {
    const char c = name[n];
    out[n] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
  }
  out[n] = 0;
}

}  // namespace

// ---- Quads --------------------------------------------------------------------------------------

ScreenPoly::ScreenPoly(const SEPoly_t* record, s32 art_slot) {
  // Slot i takes the record's corner vert_map[i], while the setters below write corner c to slot
  // vert_map[c]. Both agree only as long as vert_map is its own inverse. The vertical position and
  // the v coordinate are flipped on the way in, so a v of 0.25 is stored as 0.75.
  for (int i = 0; i < 4; ++i) {
    const int c = vert_map[i];
    m_vertices[i] = {record->corners[c][0],
                     SCREEN_LINES - record->corners[c][1],
                     record->uv[c][0],
                     1.0f - record->uv[c][1],
                     {}};
    std::memcpy(m_vertices[i].rgba, record->colors[c], 4);
  }
  // The flag has to be set before the set_texture_mode calls below, which read it.
  if (record->flags & SE_POLY_REPEAT) m_flags |= REPEAT;
  const char* name = record->texture;
  char upper[64];
  // A null or empty name falls back to the default texture, so item_name is never handed null.
  item_name(name && *name ? name : SCREEN_DEFAULT_TEXTURE, upper, sizeof upper);
  // Colour and alpha are looked up under the same name in the same art slot. A quad without a
  // colour texture is skipped by Render.
  m_texture = load_named_tga_from_slot(art_slot, upper);
  m_alpha = load_named_alpha_texture_from_slot(art_slot, upper);
  set_texture_mode(m_texture, m_flags & REPEAT);
  set_texture_mode(m_alpha, m_flags & REPEAT);
}

void ScreenPoly::SetVisible(unsigned visible) {
  if (visible)
    m_flags &= ~HIDDEN;
  else
    m_flags |= HIDDEN;
}

// Applies one animated value, whose size in bytes decides whether it is long enough; shorter ones
// leave the vertices alone. Positions have one id per corner. After them each corner has a pair of
// ids, first its uv and then its colour: offset 5 from SCREEN_COMPONENT_CORNER_UV is odd, so it is
// the colour of corner 5 / 2 = 2.
void ScreenPoly::SetComponent(ScreenAnimControl* channel, f32* value, int bytes) {
  const u32 c = channel->component;
  const int floats = bytes / int(sizeof(f32));
  if (c >= SCREEN_COMPONENT_CORNER_POSITION && c < SCREEN_COMPONENT_CORNER_UV && floats >= 2) {
    Vertex& v = m_vertices[vert_map[c - SCREEN_COMPONENT_CORNER_POSITION]];
    v.x = value[0];
    v.y = SCREEN_LINES - value[1];
  } else if (c >= SCREEN_COMPONENT_CORNER_UV && c < SCREEN_COMPONENT_HIDDEN) {
    const bool colour = (c - SCREEN_COMPONENT_CORNER_UV) % 2 == 1;
    Vertex& v = m_vertices[vert_map[(c - SCREEN_COMPONENT_CORNER_UV) / 2]];
    if (colour && floats >= 4) {
      for (int i = 0; i < 4; ++i) v.rgba[i] = unit_channel(value[i]);
    } else if (!colour && floats >= 2) {
      v.u = value[0];
      v.v = 1.0f - value[1];
    }
  } else if (c == SCREEN_COMPONENT_HIDDEN && floats >= 1) {
    // Despite the name of the component, a value other than zero shows the quad and zero hides it.
    SetVisible(value[0] != 0.0f);
  }
  // The change bits are set even when the component was unknown or its value too short.
  m_changed |= SCREEN_CHANGED_COLOR | SCREEN_CHANGED_TRANSFORM;
}

// Takes red in the highest byte and alpha in the lowest. Corners outside 0 to 3 are ignored.
void ScreenPoly::SetCornerColor(int corner, u32 color) {
  if (corner < 0 || corner > 3) return;
  color_bytes(color, m_vertices[vert_map[corner]].rgba);
  m_changed |= SCREEN_CHANGED_COLOR;
}

// Replaces the colour texture only; the alpha texture stays. A picture that exists already is
// changed at once, otherwise Render builds it with the new texture. Null makes Render skip the
// quad.
void ScreenPoly::SetTexture(RwTexture* texture) {
  m_texture = texture;
  set_texture_mode(texture, m_flags & REPEAT);
  if (auto* picture = reinterpret_cast<rvpdata_screen_obj*>(item_check(&m_sprite)))
    picture->sprite->texture = texture;
}

// Lets go of the picture only; the two textures are not released here.
void ScreenPoly::Close() { item_destroy(&m_sprite); }

// Makes the sprite on the first visible draw, then rewrites its four vertices on each draw from
// m_vertices, the offset, the frame and the walk's colour. Results go to the sprite alone, so a
// fade or movement of the walk never builds up in the element's own values.
void ScreenPoly::Render(ScreenRenderInfo* info) {
  if ((m_flags & HIDDEN) || !m_texture) return;
  auto* picture = reinterpret_cast<rvpdata_screen_obj*>(item_check(&m_sprite));
  if (!picture) {
    // Only the engine draws the quad: its picture leaves the 2D list.
    picture = load_2d_pfxobj_with_texture(SCREEN_POLY_SPRITE_PID, m_texture, 0, 0);
    // Nothing has been stored in m_sprite yet, so the next draw tries again.
    if (!picture) return;
    pull_screen_obj(picture);
    item_set(&m_sprite, &picture->hdr);
    picture->sprite->alpha_map = m_alpha;
    set_texture_mode(m_texture, m_flags & REPEAT);  // the picture made it clamped
  }
  pfx2d_obj* sprite = picture->sprite;
  screen_render_set_state(SCREEN_RENDER_SPRITES);
  const RwMatrix* m = frame_matrix(info);
  // The vertices written below are final screen positions; any position or scale of the sprite's
  // own would move them a second time.
  sprite->position_x = sprite->position_y = 0;
  sprite->scale_x = sprite->scale_y = 1.0f;
  for (int i = 0; i < 4; ++i) {
    const Vertex& v = m_vertices[i];
    // Stored y counts down the screen, but the offset and the frame work with y pointing up, so y
    // is flipped back for the transform and flipped again on output. A height of 100 with an
    // offset of 20 becomes 120 and is written as SCREEN_LINES - 120.
    RwV3d p = {v.x + m_offset[0], (SCREEN_LINES - v.y) + m_offset[1], 0.0f};
    if (m) RwV3dTransformPoints(&p, &p, 1, m);
    pfx2d_vertex& out = sprite->vertices[i];
    out.x = p.x;
    out.y = SCREEN_LINES - p.y;
    out.u = v.u;
    out.v = v.v;
    out.r = walk_channel(v.rgba[0], info, 0);
    out.g = walk_channel(v.rgba[1], info, 1);
    out.b = walk_channel(v.rgba[2], info, 2);
    out.a = walk_channel(v.rgba[3], info, 3);
  }
  sprite->geometry_flag = 1;
  pfx2d_render(sprite);
}

// ---- Texts --------------------------------------------------------------------------------------

int screen_text_line_starts(const screen_font& font, const char* text, s32 wrap_width, int* out) {
  // Returns the number of lines and, if out is given, writes the index at which each begins. Out
  // must have room for that many entries, so callers count with a null out first and call again
  // with the same arguments to fill it. A wrap width of zero or less leaves only the newlines as
  // breaks.
  static constexpr char kColorTag[] = "<COLOR=0x";
  static constexpr int kColorTagLength = 18;  // "<COLOR=0xRRGGBBAA>"
  const auto* metrics =
      font.font ? reinterpret_cast<const f32*>(font.font->metrics.get()) : nullptr;
  if (!metrics || !text) {
    if (out) out[0] = 0;
    return 1;
  }
  // Floats of the block: 10 the letter spacing, 12 the space width, from 21 on nine per
  // character from 32, the first its advance. A character the block is too short for is 0 wide.
  const u32 floats = font.metrics_bytes / sizeof(f32);
  auto at = [&](u32 i) { return i < floats ? metrics[i] : 0.0f; };
  const f32 spacing = at(10), space = at(12);
  int count = 1;
  if (out) out[0] = 0;
  f32 width = 0.0f, width_at_break = 0.0f;
  int break_at = -1;
  for (int i = 0; text[i];) {
    const u8 c = u8(text[i]);
    if (c == '\n') {
      if (out) out[count] = i + 1;
      ++count;
      width = 0.0f;
      break_at = -1;
      ++i;
      continue;
    }
    // A tag takes no width. Only its first nine characters are compared; the eight digits and the
    // closing bracket are skipped unread.
    if (std::strncmp(text + i, kColorTag, sizeof kColorTag - 1) == 0) {
      for (int k = 0; k < kColorTagLength && text[i]; ++k) ++i;  // never past the terminator
      continue;
    }
    // The space is added before the width is noted, so that a wrap here takes it off together with
    // the finished line.
    if (c == ' ') {
      width += space;
      break_at = i;
      width_at_break = width;
    } else if (c > ' ' && c != 0x7F) {
      // 'A' is 65, so its advance is float 21 + 9 x 33 = 318. Control characters and 0x7F add
      // nothing.
      width += at(21 + 9 * (c - 32)) + spacing;
    }
    // With a wrap width of 100, a word of 40, a space of 10 and a word of 60 reach 110. The second
    // word moves down and the new line starts with 110 - 50 = 60. A word with no space before it
    // on its line is never split and runs past the width.
    if (wrap_width > 0 && width > f32(wrap_width) && break_at >= 0) {
      if (out) out[count] = break_at + 1;
      ++count;
      width -= width_at_break;
      break_at = -1;
    }
    ++i;
  }
  return count;
}

// No string is made yet; that waits for the insert event. The record is kept by pointer and read
// again then, so it must live at least that long.
ScreenText::ScreenText(SEText_t* record, screen_font font, const char* text)
    : m_record(record), m_font(font), m_text(text) {
  std::memcpy(m_color, record->color, 4);
  m_animX = trunc_s32(record->x);
  m_animY = trunc_s32(SCREEN_LINES - record->y);
}

// Gives null until the insert event has made the string, which is why the methods test the result
// before using it.
rvpdata_string_obj* ScreenText::GetString() const {
  return reinterpret_cast<rvpdata_string_obj*>(item_check(&m_string));
}

void ScreenText::ProcessEngineEvent(ScreenMgr*, int event) {
  if (event != SCREEN_EVENT_INSERTED && event != SCREEN_EVENT_FIRST_INSERT) return;
  // Either event may come first; whichever finds a string already there leaves it alone.
  if (GetString() || !m_font.font) return;
  rvpdata_string_obj* string =
      create_wrapped_string(SCREEN_TEXT_STRING_PID, m_font.font, m_text, trunc_s32(m_record->x),
                            trunc_s32(SCREEN_LINES - m_record->y), trunc_s32(m_record->width),
                            trunc_s32(m_record->height), m_record->align[0], m_record->align[1]);
  if (!string) return;
  item_set(&m_string, &string->hdr);
  // Uses m_color and not the record's colour, so a SetColor made before insertion still counts.
  pfxfont_set_string_color(&string->string, m_color);
}

void ScreenText::Close() { item_destroy(&m_string); }

void ScreenText::SetColor(u32 color) {
  color_bytes(color, m_color);
  if (rvpdata_string_obj* string = GetString()) pfxfont_set_string_color(&string->string, m_color);
}

void ScreenText::SetText(const char* text) {
  m_text = text;
  if (rvpdata_string_obj* string = GetString()) {
    update_string_obj_pfx(string, m_font.font, text);
    pfxfont_set_string_color(&string->string, m_color);
  }
}

// A position is only remembered and takes effect in Render. A colour is remembered and also passed
// to the string. Alignment goes straight to the string and is not kept, so it has no effect while
// there is none.
void ScreenText::SetComponent(ScreenAnimControl* channel, f32* value, int bytes) {
  const int floats = bytes / int(sizeof(f32));
  if (floats < 1) return;
  rvpdata_string_obj* string = GetString();
  switch (channel->component) {
    case SCREEN_COMPONENT_TEXT_POSITION:
      if (floats < 2) return;
      m_animX = trunc_s32(value[0]);
      m_animY = trunc_s32(SCREEN_LINES - value[1]);
      return;
    case SCREEN_COMPONENT_TEXT_COLOR:
      if (floats < 4) return;
      for (int i = 0; i < 4; ++i) m_color[i] = unit_channel(value[i]);
      if (string) pfxfont_set_string_color(&string->string, m_color);
      return;
    case SCREEN_COMPONENT_TEXT_HALIGN:
      if (string) string_obj_set_halign(string, trunc_s32(value[0]));
      return;
    case SCREEN_COMPONENT_TEXT_VALIGN:
      if (string) string_obj_set_valign(string, m_font.font, trunc_s32(value[0]));
      return;
    // As with the quads, zero hides and any other value shows.
    case SCREEN_COMPONENT_HIDDEN: m_hidden = value[0] == 0.0f; return;
    default: return;
  }
}

// Draws the string with the walk's colour and frame, both put on it just for this call. The
// frame's rows fill the 4x4 transform, with the translation in entries 12 to 14.
void ScreenText::Render(ScreenRenderInfo* info) {
  rvpdata_string_obj* string = GetString();
  if (!string || m_hidden) return;
  screen_render_set_state(SCREEN_RENDER_FONTS);
  u8 drawn[4];
  for (int i = 0; i < 4; ++i) drawn[i] = walk_channel(m_color[i], info, i);
  pfxfont_set_string_color(&string->string, drawn);
  // The string's transform is its frame, moved by the animated position.
  f32 t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (const RwMatrix* m = frame_matrix(info)) {
    const RwV3d* rows[4] = {&m->right, &m->up, &m->at, &m->pos};
    for (int r = 0; r < 4; ++r) {
      t[4 * r] = rows[r]->x;
      t[4 * r + 1] = rows[r]->y;
      t[4 * r + 2] = rows[r]->z;
    }
  }
  // The string keeps its own place, so only the difference is added. With the string at 100, 200
  // and the animation at 130, 180 this adds 30 and 20; y is subtracted the other way round because
  // the transform's y points up.
  t[12] += f32(m_animX - string->x);
  t[13] += f32(string->y - m_animY);
  pfxfont_set_transform(&string->string, t);
  pfxfont_string_render(&string->string, f32(string->draw_x), f32(string->draw_y));
  // Puts the element's own colour back, so the walk's tint does not stay on the string after the
  // draw.
  pfxfont_set_string_color(&string->string, m_color);
}

// Measures the given text with this element's font and wrap width, once to count and once to fill.
// The array is not kept here, so the caller owns it. Null comes back with a count of 1 when there
// is no font or string, but with the full count when the allocation fails, so test the pointer and
// not the count.
int* ScreenText::GetStartArray(const char* text, int& count) const {
  rvpdata_string_obj* string = GetString();
  if (!m_font.font || !string) {
    count = 1;
    return nullptr;
  }
  count = screen_text_line_starts(m_font, text, string->wrap_width, nullptr);
  auto* starts = static_cast<int*>(
      ScreenUtil::Malloc(sizeof(int) * u32(count), SCREEN_MEM_INIT, "Screen - Text Obj"));
  if (starts) screen_text_line_starts(m_font, text, string->wrap_width, starts);
  return starts;
}

// Changes only the letters a to z or A to Z, each in its place, so the length stays the same. The
// string is then updated from its own buffer and given its colour again.
void ScreenText::ChangeCase(int upper) {
  rvpdata_string_obj* string = GetString();
  if (!string || !string->text) return;
  // The text is the set library's own copy, changed where it lies.
  for (char* c = const_cast<char*>(string->text.get()); *c; ++c) {
    if (upper && *c >= 'a' && *c <= 'z') *c = char(*c - 'a' + 'A');
    if (!upper && *c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
  }
  update_string_obj_pfx(string, m_font.font, string->text);
  pfxfont_set_string_color(&string->string, m_color);
}

// Counts bytes of the string's text, so colour tags are included and wrapping makes no difference.
int ScreenText::GetStringLen() const {
  rvpdata_string_obj* string = GetString();
  return string && string->text ? int(std::strlen(string->text)) : 0;
}

// ---- Effects ------------------------------------------------------------------------------------

ScreenParticle::ScreenParticle(const SEParticle_t* record) : m_effectId(s32(record->effect)) {
  // Starts the effect and keeps its handle instead of a pointer; GetEffect looks the effect up
  // again on each use.
  m_handle = fx_by_id(m_effectId, SCREEN_FX_OWNER);
  fx_set_param_v3(m_handle, SCREEN_FX_POSITION, record->position[0], record->position[1],
                  record->position[2]);
}

// Null covers both a handle of zero and an effect that can no longer be found.
pfx* ScreenParticle::GetEffect() const { return m_handle ? find_pfx_by_handle(m_handle) : nullptr; }

// The flag is kept in the element as well, because Render tests it before drawing.
void ScreenParticle::SetVisible(unsigned visible) {
  m_hidden = !visible;
  if (pfx* effect = GetEffect()) hide_pfx(effect, m_hidden);
}

void ScreenParticle::Render(ScreenRenderInfo* info) {
  // Only the frame's translation is used, in place of the record's position; rotation and scale
  // are dropped. This comes before the hidden test, so a hidden effect still follows its frame.
  if (const RwMatrix* m = frame_matrix(info))
    fx_set_param_v3(m_handle, SCREEN_FX_POSITION, m->pos.x, m->pos.y, m->pos.z);
  pfx* effect = GetEffect();
  if (!effect || m_hidden) return;
  screen_render_set_state(SCREEN_RENDER_PARTICLES);
  curr_pipeline_used = 0;
  render_pfx(effect);
}

// ---- Models -------------------------------------------------------------------------------------

ScreenModel::ScreenModel(rvobj* object) { item_set(&m_object, &object->hdr); }

rvobj* ScreenModel::GetObject() const { return reinterpret_cast<rvobj*>(item_check(&m_object)); }

// Destroys the model itself, not just the element's hold on it.
void ScreenModel::Dispose() { item_destroy(&m_object); }

// The object is shown only for the length of this draw and is left hidden afterwards. The walk's
// info is unused, so its matrix and colour do not affect models.
void ScreenModel::Render(ScreenRenderInfo*) {
  rvobj* object = GetObject();
  if (!object) return;
  // Models are drawn outside the shared batches. Closing also resets the state, so the next
  // element opens a new batch of its own.
  screen_render_close_batch();
  unhide_obj(object);
  render_rvobj(object);
  // Flushes the translucent parts now, while the object is still shown.
  render_transl_atomics();
  hide_obj(object);
}
