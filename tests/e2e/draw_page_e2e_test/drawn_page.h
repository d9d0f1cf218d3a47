#ifndef RACETRACK_TESTS_E2E_DRAW_PAGE_E2E_TEST_DRAWN_PAGE_H_
#define RACETRACK_TESTS_E2E_DRAW_PAGE_E2E_TEST_DRAWN_PAGE_H_

// What the tests of draw's page share: drawing a page, and reading its panel,
// its address and its shaded cells in the browser.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/browser.h"
#include "tests/support/quiet_page.h"
#include "tests/support/test_support.h"
#include "tests/support/track_maps.h"
#include "track/track_map.h"
#include "viewer/svg_picture.h"

namespace racetrack::testing {


// Draws the route on the map into a page of the directory and expects the
// silent success.
inline std::string draw_page(const TempDir& dir, const std::string& map, const std::string& route,
                             const std::string& name = "page.html") {
  std::string page = dir.file(name);
  expect_silent(run_program(draw_binary(), {map, route, page}));
  return page;
}

inline std::string panel(Browser& browser) {
  return browser.evaluate("document.getElementById('panel').innerText").as_string();
}

inline std::string address_fragment(Browser& browser) {
  return browser.evaluate("location.hash").as_string();
}

// The page wrote nothing to its console and asked for nothing but itself.
inline void expect_quiet(const Browser& browser, const std::vector<std::string>& pages) {
  expect_quiet_page(browser, [&pages](const std::string& url) {
    bool own = false;
    for (const std::string& page : pages) own = own || url == file_url(page);
    return own;
  });
}

// The nine shaded cells as "column,row:class", row by row.
inline std::string shaded_cells(Browser& browser, const PictureLayout& layout) {
  return browser
      .evaluate("Array.from(document.querySelectorAll('#next-cells rect'), function (r) {"
                " return ((r.x.baseVal.value - " + std::to_string(layout.left) + ") / " +
                std::to_string(layout.cell) + ") + ',' + ((r.y.baseVal.value - " +
                std::to_string(layout.top) + ") / " + std::to_string(layout.cell) +
                ") + ':' + r.getAttribute('class'); }).join(' ')")
      .as_string();
}

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_E2E_DRAW_PAGE_E2E_TEST_DRAWN_PAGE_H_
