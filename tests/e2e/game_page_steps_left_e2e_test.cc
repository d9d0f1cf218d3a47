// The game page answers the fewest steps left from the worker's table of
// every state's steps left: a route file far longer than a search per step
// allowed gets its losses at every step.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/browser.h"
#include "tests/support/game_page.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

// The crash example's route after 12,000 steps standing still on the start:
// each of those steps loses one, the route after them none.
TEST(GamePageStepsLeft, ALongRouteFileGetsItsLossesAtEveryStep) {
  constexpr int kStanding = 12000;
  TempDir dir;
  const std::string map = examples_dir() + "/crash.map";
  std::string route;
  for (int i = 0; i < kStanding; ++i) route += "0, 0\r\n";
  route += read_file(examples_dir() + "/crash.route");
  const std::string file = dir.write("long.route", route);
  Browser browser;
  browser.open(file_url(page()) + "#map=" + base64url(read_file(map)));
  ASSERT_TRUE(when(browser, "document.body.hasAttribute('data-ready')", "true").is_bool());
  choose_file(browser, "route-file", file);
  ASSERT_TRUE(when(browser, "document.getElementById('step-text').textContent === 'krok 0 z " +
                                std::to_string(kStanding + 6) + "'",
                   "true")
                  .is_bool());
  browser.press("End");
  const Json losses =
      when(browser,
           "document.getElementById('losses').getAttribute('aria-busy') === 'false' &&"
           " document.getElementById('losses').children.length > 0",
           "(function () { var l = document.getElementById('losses').children;"
           " return [l.length, l[0].textContent, l[l.length - 1].textContent]; })()");
  ASSERT_TRUE(losses.is_array()) << "no losses shown";
  // The list holds the last thousand up to the step shown.
  EXPECT_EQ(losses[0].as_int(), 1000);
  EXPECT_EQ(losses[1].as_string(), "krok " + std::to_string(kStanding - 999) + ": ztrata 1");
  EXPECT_EQ(losses[2].as_string(), "krok " + std::to_string(kStanding) + ": ztrata 1");
  EXPECT_EQ(steps_left(browser), "nejmene kroku do cile: 0");
  // A step back from the goal: one step left.
  browser.press("ArrowLeft");
  EXPECT_EQ(steps_left(browser), "nejmene kroku do cile: 1");
  // In the middle of the standing, and at its first step.
  for (const int step : {5000, 1}) {
    SCOPED_TRACE(step);
    browser.evaluate("(function () { var s = document.getElementById('slider');"
                     " s.value = '" + std::to_string(step) + "';"
                     " s.dispatchEvent(new Event('input')); })()");
    EXPECT_EQ(steps_left(browser), "nejmene kroku do cile: 6");
    EXPECT_EQ(browser.evaluate("(function () { var l = document.getElementById('losses').children;"
                               " return l[l.length - 1].textContent; })()")
                  .as_string(),
              "krok " + std::to_string(step) + ": ztrata 1");
  }
  expect_quiet(browser);
}

}  // namespace
}  // namespace racetrack::testing
