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

#include "base/platform.h"
#include "solver/bit_planes.h"
#include "solver/hand_over.h"
#include "solver/level_switch.h"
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

LevelSearchReport g_report;

// The search by levels' own memory, taken when the one queue hands over.
struct Work {
  MapRows rows;
  PlaneSet reached, level, next;
  std::vector<CarState> first;  // the level handed over, in the queue's order
  std::vector<CarState> list, next_list;
  RowSpan span;
  std::vector<StoredLevel> kept;
  PlaneThreads threads;  // started at the first plane level large enough to share
};

// What the one queue's levels are asked with.
struct HandOver {
  const TrackMap* map = nullptr;
  bool no_planes = false;  // the planes could not be had: one queue to the end
  std::unique_ptr<RowSpan> span;
  std::unique_ptr<Work> work;
  int level = 0;  // the level handed over
};

// Whether the one queue hands over this level, its states all queued; takes
// the search by levels' memory when it does.
bool hand_over_now(void* arg, int level, const StateQueue& queue) {
  HandOver& h = *static_cast<HandOver*>(arg);
  g_report.levels = level + 1;

  if (h.no_planes) return false;
  const std::size_t states = queue.size();
  if (!may_hand_over(states)) return false;
  const PlaneShape shape = shape_of(h.map->width, h.map->height);
  if (h.span == nullptr) h.span.reset(new (std::nothrow) RowSpan);
  if (h.span == nullptr) return false;
  RowSpan& span = *h.span;
  // Asked of every 16th state first: their rows span no more than all do,
  // so a level that cannot be planes with so many words is not, and most
  // levels are told so at a sixteenth of the cost. A level with a move onto
  // a goal cell is the search's last: the queue ends it for less than the
  // planes cost to start (every fourth state asked, a guess that needs no
  // more).
  auto words_of = [&](std::size_t stride) {
    span.take_rows();
    queue.for_each([&](const CarState& s) { span.add(plane_of(s), s.y); }, stride);
    return span.take_rows() * static_cast<std::size_t>(shape.row_words);
  };
  if (!may_be_planes(states, words_of(16))) return false;
  if (!plane_levels_forced()) {
    bool arrives = false;
    queue.for_each([&](const CarState& s) { arrives = arrives || detail::may_arrive(s); }, 4);
    if (arrives) return false;
  }
  const std::size_t words = words_of(1);
  if (!as_planes(states, words)) return false;
  h.work.reset(new (std::nothrow) Work);
  if (h.work == nullptr || !h.work->reached.take(shape) || !h.work->level.take(shape) ||
      !h.work->next.take(shape)) {
    // The one queue goes on, as it would without the planes.
    h.work.reset();
    h.no_planes = true;
    return false;
  }
  g_report.levels = level;
  h.level = level;
  return true;
}

// The search by levels from the level the one queue handed over.
Failure search_levels(const TrackMap& map, StateQueue& queue, int level_handed_over, Work& w,
                      Route& route) {
  make_map_rows(map, w.rows);
  w.first.reserve(queue.size());
  while (!queue.empty()) w.first.push_back(queue.pop());
  mark_queue_reached(map, level_handed_over, w.reached);
  plane_list(w.first, w.level);
  bool planes = true;
  PlaneSet* level = &w.level;
  PlaneSet* next = &w.next;
  for (;;) {
    // Not kept: the walk back finds the level's states among the reached
    // ones.
    w.kept.emplace_back();
    w.kept.back().keep_none();
    ++g_report.levels;
    g_report.plane_levels += planes ? 1 : 0;
    const LevelResult r = planes ? expand_planes(w.rows, *level, w.reached, *next, &w.threads)
                                 : expand_list(w.rows, w.list, w.reached, w.next_list, w.span);
    if (r.goal) {
      // The walk starts from this level's states, kept now; then the
      // level's planes and the next level's are the walk's.
      if (planes) {
        w.kept.back().keep_planes(*level);
      } else {
        w.kept.back().keep_list(w.list);
      }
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
      if (!as_planes(r.states, level->span_words())) {
        list_planes(*level, w.list);
        level->clear();
        planes = false;
      }
    } else {
      std::swap(w.list, w.next_list);
      const std::size_t words =
          w.span.take_rows() * static_cast<std::size_t>(w.reached.shape().row_words);
      if (as_planes(r.states, words)) {
        plane_list(w.list, *level);
        planes = true;
      }
    }
  }
}

// The search from the start: with one queue, which hands over a dense level
// to the search by levels where may_hand_over.
Failure search(const TrackMap& map, bool may_hand_over, Route& route) {
  const CarState start{static_cast<std::int16_t>(map.start_x),
                       static_cast<std::int16_t>(map.start_y), 0, 0, 0};
  StateQueue queue;
  if (Failure f = detail::begin_search(map, start, queue, false)) return f;
  bool handed_over = false;
  CarState goal{};
  HandOver h;
  h.map = &map;
  h.no_planes = !may_hand_over;
  const Failure f = detail::queue_search<detail::TightLayout>(
      queue, goal, detail::LevelHandOver{&hand_over_now, &h}, handed_over);
  if (handed_over) {
    Failure levels;
    try {
      levels = search_levels(map, queue, h.level, *h.work, route);
    } catch (const std::bad_alloc&) {
      levels = msg::kOutOfMemory;
    }
    if (levels != msg::kOutOfMemory) return levels;
    // The levels ran out of memory where one queue alone may not: it
    // searches again, from fresh tables, with everything the levels took
    // given back. So whether a route is found under a limit never depends
    // on the planes, and, their threads' stacks held alike, not on the CPUs.
    g_report.fell_back = true;
    h.work.reset();
    h.span.reset();
    return std::nullopt;
  }
  if (f) return f;
  rebuild_route(goal, route);
  return std::nullopt;
}

}  // namespace

Failure find_route_by_levels(const TrackMap& map, Route& route) {
  g_report = {};
  reset_plane_threads_report();
  try {
    if (Failure f = search(map, true, route)) return f;
    if (!g_report.fell_back) return std::nullopt;
  } catch (const std::bad_alloc&) {
    return msg::kOutOfMemory;
  }
  platform::release_free_memory();
  try {
    return search(map, false, route);
  } catch (const std::bad_alloc&) {
    return msg::kOutOfMemory;
  }
}

LevelSearchReport last_level_search() { return g_report; }

}  // namespace racetrack
