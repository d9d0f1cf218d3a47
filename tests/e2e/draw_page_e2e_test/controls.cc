// How draw's page is moved in a headless chromium: its keys, buttons and
// slider, play and pause, zoom and the fit to the window, and taps on a
// phone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/e2e/draw_page_e2e_test/drawn_page.h"
#include "tests/support/browser.h"
#include "tests/support/map_gen.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
namespace {

// Expects the panel at this step.
void expect_panel_step(Browser& browser, int step) {
  std::string shown = panel(browser);
  EXPECT_EQ(shown.substr(0, shown.find('\n')), "krok " + std::to_string(step) + " z 6");
}

// Expects the page at this step, in the panel and, once the page's clock has
// let the address follow (it changes at most four times a second), in the
// address.
void expect_step(Browser& browser, int step) {
  expect_panel_step(browser, step);
  browser.advance_time(300);
  EXPECT_EQ(address_fragment(browser), "#step=" + std::to_string(step));
}

TEST(DrawPage, KeysButtonsAndSliderMoveThePage) {
  TempDir dir;
  std::string page = draw_page(dir, crash_map(), crash_route());
  Browser browser;
  browser.open(file_url(page) + "#step=2");
  struct Action {
    std::string what;  // a key, a button's id, or "slider-end"
    int step;          // shown afterwards
  };
  const Action actions[] = {
      {"ArrowRight", 3}, {"ArrowRight", 4}, {"ArrowLeft", 3}, {"End", 6},  {"ArrowRight", 6},
      {"Home", 0},       {"ArrowLeft", 0},  {"next", 1},      {"next", 2}, {"prev", 1},
      {"slider-end", 6}, {"prev", 5},       {"Home", 0},      {"prev", 0},
  };
  for (const Action& a : actions) {
    SCOPED_TRACE(a.what);
    if (a.what == "next" || a.what == "prev") {
      browser.click(a.what);
    } else if (a.what == "slider-end") {
      Json box = browser.evaluate(
          "(function () { var r = document.getElementById('slider').getBoundingClientRect();"
          " return [r.right - 2, r.top + r.height / 2]; })()");
      browser.click_at(box[0].as_double(), box[1].as_double());
    } else {
      browser.press(a.what);
    }
    expect_step(browser, a.step);
  }
  // A burst of key presses: the address ends on the last step shown.
  {
    SCOPED_TRACE("burst");
    for (int i = 0; i < 5; ++i) browser.press("ArrowRight");
    expect_step(browser, 5);
  }
  browser.press("Home");
  expect_step(browser, 0);
  // A link to another step of the page already open.
  browser.evaluate("location.hash = '#step=4'");
  browser.advance_time(100);
  expect_step(browser, 4);
  // The keys move by one step also while the slider has the focus.
  browser.click("slider");
  int on_slider =
      std::stoi(browser.evaluate("document.getElementById('slider').value").as_string());
  browser.press("ArrowRight");
  expect_step(browser, std::min(on_slider + 1, 6));
  browser.press("Home");
  expect_step(browser, 0);
  expect_quiet(browser, {page});
}

TEST(DrawPage, PlayStepsEveryHalfSecondUntilPausedOrAtTheEnd) {
  TempDir dir;
  std::string page = draw_page(dir, crash_map(), crash_route());
  Browser browser;
  browser.open(file_url(page) + "#step=1");
  browser.pause_time();
  auto play_label = [&] {
    return browser.evaluate("document.getElementById('play').textContent").as_string();
  };
  EXPECT_EQ(play_label(), "prehrat");

  browser.press(" ");
  EXPECT_EQ(play_label(), "pauza");
  browser.advance_time(1200);
  expect_panel_step(browser, 3);
  browser.press(" ");
  EXPECT_EQ(play_label(), "prehrat");
  expect_step(browser, 3);
  browser.advance_time(2000);
  expect_step(browser, 3);

  // The button plays on to the last step and stops there.
  browser.click("play");
  browser.advance_time(5000);
  expect_step(browser, 6);
  EXPECT_EQ(play_label(), "prehrat");

  // The space bar toggles play also while a button has the focus, without
  // pressing that button; at the end, play starts again from the start.
  browser.click("prev");
  expect_step(browser, 5);
  browser.press(" ");
  expect_panel_step(browser, 5);
  EXPECT_EQ(play_label(), "pauza");
  browser.advance_time(600);
  expect_panel_step(browser, 6);
  EXPECT_EQ(play_label(), "prehrat");
  browser.press(" ");
  expect_panel_step(browser, 0);
  browser.advance_time(600);
  expect_panel_step(browser, 1);
  browser.press(" ");
  browser.advance_time(2000);
  expect_step(browser, 1);
  expect_quiet(browser, {page});
}

// A picture larger than the window opens shrunk to fit it, with no sideways
// scrolling; + and - and the wheel zoom in and out by a fifth, and a picture
// that fits keeps its own size.
TEST(DrawPage, OpensFittedToTheWindowAndZooms) {
  TempDir dir;
  std::string large = draw_page(dir, dir.write("large.map", largest_map()),
                                dir.write("short.route", "1, 0\n"), "large.html");
  std::string small = draw_page(dir, crash_map(), crash_route(), "small.html");
  Browser browser(800, 600);
  auto picture_width = [&] {
    return browser.evaluate("document.getElementById('picture').getBoundingClientRect().width")
        .as_double();
  };
  browser.open(file_url(small));
  EXPECT_EQ(picture_width(),
            browser.evaluate("document.getElementById('picture').width.baseVal.value").as_double());

  browser.open(file_url(large));
  Json fits = browser.evaluate(
      "(function () { var r = document.getElementById('picture').getBoundingClientRect();"
      " var d = document.documentElement;"
      " return [r.right <= d.clientWidth, r.bottom <= innerHeight, d.scrollWidth <= d.clientWidth,"
      " document.getElementById('overlay').getBoundingClientRect().width === r.width]; })()");
  for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(fits[i].as_bool()) << i;
  double fitted = picture_width();
  EXPECT_LT(fitted, 800);

  browser.press("+");
  EXPECT_NEAR(picture_width(), fitted * 1.25, 0.01);
  browser.press("-");
  EXPECT_NEAR(picture_width(), fitted, 0.01);
  browser.press("-");
  EXPECT_NEAR(picture_width(), fitted / 1.25, 0.01);
  for (double delta : {-100.0, -100.0}) {
    browser.call("Input.dispatchMouseEvent", Json::object({{"type", "mouseWheel"},
                                                           {"x", 200},
                                                           {"y", 300},
                                                           {"deltaX", 0},
                                                           {"deltaY", delta}}));
  }
  EXPECT_NEAR(picture_width(), fitted * 1.25, 0.01);
  expect_quiet(browser, {small, large});
}

// On a phone (390 x 844, touch): the page is laid out to the screen's width,
// the picture fits it, and taps on the picture step on (its right half) and
// back (its left half).
TEST(DrawPage, OnAPhoneThePictureFitsAndTapsStep) {
  TempDir dir;
  std::string page = draw_page(dir, crash_map(), crash_route());
  Browser browser(390, 844);
  browser.emulate_phone(390, 844);
  browser.open(file_url(page));
  EXPECT_LE(browser.evaluate("innerWidth").as_int(), 400);
  EXPECT_LE(browser.evaluate("document.documentElement.scrollWidth").as_int(),
            browser.evaluate("innerWidth").as_int());
  Json box = browser.evaluate(
      "(function () { var r = document.getElementById('picture').getBoundingClientRect();"
      " return [r.left, r.top, r.right, r.bottom, innerWidth]; })()");
  EXPECT_GE(box[0].as_double(), 0);
  EXPECT_LE(box[2].as_double(), box[4].as_double());
  const double middle_y = (box[1].as_double() + box[3].as_double()) / 2;
  const double right = box[0].as_double() + 0.75 * (box[2].as_double() - box[0].as_double());
  const double left = box[0].as_double() + 0.25 * (box[2].as_double() - box[0].as_double());
  browser.tap_at(right, middle_y);
  browser.tap_at(right, middle_y);
  EXPECT_EQ(browser.evaluate("document.getElementById('step-text').textContent").as_string(),
            "krok 2 z 6");
  browser.tap_at(left, middle_y);
  EXPECT_EQ(browser.evaluate("document.getElementById('step-text').textContent").as_string(),
            "krok 1 z 6");
  expect_quiet(browser, {page});
}

}  // namespace
}  // namespace racetrack::testing
