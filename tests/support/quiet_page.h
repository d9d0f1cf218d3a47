#ifndef RACETRACK_TESTS_SUPPORT_QUIET_PAGE_H_
#define RACETRACK_TESTS_SUPPORT_QUIET_PAGE_H_

// That a page in the browser stays quiet, for the tests of draw's page and of
// the game page.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/browser.h"

namespace racetrack::testing {

// The page wrote nothing to its console, and each address it asked for is
// one that own_address takes for the page's own.
inline void expect_quiet_page(const Browser& browser,
                              const std::function<bool(const std::string&)>& own_address) {
  EXPECT_EQ(browser.console(), std::vector<std::string>());
  for (const std::string& url : browser.requests()) {
    EXPECT_TRUE(own_address(url)) << "request for " << url;
  }
}

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_SUPPORT_QUIET_PAGE_H_
