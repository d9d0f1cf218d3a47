// The page that draw writes for a name ending in .html: its bytes, and, in a
// headless chromium, what it shows at each step, how its keys, buttons and
// slider move it, and the pixels of the car and of the shaded next cells.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/browser.h"
#include "tests/support/colour_match.h"
#include "tests/support/map_gen.h"
#include "tests/support/png_image.h"
#include "tests/support/test_support.h"
#include "track/track_map.h"
#include "viewer/html_page.h"
#include "viewer/svg_picture.h"

namespace racetrack::testing {
namespace {

std::string crash_map() { return examples_dir() + "/crash.map"; }
std::string crash_route() { return examples_dir() + "/crash.route"; }

// Draws the route on the map into a page of the directory and expects the
// silent success.
std::string draw_page(const TempDir& dir, const std::string& map, const std::string& route,
                      const std::string& name = "page.html") {
  std::string page = dir.file(name);
  expect_silent(run_program(draw_binary(), {map, route, page}));
  return page;
}

std::unique_ptr<TrackMap> load(const std::string& path) {
  auto map = std::make_unique<TrackMap>();
  EXPECT_FALSE(map->load_map(path.c_str()));
  return map;
}

std::string panel(Browser& browser) {
  return browser.evaluate("document.getElementById('panel').innerText").as_string();
}

std::string address_fragment(Browser& browser) {
  return browser.evaluate("location.hash").as_string();
}

// The page wrote nothing to its console and asked for nothing but itself.
void expect_quiet(const Browser& browser, const std::vector<std::string>& pages) {
  EXPECT_EQ(browser.console(), std::vector<std::string>());
  for (const std::string& url : browser.requests()) {
    bool own = false;
    for (const std::string& page : pages) own = own || url == file_url(page);
    EXPECT_TRUE(own) << "request for " << url;
  }
}

constexpr char kStart[] = "krok 0 z 6\nsloupec 0, radek 0\nrychlost 0, 0";
constexpr char kEnd[] =
    "krok 6 z 6\n0, -1\nsloupec 10, radek 2\nrychlost 0, 1\nTrasa je v poradku, ma 6 kroku.";

TEST(DrawPage, PanelShowsTheStepOfTheAddress) {
  TempDir dir;
  std::string crash = draw_page(dir, crash_map(), crash_route(), "crash.html");
  // Two steps that end short of the goal, written on one line with signs.
  std::string short_page =
      draw_page(dir, crash_map(), dir.write("short.route", "1,0 +1,-0"), "short.html");
  std::string empty_page = draw_page(dir, crash_map(), dir.write("empty.route", ""), "empty.html");
  struct Case {
    std::string page;
    std::string fragment;
    std::string panel;
    std::string shown_fragment;
  };
  const Case cases[] = {
      {crash, "", kStart, "#step=0"},
      {crash, "#step=0", kStart, "#step=0"},
      {crash, "#step=1", "krok 1 z 6\n1, 0\nsloupec 1, radek 0\nrychlost 1, 0", "#step=1"},
      {crash, "#step=3", "krok 3 z 6\n1, 0\nsloupec 6, radek 0\nrychlost 3, 0", "#step=3"},
      {crash, "#step=4", "krok 4 z 6\n1, -1\nsloupec 10, radek 1\nrychlost 4, 1", "#step=4"},
      {crash, "#step=5", "krok 5 z 6\n-1, 1\nsloupec 10, radek 1\nrychlost 0, 0\nnaraz", "#step=5"},
      {crash, "#step=6", kEnd, "#step=6"},
      {crash, "#step=99", kEnd, "#step=6"},
      {crash, "#step=123456789012345678901234567890", kEnd, "#step=6"},
      {crash, "#step=-1", kStart, "#step=0"},
      {crash, "#krok", kStart, "#step=0"},
      // Digits only, as on the game page: anything else is the start.
      {crash, "#step=1e309", kStart, "#step=0"},
      {crash, "#step=1.5", kStart, "#step=0"},
      {crash, "#step=abc", kStart, "#step=0"},
      {short_page, "#step=2",
       "krok 2 z 2\n1, 0\nsloupec 3, radek 0\nrychlost 2, 0\nTrasa neskoncila v cili!", "#step=2"},
      {empty_page, "#step=3",
       "krok 0 z 0\nsloupec 0, radek 0\nrychlost 0, 0\nTrasa neskoncila v cili!", "#step=0"},
  };
  Browser browser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page + c.fragment);
    browser.open(file_url(c.page) + c.fragment);
    EXPECT_EQ(panel(browser), c.panel);
    EXPECT_EQ(address_fragment(browser), c.shown_fragment);
    EXPECT_EQ(browser.evaluate("'#step=' + document.getElementById('slider').value"),
              c.shown_fragment);
  }
  expect_quiet(browser, {crash, short_page, empty_page});
}

// The nine shaded cells as "column,row:class", row by row.
std::string shaded_cells(Browser& browser, const PictureLayout& layout) {
  return browser
      .evaluate("Array.from(document.querySelectorAll('#next-cells rect'), function (r) {"
                " return ((r.x.baseVal.value - " + std::to_string(layout.left) + ") / " +
                std::to_string(layout.cell) + ") + ',' + ((r.y.baseVal.value - " +
                std::to_string(layout.top) + ") / " + std::to_string(layout.cell) +
                ") + ':' + r.getAttribute('class'); }).join(' ')")
      .as_string();
}

TEST(DrawPage, NextCellsAreClassedByWhatLandingThereWouldDo) {
  TempDir dir;
  std::string page = draw_page(dir, crash_map(), crash_route());
  auto map = load(crash_map());
  PictureLayout layout = picture_layout(*map, "");
  // The nine shaded cells as "column,row:class", row by row; f free, g goal,
  // c crash (off the map or on a wall).
  struct Case {
    int step;
    std::string cells;
  };
  const Case cases[] = {
      // At the start (0, 0), standing: the cells round the start cell.
      {0, "-1,-1:c 0,-1:c 1,-1:c -1,0:c 0,0:f 1,0:f -1,1:c 0,1:c 1,1:c"},
      // After the fourth step at (10, 1) with velocity (4, 1): all beyond the
      // right edge.
      {4, "13,1:c 14,1:c 15,1:c 13,2:c 14,2:c 15,2:c 13,3:c 14,3:c 15,3:c"},
      // After the crash, standing at (10, 1): free above, the goal below.
      {5, "9,0:f 10,0:f 11,0:c 9,1:c 10,1:f 11,1:c 9,2:c 10,2:g 11,2:c"},
      // On the goal with velocity (0, 1): staying is the only landing left.
      {6, "9,2:c 10,2:g 11,2:c 9,3:c 10,3:c 11,3:c 9,4:c 10,4:c 11,4:c"},
  };
  Browser browser;
  browser.open(file_url(page));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    browser.open(file_url(page) + "#step=" + std::to_string(c.step));
    EXPECT_EQ(shaded_cells(browser, layout), c.cells);
  }
  expect_quiet(browser, {page});
}

// Expects the panel at this step.
void expect_panel_step(Browser& browser, int step) {
  std::string shown = panel(browser);
  EXPECT_EQ(shown.substr(0, shown.find('\n')), "krok " + std::to_string(step) + " z 6");
}

// Expects the page at this step, in the panel and, once the page's clock has
// let the address follow (it changes at most four times a second), in the
// address.
void expect_step(Browser& browser, int step) {
  expect_panel_step(browser, step);
  browser.advance_time(300);
  EXPECT_EQ(address_fragment(browser), "#step=" + std::to_string(step));
}

TEST(DrawPage, KeysButtonsAndSliderMoveThePage) {
  TempDir dir;
  std::string page = draw_page(dir, crash_map(), crash_route());
  Browser browser;
  browser.open(file_url(page) + "#step=2");
  struct Action {
    std::string what;  // a key, a button's id, or "slider-end"
    int step;          // shown afterwards
  };
  const Action actions[] = {
      {"ArrowRight", 3}, {"ArrowRight", 4}, {"ArrowLeft", 3}, {"End", 6},  {"ArrowRight", 6},
      {"Home", 0},       {"ArrowLeft", 0},  {"next", 1},      {"next", 2}, {"prev", 1},
      {"slider-end", 6}, {"prev", 5},       {"Home", 0},      {"prev", 0},
  };
  for (const Action& a : actions) {
    SCOPED_TRACE(a.what);
    if (a.what == "next" || a.what == "prev") {
      browser.click(a.what);
    } else if (a.what == "slider-end") {
      Json box = browser.evaluate(
          "(function () { var r = document.getElementById('slider').getBoundingClientRect();"
          " return [r.right - 2, r.top + r.height / 2]; })()");
      browser.click_at(box[0].as_double(), box[1].as_double());
    } else {
      browser.press(a.what);
    }
    expect_step(browser, a.step);
  }
  // A burst of key presses: the address ends on the last step shown.
  {
    SCOPED_TRACE("burst");
    for (int i = 0; i < 5; ++i) browser.press("ArrowRight");
    expect_step(browser, 5);
  }
  browser.press("Home");
  expect_step(browser, 0);
  // A link to another step of the page already open.
  browser.evaluate("location.hash = '#step=4'");
  browser.advance_time(100);
  expect_step(browser, 4);
  // The keys move by one step also while the slider has the focus.
  browser.click("slider");
  int on_slider =
      std::stoi(browser.evaluate("document.getElementById('slider').value").as_string());
  browser.press("ArrowRight");
  expect_step(browser, std::min(on_slider + 1, 6));
  browser.press("Home");
  expect_step(browser, 0);
  expect_quiet(browser, {page});
}

TEST(DrawPage, PlayStepsEveryHalfSecondUntilPausedOrAtTheEnd) {
  TempDir dir;
  std::string page = draw_page(dir, crash_map(), crash_route());
  Browser browser;
  browser.open(file_url(page) + "#step=1");
  browser.pause_time();
  auto play_label = [&] {
    return browser.evaluate("document.getElementById('play').textContent").as_string();
  };
  EXPECT_EQ(play_label(), "prehrat");

  browser.press(" ");
  EXPECT_EQ(play_label(), "pauza");
  browser.advance_time(1200);
  expect_panel_step(browser, 3);
  browser.press(" ");
  EXPECT_EQ(play_label(), "prehrat");
  expect_step(browser, 3);
  browser.advance_time(2000);
  expect_step(browser, 3);

  // The button plays on to the last step and stops there.
  browser.click("play");
  browser.advance_time(5000);
  expect_step(browser, 6);
  EXPECT_EQ(play_label(), "prehrat");

  // The space bar toggles play also while a button has the focus, without
  // pressing that button; at the end, play starts again from the start.
  browser.click("prev");
  expect_step(browser, 5);
  browser.press(" ");
  expect_panel_step(browser, 5);
  EXPECT_EQ(play_label(), "pauza");
  browser.advance_time(600);
  expect_panel_step(browser, 6);
  EXPECT_EQ(play_label(), "prehrat");
  browser.press(" ");
  expect_panel_step(browser, 0);
  browser.advance_time(600);
  expect_panel_step(browser, 1);
  browser.press(" ");
  browser.advance_time(2000);
  expect_step(browser, 1);
  expect_quiet(browser, {page});
}

TEST(DrawPage, ScreenshotShowsTheCarTheShadedCellsAndTheRouteSoFar) {
  TempDir dir;
  std::string page = draw_page(dir, crash_map(), crash_route());
  auto map = load(crash_map());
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

// The panel and the nine next cells a step of the page shows, from driving
// the route here.
struct Shown {
  std::string panel;
  std::string cells;
};
Shown shown_after(const TrackMap& map, const std::vector<Acceleration>& route, std::size_t k,
                  const std::string& verdict) {
  Car car = start_car(map);
  bool crashed = false;
  for (std::size_t i = 0; i < k; ++i) crashed = drive_step(map, car, route[i]);
  // Appended piece by piece: GCC 12 warns falsely on "..." + std::string.
  std::string panel = "krok ";
  panel += std::to_string(k);
  panel += " z ";
  panel += std::to_string(route.size());
  if (k != 0) {
    panel += '\n';
    panel += std::to_string(route[k - 1].ax);
    panel += ", ";
    panel += std::to_string(-route[k - 1].ay);
  }
  panel += "\nsloupec ";
  panel += std::to_string(car.x);
  panel += ", radek ";
  panel += std::to_string(car.y);
  panel += "\nrychlost ";
  panel += std::to_string(car.vx);
  panel += ", ";
  panel += std::to_string(car.vy);
  if (crashed) panel += "\nnaraz";
  if (k == route.size()) {
    panel += '\n';
    panel += verdict;
  }
  std::string cells;
  for (int ay = -1; ay <= 1; ++ay) {
    for (int ax = -1; ax <= 1; ++ax) {
      Car next = car;
      bool crash = drive_step(map, next, Acceleration{ax, ay});
      if (!cells.empty()) cells += ' ';
      cells += std::to_string(car.x + car.vx + ax) + ',' + std::to_string(car.y + car.vy + ay) +
               ':' + (crash ? 'c' : on_goal(map, next) ? 'g' : 'f');
    }
  }
  return {panel, cells};
}

// Ten million random steps on the crash map, crashing often: the page stays
// under 10 MB (two steps a byte) and shows any step as driving the route
// here gives, also next to and on the steps the page keeps its checkpoints
// at.
TEST(DrawPage, TenMillionStepsShowEachStepAsDriven) {
  constexpr std::size_t kSteps = 10'000'000;
  std::mt19937 random(11);
  std::vector<Acceleration> route(kSteps);
  std::string text;
  text.reserve(kSteps * 7);
  for (Acceleration& a : route) {
    a = Acceleration{static_cast<int>(random() % 3) - 1, static_cast<int>(random() % 3) - 1};
    text += std::to_string(a.ax) + ", " + std::to_string(-a.ay) + "\r\n";
  }
  TempDir dir;
  std::string route_file = dir.write("long.route", text);
  text.clear();
  text.shrink_to_fit();
  std::string page = draw_page(dir, crash_map(), route_file, "long.html");
  EXPECT_LE(std::filesystem::file_size(page), 10'000'000u);

  RunResult checked = run_program(test_binary(), {crash_map(), route_file});
  ASSERT_GE(checked.out.size(), 2u);
  std::string verdict = checked.out.substr(0, checked.out.size() - 2);
  auto map = load(crash_map());
  PictureLayout layout = picture_layout(*map, "");
  Browser browser;
  // The first step that crashes on a multiple of 4096 (where a checkpoint
  // may be kept) and the steps round it, and more.
  std::size_t crash_step = 0;
  Car car = start_car(*map);
  for (std::size_t k = 1; k <= kSteps && crash_step == 0; ++k) {
    if (drive_step(*map, car, route[k - 1]) && k % 4096 == 0) crash_step = k;
  }
  ASSERT_NE(crash_step, 0u);
  for (std::size_t k : {std::size_t{1}, crash_step - 1, crash_step, crash_step + 1,
                        std::size_t{5'000'000}, kSteps - 1, kSteps}) {
    SCOPED_TRACE(k);
    browser.open(file_url(page) + "#step=" + std::to_string(k));
    Shown expected = shown_after(*map, route, k, verdict);
    EXPECT_EQ(panel(browser), expected.panel);
    EXPECT_EQ(shaded_cells(browser, layout), expected.cells);
  }
  expect_quiet(browser, {page});
}

// The page keeps the state after every 4096th step and drives on from the
// one before a step shown: on s..c, back and forth to column 1 and back in
// four steps, the car stands still at column 0 after every fourth step, and
// one step off shows it elsewhere or moving.
TEST(DrawPage, StepsOnAndNextToACheckpointShowTheCarThere) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 1025; ++i) text += "1, 0\r\n-1, 0\r\n-1, 0\r\n1, 0\r\n";
  std::string page = draw_page(dir, dir.write("line.map", "s..c\n"), dir.write("r.route", text));
  struct Case {
    int step;
    std::string car;  // the panel's lines of the car's cell and speed
  };
  const Case cases[] = {
      {4095, "sloupec 0, radek 0\nrychlost -1, 0"}, {4096, "sloupec 0, radek 0\nrychlost 0, 0"},
      {4097, "sloupec 1, radek 0\nrychlost 1, 0"},  {4098, "sloupec 1, radek 0\nrychlost 0, 0"},
      {4100, "sloupec 0, radek 0\nrychlost 0, 0"},
  };
  Browser browser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    browser.open(file_url(page) + "#step=" + std::to_string(c.step));
    std::string shown = panel(browser);
    EXPECT_EQ(shown.substr(0, shown.find('\n')), "krok " + std::to_string(c.step) + " z 4100");
    EXPECT_NE(shown.find(c.car), std::string::npos) << shown;
  }
  expect_quiet(browser, {page});
}

// A picture larger than the window opens shrunk to fit it, with no sideways
// scrolling; + and - and the wheel zoom in and out by a fifth, and a picture
// that fits keeps its own size.
TEST(DrawPage, OpensFittedToTheWindowAndZooms) {
  TempDir dir;
  std::string large = draw_page(dir, dir.write("large.map", largest_map()),
                                dir.write("short.route", "1, 0\n"), "large.html");
  std::string small = draw_page(dir, crash_map(), crash_route(), "small.html");
  Browser browser(800, 600);
  auto picture_width = [&] {
    return browser.evaluate("document.getElementById('picture').getBoundingClientRect().width")
        .as_double();
  };
  browser.open(file_url(small));
  EXPECT_EQ(picture_width(),
            browser.evaluate("document.getElementById('picture').width.baseVal.value").as_double());

  browser.open(file_url(large));
  Json fits = browser.evaluate(
      "(function () { var r = document.getElementById('picture').getBoundingClientRect();"
      " var d = document.documentElement;"
      " return [r.right <= d.clientWidth, r.bottom <= innerHeight, d.scrollWidth <= d.clientWidth,"
      " document.getElementById('overlay').getBoundingClientRect().width === r.width]; })()");
  for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(fits[i].as_bool()) << i;
  double fitted = picture_width();
  EXPECT_LT(fitted, 800);

  browser.press("+");
  EXPECT_NEAR(picture_width(), fitted * 1.25, 0.01);
  browser.press("-");
  EXPECT_NEAR(picture_width(), fitted, 0.01);
  browser.press("-");
  EXPECT_NEAR(picture_width(), fitted / 1.25, 0.01);
  for (double delta : {-100.0, -100.0}) {
    browser.call("Input.dispatchMouseEvent", Json::object({{"type", "mouseWheel"},
                                                           {"x", 200},
                                                           {"y", 300},
                                                           {"deltaX", 0},
                                                           {"deltaY", delta}}));
  }
  EXPECT_NEAR(picture_width(), fitted * 1.25, 0.01);
  expect_quiet(browser, {small, large});
}

TEST(DrawPageFile, IsStandaloneWithCrLfLineEnds) {
  TempDir dir;
  std::string track = source_dir() + "/docs/known-barto-big.map";
  std::string solved = dir.file("track.route");
  expect_silent(run_program(solve_binary(), {track, solved}));
  struct Case {
    std::string name;
    std::string map;
    std::string route;
  };
  const Case cases[] = {
      {"crash.html", crash_map(), crash_route()},
      {"track.html", track, solved},
      {"largest.html", dir.write("largest.map", largest_map()),
       dir.write("largest.route", random_route(5000))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = read_file(draw_page(dir, c.map, c.route, c.name));
    EXPECT_EQ(bytes.rfind("<!DOCTYPE html>\r\n<html", 0), 0u);
    EXPECT_EQ(bytes.substr(bytes.size() - 9), "</html>\r\n");
    for (std::size_t i = bytes.find('\n'); i != std::string::npos; i = bytes.find('\n', i + 1)) {
      ASSERT_EQ(bytes[i - 1], '\r') << "bare line feed at byte " << i;
    }
    // Nothing is fetched from anywhere: no address, no linked file.
    for (const char* reference : {"http:", "https:", "src=", "href=", "url(", "@import"}) {
      EXPECT_EQ(bytes.find(reference), std::string::npos) << reference;
    }
  }
  // The largest map with a long route stays a page of a few megabytes.
  EXPECT_LT(read_file(dir.file("largest.html")).size(), 5u << 20);
}

TEST(DrawPageFile, NameChoosesBetweenPageAndPicture) {
  TempDir dir;
  struct Case {
    std::string name;
    bool page;
  };
  const Case cases[] = {
      {"a.html", true},      {"b.HTML", true}, {"c.HtMl", true},  {".html", true}, {"d.svg", false},
      {"e.html.svg", false}, {"f.htm", false}, {"g_html", false}, {"html", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = read_file(draw_page(dir, crash_map(), crash_route(), c.name));
    EXPECT_EQ(bytes.rfind(c.page ? "<!DOCTYPE html>" : "<?xml", 0), 0u);
  }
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

TEST(DrawPageFile, FaultsPrintTheirMessageAndLeaveAnOlderPageAlone) {
  TempDir dir;
  constexpr char kOldPage[] = "an older page";
  struct Case {
    std::string map;
    std::string route;
    std::string page;
    std::string message;
  };
  const Case cases[] = {
      {dir.file("missing.map"), crash_route(), "old.html",
       "Nemohu otevrit soubor s mapou pro cteni!"},
      {crash_map(), dir.file("missing.route"), "old.HTML",
       "Nemohu otevrit soubor s trasou pro cteni!"},
      {crash_map(), dir.write("bad.route", "1, 0\n0, 2\n"), "old.html",
       "V trase nesmi byt zmeny rychlosti vetsi nez 1!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string page = dir.write(c.page, kOldPage);
    expect_printed(run_program(draw_binary(), {c.map, c.route, page}), c.message);
    EXPECT_EQ(read_file(page), kOldPage);
  }
  // A directory of that name, and a file in a missing directory.
  std::filesystem::create_directory(dir.file("taken.html"));
  for (const std::string& page : {dir.file("taken.html"), dir.file("no/such/dir.html")}) {
    SCOPED_TRACE(page);
    expect_printed(run_program(draw_binary(), {crash_map(), crash_route(), page}),
                   "Nemohu zapsat soubor s obrazkem!");
  }
}

// On a phone (390 x 844, touch): the page is laid out to the screen's width,
// the picture fits it, and taps on the picture step on (its right half) and
// back (its left half).
TEST(DrawPage, OnAPhoneThePictureFitsAndTapsStep) {
  TempDir dir;
  std::string page = draw_page(dir, crash_map(), crash_route());
  Browser browser(390, 844);
  browser.emulate_phone(390, 844);
  browser.open(file_url(page));
  EXPECT_LE(browser.evaluate("innerWidth").as_int(), 400);
  EXPECT_LE(browser.evaluate("document.documentElement.scrollWidth").as_int(),
            browser.evaluate("innerWidth").as_int());
  Json box = browser.evaluate(
      "(function () { var r = document.getElementById('picture').getBoundingClientRect();"
      " return [r.left, r.top, r.right, r.bottom, innerWidth]; })()");
  EXPECT_GE(box[0].as_double(), 0);
  EXPECT_LE(box[2].as_double(), box[4].as_double());
  const double middle_y = (box[1].as_double() + box[3].as_double()) / 2;
  const double right = box[0].as_double() + 0.75 * (box[2].as_double() - box[0].as_double());
  const double left = box[0].as_double() + 0.25 * (box[2].as_double() - box[0].as_double());
  browser.tap_at(right, middle_y);
  browser.tap_at(right, middle_y);
  EXPECT_EQ(browser.evaluate("document.getElementById('step-text').textContent").as_string(),
            "krok 2 z 6");
  browser.tap_at(left, middle_y);
  EXPECT_EQ(browser.evaluate("document.getElementById('step-text').textContent").as_string(),
            "krok 1 z 6");
  expect_quiet(browser, {page});
}

}  // namespace
}  // namespace racetrack::testing
