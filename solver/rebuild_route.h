#ifndef RACETRACK_SOLVER_REBUILD_ROUTE_H_
#define RACETRACK_SOLVER_REBUILD_ROUTE_H_

#include "solver/state_space.h"
#include "track/route.h"

namespace racetrack {

// Walks the search's tables back from the goal state that find_route
// returned to the start state and fills the route with the steps of the way,
// first step first. Reads only the tables; the route is emptied first.
void rebuild_route(const CarState& goal, Route& route);

}  // namespace racetrack

#endif  // RACETRACK_SOLVER_REBUILD_ROUTE_H_
