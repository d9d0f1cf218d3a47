// The search on small maps made from the input: find_route must end in the
// goal state that a plain breadth-first search over the same moves discovers
// first, and the route that rebuild_route gives must be accepted by
// check_route, keep to the speed bands, end in that state, have the length
// the plain search finds, and come back unchanged through the route file and
// the test command.
//
// The input is read as a forgiving map: the first line sets the width, each
// line is a row; "x" is a wall, "c" a goal, the first "s" the start (the top
// left cell when there is none), any other byte a free cell, short lines
// padded with free cells, long ones cut. At most 400 cells, so up to 20 x 20,
// but also narrow maps up to 255 long, where the speed bands decide which
// route is shortest. Map files are inputs too.
//
// The search by levels (find_route_by_levels, solve's search) must give the
// same message and the same route as find_route and rebuild_route, with
// every level expanded as planes (on one thread and shared among three),
// none, and as a program run chooses.
//
// Every search takes fresh tables of its own for its map, all zero, so the
// searches of this process do not see each other's.
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "checker/check_command.h"
#include "checker/route_checker.h"
#include "checker/route_reader.h"
#include "fuzz/fuzz_support.h"
#include "solver/level_search.h"
#include "solver/plane_threads.h"
#include "solver/rebuild_route.h"
#include "solver/route_writer.h"
#include "solver/search.h"
#include "solver/state_space.h"

using namespace racetrack;

namespace {

constexpr std::size_t kMostCells = 400;

// Builds the map of an input; its text is a valid map file of the same map.
bool make_map(std::string_view bytes, TrackMap& map, std::string& text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = std::min(bytes.find('\n', at), bytes.size());
    lines.push_back(bytes.substr(at, end - at));
    at = end + 1;
  }
  if (lines.empty() || lines[0].empty()) return false;
  if (lines[0].size() > kMaxMapSide || lines.size() > kMaxMapSide) return false;
  if (lines[0].size() * lines.size() > kMostCells) return false;
  map.width = static_cast<int>(lines[0].size());
  map.height = static_cast<int>(lines.size());
  map.start_x = -1;
  map.start_y = 0;
  for (int y = 0; y < map.height; ++y) {
    for (int x = 0; x < map.width; ++x) {
      std::string_view line = lines[static_cast<std::size_t>(y)];
      char c = static_cast<std::size_t>(x) < line.size() ? line[static_cast<std::size_t>(x)] : '.';
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c == 's' && map.start_x == -1) {
        map.start_x = x;
        map.start_y = y;
      } else if (c != 'x' && c != 'c') {
        c = '.';
      }
      map.cells[static_cast<std::size_t>(x) * kMaxMapSide + static_cast<std::size_t>(y)] =
          static_cast<unsigned char>(c);
    }
  }
  if (map.start_x == -1) {
    map.start_x = 0;
    map.cells[0] = 's';
  }
  text.clear();
  for (int y = 0; y < map.height; ++y) {
    for (int x = 0; x < map.width; ++x) text += map.cell(x, y);
    text += '\n';
  }
  return true;
}

struct State {
  int x, y, vx, vy, crashed;
};

// The fewest steps to a goal cell by a plain breadth-first search, or -1, and
// the goal state discovered first, trying the accelerations in the same order.
int reference_shortest(const TrackMap& map, State& goal) {
  const int w = map.width, h = map.height;
  auto index = [&](const State& s) {
    return static_cast<std::size_t>(((((s.crashed * w + s.x) * h + s.y) * 31) + s.vx + 15) * 31 +
                                    s.vy + 15);
  };
  std::vector<bool> seen(static_cast<std::size_t>(2 * w * h * 31 * 31));
  std::deque<std::pair<State, int>> queue;
  State start{map.start_x, map.start_y, 0, 0, 0};
  seen[index(start)] = true;
  queue.push_back({start, 0});
  while (!queue.empty()) {
    auto [s, steps] = queue.front();
    queue.pop_front();
    for (int ax = -1; ax <= 1; ++ax) {
      for (int ay = -1; ay <= 1; ++ay) {
        int vx = s.vx + ax, vy = s.vy + ay;
        int x = s.x + vx, y = s.y + vy;
        State next;
        if (x < 0 || x >= w || y < 0 || y >= h || map.cell(x, y) == 'x') {
          next = State{s.x, s.y, 0, 0, 1};
        } else {
          int band = s.crashed ? 5 : 15;
          if (vx < -band || vx > band || vy < -band || vy > band) continue;
          next = State{x, y, vx, vy, s.crashed};
        }
        if (seen[index(next)]) continue;
        seen[index(next)] = true;
        if (map.cell(next.x, next.y) == 'c') {
          goal = next;
          return steps + 1;
        }
        queue.push_back({next, steps + 1});
      }
    }
  }
  return -1;
}

// The tables' bytes on the map's cells (a column's cells lie together),
// where a search writes.
// The search by levels against the one-queue search's message and route.
void check_by_levels(const TrackMap& map, Failure found, const Route& plain) {
  struct Mode {
    std::size_t min_states;  // 1: as a program run chooses
    int threads;
    const char* what;
  };
  for (const Mode& mode : {Mode{0, 0, " with every level as planes"},
                           Mode{0, 3, " with every level as planes on three threads"},
                           Mode{SIZE_MAX, 0, " with no level as planes"}, Mode{1, 0, ""}}) {
    if (mode.min_states == 1) {
      restore_plane_levels();
    } else {
      force_plane_levels(mode.min_states);
    }
    planes::force_plane_threads(mode.threads);
    Route levels;
    const Failure by_levels = find_route_by_levels(map, levels);
    restore_plane_levels();
    planes::force_plane_threads(0);
    const std::string what = mode.what;
    if (by_levels != found) {
      fuzz::fail("find_route_by_levels gave " + fuzz::describe(by_levels) + what + ", find_route " +
                 fuzz::describe(found));
    }
    bool same = levels.size() == plain.size();
    for (std::size_t i = 0; same && i < plain.size(); ++i) same = levels[i] == plain[i];
    if (!found && !same) fuzz::fail("find_route_by_levels gave another route" + what);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ScratchFile map_file("map");
  static fuzz::ScratchFile route_file("route");
  auto map = std::make_unique<TrackMap>();
  std::string text;
  if (!make_map(std::string_view(reinterpret_cast<const char*>(data), size), *map, text)) return -1;

  CarState goal{};
  Failure found = find_route(*map, goal);
  // Rebuilt now: the searches by levels take the tables afresh.
  Route route;
  if (!found) rebuild_route(goal, route);
  check_by_levels(*map, found, route);
  State first_goal{};
  const int shortest = reference_shortest(*map, first_goal);
  if (shortest < 0) {
    if (found != msg::kNoRoute)
      fuzz::fail("find_route gave " + fuzz::describe(found) + " on a map without a route");
    return 0;
  }
  if (found)
    fuzz::fail("find_route gave " + fuzz::describe(found) + ", expected " +
               std::to_string(shortest) + " steps");

  if (goal.x != first_goal.x || goal.y != first_goal.y || goal.vx != first_goal.vx ||
      goal.vy != first_goal.vy || goal.crashed != first_goal.crashed) {
    fuzz::fail("find_route ended in another goal state than the one discovered first");
  }

  if (route.size() != static_cast<std::size_t>(shortest)) {
    fuzz::fail("route of " + std::to_string(route.size()) + " steps, expected " +
               std::to_string(shortest));
  }
  if (Failure f = check_route(*map, route))
    fuzz::fail("check_route rejected the route: " + fuzz::describe(f));

  // Drive it again: every velocity within the band of its layer, ending in the goal state.
  Car car = start_car(*map);
  bool crashed = false;
  for (const Acceleration& a : route) {
    crashed = drive_step(*map, car, a) || crashed;
    const int band = crashed ? kPostCrashMaxSpeed : kPreCrashMaxSpeed;
    if (car.vx < -band || car.vx > band || car.vy < -band || car.vy > band) {
      fuzz::fail("the route leaves the speed band");
    }
  }
  if (car.x != goal.x || car.y != goal.y || car.vx != goal.vx || car.vy != goal.vy ||
      crashed != (goal.crashed != 0)) {
    fuzz::fail("the route does not end in the goal state found");
  }

  // Through the route file and the test command, as the two programs meet.
  if (Failure f = write_route(route, route_file.path()))
    fuzz::fail("write_route: " + fuzz::describe(f));
  Route back;
  if (Failure f = read_route(back, route_file.path()))
    fuzz::fail("read_route: " + fuzz::describe(f));
  if (back.size() != route.size()) fuzz::fail("the route file reads back with another length");
  for (std::size_t i = 0; i < route.size(); ++i) {
    if (!(back[i] == route[i])) fuzz::fail("the route file reads back another step");
  }
  const char* argv[] = {"test", map_file.write(text), route_file.path(), nullptr};
  std::string line = run_check_command(3, argv);
  std::string want = "Trasa je v poradku, ma " + std::to_string(shortest) + " kroku.";
  if (line != want) fuzz::fail("test printed \"" + line + "\", expected \"" + want + "\"");
  return 0;
}
