// Races on the game page in headless chromium, from file://: the cars move in
// turn and Backspace gives the turn back; a car on a goal waits and one that
// gave up is out; the table ranks the players by their steps with test's line
// for each route; the computer drives solve's route; the address holds the
// race.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/browser.h"
#include "tests/support/game_page.h"
#include "tests/support/game_race.h"
#include "tests/support/test_support.h"
#include "viewer/draw_page.h"
#include "viewer/svg_picture.h"

namespace racetrack::testing {
namespace {

TEST(GamePageRace, TwoPlayersMoveInTurnAndBackspaceGivesTheTurnBack) {
  Browser browser;
  open_race(browser, race_url(read_file(examples_dir() + "/crash.map"), "&players=2"));
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 1"), "na tahu: hrac 1");
  browser.press("6");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 2"), "na tahu: hrac 2");
  EXPECT_EQ(route_becomes(browser, "route", kOneRight), kOneRight);
  // The hint is the car's whose turn it is: player 2 still stands at the start.
  EXPECT_EQ(when(browser,
                 "document.getElementById('hint-text').textContent !== "
                 "'nejmene kroku do cile: ...'",
                 "document.getElementById('hint-text').textContent")
                .as_string(),
            "nejmene kroku do cile: 6");
  browser.press("6");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 1"), "na tahu: hrac 1");
  EXPECT_EQ(route_becomes(browser, "route2", kOneRight), kOneRight);
  browser.press("Backspace");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 2"), "na tahu: hrac 2");
  EXPECT_EQ(route_becomes(browser, "route2", ""), "");
  EXPECT_EQ(route_becomes(browser, "route", kOneRight), kOneRight);
  browser.press("Backspace");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 1"), "na tahu: hrac 1");
  EXPECT_EQ(route_becomes(browser, "route", ""), "");
  // A player who stepped back through the route moves from where the car
  // stands, not from the step shown: the move is not made.
  for (const char* key : {"6", "6", "ArrowLeft", "6"}) browser.press(key);
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 1"), "na tahu: hrac 1");
  EXPECT_EQ(text_of(browser, "step-text"), "krok 1 z 1");
  EXPECT_EQ(route_becomes(browser, "route", kOneRight), kOneRight);
  expect_quiet(browser);
}

// Player 1 waits a step at the start and takes 7 steps, player 2 drives the
// fewest, 6: player 2 ranks first.
TEST(GamePageRace, TheTableRanksThePlayersByTheirSteps) {
  const std::string map = read_file(examples_dir() + "/crash.map");
  Browser browser;
  open_race(browser, race_url(map, "&players=2"));
  for (const char* key : {"5", "6", "6", "6", "6", "6", "6", "3", "3", "7", "7", "2", "2"}) {
    browser.press(key);
  }
  const std::vector<std::vector<std::string>> rows = results(browser);
  const std::string fast = read_file(examples_dir() + "/crash.route"), slow = "0, 0\r\n" + fast;
  EXPECT_EQ(route_becomes(browser, "route", slow), slow);
  EXPECT_EQ(route_becomes(browser, "route2", fast), fast);
  // Player 1 lost the step waited.
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{
                      {"1.", "hrac 2", "6 kroku", line_of_test(map, fast), "ztrata 0"},
                      {"2.", "hrac 1", "7 kroku", line_of_test(map, slow), "ztrata 1"}}));
  EXPECT_EQ(line_of_test(map, slow), "Trasa je v poradku, ma 7 kroku.");
  EXPECT_EQ(when(browser, "document.getElementById('race-best').textContent !== ''",
                 "document.getElementById('race-best').textContent")
                .as_string(),
            "nejlepe lze 6 kroku");
  EXPECT_EQ(text_of(browser, "turn-text"), "");
  // The finished race reloaded from its address: the same table.
  open_race(browser, browser.evaluate("location.href").as_string());
  EXPECT_EQ(results(browser), rows);
  EXPECT_EQ(when(browser, "document.getElementById('race-best').textContent !== ''",
                 "document.getElementById('race-best').textContent")
                .as_string(),
            "nejlepe lze 6 kroku");
  expect_quiet(browser);
}

// On s.c, player 1 reaches the goal in two steps; player 2 slows down on
// the way and moves twice in a row, as player 1 waits on the goal.
TEST(GamePageRace, ACarOnAGoalWaits) {
  Browser browser;
  open_race(browser, race_url("s.c\n", "&players=2"));
  for (const char* key : {"6", "6", "5"}) browser.press(key);
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 2"), "na tahu: hrac 2");
  browser.press("4");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 2"), "na tahu: hrac 2");
  EXPECT_EQ(route_becomes(browser, "route2", "1, 0\r\n-1, 0\r\n"), "1, 0\r\n-1, 0\r\n");
  browser.press("6");
  const std::vector<std::vector<std::string>> rows = results(browser);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][2], "2 kroku");
  EXPECT_EQ(rows[1][2], "3 kroku");
  EXPECT_EQ(route_becomes(browser, "route", "1, 0\r\n0, 0\r\n"), "1, 0\r\n0, 0\r\n");
  expect_quiet(browser);
}

TEST(GamePageRace, APlayerWhoGivesUpIsOut) {
  Browser browser;
  open_race(browser, race_url(read_file(examples_dir() + "/crash.map"), "&players=2"));
  browser.click("give-up");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 2"), "na tahu: hrac 2");
  browser.press("6");
  // Player 1 is out: the turn stays with player 2.
  EXPECT_EQ(route_becomes(browser, "route2", kOneRight), kOneRight);
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 2"), "na tahu: hrac 2");
  browser.click("give-up");
  const std::vector<std::vector<std::string>> rows = results(browser);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "-");
  EXPECT_EQ(rows[0][2], "0 kroku, vzdal");
  EXPECT_EQ(rows[1][2], "1 kroku, vzdal");
  expect_quiet(browser);
}

// Player 2 gives up; player 1 crashes at the start, and then speeds up to 6,
// past the speed a car that has crashed may go: no goal can be reached from
// there, and the car is out.
TEST(GamePageRace, ACarFromWhichNoGoalCanBeReachedIsOut) {
  Browser browser;
  open_race(browser, race_url("s" + std::string(25, '.') + "c\n", "&players=2"));
  browser.press("4");
  browser.click("give-up");
  for (int i = 0; i < 6; ++i) browser.press("6");
  const std::vector<std::vector<std::string>> rows = results(browser);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "-");
  EXPECT_EQ(rows[0][1], "hrac 1");
  EXPECT_EQ(rows[0][2], "7 kroku, nelze dojet");
  EXPECT_EQ(rows[1][2], "0 kroku, vzdal");
  // Reloaded from its address, once it holds the last step, the race ends
  // the same: player 2 gave up and player 1 is found out again.
  std::string route = "-1, 0\r\n";
  for (int i = 0; i < 6; ++i) route += kOneRight;
  ASSERT_EQ(route_becomes(browser, "route", route), route);
  EXPECT_TRUE(when(browser, "/&vzdat=2(&|$)/.test(location.hash)", "true").is_bool());
  open_race(browser, browser.evaluate("location.href").as_string());
  EXPECT_EQ(results(browser), rows);
  expect_quiet(browser);
}

// Backspace takes back the computer's move with the player's before it.
TEST(GamePageRace, TheListsStartARaceWithTheComputer) {
  Browser browser;
  open_race(browser, race_url(read_file(examples_dir() + "/crash.map"), ""));
  choose(browser, "players", "3");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 1"), "na tahu: hrac 1");
  EXPECT_TRUE(when(browser, "/&players=3$/.test(location.hash)", "true").is_bool());
  choose(browser, "computer", "2");
  browser.press("6");
  // The computer drives the first step of solve's route (crash.route's).
  EXPECT_EQ(route_becomes(browser, "route2", kOneRight), kOneRight);
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 3"), "na tahu: hrac 3");
  browser.press("5");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 1"), "na tahu: hrac 1");
  browser.press("Backspace");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 3"), "na tahu: hrac 3");
  browser.press("Backspace");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 1"), "na tahu: hrac 1");
  EXPECT_EQ(route_becomes(browser, "route2", ""), "");
  EXPECT_EQ(route_becomes(browser, "route", ""), "");
  // One player and no computer: the page's one car, as without a race.
  choose(browser, "computer", "0");
  choose(browser, "players", "1");
  EXPECT_TRUE(when(browser, "/&step=0$/.test(location.hash)", "true").is_bool());
  EXPECT_EQ(text_of(browser, "turn-text"), "");
  EXPECT_TRUE(browser.evaluate("document.getElementById('give-up').hidden").as_bool());
  expect_quiet(browser);
}

// The computer alone on the loop example drives solve's route to the goal.
TEST(GamePageRace, TheComputerDrivesTheRouteOfSolve) {
  const std::string map = examples_dir() + "/loop.map";
  TempDir dir;
  ASSERT_EQ(run_program(built_solve_binary(), {map, dir.file("solved.route")}).out, "");
  const std::string solved = read_file(dir.file("solved.route"));
  Browser browser;
  open_race(browser, race_url(read_file(map), "&pocitac=1"));
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 1 (pocitac)"), "na tahu: hrac 1 (pocitac)");
  // The keys are the computer's turn's: they drive nothing.
  browser.press("5");
  const std::vector<std::vector<std::string>> rows = results(browser);
  EXPECT_EQ(route_becomes(browser, "route", solved), solved);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], "hrac 1 (pocitac)");
  EXPECT_EQ(rows[0][3], line_of_test(read_file(map), solved));
  expect_quiet(browser);
}

// A race of three, reloaded from its address: the same routes and turn,
// and player 2 drives on from where its route stood.
TEST(GamePageRace, TheAddressHoldsARaceOfThree) {
  Browser browser;
  open_race(browser, race_url(read_file(examples_dir() + "/crash.map"), "&players=3"));
  for (const char* key : {"6", "5", "6", "6"}) browser.press(key);
  EXPECT_EQ(route_becomes(browser, "route", "1, 0\r\n1, 0\r\n"), "1, 0\r\n1, 0\r\n");
  EXPECT_EQ(route_becomes(browser, "route3", kOneRight), kOneRight);
  const std::string url = browser.evaluate("location.href").as_string();
  open_race(browser, url);
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 2"), "na tahu: hrac 2");
  // The page writes back the address it was opened with.
  EXPECT_EQ(when(browser, "location.href === " + Json(url).dump(), "location.href"), Json(url));
  browser.press("6");
  EXPECT_EQ(route_becomes(browser, "route2", "0, 0\r\n1, 0\r\n"), "0, 0\r\n1, 0\r\n");
  EXPECT_EQ(route_becomes(browser, "route", "1, 0\r\n1, 0\r\n"), "1, 0\r\n1, 0\r\n");
  EXPECT_EQ(route_becomes(browser, "route3", kOneRight), kOneRight);
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 3"), "na tahu: hrac 3");
  expect_quiet(browser);
}

// "#rrggbb" as the browser writes a colour, "rgb(r, g, b)".

}  // namespace
}  // namespace racetrack::testing
