#ifndef RACETRACK_SOLVER_QUEUE_SEARCH_H_
#define RACETRACK_SOLVER_QUEUE_SEARCH_H_

// The breadth-first search with one queue: every map's search starts here,
// and most end here; a level large enough to share among threads is handed
// to the parallel search (parallel_search.h), which goes on to the end.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

#include "solver/parallel_search.h"
#include "solver/search.h"
#include "solver/search_kernel.h"
#include "solver/state_queue.h"

namespace racetrack::detail {

// Where the one-queue search puts what an expansion finds: the MoveCode of
// each new state into its slot (by way of the writer), the state into the
// queue.
struct QueueSink {
  StateQueue* queue;
  SlotWriter* writer;
  void record(MoveCode* slot, MoveCode code) { writer->write(slot, code); }
  bool push(const CarState& s, MoveCode) { return queue->push(s); }
};

// When, and among how many threads, the one-queue search hands its levels to
// the shared search: the first level of min_level states or more, or, when
// from_level is 0 or more, the level of that number (as tests force it);
// and the most memory its lists may take where a test caps it (0: no cap).
struct Sharing {
  int threads = 1;
  std::size_t min_level = 0;
  int from_level = -1;
  std::size_t memory_cap = 0;
};

// Where the one-queue search reports how far it has come (set_search_progress).
inline SearchProgress g_progress_report = nullptr;

// States expanded by one call of expand_front.
inline constexpr std::size_t kExpandRun = std::size_t{1} << 16;

// Expands count states from the front of the queue, or all it holds when
// fewer.
// Out of line, and called once for each run of states: the WebAssembly
// engines of node and the browsers optimize a function for its next call,
// never during a call, so a search that ran in a single call would run to
// its end on their unoptimized code.
template <typename L>
[[gnu::noinline]] Expanded expand_front(StateQueue& queue, CarState& goal, const Tables t,
                                        std::size_t count) {
  SlotWriter writer;
  QueueSink sink{&queue, &writer};
  Expanded e = Expanded::kGoOn;
  for (count = std::min(count, queue.size()); count != 0 && e == Expanded::kGoOn; --count) {
    if (const CarState* ahead = queue.peek_in_front_block(kBitsAhead)) prefetch_bits<L>(*ahead, t);
    const CarState s = queue.pop();
    e = s.crashed ? expand<typename L::Post, typename L::Post>(s, sink, goal, t)
                  : expand<typename L::Pre, typename L::Post>(s, sink, goal, t);
  }
  writer.flush();
  return e;
}

// The search with one queue, from the start state, the only one in the
// queue. With kMayShare, it keeps count of the levels, and from the first
// level big enough to share (any level when a test forces the threads) the
// parallel search goes on with the level left in the queue; where no thread
// or no memory for it can be had, the one queue goes on. Sets
// shared_out_of_memory when the shared levels ran out of memory.
template <typename L, bool kMayShare>
Failure queue_search(StateQueue& queue, const Sharing& sharing, int start_x, CarState& goal,
                     bool& shared_out_of_memory, ParallelSearchReport& report) {
  const Tables t = current_tables();
  // A state's reached bit lies in the group of the cell it was reached from,
  // at its velocity: the start's is that of its cell less its velocity. A
  // start that no cell of the map can reach has none.
  const CarState& start = *queue.peek_in_front_block(0);
  const CarState from{static_cast<std::int16_t>(start.x - start.vx),
                      static_cast<std::int16_t>(start.y - start.vy), start.vx, start.vy,
                      start.crashed};
  if (from.x >= 0 && from.x < g_reached_columns && from.y >= 0 &&
      static_cast<std::size_t>(from.y) < t.height) {
    if (start.crashed) {
      set_bit(t.post_reached, middle_bit<typename L::Post>(from, t));
    } else {
      set_bit(t.pre_reached, middle_bit<typename L::Pre>(from, t));
    }
  }
  std::size_t level_left = 0;  // states of the current level still queued
  int level = -1;
  std::size_t expanded = 0;
  [[maybe_unused]] bool may_share = true;
  while (!queue.empty()) {
    if (level_left == 0) {
      level_left = queue.size();
      ++level;
      if constexpr (kMayShare) {
        if (may_share && (sharing.from_level >= 0 ? level >= sharing.from_level
                                                  : level_left >= sharing.min_level)) {
          may_share = false;
          std::unique_ptr<ParallelSearch> parallel(new (std::nothrow) ParallelSearch);
          if (parallel != nullptr) {
            parallel->cap_memory(sharing.memory_cap);
            parallel->start_threads(sharing.threads);
          }
          if (parallel != nullptr && parallel->threads() > 1) {
            // After `level` levels the car is at most 1 + 2 + ... + level
            // cells from its start in each direction (from 255 levels on,
            // past any map).
            const int steps = std::min(level, kMaxMapSide);
            const int reach = steps * (steps + 1) / 2;
            const int first_column = std::max(0, start_x - reach);
            const int last_column = std::min(g_reached_columns - 1, start_x + reach);
            move_reached<typename L::Pre, OwnedLayout::Pre>(first_column, last_column);
            move_reached<typename L::Post, OwnedLayout::Post>(first_column, last_column);
            const ParallelSearch::End end = parallel->run(queue, goal);
            report = parallel->report();
            switch (end) {
              case ParallelSearch::End::kGoal:
                return std::nullopt;
              case ParallelSearch::End::kNoRoute:
                return msg::kNoRoute;
              default:
                shared_out_of_memory = true;
                return msg::kOutOfMemory;
            }
          }
        }
      }
    }
    const std::size_t count = std::min(level_left, kExpandRun);
    level_left -= count;
    if (g_progress_report != nullptr) g_progress_report(level, expanded + queue.size());
    expanded += count;
    const Expanded e = expand_front<L>(queue, goal, t, count);
    if (e == Expanded::kGoal) return std::nullopt;
    if (e == Expanded::kOutOfMemory) return msg::kOutOfMemory;
  }
  return msg::kNoRoute;
}

}  // namespace racetrack::detail

#endif  // RACETRACK_SOLVER_QUEUE_SEARCH_H_
