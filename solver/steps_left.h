#ifndef RACETRACK_SOLVER_STEPS_LEFT_H_
#define RACETRACK_SOLVER_STEPS_LEFT_H_

// Every state's fewest steps to a goal at once: one breadth-first search
// backwards from the goal cells over the reversed moves, the reversed crash
// included. What it keeps for each state is the first acceleration, in the
// search's fixed order, whose next state is one step nearer a goal: four bits
// a state, as four bit planes per velocity. The steps left are the length of the walk along those
// accelerations to a goal cell, and the walk is the route find_route_from
// finds from that state. See docs/search.md.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "solver/state_space.h"
#include "track/track_map.h"

namespace racetrack {

class StepsLeftTable {
 public:
  // Searches the map backwards from its goal cells. False when the memory
  // cannot be had (the table is empty then).
  [[nodiscard]] bool build(const TrackMap& map) { return build_by_planes(map); }
  // The two ways of the search, which give the same table: a level as bit
  // planes, one per velocity, shifted as a whole (steps_left_planes.cc), and
  // a level as a list of its states (steps_left.cc), kept to check the
  // planes against.
  [[nodiscard]] bool build_by_planes(const TrackMap& map);
  [[nodiscard]] bool build_by_queue(const TrackMap& map);
  bool built() const { return codes_ != nullptr; }

  // The fewest steps from this state to a goal cell: the length of the route
  // find_route_from finds from it; 0 on a goal cell; -1 when no goal can be
  // reached within the speed bands, or the state lies off the free cells of
  // the map or outside the band of its layer.
  int steps_left(const CarState& s) const;

  // The acceleration of the first step of that route, as the search's bit
  // number (ax + 1) * 3 + (ay + 1); -1 on a goal cell or where steps_left
  // is -1.
  int first_move(const CarState& s) const;

  // The bytes the table keeps for its map.
  std::size_t bytes() const;
  // The levels of the backward search: the most steps left of any state.
  int levels() const { return levels_; }
  // The 64-bit words the planes' search takes at a time in this build: 2
  // with wasm SIMD, else 1.
  static std::size_t lane_words();

 private:
  // The table's number of a state on the grid, in its band.
  std::size_t index(int x, int y, int vx, int vy, int crashed) const;
  bool in_table(const CarState& s) const;
  std::size_t cells() const {
    return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  }
  // Takes the copy of the map and `words` zero words for the codes; false
  // without the memory.
  bool prepare(const TrackMap& map, std::size_t words);
  // The words of one of the table's bit planes: one bit a cell.
  std::size_t plane_words() const { return (cells() + 63) / 64; }
  std::size_t cell_of(int x, int y) const {
    return static_cast<std::size_t>(x) * static_cast<std::size_t>(height_) +
           static_cast<std::size_t>(y);
  }
  unsigned code_at(std::size_t slot, std::size_t cell) const;
  unsigned code(std::size_t i) const;
  void set_code(std::size_t i, unsigned code);

  // Gives back the table and the cells, after a build that ran out of memory.
  void forget();

  int width_ = 0;
  int height_ = 0;
  int levels_ = 0;
  // What each cell is, by the driving rule, on a copy of the map with a
  // border of crash cells: 0 free (the start cell too), 1 crash, 2 goal.
  std::vector<std::uint8_t> kind_;
  // Four bits a state: 0 no goal, 1 to 9 the first acceleration's bit
  // number plus 1, kArrived on a goal cell; as four planes of bits per
  // velocity and layer, bit k of the codes in plane 4 * slot + k, cell (x,
  // y) at bit x * height + y of a plane of plane_words() words. The planes'
  // search fills them in its own wider layout and packs them in place.
  struct FreeWords {
    void operator()(std::uint64_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint64_t[], FreeWords> codes_;
  std::size_t code_words_ = 0;
};

}  // namespace racetrack

#endif  // RACETRACK_SOLVER_STEPS_LEFT_H_
