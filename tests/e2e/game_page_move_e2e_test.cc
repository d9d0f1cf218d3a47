// A move on the game page is drawn over the board's cells as painted once for
// the map, and its hint is shown with it: the board after moves, steps
// back, another map of the same size, the editor and a resize has the pixels
// of the same address opened afresh; a move's hint needs no question to the
// worker after it, and no hint waits for a solve.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/browser.h"
#include "tests/support/game_page.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

void open_ready(Browser& browser, const std::string& hash) {
  browser.open(file_url(page()) + hash);
  ASSERT_TRUE(when(browser, "document.body.hasAttribute('data-ready')", "true").is_bool());
}

// Once the page's hint and losses are answered and its address shows this
// map and step: the board's size and a hash of its pixels, and the page's
// address.
struct Board {
  std::string pixels;
  std::string address;
};
Board settled_board(Browser& browser, const std::string& map, int step) {
  Json read = when(
      browser,
      "/[0-9]$|nelze/.test(document.getElementById('hint-text').textContent) &&"
      " document.getElementById('losses').getAttribute('aria-busy') === 'false' &&"
      " location.hash.indexOf('#map=" + base64url(map) + "&') === 0 &&"
      " /&step=" + std::to_string(step) + "$/.test(location.hash)",
      // Read from a copy, as a board read back again and again would not be.
      "(function () { var b = document.getElementById('board');"
      " var c = document.createElement('canvas'); c.width = b.width; c.height = b.height;"
      " var g = c.getContext('2d'); g.drawImage(b, 0, 0);"
      " var d = new Uint32Array(g.getImageData(0, 0, c.width, c.height).data.buffer);"
      " var h = 2166136261;"
      " for (var i = 0; i < d.length; ++i) h = Math.imul(h ^ d[i], 16777619) >>> 0;"
      " return [c.width + ' x ' + c.height + ', ' + h, location.hash]; })()");
  if (!read.is_array()) return {"(not answered)", ""};
  return {read[0].as_string(), read[1].as_string()};
}

// The board of the page as it stands against the same address opened afresh
// in a page of the same size.
void expect_as_opened_afresh(Browser& browser, Browser& fresh, const std::string& map,
                             int step) {
  const Board shown = settled_board(browser, map, step);
  ASSERT_NE(shown.address, "");
  SCOPED_TRACE(shown.address);
  open_ready(fresh, shown.address);
  EXPECT_EQ(shown.pixels, settled_board(fresh, map, step).pixels);
}

// Paints the cell (x, y) of a map `width` cells wide with this brush in the
// editor.
void paint(Browser& browser, const char* brush, int x, int y, int width) {
  Json box = browser.evaluate(
      "(function () { document.getElementById('brush').value = '" + std::string(brush) +
      "'; var r = document.getElementById('board').getBoundingClientRect();"
      " return [r.left, r.top, r.width / " + std::to_string(width) + "]; })()");
  const double side = box[2].as_double();
  browser.click_at(box[0].as_double() + (x + 0.5) * side, box[1].as_double() + (y + 0.5) * side);
}

// On a desk and on a phone, the same pixels as a full drawing after each
// change of what is shown.
TEST(GamePageMove, TheBoardAfterEachChangeIsTheBoardOpenedAfresh) {
  const std::string crash = read_file(crash_map());
  // The crash example's size with other walls: its cells must not stay.
  const std::string other = "s...x......x\r\n..........xx\r\nxxxxxxxxxx.c\r\n";
  // And with a wall drawn on it in the editor.
  const std::string drawn = "s.x.x......x\r\n..........xx\r\nxxxxxxxxxx.c\r\n";
  for (const bool phone : {false, true}) {
    SCOPED_TRACE(phone ? "phone" : "desk");
    Browser browser(1000, 600), fresh(1000, 600);
    if (phone) {
      browser.emulate_phone(390, 844);
      fresh.emulate_phone(390, 844);
    }
    open_ready(browser, "#map=" + base64url(crash));
    expect_as_opened_afresh(browser, fresh, crash, 0);
    // Along the crash route to its crash, and back one step: compared after
    // the first step, the crash and the step back.
    int step = 0;
    for (const char* key : {"6", "6", "6", "3", "7", "Backspace"}) {
      SCOPED_TRACE(key);
      browser.press(key);
      step += std::string(key) == "Backspace" ? -1 : 1;
      if (step == 1 || std::string(key) == "7" || std::string(key) == "Backspace") {
        expect_as_opened_afresh(browser, fresh, crash, step);
      }
    }
    // Another map of the same size, driven into a wall.
    browser.evaluate("location.hash = '#map=" + base64url(other) + "'");
    expect_as_opened_afresh(browser, fresh, other, 0);
    browser.press("3");
    expect_as_opened_afresh(browser, fresh, other, 1);
    // A wall drawn in the editor, then driven.
    browser.click("edit");
    paint(browser, "x", 2, 0, 12);
    browser.click("done");
    expect_as_opened_afresh(browser, fresh, drawn, 0);
    browser.press("6");
    expect_as_opened_afresh(browser, fresh, drawn, 1);
    // A narrower window: smaller cells.
    if (!phone) {
      for (Browser* b : {&browser, &fresh}) {
        b->call("Emulation.setDeviceMetricsOverride",
                Json::object({{"width", 500}, {"height", 400}, {"deviceScaleFactor", 1},
                              {"mobile", false}}));
      }
      browser.press("3");
      expect_as_opened_afresh(browser, fresh, drawn, 2);
    }
    expect_quiet(browser);
  }
}

// The hint of a move from a step whose own hint stands is shown with the
// move, in the same task as the key press: from the start, from a step back
// to it, and from a step of a route of the address.
TEST(GamePageMove, AMovesHintIsShownWithTheMove) {
  const std::string crash = base64url(read_file(crash_map()));
  const std::string route = base64url(read_file(examples_dir() + "/crash.route"));
  struct Case {
    std::string hash;
    std::vector<std::string> before;  // keys pressed first, each answered
    std::string key;
  };
  const Case cases[] = {
      {"#map=" + crash, {}, "6"},
      {"#map=" + crash, {}, "2"},
      {"#map=" + crash, {"6", "Backspace"}, "3"},
      {"#map=" + crash + "&route=" + route + "&step=2", {}, "9"},
  };
  Browser browser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hash + " " + c.key);
    open_ready(browser, c.hash);
    ASSERT_NE(steps_left(browser), "(no hint)");
    for (const std::string& key : c.before) {
      browser.press(key);
      ASSERT_NE(steps_left(browser), "(no hint)");
    }
    const std::string step = text_of(browser, "step-text");
    const std::string at_once =
        browser
            .evaluate("(function () { document.dispatchEvent(new KeyboardEvent('keydown',"
                      " {key: '" + c.key + "', bubbles: true}));"
                      " return document.getElementById('hint-text').textContent; })()")
            .as_string();
    EXPECT_NE(text_of(browser, "step-text"), step);
    EXPECT_NE(at_once, "nejmene kroku do cile: ...");
    EXPECT_EQ(at_once, steps_left(browser));
  }
  expect_quiet(browser);
}

// While a solve runs, the hints of moves are answered: the solve, made one
// of seconds (the whole state space of an open 255 x 255 map without a
// goal, for a generation of its own, whose answer the page drops), has not
// answered when the hint after three moves stands.
TEST(GamePageMove, HintsAreAnsweredWhileASolveRuns) {
  Browser browser;
  browser.call(
      "Page.addScriptToEvaluateOnNewDocument",
      Json::object({{"source",
                     "window.workerAnswers = []; (function () {"
                     " var rows = 's' + '.'.repeat(254) + '\\n' + ('.'.repeat(255) + '\\n').repeat(254);"
                     " var long = new TextEncoder().encode(rows);"
                     " var post = Worker.prototype.postMessage;"
                     " Worker.prototype.postMessage = function (m, t) {"
                     "  if (m && m.kind === 'solve') m = Object.assign({}, m, {map: long, generation: -2});"
                     "  return post.call(this, m, t); };"
                     " var d = Object.getOwnPropertyDescriptor(Worker.prototype, 'onmessage');"
                     " Object.defineProperty(Worker.prototype, 'onmessage', {configurable: true,"
                     " get: d.get, set: function (f) { d.set.call(this, function (e) {"
                     " window.workerAnswers.push(e.data.kind); f(e); }); } }); })();"}}));
  open_ready(browser, "#map=" + base64url(read_file(crash_map())));
  ASSERT_EQ(steps_left(browser), "nejmene kroku do cile: 6");
  browser.click("solve");
  ASSERT_TRUE(when(browser, "window.workerAnswers.indexOf('progress') >= 0", "true").is_bool());
  for (const char* key : {"6", "6", "6"}) browser.press(key);
  EXPECT_EQ(steps_left(browser), "nejmene kroku do cile: 3");
  EXPECT_EQ(browser.evaluate("document.getElementById('losses').getAttribute('aria-busy')")
                .as_string(),
            "false");
  EXPECT_EQ(browser.evaluate("window.workerAnswers.indexOf('solve')").as_int(), -1);
  browser.click("stop");
  EXPECT_EQ(text_of(browser, "progress-text"), "hledani zastaveno");
  expect_quiet(browser);
}

}  // namespace
}  // namespace racetrack::testing
