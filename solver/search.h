#ifndef RACETRACK_SOLVER_SEARCH_H_
#define RACETRACK_SOLVER_SEARCH_H_

#include <cstddef>

#include "base/messages.h"
#include "solver/state_space.h"
#include "track/track_map.h"

namespace racetrack {

// Breadth-first search with one queue from the start state of a loaded map
// over the state space, crashes included, recording in the static tables how
// every state was first reached. On success stores in goal the first goal
// state discovered, which ends a route with the fewest steps. Fails with the
// no-route message when no goal cell can be reached within the speed bands,
// or with the out-of-memory message when the tables or the queue cannot be
// had. Takes the tables for the map (take_tables), in place of any taken
// before. The plain search: solve's search by levels (level_search.h) gives
// the route this one and rebuild_route give.
[[nodiscard]] Failure find_route(const TrackMap& map, CarState& goal);

// The same search from any state of the car instead of the start state: on
// a free or start cell of the map (on a goal cell the car has arrived), in
// the speed band of its layer; for any other state, the no-route message.
[[nodiscard]] Failure find_route_from(const TrackMap& map, const CarState& start, CarState& goal);

// Where a search that keeps to one queue reports how far it has come: before
// each run of states it expands, the level (the steps from the start) and
// the states reached so far. For the game page's worker, which shows them;
// null, as in every program, reports nothing.
using SearchProgress = void (*)(int level, std::size_t reached);
void set_search_progress(SearchProgress progress);

}  // namespace racetrack

#endif  // RACETRACK_SOLVER_SEARCH_H_
