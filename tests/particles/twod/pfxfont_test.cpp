// pfxfont_test.cpp -- layout, segments, measuring and drawing of font strings, and the checks
// of metrics blocks.

#include <cmath>
#include <cstring>

#include "tests/particles/twod/twod_fixture.h"

namespace {
// Blocks of the permanent heap, counted so that a test sees every one given back.
s32 live_blocks = 0;
s32 allocs_left = 1 << 30;  // allocations before the next one fails
void* test_alloc(u32 size) {
  if (allocs_left-- <= 0) return nullptr;
  void* p = _hvMemMalloc(permanent_heap, size, HV_MEM_ALIGN_16, nullptr, nullptr, 0);
  if (p) live_blocks++;
  return p;
}
void test_free(void* block) {
  live_blocks--;
  _hvMemFree(block);
}

// Every glyph 8 x 10, advance 10; spaces 5 wide; lines 20 apart.
font_metrics make_metrics() {
  font_metrics m = {};
  m.tag = FONT_METRICS_TAG;
  m.version = FONT_METRICS_VERSION;
  m.nominal_height = 15;
  m.line_height = 20;
  m.space_width = 5;
  for (font_glyph& g : m.glyphs) g = {8, 10, 0, 10, 0, 1, 0, 1, 10};
  return m;
}

RwTexture dummy_texture;  // layout only stores the font's texture

class FontLayout : public testing::Test {
 protected:
  void SetUp() override {
    hvMemUserConfigInitMemSystem();
    gxtest::fresh_state();
    live_blocks = 0;
    allocs_left = 1 << 30;
    pfxfont_system_init(test_alloc, test_free);
    metrics = make_metrics();
    font.texture = &dummy_texture;
    font.metrics = &metrics;
    pfxfont_string_init(&str);
  }
  void TearDown() override {
    pfxfont_string_cleanup(&str);
    EXPECT_EQ(live_blocks, 0);
    pfxfont_system_shutdown();
  }
  void set(const char* text, s32 align = 0, f32 wrap = 0) {
    pfxfont_string_set(&str, &font, text, align, wrap);
  }
  std::vector<const pfxfont_segment*> segments() const {
    std::vector<const pfxfont_segment*> out;
    for (const pfxfont_segment* s = &str.first; s; s = s->next) out.push_back(s);
    return out;
  }
  // Records that hold 32-bit addresses live in static storage, below 4 GB.
  static inline font_metrics metrics;
  static inline pfxfont_font font;
  static inline pfxfont_string str;
};
}  // namespace

TEST_F(FontLayout, HeightCountsLinesAndWidthTakesTheWidest) {
  set("AB");
  EXPECT_EQ(str.height, 20);
  EXPECT_EQ(str.width, 20);
  set("A\nABC");
  EXPECT_EQ(str.height, 40);
  EXPECT_EQ(str.width, 30);
  set("");
  EXPECT_EQ(str.height, 0);
  EXPECT_EQ(str.width, 0);
  EXPECT_EQ(str.first.glyph_capacity, 0);  // nothing to draw
}

TEST_F(FontLayout, WrapsAtTheLastSpaceAndKeepsAnUnbreakableWord) {
  set("AAAA BBBB CCCC", 0, 100);  // 40 + 5 + 40 fits; the third word passes 100
  EXPECT_EQ(str.height, 40);
  EXPECT_EQ(str.width, 85);        // line one: AAAA, a space (5) and BBBB
  set("AAAAAAAAAAAAAAA", 0, 100);  // 150 wide, no space: one line
  EXPECT_EQ(str.height, 20);
  EXPECT_EQ(str.width, 150);
}

TEST_F(FontLayout, LeadingSpacesTakeRoomOnlyWhenCentred) {
  set("  AB");
  EXPECT_EQ(str.width, 20);  // pen x stays 0 through the spaces
  set("  AB", 1, 100);
  // Line width 2 x 5 + 20 = 30: the pen starts at 35 and the spaces advance it.
  EXPECT_EQ(str.width, 35 + 10 + 20);
}

TEST_F(FontLayout, ColourTagSplitsSegmentsAndRecoloursOnlyItsOwn) {
  set("A<COLOR=0xFF0000FF>B");
  const auto segs = segments();
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[0]->glyph_capacity, 1);
  EXPECT_EQ(segs[1]->glyph_capacity, 1);
  EXPECT_EQ(segs[0]->colour_set, 0);
  EXPECT_EQ(segs[1]->colour_set, 1);
  EXPECT_EQ(std::memcmp(segs[1]->colour, "\xFF\x00\x00\xFF", 4), 0);
  EXPECT_EQ(str.width, 20);  // the tag is never drawn
  const u8 green[4] = {0, 255, 0, 128};
  pfxfont_set_string_color(&str, green);
  EXPECT_EQ(std::memcmp(segs[0]->colour, green, 4), 0);
  EXPECT_EQ(std::memcmp(segs[1]->colour, "\xFF\x00\x00\xFF", 4), 0);
}

TEST_F(FontLayout, CutOffTagIsOrdinaryText) {
  set("A<COLOR=0xFF");
  EXPECT_EQ(segments().size(), 1u);
  EXPECT_EQ(str.width, 120);
}

TEST_F(FontLayout, SegmentsHoldAtMost120Characters) {
  set(std::string(121, 'A').c_str());
  const auto segs = segments();
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[0]->glyph_capacity, 120);
  EXPECT_EQ(segs[1]->glyph_capacity, 1);
  for (const pfxfont_segment* s : segs) {
    EXPECT_EQ(s->locked, 0);
    EXPECT_GT(s->dl_size, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s->dl_start.get()) % 32, 0u);
    EXPECT_LE(s->dl_start.get() + s->dl_capacity, s->buffer.get() + s->buffer_size);
  }
}

TEST_F(FontLayout, NullFontTextureKeepsThePreviousLayout) {
  set("ABC");
  pfxfont_font none = {nullptr, &metrics};
  pfxfont_string_set(&str, &none, "A", 0, 0);
  EXPECT_EQ(str.width, 30);
}

TEST_F(FontLayout, FailedAllocationEndsTheLayoutWithTheSegmentsMadeSoFar) {
  allocs_left = 2;  // the first buffer and the second record; the second buffer fails
  set((std::string(120, 'A') + "B").c_str());
  const auto segs = segments();
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_GT(segs[0]->dl_size, 0u);
  EXPECT_EQ(segs[1]->dl_start.get(), nullptr);
  EXPECT_EQ(str.width, 0);  // written only at the end of a layout
  EXPECT_EQ(str.height, 0);
}

TEST_F(FontLayout, MeasuringUsesTheSpaceGlyphAndLineHeights) {
  metrics.glyphs[' ' - FONT_FIRST_GLYPH].advance = 7;
  EXPECT_EQ(pfxfont_get_width(&metrics, "A B\nA"), 27);
  set("A B");
  EXPECT_EQ(str.width, 25);  // the layout uses the metrics' space width (5)
  metrics.glyphs[u8('\xE9') - FONT_FIRST_GLYPH].height = 14;  // é, looked up like any glyph
  EXPECT_EQ(pfxfont_get_height(&metrics, "A\n\xE9"), 10 + 1 + 14);
  EXPECT_EQ(pfxfont_get_height(&metrics, ""), 0);
  EXPECT_EQ(pfxfont_get_width(nullptr, "A"), 0);
}

// The block as the disc holds it: every word big-endian, the 36 header bytes as given.
std::vector<u8> disc_block(const font_metrics& native, const u8 (&header)[36]) {
  std::vector<u8> block(sizeof native);
  std::memcpy(block.data(), &native, sizeof native);
  for (size_t i = 0; i < block.size(); i += 4)
    std::swap(block[i], block[i + 3]), std::swap(block[i + 1], block[i + 2]);
  std::memcpy(block.data(), header, sizeof header);
  return block;
}

// Metrics whose header holds anything load: the font sheet tool's tag and version, nothing, or
// bytes of another tool. Only the tool's tag with another version is refused.
TEST(FontMetrics, AnyHeaderIsAcceptedAndOnlyTheToolsTagChecksItsVersion) {
  const u8 tool[36] = {'F', 'N', 'T', 'M', 0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 1, 0};
  const u8 tool_v2[36] = {'F', 'N', 'T', 'M', 0, 0, 0, 2};
  const u8 zeros[36] = {};
  u8 other[36];
  for (u8 i = 0; i < 36; i++) other[i] = u8(0xA5 ^ (i * 37));
  const struct {
    const char* what;
    const u8 (&header)[36];
    bool accepted;
  } cases[] = {{"tool's tag", tool, true},
               {"zeros", zeros, true},
               {"other bytes", other, true},
               {"tool's tag, version 2", tool_v2, false}};
  for (const auto& c : cases) {
    static std::vector<u8> block;  // lies in the program's memory, as metrics must
    block = disc_block(make_metrics(), c.header);
    const char* error = nullptr;
    font_metrics* m = pfxfont_metrics_prepare(block.data(), u32(block.size()), "f", &error);
    if (!c.accepted) {
      EXPECT_EQ(m, nullptr) << c.what;
      EXPECT_NE(error ? std::strstr(error, "f: font metrics") : nullptr, nullptr) << c.what;
      continue;
    }
    ASSERT_NE(m, nullptr) << c.what << ": " << error;
    EXPECT_EQ(m->nominal_height, 15.0f) << c.what;
    EXPECT_EQ(m->line_height, 20.0f) << c.what;
    EXPECT_EQ(m->space_width, 5.0f) << c.what;
    EXPECT_EQ(m->glyphs[200].advance, 10.0f) << c.what;
    EXPECT_EQ(pfxfont_metrics_prepare(block.data(), u32(block.size()), "f", &error), m) << c.what;
    EXPECT_EQ(m->line_height, 20.0f) << c.what << ": swapped twice";
  }
}

TEST(FontMetrics, ShortBlocksAndBadValuesAreRefused) {
  static std::vector<u8> block;
  block = disc_block(make_metrics(), {});
  const char* error = nullptr;
  EXPECT_EQ(pfxfont_metrics_prepare(block.data(), u32(block.size()) - 1, "f", &error), nullptr);
  font_metrics* m = pfxfont_metrics_prepare(block.data(), u32(block.size()), "f", &error);
  ASSERT_NE(m, nullptr) << error;
  m->glyphs[5].advance = std::nanf("");
  EXPECT_EQ(pfxfont_metrics_prepare(block.data(), u32(block.size()), "f", &error), nullptr);
  EXPECT_NE(std::strstr(error, "f: font metrics"), nullptr);
  m->glyphs[5].advance = 1e9f;
  EXPECT_EQ(pfxfont_metrics_prepare(block.data(), u32(block.size()), "f", &error), nullptr);
  m->glyphs[5].advance = 10.0f;
  m->line_height = -2000.0f;
  EXPECT_EQ(pfxfont_metrics_prepare(block.data(), u32(block.size()), "f", &error), nullptr);
}

using FontDrawing = TwodTest;

TEST_F(FontDrawing, SegmentsDrawInTheirColoursAndAFailedOneIsSkipped) {
  pfxfont_system_init(
      [](u32 size) {
        return _hvMemMalloc(permanent_heap, size, HV_MEM_ALIGN_16, nullptr, nullptr, 0);
      },
      _hvMemFree);
  static font_metrics m;
  m = make_metrics();
  static pfxfont_font f;
  f = {solid(4, 4, 255, 255, 255), &m};
  static pfxfont_string s;
  pfxfont_string_init(&s);
  pfxfont_string_set(&s, &f, "A<COLOR=0x0000FFFF>A", 0, 0);
  pfxfont_begin_render();
  pfxfont_string_render(&s, 4, f32(screen_height) - 20);  // baseline 20 pixels from the top
  pfxfont_end_render();
  std::vector<u8> px(gxtest::kSize * gxtest::kSize * 4);
  gx_host_read_efb(0, 0, gxtest::kSize, gxtest::kSize, px.data());
  const u8* white = gxtest::at(px, 8, 15);
  const u8* blue = gxtest::at(px, 18, 15);
  EXPECT_GT(white[0], 230);
  EXPECT_GT(white[1], 230);
  EXPECT_LT(blue[0], 30);
  EXPECT_GT(blue[2], 230);
  EXPECT_LT(gxtest::at(px, 8, 25)[0], 30);  // below the baseline: nothing

  // A segment whose display list could not be had is passed over.
  s.first.next->dl_start = nullptr;
  gxtest::fresh_state();
  GXSetViewport(0, 0, f32(screen_width), f32(screen_height), 0, 1);
  GXSetScissor(0, 0, u32(screen_width), u32(screen_height));
  pfxfont_begin_render();
  pfxfont_string_render(&s, 4, f32(screen_height) - 20);
  pfxfont_end_render();
  gx_host_read_efb(0, 0, gxtest::kSize, gxtest::kSize, px.data());
  EXPECT_GT(gxtest::at(px, 8, 15)[0], 230);
  EXPECT_LT(gxtest::at(px, 18, 15)[2], 30);
  pfxfont_string_cleanup(&s);
  pfxfont_system_shutdown();
}
