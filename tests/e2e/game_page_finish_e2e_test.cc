// The game page's finish and where time was lost, in headless chromium from
// file://: the crash example driven by keys lists the steps after which the
// best possible total grew, as the module's search (run here natively) has
// it; at the goal, test's line, the fewest steps possible from the start,
// solve's route drawn beside the player's, which is kept; the finish in a
// block of its own, with no shaded next cells around the parked car; the
// legend's swatches as the board draws what they name.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "solver/state_space.h"
#include "tests/support/browser.h"
#include "tests/support/colour_match.h"
#include "tests/support/game_page.h"
#include "tests/support/test_support.h"
#include "viewer/page_steps.h"
#include "web/game.h"

namespace racetrack::testing {
namespace {

// The search's state of a car driven by hand.
CarState state_of(const DrivenCar& d) {
  return CarState{static_cast<std::int16_t>(d.car.x), static_cast<std::int16_t>(d.car.y),
                  static_cast<std::int8_t>(d.car.vx), static_cast<std::int8_t>(d.car.vy),
                  static_cast<std::uint8_t>(d.crashed ? 1 : 0)};
}

// The lines the panel lists for the route of these keypad digits on this
// map, by the native game: after each step, the best possible
// total (steps driven plus the fewest left) against the one before.
std::vector<std::string> losses_by_search(const std::string& map, const std::string& keys) {
  Game game;
  if (!game.open_map(map).empty()) return {"(no map)"};
  auto left = [&](const DrivenCar& d) { return game.steps_left(state_of(d)); };
  std::vector<std::string> lines;
  DrivenCar car{start_car(game.map()), false, false};
  int before = left(car);
  for (std::size_t k = 1; k <= keys.size(); ++k) {
    car = drive(game.map(), car, acceleration_of_digit(keys[k - 1]));
    const int after = left(car);
    const std::string step = "krok " + std::to_string(k) + ": ";
    if (after < 0) {
      lines.push_back(step + "cil uz nelze dosahnout");
      break;
    }
    if (after + 1 > before) lines.push_back(step + "ztrata " + std::to_string(after + 1 - before));
    before = after;
  }
  return lines;
}

// The lines of the page's list of losses once the worker has answered for
// every step up to the one shown (the list is no longer busy).
std::vector<std::string> losses_shown(Browser& browser) {
  Json shown = when(browser,
                    "document.getElementById('losses').getAttribute('aria-busy') === 'false'",
                    "Array.from(document.querySelectorAll('#losses li'))"
                    ".map(function (li) { return li.textContent; })");
  std::vector<std::string> lines;
  if (!shown.is_array()) return {"(no answer)"};
  for (std::size_t i = 0; i < shown.size(); ++i) lines.push_back(shown[i].as_string());
  return lines;
}

// Opens the page on this map and presses these keypad digits.
void drive_keys(Browser& browser, const std::string& map, const std::string& keys) {
  browser.open(file_url(page()) + "#map=" + base64url(map));
  ASSERT_TRUE(when(browser, "document.body.hasAttribute('data-ready')", "true").is_bool())
      << ::testing::PrintToString(browser.console());
  for (char key : keys) browser.press(std::string(1, key));
}

// The steps after which the best possible total grew. On the crash example
// (its only goal (10, 2), reached from (10, 1), the one free cell of row 1;
// the fewest steps from the start 6):
// - 6, 6, 5, 3: after 6, 6 the car is on the best route; 5 keeps its speed 2
//   at (5, 0), from where 4 more steps are needed (5, 3 to (10, 1), a crash
//   to stop, 2): 3 + 4 = 7, one lost. 3 then crashes, which stops the car at
//   (5, 0): 5 more steps (6, 6, 4, 2, 4 through (9, 0) and (10, 1)), 4 + 5 =
//   9, two lost.
// - 4, 6, 6, 6, 3: 4 crashes off the map at once and stops the car on the
//   start: the best route from there is as short (its speeds stay within the
//   band after a crash), 1 + 6 = 7, one lost; then the best route.
// - the best route, keys 6, 6, 6, 3, 7, 2: none lost.
// - on a row of 25 free cells between the start and the goal, 7 steps at
//   the least (speeds 1, 2, 3, 4, 5, 5, 6). 4 crashes off the map at once:
//   after a crash the speed stays within 5, and 26 cells take 8 steps
//   (1, 2, 3, 4, 5, 5, 5, 1 at the least), 1 + 8 = 9, two lost. Then six
//   steps of acceleration: speed 6 after a crash, beyond the band of a car
//   that has crashed, from where no goal can be reached.
TEST(GamePageFinish, TheStepsAfterWhichTheBestPossibleTotalGrewAreListed) {
  const std::string row = "s" + std::string(25, '.') + "c\n";
  struct Case {
    std::string map;
    std::string keys;
    std::vector<std::string> lost;
  };
  const Case cases[] = {
      {read_file(crash_map()), "6653", {"krok 3: ztrata 1", "krok 4: ztrata 2"}},
      {read_file(crash_map()), "46663", {"krok 1: ztrata 1"}},
      {read_file(crash_map()), "666372", {}},
      {row, "4666666", {"krok 1: ztrata 2", "krok 7: cil uz nelze dosahnout"}},
  };
  Browser browser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(losses_by_search(c.map, c.keys), c.lost);
    drive_keys(browser, c.map, c.keys);
    EXPECT_EQ(losses_shown(browser), c.lost);
  }
  // A step back takes the last line off the list: at (15, 0) with speed 5,
  // 3 steps are left (to 19, 23 and 26).
  browser.press("Backspace");
  EXPECT_EQ(losses_shown(browser), std::vector<std::string>{"krok 1: ztrata 2"});
  EXPECT_EQ(text_of(browser, "hint-text"), "nejmene kroku do cile: 3");
  expect_quiet(browser);
}

// An answer that comes for a step taken back is not shown for the step
// driven in its place. On an open map of 255 x 120 with the goal in the far
// corner, each search takes the worker a while: the one for the car after
// a step right is under way when the step is taken back and one down
// driven instead.
TEST(GamePageFinish, AnAnswerForAStepTakenBackIsDropped) {
  std::string map;
  for (int y = 0; y < 120; ++y) {
    map += (y == 0 ? "s" : ".") + std::string(253, '.') + (y == 119 ? "c" : ".") + "\n";
  }
  Game game;
  ASSERT_EQ(game.open_map(map), "");
  auto left_after = [&](char key) {
    const DrivenCar car = drive(game.map(), DrivenCar{start_car(game.map()), false, false},
                                acceleration_of_digit(key));
    return game.steps_left(state_of(car));
  };
  ASSERT_NE(left_after('6'), left_after('2'));
  Browser browser;
  drive_keys(browser, map, "");
  ASSERT_EQ(steps_left(browser).rfind("nejmene kroku do cile: ", 0), 0u);
  for (const char* key : {"6", "Backspace", "2"}) browser.press(key);
  EXPECT_EQ(steps_left(browser), "nejmene kroku do cile: " + std::to_string(left_after('2')));
  EXPECT_EQ(losses_shown(browser), losses_by_search(map, "2"));
  expect_quiet(browser);
}

// A race keeps one list of losses for each car's route, all asking the one
// worker: two cars driven in turns on the crash example each get their own
// list, as the search has it.
TEST(GamePageFinish, EachCarOfARaceHasItsOwnLosses) {
  Browser browser;
  drive_keys(browser, read_file(crash_map()), "");
  // Two cars of the page's own scripts over a bridge of their own, driven in
  // turns; their lists once both are known.
  Json lists = browser.evaluate(
      "createGame({wasmBinary: Bytes.fromHex(document.getElementById('game-wasm').textContent)})"
      ".then(function (m) { return new Promise(function (done) {"
      " var rules = Rules(m), map = rules.openMap(Bytes.ofText(" +
      Json(read_file(crash_map())).dump() + "));"
      " map.bytes = Bytes.ofText(" + Json(read_file(crash_map())).dump() + ");"
      " var bridge = WorkerBridge(document.getElementById('game-js').textContent + '\\n' +"
      "  document.getElementById('worker-js').textContent,"
      "  Bytes.fromHex(document.getElementById('game-wasm').textContent));"
      " bridge.open(map.bytes);"
      " var keys = ['6653', '46663'], cars = keys.map(function () { return Driving(rules); });"
      " var losses = cars.map(function (car) {"
      "  return Losses(bridge, rules, function () { return car; }, check); });"
      " function check() {"
      "  if (!losses.every(function (l, i) { return l.known(keys[i].length); })) return;"
      "  done(losses.map(function (l, i) { return l.list(keys[i].length).map(function (x) {"
      "   return 'krok ' + x.step + ': ztrata ' + x.lost; }); })); }"
      " cars.forEach(function (car, i) { car.set(map, [], 0); losses[i].update(); });"
      " for (var k = 0; k < 5; ++k) cars.forEach(function (car, i) {"
      "  if (k < keys[i].length) car.drive(rules.accelerationOfKey(keys[i][k]));"
      "  losses[i].update(); });"
      " setTimeout(function () { done(null); }, 20000); }); })");
  ASSERT_TRUE(lists.is_array()) << "the lists were not known in time";
  ASSERT_EQ(lists.size(), 2u);
  const std::vector<std::string> expected[] = {losses_by_search(read_file(crash_map()), "6653"),
                                               losses_by_search(read_file(crash_map()), "46663")};
  for (std::size_t car = 0; car < 2; ++car) {
    SCOPED_TRACE(car);
    std::vector<std::string> got;
    for (std::size_t i = 0; i < lists[car].size(); ++i) got.push_back(lists[car][i].as_string());
    EXPECT_EQ(got, expected[car]);
  }
  expect_quiet(browser);
}

// An answer that comes after the route was cut short, before the route's
// owner has said so, asks nothing about the steps that are gone: over a
// bridge of the test's own, a route of four steps is asked about, grows to
// six while the answer is awaited, is cut to step 0 alone, and then the
// answer comes.
TEST(GamePageFinish, AnAnswerAfterTheRouteWasCutAsksNothingOfTheStepsGone) {
  Browser browser;
  drive_keys(browser, read_file(crash_map()), "");
  Json asked = browser.evaluate(
      "(function () { var pending = [], asked = [];"
      " var bridge = {stepsLeftOfAll: function (cars, then) {"
      "  asked.push(cars.map(function (car) { return car.x; })); pending.push(then); }};"
      " var rules = {stateKey: function (car) { return car.x + ',' + car.y; },"
      "  drive: function (car, a) { return {x: 10 + a, y: 1}; },"
      "  onGoal: function () { return false; }};"
      " function cars(n) { var out = [];"
      "  for (var x = 0; x < n; ++x) out.push({x: x, y: 0}); return out; }"
      " var route = {map: {}, shown: 0, cars: cars(4)};"
      " var losses = Losses(bridge, rules, function () { return route; }, function () {});"
      " losses.update();"
      " route.cars = cars(6);"
      " losses.update();"
      " route.cars = cars(1);"
      " pending.shift()([4, 3, 2, 1, 4, 4, 4, 4, 4, 4, 4, 4, 4]);"
      " return asked; })()");
  // The four steps, and the nine states after the car shown.
  EXPECT_EQ(asked.dump(), "[[0,1,2,3,10,11,12,13,14,15,16,17,18]]");
  expect_quiet(browser);
}

// The colours of the board's pixels at these two columns of a row, in cells
// from its corner, as "r,g,b,a" (read at once: the canvas is read back once).
std::vector<std::string> pixels(Browser& browser, double x1, double x2, double y) {
  Json read = browser.evaluate(
      "(function () { var c = document.getElementById('board'), side = c.width / 12;"
      " var row = c.getContext('2d').getImageData(0, Math.floor(" + std::to_string(y) +
      " * side), c.width, 1).data;"
      " return [" + std::to_string(x1) + ", " + std::to_string(x2) + "].map(function (x) {"
      " var i = 4 * Math.floor(x * side); return Array.from(row.slice(i, i + 4)).join(); });"
      " })()");
  if (!read.is_array() || read.size() != 2) return {"(no pixels)"};
  return {read[0].as_string(), read[1].as_string()};
}

// At the goal: test's line for the route driven and the fewest steps from
// the start; solve's route drawn faintly beside the player's, which stays
// the route shown, stepped through and downloaded.
TEST(GamePageFinish, AtTheGoalTheBestRouteIsShownBesideThePlayers) {
  struct Case {
    std::string keys;
    std::string verdict;
  };
  // The best route; and one of 7 steps that goes on along row 0 to (9, 0),
  // crashes there to stop, and drops to (10, 1) and the goal.
  const Case cases[] = {{"666372", "Trasa je v poradku, ma 6 kroku."},
                        {"6665134", "Trasa je v poradku, ma 7 kroku."}};
  TempDir dir;
  Game game;
  ASSERT_EQ(game.open_map(read_file(crash_map())), "");
  Browser browser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    drive_keys(browser, read_file(crash_map()), c.keys);
    EXPECT_EQ(when(browser, "document.getElementById('best-text').textContent !== ''",
                   "document.getElementById('best-text').textContent"),
              Json("nejlepe lze 6 kroku"));
    EXPECT_EQ(text_of(browser, "verdict-text"), c.verdict);
    // The solve ends: the player's route is still the one shown.
    ASSERT_TRUE(when(browser, "document.getElementById('stop').hidden", "true").is_bool());
    EXPECT_EQ(text_of(browser, "step-text"),
              "krok " + std::to_string(c.keys.size()) + " z " + std::to_string(c.keys.size()));
    Route driven;
    for (char key : c.keys) {
      const int a = acceleration_of_digit(key);
      driven.push_back(Acceleration{acceleration_ax(a), acceleration_ay(a)});
    }
    allow_downloads(browser, dir);
    std::filesystem::remove(dir.file("trasa.route"));
    browser.click("save-route");
    EXPECT_EQ(downloaded(dir.file("trasa.route")), game.route_file(driven));
  }
  // The best route goes from (6, 0) straight to (10, 1): faintly, a quarter
  // of a cell below the middle of row 0 at column 8, where the player's
  // route (along the middle of row 0 to (9, 0)) does not pass; at column 4
  // neither does.
  const std::vector<std::string> shown = pixels(browser, 7.5, 4.5, 0.75);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_NE(shown[0], shown[1]);
  expect_quiet(browser);
}

// The colour of the screen's pixel at the centre of the legend's swatch of
// this name, and of the board's pixel at this point, in cells from its corner
// (the crash example's 12 columns).
std::uint32_t swatch_colour(Browser& browser, const PngImage& shot, const std::string& name) {
  Json at = browser.evaluate(
      "(function () { var s = Array.from(document.querySelectorAll('#legend span')).filter("
      " function (s) { return s.textContent === " + Json(name).dump() + "; })[0];"
      " if (!s) return [-1, -1]; var r = s.querySelector('i').getBoundingClientRect();"
      " return [Math.floor(r.left + r.width / 2), Math.floor(r.top + r.height / 2)]; })()");
  if (at[0].as_int() < 0) return 0xff000000;
  return shot.rgb(at[0].as_int(), at[1].as_int());
}
std::uint32_t board_colour(Browser& browser, const PngImage& shot, double x, double y) {
  Json at = browser.evaluate(
      "(function () { var r = document.getElementById('board').getBoundingClientRect();"
      " return [Math.floor(r.left + " + std::to_string(x) + " * r.width / 12),"
      " Math.floor(r.top + " + std::to_string(y) + " * r.width / 12)]; })()");
  return shot.rgb(at[0].as_int(), at[1].as_int());
}

// The finish, on the crash example: before it no finish block; at the goal
// a block of its own, in view, of larger letters, with test's line and the
// fewest steps; a cell the parked car's next step would shade ((9, 2), a
// wall beside the goal) is a plain wall again. The legend has the
// rings and the faint best route, and its crash swatch is the colour of a
// crash cell beside the start (a shaded wall).
TEST(GamePageFinish, TheFinishStandsInABlockOfItsOwnAndTheParkedCarHasNoShades) {
  Browser browser(1366, 768);
  drive_keys(browser, read_file(crash_map()), "");
  const std::string finish_display =
      "(function () { var f = document.getElementById('finish');"
      " return f ? getComputedStyle(f).display : '(no finish block)'; })()";
  EXPECT_EQ(browser.evaluate(finish_display), Json("none"));
  const PngImage shot = browser.screenshot();
  EXPECT_TRUE(same_colour(swatch_colour(browser, shot, "dalsi krok do narazu"),
                          board_colour(browser, shot, 1.5, 1.5)));
  const std::string legend = text_of(browser, "legend");
  EXPECT_NE(legend.find("nejlepsi trasa"), std::string::npos) << legend;
  EXPECT_NE(legend.find("ztrata"), std::string::npos) << legend;

  for (char key : std::string("666372")) browser.press(std::string(1, key));
  ASSERT_EQ(when(browser, "document.getElementById('best-text').textContent !== ''",
                 "document.getElementById('best-text').textContent"),
            Json("nejlepe lze 6 kroku"));
  EXPECT_EQ(browser.evaluate(finish_display), Json("block"));
  Json block = browser.evaluate(
      "(function () { var f = document.getElementById('finish'), r = f.getBoundingClientRect();"
      " return [f.contains(document.getElementById('verdict-text')) &&"
      "  f.contains(document.getElementById('best-text')), r.top, r.bottom,"
      "  parseFloat(getComputedStyle(document.getElementById('verdict-text')).fontSize)]; })()");
  EXPECT_EQ(block[0], Json(true));
  EXPECT_GE(block[1].as_double(), 0);
  EXPECT_LE(block[2].as_double(), 768);
  EXPECT_GE(block[3].as_double(), 17);
  EXPECT_EQ(text_of(browser, "verdict-text"), "Trasa je v poradku, ma 6 kroku.");
  ASSERT_TRUE(when(browser, "document.getElementById('stop').hidden", "true").is_bool());
  // (The board is read back once: a second read is logged as slow.)
  const std::vector<std::string> shown = pixels(browser, 9.2, 3.2, 2.2);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], shown[1]);
  expect_quiet(browser);
}

}  // namespace
}  // namespace racetrack::testing
