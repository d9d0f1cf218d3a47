// The game page's layout in headless chromium, from file://: it opens on a
// track that fits the window (also after a resize) or, when too large, is
// scrolled to the car; on a phone it fits 390 px and is driven by taps on its
// pad; a pick from a list or a slider leaves the keys to the track; a stroke
// of the editor paints every cell it crosses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/browser.h"
#include "tests/support/game_page.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

void wait_ready(Browser& browser) {
  ASSERT_TRUE(when(browser, "document.body.hasAttribute('data-ready')", "true").is_bool())
      << ::testing::PrintToString(browser.console());
}

// Where the track and the car's cell are on screen, and the window.
struct Seen {
  double left, top, right, bottom;                  // the track's canvas
  double car_left, car_top, car_right, car_bottom;  // the cell at (x, y)
  double width, height;                             // the window
};

Seen seen(Browser& browser, int x, int y, int map_width) {
  Json v = browser.evaluate(
      "(function () { var c = document.getElementById('board'), r = c.getBoundingClientRect();"
      " var s = r.width / " +
      std::to_string(map_width) +
      ";"
      " return [r.left, r.top, r.right, r.bottom, r.left + " +
      std::to_string(x) +
      " * s,"
      " r.top + " +
      std::to_string(y) + " * s, r.left + " + std::to_string(x + 1) +
      " * s,"
      " r.top + " +
      std::to_string(y + 1) + " * s, innerWidth, innerHeight]; })()");
  return {v[0].as_double(), v[1].as_double(), v[2].as_double(), v[3].as_double(), v[4].as_double(),
          v[5].as_double(), v[6].as_double(), v[7].as_double(), v[8].as_double(), v[9].as_double()};
}

void expect_whole_track_in_view(const Seen& s) {
  EXPECT_GT(s.right - s.left, 0);
  EXPECT_GE(s.left, 0);
  EXPECT_GE(s.top, 0);
  EXPECT_LE(s.right, s.width);
  EXPECT_LE(s.bottom, s.height);
}

// The car's cell is on screen and not hidden by the scrolled track around it.
void expect_car_in_view(Browser& browser, const Seen& s) {
  Json t = browser.evaluate(
      "(function () { var t = document.getElementById('board').parentElement;"
      " var r = t.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; })()");
  EXPECT_GE(s.car_left, std::max(0.0, t[0].as_double()));
  EXPECT_GE(s.car_top, std::max(0.0, t[1].as_double()));
  EXPECT_LE(s.car_right, std::min(s.width, t[2].as_double()));
  EXPECT_LE(s.car_bottom, std::min(s.height, t[3].as_double()));
}

// The start cell of a map's text.
void start_of(const std::string& map, int& x, int& y, int& width) {
  const std::size_t at = map.find('s');
  const std::size_t row_start =
      map.rfind('\n', at) == std::string::npos ? 0 : map.rfind('\n', at) + 1;
  width = static_cast<int>(map.find_first_of("\r\n"));
  x = static_cast<int>(at - row_start);
  y = static_cast<int>(std::count(map.begin(), map.begin() + static_cast<long>(at), '\n'));
}

TEST(GamePageLayout, FirstOpenShowsTheCrashExampleWholeInTheWindow) {
  struct Size {
    int width, height;
  };
  for (const Size size : {Size{1366, 768}, Size{800, 600}, Size{390, 844}}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    Browser browser(size.width, size.height);
    browser.open(file_url(page()));
    wait_ready(browser);
    EXPECT_EQ(browser.evaluate("document.getElementById('examples').value").as_string(),
              "crash.map");
    // The crash example, 12 cells wide, its start (and the car) at (0, 0).
    Seen s = seen(browser, 0, 0, 12);
    expect_whole_track_in_view(s);
    expect_car_in_view(browser, s);
    // A title and the line on how to drive come first.
    EXPECT_NE(text_of(browser, "how").find("Backspace"), std::string::npos);
    expect_quiet(browser);
  }
}

// The real tracks in the gallery; barto-big, picked, fits at 1366 x 768 and
// after a resize to 800 x 600; a track too large for a phone is zoomed in,
// with the car in view.
TEST(GamePageLayout, RealTracksOfTheGalleryFitOrKeepTheCarInView) {
  Browser browser(1366, 768);
  browser.open(file_url(page()));
  wait_ready(browser);
  const std::string barto = read_file(source_dir() + "/tests/tracks/known-barto-big.map");
  int x = 0, y = 0, width = 0;
  start_of(barto, x, y, width);
  // Every track of tests/tracks is offered.
  EXPECT_EQ(browser.evaluate("document.querySelectorAll('#track-maps option').length").as_int(),
            static_cast<int>(map_files(source_dir() + "/tests/tracks").size()));
  browser.evaluate(
      "(function () { var s = document.getElementById('examples');"
      " s.focus(); s.value = 'tracks/known-barto-big.map';"
      " s.dispatchEvent(new Event('change', {bubbles: true})); })()");
  Seen s = seen(browser, x, y, width);
  expect_whole_track_in_view(s);
  browser.call(
      "Emulation.setDeviceMetricsOverride",
      Json::object({{"width", 800}, {"height", 600}, {"deviceScaleFactor", 1}, {"mobile", false}}));
  // The page is laid out anew for the new window.
  when(browser,
       "innerWidth === 800 && document.getElementById('board').getBoundingClientRect().bottom"
       " <= innerHeight",
       "true");
  s = seen(browser, x, y, width);
  expect_whole_track_in_view(s);
  expect_car_in_view(browser, s);

  const std::string monster = read_file(source_dir() + "/tests/tracks/roads-monster-map02.map");
  start_of(monster, x, y, width);
  Browser phone(390, 844);
  phone.open(file_url(page()) + "#map=" + base64url(monster));
  wait_ready(phone);
  s = seen(phone, x, y, width);
  expect_car_in_view(phone, s);
  EXPECT_LE(phone.evaluate("document.documentElement.scrollWidth").as_int(),
            phone.evaluate("innerWidth").as_int());
  expect_quiet(browser);
  expect_quiet(phone);
}

TEST(GamePageLayout, OnAPhoneTheCrashExampleIsDrivenByTapsOnThePad) {
  Browser browser(390, 844);
  browser.emulate_phone(390, 844);
  browser.open(file_url(page()));
  wait_ready(browser);
  EXPECT_LE(browser.evaluate("innerWidth").as_int(), 400);
  EXPECT_LE(browser.evaluate("document.documentElement.scrollWidth").as_int(),
            browser.evaluate("innerWidth").as_int());
  EXPECT_EQ(browser.evaluate("getComputedStyle(document.getElementById('board')).touchAction")
                .as_string(),
            "none");
  Seen s = seen(browser, 0, 0, 12);
  expect_whole_track_in_view(s);
  // Right three times, down and right, up and left (the crash), down; a tap
  // on the step back and on the last step's cell.
  for (const char* key : {"6", "6", "6", "3", "7", "2"}) {
    SCOPED_TRACE(key);
    tap(browser, std::string("[data-key=\"") + key + "\"]");
  }
  EXPECT_EQ(text_of(browser, "step-text"), "krok 6 z 6");
  tap(browser, "#back");
  EXPECT_EQ(text_of(browser, "step-text"), "krok 5 z 6");
  // After the crash the car stands at (10, 1): a tap on the shaded goal
  // below it drives there.
  Json board = browser.evaluate(
      "(function () { var r = document.getElementById('board').getBoundingClientRect();"
      " return [r.left, r.top, r.width / 12]; })()");
  browser.tap_at(board[0].as_double() + 10.5 * board[2].as_double(),
                 board[1].as_double() + 2.5 * board[2].as_double());
  EXPECT_EQ(route_in_address(browser, 6), read_file(examples_dir() + "/crash.route"));
  TempDir dir;
  allow_downloads(browser, dir);
  tap(browser, "#save-route");
  EXPECT_EQ(downloaded(dir.file("trasa.route")), read_file(examples_dir() + "/crash.route"));
  expect_quiet(browser);
}

// Reaching the goal starts a solve for the best route; its progress must not
// move the track or the pad under the player's finger. Every change of the
// page's texts is followed by a look at where the board and the step back
// stand, so a line that comes and goes between two answers is caught.
TEST(GamePageLayout, OnAPhoneTheTrackAndThePadStayPutAtTheFinish) {
  Browser browser(390, 844);
  browser.emulate_phone(390, 844);
  browser.open(file_url(page()));
  wait_ready(browser);
  for (const char* key : {"6", "6", "6", "3", "7"}) {
    tap(browser, std::string("[data-key=\"") + key + "\"]");
  }
  watch_places(browser);
  tap(browser, "[data-key=\"2\"]");
  ASSERT_TRUE(when(browser, "document.getElementById('best-text').textContent !== ''", "true")
                  .is_bool());
  ASSERT_TRUE(when(browser, "document.getElementById('stop').hidden", "true").is_bool());
  expect_places_kept(browser);
  expect_quiet(browser);
}

// After a pick from the gallery, or a step set on the slider, the digits
// drive the car and the arrows step: neither goes to the list or the slider.
TEST(GamePageLayout, APickFromTheGalleryOrTheSliderLeavesTheKeysToTheTrack) {
  Browser browser;
  browser.open(file_url(page()));
  wait_ready(browser);
  browser.evaluate(
      "(function () { var s = document.getElementById('examples');"
      " s.focus(); s.value = 'loop.map';"
      " s.dispatchEvent(new Event('change', {bubbles: true})); })()");
  browser.press("6");
  EXPECT_EQ(text_of(browser, "step-text"), "krok 1 z 1");
  browser.press("ArrowDown");
  browser.press("ArrowLeft");
  EXPECT_EQ(text_of(browser, "step-text"), "krok 0 z 1");
  EXPECT_EQ(browser.evaluate("document.getElementById('examples').value").as_string(), "loop.map");
  browser.evaluate(
      "(function () { var s = document.getElementById('slider');"
      " s.focus(); s.value = '1';"
      " s.dispatchEvent(new Event('input', {bubbles: true}));"
      " s.dispatchEvent(new Event('change', {bubbles: true})); })()");
  EXPECT_EQ(text_of(browser, "step-text"), "krok 1 z 1");
  browser.press("3");
  EXPECT_EQ(text_of(browser, "step-text"), "krok 2 z 2");
  browser.press("ArrowLeft");
  EXPECT_EQ(text_of(browser, "step-text"), "krok 1 z 2");
  expect_quiet(browser);
}

// A drag of the mouse whose events lie cells apart paints every cell
// between them: a row and a diagonal.
TEST(GamePageLayout, AStrokeOfTheEditorLeavesNoGaps) {
  TempDir dir;
  Browser browser(1000, 700);
  browser.open(file_url(page()));
  wait_ready(browser);
  browser.evaluate(
      "document.getElementById('new-width').value = '10';"
      "document.getElementById('new-height').value = '6'");
  browser.click("edit");
  browser.click("new-map");
  browser.evaluate("document.getElementById('brush').value = 'x'");
  Json box = browser.evaluate(
      "(function () { var c = document.getElementById('board'), r = c.getBoundingClientRect();"
      " return [r.left, r.top, r.width / 10]; })()");
  auto at = [&](double cell, double origin) { return origin + (cell + 0.5) * box[2].as_double(); };
  struct Stroke {
    int x0, y0, x1, y1;
  };
  for (const Stroke st : {Stroke{0, 0, 9, 0}, Stroke{1, 1, 5, 5}}) {
    const double x0 = at(st.x0, box[0].as_double()), y0 = at(st.y0, box[1].as_double());
    const double x1 = at(st.x1, box[0].as_double()), y1 = at(st.y1, box[1].as_double());
    browser.call("Input.dispatchMouseEvent", {{"type", "mousePressed"},
                                              {"x", x0},
                                              {"y", y0},
                                              {"button", "left"},
                                              {"buttons", 1},
                                              {"clickCount", 1}});
    browser.call(
        "Input.dispatchMouseEvent",
        {{"type", "mouseMoved"}, {"x", x1}, {"y", y1}, {"button", "left"}, {"buttons", 1}});
    browser.call("Input.dispatchMouseEvent", {{"type", "mouseReleased"},
                                              {"x", x1},
                                              {"y", y1},
                                              {"button", "left"},
                                              {"buttons", 0},
                                              {"clickCount", 1}});
  }
  allow_downloads(browser, dir);
  browser.click("save-map");
  EXPECT_EQ(downloaded(dir.file("mapa.map")),
            "xxxxxxxxxx\r\n"
            ".x........\r\n"
            "..x.......\r\n"
            "...x......\r\n"
            "....x.....\r\n"
            ".....x....\r\n");
  expect_quiet(browser);
}

}  // namespace
}  // namespace racetrack::testing
