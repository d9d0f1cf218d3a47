#ifndef RACETRACK_SOLVER_PARALLEL_SEARCH_H_
#define RACETRACK_SOLVER_PARALLEL_SEARCH_H_

// The search that shares its levels among threads, taking over from the
// one-queue search at a level large enough to pay for it.
//
//
// Every state's possible predecessors stand on one cell: an ordinary move
// into (x, y, vx, vy) comes from a state on (x - vx, y - vy), and the crash
// state of a cell comes only from states on that cell. So the cells are split
// into shares, and the states of a level that stand on the cells of one share
// are expanded by one thread, in the level's order: it meets every
// competitor for every state it can discover and makes exactly the
// discoveries the one-queue search makes. It writes only reached bits of the
// share's cells' groups, the CrashOrigins words of its cells, and the
// MoveCode slots of the states it discovers, at their discovery as the
// one-queue search does: no other thread can discover them. There are a few
// shares per thread; a thread takes its own first and then any share no
// thread has taken, so that threads that are done early, or that the system
// lets run more, take up the rest.
//
// A level is kept as segments in its order. Each segment holds, per share,
// the share's states in order, and the share of each of its states in order.
// A share's states are expanded segment by segment, and the children are
// listed in order with the count of children of each parent. Then the level
// is regrouped in stretches, taken by the threads one after another: a
// stretch's owners are walked, each parent's children taken from its share's
// list and filed by their own shares into one segment of the next level, so
// the next level is again in the order of the one-queue search: parents in
// order, each one's children in acceleration order.
//
// When goal states are discovered in a level, the first in the level's
// order ends the search; the discoveries of the parents after it are undone,
// so the tables end exactly as the one-queue search leaves them.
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

#include "solver/block_list.h"
#include "solver/phase_barrier.h"
#include "solver/search.h"
#include "solver/search_kernel.h"
#include "solver/state_queue.h"
#include "track/platform.h"

namespace racetrack::detail {

// A small count or share number in the level lists: a type of its own, as
// stores of plain bytes may alias anything and would make the compiler reload
// every list's place after each one.
enum class Tag : std::uint8_t {};
inline int tag_value(Tag t) { return static_cast<int>(t); }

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
// per level; three per thread already took 7 % more memory for no clear gain.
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

  // Takes the level left in the queue, which it empties, and searches on from
  // it with the started threads. Returns how the search ended; the goal on
  // kGoal.
  End run(StateQueue& queue, CarState& goal);

  ~ParallelSearch() { release_threads(); }

  // What the search did, once run() has returned.
  const ParallelSearchReport& report() const { return report_; }

 private:
  // What the expansion of one share's states of a level leaves.
  struct Share {
    explicit Share(BlockPool& pool) : children(pool), counts(pool) {}
    BlockList<std::uint32_t> children;
    BlockList<Tag> counts;  // children of each parent, in order
    // children.size() before every kChildMark-th parent.
    std::vector<std::uint32_t> children_at;
    bool found = false;
    int goal_segment = 0;
    std::size_t goal_index = 0;  // among the share's states of that segment
    CarState goal{};
    MoveCode goal_code = 0;
    // The first state of the level that was not expanded.
    int stop_segment = 0;
    std::size_t stop_index = 0;
  };
  struct Level {
    std::vector<std::unique_ptr<BlockList<Tag>>> owners;  // per segment
    // Per segment, every kCheckpoint states: how many of its states before
    // there belong to each share.
    std::vector<std::vector<std::uint32_t>> checkpoints;
  };
  // Where one thread regroups a stretch: the places in every share's lists
  // and in the next level's, some 7 KiB for 64 shares, kept off the stack,
  // which may be small.
  struct StretchLists {
    BlockList<Tag>::Reader counts[kMostParts];
    BlockList<std::uint32_t>::Reader children[kMostParts];
    BlockList<std::uint32_t>::Appender to_bucket[kMostParts];
    std::uint32_t filed[kMostParts];
    // Per share: its children taken so far, and the first block of them that
    // lies wholly within this stretch and has not been given back.
    std::size_t taken[kMostParts];
    std::size_t give_from[kMostParts];
  };
  // Completion of each barrier phase, run by one thread while the others wait.
  struct PhaseEnd {
    ParallelSearch* search;
    void operator()() noexcept { search->end_phase(); }
  };

  BlockList<std::uint32_t>& bucket(int segment, int share) {
    return *buckets_[static_cast<std::size_t>(segment * parts_ + share)];
  }
  int owner_of(std::uint32_t packed) const { return cell_owner_[packed & 0xFFFF]; }

  bool prepare(StateQueue& queue);
  void work(int me);
  void expand_share(int share);
  void regroup_stretch(int stretch, int me);
  void end_phase() noexcept;
  void decide() noexcept;
  void plan_level() noexcept;
  void undo_after_goal() noexcept;
  std::size_t children_before(int share, std::size_t parents) const;
  std::size_t position_in_segment(int segment, int share, std::size_t index) const;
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
    int me = 0;
    platform::Thread thread;
  };
  static void helper_main(void* helper);
  Helper helpers_[kMostThreads - 1];
  std::mutex start_mutex_;
  std::condition_variable start_;
  int start_signal_ = 0;  // 0 wait, 1 run, -1 end

  std::vector<std::uint8_t> cell_owner_;
  std::vector<std::unique_ptr<BlockList<std::uint32_t>>> buckets_;  // [segment][share]
  Level levels_[2];
  int current_ = 0;
  std::vector<std::unique_ptr<Share>> shares_;
  std::vector<std::unique_ptr<StretchLists>> stretch_lists_;  // per thread
  std::unique_ptr<PhaseBarrier<PhaseEnd>> barrier_;

  // Set by end_phase for all threads.
  bool regrouping_ = false;  // which phase is ending
  End end_ = End::kNone;
  CarState goal_{};
  // The plan of the current level: per segment and share the share's states
  // in earlier segments; the shares, the largest first, in the order the
  // threads take them; and per segment of the next level the stretch of this
  // level that fills it (segment, position), with the end as the next one's
  // start.
  std::vector<std::size_t> base_;  // [segment][share]
  std::vector<int> share_order_;
  std::vector<int> stretch_segment_;
  std::vector<std::size_t> stretch_position_;

  // Which shares a thread has taken to expand, and the next stretch to
  // regroup.
  std::atomic<bool> claimed_[kMostParts] = {};
  std::atomic<int> next_stretch_{0};
  std::atomic<int> first_goal_segment_{kMostParts};
  std::atomic<bool> out_of_memory_{false};
  ParallelSearchReport report_{};
};

}  // namespace racetrack::detail

#endif  // RACETRACK_SOLVER_PARALLEL_SEARCH_H_
