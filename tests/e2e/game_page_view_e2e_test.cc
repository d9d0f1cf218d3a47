// What a player sees of the game page in headless chromium, from file://: a
// race's table fits a phone's width; the finish block and the race's table
// come into view as they appear; the track and the pad stay put through a
// race on a phone as the panel's texts change; each player's last move stays
// in the key of players; the line on how to drive tells the aim; a phone's
// line of losses shows whole entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/browser.h"
#include "tests/support/game_page.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

void open_page(Browser& browser, const std::string& url) {
  browser.open(url);
  ASSERT_TRUE(when(browser, "document.body.hasAttribute('data-ready')", "true").is_bool())
      << ::testing::PrintToString(browser.console());
}

std::string barto() { return read_file(source_dir() + "/tests/tracks/known-barto-small.map"); }

// The keypad digits 6363988777 drive barto-small from its start to a goal
// in ten steps; these are the first nine as a route file.
const char kBartoNine[] =
    "1, 0\r\n1, -1\r\n1, 0\r\n1, -1\r\n1, 1\r\n0, 1\r\n0, 1\r\n-1, 1\r\n-1, 1\r\n";

std::string race_of_two_a_step_short() {
  const std::string route = base64url(kBartoNine);
  return file_url(page()) + "#map=" + base64url(barto()) + "&players=2&route=" + route +
         "&route2=" + route;
}

// Whether the element of this selector lies whole within the window (to
// within a pixel: the page scrolls by whole pixels, its boxes are laid out
// by fractions).
bool in_view(Browser& browser, const std::string& selector) {
  return browser
      .evaluate("(function () { var r = document.querySelector('" + selector +
                "').getBoundingClientRect();"
                " return r.height > 0 && r.top >= -1 && r.bottom <= innerHeight + 1; })()")
      .as_bool();
}

// The turn, once it reads so (true), or false after 30 s.
bool turn_is(Browser& browser, const std::string& expected) {
  return when(browser,
              "document.getElementById('turn-text').textContent === " + Json(expected).dump(),
              "true")
      .is_bool();
}

// Both players' last step reaches the goal: the table is shown.
void finish_the_race(Browser& browser) {
  ASSERT_TRUE(turn_is(browser, "na tahu: hrac 1"));
  browser.press("7");
  ASSERT_TRUE(turn_is(browser, "na tahu: hrac 2"));
  browser.press("7");
  ASSERT_TRUE(when(browser,
                   "!document.getElementById('race-table').hidden &&"
                   " document.getElementById('race-best').textContent !== ''",
                   "true")
                  .is_bool());
}

// On a phone the results table wraps test's line and fits the window's
// width: the page does not scroll sideways.
TEST(GamePageView, OnAPhoneTheRaceTableFitsTheWidth) {
  Browser browser(390, 844);
  browser.emulate_phone(390, 844);
  open_page(browser, race_of_two_a_step_short());
  finish_the_race(browser);
  // A phone's window widens to what the page needs: it must stay 390 px.
  EXPECT_EQ(browser.evaluate("innerWidth").as_int(), 390);
  EXPECT_LE(browser.evaluate("document.documentElement.scrollWidth").as_int(), 390);
  // Each row's cells, test's line among them, lie within the window.
  EXPECT_LE(browser
                .evaluate("Math.max.apply(null, Array.from(document.querySelectorAll("
                          "'#race-results td')).map(function (td) {"
                          " return td.getBoundingClientRect().right; }))")
                .as_double(),
            390);
  expect_quiet(browser);
}

// As the car reaches a goal the finish block comes into view, and as a race
// ends its table does, on a desk and on a phone.
TEST(GamePageView, TheFinishAndTheRaceTableComeIntoView) {
  struct Size {
    int width, height;
    bool phone;
  };
  for (const Size size : {Size{800, 600, false}, Size{1366, 768, false}, Size{390, 844, true}}) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    Browser browser(size.width, size.height);
    if (size.phone) browser.emulate_phone(size.width, size.height);
    open_page(browser, file_url(page()) + "#map=" + base64url(barto()) +
                           "&route=" + base64url(kBartoNine) + "&step=9");
    browser.press("7");
    ASSERT_TRUE(
        when(browser, "document.getElementById('best-text').textContent !== ''", "true").is_bool());
    EXPECT_TRUE(in_view(browser, "#finish"));

    open_page(browser, race_of_two_a_step_short());
    finish_the_race(browser);
    EXPECT_TRUE(in_view(browser, "#race-table"));
    expect_quiet(browser);
  }
}

// Through rounds of a race of two players and the computer on a phone, in
// which player 2 crashes and the turn's name, the key and the steps left
// change length, the board and the step back stay where they were: every
// change of the page is followed by a look at where they stand.
TEST(GamePageView, OnAPhoneTheTrackAndThePadStayPutThroughARace) {
  Browser browser(390, 844);
  browser.emulate_phone(390, 844);
  open_page(browser, file_url(page()) + "#map=" + base64url(barto()) + "&players=3&pocitac=3");
  ASSERT_TRUE(turn_is(browser, "na tahu: hrac 1"));
  watch_places(browser);
  // Player 2 drives up into the wall in the second round.
  const std::vector<std::string> first = {"6", "3", "6", "3"}, second = {"6", "8", "6", "6"};
  for (std::size_t round = 0; round < first.size(); ++round) {
    SCOPED_TRACE(round);
    tap(browser, "[data-key=\"" + first[round] + "\"]");
    ASSERT_TRUE(turn_is(browser, "na tahu: hrac 2"));
    tap(browser, "[data-key=\"" + second[round] + "\"]");
    ASSERT_TRUE(turn_is(browser, "na tahu: hrac 1"));
    ASSERT_TRUE(when(browser, "document.getElementById('losses').getAttribute('aria-busy')"
                              " === 'false'", "true").is_bool());
    if (round == 1) {
      EXPECT_NE(text_of(browser, "race-key").find("hrac 2: krok 2, naraz"), std::string::npos)
          << text_of(browser, "race-key");
    }
  }
  expect_places_kept(browser);
  expect_quiet(browser);
}

// The key of players, each entry's text.
std::string key_of_players(Browser& browser) {
  return browser
      .evaluate("Array.from(document.querySelectorAll('#race-key > span'))"
                ".map(function (s) { return s.textContent; }).join(' | ')")
      .as_string();
}

// Player 2's crash stays in the key after the computer's move that follows.
TEST(GamePageView, APlayersLastMoveStaysAfterTheComputersMove) {
  Browser browser;
  // Up from the start leaves the map: a crash.
  open_page(browser, file_url(page()) + "#map=" + base64url("s..c\n") + "&players=3&pocitac=3");
  ASSERT_TRUE(turn_is(browser, "na tahu: hrac 1"));
  EXPECT_EQ(key_of_players(browser), "hrac 1 | hrac 2 | hrac 3 (pocitac)");
  browser.press("6");
  ASSERT_TRUE(turn_is(browser, "na tahu: hrac 2"));
  browser.press("8");
  ASSERT_TRUE(turn_is(browser, "na tahu: hrac 1"));
  EXPECT_EQ(key_of_players(browser),
            "hrac 1: krok 1 | hrac 2: krok 1, naraz | hrac 3 (pocitac): krok 1");
  expect_quiet(browser);
}

// The line on how to drive tells the aim, and that only the cell the car
// lands on must be free, on a desk and on a phone.
TEST(GamePageView, TheLineOnHowToDriveTellsTheAim) {
  Browser desk(1366, 768);
  open_page(desk, file_url(page()));
  Browser phone(390, 844);
  phone.emulate_phone(390, 844);
  open_page(phone, file_url(page()));
  for (Browser* browser : {&desk, &phone}) {
    const std::string how =
        browser->evaluate("document.getElementById('how').innerText").as_string();
    EXPECT_NE(how.find("cil"), std::string::npos) << how;
    EXPECT_NE(how.find("nejmene"), std::string::npos) << how;
    EXPECT_NE(how.find("kam dopadne"), std::string::npos) << how;
    expect_quiet(*browser);
  }
}

// On a phone the line of losses, longer than the screen, shows whole
// entries: it starts at an entry's start and ends with the last one.
TEST(GamePageView, OnAPhoneTheLineOfLossesShowsWholeEntries) {
  Browser browser(390, 844);
  browser.emulate_phone(390, 844);
  // Six steps standing at the start: each loses a step.
  std::string route;
  for (int i = 0; i < 6; ++i) route += "0, 0\r\n";
  open_page(browser, file_url(page()) + "#map=" + base64url(barto()) + "&route=" +
                         base64url(route) + "&step=6");
  ASSERT_TRUE(when(browser,
                   "document.querySelectorAll('#losses li').length === 6 &&"
                   " document.getElementById('losses').getAttribute('aria-busy') === 'false'",
                   "true")
                  .is_bool());
  Json seen = browser.evaluate(
      "(function () { var l = document.getElementById('losses'), r = l.getBoundingClientRect();"
      " var items = Array.from(l.children).map(function (li) {"
      " var b = li.getBoundingClientRect(); return [b.left - r.left, b.right - r.left]; });"
      " return {width: r.width, items: items}; })()");
  const double width = seen["width"].as_double();
  const Json first = seen["items"].as_array().front();
  ASSERT_GT(seen["items"].as_array().back()[1].as_double() - first[0].as_double(), width)
      << "the line is not longer than the screen";
  bool starts_whole = false;
  for (const Json& item : seen["items"].as_array()) {
    const double left = item[0].as_double(), right = item[1].as_double();
    // No entry is cut at the line's start.
    EXPECT_FALSE(left < -0.5 && right > 0.5) << left << " to " << right;
    if (left > -0.5 && left < 0.5) starts_whole = true;
  }
  EXPECT_TRUE(starts_whole);
  const Json last = seen["items"].as_array().back();
  EXPECT_LE(last[1].as_double(), width + 0.5);
  expect_quiet(browser);
}

}  // namespace
}  // namespace racetrack::testing
