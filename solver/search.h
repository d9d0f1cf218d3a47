#ifndef RACETRACK_SOLVER_SEARCH_H_
#define RACETRACK_SOLVER_SEARCH_H_

#include "solver/state_space.h"
#include "track/messages.h"
#include "track/track_map.h"

namespace racetrack {

// Breadth-first search from the start state of a loaded map over the state
// space, crashes included, recording in the static tables how every state was
// first reached. On success stores in goal the first goal state discovered,
// which ends a route with the fewest steps. Fails with the no-route message
// when no goal cell can be reached within the speed bands, or with the
// out-of-memory message when the queue cannot grow. Runs once per process:
// the tables must still be all zero.
[[nodiscard]] Failure find_route(const TrackMap& map, CarState& goal);

}  // namespace racetrack

#endif  // RACETRACK_SOLVER_SEARCH_H_
