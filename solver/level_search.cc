// The search by levels: the one-queue search until a level is dense, then
// the levels as planes or lists as their cost says, and the route from the
// queue's move codes and the levels.
#include "solver/level_search.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "solver/bit_planes.h"
#include "solver/hand_over.h"
#include "solver/plane_level.h"
#include "solver/plane_threads.h"
#include "solver/queue_level.h"
#include "solver/queue_search.h"
#include "solver/rebuild_route.h"
#include "solver/route_walk.h"
#include "solver/search_kernel.h"
#include "solver/state_queue.h"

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
// The one queue hands over no level smaller than this: the few states of
// the first levels cost it less than the planes' passes over their rows.
constexpr std::size_t kMinPlaneLevel = std::size_t{1} << 12;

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
  const TrackMap* map = nullptr;
  bool no_planes = false;  // the planes could not be had: one queue to the end
  MapRows rows;
  PlaneSet reached, level, next;
  std::vector<CarState> first;  // the level handed over, in the queue's order
  std::vector<CarState> list, next_list;
  RowSpan span;
  std::vector<StoredLevel> kept;
  PlaneThreads threads;  // started at the first plane level large enough to share
};

// Whether the one queue hands over this level, its states all queued; takes
// the planes when it does.
bool hand_over_now(void* arg, int level, const StateQueue& queue) {
  Work& w = *static_cast<Work*>(arg);
  g_report.levels = level + 1;
  if (w.no_planes) return false;
  const std::size_t states = queue.size();
  if (!g_forced && states < kMinPlaneLevel) return false;
  w.span.take_rows();
  queue.for_each([&](const CarState& s) { w.span.add(plane_of(s), s.y); });
  const PlaneShape shape = shape_of(w.map->width, w.map->height);
  const std::size_t words = w.span.take_rows() * static_cast<std::size_t>(shape.row_words);
  if (!as_planes(states, words)) return false;
  if (!w.reached.take(shape) || !w.level.take(shape) || !w.next.take(shape)) {
    // The one queue goes on, as it would without the planes.
    w.reached.release();
    w.level.release();
    w.next.release();
    w.no_planes = true;
    return false;
  }
  g_report.levels = level;
  return true;
}

// The search by levels from the level the one queue handed over.
Failure search_levels(const TrackMap& map, StateQueue& queue, Work& w, Route& route) {
  make_map_rows(map, w.rows);
  w.first.reserve(queue.size());
  while (!queue.empty()) w.first.push_back(queue.pop());
  mark_queue_reached(map, w.reached);
  plane_list(w.first, w.level);
  bool planes = true;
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
      w.level.clear();
      w.next.clear();
      walk_back(map, w.rows, w.kept, w.reached, w.level, w.next);
      for (const StoredLevel& l : w.kept) g_report.walk_bytes += l.bytes();
      // The route's first steps: to the first state of the handed-over
      // level, in the queue's order, from which the goal is reached in the
      // steps left; the queue's move codes hold the first route to it.
      w.kept.front().mark(w.level);
      const CarState* from = nullptr;
      for (const CarState& s : w.first) {
        if (w.level.test(plane_of(s), s.x, s.y)) {
          from = &s;
          break;
        }
      }
      w.level.clear();
      rebuild_route(*from, route);
      drive(map, w.kept, *from, w.level, route);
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
      const std::size_t words = w.span.take_rows() * static_cast<std::size_t>(shape_of(map.width, map.height).row_words);
      if (as_planes(r.states, words)) {
        plane_list(w.list, *level);
        planes = true;
      }
    }
  }
}

Failure search(const TrackMap& map, Work& w, Route& route) {
  w.map = &map;
  const CarState start{static_cast<std::int16_t>(map.start_x),
                       static_cast<std::int16_t>(map.start_y), 0, 0, 0};
  StateQueue queue;
  if (Failure f = detail::begin_search(map, start, queue)) return f;
  bool handed_over = false;
  CarState goal{};
  const Failure f = detail::queue_search<detail::TightLayout>(
      queue, goal, detail::LevelHandOver{&hand_over_now, &w}, handed_over);
  if (handed_over) return search_levels(map, queue, w, route);
  if (f) return f;
  rebuild_route(goal, route);
  return std::nullopt;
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
