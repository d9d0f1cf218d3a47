#ifndef RACETRACK_SOLVER_LEVEL_SEARCH_H_
#define RACETRACK_SOLVER_LEVEL_SEARCH_H_

// The search by levels, solve's search: the one-queue search (search.h)
// until a level is dense, then each level expanded as bit planes or as a
// list of states as its cost says; the route from the one queue's move codes
// and the levels (route_walk.h). Its route is exactly the one find_route and
// rebuild_route give.
#include <cstddef>

#include "base/messages.h"
#include "track/route.h"
#include "track/track_map.h"

namespace racetrack {

// Fills the route from the map's start to a goal with the fewest steps, the
// first of them in the order of the accelerations; fails with the no-route
// message, or with the out-of-memory message where one queue alone runs out
// of memory too: where the levels run out, one queue searches again alone.
// Takes the one-queue search's tables for the map.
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
  std::size_t walk_bytes = 0;  // the states kept by the walk back
  // The levels ran out of memory, and one queue searched again alone.
  bool fell_back = false;
};
LevelSearchReport last_level_search();

}  // namespace racetrack

#endif  // RACETRACK_SOLVER_LEVEL_SEARCH_H_
