// The SVG text of a picture, in both its forms, made in-process.
#include "viewer/svg_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/track_maps.h"
#include "track/route.h"
#include "track/track_map.h"
#include "viewer/draw_page.h"

namespace racetrack::testing {
namespace {

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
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
  if (begin == std::string::npos) return "";
  return svg.substr(begin, svg.find("</g>", begin) - begin);
}

TEST(SvgPicture, CellsOfOneKindInARowAreOneRectangle) {
  auto map = loaded_map(
      "s..xx.\n"
      "xxxxxx\n"
      "c.c..c\n");
  std::string svg = svg_picture(*map, Route(), "title");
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
  auto map = loaded_map("s.c\n");
  Route route;
  route.push_back({1, 0});
  std::string svg = svg_picture(*map, route, "title");
  EXPECT_EQ(count(svg, "\n"), count(svg, "\r\n"));
  EXPECT_EQ(svg.substr(svg.size() - 8), "</svg>\r\n");
}

TEST(SvgPicture, StepsAreNumberedOnSmallMapsOnly) {
  Route route;
  route.push_back({1, 0});
  route.push_back({0, 0});

  auto small = loaded_map("s..c\n");
  std::string svg = svg_picture(*small, route, "title");
  EXPECT_TRUE(picture_layout(*small, "title").step_numbers);
  EXPECT_NE(svg.find(">1</text>"), std::string::npos);
  EXPECT_NE(svg.find(">2</text>"), std::string::npos);

  std::string text;
  for (int y = 0; y < kMaxMapSide; ++y) text += std::string(kMaxMapSide, '.') + "\n";
  text[0] = 's';
  auto large = loaded_map(text);
  EXPECT_FALSE(picture_layout(*large, "title").step_numbers);
  // Only the title line is text.
  EXPECT_EQ(count(svg_picture(*large, route, "title"), "<text"), 1u);
}

// The drawing commands of the route's path.
std::string route_path(const std::string& svg) {
  std::size_t begin = svg.find("<path fill=\"none\" stroke=\"#7b2fbf\"");
  if (begin == std::string::npos) return "";
  begin = svg.find(" d=\"", begin) + 4;
  return svg.substr(begin, svg.find('"', begin) - begin);
}

Route route_of(const std::vector<Acceleration>& steps, int repeats = 1) {
  Route route;
  for (int i = 0; i < repeats; ++i) {
    for (const Acceleration& a : steps) route.push_back(a);
  }
  return route;
}

// Rocks between the first two cells: right, stop, back, stop.
const std::vector<Acceleration> kRock = {{1, 0}, {-1, 0}, {-1, 0}, {1, 0}};

TEST(SvgPicture, StepsEndingOnOneCellShareOneLabelOfRanges) {
  struct Case {
    const char* what;
    std::string map;
    Route route;
    std::vector<std::string> labels;  // each exactly once, in this order
  };
  const Case cases[] = {
      // Step 1 moves right; step 2 would leave the map and crashes in place;
      // step 3 stands still on the same cell.
      {"one range", "s.\n", route_of({{1, 0}, {0, 0}, {0, 0}}), {"1-3"}},
      // Out to the right end and back: cell 1 is passed by steps 1, 6 and 9.
      {"single steps",
       "s...\n",
       route_of({{1, 0}, {0, 0}, {0, 0}, {0, 0}, {-1, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}}),
       {"1, 6, 9", "2, 5", "3-4", "7-8"}},
      {"ranges and an ellipsis",
       "s.\n",
       route_of(kRock, 10),
       {"1-2, 5-6, &#8230;", "3-4, 7-8, &#8230;"}},
      {"first range always whole", "s.\n", route_of({{0, 0}}, 12345), {"1-12345"}},
      // The middle cell's ranges make exactly twelve characters: all shown.
      {"twelve characters whole",
       "s..\n",
       route_of({{1, 0},
                 {-1, 0},
                 {0, 0},
                 {-1, 0},
                 {1, 0},
                 {1, 0},
                 {-1, 0},
                 {-1, 0},
                 {1, 0},
                 {1, 0},
                 {0, 0}}),
       {"1-3, 6-7, 10", "4-5, 8-9", "11"}},
      // Once a range does not fit, no later one is shown, however short: the
      // middle cell's 15 would fit after "1-3, 6-7", but comes after 10-12.
      {"nothing after the ellipsis",
       "s..\n",
       route_of({{1, 0},
                 {-1, 0},
                 {0, 0},
                 {-1, 0},
                 {1, 0},
                 {1, 0},
                 {-1, 0},
                 {-1, 0},
                 {1, 0},
                 {1, 0},
                 {-1, 0},
                 {0, 0},
                 {-1, 0},
                 {1, 0},
                 {1, 0},
                 {0, 0}}),
       {"1-3, 6-7, &#8230;", "4-5, 8-9, &#8230;", "16"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string svg = svg_picture(*loaded_map(c.map), c.route, "title");
    std::size_t at = 0;
    for (const std::string& label : c.labels) {
      std::string text = ">" + label + "</text>";
      EXPECT_EQ(count(svg, text), 1u) << text;
      std::size_t found = svg.find(text);
      EXPECT_GE(found, at) << text;
      at = found;
    }
    EXPECT_EQ(count(svg, "<text"), c.labels.size() + 1);  // and the title
  }
}

TEST(SvgPicture, RepeatedLandingsCrashesAndSegmentsAreDrawnOnce) {
  // Rocking between two cells 1000 times: two landing cells, no crash.
  auto map = loaded_map("s.\n");
  std::string svg = svg_picture(*map, route_of(kRock, 1000), "title");
  EXPECT_EQ(count(group_of(svg, kRouteColour), "<circle"), 2u);
  // One stretch from the start to cell 1, where the car stops: every later
  // segment was drawn before, or stays on one cell.
  EXPECT_EQ(count(route_path(svg), "M"), 1u);
  EXPECT_LT(svg.size(), 4000u);

  // Against a wall 1000 times: one crash cell, its cross once.
  auto walled = loaded_map("sx\n");
  std::string crashes = svg_picture(*walled, route_of({{1, 0}}, 1000), "title");
  EXPECT_EQ(count(crashes, "m0 "), 1u);
  EXPECT_EQ(count(group_of(crashes, kRouteColour), "<circle"), 0u);
}

TEST(SvgPicture, AStretchDrivenAgainStartsANewOneAtItsNextNewSegment) {
  // Steps: 1 to cell 1, 2 stops there, 3 back to the start (drawn already),
  // 4 stops, 5 to cell 1 (drawn), 6 to cell 2 and 7 to cell 3 (both new).
  auto map = loaded_map("s...\n");
  Route route = route_of({{1, 0}, {-1, 0}, {-1, 0}, {1, 0}, {1, 0}, {0, 0}, {0, 0}});
  PictureLayout layout = picture_layout(*map, "title");
  auto point = [&](int x) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g,%g", layout.centre_x(x), layout.centre_y(0));
    return std::string(buffer);
  };
  // A stop stays in the stretch it continues, as in a picture of a route that
  // repeats nothing, but starts none.
  std::string expected;
  const std::pair<const char*, int> parts[] = {{"M", 0},  {" ", 1}, {" ", 1},
                                               {" M", 1}, {" ", 2}, {" ", 3}};
  for (const auto& [lead, x] : parts) {
    expected += lead;
    expected += point(x);
  }
  EXPECT_EQ(route_path(svg_picture(*map, route, "title")), expected);
}

TEST(SvgPicture, TitleIsEscaped) {
  auto map = loaded_map("s\n");
  std::string svg = svg_picture(*map, Route(), "a<b & \"c\"");
  EXPECT_NE(svg.find("<title>a&lt;b &amp; &quot;c&quot;</title>"), std::string::npos);
}

// The standalone picture as the inline form should be: without the XML
// declaration and namespace, with the page's id, and each group filled with
// a colour that holds only rectangles as one path of the same rectangles
// (none where the group is empty). Read line by line from the text.
std::string as_inline(const std::string& svg) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < svg.size();) {
    std::size_t end = svg.find("\r\n", at);
    lines.push_back(svg.substr(at, end - at));
    at = end + 2;
  }
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.rfind("<?xml ", 0) == 0) continue;
    static const std::string kHead = "<svg xmlns=\"http://www.w3.org/2000/svg\" ";
    if (line.rfind(kHead, 0) == 0) {
      out += "<svg id=\"picture\" ";
      out.append(line, kHead.size());
      out += "\r\n";
      continue;
    }
    if (line.size() == 18 && line.rfind("<g fill=\"#", 0) == 0) {
      std::string d;
      std::size_t j = i + 1;
      int x, y, w, h;
      for (; j < lines.size(); ++j) {
        char tail = 0;
        if (std::sscanf(lines[j].c_str(), "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\"/%c",
                        &x, &y, &w, &h, &tail) != 5 || tail != '>') {
          break;
        }
        char rect[96];
        std::snprintf(rect, sizeof rect, "M%d %dh%dv%dh%dz", x, y, w, h, -w);
        d += rect;
      }
      if (j < lines.size() && lines[j] == "</g>") {
        if (!d.empty()) {
          out += "<path fill=\"";
          out.append(line, 9, 8);
          out += " d=\"";
          out += d;
          out += "\"/>\r\n";
        }
        i = j;
        continue;
      }
    }
    out += line;
    out += "\r\n";
  }
  return out;
}

// The picture of draw's page draws what the standalone picture draws, with
// the cells of each kind as one element.
TEST(SvgPicture, InlineFormIsTheStandaloneOneWithOnePathForEachKindOfCell) {
  std::string wide = "s" + std::string(98, '.') + "c\n";
  for (int y = 1; y < 100; ++y) {
    wide += y % 7 == 0 ? 'x' : ':';
    wide.append(99, '.');
    wide += '\n';
  }
  struct Case {
    const char* what;
    std::string map;
    Route route;
  };
  const Case cases[] = {
      {"every kind, numbered steps, a crash", "xxxxxx\nxs..:x\nx.xxcx\nxxxxxx\n",
       route_of({{1, 0}, {1, 0}, {0, 1}, {1, 0}, {0, 1}})},
      {"too large for numbers", wide, route_of({{1, 0}, {1, 1}, {0, 0}, {-1, 0}})},
      {"only the start, no route", "s\n", Route()},
      {"every step crashes: no dots", "sx\n.c\n", route_of({{1, 0}}, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto map = loaded_map(c.map);
    const std::string standalone = svg_picture(*map, c.route, "title");
    const std::string inline_form = svg_picture(*map, c.route, "title", PictureForm::kInline);
    EXPECT_EQ(inline_form, as_inline(standalone));
    EXPECT_EQ(count(inline_form, "<rect x="), 0u);
    EXPECT_NE(standalone, inline_form);
  }
}

// The page shows the title in its head and in its picture, escaped in both.
TEST(HtmlPage, TitleIsEscaped) {
  auto map = loaded_map("sc\n");
  const std::string page = draw_page(*map, route_of({{1, 0}}), "a<b & \"c\"", "verdict");
  EXPECT_GE(count(page, "<title>a&lt;b &amp; &quot;c&quot;</title>"), 1u);
  EXPECT_GE(count(page, "a&lt;b &amp; &quot;c&quot;"), 2u);
  EXPECT_EQ(count(page, "a<b"), 0u);
  EXPECT_EQ(count(page, "& \"c"), 0u);
}

}  // namespace
}  // namespace racetrack::testing
