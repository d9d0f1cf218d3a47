// What the tests of races on the game page share: opening a race, waiting
// for the turn, a route of the address or the results table, test's line
// for a route, and a player's choice from a list.
#ifndef RACETRACK_TESTS_SUPPORT_GAME_RACE_H_
#define RACETRACK_TESTS_SUPPORT_GAME_RACE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/browser.h"
#include "tests/support/game_page.h"
#include "tests/support/test_support.h"

namespace racetrack::testing {
inline std::string race_url(const std::string& map, const std::string& fields) {
  return file_url(page()) + "#map=" + base64url(map) + fields;
}

inline void open_race(Browser& browser, const std::string& url) {
  browser.open(url);
  ASSERT_TRUE(when(browser, "document.body.hasAttribute('data-ready')", "true").is_bool())
      << ::testing::PrintToString(browser.console());
}

// The panel's turn once it reads so, or what it reads after 30 s.
inline std::string turn_becomes(Browser& browser, const std::string& expected) {
  const std::string text = "document.getElementById('turn-text').textContent";
  when(browser, text + " === '" + expected + "'", "true");
  return browser.evaluate(text).as_string();
}

// The route file of a field of the address (route, route2, ...) decoded,
// "" where the address has none, once it is this.
inline std::string route_becomes(Browser& browser, const std::string& field, const std::string& expected) {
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
inline std::vector<std::vector<std::string>> results(Browser& browser) {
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
inline std::string line_of_test(const std::string& map, const std::string& route) {
  TempDir dir;
  std::string out =
      run_program(built_test_binary(), {dir.write("m.map", map), dir.write("r.route", route)}).out;
  if (out.size() >= 2) out.resize(out.size() - 2);
  return out;
}

inline constexpr char kOneRight[] = "1, 0\r\n";

inline void choose(Browser& browser, const std::string& id, const std::string& value) {
  browser.evaluate("(function () { var list = document.getElementById('" + id +
                   "');"
                   " list.value = '" +
                   value +
                   "';"
                   " list.dispatchEvent(new Event('change')); })()");
}


}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_SUPPORT_GAME_RACE_H_
