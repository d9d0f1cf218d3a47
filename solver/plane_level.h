#ifndef RACETRACK_SOLVER_PLANE_LEVEL_H_
#define RACETRACK_SOLVER_PLANE_LEVEL_H_

// A level of the search expanded as planes: every state of the level in one
// pass of whole rows per pair of source and target plane.
#include <cstddef>

#include "solver/bit_planes.h"
#include "solver/plane_threads.h"

namespace racetrack::planes {

struct LevelResult {
  std::size_t states = 0;  // new states of the next level
  bool goal = false;       // a move of the level lands on a goal cell
};

// Expands the level in `level` into `next` (all zero), marking its states in
// `reached`. With a goal found, `next` and `reached` are left unfinished.
// With threads, a level large enough is shared among them by target plane;
// the bits, the count and the goal are the same on any number of threads.
LevelResult expand_planes(const MapRows& map, const PlaneSet& level, PlaneSet& reached,
                          PlaneSet& next, PlaneThreads* threads = nullptr);

}  // namespace racetrack::planes

#endif  // RACETRACK_SOLVER_PLANE_LEVEL_H_
