#ifndef RACETRACK_TESTS_SUPPORT_SEARCH_TABLES_H_
#define RACETRACK_TESTS_SUPPORT_SEARCH_TABLES_H_

// What the tests of the search read of the tables a search left: the states
// of a cell and the whole of the tables on a map as text.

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
