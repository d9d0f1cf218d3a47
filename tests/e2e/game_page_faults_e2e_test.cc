// Faults of the game page, each shown by a small case: a route of the address
// that test refuses, a route too long for a link, a stray move on a route
// driven before, a solve while a map is drawn, a link set right after a move
// and the step of a link with a route, a hint answered for a step left, the
// downloaded route while an earlier step is shown, and the shade of a goal
// next cell.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/support/browser.h"
#include "tests/support/colour_match.h"
#include "tests/support/game_page.h"
#include "tests/support/test_support.h"
#include "viewer/draw_page.h"
#include "viewer/svg_picture.h"

namespace racetrack::testing {
namespace {

void wait_ready(Browser& browser) {
  ASSERT_TRUE(when(browser, "document.body.hasAttribute('data-ready')", "true").is_bool())
      << ::testing::PrintToString(browser.console());
}

// A route of the address cut short at a step test refuses shows test's line
// for it; one that reads to its end shows no message.
TEST(GamePageFaults, ARouteOfTheAddressThatTestRefusesGetsItsLine) {
  TempDir dir;
  const std::string routes[] = {"1, 0\n5, 0\n", "1, 0\n0, -7\n1, 0\n", "1, 0\n"};
  Browser browser;
  for (const std::string& route : routes) {
    SCOPED_TRACE(route);
    RunResult checked = run_program(built_test_binary(), {crash_map(), dir.write("r", route)});
    ASSERT_GE(checked.out.size(), 2u);
    const bool refused = checked.out.rfind("V trase", 0) == 0;
    browser.open(file_url(page()) + "#map=" + base64url(read_file(crash_map())) +
                 "&route=" + base64url(route) + "&step=1");
    wait_ready(browser);
    EXPECT_EQ(text_of(browser, "step-text"), "krok 1 z 1");
    EXPECT_EQ(text_of(browser, "message"),
              refused ? checked.out.substr(0, checked.out.size() - 2) : "");
  }
  expect_quiet(browser);
}

// A route whose link would pass the 2 MB a browser takes: the address stays
// the last one that fitted, and the panel says why; a short route fits again.
TEST(GamePageFaults, ARouteTooLongForALinkKeepsTheLastAddressThatFitted) {
  TempDir dir;
  std::string text;
  // Back and forth on s..c, never at the goal: 300,000 steps, 2.6 MB in base64.
  for (int i = 0; i < 75000; ++i) text += "1, 0\r\n-1, 0\r\n-1, 0\r\n1, 0\r\n";
  const std::string long_route = dir.write("long.route", text);
  const std::string short_route = dir.write("short.route", "1, 0\r\n");
  const std::string map = base64url("s..c\r\n");
  Browser browser;
  browser.open(file_url(page()) + "#map=" + map);
  wait_ready(browser);
  const std::string fitted = "#map=" + map + "&step=0";
  ASSERT_EQ(when(browser, "location.hash === '" + fitted + "'", "location.hash"), Json(fitted));
  choose_file(browser, "route-file", long_route);
  ASSERT_EQ(when(browser, "document.getElementById('step-text').textContent !== 'krok 0 z 0'",
                 "document.getElementById('step-text').textContent"),
            Json("krok 0 z 300000"));
  browser.press("End");
  EXPECT_EQ(text_of(browser, "step-text"), "krok 300000 z 300000");
  EXPECT_EQ(browser.evaluate("location.hash").as_string(), fitted);
  EXPECT_FALSE(browser.evaluate("document.getElementById('link-text').hidden").as_bool());
  EXPECT_EQ(text_of(browser, "link-text"), "trasa je moc dlouha pro odkaz");
  choose_file(browser, "route-file", short_route);
  EXPECT_EQ(route_in_address(browser, 0), "1, 0\r\n");
  EXPECT_TRUE(browser.evaluate("document.getElementById('link-text').hidden").as_bool());
  expect_quiet(browser);
}

// A move that leaves the route from an earlier step keeps the route driven
// over: a step back to where the two part brings it back, the route's own
// next move goes on along it, and a move beyond the stray one drops it.
TEST(GamePageFaults, AStrayMoveKeepsTheRouteDrivenOverUntilThePlayerDrivesOn) {
  Browser browser;
  browser.open(file_url(page()) + "#map=" + base64url(read_file(crash_map())) +
               "&route=" + base64url(read_file(crash_route())) + "&step=6");
  wait_ready(browser);
  // The crash route is 6, 6, 6, 3, 7, 2 on the keypad.
  struct Action {
    const char* key;
    const char* shown;
  };
  const Action actions[] = {
      {"Home", "krok 0 z 6"},       {"5", "krok 1 z 1"},    {"Backspace", "krok 0 z 6"},
      {"End", "krok 6 z 6"},        {"Home", "krok 0 z 6"}, {"6", "krok 1 z 6"},
      {"ArrowRight", "krok 2 z 6"}, {"5", "krok 3 z 3"},    {"ArrowLeft", "krok 2 z 6"},
      {"5", "krok 3 z 3"},          {"5", "krok 4 z 4"},    {"Backspace", "krok 3 z 4"},
      {"Backspace", "krok 2 z 4"},
  };
  for (const Action& a : actions) {
    SCOPED_TRACE(std::string(a.key) + " to " + a.shown);
    browser.press(a.key);
    EXPECT_EQ(text_of(browser, "step-text"), a.shown);
  }
  // The route driven over, back whole after a stray move.
  browser.open(file_url(page()) + "#map=" + base64url(read_file(crash_map())) +
               "&route=" + base64url(read_file(crash_route())) + "&step=0");
  wait_ready(browser);
  for (const char* key : {"ArrowRight", "ArrowRight", "5", "Backspace", "End"}) browser.press(key);
  EXPECT_EQ(route_in_address(browser, 6), read_file(crash_route()));
  expect_quiet(browser);
}

// vyresit while a map is drawn ends drawing, and the route is drawn on the
// track; a drawn map that does not read stays in the editor with its message.
TEST(GamePageFaults, SolvingWhileDrawingEndsDrawingFirst) {
  TempDir dir;
  const std::string solved = dir.file("crash.route");
  expect_silent(run_program(built_solve_binary(), {crash_map(), solved}));
  Browser browser;
  browser.open(file_url(page()) + "#map=" + base64url(read_file(crash_map())));
  wait_ready(browser);
  browser.click("edit");
  ASSERT_FALSE(browser.evaluate("document.getElementById('editor').hidden").as_bool());
  browser.click("solve");
  EXPECT_EQ(route_in_address(browser, 0), read_file(solved));
  EXPECT_TRUE(browser.evaluate("document.getElementById('editor').hidden").as_bool());
  EXPECT_FALSE(browser.evaluate("document.getElementById('edit').hidden").as_bool());
  // A new empty grid has no start.
  browser.click("edit");
  browser.click("new-map");
  browser.click("solve");
  EXPECT_FALSE(browser.evaluate("document.getElementById('editor').hidden").as_bool());
  EXPECT_EQ(text_of(browser, "message"), "Chybi start!");
  EXPECT_TRUE(browser.evaluate("document.getElementById('stop').hidden").as_bool());
  expect_quiet(browser);
}

// The step of a link with a route is the one shown, with the car there: on
// opening, and as a new link set right after a move, while the page's write
// of the move still waits (the clock is stopped, so it waits until let on).
TEST(GamePageFaults, TheStepOfALinkWithARouteIsShownAlsoRightAfterAMove) {
  const std::string crash =
      "#map=" + base64url(read_file(crash_map())) + "&route=" + base64url(read_file(crash_route()));
  Browser browser;
  browser.open(file_url(page()) + crash + "&step=3");
  wait_ready(browser);
  EXPECT_EQ(text_of(browser, "step-text"), "krok 3 z 6");
  EXPECT_EQ(text_of(browser, "speed-text"), "rychlost 3, 0");
  EXPECT_EQ(when(browser, "/&step=3$/.test(location.hash)", "location.hash"),
            Json(crash + "&step=3"));
  browser.press("ArrowRight");
  EXPECT_EQ(text_of(browser, "step-text"), "krok 4 z 6");
  EXPECT_EQ(text_of(browser, "speed-text"), "rychlost 4, 1");

  // Map and route of six bytes each: base64 without padding, as the page writes.
  const std::string link =
      "#map=" + base64url("s..c\r\n") + "&route=" + base64url("1, 0\r\n") + "&step=1";
  browser.pause_time();
  browser.press("6");
  browser.press("6");
  browser.evaluate("location.hash = '" + link + "'");
  browser.advance_time(300);
  EXPECT_EQ(text_of(browser, "step-text"), "krok 1 z 1");
  EXPECT_EQ(text_of(browser, "speed-text"), "rychlost 1, 0");
  EXPECT_EQ(browser.evaluate("location.hash").as_string(), link);
  expect_quiet(browser);
}

// A hint the worker answers for a step the player has since stepped back
// from is not shown: the answers are held until the step back is made.
TEST(GamePageFaults, AHintForAStepLeftIsNotShown) {
  Browser browser;
  browser.call(
      "Page.addScriptToEvaluateOnNewDocument",
      Json::object({{"source",
                     "window.heldAnswers = null; window.hintsShown = [];"
                     " (function () {"
                     " var d = Object.getOwnPropertyDescriptor(Worker.prototype, 'onmessage');"
                     " Object.defineProperty(Worker.prototype, 'onmessage', {configurable: true,"
                     " get: d.get, set: function (f) { d.set.call(this, function (e) {"
                     " if (window.heldAnswers) window.heldAnswers.push(function () { f(e); });"
                     " else f(e); }); } }); })();"}}));
  browser.open(file_url(page()) + "#map=" + base64url(read_file(crash_map())));
  wait_ready(browser);
  ASSERT_EQ(steps_left(browser), "nejmene kroku do cile: 6");
  browser.evaluate(
      "window.heldAnswers = [];"
      " new MutationObserver(function () { window.hintsShown.push("
      " document.getElementById('hint-text').textContent); }).observe("
      " document.getElementById('hint-text'), {childList: true, subtree: true,"
      " characterData: true})");
  // The first step's hint was asked with the start's: it comes with the
  // move, and the question about the states after it is held.
  browser.press("6");
  ASSERT_TRUE(when(browser, "window.heldAnswers.length === 1", "true").is_bool());
  EXPECT_EQ(text_of(browser, "hint-text"), "nejmene kroku do cile: 5");
  // The second step's is awaited when the car steps back from it.
  browser.press("6");
  EXPECT_EQ(text_of(browser, "hint-text"), "nejmene kroku do cile: ...");
  browser.press("Backspace");
  browser.evaluate(
      "(function () { var held = window.heldAnswers; window.heldAnswers = null;"
      " held.forEach(function (f) { f(); }); })()");
  EXPECT_EQ(steps_left(browser), "nejmene kroku do cile: 5");
  Json shown = browser.evaluate("window.hintsShown");
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_NE(shown[i].as_string(), "nejmene kroku do cile: 4");
  }
  expect_quiet(browser);
}

// The route downloaded is the whole route, also while an earlier step is shown.
TEST(GamePageFaults, TheDownloadedRouteIsTheWholeRoute) {
  TempDir dir;
  Browser browser;
  allow_downloads(browser, dir);
  browser.open(file_url(page()) + "#map=" + base64url(read_file(crash_map())) +
               "&route=" + base64url(read_file(crash_route())) + "&step=2");
  wait_ready(browser);
  EXPECT_EQ(text_of(browser, "step-text"), "krok 2 z 6");
  browser.click("save-route");
  EXPECT_EQ(downloaded(dir.file("trasa.route")), read_file(crash_route()));
  expect_quiet(browser);
}

// The cells the next step can land on are shaded by what landing there does:
// on s..c after one step right, free cells next to the car and the goal.
TEST(GamePageFaults, AGoalNextCellIsShadedAsAGoal) {
  Browser browser(900, 400);
  browser.open(file_url(page()) + "#map=" + base64url("s..c\r\n"));
  wait_ready(browser);
  browser.press("6");
  ASSERT_EQ(text_of(browser, "step-text"), "krok 1 z 1");
  Json box = browser.evaluate(
      "(function () { var r = document.getElementById('board').getBoundingClientRect();"
      " return [r.left, r.top, r.width / 4]; })()");
  PngImage image = browser.screenshot();
  auto pixel = [&](int x) {
    double side = box[2].as_double();
    return image.rgb(static_cast<int>(box[0].as_double() + (x + 0.25) * side),
                     static_cast<int>(box[1].as_double() + 0.25 * side));
  };
  EXPECT_TRUE(same_colour(pixel(0), kStartColour));
  EXPECT_TRUE(same_colour(pixel(2), blend(kNextFreeColour, kFreeColour, kNextShadeOpacity)));
  EXPECT_TRUE(same_colour(pixel(3), blend(kNextGoalColour, kGoalColour, kNextShadeOpacity)));
  expect_quiet(browser);
}

}  // namespace
}  // namespace racetrack::testing
