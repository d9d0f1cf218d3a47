// The SVG text of a picture, made in-process.
#include "viewer/svg_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "tests/support/test_support.h"
#include "track/route.h"
#include "track/track_map.h"

namespace racetrack::testing {
namespace {

// load_map returns an empty Failure on success, hence EXPECT_FALSE. The file is needed only during
// the load, so its directory may go when this returns.
std::unique_ptr<TrackMap> map_of(const std::string& text) {
  TempDir dir;
  auto map = std::make_unique<TrackMap>();
  EXPECT_FALSE(map->load_map(dir.write("picture.map", text).c_str()));
  return map;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // The search moves on by one character, so overlapping matches count: "aaa" holds "aa" twice.
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++n;
  }
  return n;
}

// The text of the group filled with the colour.
std::string group_of(const std::string& svg, std::uint32_t colour) {
  char head[32];
  std::snprintf(head, sizeof head, "<g fill=\"#%06x\">", colour);
  std::size_t begin = svg.find(head);
  // A missing group gives an empty text, in which count finds 0, so a test fails on its number.
  if (begin == std::string::npos) return "";
  return svg.substr(begin, svg.find("</g>", begin) - begin);
}

TEST(SvgPicture, CellsOfOneKindInARowAreOneRectangle) {
  auto map = map_of(
      "s..xx.\n"
      "xxxxxx\n"
      "c.c..c\n");
  std::string svg = svg_picture(*map, Route(), "title");
  // Runs are joined along a row only: the "xx" on top touches the full row below, yet they make
  // two rectangles. The free runs are "..", "." in the top row and ".", ".." in the bottom one, so
  // four.
  EXPECT_EQ(count(group_of(svg, kWallColour), "<rect"), 2u);
  EXPECT_EQ(count(group_of(svg, kFreeColour), "<rect"), 4u);
  EXPECT_EQ(count(group_of(svg, kStartColour), "<rect"), 1u);
  EXPECT_EQ(count(group_of(svg, kGoalColour), "<rect"), 3u);

  // The whole middle row is one rectangle six cells wide.
  PictureLayout layout = picture_layout(*map, "title");
  std::string row = "<rect x=\"" + std::to_string(layout.left) + "\" y=\"" +
                    std::to_string(layout.top + layout.cell) + "\" width=\"" +
                    std::to_string(6 * layout.cell) + "\"";
  EXPECT_NE(group_of(svg, kWallColour).find(row), std::string::npos) << row;
}

TEST(SvgPicture, EveryLineEndsInCrLf) {
  auto map = map_of("s.c\n");
  Route route;
  route.push_back({1, 0});
  std::string svg = svg_picture(*map, route, "title");
  // Each CR LF holds one LF, so equal counts mean that no LF stands alone.
  EXPECT_EQ(count(svg, "\n"), count(svg, "\r\n"));
  EXPECT_EQ(svg.substr(svg.size() - 8), "</svg>\r\n");
}

TEST(SvgPicture, StepsAreNumberedOnSmallMapsOnly) {
  Route route;
  route.push_back({1, 0});
  // No acceleration keeps the speed of 1, so the car ends on x = 1 and then x = 2, and each step
  // has a label of its own.
  route.push_back({0, 0});

  auto small = map_of("s..c\n");
  std::string svg = svg_picture(*small, route, "title");
  EXPECT_TRUE(picture_layout(*small, "title").step_numbers);
  EXPECT_NE(svg.find(">1</text>"), std::string::npos);
  EXPECT_NE(svg.find(">2</text>"), std::string::npos);

  std::string text;
  // This is the largest square map, all free, with the start then put in its top left corner.
  for (int y = 0; y < kMaxMapSide; ++y) text += std::string(kMaxMapSide, '.') + "\n";
  text[0] = 's';
  auto large = map_of(text);
  EXPECT_FALSE(picture_layout(*large, "title").step_numbers);
  // Only the title line is text.
  EXPECT_EQ(count(svg_picture(*large, route, "title"), "<text"), 1u);
}

TEST(SvgPicture, StepsEndingOnOneCellShareOneLabel) {
  // Step 1 moves right; step 2 would leave the map and crashes in place;
  // step 3 stands still on the same cell.
  auto map = map_of("s.\n");
  Route route;
  route.push_back({1, 0});
  route.push_back({0, 0});
  route.push_back({0, 0});
  std::string svg = svg_picture(*map, route, "title");
  EXPECT_NE(svg.find(">1,2,3</text>"), std::string::npos) << svg;
}

TEST(SvgPicture, TitleIsEscaped) {
  auto map = map_of("s\n");
  std::string svg = svg_picture(*map, Route(), "a<b & \"c\"");
  // The "&" must be escaped before or apart from the others; escaped last, it would turn "&lt;"
  // into "&amp;lt;" and this exact match would fail.
  EXPECT_NE(svg.find("<title>a&lt;b &amp; &quot;c&quot;</title>"), std::string::npos);
}

}  // namespace
}  // namespace racetrack::testing
