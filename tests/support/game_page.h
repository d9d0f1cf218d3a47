#ifndef RACETRACK_TESTS_SUPPORT_GAME_PAGE_H_
#define RACETRACK_TESTS_SUPPORT_GAME_PAGE_H_

// Helpers of the game page's browser tests (tests/game_page_*_e2e_test.cc),
// which RACETRACK_GAME_PAGE reaches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/browser.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {

inline std::string page() { return RACETRACK_GAME_PAGE; }

// The value of a JavaScript expression once a condition holds (polled),
// or null after 30 s.
inline Json when(Browser& browser, const std::string& condition, const std::string& value) {
  return browser.evaluate(
      "new Promise(function (done) { var t0 = Date.now(); (function poll() {"
      " if (" +
      condition + ") done(" + value +
      ");"
      " else if (Date.now() - t0 > 30000) done(null);"
      " else setTimeout(poll, 10); })(); })");
}

// No console message, and no request but the page's own and its worker's.
inline void expect_quiet(const Browser& browser) {
  EXPECT_EQ(browser.console(), std::vector<std::string>());
  for (const std::string& url : browser.requests()) {
    // The worker's script is made in the page, as a blob: address (of a
    // file:// page's opaque origin).
    EXPECT_TRUE(url.rfind(file_url(page()), 0) == 0 || url.rfind("blob:null/", 0) == 0)
        << "request for " << url;
  }
}

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_SUPPORT_GAME_PAGE_H_
