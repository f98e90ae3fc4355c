// texts_test.cpp -- the built-in texts, the button-token rewrite, fonts and text objects.

#include <cstring>

#include "tests/scene/twod/scene_fixture.h"

namespace {
s32 language = 5;
}

TEST(BuiltinTexts, LookupByLanguageSlotAndBadRowsGiveASpace) {
  service_guard services;
  EXPECT_STREQ(get_string(-1), " ");
  EXPECT_STREQ(get_string(155), " ");
  EXPECT_STREQ(get_string(154), "");
  EXPECT_STREQ(get_string(7), "%s WINS!");
  rv_services.get_language_setting = [] { return language; };
  const char* expected[] = {nullptr,     "\xA1%s GANA!", "%s GEWINNT!",
                            "%s GAGNE!", "%s VINCE!",    "%s WINS!"};
  for (language = 1; language <= 5; language++) EXPECT_STREQ(get_string(7), expected[language]);
  language = 5;
  EXPECT_STREQ(get_string(112), "BE LOST");
  EXPECT_STREQ(string_table[112][0], "BE LOST !");
  EXPECT_STREQ(get_string_ext(string_table, 3, 4), " ");  // beyond the caller's count
}

TEST(ButtonTokens, RowsGiveTheGlyphOfTheirBit) {
  switch_map_row rows[16] = {};
  for (u32 j = 0; j < 16; j++) rows[j].switch_bit = 1u << j;
  rows[0].switch_bit = 0x2000;  // 'l' shows the glyph of bit 13 ('/'), bit 15 ('.') swapped
  rows[1].switch_bit = 0x0;     // no bit: left alone
  rows[2].switch_bit = 0x3;     // two bits: left alone
  char text[] = "lrRA.z";
  rewrite_button_string(movelist_charmap, text, 0, rows);
  EXPECT_STREQ(text, "/rRA.z");
  char swapped[] = "l";
  rewrite_button_string(movelist_charmap, swapped, 1, rows);
  EXPECT_EQ(swapped[0], movelist_charmap[15]);
}

using TextObjects = SceneTwod;

TEST_F(TextObjects, AlignmentRulesPlaceTheText) {
  load_sample_font(0);
  rvpdata_string_obj* obj = string_center_xy(7, 0, "ABC", 320, 100, 5);
  ASSERT_NE(obj, nullptr);
  EXPECT_EQ(obj->draw_x, 320 - obj->width / 2);
  obj->width = 101;
  string_obj_set_halign(obj, 1);
  EXPECT_EQ(obj->draw_x, 270);  // the half is truncated toward zero
  string_obj_set_halign(obj, 2);
  EXPECT_EQ(obj->draw_x, 219);

  font_table[0].font.metrics->nominal_height = 15;
  string_obj_set_valign(obj, &font_table[0].font, 1);
  EXPECT_EQ(obj->draw_y, 100 - 7);
  obj->box_height = 40;
  obj->height = 20;
  string_obj_set_valign(obj, &font_table[0].font, 1);
  EXPECT_EQ(obj->draw_y, 100 - 20 + 10 - 15);
  string_obj_set_valign(obj, &font_table[0].font, 2);
  EXPECT_EQ(obj->draw_y, 60);

  update_string_obj(obj, 0, nullptr);  // shows nothing, keeps the object
  EXPECT_EQ(obj->width, 0);
  EXPECT_STREQ(obj->text, "");
  EXPECT_EQ(string_left_xy(1, 3, "A", 0, 0, 0), nullptr);  // font 3 is not loaded
}

TEST_F(TextObjects, LoadingALoadedFontKeepsItsSettings) {
  load_sample_font(1);
  RwTexture* t = font_table[1].font.texture;
  EXPECT_EQ(RwTextureGetFilterMode(t), rwFILTERNEAREST);
  RwTextureSetFilterMode(t, rwFILTERLINEAR);
  EXPECT_EQ(load_named_font("menu_large_font")->texture.get(), t);
  EXPECT_EQ(RwTextureGetFilterMode(t), rwFILTERLINEAR);
  EXPECT_EQ(load_named_font("NO_SUCH_FONT"), nullptr);
  EXPECT_GT(get_font_height(1), 0);
  unload_font(1);
  EXPECT_EQ(get_font_height(1), 0);
}

// The rows between the named fonts hold none: they load nothing and draw nothing, like a number
// outside the table.
TEST_F(TextObjects, RowsWithoutAFontLoadNothing) {
  for (s32 font : {-1, 18, 19, 21, 28, 30, FONT_COUNT}) {
    SCOPED_TRACE(font);
    EXPECT_EQ(load_font(font), nullptr);
    EXPECT_EQ(get_font_height(font), 0);
    EXPECT_EQ(string_center_xy(1, font, "A", 0, 0, 0), nullptr);
  }
  EXPECT_EQ(load_named_font(""), nullptr);
  for (s32 font : {20, 29, 31}) EXPECT_NE(font_table[font].name, nullptr) << font;
}
