// What a race on the game page shows, in headless chromium, from file://:
// each car has its own losses and colour, the panel's key tells the players'
// colours and each one's last move, a race from the list keeps a drive, the
// address keeps those who gave up and a reload goes on where the race stood,
// and on a phone the give-up and the pad are in view.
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
