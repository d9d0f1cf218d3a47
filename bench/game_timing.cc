// How fast the game page of the WebAssembly build answers in headless
// chromium: the fewest steps left on every real track of tests/tracks/ (from
// opening the page, and after a move), and the solve of the far corner of
// the open 255 x 255 map, against the time the node build's solve takes for
// it when a solve program is given; on that map also the first steps left
// (the worker's table of every state's) and the next after a move.
//
//   ./build/bin/game_timing build-wasm/web/racetrack.html [--runs N] [--solve PATH]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/browser.h"
#include "tests/support/test_support.h"

namespace {

using namespace racetrack::testing;

// The page's own clock when the steps left are first shown, and the time
// from a key press (5: no acceleration) to the next answer, in ms.
constexpr char kHints[] = R"js(new Promise(function (done) {
  function hint() { return document.getElementById('hint-text').textContent; }
  (function first() {
    if (!/[0-9]$|nelze/.test(hint())) { setTimeout(first, 1); return; }
    var opened = performance.now(), t0 = performance.now();
    document.dispatchEvent(new KeyboardEvent('keydown', {key: '5', bubbles: true}));
    (function next() {
      if (/\.\.\.$/.test(hint())) { setTimeout(next, 0); return; }
      done([opened, performance.now() - t0]);
    })();
  })();
}))js";

// The time a step back takes the page (answered from what it knows, no
// question to the worker: the board redrawn and the panel shown), in ms.
constexpr char kStepBack[] = R"js((function () {
  var t0 = performance.now();
  document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowLeft', bubbles: true}));
  return performance.now() - t0;
})())js";

constexpr char kSolve[] = R"js(new Promise(function (done) {
  (function ready() {
    if (!/[0-9]$/.test(document.getElementById('hint-text').textContent)) {
      setTimeout(ready, 1);
      return;
    }
    var t0 = performance.now();
    document.getElementById('solve').click();
    (function solved() {
      if (/route=/.test(location.hash)) done(performance.now() - t0);
      else setTimeout(solved, 1);
    })();
  })();
}))js";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: game_timing PAGE [--runs N] [--solve PATH]\n");
    return 1;
  }
  const std::string page = std::filesystem::absolute(argv[1]).string();
  int runs = 3;
  std::string solve;
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--solve") == 0) solve = argv[i + 1];
  }
  const std::vector<std::string> tracks = map_files(source_dir() + "/tests/tracks");
  Browser browser;
  std::vector<std::pair<double, std::string>> after_move;
  double slowest_open = 0;
  std::string slowest_open_track;
  for (const std::string& track : tracks) {
    browser.open(file_url(page) + "#map=" + base64url(read_file(track)));
    Json times = browser.evaluate(kHints);
    if (times[0].as_double() > slowest_open) {
      slowest_open = times[0].as_double();
      slowest_open_track = track;
    }
    after_move.push_back({times[1].as_double(), track});
  }
  std::sort(after_move.rbegin(), after_move.rend());
  std::printf("steps left on %zu tracks: slowest after a move\n", tracks.size());
  for (std::size_t i = 0; i < 5 && i < after_move.size(); ++i) {
    std::printf("  %6.1f ms  %s\n", after_move[i].first, after_move[i].second.c_str());
  }
  std::printf("slowest from opening the page: %.0f ms (%s)\n", slowest_open,
              slowest_open_track.c_str());

  std::string map;
  for (int y = 0; y < 255; ++y) {
    std::string row(255, '.');
    if (y == 0) row[0] = 's';
    if (y == 254) row[254] = 'c';
    map += row + "\n";
  }
  TempDir dir;
  std::string map_file = dir.write("far.map", map);
  for (int run = 0; run < runs; ++run) {
    // The first hint on the map waits for the worker's table of every
    // state's steps left; the next one is a look-up in it.
    browser.open(file_url(page) + "#map=" + base64url(map));
    Json hints = browser.evaluate(kHints);
    std::printf("far corner, run %d: first steps left %.0f ms from opening the page, %.1f ms after a move,"
                " %.1f ms a step back\n",
                run + 1, hints[0].as_double(), hints[1].as_double(),
                browser.evaluate(kStepBack).as_double());
    browser.open(file_url(page) + "#map=" + base64url(map));
    std::printf("far corner, run %d: page %.0f ms", run + 1, browser.evaluate(kSolve).as_double());
    if (!solve.empty()) {
      auto t0 = std::chrono::steady_clock::now();
      run_program(solve, {map_file, dir.file("far.route")});
      std::printf(", %s %.0f ms", solve.c_str(),
                  std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                      .count());
    }
    std::printf("\n");
  }
  for (const std::string& line : browser.console()) std::printf("console: %s\n", line.c_str());
  return 0;
}
