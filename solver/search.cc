// find_route: the search from the start state, by one queue, and by the
// threads of the parallel search from a level large enough to share; here is
// what picks between them, and what runs the search again with one queue
// when the shared levels run out of memory.
#include "solver/search.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/platform.h"
#include "solver/parallel_search.h"
#include "solver/queue_search.h"
#include "solver/search_kernel.h"
#include "solver/state_queue.h"

namespace racetrack {

using namespace detail;

namespace {

// Levels smaller than this are searched by one thread: no thread is started
// for a map whose levels stay small. Sharing pays only where a level holds
// hundreds of thousands of states; the threads, their start and the
// handing over between them cost more below. Eight threads or more win already on
// levels four times smaller (measured on the large generated maps); among the
// real tracks only the largest square one then shares its last levels, and
// is not slower for it. Sharing from 32,768 or 65,536 states on sped up the
// serpentine map but slowed two smaller square tracks, whose few large last
// levels do not pay for starting the threads.
constexpr std::size_t kParallelMinLevel = std::size_t{1} << 19;
constexpr std::size_t kParallelMinLevelMany = std::size_t{1} << 17;
// On maps of this many cells or more, whose searches are long (no real track
// of tests/tracks/ comes near), eight threads or more share from levels four
// times smaller still.
constexpr int kLargeMapCells = 1 << 15;
constexpr std::size_t kParallelMinLevelLargeMap = std::size_t{1} << 15;
constexpr int kManyThreads = 8;
// A program run shares its levels only with this many CPUs or more: a level
// shared among threads costs about twice the work of the one-queue search in
// all (the regrouping and the level lists; see docs/benchmarks.md), so two
// threads gain nothing, while three take a third off the largest searches.
constexpr int kParallelMinThreads = 3;

// What a search that shares its levels may take of the address space, for
// sharing_fits(), measured (VmPeak) on open maps of 32 x 32 to 255 x 255
// cells with the start in a corner, on an edge and in the middle, and on
// 255 x 255 maps with 2 to 45 % of their cells walls, with pillars, rows or
// diagonals of walls and as a ring, at 2 to 32 threads sharing from every
// level from the first to the 50th. It takes the most where the levels are
// handed over as the queue is at its largest: the queue's blocks stay in the
// heap while the lists of the shared levels grow in slabs of their own. Each
// part is counted above what it took:
// - the program before the search (code, libraries, stack, heap): 5.9 MiB;
// - the tables, as they are taken;
// - the queue and the lists of the two levels at work at their largest: at
//   most 690 bytes a cell with the slabs' rounding up (the map with
//   diagonal walls), and less than 450 on the smaller maps once the two
//   slabs below are counted apart;
// - the lists' partly filled blocks and first chunks of block addresses,
//   about 2.2 KiB a list, and each thread's stack, free blocks and places
//   in the lists, about 160 KiB;
// - the slab being carved and the one the rounding up may start.
// The most taken on 255 x 255 cells: 125.9 MiB on 3 threads where this
// allows 142.0, 131.6 of 150.6 on 15 and 147.1 of 174.4 on 32. A map that
// takes more costs time only: where its shared levels run out, the search
// that starts again with one queue still has room to spare, as this allows
// far more than one queue takes (at most 106.8 MiB of those 142.0).
constexpr std::size_t kProgramBytes = std::size_t{8} << 20;
constexpr std::size_t kLevelBytesPerCell = 768;
constexpr std::size_t kBytesPerList = 3 << 10;
constexpr std::size_t kBytesPerThread = 256 << 10;
constexpr std::size_t kSlabsBytes = std::size_t{8} << 20;

int g_forced_threads = 0;
int g_forced_from_level = 0;
std::size_t g_forced_shared_memory = 0;
ParallelSearchReport g_last_report;

// Whether the levels of this map, shared among `threads` threads, fit under
// the process's address-space limit with room to spare. Where they would
// not, the search keeps to one queue from the start: a shared search that
// ran out and started again with one queue would find less room than a
// fresh one (the threads leave the heap fragmented), so whether a route is
// found under the limit would depend on the CPUs.
bool sharing_fits(const TrackMap& map, int threads) {
  const std::size_t limit = platform::address_space_limit();
  if (limit == std::numeric_limits<std::size_t>::max()) return true;
  const auto cells = static_cast<std::size_t>(map.width) * static_cast<std::size_t>(map.height);
  const auto parts = static_cast<std::size_t>(std::min(kMostParts, threads * kPartsPerThread));
  // Per level: a bucket per segment and share, the owners of each segment,
  // and three lists per share.
  const std::size_t lists = 2 * (parts * parts + 4 * parts);
  const std::size_t tables = table_bytes(cells) + reached_bytes(map.width, map.height);
  const std::size_t levels = cells * kLevelBytesPerCell + lists * kBytesPerList +
                             static_cast<std::size_t>(threads) * kBytesPerThread + kSlabsBytes;
  return limit >= kProgramBytes + tables + levels;
}

// The smallest level that is shared among the threads of a program run.
std::size_t parallel_min_level(const TrackMap& map, int threads) {
  if (threads < kManyThreads) return kParallelMinLevel;
  return map.width * map.height >= kLargeMapCells ? kParallelMinLevelLargeMap
                                                  : kParallelMinLevelMany;
}

int search_threads() { return g_forced_threads > 0 ? g_forced_threads : platform::usable_cpus(); }

// Takes the tables and searches from the start state; shares the levels
// where that may pay and may_share allows.
Failure search_from(const TrackMap& map, const CarState& start, bool may_share, CarState& goal,
                    bool& shared_out_of_memory) {
  if (!take_tables(map.width, map.height) || !take_reached(map.width, map.height)) {
    return msg::kOutOfMemory;
  }
  if (map.width * map.height >= kHugePageMinCells) {
    const std::size_t cells = table_cells();
    platform::advise_huge_pages(g_pre_crash_visits, cells * kPreCrashSide * kPreCrashSide);
    platform::advise_huge_pages(g_post_crash_visits, cells * kPostCrashSide * kPostCrashSide);
    platform::advise_huge_pages(g_pre_crash_reached, std::max(TightLayout::Pre::words(cells),
                                                              OwnedLayout::Pre::words(cells)) *
                                                         sizeof(std::uint64_t));
  }
  visit_slot(start) = kStartMoveCode;
  StateQueue queue;
  if (!queue.push(start)) return msg::kOutOfMemory;
  // The one-queue search keeps the tight layout of the reached bits; it is
  // turned into the owned one when the levels are shared.
  const int threads = std::min(search_threads(), kMostThreads);
  if (may_share && (g_forced_threads > 0 || threads >= kParallelMinThreads) &&
      sharing_fits(map, threads)) {
    const Sharing sharing{threads, parallel_min_level(map, threads),
                          g_forced_threads > 0 ? g_forced_from_level : -1, g_forced_shared_memory};
    return queue_search<TightLayout, true>(queue, sharing, map.start_x, goal, shared_out_of_memory,
                                           g_last_report);
  }
  return queue_search<TightLayout, false>(queue, Sharing{}, map.start_x, goal, shared_out_of_memory,
                                          g_last_report);
}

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

}  // namespace

Failure find_route(const TrackMap& map, CarState& goal) {
  g_last_report = {};
  platform::steady_heap();
  prepare_landing(map);
  const CarState start{static_cast<std::int16_t>(map.start_x),
                       static_cast<std::int16_t>(map.start_y), 0, 0, 0};
  bool shared_out_of_memory = false;
  const Failure found = search_from(map, start, true, goal, shared_out_of_memory);
  if (!shared_out_of_memory) return found;
  // The lists of the shared levels took more memory than could be had,
  // where one queue may need less: the search runs again with one queue,
  // from fresh tables, so that whether a route is found under a memory limit
  // never depends on the threads.
  g_last_report.fell_back = true;
  platform::release_free_memory();
  return search_from(map, start, false, goal, shared_out_of_memory);
}

Failure find_route_from(const TrackMap& map, const CarState& start, CarState& goal) {
  g_last_report = {};
  if (!map.on_map(start.x, start.y) || map.cell(start.x, start.y) == kWallCell ||
      map.cell(start.x, start.y) == kGoalCell || !in_speed_band(start)) {
    return msg::kNoRoute;
  }
  platform::steady_heap();
  prepare_landing(map);
  bool shared_out_of_memory = false;
  return search_from(map, start, false, goal, shared_out_of_memory);
}

void set_search_progress(SearchProgress progress) { g_progress_report = progress; }

void force_search_threads(int threads, int from_level, std::size_t shared_memory) {
  g_forced_threads = threads > 1 ? threads : 0;
  g_forced_from_level = from_level;
  g_forced_shared_memory = shared_memory;
}

ParallelSearchReport last_parallel_search() { return g_last_report; }

}  // namespace racetrack
