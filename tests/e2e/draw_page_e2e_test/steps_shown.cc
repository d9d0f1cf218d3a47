// What draw's page shows at each step in a headless chromium: the panel and
// the address for a step of the address, the shaded next cells, and any step
// of a route of ten million as driving the route here gives.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/draw_page_e2e_test/drawn_page.h"
#include "tests/support/browser.h"
#include "tests/support/test_support.h"
#include "tests/support/track_maps.h"
#include "track/driving.h"
#include "track/route.h"
#include "viewer/svg_picture.h"

namespace racetrack::testing {
namespace {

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
      // Escaped as a page that escapes its links has it.
      {crash, "#step%3D3", "krok 3 z 6\n1, 0\nsloupec 6, radek 0\nrychlost 3, 0", "#step=3"},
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

TEST(DrawPage, NextCellsAreClassedByWhatLandingThereWouldDo) {
  TempDir dir;
  std::string page = draw_page(dir, crash_map(), crash_route());
  auto map = loaded_map_file(crash_map());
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
  auto map = loaded_map_file(crash_map());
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

}  // namespace
}  // namespace racetrack::testing
