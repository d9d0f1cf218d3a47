#ifndef RACETRACK_SOLVER_ROUTE_WALK_H_
#define RACETRACK_SOLVER_ROUTE_WALK_H_

// The route from the levels. No level is kept while the search goes on but
// the last, where the goal is found; the walk back from it keeps for each
// level the reached states not yet kept with a move to those kept for the
// level after it: every state of that level from which a goal is reached in
// exactly the steps left is among them. Then the drive from the level the
// one queue handed over takes at each step the first acceleration whose
// state is kept. That is the route the one-queue search finds
// (docs/search.md says why).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "solver/bit_planes.h"
#include "track/route.h"
#include "track/track_map.h"

namespace racetrack::planes {

// One level, kept compactly: a list of states, or only the words of the
// planes that hold a state.
class StoredLevel {
 public:
  // Throw std::bad_alloc when the memory cannot be had.
  void keep_list(const std::vector<CarState>& states);
  void keep_planes(const PlaneSet& level);
  // A level not kept: the walk back finds its states among the reached ones
  // (keep_reached).
  void keep_none() { as_planes_ = true; }
  std::size_t bytes() const;

  // Sets this level's states in `into`.
  void mark(PlaneSet& into) const;
  // For the last level, kept: keeps only the states with a move that
  // arrives.
  void keep_arriving(const TrackMap& map, const MapRows& rows);
  // For a level not kept: keeps the states of `reached` that have a move to
  // a state of `after`, and takes them out of `reached` (docs/search.md
  // says why that is enough); `scratch` is all zero and is left so.
  void keep_reached(const MapRows& rows, const PlaneSet& after, PlaneSet& reached,
                    PlaneSet& scratch);

 private:
  // A plane's rows lo..hi: for each row a mask of its words that hold a
  // state (bit i: word i), from `masks` on in masks_, and those words one
  // after another from `at` on in words_.
  struct Rows {
    int plane;
    int lo;
    int hi;
    std::size_t masks;
    std::size_t at;
  };
  bool as_planes_ = false;
  int row_words_ = 0;
  std::vector<CarState> list_;
  std::vector<Rows> planes_;
  std::vector<std::uint8_t> masks_;
  std::vector<std::uint64_t> words_;
};

// Levels k..goal_level - 1 of a search whose first goal lies in level
// goal_level, the last of them kept: keeps in each the states from which a
// goal is reached in exactly the steps left (and, in a level not kept,
// perhaps states of other levels: docs/search.md says why the drive never
// meets them). `reached` holds every state reached; `scratch` and `more` are
// all zero and are left so. Changes `reached`.
void walk_back(const TrackMap& map, const MapRows& rows, std::vector<StoredLevel>& levels,
               PlaneSet& reached, PlaneSet& scratch, PlaneSet& more);

// Appends to the route the drive from s, a state of the first level kept by
// walk_back, to a goal: at each step the first acceleration whose state is
// kept in the next level. `scratch` is all zero and is left so.
void drive(const TrackMap& map, const std::vector<StoredLevel>& levels, CarState s,
           PlaneSet& scratch, Route& route);

}  // namespace racetrack::planes

#endif  // RACETRACK_SOLVER_ROUTE_WALK_H_
