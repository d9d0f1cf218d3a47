// The pictures that draw writes: byte for byte for the crash example,
// well-formed XML for a range of maps and routes, and, rendered to pixels,
// the colours where the cells and the route's end must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "tests/support/colour_match.h"
#include "tests/support/map_gen.h"
#include "tests/support/png_image.h"
#include "tests/support/test_support.h"
#include "tests/support/track_maps.h"
#include "track/track_map.h"
#include "viewer/svg_picture.h"

namespace racetrack::testing {
namespace {

std::string room_map() { return examples_dir() + "/room.map"; }
// The crash example's route with LF line ends, as an editor may save it.
constexpr char kCrashRouteLf[] = "1, 0\n1, 0\n1, 0\n1, -1\n-1, 1\n0, -1\n";

// Draws and expects the silent success.
std::string draw(const TempDir& dir, const std::string& map, const std::string& route_text,
                 const std::string& name = "picture.svg") {
  std::string route = dir.write(name + ".route", route_text);
  std::string picture = dir.file(name);
  RunResult run = run_program(draw_binary(), {map, route, picture});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  return picture;
}

void expect_well_formed(const std::string& picture) {
  std::string xmllint = required_program("xmllint");
  if (xmllint.empty()) return;
  RunResult run = run_program(xmllint, {"--noout", picture});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

PngImage render(const std::string& picture) {
  std::string rsvg = required_program("rsvg-convert");
  if (rsvg.empty()) return {};
  std::string png = picture + ".png";
  RunResult run = run_program(rsvg, {"--format=png", "--output=" + png, picture});
  EXPECT_EQ(run.status, 0) << run.err;
  return decode_png(read_file(png));
}

std::string title_of(const std::string& svg) {
  std::size_t begin = svg.find("<title>");
  std::size_t end = svg.find("</title>");
  if (begin == std::string::npos || end == std::string::npos) return "";
  return svg.substr(begin + 7, end - begin - 7);
}

TEST(DrawGolden, CrashExampleMatchesItsGoldenPicture) {
  // After a deliberate change of the picture, review the new drawing and
  // replace the golden file with:
  //   build/bin/draw examples/crash.map examples/crash.route tests/golden/crash.svg
  TempDir dir;
  std::string picture = dir.file("crash.svg");
  RunResult run =
      run_program(draw_binary(), {crash_map(), crash_route(), picture});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(read_file(picture), read_file(source_dir() + "/tests/golden/crash.svg"));
}

TEST(DrawTitle, GivesSizeStepsAndTheCheckersVerdict) {
  TempDir dir;
  struct Case {
    std::string map;
    std::string route;
    std::string size;
  };
  const Case cases[] = {
      {crash_map(), kCrashRouteLf, "12 x 3"},
      {crash_map(), "1, 0\n1, 0\n", "12 x 3"},
      {room_map(), "", "8 x 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    std::string route = dir.write("title.route", c.route);
    std::string picture = dir.file("title.svg");
    run_program(draw_binary(), {c.map, route, picture});
    std::string verdict = run_program(test_binary(), {c.map, route}).out;
    ASSERT_GE(verdict.size(), 2u);
    verdict.resize(verdict.size() - 2);  // the CR LF
    std::size_t steps = std::count(c.route.begin(), c.route.end(), '\n');
    EXPECT_EQ(title_of(read_file(picture)),
              "Mapa " + c.size + ", trasa " + std::to_string(steps) + " kroku: " + verdict);
  }
}

TEST(DrawWellFormed, PicturesAreWellFormedXml) {
  TempDir dir;
  // A real track, solved.
  std::string track = source_dir() + "/docs/known-barto-big.map";
  std::string solved = dir.file("track.route");
  ASSERT_EQ(run_program(solve_binary(), {track, solved}).out, "");

  struct Case {
    std::string name;
    std::string map;
    std::string route;
  };
  const Case cases[] = {
      {"crash", crash_map(), kCrashRouteLf},
      {"bad-end", room_map(), "0, -1\n1, 0\n"},
      {"empty-route", crash_map(), ""},
      {"one-cell", dir.write("one.map", "s"), "1, 1\n0, 0\n"},
      {"real-track", track, read_file(solved)},
      {"largest", dir.write("largest.map", largest_map()), random_route(5000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_well_formed(draw(dir, c.map, c.route, c.name + ".svg"));
  }
  // The largest map with a long route stays a file of a few megabytes.
  EXPECT_LT(read_file(dir.file("largest.svg")).size(), 4u << 20);
}

// The pixel a fraction (fx, fy) into cell (x, y).
std::uint32_t pixel_in_cell(const PngImage& image, const PictureLayout& layout, int x, int y,
                            double fx, double fy) {
  return image.rgb(static_cast<int>(layout.left + (x + fx) * layout.cell),
                   static_cast<int>(layout.top + (y + fy) * layout.cell));
}

// The pixel on the ring round the final position, straight below its centre.
std::uint32_t pixel_on_ring(const PngImage& image, const PictureLayout& layout, int x, int y) {
  return image.rgb(static_cast<int>(layout.centre_x(x)),
                   static_cast<int>(layout.centre_y(y) + layout.ring_radius));
}

TEST(DrawRendered, CrashExampleShowsCellsCrashAndGoodEnd) {
  TempDir dir;
  PngImage image = render(draw(dir, crash_map(), kCrashRouteLf));
  if (image.width == 0) return;
  auto map = loaded_map_file(crash_map());
  PictureLayout layout = picture_layout(*map, "");
  ASSERT_EQ(layout.cell, 32);  // large enough for the samples below to miss the route
  // The width depends on the title; the layout of the grid does not.
  EXPECT_EQ(image.height, layout.height);

  // The start cell's upper left, away from the route leaving to the right.
  EXPECT_TRUE(same_colour(pixel_in_cell(image, layout, 0, 0, 0.2, 0.2), kStartColour));
  EXPECT_TRUE(same_colour(pixel_in_cell(image, layout, 0, 1, 0.5, 0.5), kWallColour));
  EXPECT_TRUE(same_colour(pixel_in_cell(image, layout, 5, 0, 0.5, 0.2), kFreeColour));
  // The goal cell, outside the ring drawn in it.
  EXPECT_TRUE(same_colour(pixel_in_cell(image, layout, 10, 2, 0.12, 0.12), kGoalColour));
  EXPECT_TRUE(same_colour(pixel_on_ring(image, layout, 10, 2), kGoodEndColour));
  // The fifth step crashed where the car stood, in the middle row: the lower
  // right arm of the cross, away from the dot in the centre.
  EXPECT_TRUE(same_colour(pixel_in_cell(image, layout, 10, 1, 0.74, 0.74), kCrashColour));
}

TEST(DrawRendered, RouteEndingOffTheGoalIsRingedAsBad) {
  TempDir dir;
  // One step down from the start cell at (1, 1) onto the free cell (1, 2).
  PngImage image = render(draw(dir, room_map(), "0, -1\n"));
  if (image.width == 0) return;
  auto map = loaded_map_file(room_map());
  PictureLayout layout = picture_layout(*map, "");
  EXPECT_EQ(image.height, layout.height);

  EXPECT_TRUE(same_colour(pixel_on_ring(image, layout, 1, 2), kBadEndColour));
  EXPECT_TRUE(same_colour(pixel_in_cell(image, layout, 1, 1, 0.2, 0.2), kStartColour));
  EXPECT_TRUE(same_colour(pixel_in_cell(image, layout, 5, 3, 0.5, 0.5), kGoalColour));
  EXPECT_TRUE(same_colour(pixel_in_cell(image, layout, 6, 3, 0.5, 0.5), kGoalColour));
  EXPECT_TRUE(same_colour(pixel_in_cell(image, layout, 2, 2, 0.5, 0.5), kWallColour));
  EXPECT_TRUE(same_colour(pixel_in_cell(image, layout, 4, 2, 0.5, 0.5), kFreeColour));
}

TEST(DrawRendered, LongStepLabelsAtTheRightEdgeStayInsideThePicture) {
  // Twenty columns, the start in the last but one: rocking between the last
  // two cells gives both long labels, the last cell's at the map's right edge.
  TempDir dir;
  std::string map = dir.write("edge.map", std::string(18, '.') + "s.\n");
  std::string rock;
  for (int i = 0; i < 40; ++i) rock += "1, 0\n-1, 0\n-1, 0\n1, 0\n";
  std::string picture = draw(dir, map, rock);
  PngImage image = render(picture);
  if (image.width == 0) return;
  auto loaded = loaded_map_file(map);
  PictureLayout layout = picture_layout(*loaded, "");
  ASSERT_TRUE(layout.step_numbers);
  int grid_right = layout.left + 20 * layout.cell;
  bool label_right_of_grid = false;
  // Below the title line: the labels, and white margin round them.
  for (int y = layout.top; y < image.height; ++y) {
    for (int x = grid_right + 1; x < image.width; ++x) {
      bool white = same_colour(image.rgb(x, y), 0xffffff);
      if (x >= image.width - 3) {
        EXPECT_TRUE(white) << "at " << x << ", " << y;
      }
      if (!white) label_right_of_grid = true;
    }
  }
  EXPECT_TRUE(label_right_of_grid);
}

}  // namespace
}  // namespace racetrack::testing
