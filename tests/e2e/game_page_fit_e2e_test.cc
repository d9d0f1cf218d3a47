// The game page's fit on a phone and a desk, in headless chromium from
// file://: on a phone a large real track fits its width or pans under one
// finger while a tap still drives and the editor still draws, and the top
// of the page is short and speaks of taps; on a desk the track comes right
// after the title and its line and fills the room it has; a link whose
// base64 is escaped (%3D) opens as the link itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "tests/support/browser.h"
#include "tests/support/game_page.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

void wait_ready(Browser& browser) {
  ASSERT_TRUE(when(browser, "document.body.hasAttribute('data-ready')", "true").is_bool())
      << ::testing::PrintToString(browser.console());
}

// The bounding box of the first element this selector finds: left, top,
// right, bottom.
Json box_of(Browser& browser, const std::string& selector) {
  return browser.evaluate("(function () { var r = document.querySelector('" + selector +
                          "').getBoundingClientRect();"
                          " return [r.left, r.top, r.right, r.bottom]; })()");
}

// One finger put down at (x0, y), moved in ten even moves to (x1, y), held
// there and lifted, at a finger's pace: 20 ms a move (a drag whose moves
// come at once is a fling, and the browser takes the next tap as the one
// that stops it, with no click).
void drag(Browser& browser, double x0, double x1, double y) {
  const double t0 =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  auto touch = [&](const char* type, int i, bool down) {
    const double x = x0 + (x1 - x0) * std::min(i, 10) / 10;
    browser.call("Input.dispatchTouchEvent",
                 {{"type", type},
                  {"timestamp", t0 + 0.02 * i},
                  {"touchPoints",
                   down ? Json::array({Json::object({{"x", x}, {"y", y}})}) : Json::array()}});
  };
  touch("touchStart", 0, true);
  for (int i = 1; i <= 20; ++i) touch("touchMove", i, true);
  touch("touchEnd", 21, false);
}

double scroll_left(Browser& browser) {
  return browser.evaluate("document.getElementById('track').scrollLeft").as_double();
}

// The side of the board's cells on screen, for a map this many cells wide.
double cell_side(Browser& browser, int map_width) {
  Json b = box_of(browser, "#board");
  return (b[2].as_double() - b[0].as_double()) / map_width;
}

// A phone shows a real track of 121 x 81 whole across its 390 px.
TEST(GamePageFit, OnAPhoneATrackOfAHundredAndTwentyCellsFitsWhole) {
  Browser browser(390, 844);
  browser.emulate_phone(390, 844);
  browser.open(file_url(page()) +
               "#map=" + base64url(read_file(source_dir() + "/tests/tracks/lexi-track4.map")));
  wait_ready(browser);
  Json b = box_of(browser, "#board"), t = box_of(browser, "#track");
  EXPECT_GE(b[0].as_double(), 0);
  EXPECT_LE(b[2].as_double(), t[2].as_double());
  EXPECT_LE(b[3].as_double(), t[3].as_double());
  EXPECT_LE(t[2].as_double(), 390);
  // The pad is below the track, on screen.
  EXPECT_LE(box_of(browser, "#pad")[3].as_double(), 844);
  expect_quiet(browser);
}

// On roads-monster-map02 (234 x 60, its start (6, 58)), wider than a phone
// can show: a drag of one finger pans the track both ways and drives no
// step; a tap on the car's cell then drives (a step of no acceleration). In
// the editor a finger's stroke paints a row.
TEST(GamePageFit, OnAPhoneADragPansALargeTrackAndATapStillDrives) {
  Browser browser(390, 844);
  browser.emulate_phone(390, 844);
  browser.open(file_url(page()) + "#map=" +
               base64url(read_file(source_dir() + "/tests/tracks/roads-monster-map02.map")));
  wait_ready(browser);
  const double side = cell_side(browser, 234);
  Json t = box_of(browser, "#track");
  const double y = (t[1].as_double() + t[3].as_double()) / 2;
  ASSERT_EQ(scroll_left(browser), 0);
  drag(browser, 300, 150, y);
  EXPECT_NEAR(scroll_left(browser), 150, 1);
  EXPECT_EQ(text_of(browser, "step-text"), "krok 0 z 0");
  drag(browser, 150, 300, y);
  EXPECT_NEAR(scroll_left(browser), 0, 1);
  EXPECT_EQ(text_of(browser, "step-text"), "krok 0 z 0");
  Json b = box_of(browser, "#board");
  browser.tap_at(b[0].as_double() + 6.5 * side, b[1].as_double() + 58.5 * side);
  EXPECT_EQ(text_of(browser, "step-text"), "krok 1 z 1");

  // The editor: a finger across the top row of a new 10 x 6 map paints it.
  browser.evaluate(
      "document.getElementById('new-width').value = '10';"
      "document.getElementById('new-height').value = '6';"
      "document.getElementById('edit').click(); document.getElementById('new-map').click();"
      "document.getElementById('brush').value = 'x'");
  b = box_of(browser, "#board");
  const double cell = (b[2].as_double() - b[0].as_double()) / 10;
  drag(browser, b[0].as_double() + 0.5 * cell, b[0].as_double() + 9.5 * cell,
       b[1].as_double() + 0.5 * cell);
  TempDir dir;
  allow_downloads(browser, dir);
  browser.evaluate("document.getElementById('save-map').click()");
  EXPECT_EQ(downloaded(dir.file("mapa.map")).substr(0, 12), "xxxxxxxxxx\r\n");
  expect_quiet(browser);
}

// A phone's top: a short title, the line on how to drive speaking of taps
// and the pad (not of keys), the legend folded; the crash example's track
// and the pad below it. A desk keeps the keys in the line and the legend
// open.
TEST(GamePageFit, OnAPhoneTheTopIsShortAndSpeaksOfTaps) {
  Browser phone(390, 844);
  phone.emulate_phone(390, 844);
  phone.open(file_url(page()));
  wait_ready(phone);
  const std::string how = phone.evaluate("document.getElementById('how').innerText").as_string();
  EXPECT_NE(how.find("Klepni"), std::string::npos) << how;
  EXPECT_EQ(how.find("Backspace"), std::string::npos) << how;
  EXPECT_EQ(phone.evaluate("document.getElementById('legend-box').open"), Json(false));
  EXPECT_LE(box_of(phone, "#board")[1].as_double(), 260);
  EXPECT_LE(box_of(phone, "#pad")[3].as_double(), 520);

  Browser desk(1366, 768);
  desk.open(file_url(page()));
  wait_ready(desk);
  const std::string keys = desk.evaluate("document.getElementById('how').innerText").as_string();
  EXPECT_NE(keys.find("Backspace"), std::string::npos) << keys;
  EXPECT_EQ(keys.find("Klepni"), std::string::npos) << keys;
  EXPECT_GT(box_of(desk, "#legend")[3].as_double() - box_of(desk, "#legend")[1].as_double(), 0);
  expect_quiet(phone);
  expect_quiet(desk);
}

// On a desk the files, the downloads and the map's text box come below the
// track; the track fills the room it has, up to cells of 48 px: the crash
// example (12 x 3) at the most, barto-big to the window's foot within one
// cell.
TEST(GamePageFit, OnADeskTheTrackComesFirstAndFillsItsRoom) {
  Browser browser(1366, 768);
  browser.open(file_url(page()));
  wait_ready(browser);
  const double bottom = box_of(browser, "#board")[3].as_double();
  for (const char* selector : {"#map-file", "#route-file", "#save-route", "#save-map", "#paste"}) {
    SCOPED_TRACE(selector);
    EXPECT_GT(box_of(browser, selector)[1].as_double(), bottom);
  }
  EXPECT_EQ(cell_side(browser, 12), 48);

  const std::string barto = read_file(source_dir() + "/tests/tracks/known-barto-big.map");
  const int width = static_cast<int>(barto.find_first_of("\r\n"));
  browser.open(file_url(page()) + "#map=" + base64url(barto));
  wait_ready(browser);
  const double side = cell_side(browser, width);
  Json b = box_of(browser, "#board");
  EXPECT_LE(b[3].as_double(), 768);
  EXPECT_LT(768 - b[3].as_double(), side + 12 + 1) << "cells of " << side;
  expect_quiet(browser);
}

// The standard base64 of these bytes, its "=" padding escaped as a link
// copied from an escaping page has it.
std::string escaped_base64(const std::string& bytes) {
  std::string text = base64url(bytes);
  while (text.size() % 4 != 0) text += "%3D";
  return text;
}

// A link with %3D for the padding of its map and route opens them.
TEST(GamePageFit, ALinkWithEscapedPaddingOpensItsMapAndRoute) {
  const std::string map = "s" + std::string(25, '.') + "c\n";
  const std::string route = "1,0\r\n1,0\r\n";
  const std::string hash =
      "#map=" + escaped_base64(map) + "&route=" + escaped_base64(route) + "&step=2";
  ASSERT_NE(hash.find("%3D%3D&route="), std::string::npos);
  ASSERT_NE(hash.find("%3D%3D&step="), std::string::npos);
  Browser browser;
  browser.open(file_url(page()) + hash);
  wait_ready(browser);
  EXPECT_EQ(text_of(browser, "message"), "");
  EXPECT_EQ(text_of(browser, "step-text"), "krok 2 z 2");
  EXPECT_EQ(text_of(browser, "speed-text"), "rychlost 2, 0");
  expect_quiet(browser);
}

}  // namespace
}  // namespace racetrack::testing
