#ifndef RACETRACK_TESTS_SUPPORT_SEARCH_TABLES_H_
#define RACETRACK_TESTS_SUPPORT_SEARCH_TABLES_H_

// What the tests of the search read of the tables a search left: the states
// of a cell, how a state was first reached and a crash state first crashed
// into, and the whole of the tables on a map as text.

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "solver/state_space.h"
#include "tests/support/search_child.h"
#include "track/track_map.h"

namespace racetrack::testing {

using Rows = std::vector<std::string>;

// Every state on cell (x, y), both layers, in the order of their slots.
inline std::vector<CarState> cell_states(int x, int y) {
  std::vector<CarState> states;
  for (int crashed = 0; crashed <= 1; ++crashed) {
    const int m = max_speed(static_cast<std::uint8_t>(crashed));
    for (int vx = -m; vx <= m; ++vx) {
      for (int vy = -m; vy <= m; ++vy) states.push_back(car_state(x, y, vx, vy, crashed));
    }
  }
  return states;
}

// How the search first reached a state, read from its slot: "unreached",
// "start", or the step that reached it, "(ax, ay)".
inline std::string reached_by(const CarState& s) {
  const MoveCode code = visit_slot(s);
  if (code == 0) return "unreached";
  if (code == kStartMoveCode) return "start";
  const MoveAcceleration a = decode_move(code);
  return "(" + std::to_string(a.ax) + ", " + std::to_string(a.ay) + ")";
}

// The state whose crash first reached the crash state of cell (x, y), read
// from the cell's word: "none", or its layer and velocity, "clear (vx, vy)"
// or "crashed (vx, vy)".
inline std::string crashed_from(int x, int y) {
  const std::uint32_t word = crash_origin(x, y);
  if (word == 0) return "none";
  const CrashOrigin from = unpack_crash_origin(word);
  return std::string(from.crashed ? "crashed" : "clear") + " (" + std::to_string(int{from.vx}) +
         ", " + std::to_string(int{from.vy}) + ")";
}

// The whole of the tables on the map, slot by slot, as text: a difference
// names its first slot.
inline std::string tables_text(const TrackMap& map) {
  std::ostringstream out;
  for (int x = 0; x < map.width; ++x) {
    for (int y = 0; y < map.height; ++y) {
      for (const CarState& s : cell_states(x, y)) {
        if (visit_slot(s) != 0) out << state_text(s) << ' ' << int{visit_slot(s)} << '\n';
      }
      if (crash_origin(x, y) != 0) out << x << ' ' << y << " word " << crash_origin(x, y) << '\n';
    }
  }
  return out.str();
}

}  // namespace racetrack::testing

#endif  // RACETRACK_TESTS_SUPPORT_SEARCH_TABLES_H_
