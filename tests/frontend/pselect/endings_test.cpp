// endings_test.cpp -- the endings' table and text timing, and the credits' lines: placed from
// their two texts, scrolled by the accumulated speed, destroyed at the screen's bottom, so that
// the credits end only once the last line has passed it; drawn with the sample font.
#include <gtest/gtest.h>

#include "frontend/menus/menus.h"
#include "frontend/pselect/pselect.h"
#include "tests/scene/twod/scene_fixture.h"

namespace {

TEST(Endings, TableRowsThumbnailsAndTheTextTimeAtFiftyHertz) {
  EXPECT_EQ(ending_text_ticks(600, 50), 479);
  EXPECT_EQ(ending_text_ticks(600, 60), 600);
  s32 rows = 0, three = 0;
  for (s32 c = 0; c < 44; ++c)
    if (const ending_row* row = find_ending_row(c)) {
      ++rows;
      three += row->three_pictures;
      EXPECT_EQ(row->character, c);
      EXPECT_STREQ(get_ending_thumbnail_name(c), row->thumbnail);
    }
  EXPECT_EQ(rows, ENDING_ROWS);
  EXPECT_EQ(three, 1);
  EXPECT_TRUE(find_ending_row(8)->three_pictures);
  EXPECT_EQ(find_ending_row(7)->speech, 6783);
  EXPECT_EQ(find_ending_row(31)->speech, 6810);
  EXPECT_EQ(get_ending_thumbnail_name(2), nullptr);  // no ending: the gallery does not list it
  EXPECT_EQ(find_ending_row(NO_ENDING_CHARACTER), nullptr);
}

class Credits : public SceneTwod {
 protected:
  void SetUp() override {
    SceneTwod::SetUp();
    load_sample_font(8);
  }
};

TEST_F(Credits, LinesScrollAtHalfSpeedAndTheLastEndsThemAtTheBottom) {
  credits_place_text("Lead", "Ana", 0);
  credits_place_text(nullptr, "Bo", 1);
  ASSERT_EQ(count_scrolling_text_strings(), 3);
  f32 accumulator = 0.0f;
  // Half a pixel a tick: the lines reach 480 from -29 after 2 x 509 ticks.
  s32 ticks = 0;
  while (count_scrolling_text_strings() > 0 && ticks < 2000) {
    scroll_text_strings(&accumulator, 0.5f);
    ++ticks;
    if (ticks == 1017) {
      EXPECT_EQ(count_scrolling_text_strings(), 3);
    }
  }
  EXPECT_EQ(ticks, 1018);
  EXPECT_EQ(count_scrolling_text_strings(), 0);
}

}  // namespace
