// How long a move takes the game page of the WebAssembly build in headless
// chromium, from the key press (on a desk) or the tap on the pad (on a
// phone) to the fewest steps left shown and the board drawn in the next
// frame, once the worker's table of every state's steps left is built; and
// a step back, which asks the worker nothing. On the open 255 x 255 map
// with its goal in the far corner, the scattered walls, and a small map.
//
//   ./build/bin/hint_timing build-wasm/web/racetrack.html [--runs N]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/browser.h"
#include "tests/support/game_page.h"
#include "tests/support/map_gen.h"
#include "tests/support/test_support.h"

namespace {

using namespace racetrack::testing;

// Marks the time of each key press or lift of a finger, and once after it the hint
// stands answered (a number, the losses no longer awaited), the time the
// frame after it is done: a task after the next animation frame.
constexpr char kWatch[] = R"js((function () {
  var w = window.moveTimes = {start: 0, pending: false, times: [], shown: []};
  function started() { w.start = performance.now(); w.pending = true; }
  window.addEventListener('keydown', started, true);
  window.addEventListener('touchend', started, true);
  function answered() {
    var hint = document.getElementById('hint-text').textContent;
    return /[0-9]$|nelze/.test(hint) &&
        document.getElementById('losses').getAttribute('aria-busy') === 'false';
  }
  new MutationObserver(function () {
    if (!w.pending || !answered()) return;
    w.pending = false;
    var shown = performance.now() - w.start;
    requestAnimationFrame(function () {
      setTimeout(function () {
        w.shown.push(shown);
        w.times.push(performance.now() - w.start);
      }, 0);
    });
  }).observe(document.body, {subtree: true, childList: true, characterData: true,
                             attributes: true});
})())js";

// The next time measured, once there is one more than `seen`.
double next_time(Browser& browser, std::size_t seen) {
  Json t = when(browser, "window.moveTimes.times.length > " + std::to_string(seen),
                "window.moveTimes.times[" + std::to_string(seen) + "]");
  return t.is_number() ? t.as_double() : -1;
}

struct Figures {
  std::vector<double> moves;
  std::vector<double> backs;
  // Of the moves: the answer shown in the panel, before the frame.
  std::vector<double> shown;
};

std::string range(std::vector<double> v) {
  if (v.empty()) return "-";
  std::sort(v.begin(), v.end());
  char text[64];
  std::snprintf(text, sizeof text, "%.1f / %.1f / %.1f ms", v.front(), v[v.size() / 2],
                v.back());
  return text;
}

// Opens the map and drives these keys, one move each measured, then steps
// back as many times.
void drive(Browser& browser, const std::string& page, const std::string& map, bool phone,
           const std::string& keys, Figures& figures) {
  browser.open(file_url(page) + "#map=" + base64url(map));
  when(browser, "document.body.hasAttribute('data-ready')", "true");
  // The table is built on the first question: wait for its answer.
  steps_left(browser);
  browser.evaluate(kWatch);
  std::size_t seen = 0;
  auto act = [&](const std::string& key) {
    if (phone) {
      tap(browser, key == "Backspace" ? "#back" : "#pad [data-key=\"" + key + "\"]");
    } else {
      browser.press(key);
    }
    return next_time(browser, seen++);
  };
  for (char key : keys) {
    figures.moves.push_back(act(std::string(1, key)));
    figures.shown.push_back(
        browser.evaluate("window.moveTimes.shown[" + std::to_string(seen - 1) + "]").as_double());
  }
  for (std::size_t i = 0; i < keys.size(); ++i) figures.backs.push_back(act("Backspace"));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::printf("usage: hint_timing PAGE [--runs N]\n");
    return 1;
  }
  const std::string page = std::filesystem::absolute(argv[1]).string();
  int runs = 2;
  for (int i = 2; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  struct Map {
    const char* name;
    std::string text;
    std::string keys;
  };
  const std::vector<Map> maps = {
      {"open 255 x 255, far corner", open_map(255, 255, true), "3333355555"},
      {"scattered walls 255 x 255", scatter_map(255, 20, 7, true), "6655222255"},
      {"crash.map", read_file(source_dir() + "/examples/crash.map"), "666"},
  };
  for (const bool phone : {false, true}) {
    Browser browser(1366, 768);
    if (phone) browser.emulate_phone(390, 844);
    for (const Map& map : maps) {
      Figures figures;
      for (int run = 0; run < runs; ++run) {
        drive(browser, page, map.text, phone, map.keys, figures);
      }
      std::printf("%s, %s: a move %s, a step back %s (least / median / most of %zu)\n",
                  phone ? "390 x 844 phone" : "1366 x 768 desk", map.name,
                  range(figures.moves).c_str(), range(figures.backs).c_str(),
                  figures.moves.size());
      std::printf("  of a move, the answer shown before the frame: %s\n",
                  range(figures.shown).c_str());
    }
    for (const std::string& line : browser.console()) std::printf("console: %s\n", line.c_str());
  }
  return 0;
}
