#ifndef RACETRACK_SOLVER_QUEUE_SEARCH_H_
#define RACETRACK_SOLVER_QUEUE_SEARCH_H_

// The breadth-first search with one queue: every search starts here. Where
// its caller asks, a level dense enough is handed over, left in the queue,
// to the search by levels (level_search.h), which goes on as planes.
#include <algorithm>
#include <cstddef>

#include "base/messages.h"
#include "solver/search.h"
#include "solver/search_kernel.h"
#include "solver/state_queue.h"
#include "track/track_map.h"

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

// Asked at the start of each level, its states all in the queue: true stops
// the search there, the level left in the queue for the caller.
struct LevelHandOver {
  bool (*now)(void* arg, int level, const StateQueue& queue) = nullptr;
  void* arg = nullptr;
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

// Prepares the map's landing test, takes the tables and the reached bits
// for it, all zero, and queues `start` as reached; the out-of-memory
// message when the memory cannot be had. The tables of a large map are
// asked for huge pages: a search that spreads over them misses the address
// cache less. Without huge_pages, not those of the columns near the start,
// kNearColumns on either side: a search that hands its levels over early
// touches a few MiB there, which huge pages make many more (the whole state
// space of the open 255 x 255 map took 42.7 MiB at its peak with huge pages
// everywhere, 37.3 MiB without them near its start, where the spiral, which
// ends on the queue, took 2 to 4 % longer). Only on maps of
// kNearSmallMinCells cells or more: the real tracks (at most 14,100 cells),
// whose tables are small, took up to a tenth longer without them.
[[nodiscard]] Failure begin_search(const TrackMap& map, const CarState& start, StateQueue& queue,
                                   bool huge_pages);
inline constexpr int kNearColumns = 32;
inline constexpr int kNearSmallMinCells = 1 << 15;

// The search with one queue, from the states queued by begin_search. Sets
// handed_over, and returns no failure, where hand_over took a level.
template <typename L>
Failure queue_search(StateQueue& queue, CarState& goal, const LevelHandOver& hand_over,
                     bool& handed_over) {
  const Tables t = current_tables();
  handed_over = false;
  std::size_t level_left = 0;  // states of the current level still queued
  int level = -1;
  std::size_t expanded = 0;
  while (!queue.empty()) {
    if (level_left == 0) {
      level_left = queue.size();
      ++level;
      if (hand_over.now != nullptr && hand_over.now(hand_over.arg, level, queue)) {
        handed_over = true;
        return std::nullopt;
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
