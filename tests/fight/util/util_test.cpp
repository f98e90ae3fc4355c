// util_test.cpp -- the formatter of disc texts: the caller's conversions in order, anything else
// as it stands, bounded output.

#include "fight/util/util.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string format(const char* text, std::initializer_list<text_arg> args, size_t size = 64) {
  char out[64] = "untouched";
  format_text(out, size, text, args);
  return out;
}

TEST(TextFormatter, FillsTheExpectedConversionsAndPrintsTheRestAsItStands) {
  EXPECT_EQ(format("SOCKET %d AND", {fmt_d(2)}), "SOCKET 2 AND");
  EXPECT_EQ(format("%s WINS!", {fmt_s("LIN")}), "LIN WINS!");
  EXPECT_EQ(format("%02d:%02d", {fmt_02d(1), fmt_02d(5)}), "01:05");
  EXPECT_EQ(format("%d%% DAMAGE", {fmt_d(40)}), "40% DAMAGE");
  // A text that holds other conversions than the one expected prints them literally.
  EXPECT_EQ(format("%s%n%d", {fmt_d(7)}), "%s%n7");
  EXPECT_EQ(format("%x %d %d", {fmt_d(3)}), "%x 3 %d");  // a place left over stays
  EXPECT_EQ(format("%d", {fmt_s("a")}), "%d");           // a string where a number stands
  EXPECT_EQ(format("%s", {fmt_s(nullptr)}), "");
  EXPECT_EQ(format("100%", {}), "100%");
  EXPECT_EQ(format(nullptr, {fmt_d(1)}), "");
}

TEST(TextFormatter, CutsToTheBufferAndAlwaysEndsTheText) {
  char out[6];
  EXPECT_EQ(format_text(out, sizeof out, "PORT %d OF MANY", {fmt_d(12345)}), 5u);
  EXPECT_STREQ(out, "PORT ");
  EXPECT_EQ(format("%s!", {fmt_s("LONG NAME")}, 4), "LON");
  char untouched[2] = {'x', 'y'};
  EXPECT_EQ(format_text(untouched, 0, "abc", {}), 0u);
  EXPECT_EQ(untouched[0], 'x');
}

}  // namespace
