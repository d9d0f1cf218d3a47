// How the page that draw writes behaves in headless chromium on 255 x 255 maps
// with random routes: its size, how long it takes to open, and how long one
// step takes to redraw. The maps: one whose every cell differs from its left
// neighbour (the most rectangles a picture can have), a serpentine and one
// with scattered walls, each with 5000 steps; the scattered walls also with
// a million and ten million steps.
//
//   ./build/bin/page_timing [--runs N] [--draw PATH] [--most-steps N]
//
// --draw times the pages of another build's draw (an older one, say);
// --most-steps leaves out the routes longer than N steps.
//
// Each run opens the page afresh. The opening is read from the page's own
// navigation and paint timings; a step is the page's own handler of the right
// arrow key, timed with the style and layout it causes, and then stepped once
// per animation frame for a few hundred frames to see whether the frames keep
// their pace.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/browser.h"
#include "tests/support/map_gen.h"
#include "tests/support/test_support.h"
#include "track/track_map.h"

namespace {

using racetrack::kMaxMapSide;
using namespace racetrack::testing;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

constexpr char kOpening[] = R"js(new Promise(function (done) {
  requestAnimationFrame(function () { requestAnimationFrame(function () {
    var nav = performance.getEntriesByType('navigation')[0];
    var paint = performance.getEntriesByType('paint').filter(function (p) {
      return p.name === 'first-contentful-paint'; })[0];
    done([nav.domContentLoadedEventEnd, nav.loadEventEnd, paint ? paint.startTime : -1,
          performance.now()]);
  }); });
}))js";

// Per step: the handler alone, and the handler with the style and layout it
// causes; then the frame intervals while stepping once a frame.
constexpr char kStepping[] = R"js(new Promise(function (done) {
  function key() {
    document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowRight', bubbles: true}));
  }
  var handler = [], layout = [];
  for (var i = 0; i < 200; ++i) {
    var t0 = performance.now();
    key();
    var t1 = performance.now();
    document.getElementById('car').getBoundingClientRect();
    document.body.offsetHeight;
    var t2 = performance.now();
    handler.push(t1 - t0);
    layout.push(t2 - t0);
  }
  // The first frames start before the loop above ended: they are not timed.
  var frames = [], last = 0, count = 0;
  function frame(now) {
    if (count > 2) frames.push(now - last);
    last = now;
    key();
    if (++count < 303) requestAnimationFrame(frame);
    else done([handler, layout, frames]);
  }
  requestAnimationFrame(frame);
}))js";

// The numbers of a JSON array.
std::vector<double> numbers(const Json& array) {
  std::vector<double> out;
  for (const Json& n : array.as_array()) out.push_back(n.as_double());
  return out;
}

void report(const char* what, const std::vector<double>& v) {
  std::vector<double> sorted = v;
  std::sort(sorted.begin(), sorted.end());
  double worst = sorted.empty() ? 0 : sorted.back();
  double p95 = sorted.empty() ? 0 : sorted[sorted.size() * 95 / 100];
  std::printf("  %-34s median %7.2f ms, 95%% %7.2f ms, worst %7.2f ms\n", what, median(v), p95,
              worst);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  long most_steps = 10'000'000;
  std::string draw = draw_binary();
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--draw") == 0) draw = argv[i + 1];
    if (std::strcmp(argv[i], "--most-steps") == 0) most_steps = std::atol(argv[i + 1]);
  }
  struct Case {
    const char* name;
    std::string map;
    int steps;
  };
  const Case cases[] = {
      {"every cell differs", largest_map(), 5000},
      {"serpentine", serpentine_map(255, 3, 2), 5000},
      {"scattered walls", scatter_map(255, 30, 1, true), 5000},
      {"scattered walls", scatter_map(255, 30, 1, true), 1'000'000},
      {"scattered walls", scatter_map(255, 30, 1, true), 10'000'000},
  };
  TempDir dir;
  Browser browser(1800, 1000);
  for (const Case& c : cases) {
    if (c.steps > most_steps) continue;
    std::string map = dir.write("page.map", c.map);
    std::string route = dir.write("page.route", random_route(c.steps));
    std::string page = dir.file("page.html");
    RunResult drawn = run_program(draw, {map, route, page});
    if (!drawn.out.empty()) {
      std::printf("draw: %s", drawn.out.c_str());
      return 1;
    }
    std::printf("255 x 255 map, %s, %d-step route: page of %zu bytes\n", c.name, c.steps,
                read_file(page).size());
    for (int run = 0; run < runs; ++run) {
      browser.open(file_url(page) + "#step=" + std::to_string(c.steps / 2));
      Json opening = browser.evaluate(kOpening);
      std::printf("run %d: DOM ready %.0f ms, loaded %.0f ms, first paint %.0f ms, two frames "
                  "later %.0f ms\n",
                  run + 1, opening[0].as_double(), opening[1].as_double(),
                  opening[2].as_double(), opening[3].as_double());
      Json stepping = browser.evaluate(kStepping);
      report("one step, handler", numbers(stepping[0]));
      report("one step, handler + style/layout", numbers(stepping[1]));
      std::vector<double> frames = numbers(stepping[2]);
      report("frame interval, a step each frame", frames);
      std::printf("  frames over 20 ms:");
      for (std::size_t i = 0; i < frames.size(); ++i) {
        if (frames[i] > 20) std::printf(" #%zu %.0f ms", i + 1, frames[i]);
      }
      std::printf("\n");
    }
  }
  for (const std::string& line : browser.console()) std::printf("console: %s\n", line.c_str());
  return 0;
}
