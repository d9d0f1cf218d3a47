#ifndef RACETRACK_TESTS_SUPPORT_SEARCH_CHILD_H_
#define RACETRACK_TESTS_SUPPORT_SEARCH_CHILD_H_

// Running the solver's search and reconstruction in a child process, and the
// small helpers the solver tests share: maps built from rows, states and
// routes as text.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "solver/rebuild_route.h"
#include "solver/search.h"
#include "solver/state_space.h"
#include "tests/support/test_support.h"
#include "track/route.h"
#include "track/track_map.h"

namespace racetrack::testing {

// A map made straight from its rows, top row first, in the grid's lower-case
// characters ("x", ".", "s", "c"), without going through a file.
inline std::unique_ptr<TrackMap> map_from_rows(const std::vector<std::string>& rows) {
  auto map = std::make_unique<TrackMap>();
  map->height = static_cast<std::int32_t>(rows.size());
  map->width = rows.empty() ? 0 : static_cast<std::int32_t>(rows[0].size());
  for (int y = 0; y < map->height; ++y) {
    if (static_cast<int>(rows[y].size()) != map->width) throw std::logic_error("ragged rows");
    for (int x = 0; x < map->width; ++x) {
      const char c = rows[y][x];
      map->cells[x * kMaxMapSide + y] = static_cast<unsigned char>(c);
      if (c == 's') {
        map->start_x = x;
        map->start_y = y;
      }
    }
  }
  return map;
}

inline CarState car_state(int x, int y, int vx, int vy, int crashed) {
  return CarState{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                  static_cast<std::int8_t>(vx), static_cast<std::int8_t>(vy),
                  static_cast<std::uint8_t>(crashed)};
}

inline std::string state_text(const CarState& s) {
  std::ostringstream out;
  out << "(" << s.x << ", " << s.y << ", " << int{s.vx} << ", " << int{s.vy} << ", "
      << (s.crashed ? "crashed" : "clear") << ")";
  return out.str();
}

// "(1, 0) (0, 1)": the steps in map axes, first step first.
inline std::string route_text(const Route& route) {
  std::ostringstream text;
  const char* gap = "";
  for (const Acceleration& a : route) {
    text << gap << "(" << a.ax << ", " << a.ay << ")";
    gap = " ";
  }
  return text.str();
}

// What one search gave, as seen from the parent.
struct SearchOutcome {
  bool found = false;
  CarState goal{};
  std::string message;  // the failure's text when nothing was found
  Route route;          // rebuilt from the goal when found
  std::string probe;    // what the probe returned
};

// Looks at the tables after the search (and the reconstruction) in the child.
using SearchProbe =
    std::function<std::string(const TrackMap& map, bool found, const CarState& goal)>;

// Runs find_route on the map in a child process and, when it finds a goal,
// rebuild_route from that goal; then the probe, if any, with the tables as
// they were left. The parent's tables stay untouched. A child that runs for
// more than a minute is killed, and in_child then throws.
inline SearchOutcome search_in_child(const TrackMap& map, const SearchProbe& probe = {}) {
  const std::string text = in_child([&] {
    // A walk that never reaches the start must fail the test, not hang it.
    ::alarm(60);
    std::ostringstream out;
    CarState goal{};
    const Failure failure = find_route(map, goal);
    if (failure) {
      out << "message\n" << *failure << "\n";
    } else {
      Route route;
      rebuild_route(goal, route);
      out << "found\n"
          << goal.x << ' ' << goal.y << ' ' << int{goal.vx} << ' ' << int{goal.vy} << ' '
          << int{goal.crashed} << '\n'
          << route.size();
      for (const Acceleration& a : route) out << ' ' << a.ax << ' ' << a.ay;
      out << '\n';
    }
    if (probe) out << probe(map, !failure, goal);
    return out.str();
  });
  std::istringstream in(text);
  SearchOutcome outcome;
  std::string kind;
  std::getline(in, kind);
  if (kind == "message") {
    std::getline(in, outcome.message);
  } else if (kind == "found") {
    outcome.found = true;
    int x, y, vx, vy, crashed;
    in >> x >> y >> vx >> vy >> crashed;
    outcome.goal = car_state(x, y, vx, vy, crashed);
    std::size_t steps = 0;
    in >> steps;
    for (std::size_t i = 0; i < steps; ++i) {
      Acceleration a;
      in >> a.ax >> a.ay;
      outcome.route.push_back(a);
    }
    in.get();  // the line end
  } else {
    throw std::runtime_error("the child's search gave no result");
  }
  outcome.probe.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return outcome;
}

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_SUPPORT_SEARCH_CHILD_H_
