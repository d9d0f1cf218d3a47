#ifndef RACETRACK_SOLVER_SEARCH_H_
#define RACETRACK_SOLVER_SEARCH_H_

#include <cstddef>

#include "base/messages.h"
#include "solver/state_space.h"
#include "track/track_map.h"

namespace racetrack {

// Breadth-first search from the start state of a loaded map over the state
// space, crashes included, recording in the static tables how every state was
// first reached. On success stores in goal the first goal state discovered,
// which ends a route with the fewest steps. Fails with the no-route message
// when no goal cell can be reached within the speed bands, or with the
// out-of-memory message when the tables or the queue cannot be had. Takes
// the tables for the map (take_tables), in place of any taken before.
//
// A search whose levels grow large shares each level among as many threads
// as the process may use CPUs; its result and its tables are exactly those of
// the search by one thread. Under an address-space limit that leaves too
// little room for the shared levels of a map of this size, it keeps to one
// queue from the start, so that the answer under the limit is the same on
// every number of CPUs. Where the shared levels still run out of memory, the
// search runs again with one queue: a route is found whenever one queue
// finds it.
[[nodiscard]] Failure find_route(const TrackMap& map, CarState& goal);

// The same search from any state of the car instead of the start state: on
// a free or start cell of the map (on a goal cell the car has arrived), in
// the speed band of its layer; for any other state, the no-route message.
// Its levels are never shared: the route and the tables are those of the
// search by one thread from that state.
[[nodiscard]] Failure find_route_from(const TrackMap& map, const CarState& start, CarState& goal);

// Where a search that keeps to one queue reports how far it has come: before
// each run of states it expands, the level (the steps from the start) and
// the states reached so far. For the game page's worker, which shows them;
// null, as in every program, reports nothing.
using SearchProgress = void (*)(int level, std::size_t reached);
void set_search_progress(SearchProgress progress);

// For tests and the fuzz target only: from now on every search of this
// process shares its levels among exactly `threads` threads (2 or more, fewer
// when threads cannot be started), from level `from_level` on (0: the first,
// the start state alone; -1: the level a program run starts from), wherever
// an address-space limit leaves room for them; 0 or 1 threads restores the
// choice of a program run. With shared_memory, the lists of the shared
// levels take at most that many bytes, as if no more memory could be had.
void force_search_threads(int threads, int from_level = 0, std::size_t shared_memory = 0);

// For tests: what the last search that shared its levels did.
struct ParallelSearchReport {
  int threads = 0;         // threads that took part
  int goal_finders = 0;    // shares of the cells with a goal discovery in the last level
  std::size_t undone = 0;  // discoveries taken back after the first goal
  bool fell_back = false;  // ran out of memory and searched again with one queue
};
ParallelSearchReport last_parallel_search();

}  // namespace racetrack

#endif  // RACETRACK_SOLVER_SEARCH_H_
