// gx_test.cpp -- drawing tests of the graphics layer: small pictures drawn headless, read back
// and compared with reference pictures; and the layer's synchronisation and error handling.

#include "tests/platform/sdl/gx_test_util.h"

#include "platform/os.h"

#include <functional>

using namespace gxtest;

namespace {

// ---- Geometry helpers ----

const f32 kTri[3][2] = {{8, 8}, {56, 8}, {32, 56}};  // clockwise on screen
// Positions are whole numbers up to 56, so they fit s8 as well as the scaled s16 formats without
// rounding. The colours use only 0 and 255, which formats of four, five, six and eight bits a
// channel represent exactly. That is what lets different vertex formats share one reference
// picture.
const u8 kTriColour[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};

// Sets up format 0 and the descriptor for vertices that carry position and colour in the stream.
// Call it before GXBegin, then send the position first and the colour second for each vertex. The
// fraction applies to the position alone, and the colour arguments come as type then count, the
// reverse of the position pair.
void direct_pos_colour(GXCompCnt pcnt, GXCompType ptype, u8 frac, GXCompType ctype,
                       GXCompCnt ccnt) {
  // Attributes enabled by an earlier draw would otherwise still be expected in the stream, and the
  // vertices sent afterwards would be read out of step.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, pcnt, ptype, frac);
  GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_CLR0, ccnt, ctype, 0);
}

// A textured quad over the whole 64x64 corner with texture coordinates 0..1 (u8, no fraction).
void textured_quad(bool with_colour = false, const u8 (*colours)[4] = nullptr) {
  // With with_colour set, colours must point to four RGBA entries in the order of the corners
  // below: top left, top right, bottom right, bottom left. Without it the pointer is never read,
  // so null is fine.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  if (with_colour) GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  // The colour format is set even when no colour is sent. It has no effect then, because the
  // descriptor decides which attributes are in the stream.
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_U8, 0);
  const f32 xy[4][2] = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
  const u8 st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  GXBegin(GX_QUADS, GX_VTXFMT1, 4);
  for (int i = 0; i < 4; i++) {
    // The order within a vertex is fixed by the graphics interface, whatever the order of the
    // descriptor calls: position, then colour, then texture coordinate. A 16x16 picture drawn this
    // way covers 4x4 pixels with each texel.
    GXPosition3f32(xy[i][0], xy[i][1], -0.5f);
    if (with_colour) GXColor4u8(colours[i][0], colours[i][1], colours[i][2], colours[i][3]);
    GXTexCoord2u8(st[i][0], st[i][1]);
  }
  GXEnd();
}

// Passes the vertex's texture coordinate through the identity matrix to coordinate 0. Stages that
// sample with GX_TEXCOORD0 need this, and the vertices must carry a TEX0 attribute.
void one_texgen() {
  GXSetNumTexGens(1);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
}

// The result is source * alpha + destination * (1 - alpha). The logic operation is a required
// argument that this mode does not use.
void blend_alpha() { GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR); }

// The test picture: four coloured quadrants shaded left to right, the bottom quarter
// half-transparent.
std::vector<u8> picture(u32 shades = 8) {
  // The size is fixed at 16x16, and callers pass the same numbers to make_texture. shades must be
  // at least 2, since the brightness below divides by shades - 1.
  const u32 w = 16, h = 16;
  static const u8 base[4][3] = {{255, 40, 40}, {40, 255, 40}, {40, 40, 255}, {255, 255, 40}};
  std::vector<u8> px(w * h * 4);
  for (u32 y = 0; y < h; y++)
    for (u32 x = 0; x < w; x++) {
      // The index is 0 and 1 for the upper quadrants and 2 and 3 for the lower ones. For example x
      // = 10, y = 3 gives 0 * 2 + 1 = 1, the green one.
      const u8* b = base[(y >= h / 2) * 2 + (x >= w / 2)];
      // The inner division is on whole numbers and yields a step from 0 to shades - 1. With two
      // shades, columns 0 to 3 of a quadrant give step 0 and brightness 0.45, and columns 4 to 7
      // give step 1 and brightness 1.0. With eight shades each column has its own step.
      f32 s = 0.45f + 0.55f * f32((x % (w / 2)) * shades / (w / 2)) / f32(shades - 1);
      u8* p = &px[(y * w + x) * 4];
      for (int c = 0; c < 3; c++) p[c] = u8(b[c] * s);
      // Rows 0 to 11 are opaque and rows 12 to 15 have alpha 96, so the lower quadrants contain
      // both alphas. With two shades that makes 4 colours above and 8 below, 12 in total.
      p[3] = y < h * 3 / 4 ? 255 : 96;
    }
  return px;
}

// Owns the encoded bytes that the texture and table objects point into, so it must live until the
// drawing that uses it is done. Moving it keeps the vectors' buffers and thus the pointers valid;
// a copy's objects would still point into the original's buffers.
struct Texture {
  std::vector<u8> image, tlut;
  GXTexObj obj;
  GXTlutObj lut;
};

// Encodes RGBA pixels, four bytes each, into the given format and prepares a texture object for
// them. Loading that object into a texture map is left to the caller. An encoding error is
// recorded with EXPECT, because ASSERT cannot be used in a function that returns a value.
Texture make_texture(const std::vector<u8>& px, u32 w, u32 h, u32 fmt,
                     u32 tlut_fmt = GX_TL_RGB5A3) {
  Texture t;
  std::string err;
  bool ci = fmt == GX_TF_C4 || fmt == GX_TF_C8 || fmt == GX_TF_C14X2;
  if (ci) {
    u32 n = 0;
    EXPECT_TRUE(tex_encode_ci(px.data(), w, h, fmt, tlut_fmt, t.image, t.tlut, &n, &err)) << err;
    GXInitTlutObj(&t.lut, t.tlut.data(), GXTlutFmt(tlut_fmt), u16(n));
    // The table goes into slot 0 at once, while the image is loaded later by the caller. Making a
    // second indexed texture replaces the first one's table, so draw with one before making the
    // next.
    GXLoadTlut(&t.lut, GX_TLUT0);
    GXInitTexObjCI(&t.obj, t.image.data(), u16(w), u16(h), GXCITexFmt(fmt), GX_CLAMP, GX_CLAMP,
                   FALSE, GX_TLUT0);
  } else {
    EXPECT_TRUE(tex_encode(px.data(), w, h, fmt, 1, t.image, &err)) << err;
    GXInitTexObj(&t.obj, t.image.data(), u16(w), u16(h), GXTexFmt(fmt), GX_CLAMP, GX_CLAMP, FALSE);
  }
  // Nearest filtering with the level held at 0 shows unmixed texels, so the reference pictures
  // test the decoding and not the filter.
  GXInitTexObjLOD(&t.obj, GX_NEAR, GX_NEAR, 0, 0, 0, FALSE, FALSE, GX_ANISO_1);
  return t;
}

}  // namespace

// ---- Vertex formats and display lists ----

TEST(GxDraw, TriangleFromEveryVertexFormatMatchesTheReference) {
  struct Case {
    const char* name;
    std::function<void()> draw;
  };
  // The indexed cases below capture these arrays by reference and hand their addresses to
  // GXSetArray, so they must outlive the loop that runs the cases. One element takes 12, 4, 6 and
  // 2 bytes in turn, the strides given there.
  Be f32_array, rgba_array, s16_array, c565_array;
  for (auto& v : kTri) f32_array.f32_(v[0]).f32_(v[1]).f32_(-0.5f);
  for (auto& c : kTriColour) rgba_array.u8_(c[0]).u8_(c[1]).u8_(c[2]).u8_(c[3]);
  // Three fractional bits mean values in eighths: 56 is stored as 448, and -4 stands for a depth
  // of -0.5.
  for (auto& v : kTri) s16_array.s16_(s16(v[0] * 8)).s16_(s16(v[1] * 8)).s16_(-4);
  // Full red, green and blue in RGB565: the top five bits, the middle six and the lowest five.
  c565_array.u16_(0xF800).u16_(0x07E0).u16_(0x001F);
  const Case cases[] = {
      {"f32 xyz, rgba8",
       [&] {
         direct_pos_colour(GX_POS_XYZ, GX_F32, 0, GX_RGBA8, GX_CLR_RGBA);
         GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
         for (int i = 0; i < 3; i++) {
           GXPosition3f32(kTri[i][0], kTri[i][1], -0.5f);
           GXColor4u8(kTriColour[i][0], kTriColour[i][1], kTriColour[i][2], 255);
         }
         GXEnd();
       }},
      {"s16 xy frac 2, rgb565",
       [&] {
         direct_pos_colour(GX_POS_XY, GX_S16, 2, GX_RGB565, GX_CLR_RGB);
         const u16 c[3] = {0xF800, 0x07E0, 0x001F};
         GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
         for (int i = 0; i < 3; i++) {
           // Two fractional bits mean quarters, so 56 is sent as 224. This format has no z, so the
           // depth is 0 and not the -0.5 of the first case; the picture must not depend on it.
           GXPosition2s16(s16(kTri[i][0] * 4), s16(kTri[i][1] * 4));
           GXColor1u16(c[i]);
         }
         GXEnd();
       }},
      {"s8 xyz, rgb8",
       [&] {
         direct_pos_colour(GX_POS_XYZ, GX_S8, 0, GX_RGB8, GX_CLR_RGB);
         GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
         for (int i = 0; i < 3; i++) {
           GXPosition3s8(s8(kTri[i][0]), s8(kTri[i][1]), 0);
           GXColor3u8(kTriColour[i][0], kTriColour[i][1], kTriColour[i][2]);
         }
         GXEnd();
       }},
      {"u16 xyz, rgba4",
       [&] {
         direct_pos_colour(GX_POS_XYZ, GX_U16, 0, GX_RGBA4, GX_CLR_RGBA);
         // Four bits a channel in the order red, green, blue, alpha: 0xF00F is full red with full
         // alpha.
         const u16 c[3] = {0xF00F, 0x0F0F, 0x00FF};
         GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
         for (int i = 0; i < 3; i++) {
           GXPosition3u16(u16(kTri[i][0]), u16(kTri[i][1]), 0);
           GXColor1u16(c[i]);
         }
         GXEnd();
       }},
      {"f32 xy, rgba6 as a strip",
       [&] {
         direct_pos_colour(GX_POS_XY, GX_F32, 0, GX_RGBA6, GX_CLR_RGBA);
         // Six bits a channel, packed across three bytes. FC 00 3F is 111111 000000 000000 111111,
         // which is full red, no green, no blue and full alpha. The bytes go out with GXColor3u8
         // although the format has four components, because only the byte count matters to the
         // stream.
         const u8 c[3][3] = {{0xFC, 0x00, 0x3F}, {0x03, 0xF0, 0x3F}, {0x00, 0x0F, 0xFF}};
         // Three vertices of a strip make exactly one triangle, so the reference still applies.
         // The fan in the last case relies on the same fact.
         GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, 3);
         for (int i = 0; i < 3; i++) {
           GXPosition2f32(kTri[i][0], kTri[i][1]);
           GXColor3u8(c[i][0], c[i][1], c[i][2]);
         }
         GXEnd();
       }},
      {"index8 f32 positions, index16 rgba8 colours",
       [&] {
         GXClearVtxDesc();
         GXSetVtxDesc(GX_VA_POS, GX_INDEX8);
         GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
         GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
         GXSetVtxAttrFmt(GX_VTXFMT2, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
         GXSetArray(GX_VA_POS, f32_array.b.data(), 12);
         GXSetArray(GX_VA_CLR0, rgba_array.b.data(), 4);
         GXBegin(GX_TRIANGLES, GX_VTXFMT2, 3);
         for (u8 i = 0; i < 3; i++) {
           // The width of each index written must match the descriptor, here 8 bits for the
           // position and 16 for the colour. Otherwise the following bytes are taken for the wrong
           // attribute.
           GXPosition1x8(i);
           GXColor1x16(i);
         }
         GXEnd();
       }},
      {"index16 s16 positions frac 3, index8 rgb565 colours",
       [&] {
         GXClearVtxDesc();
         GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
         GXSetVtxDesc(GX_VA_CLR0, GX_INDEX8);
         GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_POS, GX_POS_XYZ, GX_S16, 3);
         GXSetVtxAttrFmt(GX_VTXFMT3, GX_VA_CLR0, GX_CLR_RGB, GX_RGB565, 0);
         GXSetArray(GX_VA_POS, s16_array.b.data(), 6);
         GXSetArray(GX_VA_CLR0, c565_array.b.data(), 2);
         GXBegin(GX_TRIANGLEFAN, GX_VTXFMT3, 3);
         for (u16 i = 0; i < 3; i++) {
           GXPosition1x16(i);
           GXColor1x8(u8(i));
         }
         GXEnd();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The state is reset for each case so that no descriptor, format or array carries over. As the
    // cases share one reference, a format that decodes differently from the others fails under its
    // own name in the trace.
    fresh_state();
    colour_only();
    c.draw();
    expect_ref("triangle", read_corner());
  }
}

// Tests two sources of display lists: one recorded through the drawing calls and one assembled
// byte by byte. Both must give the picture that immediate drawing gives.
TEST(GxDraw, DisplayListsRecordedAndReadFromDataDrawLikeImmediateData) {
  fresh_state();
  colour_only();
  direct_pos_colour(GX_POS_XYZ, GX_F32, 0, GX_RGBA8, GX_CLR_RGBA);
  // Display lists are required to start on a 32-byte boundary and to have a length that is a
  // multiple of 32.
  alignas(32) static u8 list[256];
  // Until GXEndDisplayList the vertices go into the buffer and are not drawn, so the picture
  // compared below comes from the calls of the list alone.
  GXBeginDisplayList(list, sizeof list);
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
  for (int i = 0; i < 3; i++) {
    GXPosition3f32(kTri[i][0], kTri[i][1], -0.5f);
    GXColor4u8(kTriColour[i][0], kTriColour[i][1], kTriColour[i][2], 255);
  }
  GXEnd();
  u32 size = GXEndDisplayList();
  ASSERT_EQ(size % 32, 0u);
  // The least possible size is the three-byte header, an opcode and a 16-bit count, plus three
  // vertices of 12 position and 4 colour bytes: 51 bytes, which padding raises to 64.
  ASSERT_GE(size, 3u + 3 * 16);
  // The first byte combines the kind of primitive with the number of the vertex format in its low
  // bits.
  EXPECT_EQ(list[0], u8(GX_TRIANGLES) | u8(GX_VTXFMT0));
  GXCallDisplayList(list, size);
  GXCallDisplayList(list, size);  // a second call takes the cached decoding
  expect_ref("triangle", read_corner());

  // The same triangle as a disc would hold it: padding, a primitive of indexed s16 positions
  // and direct colours, padding.
  fresh_state();
  colour_only();
  Be pos;
  // One fractional bit means halves: 56 is stored as 112 and -1 stands for a depth of -0.5. The
  // list holds only indices into this array, so the array must still exist when the list is
  // called.
  for (auto& v : kTri) pos.s16_(s16(v[0] * 2)).s16_(s16(v[1] * 2)).s16_(-1);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_INDEX8);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT4, GX_VA_POS, GX_POS_XYZ, GX_S16, 1);
  GXSetVtxAttrFmt(GX_VTXFMT4, GX_VA_CLR0, GX_CLR_RGB, GX_RGB8, 0);
  GXSetArray(GX_VA_POS, pos.b.data(), 6);
  Be data;
  // The padding byte, the opcode and the 16-bit count take 4 bytes. Three vertices of one index
  // and three colour bytes add 12, and the loop after them fills the 16 bytes up to 32.
  data.u8_(GX_NOP).u8_(u8(GX_TRIANGLES) | u8(GX_VTXFMT4)).u16_(3);
  for (u8 i = 0; i < 3; i++)
    data.u8_(i).u8_(kTriColour[i][0]).u8_(kTriColour[i][1]).u8_(kTriColour[i][2]);
  while (data.b.size() % 32) data.u8_(GX_NOP);
  GXCallDisplayList(data.b.data(), u32(data.b.size()));
  expect_ref("triangle", read_corner());
}

// Sends broken input of several kinds in one state and only then looks at the picture, so a
// failure here does not tell which of the inputs drew something.
TEST(GxDraw, MalformedDisplayListsAndPrimitivesDrawNothingAndDoNotCrash) {
  fresh_state();
  colour_only();
  direct_pos_colour(GX_POS_XYZ, GX_F32, 0, GX_RGBA8, GX_CLR_RGBA);
  const u8 bad_opcode[] = {0x00, 0x61, 0x00, 0x03};
  // The header announces 65535 vertices, but only four bytes follow. The count has to be checked
  // against the bytes that are left before anything is read.
  const u8 too_many[] = {GX_TRIANGLES, 0xFF, 0xFF, 0, 0, 0, 0};
  // The list ends after the first of the two count bytes.
  const u8 cut_header[] = {GX_NOP, GX_TRIANGLES, 0x00};
  GXCallDisplayList(bad_opcode, sizeof bad_opcode);
  GXCallDisplayList(too_many, sizeof too_many);
  GXCallDisplayList(cut_header, sizeof cut_header);
  GXCallDisplayList(nullptr, 32);
  // A primitive that announces three vertices and sends two.
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
  for (int i = 0; i < 2; i++) {
    GXPosition3f32(kTri[i][0], kTri[i][1], -0.5f);
    GXColor4u8(255, 255, 255, 255);
  }
  GXEnd();
  // An indexed attribute without an array.
  GXSetVtxDesc(GX_VA_NRM, GX_INDEX8);
  // The normal joins the attributes set at the top of the test, so the point's vertex below is
  // position, normal index, colour. With a null array the index has nothing to refer to.
  GXSetArray(GX_VA_NRM, nullptr, 0);
  GXBegin(GX_POINTS, GX_VTXFMT0, 1);
  GXPosition3f32(1, 1, -0.5f);
  GXNormal1x8(0);
  GXColor4u8(255, 255, 255, 255);
  GXEnd();
  // A display list that overflows its buffer reports size 0.
  alignas(32) static u8 small[32];
  GXBeginDisplayList(small, sizeof small);
  // Takes the normal out again so that the vertices return to 16 bytes. Header and vertices then
  // need 51 bytes, which cannot fit in the 32 of the buffer.
  GXSetVtxDesc(GX_VA_NRM, GX_NONE);
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
  for (int i = 0; i < 3; i++) {
    GXPosition3f32(0, 0, 0);
    GXColor4u8(1, 2, 3, 4);
  }
  GXEnd();
  EXPECT_EQ(GXEndDisplayList(), 0u);
  for (u8 v : read_corner()) ASSERT_TRUE(v == 0 || v == 255);
  std::vector<u8> px = read_corner();
  // Looks at red alone. The primitives sent through GXBegin in this test have a red of 255 or 1,
  // so a red of 0 shows that they left the pixel untouched.
  for (u32 i = 0; i < kSize * kSize; i++) ASSERT_EQ(px[i * 4], 0) << "pixel " << i << " was drawn";
}

TEST(GxDraw, BackFaceCullingKeepsClockwiseTriangles) {
  fresh_state();
  colour_only();
  GXSetCullMode(GX_CULL_BACK);
  direct_pos_colour(GX_POS_XYZ, GX_F32, 0, GX_RGBA8, GX_CLR_RGBA);
  // Draws the same shape in either winding by reversing the order of its vertices. The listed
  // order goes right along the top and then down to the tip, which is clockwise because y grows
  // downward on the screen.
  auto tri = [](f32 x0, bool clockwise) {
    const f32 v[3][2] = {{x0, 4}, {x0 + 24, 4}, {x0 + 12, 28}};
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    for (int i = 0; i < 3; i++) {
      int k = clockwise ? i : 2 - i;
      GXPosition3f32(v[k][0], v[k][1], -0.5f);
      GXColor4u8(255, 255, 255, 255);
    }
    GXEnd();
  };
  tri(4, true);
  tri(36, false);
  std::vector<u8> px = read_corner();
  EXPECT_EQ(at(px, 16, 10)[0], 255);  // clockwise: front face, drawn
  EXPECT_EQ(at(px, 48, 10)[0], 0);    // counter-clockwise: back face, culled
}

// ---- Textures ----

TEST(GxDraw, EveryTextureFormatEncodedByTheToolsDecodesOntoAQuad) {
  // The names are parts of the reference names, so renaming an entry needs its reference picture
  // renamed too. The table format is read only for the three indexed formats, hence the 0 for the
  // others.
  const struct {
    const char* name;
    u32 fmt;
    u32 tlut;
  } formats[] = {
      {"i4", GX_TF_I4, 0},
      {"i8", GX_TF_I8, 0},
      {"ia4", GX_TF_IA4, 0},
      {"ia8", GX_TF_IA8, 0},
      {"rgb565", GX_TF_RGB565, 0},
      {"rgb5a3", GX_TF_RGB5A3, 0},
      {"rgba8", GX_TF_RGBA8, 0},
      {"c4_rgb5a3", GX_TF_C4, GX_TL_RGB5A3},
      {"c8_rgb565", GX_TF_C8, GX_TL_RGB565},
      {"c14x2_ia8", GX_TF_C14X2, GX_TL_IA8},
      {"cmpr", GX_TF_CMPR, 0},
  };
  for (auto& f : formats) {
    // Four-bit indices hold 16 colours: a picture with two shades per quadrant fits.
    std::vector<u8> pic = picture(f.fmt == GX_TF_C4 ? 2 : 8);
    SCOPED_TRACE(f.name);
    // A grey background makes alpha visible: where a format keeps the alpha of 96, a channel of
    // 255 blends to about 96 + 40 = 136, while a format without alpha shows 255. The reset comes
    // before make_texture, which loads the colour table as a side effect.
    fresh_state({64, 64, 64, 255});
    Texture t = make_texture(pic, 16, 16, f.fmt, f.tlut);
    GXLoadTexObj(&t.obj, GX_TEXMAP0);
    GXSetNumChans(0);
    one_texgen();
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    // With no colour channel and GX_REPLACE, the stage passes on the texture's colour and alpha
    // unchanged, so the picture depends on the decoded texels alone.
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    blend_alpha();
    textured_quad();
    expect_ref(std::string("tex_") + f.name, read_corner());
  }
}

TEST(GxDraw, TexturesWithBadSizesOrMissingTablesBindNothing) {
  fresh_state({64, 64, 64, 255});
  u8 img[32] = {};
  GXTexObj t;
  GXInitTexObj(&t, img, 0, 16, GX_TF_I8, GX_CLAMP, GX_CLAMP, FALSE);
  GXLoadTexObj(&t, GX_TEXMAP0);  // size 0: refused
  GXInitTexObjCI(&t, img, 8, 4, GX_TF_C8, GX_CLAMP, GX_CLAMP, FALSE, GX_TLUT5);
  GXLoadTexObj(&t, GX_TEXMAP1);  // no table loaded at 5: drawn untextured (white)
  GXSetNumChans(0);
  one_texgen();
  GXSetNumTevStages(1);
  // The quad samples map 1, the one whose table is missing. The refused texture on map 0 is loaded
  // but not drawn with.
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP1, GX_COLOR_NULL);
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  textured_quad();
  // The background has a red of 64, so 255 shows that the quad was drawn, and drawn white, and not
  // skipped.
  EXPECT_EQ(at(read_corner(), 10, 10)[0], 255);
}

TEST(GxDraw, ChangedTextureMemoryIsReadAgainAfterInvalidation) {
  fresh_state();
  std::vector<u8> img(32, 0x40);  // 8x4 I8
  GXTexObj t;
  GXInitTexObj(&t, img.data(), 8, 4, GX_TF_I8, GX_CLAMP, GX_CLAMP, FALSE);
  GXInitTexObjLOD(&t, GX_NEAR, GX_NEAR, 0, 0, 0, FALSE, FALSE, GX_ANISO_1);
  GXSetNumChans(0);
  one_texgen();
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  GXLoadTexObj(&t, GX_TEXMAP0);
  textured_quad();
  EXPECT_EQ(at(read_corner(), 5, 5)[0], 0x40);
  std::fill(img.begin(), img.end(), 0xC0);
  // Address, size and format stay the same, so nothing in the texture object shows that its memory
  // changed. The order matters: write the memory, invalidate, then load the object again before
  // drawing.
  GXInvalidateTexAll();
  GXLoadTexObj(&t, GX_TEXMAP0);
  textured_quad();
  EXPECT_EQ(at(read_corner(), 5, 5)[0], 0xC0);
}

// ---- Texture environment ----

namespace {

// Draws one quad in a state built by setup and compares it with the named reference. The reset
// comes first, so setup needs to set only what differs from the fresh state, and textures it loads
// must have been made by the caller and still exist.
void tev_scene(const char* ref, const std::function<void()>& setup, bool colours = false) {
  fresh_state({64, 64, 64, 255});
  setup();
  static const u8 c[4][4] = {
      {255, 255, 255, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}};
  textured_quad(colours, c);
  expect_ref(ref, read_corner());
}

}  // namespace

TEST(GxTev, SetUpsOfTheRenderingPipelinesMatchTheirReferences) {
  std::vector<u8> pic = picture();
  // Red falls from left to right while green rises from 0 to 15 * 17 = 255. If the alpha were
  // taken from red by mistake, the fade would run the other way and miss the reference.
  std::vector<u8> mask(16 * 16 * 4);
  for (u32 y = 0; y < 16; y++)
    for (u32 x = 0; x < 16; x++) {
      u8* p = &mask[(y * 16 + x) * 4];
      p[0] = u8(255 - x * 16);  // red: not used as alpha
      p[1] = u8(x * 17);        // green: the alpha map
      p[2] = u8(y * 16);
      p[3] = 255;
    }
  Texture base = make_texture(pic, 16, 16, GX_TF_RGB565);
  Texture alpha_map = make_texture(mask, 16, 16, GX_TF_RGB565);

  // Texture modulated by the vertex colour.
  tev_scene(
      "tev_modulate",
      [&] {
        GXLoadTexObj(&base.obj, GX_TEXMAP0);
        GXSetNumChans(1);
        // With lighting off and the material taken from the vertex, the channel's output is simply
        // the interpolated vertex colour.
        GXSetChanCtrl(GX_COLOR0A0, FALSE, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE);
        one_texgen();
        GXSetNumTevStages(1);
        GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR0A0);
        GXSetTevOp(GX_TEVSTAGE0, GX_MODULATE);
      },
      true);

  // The alpha-pass stage: swap table 3 reads the alpha map's green channel as alpha.
  tev_scene("tev_swap_alpha_map", [&] {
    GXLoadTexObj(&base.obj, GX_TEXMAP0);
    GXLoadTexObj(&alpha_map.obj, GX_TEXMAP1);
    GXSetNumChans(0);
    one_texgen();
    GXSetNumTevStages(2);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    // The arguments name the source of red, green, blue and alpha in turn, so alpha comes from
    // green. RGB565 has no alpha of its own, which is why the swap is needed.
    GXSetTevSwapModeTable(GX_TEV_SWAP3, GX_CH_RED, GX_CH_ALPHA, GX_CH_BLUE, GX_CH_GREEN);
    // The first table applies to the vertex colour and the second to the texture, so only the
    // texture of stage 1 is swapped. Stage 0 still reads its texture unswapped.
    GXSetTevSwapMode(GX_TEVSTAGE1, GX_TEV_SWAP0, GX_TEV_SWAP3);
    GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD0, GX_TEXMAP1, GX_COLOR_NULL);
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_CPREV);
    // A stage computes d + (1 - c) * a + c * b. With b the previous alpha and c the swapped
    // texture alpha, this gives their product, while the colour line above passes the previous
    // colour through as d.
    GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_APREV, GX_CA_TEXA, GX_CA_ZERO);
    GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    blend_alpha();
  });

  // A konstant colour tints the texture; its alpha comes from the konstant's alpha.
  tev_scene("tev_konst", [&] {
    GXLoadTexObj(&base.obj, GX_TEXMAP0);
    GXSetTevKColor(GX_KCOLOR1, {255, 160, 0, 128});
    GXSetNumChans(0);
    one_texgen();
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTevKColorSel(GX_TEVSTAGE0, GX_TEV_KCSEL_K1);
    GXSetTevKAlphaSel(GX_TEVSTAGE0, GX_TEV_KASEL_K1_A);
    // With b the texture and c the konstant, the colour is their product: red is kept, green is
    // scaled by 160/255 and blue becomes 0. The alpha is the konstant's 128 alone, so the blend
    // shows about half of the grey background.
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_ZERO);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_KONST);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    blend_alpha();
  });

  // Two textures: the first into register 0, the second mixed over it by the second's alpha
  // in a third stage, as the dual-pass materials combine them.
  tev_scene("tev_two_textures", [&] {
    GXLoadTexObj(&base.obj, GX_TEXMAP0);
    GXLoadTexObj(&alpha_map.obj, GX_TEXMAP1);
    // The alpha of this register is the mixing weight that stage 2 uses. It has to survive stage
    // 1, which writes its colour into the same register.
    GXSetTevColor(GX_TEVREG1, {0, 0, 0, 160});
    GXSetNumChans(0);
    GXSetNumTexGens(2);
    GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_IDENTITY);
    // The second texture through a texture matrix that flips it left to right.
    const f32 flip[2][4] = {{-1, 0, 0, 1}, {0, 1, 0, 0}};
    GXLoadTexMtxImm(flip, GX_TEXMTX1, GX_MTX2x4);
    GXSetTexCoordGen(GX_TEXCOORD1, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX1);
    GXSetNumTevStages(3);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTevColorIn(GX_TEVSTAGE0, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    GXSetTevAlphaIn(GX_TEVSTAGE0, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA);
    GXSetTevColorOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVREG0);
    GXSetTevAlphaOp(GX_TEVSTAGE0, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVREG0);
    GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD1, GX_TEXMAP1, GX_COLOR_NULL);
    GXSetTevColorIn(GX_TEVSTAGE1, GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC);
    // Stage 1 writes alpha to register 1 as well as colour, so it copies the register's own alpha
    // back. Any other input here would replace the weight of 160.
    GXSetTevAlphaIn(GX_TEVSTAGE1, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_A1);
    GXSetTevColorOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVREG1);
    GXSetTevAlphaOp(GX_TEVSTAGE1, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVREG1);
    GXSetTevOrder(GX_TEVSTAGE2, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR_NULL);
    // The result is C0 * (1 - A1) + C1 * A1, about 37 percent of the first texture and 63 percent
    // of the second. The last stage must write to GX_TEVPREV, because that register is what
    // becomes the pixel.
    GXSetTevColorIn(GX_TEVSTAGE2, GX_CC_C0, GX_CC_C1, GX_CC_A1, GX_CC_ZERO);
    GXSetTevAlphaIn(GX_TEVSTAGE2, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_A0);
    GXSetTevColorOp(GX_TEVSTAGE2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
    GXSetTevAlphaOp(GX_TEVSTAGE2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, TRUE, GX_TEVPREV);
  });
}

TEST(GxPixel, AlphaCompareDiscardsTheTransparentHalf) {
  std::vector<u8> px(16 * 16 * 4);
  for (u32 i = 0; i < 256; i++) {
    px[i * 4] = 255;
    px[i * 4 + 1] = 200;
    px[i * 4 + 2] = 0;
    // Alpha rises by 17 a column. Column 7 has 119 and is discarded by the test for more than 128,
    // column 8 has 136 and stays, so the right half of the quad remains. RGBA8 stores these values
    // without loss.
    px[i * 4 + 3] = u8((i % 16) * 17);
  }
  Texture t = make_texture(px, 16, 16, GX_TF_RGBA8);
  tev_scene("alpha_compare", [&] {
    GXLoadTexObj(&t.obj, GX_TEXMAP0);
    GXSetNumChans(0);
    one_texgen();
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    GXSetAlphaCompare(GX_GREATER, 128, GX_AOP_AND, GX_ALWAYS, 0);
  });
}

TEST(GxPixel, BlendModesOverlapAsTheyShould) {
  fresh_state({40, 40, 40, 255});
  colour_only();
  direct_pos_colour(GX_POS_XYZ, GX_F32, 0, GX_RGBA8, GX_CLR_RGBA);
  auto rect = [](f32 x0, f32 y0, f32 x1, f32 y1, GXColor c) {
    GXBegin(GX_QUADS, GX_VTXFMT0, 4);
    const f32 v[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (auto& p : v) {
      GXPosition3f32(p[0], p[1], -0.5f);
      GXColor4u8(c.r, c.g, c.b, c.a);
    }
    GXEnd();
  };
  // The rectangles share one depth, so a depth test could reject the later ones. Without it the
  // drawing order alone decides how they combine.
  GXSetZMode(FALSE, GX_ALWAYS, FALSE);
  GXSetBlendMode(GX_BM_NONE, GX_BL_ONE, GX_BL_ZERO, GX_LO_CLEAR);
  rect(4, 4, 40, 40, {200, 0, 0, 255});
  blend_alpha();
  rect(24, 12, 60, 30, {0, 0, 255, 128});
  GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR);
  rect(12, 24, 30, 60, {0, 160, 0, 255});
  // Subtraction takes the source from the destination and does not use the two factors.
  GXSetBlendMode(GX_BM_SUBTRACT, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR);
  rect(34, 34, 60, 60, {30, 30, 30, 255});
  std::vector<u8> px = read_corner();
  expect_ref("blend", px);
  // Here only the blue rectangle lies over the red one: 200 * 127/255 is about 100, and the blue
  // is 255 * 128/255 = 128. The tolerance allows for rounding in the blend.
  EXPECT_NEAR(at(px, 30, 20)[0], 100, 2);  // red under half-transparent blue
  EXPECT_NEAR(at(px, 30, 20)[2], 128, 2);
  EXPECT_EQ(at(px, 20, 35)[0], 200);  // additive green over red
  EXPECT_EQ(at(px, 20, 35)[1], 160);
  EXPECT_EQ(at(px, 50, 50)[0], 10);  // background minus 30
}

TEST(GxPixel, LinearFogThickensWithDistance) {
  fresh_state({0, 0, 0, 255});
  colour_only();
  // A floor seen in perspective, fogged blue from 2 to 12 units away.
  f32 p[4][4] = {};
  const f32 n = 0.5f, f = 50.0f;
  p[0][0] = 1.5f;
  p[1][1] = 1.5f;
  // This projection maps the near plane to a depth of -1 and the far plane to 0 after the division
  // by w. At z = -n the row gives -n with w = n, and at z = -f it gives 0.
  p[2][2] = -n / (f - n);
  p[2][3] = -f * n / (f - n);
  p[3][2] = -1;
  GXSetProjection(p, GX_PERSPECTIVE);
  // The near and far distances must be those of the projection, since the fog works back from the
  // stored depth to the distance from the eye.
  GXSetFog(GX_FOG_PERSP_LIN, 2, 12, n, f, {0, 0, 255, 255});
  direct_pos_colour(GX_POS_XYZ, GX_F32, 0, GX_RGBA8, GX_CLR_RGBA);
  GXBegin(GX_QUADS, GX_VTXFMT0, 4);
  // The floor runs from distance 1, before the fog starts at 2, to distance 20, beyond its end at
  // 12. Both the clear and the fully fogged ends are therefore in the picture.
  const f32 v[4][3] = {{-3, -1, -1}, {3, -1, -1}, {3, -1, -20}, {-3, -1, -20}};
  for (auto& q : v) {
    GXPosition3f32(q[0], q[1], q[2]);
    GXColor4u8(255, 255, 255, 255);
  }
  GXEnd();
  std::vector<u8> px = read_corner();
  expect_ref("fog", px);
  EXPECT_GT(at(px, 32, 62)[0], 200);  // near: white
  EXPECT_LT(at(px, 32, 34)[0], 40);   // far: blue
  EXPECT_GT(at(px, 32, 34)[2], 200);
}

TEST(GxLight, TwoLightsShadeACurvedSurface) {
  fresh_state({0, 0, 0, 255});
  GXSetNumChans(1);
  // Lights 0 and 2 are enabled and light 1 is left out, so the mask has to be read as bits and not
  // as a count. Clamping the diffuse term keeps a light behind the surface from darkening it.
  GXSetChanCtrl(GX_COLOR0A0, TRUE, GX_SRC_REG, GX_SRC_REG, GX_LIGHT0 | GX_LIGHT2, GX_DF_CLAMP,
                GX_AF_SPOT);
  GXSetChanAmbColor(GX_COLOR0A0, {20, 20, 20, 255});
  GXSetChanMatColor(GX_COLOR0A0, {255, 255, 255, 255});
  GXLightObj red, blue;
  GXInitLightPos(&red, -1000, 0, 300);
  GXInitLightColor(&red, {255, 40, 0, 255});
  // The constant angle and distance terms are 1 and the others 0, so the attenuation is 1
  // everywhere and the shading depends only on the direction of the normal.
  GXInitLightAttn(&red, 1, 0, 0, 1, 0, 0);
  GXInitLightPos(&blue, 1000, -400, 300);
  GXInitLightColor(&blue, {0, 60, 255, 255});
  GXInitLightAttn(&blue, 1, 0, 0, 1, 0, 0);
  GXLoadLightObjImm(&red, GX_LIGHT0);
  GXLoadLightObjImm(&blue, GX_LIGHT2);
  GXSetNumTexGens(0);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE0, GX_PASSCLR);
  // A half sphere of radius 28 facing the viewer, normals in s8 with 6 fractional bits.
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_NRM, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT5, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT5, GX_VA_NRM, GX_NRM_XYZ, GX_S8, 6);
  const int N = 16;
  // Maps u and w from 0..1 to -1..1 around the centre. Outside the unit circle z is set to 0,
  // which keeps the square root from a negative argument and covers the corners of the square with
  // normals that point sideways.
  auto vertex = [](f32 u, f32 w) {
    f32 x = u * 2 - 1, y = w * 2 - 1, r2 = x * x + y * y;
    f32 z = r2 < 1 ? std::sqrt(1 - r2) : 0;
    GXPosition3f32(32 + 28 * x, 32 + 28 * y, -0.5f);
    // Screen y grows downward while view space's y grows upward.
    GXNormal3s8(s8(x * 63), s8(-y * 63), s8(z * 63));
  };
  for (int j = 0; j < N; j++) {
    // One strip spans two neighbouring rows of the grid with 17 vertices each, 34 in total. The
    // count must match what the loop sends, since GXBegin announces it in advance.
    GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT5, 2 * (N + 1));
    for (int i = 0; i <= N; i++) {
      vertex(f32(i) / N, f32(j) / N);
      vertex(f32(i) / N, f32(j + 1) / N);
    }
    GXEnd();
  }
  std::vector<u8> px = read_corner();
  expect_ref("lit_two_lights", px);
  EXPECT_GT(at(px, 8, 32)[0], at(px, 56, 32)[0]);  // red from the left
  EXPECT_GT(at(px, 56, 32)[2], at(px, 8, 32)[2]);  // blue from the right
}

TEST(GxCopy, AFrameBufferCopyDrawsAsATexture) {
  fresh_state({30, 30, 30, 255});
  colour_only();
  direct_pos_colour(GX_POS_XYZ, GX_F32, 0, GX_RGBA8, GX_CLR_RGBA);
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
  for (int i = 0; i < 3; i++) {
    GXPosition3f32(kTri[i][0], kTri[i][1], -0.5f);
    GXColor4u8(kTriColour[i][0], kTriColour[i][1], kTriColour[i][2], 255);
  }
  GXEnd();
  // Copy at half size (box filter) as RGB565, clearing the frame buffer.
  alignas(32) static u8 copy[32 * 32 * 2];
  // The source is 64x64 and the destination 32x32, with the last argument of GXSetTexCopyDst
  // asking for the halving. RGB565 takes 2 bytes a pixel, which gives the size of the buffer. The
  // clear colour also has to be set before the copy, because the copy performs the clear.
  GXSetTexCopySrc(0, 0, 64, 64);
  GXSetTexCopyDst(32, 32, GX_TF_RGB565, TRUE);
  GXSetCopyClear({0, 0, 80, 255}, 0xFFFFFF);
  GXCopyTex(copy, TRUE);
  // This point lies inside the triangle drawn above, so finding the clear colour there shows that
  // the drawn pixels are gone from the frame buffer. What is drawn next can only come from the
  // copy.
  EXPECT_EQ(at(read_corner(), 32, 20)[2], 80);  // cleared
  GXTexObj t;
  GXInitTexObj(&t, copy, 32, 32, GX_TF_RGB565, GX_REPEAT, GX_REPEAT, FALSE);
  GXLoadTexObj(&t, GX_TEXMAP0);
  GXSetNumChans(0);
  GXSetNumTexGens(1);
  // Twice across the quad, so the copy repeats.
  const f32 twice[2][4] = {{2, 0, 0, 0}, {0, 2, 0, 0}};
  // Doubles the coordinates to 0..2, which is why the texture object needs GX_REPEAT. Each
  // repetition covers 32x32 pixels, one texel to a pixel.
  GXLoadTexMtxImm(twice, GX_TEXMTX0, GX_MTX2x4);
  GXSetTexCoordGen(GX_TEXCOORD0, GX_TG_MTX2x4, GX_TG_TEX0, GX_TEXMTX0);
  GXSetNumTevStages(1);
  GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
  GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
  textured_quad();
  expect_ref("copy_as_texture", read_corner());
}

TEST(GxCopy, AnRGBA8CopyReadsBackAsDrawnUntilItsMemoryIsWritten) {
  // With destination alpha, twice into one buffer: the second copy replaces the first.
  alignas(32) static u8 copy[64 * 64 * 4];
  std::vector<u8> drawn(64 * 64 * 4), read(64 * 64 * 4);
  // The two alphas differ so that the second pass can tell a new copy from a stale one. The
  // background's alpha of 0 differs from both.
  for (u8 alpha : {u8(200), u8(90)}) {
    fresh_state({30, 30, 30, 0});
    GXSetTexCopySrc(0, 0, 64, 64);
    GXSetTexCopyDst(64, 64, GX_TF_RGBA8, FALSE);
    // Destination alpha is kept only in this pixel format and written only with alpha updates on.
    // Both are needed for the alpha of the triangle to reach the copy.
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    GXSetAlphaUpdate(TRUE);
    colour_only();
    direct_pos_colour(GX_POS_XYZ, GX_F32, 0, GX_RGBA8, GX_CLR_RGBA);
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    for (int i = 0; i < 3; i++) {
      GXPosition3f32(kTri[i][0], kTri[i][1], -0.5f);
      GXColor4u8(kTriColour[i][0], kTriColour[i][1], kTriColour[i][2], alpha);
    }
    GXEnd();
    // The copy does not clear, so the frame buffer can still be read on the next line as the
    // picture to compare with.
    GXCopyTex(copy, FALSE);
    gx_host_read_efb(0, 0, 64, 64, drawn.data());
    ASSERT_TRUE(gx_host_read_rgba8_copy(copy, 64, 64, read.data()));
    EXPECT_EQ(read, drawn);
  }
  EXPECT_FALSE(gx_host_read_rgba8_copy(copy, 32, 32, read.data())) << "not the copy's size";
  // A single changed bit must be noticed, although no call announces the write. From then on the
  // memory no longer counts as the copy.
  copy[0] ^= 1;  // the program's own image now
  EXPECT_FALSE(gx_host_read_rgba8_copy(copy, 64, 64, read.data()));
  // Leaves the format without destination alpha in place for the tests that run after this one.
  GXSetPixelFmt(GX_PF_RGB8_Z24, GX_ZC_LINEAR);
}

TEST(GxCopy, DisplayCopyIsShownAndTheCopyFilterSetsBrightness) {
  fresh_state({100, 100, 100, 255});
  alignas(32) static u8 xfb[640 * 480 * 2];
  GXSetDispCopySrc(0, 0, 64, 64);
  GXSetDispCopyDst(64, 64);
  // The neutral filter (taps summing to 64), then the brightest (brightness 18).
  const u8 neutral[7] = {8, 8, 10, 12, 10, 8, 8};
  // These taps sum to 120, against 64 for the neutral ones, so the picture is scaled by 120/64 =
  // 1.875. The grey of 100 becomes 187.5, which the check below takes as 187 with a tolerance of
  // 1.
  const u8 bright[7] = {16, 16, 18, 20, 18, 16, 16};
  static const u8 samples[12][2] = {};
  static u8 px[640 * 528 * 4];
  u32 w = 0, h = 0;
  for (int pass = 0; pass < 2; pass++) {
    GXSetCopyFilter(FALSE, samples, TRUE, pass ? bright : neutral);
    GXCopyDisp(xfb, FALSE);
    // The order matters: the frame buffer and the blanking are only requests until VIFlush, and
    // they take effect at the next retrace. Reading the shown picture before the wait could give
    // the previous one.
    VISetNextFrameBuffer(xfb);
    VISetBlack(FALSE);
    VIFlush();
    VIWaitForRetrace();
    ASSERT_TRUE(vi_host_read_shown(px, sizeof px, &w, &h));
    ASSERT_EQ(w, 640u);  // the whole picture of the render mode, the copy at its top left
    EXPECT_NEAR(px[(10 * w + 10) * 4], pass ? 187 : 100, 1);
  }
  // Blanking must hide the picture even though the frame buffer still holds the bright copy from
  // the last pass.
  VISetBlack(TRUE);
  VIFlush();
  VIWaitForRetrace();
  ASSERT_TRUE(vi_host_read_shown(px, sizeof px, &w, &h));
  EXPECT_EQ(px[(10 * w + 10) * 4], 0);
}

// ---- Synchronisation ----

namespace {
// Plain globals, because the callbacks take no argument that could carry a counter. The tests that
// use them set both to zero first.
int draw_done_calls, breakpoint_calls;
void on_draw_done() { draw_done_calls++; }
void on_breakpoint() { breakpoint_calls++; }
}  // namespace

TEST(GxSync, DrawDoneAndBreakpointCallbacksFollowTheCommandStream) {
  fresh_state();
  draw_done_calls = breakpoint_calls = 0;
  GXSetDrawDoneCallback(on_draw_done);
  GXSetBreakPtCallback(on_breakpoint);
  // Only places a marker in the command stream. The callback runs when the processor reads the
  // marker, which the checks tie to GXFlush.
  GXSetDrawDone();
  EXPECT_EQ(draw_done_calls, 0);  // not before the processor gets there
  GXFlush();
  EXPECT_EQ(draw_done_calls, 1);

  // A breakpoint at the current write position stops the processor before a later marker.
  void *rd = nullptr, *wr = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), &rd, &wr);
  GXSetDrawDone();
  GXGetFifoPtrs(GXGetCPUFifo(), &rd, &wr);
  // The stream now holds the second marker, then this position, then the point and a third marker.
  // Stopping exactly here allows the second callback and holds back the third.
  GXEnableBreakPt(wr);
  colour_only();
  direct_pos_colour(GX_POS_XYZ, GX_F32, 0, GX_RGBA8, GX_CLR_RGBA);
  GXBegin(GX_POINTS, GX_VTXFMT0, 1);
  GXPosition3f32(1, 1, -0.5f);
  GXColor4u8(1, 1, 1, 1);
  GXEnd();
  GXSetDrawDone();
  GXFlush();
  EXPECT_EQ(breakpoint_calls, 1);
  EXPECT_EQ(draw_done_calls, 2);  // the marker before the breakpoint only
  GXFlush();
  EXPECT_EQ(breakpoint_calls, 1);  // still stopped: not called again
  EXPECT_EQ(draw_done_calls, 2);   // nor past the breakpoint
  void* rd2 = nullptr;
  GXGetFifoPtrs(GXGetCPUFifo(), &rd2, nullptr);
  // The read pointer stands at the breakpoint itself, so no command after it has been consumed.
  EXPECT_EQ(rd2, wr);
  GXDisableBreakPt();
  GXFlush();
  EXPECT_EQ(draw_done_calls, 3);
  // The callbacks are removed so that markers of later tests do not reach these counters.
  GXSetDrawDoneCallback(nullptr);
  GXSetBreakPtCallback(nullptr);
}

TEST(GxShaders, ASeenStateCompilesNoFurtherProgram) {
  fresh_state();
  colour_only();
  direct_pos_colour(GX_POS_XYZ, GX_F32, 0, GX_RGBA8, GX_CLR_RGBA);
  auto draw = [] {
    GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
    for (int i = 0; i < 3; i++) {
      GXPosition3f32(kTri[i][0], kTri[i][1], -0.5f);
      GXColor4u8(9, 9, 9, 255);
    }
    GXEnd();
  };
  draw();
  // Taken after the first draw, because whether that draw compiles a program depends on what
  // earlier tests have drawn. The check below also needs the two-stage set-up to be new to the
  // process, so an earlier test that draws with the same one would break it.
  u32 before = gx_host_stats().programs_compiled;
  GXSetTevColor(GX_TEVREG0, {1, 2, 3, 4});  // a register value: no new program
  GXSetChanMatColor(GX_COLOR0A0, {5, 6, 7, 8});
  draw();
  GXSetNumTevStages(2);
  GXSetTevOrder(GX_TEVSTAGE1, GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0);
  GXSetTevOp(GX_TEVSTAGE1, GX_PASSCLR);
  draw();  // a new set-up: one program
  EXPECT_EQ(gx_host_stats().programs_compiled, before + 1);
  // Switching back and forth must find both programs again. The settings of stage 1 remain in
  // place while only one stage is active, and they must not make the one-stage state look new.
  GXSetNumTevStages(1);
  draw();
  GXSetNumTevStages(2);
  draw();
  EXPECT_EQ(gx_host_stats().programs_compiled, before + 1);
}

TEST(GxDraw, PerVertexMatrixIndicesChooseThePositionMatrix) {
  fresh_state();
  colour_only();
  const f32 left[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  // Moves the square by 32 to the right and 16 down, so its range of 2..14 becomes 34..46 by
  // 18..30.
  const f32 right[3][4] = {{1, 0, 0, 32}, {0, 1, 0, 16}, {0, 0, 1, 0}};
  GXLoadPosMtxImm(left, GX_PNMTX0);
  GXLoadPosMtxImm(right, GX_PNMTX1);
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT6, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXSetVtxAttrFmt(GX_VTXFMT6, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
  const f32 sq[4][2] = {{2, 2}, {14, 2}, {14, 14}, {2, 14}};
  // Both squares are in one primitive, so the matrix changes between vertices of a single draw and
  // cannot be chosen once for the whole of it.
  GXBegin(GX_QUADS, GX_VTXFMT6, 8);
  for (u8 m : {u8(GX_PNMTX0), u8(GX_PNMTX1)})
    for (auto& p : sq) {
      // The matrix index comes before the position in the stream, ahead of the other attributes.
      GXMatrixIndex1u8(m);
      GXPosition3f32(p[0], p[1], -0.5f);
      GXColor4u8(255, 255, 255, 255);
    }
  GXEnd();
  std::vector<u8> px = read_corner();
  EXPECT_EQ(at(px, 8, 8)[0], 255);
  EXPECT_EQ(at(px, 40, 24)[0], 255);
  // This is where the second square would be if only the horizontal part of its matrix were
  // applied.
  EXPECT_EQ(at(px, 40, 8)[0], 0);
}

TEST(GxDraw, MipmapLevelsAreReadFromTheirOffsets) {
  // Four levels of an 8x8 RGB565 texture, each a flat colour of its own.
  const u8 colours[4][4] = {
      {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  std::vector<u8> image;
  // The sides are 8, 4, 2 and 1, and the levels are stored one after another from the largest. A
  // level's place follows from the sizes of those before it, so a wrong offset shows as the wrong
  // colour.
  for (u32 l = 0, s = 8; l < 4; l++, s /= 2) {
    std::vector<u8> px(s * s * 4), level;
    for (u32 i = 0; i < s * s; i++) std::copy(colours[l], colours[l] + 4, &px[i * 4]);
    std::string err;
    ASSERT_TRUE(tex_encode(px.data(), s, s, GX_TF_RGB565, 1, level, &err)) << err;
    image.insert(image.end(), level.begin(), level.end());
  }
  // Small levels still fill a whole 4x4 block of 32 bytes, so the total is 128 + 32 + 32 + 32 =
  // 224.
  ASSERT_EQ(image.size(), GXGetTexBufferSize(8, 8, GX_TF_RGB565, TRUE, 3));
  for (int max_lod : {3, 1}) {
    fresh_state();
    GXTexObj t;
    GXInitTexObj(&t, image.data(), 8, 8, GX_TF_RGB565, GX_REPEAT, GX_REPEAT, TRUE);
    // Nearest filtering between levels picks one level and does not mix two, so the pixel has the
    // flat colour of a single level. Eight texels across two pixels are four to a pixel, and log2
    // of 4 is level 2; a limit of 1 holds it at level 1.
    GXInitTexObjLOD(&t, GX_NEAR_MIP_NEAR, GX_NEAR, 0, f32(max_lod), 0, FALSE, FALSE, GX_ANISO_1);
    GXLoadTexObj(&t, GX_TEXMAP0);
    GXSetNumChans(0);
    one_texgen();
    GXSetNumTevStages(1);
    GXSetTevOrder(GX_TEVSTAGE0, GX_TEXCOORD0, GX_TEXMAP0, GX_COLOR_NULL);
    GXSetTevOp(GX_TEVSTAGE0, GX_REPLACE);
    // The 8x8 texture over 2x2 pixels: a quarter of the size, level 2.
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(GX_VTXFMT1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    const f32 q[4][4] = {{10, 10, 0, 0}, {12, 10, 1, 0}, {12, 12, 1, 1}, {10, 12, 0, 1}};
    GXBegin(GX_QUADS, GX_VTXFMT1, 4);
    for (auto& v : q) {
      GXPosition3f32(v[0], v[1], -0.5f);
      GXTexCoord2f32(v[2], v[3]);
    }
    GXEnd();
    std::vector<u8> px = read_corner();
    const u8* p = at(px, 11, 11);
    SCOPED_TRACE(max_lod);
    if (max_lod == 3) {
      EXPECT_EQ(p[2], 255);
      EXPECT_EQ(p[0], 0);
    }  // level 2: blue
    else {
      EXPECT_EQ(p[1], 255);
      EXPECT_EQ(p[2], 0);
    }  // held at level 1: green
  }
}

TEST(GxDraw, ColourTypesOnPositionsAndOutOfRangeMatrixIndicesAreHarmless) {
  fresh_state();
  colour_only();
  GXClearVtxDesc();
  GXSetVtxDesc(GX_VA_PNMTXIDX, GX_DIRECT);
  GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_POS, GX_POS_XYZ, GXCompType(GX_RGBA8), 0);
  const u8 list[32] = {u8(GX_TRIANGLES) | u8(GX_VTXFMT7), 0, 1, 0, 1, 2, 3};
  GXCallDisplayList(list, sizeof list);  // refused: positions cannot have a colour type
  // Gives the same format slot a valid type again, so the triangle that follows tests only the
  // matrix index.
  GXSetVtxAttrFmt(GX_VTXFMT7, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
  GXBegin(GX_TRIANGLES, GX_VTXFMT7, 3);
  for (int i = 0; i < 3; i++) {
    GXMatrixIndex1u8(250);
    GXPosition3f32(kTri[i][0], kTri[i][1], -0.5f);
  }
  GXEnd();
  const std::vector<u8> drawn = read_corner();
  // The refused list drew nothing and the index out of range drew as matrix 0: white (no
  // colour), over exactly the pixels of the coloured triangle of the other tests.
  fresh_state();
  colour_only();
  direct_pos_colour(GX_POS_XYZ, GX_F32, 0, GX_RGBA8, GX_CLR_RGBA);
  GXBegin(GX_TRIANGLES, GX_VTXFMT0, 3);
  for (int i = 0; i < 3; i++) {
    GXPosition3f32(kTri[i][0], kTri[i][1], -0.5f);
    GXColor4u8(kTriColour[i][0], kTriColour[i][1], kTriColour[i][2], 255);
  }
  GXEnd();
  const std::vector<u8> coloured = read_corner();
  u32 covered = 0, differ = 0;
  for (u32 y = 0; y < kSize; y++)
    for (u32 x = 0; x < kSize; x++) {
      const u8* d = at(drawn, x, y);
      const u8* c = at(coloured, x, y);
      // The three vertex colours are pure primaries whose weights add up to one, so a covered
      // pixel always has a channel well above 0. Any colour other than black therefore marks the
      // triangle.
      const bool in = c[0] | c[1] | c[2];
      covered += in;
      // Inside the triangle the picture must be pure white and outside it pure black, so a
      // shifted, missing or extra shape counts as a difference.
      differ += in ? !(d[0] == 255 && d[1] == 255 && d[2] == 255) : (d[0] | d[1] | d[2]) != 0;
    }
  // Guards against an empty comparison: if neither picture showed a triangle, the count of
  // differences would be 0 as well. The triangle's area is 48 * 48 / 2 = 1152 pixels, far above
  // the limit.
  EXPECT_GT(covered, 100u);
  EXPECT_EQ(differ, 0u);
}

TEST(GxTransform, ProjectionSavedAsSevenValuesRestoresBothTypes) {
  fresh_state();
  // The off-centre terms 0.25 and -0.5 lie in the third column, whereas the orthographic matrix
  // has its offsets in the fourth. The saved values must take them from the right column for each
  // type.
  const f32 persp[4][4] = {
      {1.5f, 0, 0.25f, 0}, {0, 2, -0.5f, 0}, {0, 0, -1.01f, -2.02f}, {0, 0, -1, 0}};
  const f32 ortho[4][4] = {{0.003f, 0, 0, -1}, {0, -0.004f, 0, 1}, {0, 0, -1, -1}, {0, 0, 0, 1}};
  for (auto* m : {&persp, &ortho}) {
    GXProjectionType type = m == &persp ? GX_PERSPECTIVE : GX_ORTHOGRAPHIC;
    GXSetProjection(*m, type);
    f32 saved[7];
    GXGetProjectionv(saved);
    // Sets the other matrix with the other type in between, so that the restore has to bring back
    // both the type and the values.
    GXSetProjection(m == &persp ? ortho : persp, m == &persp ? GX_ORTHOGRAPHIC : GX_PERSPECTIVE);
    GXSetProjectionv(saved);
    f32 again[7];
    GXGetProjectionv(again);
    EXPECT_EQ(again[0], f32(type));
    // Exact equality is right here, since the values are only stored and loaded and never computed
    // anew.
    for (int i = 1; i < 7; i++) EXPECT_EQ(again[i], saved[i]) << i;
    EXPECT_EQ(saved[1], (*m)[0][0]);
    EXPECT_EQ(saved[6], (*m)[2][3]);
  }
}

TEST(GxCopy, DisplayCopyScaleGivesTheLinesWritten) {
  fresh_state();
  EXPECT_EQ(GXGetYScaleFactor(480, 480), 1.0f);
  // The number of lines is worked out from the height of the copy source, so the source must be
  // set before the scale. In the second case 480 lines stretched by about 1.1 must come out as
  // exactly 528.
  GXSetDispCopySrc(0, 0, 640, 480);
  EXPECT_EQ(GXSetDispCopyYScale(GXGetYScaleFactor(480, 480)), 480u);
  GXSetDispCopySrc(0, 0, 640, 480);
  EXPECT_EQ(GXSetDispCopyYScale(GXGetYScaleFactor(480, 528)), 528u);
}

namespace {
void* next_breakpoint;  // where the breakpoint callback moves the breakpoint; null disables it
// Runs while the processor is stopped at a breakpoint. The target is used once and then cleared,
// so unless the test sets it again, the next stop disables the breakpoint and lets the processor
// go on.
void move_breakpoint() {
  breakpoint_calls++;
  if (next_breakpoint)
    GXEnableBreakPt(next_breakpoint);
  else
    GXDisableBreakPt();
  next_breakpoint = nullptr;
}
}  // namespace

TEST(GxSync, ABreakpointMovedOnByItsCallbackIsReachedInTheSameCatchUp) {
  fresh_state();
  draw_done_calls = breakpoint_calls = 0;
  GXSetDrawDoneCallback(on_draw_done);
  GXSetBreakPtCallback(move_breakpoint);
  void *first = nullptr, *second = nullptr, *third = nullptr;
  // Builds the sequence marker, first, marker, second, marker without flushing, so the breakpoint
  // can be placed before any of it has been read.
  GXSetDrawDone();
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &first);
  GXSetDrawDone();
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &second);
  GXSetDrawDone();
  // Stopped at the first position, the callback moves on to the second, where the next call
  // disables it: one catch-up passes all three markers.
  GXEnableBreakPt(first);
  next_breakpoint = second;
  GXFlush();
  // The first call happens at the first position and moves the breakpoint, the second happens at
  // the second position and disables it. The markers passed before, between and after them make
  // three.
  EXPECT_EQ(breakpoint_calls, 2);
  EXPECT_EQ(draw_done_calls, 3);

  // A callback that enables the breakpoint again where the processor stands keeps it there,
  // without being called again.
  GXSetDrawDone();
  GXGetFifoPtrs(GXGetCPUFifo(), nullptr, &third);
  GXSetDrawDone();
  GXEnableBreakPt(third);
  // The callback now sets the breakpoint to the place where it was just reached. If that counted
  // as a new arrival, the flush would call it again and again; instead one call is added, making
  // 3, and only the marker before it is passed, making 4.
  next_breakpoint = third;
  GXFlush();
  GXFlush();
  EXPECT_EQ(breakpoint_calls, 3);
  EXPECT_EQ(draw_done_calls, 4);
  // Only after this does the next flush reach the fifth marker, which shows that it was held back
  // and not lost.
  GXDisableBreakPt();
  GXFlush();
  EXPECT_EQ(draw_done_calls, 5);
  GXSetDrawDoneCallback(nullptr);
  GXSetBreakPtCallback(nullptr);
}
