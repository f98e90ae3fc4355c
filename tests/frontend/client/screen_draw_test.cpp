// screen_draw_test.cpp -- a quad and a text of the screen client drawn through the 2D layer in
// the headless context, moved by their frame, against a reference picture: the quad's corners
// through the corner map with the texture upright, and the text in the sample font.

#include <cstring>

#include "frontend/client/client.h"
#include "tests/scene/twod/scene_fixture.h"

namespace {

using ScreenDraw = SceneTwod;

TEST_F(ScreenDraw, AQuadAndATextThroughTheirFrame) {
  load_sample_font(0);
  // Quarters of a 4 x 4 texture: top red and green, bottom blue and white.
  std::vector<u8> quarters;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const bool right = x >= 2, bottom = y >= 2;
      const u8 texel[4] = {u8(!bottom && !right ? 255
                              : bottom && right ? 255
                                                : 0),
                           u8(!bottom && right  ? 255
                              : bottom && right ? 255
                                                : 0),
                           u8(bottom ? 255 : 0), 255};
      quarters.insert(quarters.end(), texel, texel + 4);
    }
  RwTexture* checker = texture(4, 4, quarters);
  // The file's corners run top left, bottom left, top right, bottom right (y from the top).
  SEPoly_t quad = {};
  const f32 corners[4][2] = {{20, 20}, {20, 100}, {120, 20}, {120, 100}};
  const f32 uv[4][2] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  for (int c = 0; c < 4; ++c) {
    quad.corners[c][0] = corners[c][0];
    quad.corners[c][1] = corners[c][1];
    quad.uv[c][0] = uv[c][0];
    quad.uv[c][1] = uv[c][1];
    for (u8& b : quad.colors[c]) b = 255;
  }
  ScreenUtil::SetScreenClient(&screen_engine_client);  // elements live in its memory
  ScreenPoly* poly = new (SCREEN_MEM_INIT, "SS-Poly") ScreenPoly(&quad, -1);
  ASSERT_NE(poly, nullptr);
  poly->SetTexture(checker);
  SEText_t record = {};
  record.x = 20;
  record.y = 140;
  record.width = 300;
  record.height = 40;
  const u8 yellow[4] = {255, 255, 0, 255};
  std::memcpy(record.color, yellow, 4);
  ScreenText* text = new (SCREEN_MEM_INIT, "SS-Text")
      ScreenText(&record, {load_font(0), sizeof(font_metrics)}, "Screen text");
  ASSERT_NE(text, nullptr);
  text->ProcessEngineEvent(nullptr, SCREEN_EVENT_INSERTED);
  ASSERT_NE(text->GetString(), nullptr);

  auto* stack = new (SCREEN_MEM_INIT, "SS-Stack") rvScreenEngineMatrixStack;
  stack->Init();
  stack->SetIdentity();
  const Screen3DVector move = {10, 0, 0};
  stack->Translate(&move);
  ScreenRenderInfo info = {0, stack, {1, 1, 1, 1}, {0, 0, 0, 0}};
  poly->Render(&info);
  text->Render(&info);
  screen_render_close_batch();

  std::vector<u8> px(200 * 160 * 4);
  gx_host_read_efb(0, 0, 200, 160, px.data());
  gxtest::expect_ref("screen_quad_and_text", px, 200, 160);

  delete text;
  delete poly;
  delete stack;
  ScreenUtil::SetScreenClient(nullptr);
}

}  // namespace
