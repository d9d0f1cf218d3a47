#ifndef RACETRACK_SOLVER_LEVEL_SEARCH_H_
#define RACETRACK_SOLVER_LEVEL_SEARCH_H_

// The search by levels: a level with few states is expanded state by state,
// a level with many as bit planes; the levels of few states are kept as
// lists, and the route is walked from them and the reached states
// (route_walk.h). Its route is exactly the one find_route and rebuild_route
// give.
#include <cstddef>

#include "base/messages.h"
#include "track/route.h"
#include "track/track_map.h"

namespace racetrack {

// Fills the route from the map's start to a goal with the fewest steps, the
// first of them in the order of the accelerations; fails with the no-route
// message, or with the out-of-memory message when the planes or the levels
// cannot be had.
[[nodiscard]] Failure find_route_by_levels(const TrackMap& map, Route& route);

// For tests and benchmarks: from now on a level is expanded as planes when
// it holds at least min_states states (0: every level; SIZE_MAX: none);
// restore() gives back the choice by the level's own cost.
void force_plane_levels(std::size_t min_states);
void restore_plane_levels();

// For tests: what the last search by levels did.
struct LevelSearchReport {
  int levels = 0;              // levels expanded
  int plane_levels = 0;        // of them as planes
  std::size_t kept_bytes = 0;  // the levels kept as lists for the route walk
  std::size_t walk_bytes = 0;  // the states kept by the walk back
};
LevelSearchReport last_level_search();

}  // namespace racetrack

#endif  // RACETRACK_SOLVER_LEVEL_SEARCH_H_
