// The switch between the two ways a level is expanded, and the search that
// keeps the listed levels for the route walk.
#include "solver/level_search.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "solver/bit_planes.h"
#include "solver/plane_level.h"
#include "solver/plane_threads.h"
#include "solver/queue_level.h"
#include "solver/route_walk.h"

namespace racetrack {

using namespace planes;

namespace {

// A level is expanded as planes when it holds at least one state for every
// word of the rows its planes span: a word of a source row, moved into its
// nine targets, costs about as much as a state expanded on its own.
// Measured on the 255 x 255 benchmark maps (docs/search.md): one state for
// 4 words or 2 expanded the spiral's thin levels as planes, 2.5 and 1.05
// times slower; one state for 0.3 words kept the scattered walls' large
// levels as lists, 2.7 times slower. Once a plane's source rows were ORed
// before one move along x, one state a word took the serpentine half the
// time of two (0.053 s against 0.108 s on one core), the scattered walls
// 0.035 s against 0.050 s, the spiral the same; half a state a word took
// the spiral a fifth longer.
constexpr std::size_t kStatesPerWord = 1;

bool g_forced = false;
std::size_t g_forced_min_states = 0;
LevelSearchReport g_report;

// The words of the rows that the planes of a level span.
std::size_t span_words(const PlaneSet& level) {
  std::size_t rows = 0;
  for (int i = 0; i < level.touched_count(); ++i) {
    const int p = level.touched()[i];
    rows += static_cast<std::size_t>(level.hi(p) - level.lo(p) + 1);
  }
  return rows * static_cast<std::size_t>(level.shape().row_words);
}

bool as_planes(std::size_t states, std::size_t words) {
  if (g_forced) return states >= g_forced_min_states;
  return states >= words * kStatesPerWord;
}

struct Work {
  MapRows rows;
  PlaneSet reached, level, next;
  std::vector<CarState> list, next_list;
  RowSpan span;
  std::vector<StoredLevel> kept;
  PlaneThreads threads;  // started at the first plane level large enough to share
};

Failure search(const TrackMap& map, Work& w, Route& route) {
  const PlaneShape shape = shape_of(map.width, map.height);
  make_map_rows(map, w.rows);
  if (!w.reached.take(shape)) return msg::kOutOfMemory;
  // The planes of the level and of the next one, taken for the first level
  // expanded as planes or for the walk: a search that finds no goal and
  // whose levels all stay lists needs none.
  bool planes_taken = false;
  auto take_planes = [&]() { return planes_taken = w.level.take(shape) && w.next.take(shape); };
  const CarState start{static_cast<std::int16_t>(map.start_x),
                       static_cast<std::int16_t>(map.start_y), 0, 0, 0};
  w.reached.set(plane_of(start), start.x, start.y);
  w.list.assign(1, start);
  bool planes = as_planes(1, static_cast<std::size_t>(shape.row_words));
  if (planes) {
    if (!take_planes()) return msg::kOutOfMemory;
    plane_list(w.list, w.level);
  }
  PlaneSet* level = &w.level;
  PlaneSet* next = &w.next;
  for (;;) {
    w.kept.emplace_back();
    if (planes) {
      // Not kept: the walk back finds its states among the reached ones.
      w.kept.back().keep_none();
    } else {
      w.kept.back().keep_list(w.list);
    }
    g_report.kept_bytes += w.kept.back().bytes();
    ++g_report.levels;
    g_report.plane_levels += planes ? 1 : 0;
    const LevelResult r = planes ? expand_planes(w.rows, *level, w.reached, *next, &w.threads)
                                 : expand_list(w.rows, w.list, w.reached, w.next_list, w.span);
    if (r.goal) {
      // The walk starts from this level's states, kept now; then the
      // level's planes and the next level's are the walk's.
      if (planes) w.kept.back().keep_planes(*level);
      if (!planes_taken && !take_planes()) return msg::kOutOfMemory;
      w.level.clear();
      w.next.clear();
      walk_route(map, w.rows, w.kept, w.reached, w.level, w.next, route);
      for (const StoredLevel& l : w.kept) g_report.walk_bytes += l.bytes();
      return std::nullopt;
    }
    if (r.states == 0) return msg::kNoRoute;
    if (planes) {
      level->clear();
      std::swap(level, next);
      if (!as_planes(r.states, span_words(*level))) {
        list_planes(*level, w.list);
        level->clear();
        planes = false;
      }
    } else {
      std::swap(w.list, w.next_list);
      const std::size_t words = w.span.take_rows() * static_cast<std::size_t>(shape.row_words);
      if (as_planes(r.states, words)) {
        if (!planes_taken && !take_planes()) return msg::kOutOfMemory;
        plane_list(w.list, *level);
        planes = true;
      }
    }
  }
}

}  // namespace

Failure find_route_by_levels(const TrackMap& map, Route& route) {
  g_report = {};
  try {
    std::unique_ptr<Work> work(new (std::nothrow) Work);
    if (work == nullptr) return msg::kOutOfMemory;
    return search(map, *work, route);
  } catch (const std::bad_alloc&) {
    return msg::kOutOfMemory;
  }
}

void force_plane_levels(std::size_t min_states) {
  g_forced = true;
  g_forced_min_states = min_states;
}
void restore_plane_levels() { g_forced = false; }

LevelSearchReport last_level_search() { return g_report; }

}  // namespace racetrack
