#ifndef RACETRACK_SOLVER_HAND_OVER_H_
#define RACETRACK_SOLVER_HAND_OVER_H_

// What the one-queue search hands over to the search by levels: the states
// it has reached, from its reached bits into planes.
#include "solver/bit_planes.h"
#include "track/track_map.h"

namespace racetrack::planes {

// Sets in `reached` every state the one-queue search has reached on this
// map from its start in its first `level` levels and the next one.
void mark_queue_reached(const TrackMap& map, int level, PlaneSet& reached);

}  // namespace racetrack::planes

#endif  // RACETRACK_SOLVER_HAND_OVER_H_
