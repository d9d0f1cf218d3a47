// Races on the game page in headless chromium, from file://: the cars move in
// turn and Backspace gives the turn back; a car on a goal waits and one that
// gave up is out; the table ranks the players by their steps with test's line
// for each route; the computer drives solve's route; the address holds the
// race and a reload of it goes on where the race stood. Each car has its own
// losses and colour, and the panel's key tells the players' colours and
// each one's last move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/browser.h"
#include "tests/support/game_page.h"
#include "tests/support/test_support.h"
#include "viewer/draw_page.h"
#include "viewer/svg_picture.h"

namespace racetrack::testing {
namespace {

std::string race_url(const std::string& map, const std::string& fields) {
  return file_url(page()) + "#map=" + base64url(map) + fields;
}

void open_race(Browser& browser, const std::string& url) {
  browser.open(url);
  ASSERT_TRUE(when(browser, "document.body.hasAttribute('data-ready')", "true").is_bool())
      << ::testing::PrintToString(browser.console());
}

// The panel's turn once it reads so, or what it reads after 30 s.
std::string turn_becomes(Browser& browser, const std::string& expected) {
  const std::string text = "document.getElementById('turn-text').textContent";
  when(browser, text + " === '" + expected + "'", "true");
  return browser.evaluate(text).as_string();
}

// The route file of a field of the address (route, route2, ...) decoded,
// "" where the address has none, once it is this.
std::string route_becomes(Browser& browser, const std::string& field, const std::string& expected) {
  const std::string route =
      "(function () { var m = /[#&]" + field +
      "=([^&]*)/.exec(location.hash);"
      " return m ? atob(m[1].replace(/-/g, '+').replace(/_/g, '/')) : ''; })()";
  Json bytes = browser.evaluate(
      "new Promise(function (done) { var t0 = Date.now(); (function poll() {"
      " var r = " +
      route + "; if (r === " + Json(expected).dump() +
      " || Date.now() - t0 > 30000)"
      " done(r); else setTimeout(poll, 10); })(); })");
  return bytes.as_string();
}

// The rows of the results table once it shows with every player's steps
// lost known, each row's cells.
std::vector<std::vector<std::string>> results(Browser& browser) {
  Json rows =
      when(browser,
           "!document.getElementById('race-table').hidden &&"
           " !Array.from(document.querySelectorAll('#race-results td')).some(function (td) {"
           " return td.textContent === '...'; })",
           "Array.from(document.querySelectorAll('#race-results tr')).map(function (tr) {"
           " return Array.from(tr.cells).map(function (td) { return td.textContent; }); })");
  std::vector<std::vector<std::string>> out;
  if (!rows.is_array()) return out;
  for (const Json& row : rows.as_array()) {
    out.emplace_back();
    for (const Json& cell : row.as_array()) out.back().push_back(cell.as_string());
  }
  return out;
}

// test's line for this route on this map, without its line end.
std::string line_of_test(const std::string& map, const std::string& route) {
  TempDir dir;
  std::string out =
      run_program(built_test_binary(), {dir.write("m.map", map), dir.write("r.route", route)}).out;
  if (out.size() >= 2) out.resize(out.size() - 2);
  return out;
}

const char kOneRight[] = "1, 0\r\n";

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

// Sets a list of the page as a player's choice does.
void choose(Browser& browser, const std::string& id, const std::string& value) {
  browser.evaluate("(function () { var list = document.getElementById('" + id +
                   "');"
                   " list.value = '" +
                   value +
                   "';"
                   " list.dispatchEvent(new Event('change')); })()");
}

// The lists of the page start a race, one with the computer, and end it;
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
std::string css_rgb(std::uint32_t rgb) {
  return "rgb(" + std::to_string(rgb >> 16) + ", " + std::to_string((rgb >> 8) & 0xff) + ", " +
         std::to_string(rgb & 0xff) + ")";
}

// The list of losses the panel shows for the car whose turn it is, once its
// answers up to the step shown are known.
std::vector<std::string> losses_of_turn(Browser& browser) {
  Json shown = when(browser,
                    "!document.getElementById('losses').hidden &&"
                    " document.getElementById('losses').getAttribute('aria-busy') === 'false'",
                    "Array.from(document.querySelectorAll('#losses li'))"
                    ".map(function (li) { return li.textContent; })");
  std::vector<std::string> lines;
  if (!shown.is_array()) return {"(no list)"};
  for (std::size_t i = 0; i < shown.size(); ++i) lines.push_back(shown[i].as_string());
  return lines;
}

// Each car of a race has its own list of losses, shown on its turn: player 1
// waits a step at the start (a step lost), player 2 waits two.
TEST(GamePageRace, EachCarShowsItsOwnLosses) {
  Browser browser;
  open_race(browser, race_url(read_file(examples_dir() + "/crash.map"), "&players=2"));
  for (const char* key : {"5", "5", "6"}) browser.press(key);
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 2"), "na tahu: hrac 2");
  EXPECT_EQ(losses_of_turn(browser), std::vector<std::string>{"krok 1: ztrata 1"});
  browser.press("5");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 1"), "na tahu: hrac 1");
  EXPECT_EQ(losses_of_turn(browser), std::vector<std::string>{"krok 1: ztrata 1"});
  browser.press("6");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 2"), "na tahu: hrac 2");
  EXPECT_EQ(losses_of_turn(browser),
            (std::vector<std::string>{"krok 1: ztrata 1", "krok 2: ztrata 1"}));
  // In the colour of the car whose losses they are.
  EXPECT_EQ(browser.evaluate("document.getElementById('losses').style.color").as_string(),
            css_rgb(kRaceColours[1]));
  expect_quiet(browser);
}

// The key of players once it reads so (its entries joined by " | "), or
// what it reads after 30 s.
std::string key_becomes(Browser& browser, const std::string& expected) {
  const std::string text =
      "Array.from(document.querySelectorAll('#race-key > span'))"
      ".map(function (s) { return s.textContent; }).join(' | ')";
  when(browser, text + " === " + Json(expected).dump(), "true");
  return browser.evaluate(text).as_string();
}

// The key keeps each player's last move, its crash or its goal, as the turn
// passes on; Backspace brings back the move before.
TEST(GamePageRace, TheKeyTellsEachPlayersLastMove) {
  Browser browser;
  // Up from the start leaves the map: a crash.
  open_race(browser, race_url("s.c\n", "&players=2"));
  EXPECT_EQ(key_becomes(browser, "hrac 1 | hrac 2"), "hrac 1 | hrac 2");
  browser.press("8");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 2"), "na tahu: hrac 2");
  EXPECT_EQ(key_becomes(browser, "hrac 1: krok 1, naraz | hrac 2"),
            "hrac 1: krok 1, naraz | hrac 2");
  browser.press("6");
  EXPECT_EQ(key_becomes(browser, "hrac 1: krok 1, naraz | hrac 2: krok 1"),
            "hrac 1: krok 1, naraz | hrac 2: krok 1");
  browser.press("6");
  browser.press("5");
  // The key says who is on a goal.
  EXPECT_EQ(key_becomes(browser, "hrac 1: krok 2 | hrac 2: krok 2, cil"),
            "hrac 1: krok 2 | hrac 2: krok 2, cil");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 1"), "na tahu: hrac 1");
  browser.press("Backspace");
  EXPECT_EQ(key_becomes(browser, "hrac 1: krok 2 | hrac 2: krok 1"),
            "hrac 1: krok 2 | hrac 2: krok 1");
  // Each entry is in its player's colour, by a swatch of it.
  EXPECT_EQ(browser.evaluate("document.querySelector('#race-key i').style.background").as_string(),
            css_rgb(kRaceColours[0]));
  expect_quiet(browser);
}

// The colours (0xrrggbb) of the board's pixels in cell (x, y) of a map this
// many cells wide, each once (read from a copy: a canvas read back more than
// once warns on the console).
std::vector<std::uint32_t> colours_in_cell(Browser& browser, int width, int x, int y) {
  Json read = browser.evaluate(
      "(function () { var b = document.getElementById('board'), side = b.width / " +
      std::to_string(width) + ", c = document.createElement('canvas');"
      " c.width = b.width; c.height = b.height; c.getContext('2d').drawImage(b, 0, 0);"
      " var d = c.getContext('2d').getImageData(" + std::to_string(x) + " * side, " +
      std::to_string(y) + " * side, side, side).data, seen = {};"
      " for (var i = 0; i < d.length; i += 4) seen[(d[i] << 16) | (d[i + 1] << 8) | d[i + 2]] = 1;"
      " return Object.keys(seen).map(Number); })()");
  std::vector<std::uint32_t> out;
  if (!read.is_array()) return out;
  for (std::size_t i = 0; i < read.size(); ++i) {
    out.push_back(static_cast<std::uint32_t>(read[i].as_double()));
  }
  return out;
}

bool has(const std::vector<std::uint32_t>& colours, std::uint32_t rgb) {
  return std::find(colours.begin(), colours.end(), rgb) != colours.end();
}

// Every car is drawn in its own colour, the one on turn too, and cars on one
// cell each show; the panel's key gives each player's colour.
TEST(GamePageRace, EachCarIsDrawnInItsOwnColour) {
  const std::string map = read_file(examples_dir() + "/crash.map");
  Browser browser;
  open_race(browser, race_url(map, "&players=3"));
  // All three at the start.
  const std::vector<std::uint32_t> start = colours_in_cell(browser, 12, 0, 0);
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(has(start, kRaceColours[k])) << "car " << k + 1;
  EXPECT_FALSE(has(start, kCarColour));
  browser.press("6");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 2"), "na tahu: hrac 2");
  // Player 1 on (1, 0); players 2 (on turn) and 3 at the start.
  EXPECT_TRUE(has(colours_in_cell(browser, 12, 1, 0), kRaceColours[0]));
  const std::vector<std::uint32_t> after = colours_in_cell(browser, 12, 0, 0);
  EXPECT_TRUE(has(after, kRaceColours[1]));
  EXPECT_TRUE(has(after, kRaceColours[2]));
  EXPECT_FALSE(has(after, kCarColour));
  Json key = browser.evaluate(
      "Array.from(document.querySelectorAll('#race-key > span')).map(function (s) {"
      " return s.textContent + ' ' + s.querySelector('i').style.background; })");
  EXPECT_EQ(key, Json::array({"hrac 1: krok 1 " + css_rgb(kRaceColours[0]),
                              "hrac 2 " + css_rgb(kRaceColours[1]),
                              "hrac 3 " + css_rgb(kRaceColours[2])}));
  EXPECT_FALSE(browser.evaluate("document.getElementById('race-key').hidden").as_bool());
  // The legend's car and route are the one car's: a race's cars have the key.
  const std::string shown =
      "Array.from(document.querySelectorAll('#legend span')).filter(function (s) {"
      " return s.offsetParent !== null; }).map(function (s) { return s.textContent; })";
  Json legend = browser.evaluate(shown);
  ASSERT_TRUE(legend.is_array());
  for (std::size_t i = 0; i < legend.size(); ++i) {
    EXPECT_NE(legend[i].as_string(), "auto");
    EXPECT_NE(legend[i].as_string(), "trasa");
  }
  choose(browser, "players", "1");
  EXPECT_TRUE(when(browser, "/&step=0$/.test(location.hash)", "true").is_bool());
  legend = browser.evaluate(shown);
  EXPECT_NE(std::find(legend.as_array().begin(), legend.as_array().end(), Json("auto")),
            legend.as_array().end());
  expect_quiet(browser);
}

// The legend explains the cross of a crash, which is drawn on every car's
// route: player 1 crashes at the start and player 2 drives on.
TEST(GamePageRace, EveryCarsCrashIsCrossedAndTheLegendSaysSo) {
  Browser browser;
  open_race(browser, race_url(read_file(examples_dir() + "/crash.map"), "&players=2"));
  Json legend = browser.evaluate(
      "Array.from(document.querySelectorAll('#legend span')).filter(function (s) {"
      " return s.textContent === 'naraz'; }).map(function (s) {"
      " return s.querySelector('b').style.background; })");
  ASSERT_EQ(legend.size(), 1u);
  EXPECT_NE(legend[0].as_string().find(css_rgb(kCrashColour)), std::string::npos)
      << legend[0].as_string();
  for (const char* key : {"8", "6"}) browser.press(key);
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 1"), "na tahu: hrac 1");
  browser.press("6");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 2"), "na tahu: hrac 2");
  // Player 1's first step (at the start) crashed; its car is on (1, 0) now.
  EXPECT_TRUE(has(colours_in_cell(browser, 12, 0, 0), kCrashColour));
  expect_quiet(browser);
}

// A drive of the page's one car is kept as player 1's when a race starts
// from the list: the others drive until they have caught up with it.
TEST(GamePageRace, ARaceStartedFromTheListKeepsTheDrive) {
  Browser browser;
  open_race(browser, race_url(read_file(examples_dir() + "/crash.map"), ""));
  for (const char* key : {"6", "6"}) browser.press(key);
  EXPECT_EQ(route_in_address(browser, 2), "1, 0\r\n1, 0\r\n");
  choose(browser, "players", "2");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 2"), "na tahu: hrac 2");
  EXPECT_EQ(route_becomes(browser, "route", "1, 0\r\n1, 0\r\n"), "1, 0\r\n1, 0\r\n");
  browser.press("6");
  EXPECT_EQ(route_becomes(browser, "route2", kOneRight), kOneRight);
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 2"), "na tahu: hrac 2");
  browser.press("6");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 1"), "na tahu: hrac 1");
  EXPECT_EQ(text_of(browser, "step-text"), "krok 2 z 2");
  expect_quiet(browser);
}

// What the race's panel shows, as text.
std::string race_panel(Browser& browser) {
  return browser.evaluate(
                    "['turn-text', 'race-key'].map(function (id) {"
                    " return document.getElementById(id).textContent; }).join(' | ')")
      .as_string();
}

// Those who gave up are kept in the address, and a race reloaded from it
// shows the same panel and goes on with the same players.
TEST(GamePageRace, TheAddressKeepsThoseWhoGaveUp) {
  Browser browser;
  open_race(browser, race_url(read_file(examples_dir() + "/crash.map"), "&players=3"));
  browser.press("6");
  browser.click("give-up");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 3"), "na tahu: hrac 3");
  browser.press("6");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 1"), "na tahu: hrac 1");
  EXPECT_EQ(route_becomes(browser, "route3", kOneRight), kOneRight);
  EXPECT_TRUE(when(browser, "/&vzdat=2(&|$)/.test(location.hash)", "true").is_bool())
      << browser.evaluate("location.hash").as_string();
  const std::string panel = race_panel(browser);
  EXPECT_EQ(panel, "na tahu: hrac 1 | hrac 1: krok 1hrac 2, vzdalhrac 3: krok 1");
  const std::string url = browser.evaluate("location.href").as_string();
  open_race(browser, url);
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 1"), "na tahu: hrac 1");
  EXPECT_EQ(race_panel(browser), panel);
  EXPECT_EQ(when(browser, "location.href === " + Json(url).dump(), "location.href"), Json(url));
  // Player 2 is still out: the turn goes from player 1 to player 3.
  browser.press("6");
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 3"), "na tahu: hrac 3");
  expect_quiet(browser);
}

// On a phone, where the files and the lists come after the track, the
// give-up button is in view beside the turn, and a tap on it gives up; the
// track leaves room for the race's lines in the panel, so that the pad and
// its step back stay in view. On real tracks, which fill the screen's width.
TEST(GamePageRace, OnAPhoneTheGiveUpButtonAndThePadAreInView) {
  Browser browser(390, 844);
  browser.emulate_phone(390, 844);
  for (const char* track : {"street.map", "lexi-track1.map"}) {
    SCOPED_TRACE(track);
    open_race(browser, race_url(read_file(source_dir() + "/tests/tracks/" + track),
                                "&players=2&pocitac=2"));
    EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 1"), "na tahu: hrac 1");
    EXPECT_TRUE(browser.evaluate("document.getElementById('back').getBoundingClientRect()"
                                 ".bottom <= innerHeight")
                    .as_bool());
  }
  open_race(browser,
            race_url(read_file(source_dir() + "/tests/tracks/street.map"), "&players=2"));
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 1"), "na tahu: hrac 1");
  Json box = browser.evaluate(
      "(function () { var r = document.getElementById('give-up').getBoundingClientRect();"
      " return [r.left + r.width / 2, r.top + r.height / 2, r.bottom <= innerHeight]; })()");
  ASSERT_TRUE(box.is_array());
  EXPECT_TRUE(box[2].as_bool());
  browser.tap_at(box[0].as_double(), box[1].as_double());
  EXPECT_EQ(turn_becomes(browser, "na tahu: hrac 2"), "na tahu: hrac 2");
  EXPECT_TRUE(when(browser, "/&vzdat=1(&|$)/.test(location.hash)", "true").is_bool());
  expect_quiet(browser);
}

}  // namespace
}  // namespace racetrack::testing
