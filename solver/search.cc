// find_route: the search from the start state with one queue, the plain
// search that the search by levels (level_search.h) starts with and is
// checked against; and what both take before they start.
#include "solver/search.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "base/platform.h"
#include "solver/queue_search.h"
#include "solver/search_kernel.h"
#include "solver/state_queue.h"

namespace racetrack {

using namespace detail;

namespace {

// The landing class of every cell of the map, and of the runs of three cells
// down each column; everything round the map crashes.
void prepare_landing(const TrackMap& map) {
  for (std::uint8_t& c : g_landing) c = kLandCrash;
  for (int x = 0; x < map.width; ++x) {
    for (int y = 0; y < map.height; ++y) {
      const char c = map.cell(x, y);
      g_landing[padded_index(x, y)] = c == kWallCell   ? kLandCrash
                                      : c == kGoalCell ? kLandGoal
                                                       : kLandFree;
    }
  }
  for (std::uint8_t& r : g_landing_runs) r = 7;
  for (int x = -kBorder; x < map.width + kBorder; ++x) {
    for (int y = -kBorder; y < map.height + kBorder && y + 2 < kMaxMapSide + kBorder; ++y) {
      const std::uint8_t* l = g_landing + padded_index(x, y);
      std::uint8_t run = 0;
      for (int i = 0; i < 3; ++i) {
        if (l[i] == kLandCrash) run |= static_cast<std::uint8_t>(1 << i);
        if (l[i] == kLandGoal) run |= static_cast<std::uint8_t>(8 << i);
      }
      g_landing_runs[padded_index(x, y)] = run;
    }
  }
}

// Huge pages for a table of `side` x `side` slots a cell, but not for the
// columns from first to last.
void advise_huge_table(MoveCode* table, std::size_t side, int first, int last) {
  const std::size_t column = static_cast<std::size_t>(g_table_height) * side * side;
  const std::size_t columns = table_cells() / static_cast<std::size_t>(g_table_height);
  const auto from = static_cast<std::size_t>(std::max(first, 0));
  const auto to = std::min(static_cast<std::size_t>(std::max(last + 1, 0)), columns);
  if (from >= to) {
    platform::advise_huge_pages(table, columns * column);
    return;
  }
  platform::advise_huge_pages(table, from * column);
  platform::advise_huge_pages(table + to * column, (columns - to) * column);
}

}  // namespace

namespace detail {

Failure begin_search(const TrackMap& map, const CarState& start, StateQueue& queue,
                     bool huge_pages) {
  platform::steady_heap();
  prepare_landing(map);
  if (!take_tables(map.width, map.height) || !take_reached(map.width, map.height)) {
    return msg::kOutOfMemory;
  }
  if (map.width * map.height >= kHugePageMinCells) {
    // The reached bits, read for every state, everywhere: they are an
    // eighth of the move codes' size.
    platform::advise_huge_pages(g_pre_crash_reached,
                                TightLayout::Pre::words(table_cells()) * sizeof(std::uint64_t));
    const bool near_small = !huge_pages && map.width * map.height >= kNearSmallMinCells;
    const int first = near_small ? start.x - kNearColumns : 1;
    const int last = near_small ? start.x + kNearColumns : 0;
    advise_huge_table(g_pre_crash_visits, kPreCrashSide, first, last);
    advise_huge_table(g_post_crash_visits, kPostCrashSide, first, last);
  }
  visit_slot(start) = kStartMoveCode;
  // A state's reached bit lies in the group of the cell it was reached from,
  // at its velocity: the start's is that of its cell less its velocity. A
  // start that no cell of the map can reach has none.
  const Tables t = current_tables();
  const CarState from{static_cast<std::int16_t>(start.x - start.vx),
                      static_cast<std::int16_t>(start.y - start.vy), start.vx, start.vy,
                      start.crashed};
  if (from.x >= 0 && from.x < map.width && from.y >= 0 && from.y < map.height) {
    if (start.crashed) {
      set_bit(t.post_reached, middle_bit<TightLayout::Post>(from, t));
    } else {
      set_bit(t.pre_reached, middle_bit<TightLayout::Pre>(from, t));
    }
  }
  if (!queue.push(start)) return msg::kOutOfMemory;
  return std::nullopt;
}

}  // namespace detail

namespace {

Failure one_queue(const TrackMap& map, const CarState& start, CarState& goal) {
  StateQueue queue;
  if (Failure f = begin_search(map, start, queue, true)) return f;
  bool handed_over = false;
  return queue_search<TightLayout>(queue, goal, LevelHandOver{}, handed_over);
}

}  // namespace

Failure find_route(const TrackMap& map, CarState& goal) {
  const CarState start{static_cast<std::int16_t>(map.start_x),
                       static_cast<std::int16_t>(map.start_y), 0, 0, 0};
  return one_queue(map, start, goal);
}

Failure find_route_from(const TrackMap& map, const CarState& start, CarState& goal) {
  if (!map.on_map(start.x, start.y) || map.cell(start.x, start.y) == kWallCell ||
      map.cell(start.x, start.y) == kGoalCell || !in_speed_band(start)) {
    return msg::kNoRoute;
  }
  return one_queue(map, start, goal);
}

void set_search_progress(SearchProgress progress) { g_progress_report = progress; }

}  // namespace racetrack
