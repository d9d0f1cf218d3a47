#ifndef RACETRACK_TESTS_SOLVER_SOLVER_PROPERTY_TEST_REFERENCE_SEARCH_H_
#define RACETRACK_TESTS_SOLVER_SOLVER_PROPERTY_TEST_REFERENCE_SEARCH_H_

// A plain breadth-first search written with ordinary containers, to hold the
// solver's search against: its result, its route, and the tables and walks
// back that the solver's search must leave.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <queue>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "solver/rebuild_route.h"
#include "solver/state_space.h"
#include "tests/support/search_child.h"
#include "tests/support/search_tables.h"
#include "track/route.h"
#include "track/track_map.h"

namespace racetrack::testing {

using Rows = std::vector<std::string>;

struct RefState {
  int x = 0, y = 0, vx = 0, vy = 0, crashed = 0;
  auto operator<=>(const RefState&) const = default;
};

struct RefStep {
  RefState from;
  int ax = 0, ay = 0;
};

struct RefRules {
  int pre_max = 15;     // speed band before the first crash
  int post_max = 5;     // and after it
  bool crashes = true;  // false: a move that would crash is not taken
};

struct RefSearch {
  bool found = false;
  RefState start;
  RefState goal;
  // How every state but the start was first reached.
  std::map<RefState, RefStep> reached_by;
  // Per cell, the state whose crash first reached the cell's crash state.
  std::map<std::pair<int, int>, RefState> crashed_from;
  std::vector<Acceleration> route;  // start to goal, when found
  std::vector<RefState> popped;     // the states expanded, in the queue's order
};

// The state a move leads to under `rules`, and whether it crashed: false
// where it is not taken.
inline bool ref_move(const Rows& rows, const RefRules& rules, const RefState& s, int ax, int ay,
                     RefState& next, bool* crashed = nullptr) {
  const int h = static_cast<int>(rows.size());
  const int w = static_cast<int>(rows[0].size());
  const int vx = s.vx + ax, vy = s.vy + ay;
  const int lx = s.x + vx, ly = s.y + vy;
  const bool crash = lx < 0 || lx >= w || ly < 0 || ly >= h || rows[ly][lx] == 'x';
  if (crashed != nullptr) *crashed = crash;
  if (crash) {
    next = RefState{s.x, s.y, 0, 0, 1};
    return rules.crashes;
  }
  const int band = s.crashed ? rules.post_max : rules.pre_max;
  if (std::abs(vx) > band || std::abs(vy) > band) return false;
  next = RefState{lx, ly, vx, vy, s.crashed};
  return true;
}

// From the start cell, standing, or from the state `from` when given.
inline RefSearch reference_search(const Rows& rows, const RefRules& rules = {},
                                  const RefState* from = nullptr) {
  const int h = static_cast<int>(rows.size());
  const int w = static_cast<int>(rows[0].size());
  RefSearch r;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (rows[y][x] == 's') r.start = RefState{x, y, 0, 0, 0};
    }
  }
  if (from != nullptr) r.start = *from;
  std::set<RefState> visited{r.start};
  std::queue<RefState> queue;
  queue.push(r.start);
  while (!queue.empty() && !r.found) {
    const RefState s = queue.front();
    queue.pop();
    r.popped.push_back(s);
    for (int ax = -1; ax <= 1 && !r.found; ++ax) {
      for (int ay = -1; ay <= 1 && !r.found; ++ay) {
        RefState next;
        bool crash = false;
        if (!ref_move(rows, rules, s, ax, ay, next, &crash)) continue;
        if (!visited.insert(next).second) continue;
        r.reached_by[next] = RefStep{s, ax, ay};
        if (crash) r.crashed_from[{s.x, s.y}] = s;
        if (rows[next.y][next.x] == 'c') {
          r.found = true;
          r.goal = next;
        } else {
          queue.push(next);
        }
      }
    }
  }
  if (r.found) {
    for (RefState s = r.goal; s != r.start;) {
      const RefStep& step = r.reached_by.at(s);
      r.route.insert(r.route.begin(), Acceleration{step.ax, step.ay});
      s = step.from;
    }
  }
  return r;
}

// The tables as the reference says they must be, compared in the child right
// after the search. Returns the first difference, or an empty text.
inline std::string tables_differ(const TrackMap& map, const RefSearch& ref) {
  std::size_t differences = 0;
  std::string first;
  auto note = [&](const std::string& what) {
    if (differences++ == 0) first = what;
  };
  auto as_state = [](const RefState& s) { return car_state(s.x, s.y, s.vx, s.vy, s.crashed); };
  auto slot_differs = [&](const CarState& s, const std::string& want) {
    note("slot of " + state_text(s) + " is " + reached_by(s) + ", expected " + want);
  };
  // Every state the reference reached holds the acceleration that first
  // reached it, and the start its own code.
  if (visit_slot(as_state(ref.start)) != kStartMoveCode) slot_differs(as_state(ref.start), "start");
  for (const auto& [state, step] : ref.reached_by) {
    const MoveCode code = visit_slot(as_state(state));
    const MoveAcceleration a = decode_move(code);
    if (code == 0 || code == kStartMoveCode || a.ax != step.ax || a.ay != step.ay) {
      slot_differs(as_state(state),
                   "(" + std::to_string(step.ax) + ", " + std::to_string(step.ay) + ")");
    }
  }
  // And no other state is reached: the slots reached are as many, or the
  // others are named.
  std::size_t slots_reached = 0;
  auto each_state = [&](auto&& f) {
    for (int x = 0; x < map.width; ++x) {
      for (int y = 0; y < map.height; ++y) {
        for (int crashed = 0; crashed <= 1; ++crashed) {
          const int m = crashed ? 5 : 15;
          for (int vx = -m; vx <= m; ++vx) {
            for (int vy = -m; vy <= m; ++vy) f(RefState{x, y, vx, vy, crashed});
          }
        }
      }
    }
  };
  each_state([&](const RefState& s) { slots_reached += visit_slot(as_state(s)) != 0; });
  if (slots_reached != ref.reached_by.size() + 1) {
    each_state([&](const RefState& s) {
      if (visit_slot(as_state(s)) != 0 && s != ref.start && !ref.reached_by.contains(s)) {
        slot_differs(as_state(s), "unreached");
      }
    });
  }
  for (int x = 0; x < map.width; ++x) {
    for (int y = 0; y < map.height; ++y) {
      std::string want = "none";
      if (auto it = ref.crashed_from.find({x, y}); it != ref.crashed_from.end()) {
        const RefState& s = it->second;
        want = std::string(s.crashed ? "crashed" : "clear") + " (" + std::to_string(s.vx) + ", " +
               std::to_string(s.vy) + ")";
      }
      const std::string got = crashed_from(x, y);
      if (got != want) {
        note("crash state of cell (" + std::to_string(x) + ", " + std::to_string(y) +
             ") first reached from " + got + ", expected " + want);
      }
    }
  }
  if (differences == 0) return "";
  return first + " (" + std::to_string(differences) + " differences)";
}

// The walk back from every state the search reached, compared with the chain
// of first discoveries that the reference recorded for it. Returns the first
// difference, or an empty text.
inline std::string walks_differ(const RefSearch& ref) {
  for (const auto& [state, step] : ref.reached_by) {
    Route want;
    for (RefState s = state; s != ref.start;) {
      const RefStep& back = ref.reached_by.at(s);
      want.push_front(Acceleration{back.ax, back.ay});
      s = back.from;
    }
    Route got;
    rebuild_route(car_state(state.x, state.y, state.vx, state.vy, state.crashed), got);
    if (route_text(got) != route_text(want)) {
      return "walk from " +
             state_text(car_state(state.x, state.y, state.vx, state.vy, state.crashed)) +
             " gives " + route_text(got) + ", expected " + route_text(want);
    }
  }
  return "";
}

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_SOLVER_SOLVER_PROPERTY_TEST_REFERENCE_SEARCH_H_
