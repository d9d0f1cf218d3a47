#include "solver/parallel_search.h"

#include <algorithm>
#include <new>

namespace racetrack::detail {

namespace {

// Appends the children of an expansion, counting them, and writes the
// MoveCode of each at its discovery. Only the thread that owns the cell of a
// state's competitors can discover it, so no two threads write one slot.
struct PackedSink {
  PackedSink(BlockList<std::uint32_t>& list, SlotWriter& slots) : out(list), writer(slots) {}
  ~PackedSink() { out.sync(); }
  PackedSink(const PackedSink&) = delete;
  PackedSink& operator=(const PackedSink&) = delete;
  BlockList<std::uint32_t>::Appender out;
  SlotWriter& writer;
  std::size_t pushed = 0;
  void record(MoveCode* slot, MoveCode code) { writer.write(slot, code); }
  bool push(const CarState& s, MoveCode) {
    ++pushed;
    return out.push(pack_state(s));
  }
};

}  // namespace

void ParallelSearch::start_threads(int threads) {
  threads = std::min(threads, kMostThreads);
  for (int i = 1; i < threads; ++i) {
    Helper& h = helpers_[static_cast<std::size_t>(i - 1)];
    h.search = this;
    h.me = i;
    // A thread that cannot be started leaves fewer threads.
    if (!h.thread.start(&ParallelSearch::helper_main, &h, kHelperStack)) break;
    threads_ = i + 1;
  }
  parts_ = std::min(kMostParts, threads_ * kPartsPerThread);
}

void ParallelSearch::helper_main(void* helper) {
  const Helper& h = *static_cast<Helper*>(helper);
  {
    std::unique_lock lock(h.search->start_mutex_);
    h.search->start_.wait(lock, [&h] { return h.search->start_signal_ != 0; });
    if (h.search->start_signal_ < 0) return;
  }
  h.search->work(h.me);
}

void ParallelSearch::release_threads() {
  if (start_signal_ == 0) {
    std::lock_guard lock(start_mutex_);
    start_signal_ = -1;
  }
  start_.notify_all();
  for (Helper& h : helpers_) h.thread.join();
}

// The tables of the search and the first level, from the queue.
bool ParallelSearch::prepare(StateQueue& queue) {
  try {
    const int k = parts_;
    cell_owner_.assign(1 << 16, 0);
    for (std::uint32_t cell = 0; cell < (1u << 16); ++cell) {
      // Runs of kOwnedRun cells of a column share an owner, so that the
      // groups of reached bits, the MoveCode slots and the CrashOrigins words
      // of neighbouring cells, which share cache lines, mostly have one writer.
      const std::uint32_t x = cell & 255, y = cell >> 8;
      std::uint32_t h = (x << 8 | y / kOwnedRun) * 0x9E3779B1u;
      h ^= h >> 15;
      h *= 0x85EBCA77u;
      h ^= h >> 13;
      cell_owner_[cell] =
          static_cast<std::uint8_t>((std::uint64_t{h} * static_cast<std::uint32_t>(k)) >> 32);
    }
    for (int i = 0; i < k * k; ++i)
      buckets_.push_back(std::make_unique<BlockList<std::uint32_t>>(pool_));
    for (Level& level : levels_) {
      for (int i = 0; i < k; ++i) level.owners.push_back(std::make_unique<BlockList<Tag>>(pool_));
      level.checkpoints.resize(static_cast<std::size_t>(k));
    }
    for (int i = 0; i < k; ++i) shares_.push_back(std::make_unique<Share>(pool_));
    for (int i = 0; i < threads_; ++i) stretch_lists_.push_back(std::make_unique<StretchLists>());
    base_.resize(static_cast<std::size_t>(k * k));
    share_order_.resize(static_cast<std::size_t>(k));
    stretch_segment_.resize(static_cast<std::size_t>(k + 1));
    stretch_position_.resize(static_cast<std::size_t>(k + 1));

    // The queue's level, all in the first segment: the stretches of the
    // regrouping split it all the same, and the other segments' lists stay
    // empty instead of each taking a block for a few states.
    Level& level = levels_[current_];
    BlockList<Tag>& owners = *level.owners[0];
    std::vector<std::uint32_t>& checkpoints = level.checkpoints[0];
    std::vector<std::uint32_t> seen(static_cast<std::size_t>(k), 0);
    while (!queue.empty()) {
      const std::uint32_t p = pack_state(queue.pop());
      const int owner = owner_of(p);
      if (owners.size() % kCheckpoint == 0)
        checkpoints.insert(checkpoints.end(), seen.begin(), seen.end());
      if (!bucket(0, owner).push(p) || !owners.push(static_cast<Tag>(owner))) return false;
      ++seen[static_cast<std::size_t>(owner)];
    }
    barrier_ = std::make_unique<PhaseBarrier<PhaseEnd>>(threads_, PhaseEnd{this});
  } catch (const std::bad_alloc&) {
    return false;
  }
  plan_level();
  return true;
}

ParallelSearch::End ParallelSearch::run(StateQueue& queue, CarState& goal) {
  if (!prepare(queue)) {
    release_threads();
    return End::kOutOfMemory;
  }
  {
    std::lock_guard lock(start_mutex_);
    start_signal_ = 1;
  }
  start_.notify_all();
  work(0);
  release_threads();
  report_.threads = threads_;
  if (end_ == End::kGoal) goal = goal_;
  return end_;
}

// Each thread takes shares to expand, then stretches to regroup, one after
// another until none is left; the barrier ends each phase.
void ParallelSearch::work(int me) {
  for (;;) {
    // First the thread's own shares, whose reached bits its cache may still
    // hold from the level before, then any share that no thread has taken.
    for (const int share : share_order_) {
      if (share % threads_ == me && !claimed_[share].exchange(true, std::memory_order_relaxed)) {
        expand_share(share);
      }
    }
    for (const int share : share_order_) {
      if (!claimed_[share].exchange(true, std::memory_order_relaxed)) expand_share(share);
    }
    barrier_->arrive_and_wait();
    if (end_ != End::kNone) return;
    for (int s; (s = next_stretch_.fetch_add(1, std::memory_order_relaxed)) < parts_;)
      regroup_stretch(s, me);
    barrier_->arrive_and_wait();
    if (end_ != End::kNone) return;
  }
}

// Expands a share's states of the level, segment by segment, until its first
// goal discovery, or until a goal has been found in an earlier segment.
// Writes the MoveCode of each state it expands.
void ParallelSearch::expand_share(int share) {
  Share& mine = *shares_[static_cast<std::size_t>(share)];
  mine.children.clear();
  mine.counts.clear();
  mine.children_at.clear();
  mine.found = false;
  mine.stop_segment = parts_;
  mine.stop_index = 0;
  const Tables t = current_tables();
  SlotWriter writer;
  PackedSink sink(mine.children, writer);
  struct Counts {
    BlockList<Tag>::Appender out;
    ~Counts() { out.sync(); }
  } counts{BlockList<Tag>::Appender(mine.counts)};
  std::size_t parents = 0;
  try {
    for (int segment = 0; segment < parts_; ++segment) {
      if (first_goal_segment_.load(std::memory_order_relaxed) < segment ||
          out_of_memory_.load(std::memory_order_relaxed)) {
        mine.stop_segment = segment;
        break;
      }
      const BlockList<std::uint32_t>& states = bucket(segment, share);
      const std::size_t size = states.size();
      BlockList<std::uint32_t>::Reader read(states, 0);
      BlockList<std::uint32_t>::Reader ahead(states, std::min(size, kBitsAhead));
      for (std::size_t i = 0; i < size; ++i) {
        if (i + kBitsAhead < size) prefetch_bits<OwnedLayout>(unpack_state(ahead.next()), t);
        if (parents % kChildMark == 0)
          mine.children_at.push_back(static_cast<std::uint32_t>(sink.pushed));
        const CarState s = unpack_state(read.next());
        const std::size_t before = sink.pushed;
        CarState found{};
        const Expanded e = s.crashed
                               ? expand<OwnedLayout::Post, OwnedLayout::Post>(s, sink, found, t)
                               : expand<OwnedLayout::Pre, OwnedLayout::Post>(s, sink, found, t);
        ++parents;
        if (e == Expanded::kOutOfMemory ||
            !counts.out.push(static_cast<Tag>(sink.pushed - before))) {
          out_of_memory_.store(true, std::memory_order_relaxed);
          mine.stop_segment = segment;
          mine.stop_index = i + 1;
          break;
        }
        if (e == Expanded::kGoal) {
          mine.found = true;
          mine.goal_segment = segment;
          mine.goal_index = i;
          mine.goal = found;
          mine.goal_code = encode_move(found.vx - s.vx, found.vy - s.vy);
          mine.stop_segment = segment;
          mine.stop_index = i + 1;
          int first = first_goal_segment_.load(std::memory_order_relaxed);
          while (segment < first && !first_goal_segment_.compare_exchange_weak(
                                        first, segment, std::memory_order_relaxed)) {
          }
          break;
        }
      }
      if (mine.found || mine.stop_index != 0) break;
      // Read for this share only; its blocks go to the children.
      bucket(segment, share).clear();
    }
  } catch (const std::bad_alloc&) {
    out_of_memory_.store(true, std::memory_order_relaxed);
  }
  writer.flush();
}

// How many children the first `parents` parents of a share had in all.
std::size_t ParallelSearch::children_before(int share, std::size_t parents) const {
  const Share& t = *shares_[static_cast<std::size_t>(share)];
  const std::size_t mark = parents / kChildMark;
  if (mark >= t.children_at.size()) return t.children.size();
  std::size_t children = t.children_at[mark];
  BlockList<Tag>::Reader read(t.counts, mark * kChildMark);
  for (std::size_t i = mark * kChildMark; i < parents; ++i) {
    children += static_cast<std::size_t>(tag_value(read.next()));
  }
  return children;
}

// The position in its segment of the index-th state of a share there.
std::size_t ParallelSearch::position_in_segment(int segment, int share, std::size_t index) const {
  const BlockList<Tag>& owners = *levels_[current_].owners[static_cast<std::size_t>(segment)];
  BlockList<Tag>::Reader read(owners, 0);
  for (std::size_t at = 0;; ++at) {
    if (tag_value(read.next()) == share) {
      if (index == 0) return at;
      --index;
    }
  }
}

void ParallelSearch::end_phase() noexcept {
  if (!regrouping_) {
    decide();
    next_stretch_.store(0, std::memory_order_relaxed);
  } else {
    current_ ^= 1;
    if (out_of_memory_.load(std::memory_order_relaxed)) {
      end_ = End::kOutOfMemory;
    } else {
      plan_level();
    }
  }
  regrouping_ = !regrouping_;
}

// After the expansion of a level: the end of the search, or on to regroup.
void ParallelSearch::decide() noexcept {
  if (out_of_memory_.load(std::memory_order_relaxed)) {
    end_ = End::kOutOfMemory;
    return;
  }
  bool any_goal = false;
  std::size_t children = 0;
  for (const auto& t : shares_) {
    any_goal = any_goal || t->found;
    children += t->children.size();
  }
  if (any_goal) {
    undo_after_goal();
    end_ = End::kGoal;
  } else if (children == 0) {
    end_ = End::kNoRoute;
  }
}

// Finds the goal discovered first in the level's order, and takes back every
// discovery made after it: those of the parents after its parent, and the
// other goal discoveries.
void ParallelSearch::undo_after_goal() noexcept {
  int winner = -1;
  int win_segment = 0;
  std::size_t win_position = 0;
  int finders = 0;
  for (int t = 0; t < parts_; ++t) {
    const Share& p = *shares_[static_cast<std::size_t>(t)];
    if (!p.found) continue;
    ++finders;
    const std::size_t position = position_in_segment(p.goal_segment, t, p.goal_index);
    if (winner < 0 || p.goal_segment < win_segment ||
        (p.goal_segment == win_segment && position < win_position)) {
      winner = t;
      win_segment = p.goal_segment;
      win_position = position;
    }
  }
  // Per share, its parents up to the winner's: all of the earlier segments,
  // and those before the winner's parent in its segment (the winner's own
  // parent too, whose children before the goal stand).
  std::vector<std::size_t> kept(static_cast<std::size_t>(parts_), 0);
  for (int t = 0; t < parts_; ++t) {
    kept[static_cast<std::size_t>(t)] = base_[static_cast<std::size_t>(win_segment * parts_ + t)];
  }
  {
    const BlockList<Tag>& owners = *levels_[current_].owners[static_cast<std::size_t>(win_segment)];
    BlockList<Tag>::Reader read(owners, 0);
    for (std::size_t at = 0; at < win_position; ++at) {
      ++kept[static_cast<std::size_t>(tag_value(read.next()))];
    }
  }
  ++kept[static_cast<std::size_t>(winner)];
  std::size_t undone = 0;
  for (int t = 0; t < parts_; ++t) {
    Share& p = *shares_[static_cast<std::size_t>(t)];
    const std::size_t from = children_before(t, kept[static_cast<std::size_t>(t)]);
    const std::size_t size = p.children.size();
    BlockList<std::uint32_t>::Reader read(p.children, from);
    for (std::size_t i = from; i < size; ++i) {
      const CarState s = unpack_state(read.next());
      // Its MoveCode was written at discovery; a crash state found now had
      // no recorded crash before either.
      visit_slot(s) = 0;
      if (s.crashed && s.vx == 0 && s.vy == 0) crash_origin(s.x, s.y) = 0;
      ++undone;
    }
    if (p.found && t != winner) {
      visit_slot(p.goal) = 0;
      ++undone;
    }
  }
  const Share& first = *shares_[static_cast<std::size_t>(winner)];
  visit_slot(first.goal) = first.goal_code;
  goal_ = first.goal;
  report_.goal_finders = finders;
  report_.undone = undone;
}

// The sizes of the level's segments, the order in which the shares are
// taken, and the stretch that fills each segment of the next level.
void ParallelSearch::plan_level() noexcept {
  const int k = parts_;
  Level& level = levels_[current_];
  std::size_t total = 0;
  for (int s = 0; s < k; ++s) {
    for (int o = 0; o < k; ++o) {
      base_[static_cast<std::size_t>(s * k + o)] =
          s == 0 ? 0 : base_[static_cast<std::size_t>((s - 1) * k + o)] + bucket(s - 1, o).size();
    }
    total += level.owners[static_cast<std::size_t>(s)]->size();
  }
  // The largest shares first, so that the last ones taken are small.
  auto size_of = [&](int o) {
    return base_[static_cast<std::size_t>((k - 1) * k + o)] + bucket(k - 1, o).size();
  };
  for (int o = 0; o < k; ++o) share_order_[static_cast<std::size_t>(o)] = o;
  std::sort(share_order_.begin(), share_order_.end(),
            [&](int a, int b) { return size_of(a) > size_of(b); });
  // Stretch t starts at the position total * t / k, moved back to the last
  // checkpoint of its segment.
  int segment = 0;
  std::size_t segment_start = 0;
  for (int t = 0; t <= k; ++t) {
    const std::size_t at = total * static_cast<std::size_t>(t) / static_cast<std::size_t>(k);
    while (segment < k &&
           segment_start + level.owners[static_cast<std::size_t>(segment)]->size() <= at) {
      segment_start += level.owners[static_cast<std::size_t>(segment)]->size();
      ++segment;
    }
    stretch_segment_[static_cast<std::size_t>(t)] = segment;
    stretch_position_[static_cast<std::size_t>(t)] =
        segment == k ? 0 : (at - segment_start) / kCheckpoint * kCheckpoint;
  }
  first_goal_segment_.store(kMostParts, std::memory_order_relaxed);
  for (std::atomic<bool>& c : claimed_) c.store(false, std::memory_order_relaxed);
}

// Files the children of one stretch of the level, in order, into segment
// `stretch` of the next level.
void ParallelSearch::regroup_stretch(int stretch, int me) {
  const int k = parts_;
  const Level& level = levels_[current_];
  Level& next = levels_[current_ ^ 1];
  for (int o = 0; o < k; ++o) bucket(stretch, o).clear();
  BlockList<Tag>& next_owners = *next.owners[static_cast<std::size_t>(stretch)];
  std::vector<std::uint32_t>& next_checkpoints =
      next.checkpoints[static_cast<std::size_t>(stretch)];
  next_owners.clear();
  next_checkpoints.clear();

  int segment = stretch_segment_[static_cast<std::size_t>(stretch)];
  std::size_t position = stretch_position_[static_cast<std::size_t>(stretch)];
  const int end_segment = stretch_segment_[static_cast<std::size_t>(stretch + 1)];
  const std::size_t end_position = stretch_position_[static_cast<std::size_t>(stretch + 1)];
  if (segment == end_segment && position == end_position) return;

  // Where each share's parents and children stand at the stretch's start,
  // and the lists of the next level this stretch fills, written back to them
  // however the regrouping ends.
  StretchLists& lists = *stretch_lists_[static_cast<std::size_t>(me)];
  auto* const counts = lists.counts;
  auto* const children = lists.children;
  std::uint32_t* const filed = lists.filed;
  std::size_t* const taken = lists.taken;
  std::size_t* const give_from = lists.give_from;
  struct Appenders {
    int k;
    BlockList<std::uint32_t>::Appender* to_bucket;
    BlockList<Tag>::Appender owners;
    ~Appenders() {
      for (int o = 0; o < k; ++o) to_bucket[o].sync();
      owners.sync();
    }
  } out{k, lists.to_bucket, BlockList<Tag>::Appender(next_owners)};
  for (int o = 0; o < k; ++o) {
    out.to_bucket[o] = BlockList<std::uint32_t>::Appender(bucket(stretch, o));
    filed[o] = 0;
  }
  constexpr std::size_t kPerBlock = BlockList<std::uint32_t>::kPerBlock;
  auto give_back_passed = [&] {
    for (int o = 0; o < k; ++o) {
      std::size_t& b = give_from[o];
      for (; (b + 1) * kPerBlock <= taken[o]; ++b)
        shares_[static_cast<std::size_t>(o)]->children.give_back(b);
    }
  };
  try {
    for (int o = 0; o < k; ++o) {
      const std::size_t parents =
          base_[static_cast<std::size_t>(segment * k + o)] +
          level.checkpoints[static_cast<std::size_t>(segment)]
                           [position / kCheckpoint * static_cast<std::size_t>(k) +
                            static_cast<std::size_t>(o)];
      const Share& t = *shares_[static_cast<std::size_t>(o)];
      counts[o] = BlockList<Tag>::Reader(t.counts, parents);
      const std::size_t first_child = children_before(o, parents);
      children[o] = BlockList<std::uint32_t>::Reader(t.children, first_child);
      taken[o] = first_child;
      give_from[o] = (first_child + kPerBlock - 1) / kPerBlock;
    }
    std::size_t filed_all = 0;
    while (segment < end_segment || (segment == end_segment && position < end_position)) {
      const BlockList<Tag>& owners = *level.owners[static_cast<std::size_t>(segment)];
      const std::size_t stop = segment == end_segment ? end_position : owners.size();
      BlockList<Tag>::Reader read(owners, position);
      for (; position < stop; ++position) {
        const int o = tag_value(read.next());
        if (position % kCheckpoint == 0) give_back_passed();
        const int count = tag_value(counts[o].next_ahead());
        taken[o] += static_cast<std::size_t>(count);
        for (int c = count; c > 0; --c) {
          const std::uint32_t p = children[o].next_ahead();
          const int to = owner_of(p);
          if (filed_all % kCheckpoint == 0) {
            next_checkpoints.insert(next_checkpoints.end(), filed, filed + k);
          }
          if (!out.to_bucket[to].push_ahead(p) || !out.owners.push(static_cast<Tag>(to))) {
            out_of_memory_.store(true, std::memory_order_relaxed);
            return;
          }
          ++filed[to];
          ++filed_all;
        }
      }
      ++segment;
      position = 0;
    }
  } catch (const std::bad_alloc&) {
    out_of_memory_.store(true, std::memory_order_relaxed);
  }
}

}  // namespace racetrack::detail
