// The game page of the WebAssembly build in headless chromium, from file://:
// a map of the address solved to the route file of the Linux solve, byte for
// byte; the crash example driven by key presses to its route file, with the
// fewest steps left after every move and test's line at the goal; solve's
// message for a map without a way; no console message and no request but
// the page's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/browser.h"
#include "tests/support/game_page.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

// The text of the element of this id once it has one, with the CR LF the
// programs end their lines with, to compare with what they print.
std::string line_shown(Browser& browser, const std::string& id) {
  const std::string text = "document.getElementById('" + id + "').textContent";
  Json shown = when(browser, text + " !== ''", text);
  return shown.is_string() ? shown.as_string() + "\r\n" : "(nothing shown in #" + id + ")";
}

// The ten real tracks of tests/tracks/ first in name order.
std::vector<std::string> ten_tracks() {
  std::vector<std::string> tracks = map_files(source_dir() + "/tests/tracks");
  if (tracks.size() < 10) throw std::runtime_error("fewer than ten tracks in tests/tracks");
  tracks.resize(10);
  return tracks;
}

TEST(GamePage, SolvesTheMapOfTheAddressToTheRouteFileOfSolve) {
  std::vector<std::string> maps = map_files(examples_dir());
  const std::vector<std::string> tracks = ten_tracks();
  maps.insert(maps.end(), tracks.begin(), tracks.end());
  TempDir dir;
  Browser browser;
  for (const std::string& map : maps) {
    SCOPED_TRACE(map);
    std::string route = dir.file("solved.route");
    std::filesystem::remove(route);
    RunResult solved = run_program(built_solve_binary(), {map, route});
    browser.open(file_url(page()) + "#map=" + base64url(read_file(map)) + "&solve");
    if (!solved.out.empty()) {
      // No route: the page shows solve's message.
      EXPECT_EQ(line_shown(browser, "message"), solved.out);
      continue;
    }
    EXPECT_EQ(route_in_address(browser, 0), read_file(route));
  }
  expect_quiet(browser);
}

TEST(GamePage, DrivingTheCrashExampleByKeysGivesItsRouteAndTheStepsLeft) {
  std::string map = read_file(examples_dir() + "/crash.map");
  Browser browser;
  browser.open(file_url(page()) + "#map=" + base64url(map));
  ASSERT_TRUE(when(browser, "document.body.hasAttribute('data-ready')", "true").is_bool())
      << ::testing::PrintToString(browser.console());
  auto hint = [&] { return steps_left(browser); };
  EXPECT_EQ(hint(), "nejmene kroku do cile: 6");
  // Right three times, down and right, up and left (the crash), down.
  const char* keys[] = {"6", "6", "6", "3", "7", "2"};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    browser.press(keys[i]);
    EXPECT_EQ(hint(), "nejmene kroku do cile: " + std::to_string(5 - i));
  }
  EXPECT_EQ(route_in_address(browser, 6), read_file(examples_dir() + "/crash.route"));
  EXPECT_EQ(browser.evaluate("document.getElementById('verdict-text').textContent").as_string(),
            "Trasa je v poradku, ma 6 kroku.");
  // The route taken away: the bytes of solve's route file.
  TempDir dir;
  allow_downloads(browser, dir);
  browser.click("save-route");
  EXPECT_EQ(downloaded(dir.file("trasa.route")), read_file(examples_dir() + "/crash.route"));
  // A step back, to just after the crash: one step left, as before.
  browser.press("Backspace");
  EXPECT_EQ(hint(), "nejmene kroku do cile: 1");
  EXPECT_EQ(browser.evaluate("document.getElementById('crash-text').hidden").as_bool(), false);
  expect_quiet(browser);
}

// With Num Lock off a keypad's keys are arrows, Home and Page Down, but
// still the keypad's: they drive by their digits and do not step the route.
TEST(GamePage, TheKeypadDrivesWithNumLockOff) {
  std::string map = read_file(examples_dir() + "/crash.map");
  Browser browser;
  browser.open(file_url(page()) + "#map=" + base64url(map));
  ASSERT_TRUE(when(browser, "document.body.hasAttribute('data-ready')", "true").is_bool());
  struct Key {
    const char* key;
    const char* code;
    int virtual_code;
  };
  const Key keys[] = {{"ArrowRight", "Numpad6", 39}, {"ArrowRight", "Numpad6", 39},
                      {"ArrowRight", "Numpad6", 39}, {"PageDown", "Numpad3", 34},
                      {"Home", "Numpad7", 36},       {"ArrowDown", "Numpad2", 40}};
  for (const Key& k : keys) {
    Json down = {{"type", "rawKeyDown"}, {"key", k.key}, {"code", k.code},
                 {"windowsVirtualKeyCode", k.virtual_code}, {"location", 3}};
    browser.call("Input.dispatchKeyEvent", down);
    Json up = down;
    up.set("type", "keyUp");
    browser.call("Input.dispatchKeyEvent", up);
  }
  EXPECT_EQ(route_in_address(browser, 6), read_file(examples_dir() + "/crash.route"));
  EXPECT_EQ(text_of(browser, "step-text"), "krok 6 z 6");
  expect_quiet(browser);
}

// Along the solved route of ten real tracks, stepped through with the
// arrow key, the fewest steps left start at the route's length and fall by
// one each step.
TEST(GamePage, AlongTheSolvedRoutesTheStepsLeftFallByOne) {
  Browser browser;
  for (const std::string& track : ten_tracks()) {
    SCOPED_TRACE(track);
    browser.open(file_url(page()) + "#map=" + base64url(read_file(track)) + "&solve");
    Json length = when(browser, "/^krok 0 z [1-9]/.test(document.getElementById('step-text')"
                                ".textContent)",
                       "Number(/z ([0-9]+)$/.exec(document.getElementById('step-text')"
                       ".textContent)[1])");
    ASSERT_TRUE(length.is_number());
    const int steps = length.as_int();
    for (int k = 0; k <= steps; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(steps_left(browser), "nejmene kroku do cile: " + std::to_string(steps - k));
      if (k < steps) browser.press("ArrowRight");
    }
  }
  expect_quiet(browser);
}

// Every map message, as solve prints it for the map of the address.
TEST(GamePage, MapsThatDoNotReadShowTheMessageOfSolve) {
  TempDir dir;
  const std::string maps[] = {"s.q\n", "s.s\n", std::string(256, '.') + "s\n", "s..\n.\n",
                              "...\nc..\n", ""};
  Browser browser;
  for (const std::string& map : maps) {
    SCOPED_TRACE(map);
    RunResult solved = run_program(built_solve_binary(), {dir.write("m.map", map), dir.file("r")});
    ASSERT_GE(solved.out.size(), 2u);
    browser.open(file_url(page()) + "#map=" + base64url(map));
    EXPECT_EQ(line_shown(browser, "message"), solved.out);
  }
  // An address whose map or route is not base64url says so.
  browser.open(file_url(page()) + "#map=%25%25&solve");
  EXPECT_EQ(line_shown(browser, "message"), "Mapa v adrese se neda precist!\r\n");
  browser.open(file_url(page()) + "#map=" + base64url("s.c\n") + "&route=a&step=1");
  EXPECT_EQ(line_shown(browser, "message"), "Trasa v adrese se neda precist!\r\n");
  expect_quiet(browser);
}

// A route file chosen for the open map: test's line for it, and its steps
// to step through.
TEST(GamePage, ARouteFileGetsTheLineOfTestAndItsSteps) {
  TempDir dir;
  std::string map = examples_dir() + "/crash.map";
  Browser browser;
  const std::string routes[] = {read_file(examples_dir() + "/crash.route"), "1, 0\n0, 2\n",
                                "1,0 1,0\n"};
  for (const std::string& route : routes) {
    SCOPED_TRACE(route);
    std::string file = dir.write("chosen.route", route);
    RunResult checked = run_program(built_test_binary(), {map, file});
    browser.open(file_url(page()) + "#map=" + base64url(read_file(map)));
    ASSERT_TRUE(when(browser, "document.body.hasAttribute('data-ready')", "true").is_bool());
    choose_file(browser, "route-file", file);
    EXPECT_EQ(line_shown(browser, "verdict-text"), checked.out);
  }
  // The last route's two steps: step through them with the arrow keys.
  EXPECT_EQ(text_of(browser, "step-text"), "krok 0 z 2");
  browser.press("ArrowRight");
  browser.press("ArrowRight");
  EXPECT_EQ(text_of(browser, "step-text"), "krok 2 z 2");
  EXPECT_EQ(text_of(browser, "speed-text"), "rychlost 2, 0");
  // And with Home, the buttons and the slider, as on draw's page.
  browser.press("Home");
  EXPECT_EQ(text_of(browser, "step-text"), "krok 0 z 2");
  browser.click("next");
  EXPECT_EQ(text_of(browser, "step-text"), "krok 1 z 2");
  browser.evaluate("(function () { var s = document.getElementById('slider'); s.value = '2';"
                   " s.dispatchEvent(new Event('input')); })()");
  EXPECT_EQ(text_of(browser, "step-text"), "krok 2 z 2");
  browser.click("prev");
  EXPECT_EQ(text_of(browser, "step-text"), "krok 1 z 2");
  expect_quiet(browser);
}

// The whole state space of the open 255 x 255 map takes the worker seconds:
// the page shows the level and the states reached, and stops on request.
TEST(GamePage, ALongSolveShowsItsProgressAndStops) {
  std::string map;
  for (int y = 0; y < 255; ++y) map += (y == 0 ? "s" : ".") + std::string(254, '.') + "\n";
  Browser browser;
  browser.open(file_url(page()) + "#map=" + base64url(map) + "&solve");
  Json progress = when(browser,
                       "/^hledam: krok [0-9]+, dosazenych stavu [0-9]+$/.test("
                       "document.getElementById('progress-text').textContent)",
                       "document.getElementById('progress-text').textContent");
  ASSERT_TRUE(progress.is_string());
  EXPECT_FALSE(browser.evaluate("document.getElementById('stop').hidden").as_bool());
  browser.click("stop");
  EXPECT_EQ(text_of(browser, "progress-text"), "hledani zastaveno");
  EXPECT_TRUE(browser.evaluate("document.getElementById('stop').hidden").as_bool());
  expect_quiet(browser);
}

// An open square map with no goal: its whole state space is searched, which
// takes the worker seconds at 255 x 255 and a good part of a second at 150.
std::string open_map_without_goal(int side = 255) {
  std::string map;
  for (int y = 0; y < side; ++y) map += (y == 0 ? "s" : ".") + std::string(side - 1, '.') + "\n";
  return map;
}

// A solve still running when another map is opened is stopped: its progress
// and its answer do not show on the new map, and the new map solves to its
// own route.
TEST(GamePage, ASolveOfTheLastMapNeitherShowsOnTheNextNorBlocksItsSolve) {
  TempDir dir;
  std::string loop_route = dir.file("loop.route");
  expect_silent(run_program(built_solve_binary(), {examples_dir() + "/loop.map", loop_route}));
  Browser browser;
  browser.open(file_url(page()) + "#map=" + base64url(open_map_without_goal()) + "&solve");
  ASSERT_TRUE(when(browser, "/^hledam/.test(document.getElementById('progress-text').textContent)",
                   "true")
                  .is_bool());
  browser.evaluate("(function () { var s = document.getElementById('examples');"
                   " s.value = 'loop.map'; s.dispatchEvent(new Event('change')); })()");
  EXPECT_EQ(text_of(browser, "progress-text"), "");
  EXPECT_TRUE(browser.evaluate("document.getElementById('stop').hidden").as_bool());
  browser.click("solve");
  EXPECT_EQ(route_in_address(browser, 0), read_file(loop_route));
  EXPECT_EQ(text_of(browser, "message"), "");
  EXPECT_EQ(text_of(browser, "progress-text"), "");
  expect_quiet(browser);
}

// Moves made while the worker still searches for an older state: only the
// latest of them is asked for once it is free, and its answer is the one shown.
TEST(GamePage, OnlyTheLatestHintIsAskedFor) {
  Browser browser;
  // Counts the hint jobs the page gives its worker: single states or the
  // states of a route's steps, asked in one job.
  browser.call("Page.addScriptToEvaluateOnNewDocument",
               Json::object({{"source",
                              "window.hintJobs = 0; (function () {"
                              " var post = Worker.prototype.postMessage;"
                              " Worker.prototype.postMessage = function (job) {"
                              " if (job && (job.kind === 'hint' || job.kind === 'hints'))"
                              " ++window.hintJobs;"
                              " return post.apply(this, arguments); }; })();"}}));
  browser.open(file_url(page()) + "#map=" + base64url(open_map_without_goal(150)));
  ASSERT_TRUE(when(browser, "window.hintJobs === 1", "true").is_bool());
  for (const char* key : {"6", "6", "3"}) browser.press(key);
  EXPECT_EQ(steps_left(browser), "z tohoto stavu nelze dojet do cile");
  EXPECT_EQ(text_of(browser, "speed-text"), "rychlost 3, 1");
  // The first state's, and at most one more for the steps driven meanwhile
  // (none once the first has no goal: no later step can have one).
  EXPECT_LE(browser.evaluate("window.hintJobs").as_int(), 2);
  expect_quiet(browser);
}

// The step of the address: digits only, up to the route's length; anything
// else is the start, as on draw's page.
TEST(GamePage, TheStepOfTheAddressIsItsDigitsOrTheStart) {
  const std::string map = "#map=" + base64url(read_file(examples_dir() + "/crash.map"));
  const std::string route = "&route=" + base64url(read_file(examples_dir() + "/crash.route"));
  struct Case {
    std::string address;
    std::string shown;
  };
  const Case cases[] = {
      {map + route + "&step=3", "krok 3 z 6"},    {map + route + "&step=99", "krok 6 z 6"},
      {map + route + "&step=1.5", "krok 0 z 6"},  {map + route + "&step=abc", "krok 0 z 6"},
      {map + route + "&step=1e309", "krok 0 z 6"}, {map + route + "&step=-1", "krok 0 z 6"},
      {map + "&step=abc", "krok 0 z 0"},          {map + "&step=1e309", "krok 0 z 0"},
      {map + "&step=2", "krok 0 z 0"},
  };
  Browser browser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    browser.open(file_url(page()) + c.address);
    ASSERT_TRUE(when(browser, "document.body.hasAttribute('data-ready')", "true").is_bool());
    EXPECT_EQ(text_of(browser, "step-text"), c.shown);
    EXPECT_EQ(text_of(browser, "message"), "");
  }
  expect_quiet(browser);
}

// base64url with or without its "=" padding; padding that does not make the
// text a whole number of quadruples is refused, as decoders do.
TEST(GamePage, TheAddressTakesBase64WithOrWithoutPadding) {
  // Maps of 7 and 8 bytes and routes of 5 and 4: padded with "==", "=",
  // "=" and "==".
  const std::string map7 = base64url("s....c\n"), map8 = base64url("s.....c\n");
  const std::string route5 = base64url("1, 0\n"), route4 = base64url("1,0\n");
  struct Case {
    std::string address;
    std::string step;     // the step text shown
    std::string message;  // the message shown
  };
  const Case cases[] = {
      {"#map=" + map7 + "&route=" + route5 + "&step=1", "krok 1 z 1", ""},
      {"#map=" + map7 + "==&route=" + route5 + "=&step=1", "krok 1 z 1", ""},
      {"#map=" + map8 + "=&route=" + route4 + "==&step=1", "krok 1 z 1", ""},
      {"#map=" + map7 + "=", "", "Mapa v adrese se neda precist!"},
      {"#map=" + map8 + "===", "", "Mapa v adrese se neda precist!"},
      {"#map=" + map7 + "==&route=" + route5 + "==", "krok 0 z 0",
       "Trasa v adrese se neda precist!"},
  };
  Browser browser;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    browser.open(file_url(page()) + c.address);
    ASSERT_TRUE(when(browser, "document.body.hasAttribute('data-ready')", "true").is_bool());
    EXPECT_EQ(text_of(browser, "message"), c.message);
    EXPECT_EQ(text_of(browser, "step-text"), c.step);
  }
  expect_quiet(browser);
}

// A map drawn with the mouse from an empty grid: load_map's messages while
// it does not read; saved, rows of CR LF that the Linux solve solves as it
// solves the same map typed.
TEST(GamePage, AMapDrawnFromAnEmptyGridIsSavedAsTheProgramsReadIt) {
  TempDir dir;
  Browser browser(1000, 700);
  browser.open(file_url(page()));
  ASSERT_TRUE(when(browser, "document.body.hasAttribute('data-ready')", "true").is_bool());
  browser.evaluate("document.getElementById('new-width').value = '4';"
                   "document.getElementById('new-height').value = '2'");
  // The page opens on an example, which the editor starts from: a new grid.
  browser.click("edit");
  browser.click("new-map");
  EXPECT_EQ(text_of(browser, "message"), "Chybi start!");
  auto paint = [&](const char* brush, int x, int y) {
    Json box = browser.evaluate(
        "(function () { var b = document.getElementById('brush'); b.value = '" +
        std::string(brush) +
        "'; var c = document.getElementById('board'), r = c.getBoundingClientRect();"
        " return [r.left, r.top, r.width / 4]; })()");
    double side = box[2].as_double();
    browser.click_at(box[0].as_double() + (x + 0.5) * side, box[1].as_double() + (y + 0.5) * side);
  };
  paint("s", 0, 0);
  EXPECT_EQ(text_of(browser, "message"), "");
  paint("s", 1, 0);
  EXPECT_EQ(text_of(browser, "message"), "Vic nez jeden start!");
  paint(".", 1, 0);
  EXPECT_EQ(text_of(browser, "message"), "");
  paint("x", 2, 0);
  paint("c", 3, 1);
  allow_downloads(browser, dir);
  browser.click("save-map");
  std::string saved = dir.file("mapa.map");
  ASSERT_EQ(downloaded(saved), "s.x.\r\n...c\r\n");
  std::string typed = dir.write("typed.map", "s.x.\n...c\n");
  expect_silent(run_program(built_solve_binary(), {saved, dir.file("saved.route")}));
  expect_silent(run_program(built_solve_binary(), {typed, dir.file("typed.route")}));
  EXPECT_EQ(read_file(dir.file("saved.route")), read_file(dir.file("typed.route")));
  // Done drawing: the map is driven as any other.
  browser.click("done");
  browser.press("6");
  EXPECT_EQ(text_of(browser, "step-text"), "krok 1 z 1");
  expect_quiet(browser);
}

// A shipped example picked from the list, driven by a click on a next cell;
// a map file dropped on the page; a pasted map from whose start no goal can
// be reached says so.
TEST(GamePage, ExamplesDropsPastesAndClicksOpenAndDrive) {
  Browser browser;
  browser.open(file_url(page()));
  ASSERT_TRUE(when(browser, "document.body.hasAttribute('data-ready')", "true").is_bool());
  browser.evaluate("(function () { var s = document.getElementById('examples');"
                   " s.value = 'crash.map'; s.dispatchEvent(new Event('change')); })()");
  auto hint = [&] { return steps_left(browser); };
  EXPECT_EQ(hint(), "nejmene kroku do cile: 6");
  // The cell right of the start: accelerating to the right.
  Json box = browser.evaluate(
      "(function () { var c = document.getElementById('board'), r = c.getBoundingClientRect();"
      " return [r.left, r.top, r.width / 12]; })()");
  double side = box[2].as_double();
  browser.click_at(box[0].as_double() + 1.5 * side, box[1].as_double() + 0.5 * side);
  EXPECT_EQ(text_of(browser, "step-text"), "krok 1 z 1");
  EXPECT_EQ(text_of(browser, "speed-text"), "rychlost 1, 0");
  EXPECT_EQ(hint(), "nejmene kroku do cile: 5");

  // A map file dropped on the page opens.
  TempDir dir;
  std::string dropped = dir.write("dropped.map", "s.c\n");
  for (const char* type : {"dragEnter", "dragOver", "drop"}) {
    browser.call("Input.dispatchDragEvent",
                 Json::object({{"type", type},
                               {"x", 100},
                               {"y", 100},
                               {"data", Json::object({{"items", Json::array()},
                                                      {"files", Json::array({dropped})},
                                                      {"dragOperationsMask", 1}})}}));
  }
  // The file is read asynchronously: the new map's first hint ends it.
  EXPECT_EQ(when(browser,
                 "document.getElementById('hint-text').textContent === "
                 "'nejmene kroku do cile: 2'",
                 "document.getElementById('step-text').textContent"),
            Json("krok 0 z 0"));

  browser.evaluate("document.getElementById('paste').value = 'sxc\\n'");
  browser.click("open-paste");
  EXPECT_EQ(text_of(browser, "message"), "");
  EXPECT_EQ(hint(), "z tohoto stavu nelze dojet do cile");
  expect_quiet(browser);
}

}  // namespace
}  // namespace racetrack::testing
