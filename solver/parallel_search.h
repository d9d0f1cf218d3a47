#ifndef RACETRACK_SOLVER_PARALLEL_SEARCH_H_
#define RACETRACK_SOLVER_PARALLEL_SEARCH_H_

// The search that shares its levels among threads, taking over from the
// one-queue search at a level large enough to pay for it.
//
// Every state's possible predecessors stand on one cell: an ordinary move
// into (x, y, vx, vy) comes from a state on (x - vx, y - vy), and the crash
// state of a cell comes only from states on that cell. So the cells are split
// into shares, and the states of a level that stand on the cells of one share
// are expanded by one thread, in the level's order: it meets every
// competitor for every state it can discover and makes exactly the
// discoveries the one-queue search makes. It writes only reached bits of the
// share's cells' groups, the g_crash_origins words of its cells, and the
// MoveCode slots of the states it discovers, at their discovery as the
// one-queue search does: no other thread can discover them. There are a few
// shares per thread; a thread takes its own first and then any other, a
// segment at a time, so that threads that are done early, or that the system
// lets run more, take up the rest.
//
// A level is kept as segments in its order. Each segment holds, per share,
// the share's states in order, and the share of each of its states in order.
// A share's states are expanded segment by segment, and the children are
// listed in order with the count of children of each parent. The level is
// regrouped in stretches: a stretch's owners are walked, each parent's
// children taken from its share's list and filed by their own shares into
// one segment of the next level, so the next level is again in the order of
// the one-queue search: parents in order, each one's children in
// acceleration order.
//
// Nothing waits for a whole level. A stretch is regrouped as soon as every
// share has expanded the segments it reads, while the last shares of the
// level are still being expanded; a share's segment of the next level is
// expanded as soon as the stretch that fills it is regrouped and every share
// of the level before is expanded (only then is it known that the level
// found no goal). Each level keeps its own lists, so that two levels can be
// at work at once. Threads take whatever is ready: first the stretches that
// the level being expanded waits for, then shares, then stretches of the
// level being expanded. A thread that finds nothing waits for the next event.
//
// When goal states are discovered in a level, the first in the level's
// order ends the search; the discoveries of the parents after it are undone,
// so the tables end exactly as the one-queue search leaves them. A stretch
// regrouped before that reads only parents before the goal's segment, so it
// never gives back children that the undoing reads.
//
// docs/search.md tells why this is exact without atomics on the tables, and
// what was tried and dropped.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "base/platform.h"
#include "solver/block_list.h"
#include "solver/search.h"
#include "solver/search_kernel.h"
#include "solver/state_queue.h"

namespace racetrack::detail {

// A small count or share number in the level lists: a type of its own, as
// stores of plain bytes may alias anything and would make the compiler reload
// every list's place after each one.
enum class SmallNumber : std::uint8_t {};
inline int small_number_value(SmallNumber t) { return static_cast<int>(t); }

// A state in one word: x, y, vx + 16, vy + 16, crashed. Bits 0..15, x and
// y, index the table of cell owners.
inline std::uint32_t pack_state(const CarState& s) {
  return static_cast<std::uint32_t>(s.x) | static_cast<std::uint32_t>(s.y) << 8 |
         static_cast<std::uint32_t>(s.vx + 16) << 16 | static_cast<std::uint32_t>(s.vy + 16) << 21 |
         static_cast<std::uint32_t>(s.crashed) << 26;
}
inline CarState unpack_state(std::uint32_t p) {
  return make_state(static_cast<int>(p & 255), static_cast<int>((p >> 8) & 255),
                    static_cast<int>((p >> 16) & 31) - 16, static_cast<int>((p >> 21) & 31) - 16,
                    static_cast<std::uint8_t>((p >> 26) & 1));
}

// Cells of a column in a run with one owner.
constexpr std::uint32_t kOwnedRun = 8;
// At most this many threads.
constexpr int kMostThreads = 32;
// The stack of each helper thread: its deepest frames take a few KiB, and
// the programs promise to work with 32 KiB of stack.
constexpr std::size_t kHelperStack = std::size_t{32} << 10;
// Shares of the cells, and segments of a level, per thread, and at most. More
// shares even out the threads' work better but cost more lists and memory
// per level; one or three per thread measured slower, and three took 5 %
// more memory.
constexpr int kPartsPerThread = 2;
constexpr int kMostParts = 64;
// Every this many states of a segment the regrouping keeps where each share
// stands, so that a stretch can start there.
constexpr std::size_t kCheckpoint = 1024;
// Every this many parents of a share, the count of their children so far.
constexpr std::size_t kChildMark = 128;

class ParallelSearch {
 public:
  enum class End { kNone, kGoal, kNoRoute, kOutOfMemory };

  ParallelSearch() = default;
  ParallelSearch(const ParallelSearch&) = delete;
  ParallelSearch& operator=(const ParallelSearch&) = delete;

  // Starts up to threads - 1 helper threads; they wait until run().
  void start_threads(int threads);
  int threads() const { return threads_; }
  // The lists take at most `bytes` (0: as much as can be had); for tests.
  void cap_memory(std::size_t bytes) { pool_.cap(bytes); }

  // Takes the level left in the queue, which it empties, and searches on from
  // it with the started threads. Returns how the search ended; the goal on
  // kGoal.
  End run(StateQueue& queue, CarState& goal);

  ~ParallelSearch() { release_threads(); }

  // What the search did, once run() has returned.
  const ParallelSearchReport& report() const { return report_; }

 private:
  // What the expansion of one share's states of a level leaves, and where
  // it stands. The lists are read by the regrouping while they grow.
  struct Share {
    explicit Share(BlockPool& pool) : children(pool), counts(pool), children_at(pool) {}
    BlockList<std::uint32_t> children;
    BlockList<SmallNumber> counts;  // children of each parent, in order
    // children.size() after every kChildMark-th parent, from 0 on.
    BlockList<std::uint32_t> children_at;
    std::size_t parents = 0;  // expanded so far
    bool found = false;
    int goal_segment = 0;
    std::size_t goal_index = 0;  // among the share's states of that segment
    CarState goal{};
    MoveCode goal_code = 0;
  };
  // Everything of one level: its states, its plan, and what its expansion
  // leaves. Level n lives in levels_[n & 1].
  struct Level {
    std::vector<std::unique_ptr<BlockList<std::uint32_t>>> buckets;  // [segment][share]
    std::vector<std::unique_ptr<BlockList<SmallNumber>>> owners;     // per segment
    // Per segment, every kCheckpoint states: how many of its states before
    // there belong to each share.
    std::vector<std::vector<std::uint32_t>> checkpoints;
    // Per segment and share, the share's states there, as filed.
    std::vector<std::size_t> sizes;  // [segment][share]
    // The plan of the regrouping, made once every segment is filled: per
    // segment and share the share's states in earlier segments; per stretch
    // its start (segment, position), with the end as the next one's start,
    // and how many segments must be expanded before it can be regrouped.
    std::vector<std::size_t> base;  // [segment][share]
    std::vector<int> stretch_segment;
    std::vector<std::size_t> stretch_position;
    // Read by threads that may hold an old place of the regrouping.
    std::atomic<int> stretch_needs[kMostParts] = {};
    std::vector<std::size_t> share_sizes;
    // The shares, the largest first by the sizes last known, in the order the
    // threads take them; read by threads that may hold an old level.
    std::atomic<int> share_order[kMostParts] = {};
    std::vector<std::unique_ptr<Share>> shares;
  };
  // Where one thread regroups a stretch: the places in every share's lists
  // and in the next level's, some 7 KiB for 64 shares, kept off the stack,
  // which may be small.
  struct StretchLists {
    BlockList<SmallNumber>::Reader counts[kMostParts];
    BlockList<std::uint32_t>::Reader children[kMostParts];
    BlockList<std::uint32_t>::Appender to_bucket[kMostParts];
    std::uint32_t filed[kMostParts];
    // Per share: its children taken so far, and the first block of them that
    // lies wholly within this stretch and has not been given back.
    std::size_t taken[kMostParts];
    std::size_t give_from[kMostParts];
  };

  // A share's state in one word: the level it is at, how many segments of
  // it are expanded, and whether it is free, taken by a thread, or done.
  enum ShareStatus : std::uint32_t { kFree = 0, kTaken = 1, kDone = 2 };
  static std::uint32_t share_word(int level, int segments, ShareStatus status) {
    return static_cast<std::uint32_t>(level) << 9 | static_cast<std::uint32_t>(segments) << 2 |
           status;
  }
  static int word_level(std::uint32_t w) { return static_cast<int>(w >> 9); }
  static int word_segments(std::uint32_t w) { return static_cast<int>((w >> 2) & 127); }
  // The regrouping's place: a level and its next stretch.
  static int cursor_word(int level, int stretch) { return level << 7 | stretch; }

  Level& level_of(int n) { return levels_[n & 1]; }
  int owner_of(std::uint32_t packed) const { return cell_owner_[packed & 0xFFFF]; }

  bool prepare(StateQueue& queue);
  void take_work_until_end(int thread_index);
  bool try_regroup(int thread_index, bool only_before_open);
  bool try_expand(int thread_index);
  bool stretch_ready(int level, int stretch) const;
  bool expand_share(int level, int share, int& segments);
  void regroup_stretch(int level, int stretch, int thread_index);
  void close_level(int level) noexcept;
  void open_level(int level, const std::vector<std::size_t>& sizes) noexcept;
  void plan_regroup(int level) noexcept;
  void undo_after_goal(int level) noexcept;
  void finish(End end) noexcept;
  std::size_t children_before(const Share& share, std::size_t parents) const;
  std::size_t position_in_segment(const Level& level, int segment, int share,
                                  std::size_t index) const;
  void wake() noexcept;
  void wait_for_event(std::uint64_t seen);
  void release_threads();

  int threads_ = 1;
  // The cells are split into this many shares, and each level into this many
  // segments: more than there are threads, so that a thread that is done
  // takes the next share or segment, and no thread waits long for a slow one.
  int parts_ = 1;
  BlockPool pool_;  // before every list, so that it outlives them
  // The helper threads, 1 to threads_ - 1, on stacks of their own.
  struct Helper {
    ParallelSearch* search = nullptr;
    int thread_index = 0;
    platform::Thread thread;
  };
  static void helper_main(void* helper);
  Helper helpers_[kMostThreads - 1];
  std::mutex start_mutex_;
  std::condition_variable start_;
  int start_signal_ = 0;  // 0 wait, 1 run, -1 end

  std::vector<std::uint8_t> cell_owner_;
  Level levels_[2];
  std::vector<std::unique_ptr<StretchLists>> stretch_lists_;  // per thread

  // The level whose shares are expanded, and each share's state.
  std::atomic<int> open_level_{0};
  std::atomic<std::uint32_t> share_state_[kMostParts] = {};
  std::atomic<int> shares_left_{0};
  // Per segment, the last level it has been filled for.
  std::atomic<int> filled_[kMostParts] = {};
  // The regrouping's place (cursor_word), and its stretches still running
  // or to come.
  std::atomic<int> cursor_{0};
  std::atomic<int> stretches_left_{0};
  std::atomic<int> first_goal_segment_{kMostParts};
  std::atomic<bool> out_of_memory_{false};
  std::atomic<End> end_{End::kNone};
  CarState goal_{};
  // Every event that may make work ready counts here; threads that find none
  // sleep until it moves.
  std::atomic<std::uint64_t> events_{0};
  std::atomic<int> sleepers_{0};
  std::mutex sleep_mutex_;
  std::condition_variable woken_;
  ParallelSearchReport report_{};
};

}  // namespace racetrack::detail

#endif  // RACETRACK_SOLVER_PARALLEL_SEARCH_H_
