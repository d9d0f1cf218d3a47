#ifndef RACETRACK_TESTS_SUPPORT_GAME_PAGE_H_
#define RACETRACK_TESTS_SUPPORT_GAME_PAGE_H_

// What the tests of the game page (tests/e2e/game_page_*_e2e_test.cc, run on the
// page that RACETRACK_GAME_PAGE names) share: the page, waiting for it, what it shows, puts
// in its address and downloads, and that it stays quiet.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/browser.h"
#include "tests/support/quiet_page.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {

// The page of a WebAssembly build, named by the environment when the tests run.
inline std::string page() {
  const char* path = std::getenv("RACETRACK_GAME_PAGE");
  return path != nullptr ? path : "";
}

// The value of a JavaScript expression once a condition holds (polled),
// or null after 30 s.
inline Json when(Browser& browser, const std::string& condition, const std::string& value) {
  return browser.evaluate(
      "new Promise(function (done) { var t0 = Date.now(); (function poll() {"
      " if (" + condition + ") done(" + value + ");"
      " else if (Date.now() - t0 > 30000) done(null);"
      " else setTimeout(poll, 10); })(); })");
}

// The route file in the page's address, decoded, once the address shows
// this step with a route.
inline std::string route_in_address(Browser& browser, int step) {
  Json route = when(browser,
                    "/[#&]route=/.test(location.hash) && /&step=" + std::to_string(step) +
                        "$/.test(location.hash)",
                    "(function () { var m = /[#&]route=([^&]*)/.exec(location.hash);"
                    " var s = atob(m[1].replace(/-/g, '+').replace(/_/g, '/'));"
                    " return s; })()");
  return route.is_string() ? route.as_string() : "(no route in the address)";
}

// The text of the element of this id as it stands.
inline std::string text_of(Browser& browser, const std::string& id) {
  return browser.evaluate("document.getElementById('" + id + "').textContent").as_string();
}

// The page's downloads go into this folder.
inline void allow_downloads(Browser& browser, const TempDir& dir) {
  browser.call("Page.setDownloadBehavior",
               Json::object({{"behavior", "allow"}, {"downloadPath", dir.path()}}));
}

// The bytes of a file the page downloads, once it is there (10 s at most):
// the bytes go to a .crdownload file beside it, which takes its name at the
// end, and under load the name was seen to stand for an empty file before
// that, so a download is done once it is there, not empty, with no
// .crdownload file beside it.
inline std::string downloaded(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  auto done = [&] {
    std::error_code error;
    if (std::filesystem::file_size(path, error) == 0 || error) return false;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() == ".crdownload") return false;
    }
    return true;
  };
  for (int i = 0; i < 500 && !done(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::filesystem::exists(path) ? read_file(path) : "(not downloaded)";
}

// No console message, and no request but the page's own.
inline void expect_quiet(const Browser& browser) {
  expect_quiet_page(browser, [](const std::string& url) {
    // The worker's script is made in the page, as a blob: address (of a
    // file:// page's opaque origin).
    return url.rfind(file_url(page()), 0) == 0 || url.rfind("blob:null/", 0) == 0;
  });
}

// A tap at the centre of the first element this selector finds.
inline void tap(Browser& browser, const std::string& selector) {
  Json box = browser.evaluate("(function () { var r = document.querySelector('" + selector +
                              "').getBoundingClientRect();"
                              " return [r.left + r.width / 2, r.top + r.height / 2]; })()");
  browser.tap_at(box[0].as_double(), box[1].as_double());
}

// From now on every change of the page is followed by a look at where the
// board and the step back stand; expect_places_kept() then checks that they
// stood where they stood at first, so a line that comes and goes between two
// answers is caught.
inline void watch_places(Browser& browser) {
  browser.evaluate(
      "(function () { window.placesSeen = [];"
      " function look() { var b = document.getElementById('board').getBoundingClientRect();"
      " var k = document.getElementById('back').getBoundingClientRect();"
      " window.placesSeen.push(b.top + ',' + k.top); }"
      " look(); new MutationObserver(look).observe(document.body,"
      " {subtree: true, childList: true, characterData: true, attributes: true}); })()");
}
inline void expect_places_kept(Browser& browser) {
  Json places = browser.evaluate("window.placesSeen");
  ASSERT_GT(places.size(), 1U);
  for (std::size_t i = 1; i < places.size(); ++i) {
    EXPECT_EQ(places[i].as_string(), places[0].as_string()) << "change " << i;
  }
}

// The panel's fewest steps left, once the worker has answered.
inline std::string steps_left(Browser& browser) {
  Json shown = when(browser,
                    "!/\\.\\.\\.$/.test(document.getElementById('hint-text').textContent)",
                    "document.getElementById('hint-text').textContent");
  return shown.is_string() ? shown.as_string() : "(no hint)";
}

// Gives the page's file input of this id the file, as a user's choice does.
inline void choose_file(Browser& browser, const std::string& input, const std::string& path) {
  Json root = browser.call("DOM.getDocument");
  Json found = browser.call("DOM.querySelector", Json::object({{"nodeId", root["root"]["nodeId"]},
                                                               {"selector", "#" + input}}));
  browser.call("DOM.setFileInputFiles",
               Json::object({{"files", Json::array({path})}, {"nodeId", found["nodeId"]}}));
}

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_SUPPORT_GAME_PAGE_H_
