// The pixels of draw's page in a headless chromium: the car, the shaded next
// cells and the route so far, and the picture itself as the SVG file shows
// it, pixel for pixel.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/draw_page_e2e_test/drawn_page.h"
#include "tests/support/browser.h"
#include "tests/support/colour_match.h"
#include "tests/support/png_image.h"
#include "tests/support/test_support.h"
#include "tests/support/track_maps.h"
#include "viewer/draw_page.h"
#include "viewer/svg_picture.h"

namespace racetrack::testing {
namespace {

TEST(DrawPage, ScreenshotShowsTheCarTheShadedCellsAndTheRouteSoFar) {
  TempDir dir;
  std::string page = draw_page(dir, crash_map(), crash_route());
  auto map = loaded_map_file(crash_map());
  PictureLayout layout = picture_layout(*map, "");
  ASSERT_EQ(layout.cell, 32);  // large enough for the samples below to miss other marks

  Browser browser(900, 400);
  // The pixel a fraction (fx, fy) into cell (x, y) of the screenshot.
  Json origin;
  auto pixel = [&](const PngImage& image, int x, int y, double fx, double fy) {
    return image.rgb(static_cast<int>(origin[0].as_double() + layout.left + (x + fx) * layout.cell),
                     static_cast<int>(origin[1].as_double() + layout.top + (y + fy) * layout.cell));
  };
  auto shoot = [&](int step) {
    browser.open(file_url(page) + "#step=" + std::to_string(step));
    origin = browser.evaluate(
        "(function () { var r = document.getElementById('overlay').getBoundingClientRect();"
        " return [r.left, r.top]; })()");
    return browser.screenshot();
  };

  // After the crash: the car stands at (10, 1); the goal below it, the free
  // cells above it and the walls beside it are shaded; (8, 0) is not.
  PngImage crashed = shoot(5);
  EXPECT_TRUE(same_colour(pixel(crashed, 10, 1, 0.5, 0.5), kCarColour));
  EXPECT_TRUE(same_colour(pixel(crashed, 10, 2, 0.15, 0.85),
                          blend(kNextGoalColour, kGoalColour, kNextShadeOpacity)));
  EXPECT_TRUE(same_colour(pixel(crashed, 9, 0, 0.15, 0.85),
                          blend(kNextFreeColour, kFreeColour, kNextShadeOpacity)));
  EXPECT_TRUE(same_colour(pixel(crashed, 11, 1, 0.5, 0.5),
                          blend(kNextCrashColour, kWallColour, kNextShadeOpacity)));
  EXPECT_TRUE(same_colour(pixel(crashed, 8, 0, 0.15, 0.2), kFreeColour));
  // The route through (4, 0) has been driven: drawn strongly.
  EXPECT_TRUE(same_colour(pixel(crashed, 4, 0, 0.5, 0.5), kRouteColour));

  // After the first step the car stands at (1, 0) and the route through
  // (4, 0) lies ahead: drawn faintly.
  PngImage first = shoot(1);
  EXPECT_TRUE(same_colour(pixel(first, 1, 0, 0.5, 0.5), kCarColour));
  EXPECT_TRUE(same_colour(pixel(first, 4, 0, 0.5, 0.5), blend(kRouteColour, kFreeColour, 0.25)));
  EXPECT_TRUE(same_colour(pixel(first, 3, 0, 0.15, 0.85),
                          blend(kNextFreeColour, kFreeColour, kNextShadeOpacity)));
  // The car is no longer where it stood after the crash.
  EXPECT_FALSE(same_colour(pixel(first, 10, 1, 0.5, 0.5), kCarColour));
  expect_quiet(browser, {page});
}

TEST(DrawPage, ShowsThePictureOfTheSvgPixelForPixel) {
  TempDir dir;
  std::string track = source_dir() + "/docs/known-barto-big.map";
  std::string route = dir.file("track.route");
  expect_silent(run_program(solve_binary(), {track, route}));
  std::string svg = dir.file("track.svg");
  expect_silent(run_program(draw_binary(), {track, route, svg}));
  std::string page = draw_page(dir, track, route);

  Browser browser(1100, 1300);
  browser.open(file_url(svg));
  PngImage alone = browser.screenshot();
  browser.open(file_url(page) + "#step=3");
  // Without the page's own marks and with the route at full strength.
  Json origin = browser.evaluate(
      "(function () { document.getElementById('overlay').style.display = 'none';"
      " var style = document.createElement('style');"
      " style.textContent = '#picture * { opacity: 1 !important; }';"
      " document.head.appendChild(style);"
      " var r = document.getElementById('picture').getBoundingClientRect();"
      " return [r.left, r.top, r.width, r.height]; })()");
  PngImage shown = browser.screenshot();

  int left = static_cast<int>(origin[0].as_double());
  int top = static_cast<int>(origin[1].as_double());
  int width = static_cast<int>(origin[2].as_double());
  int height = static_cast<int>(origin[3].as_double());
  ASSERT_LE(left + width, shown.width);
  ASSERT_LE(top + height, shown.height);
  ASSERT_LE(width, alone.width);
  ASSERT_LE(height, alone.height);
  int differing = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (shown.rgb(left + x, top + y) != alone.rgb(x, y)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0) << "of " << width * height << " pixels";
  expect_quiet(browser, {page, svg});
}

}  // namespace
}  // namespace racetrack::testing
