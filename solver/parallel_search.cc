#include "solver/parallel_search.h"

#include <algorithm>
#include <new>
#include <thread>

namespace racetrack::detail {

namespace {

// A hint to the core that this thread waits on the spot.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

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
    h.thread_index = i;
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
  h.search->take_work_until_end(h.thread_index);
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
  constexpr int kFirst = 1;  // the number of the first shared level
  try {
    const int k = parts_;
    cell_owner_.assign(1 << 16, 0);
    for (std::uint32_t cell = 0; cell < (1u << 16); ++cell) {
      // Runs of kOwnedRun cells of a column share an owner, so that the
      // groups of reached bits, the MoveCode slots and the g_crash_origins words
      // of neighbouring cells, which share cache lines, mostly have one writer.
      const std::uint32_t x = cell & 255, y = cell >> 8;
      std::uint32_t h = (x << 8 | y / kOwnedRun) * 0x9E3779B1u;
      h ^= h >> 15;
      h *= 0x85EBCA77u;
      h ^= h >> 13;
      cell_owner_[cell] =
          static_cast<std::uint8_t>((std::uint64_t{h} * static_cast<std::uint32_t>(k)) >> 32);
    }
    const auto kk = static_cast<std::size_t>(k);
    for (Level& level : levels_) {
      for (std::size_t i = 0; i < kk * kk; ++i)
        level.buckets.push_back(std::make_unique<BlockList<std::uint32_t>>(pool_));
      for (std::size_t i = 0; i < kk; ++i) {
        level.owners.push_back(std::make_unique<BlockList<SmallNumber>>(pool_));
        level.shares.push_back(std::make_unique<Share>(pool_));
      }
      level.checkpoints.resize(kk);
      level.sizes.assign(kk * kk, 0);
      level.base.resize(kk * kk);
      level.stretch_segment.resize(kk + 1);
      level.stretch_position.resize(kk + 1);
      level.share_sizes.resize(kk);
    }
    for (int i = 0; i < threads_; ++i) stretch_lists_.push_back(std::make_unique<StretchLists>());

    // The queue's level, all in the first segment: the stretches of the
    // regrouping split it all the same, and the other segments' lists stay
    // empty instead of each taking a block for a few states.
    Level& level = level_of(kFirst);
    BlockList<SmallNumber>& owners = *level.owners[0];
    std::vector<std::uint32_t>& checkpoints = level.checkpoints[0];
    std::vector<std::uint32_t> seen(kk, 0);
    while (!queue.empty()) {
      const std::uint32_t p = pack_state(queue.pop());
      const int owner = owner_of(p);
      if (owners.size() % kCheckpoint == 0)
        checkpoints.insert(checkpoints.end(), seen.begin(), seen.end());
      if (!level.buckets[static_cast<std::size_t>(owner)]->push(p) ||
          !owners.push(static_cast<SmallNumber>(owner))) {
        return false;
      }
      ++seen[static_cast<std::size_t>(owner)];
    }
    for (std::size_t o = 0; o < kk; ++o) level.sizes[o] = seen[o];
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (std::atomic<int>& f : filled_) f.store(kFirst, std::memory_order_relaxed);
  plan_regroup(kFirst);
  stretches_left_.store(parts_, std::memory_order_relaxed);
  cursor_.store(cursor_word(kFirst, 0), std::memory_order_relaxed);
  open_level(kFirst, level_of(kFirst).share_sizes);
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
  take_work_until_end(0);
  release_threads();
  report_.threads = threads_;
  const End end = end_.load(std::memory_order_acquire);
  if (end == End::kGoal) goal = goal_;
  return end;
}

// Each thread takes whatever work is ready until the search ends: the
// stretches that the open level waits for, then shares of the open level,
// then stretches of the open level itself.
void ParallelSearch::take_work_until_end(int thread_index) {
  for (;;) {
    const std::uint64_t seen = events_.load(std::memory_order_seq_cst);
    if (end_.load(std::memory_order_acquire) != End::kNone) return;
    if (try_regroup(thread_index, true) || try_expand(thread_index) ||
        try_regroup(thread_index, false))
      continue;
    wait_for_event(seen);
  }
}

// Whether every share has expanded the segments that a stretch reads.
bool ParallelSearch::stretch_ready(int level, int stretch) const {
  const int needs = levels_[level & 1].stretch_needs[stretch].load(std::memory_order_relaxed);
  for (int o = 0; o < parts_; ++o) {
    const std::uint32_t w = share_state_[o].load(std::memory_order_acquire);
    if (word_level(w) < level || (word_level(w) == level && word_segments(w) < needs)) return false;
  }
  return true;
}

// Regroups the next stretch if it is ready; with only_before_open, only a
// stretch of a level before the open one. True when it did something.
bool ParallelSearch::try_regroup(int thread_index, bool only_before_open) {
  int c = cursor_.load(std::memory_order_acquire);
  const int level = c >> 7, stretch = c & 127;
  if (stretch >= parts_) return false;
  if (only_before_open && level >= open_level_.load(std::memory_order_acquire)) return false;
  if (!stretch_ready(level, stretch)) return false;
  if (!cursor_.compare_exchange_strong(c, c + 1, std::memory_order_acq_rel)) return true;
  regroup_stretch(level, stretch, thread_index);
  // The last stretch of a level plans the next level's regrouping before it
  // lets the segment it filled be expanded, so that every thread that has
  // expanded a whole level sees that plan.
  if (stretches_left_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    plan_regroup(level + 1);
    stretches_left_.store(parts_, std::memory_order_relaxed);
    cursor_.store(cursor_word(level + 1, 0), std::memory_order_release);
  }
  filled_[stretch].store(level + 1, std::memory_order_release);
  wake();
  return true;
}

// Takes a share of the open level whose next segment is ready, the thread's
// own shares first, and expands that segment. True when it did something.
bool ParallelSearch::try_expand(int thread_index) {
  const int level = open_level_.load(std::memory_order_acquire);
  Level& lv = level_of(level);
  for (int pass = 0; pass < 2; ++pass) {
    // The ready share that has expanded the fewest segments, so that the
    // shares move on together and the stretches behind them get ready.
    int share = -1;
    std::uint32_t w = 0;
    int least = parts_;
    for (int i = 0; i < parts_; ++i) {
      const int o = lv.share_order[i].load(std::memory_order_relaxed);
      if ((o % threads_ == thread_index) != (pass == 0)) continue;
      const std::uint32_t ow = share_state_[o].load(std::memory_order_acquire);
      const int segments = word_segments(ow);
      if (segments < least && ow == share_word(level, segments, kFree) &&
          filled_[segments].load(std::memory_order_acquire) >= level) {
        share = o;
        w = ow;
        least = segments;
      }
    }
    if (share < 0) continue;
    if (!share_state_[share].compare_exchange_strong(w, share_word(level, least, kTaken),
                                                     std::memory_order_acq_rel)) {
      return true;
    }
    int segments = least;
    const bool done = expand_share(level, share, segments);
    // Publishes the segment's children to the regrouping.
    share_state_[share].store(share_word(level, segments, done ? kDone : kFree),
                              std::memory_order_release);
    if (done && shares_left_.fetch_sub(1, std::memory_order_acq_rel) == 1) close_level(level);
    wake();
    return true;
  }
  return false;
}

// Expands segment `segments` of a share's states of a level, which is
// ready, and counts it in `segments` when it is done. True when the share is
// done with the level: after its last segment, its first goal discovery, or a
// goal found in an earlier segment.
bool ParallelSearch::expand_share(int level, int share, int& segments) {
  Level& lv = level_of(level);
  Share& mine = *lv.shares[static_cast<std::size_t>(share)];
  const int segment = segments;
  if (first_goal_segment_.load(std::memory_order_relaxed) < segment ||
      out_of_memory_.load(std::memory_order_relaxed)) {
    return true;
  }
  if (segment == 0) {
    // The lists of two levels before, regrouped long since.
    mine.children.clear();
    mine.counts.clear();
    mine.children_at.clear();
    mine.parents = 0;
    mine.found = false;
    if (!mine.children_at.push(0)) {
      out_of_memory_.store(true, std::memory_order_relaxed);
      return true;
    }
  }
  const Tables t = current_tables();
  SlotWriter writer;
  // The lists' ends are written back when these go, before the share is
  // given up.
  PackedSink sink(mine.children, writer);
  sink.pushed = mine.children.size();
  struct Marks {
    BlockList<SmallNumber>::Appender counts;
    BlockList<std::uint32_t>::Appender children_at;
    ~Marks() {
      counts.sync();
      children_at.sync();
    }
  } marks{BlockList<SmallNumber>::Appender(mine.counts),
          BlockList<std::uint32_t>::Appender(mine.children_at)};
  BlockList<std::uint32_t>& states =
      *lv.buckets[static_cast<std::size_t>(segment * parts_ + share)];
  const std::size_t size = states.size();
  BlockList<std::uint32_t>::Reader read(states, 0);
  BlockList<std::uint32_t>::Reader ahead(states, std::min(size, kBitsAhead));
  std::size_t parents = mine.parents;
  bool stop = false;
  for (std::size_t i = 0; i < size; ++i) {
    if (i + kBitsAhead < size) prefetch_bits<OwnedLayout>(unpack_state(ahead.next()), t);
    const CarState s = unpack_state(read.next());
    const std::size_t before = sink.pushed;
    CarState found{};
    const Expanded e = s.crashed ? expand<OwnedLayout::Post, OwnedLayout::Post>(s, sink, found, t)
                                 : expand<OwnedLayout::Pre, OwnedLayout::Post>(s, sink, found, t);
    ++parents;
    if (e == Expanded::kOutOfMemory ||
        !marks.counts.push(static_cast<SmallNumber>(sink.pushed - before)) ||
        (parents % kChildMark == 0 &&
         !marks.children_at.push(static_cast<std::uint32_t>(sink.pushed)))) {
      out_of_memory_.store(true, std::memory_order_relaxed);
      stop = true;
      break;
    }
    if (e == Expanded::kGoal) {
      mine.found = true;
      mine.goal_segment = segment;
      mine.goal_index = i;
      mine.goal = found;
      mine.goal_code = encode_move(found.vx - s.vx, found.vy - s.vy);
      int first = first_goal_segment_.load(std::memory_order_relaxed);
      while (segment < first && !first_goal_segment_.compare_exchange_weak(
                                    first, segment, std::memory_order_relaxed)) {
      }
      stop = true;
      break;
    }
  }
  mine.parents = parents;
  writer.flush();
  if (stop) return true;
  // Read for this share only; its blocks go to the children.
  states.clear();
  segments = segment + 1;
  return segments == parts_;
}

// How many children the first `parents` parents of a share had in all; the
// share has expanded them.
std::size_t ParallelSearch::children_before(const Share& share, std::size_t parents) const {
  const std::size_t mark = parents / kChildMark;
  BlockList<std::uint32_t>::Reader at(share.children_at, mark);
  std::size_t children = at.next();
  BlockList<SmallNumber>::Reader read(share.counts, mark * kChildMark);
  for (std::size_t i = mark * kChildMark; i < parents; ++i) {
    children += static_cast<std::size_t>(small_number_value(read.next()));
  }
  return children;
}

// The position in its segment of the index-th state of a share there.
std::size_t ParallelSearch::position_in_segment(const Level& level, int segment, int share,
                                                std::size_t index) const {
  const BlockList<SmallNumber>& owners = *level.owners[static_cast<std::size_t>(segment)];
  BlockList<SmallNumber>::Reader read(owners, 0);
  for (std::size_t at = 0;; ++at) {
    if (small_number_value(read.next()) == share) {
      if (index == 0) return at;
      --index;
    }
  }
}

// Run by the thread that finishes the last share of a level: the end of the
// search, or the next level opened.
void ParallelSearch::close_level(int level) noexcept {
  if (out_of_memory_.load(std::memory_order_relaxed)) {
    finish(End::kOutOfMemory);
    return;
  }
  const Level& lv = level_of(level);
  bool any_goal = false;
  std::size_t children = 0;
  for (const auto& t : lv.shares) {
    any_goal = any_goal || t->found;
    children += t->children.size();
  }
  if (any_goal) {
    undo_after_goal(level);
    finish(End::kGoal);
  } else if (children == 0) {
    finish(End::kNoRoute);
  } else {
    open_level(level + 1, lv.share_sizes);
  }
}

void ParallelSearch::finish(End end) noexcept {
  end_.store(end, std::memory_order_release);
  wake();
}

// Lets the threads expand a level: its shares in the order of the sizes
// last known, the largest first, so that the last ones taken are small.
void ParallelSearch::open_level(int level, const std::vector<std::size_t>& sizes) noexcept {
  Level& lv = level_of(level);
  int order[kMostParts];
  for (int o = 0; o < parts_; ++o) order[o] = o;
  std::sort(order, order + parts_, [&](int a, int b) {
    return sizes[static_cast<std::size_t>(a)] > sizes[static_cast<std::size_t>(b)];
  });
  for (int i = 0; i < parts_; ++i) lv.share_order[i].store(order[i], std::memory_order_relaxed);
  first_goal_segment_.store(kMostParts, std::memory_order_relaxed);
  shares_left_.store(parts_, std::memory_order_relaxed);
  for (int o = 0; o < parts_; ++o)
    share_state_[o].store(share_word(level, 0, kFree), std::memory_order_relaxed);
  open_level_.store(level, std::memory_order_release);
  wake();
}

// Finds the goal discovered first in the level's order, and takes back every
// discovery made after it: those of the parents after its parent, and the
// other goal discoveries. Every share has expanded its states up to that
// goal's, and the segments up to the goal's are filled.
void ParallelSearch::undo_after_goal(int level) noexcept {
  const Level& lv = level_of(level);
  const auto k = static_cast<std::size_t>(parts_);
  int winner = -1;
  int win_segment = 0;
  std::size_t win_position = 0;
  int finders = 0;
  for (int t = 0; t < parts_; ++t) {
    const Share& p = *lv.shares[static_cast<std::size_t>(t)];
    if (!p.found) continue;
    ++finders;
    const std::size_t position = position_in_segment(lv, p.goal_segment, t, p.goal_index);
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
  std::size_t kept[kMostParts] = {};
  for (int segment = 0; segment < win_segment; ++segment) {
    for (std::size_t t = 0; t < k; ++t) kept[t] += lv.sizes[static_cast<std::size_t>(segment) * k + t];
  }
  {
    BlockList<SmallNumber>::Reader read(*lv.owners[static_cast<std::size_t>(win_segment)], 0);
    for (std::size_t at = 0; at < win_position; ++at) ++kept[small_number_value(read.next())];
  }
  ++kept[winner];
  std::size_t undone = 0;
  for (int t = 0; t < parts_; ++t) {
    const Share& p = *lv.shares[static_cast<std::size_t>(t)];
    const std::size_t from = children_before(p, kept[t]);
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
  const Share& first = *lv.shares[static_cast<std::size_t>(winner)];
  visit_slot(first.goal) = first.goal_code;
  goal_ = first.goal;
  report_.goal_finders = finders;
  report_.undone = undone;
}

// Once every segment of a level is filled: where each share's states start
// in each segment, the stretches of its regrouping, and the shares' sizes.
void ParallelSearch::plan_regroup(int level) noexcept {
  const int k = parts_;
  const auto kk = static_cast<std::size_t>(k);
  Level& lv = level_of(level);
  std::size_t total = 0;
  for (std::size_t o = 0; o < kk; ++o) lv.share_sizes[o] = 0;
  for (std::size_t s = 0; s < kk; ++s) {
    for (std::size_t o = 0; o < kk; ++o) {
      lv.base[s * kk + o] = lv.share_sizes[o];
      lv.share_sizes[o] += lv.sizes[s * kk + o];
    }
    total += lv.owners[s]->size();
  }
  // Stretch t starts at the position total * t / k, moved back to the last
  // checkpoint of its segment. It reads the segments up to its end.
  int segment = 0;
  std::size_t segment_start = 0;
  for (std::size_t t = 0; t <= kk; ++t) {
    const std::size_t at = total * t / kk;
    while (segment < k && segment_start + lv.owners[static_cast<std::size_t>(segment)]->size() <= at) {
      segment_start += lv.owners[static_cast<std::size_t>(segment)]->size();
      ++segment;
    }
    const std::size_t position = segment == k ? 0 : (at - segment_start) / kCheckpoint * kCheckpoint;
    lv.stretch_segment[t] = segment;
    lv.stretch_position[t] = position;
    if (t > 0) {
      lv.stretch_needs[t - 1].store(segment + (position > 0 ? 1 : 0), std::memory_order_relaxed);
    }
  }
}

// Files the children of one stretch of a level, in order, into segment
// `stretch` of the next level.
void ParallelSearch::regroup_stretch(int level_number, int stretch, int thread_index) {
  const int k = parts_;
  const auto kk = static_cast<std::size_t>(k);
  const Level& level = level_of(level_number);
  Level& next = level_of(level_number + 1);
  const auto row = static_cast<std::size_t>(stretch) * kk;
  for (std::size_t o = 0; o < kk; ++o) next.buckets[row + o]->clear();
  BlockList<SmallNumber>& next_owners = *next.owners[static_cast<std::size_t>(stretch)];
  std::vector<std::uint32_t>& next_checkpoints =
      next.checkpoints[static_cast<std::size_t>(stretch)];
  next_owners.clear();
  next_checkpoints.clear();

  int segment = level.stretch_segment[static_cast<std::size_t>(stretch)];
  std::size_t position = level.stretch_position[static_cast<std::size_t>(stretch)];
  const int end_segment = level.stretch_segment[static_cast<std::size_t>(stretch + 1)];
  const std::size_t end_position = level.stretch_position[static_cast<std::size_t>(stretch + 1)];

  // Where each share's parents and children stand at the stretch's start,
  // and the lists of the next level this stretch fills, written back to them
  // however the regrouping ends.
  StretchLists& lists = *stretch_lists_[static_cast<std::size_t>(thread_index)];
  auto* const counts = lists.counts;
  auto* const children = lists.children;
  std::uint32_t* const filed = lists.filed;
  std::size_t* const taken = lists.taken;
  std::size_t* const give_from = lists.give_from;
  for (int o = 0; o < k; ++o) filed[o] = 0;
  struct Appenders {
    int k;
    BlockList<std::uint32_t>::Appender* to_bucket;
    BlockList<SmallNumber>::Appender owners;
    std::size_t* sizes;
    const std::uint32_t* filed;
    ~Appenders() {
      for (int o = 0; o < k; ++o) {
        to_bucket[o].sync();
        sizes[o] = filed[o];
      }
      owners.sync();
    }
  } out{k, lists.to_bucket, BlockList<SmallNumber>::Appender(next_owners), next.sizes.data() + row,
        filed};
  for (std::size_t o = 0; o < kk; ++o) {
    out.to_bucket[o] = BlockList<std::uint32_t>::Appender(*next.buckets[row + o]);
  }
  if (segment == end_segment && position == end_position) return;
  constexpr std::size_t kPerBlock = BlockList<std::uint32_t>::kPerBlock;
  auto give_back_passed = [&] {
    for (std::size_t o = 0; o < kk; ++o) {
      std::size_t& b = give_from[o];
      for (; (b + 1) * kPerBlock <= taken[o]; ++b) level.shares[o]->children.give_back(b);
    }
  };
  try {
    for (std::size_t o = 0; o < kk; ++o) {
      const std::size_t parents =
          level.base[static_cast<std::size_t>(segment) * kk + o] +
          level.checkpoints[static_cast<std::size_t>(segment)][position / kCheckpoint * kk + o];
      const Share& t = *level.shares[o];
      counts[o] = BlockList<SmallNumber>::Reader(t.counts, parents);
      const std::size_t first_child = children_before(t, parents);
      children[o] = BlockList<std::uint32_t>::Reader(t.children, first_child);
      taken[o] = first_child;
      give_from[o] = (first_child + kPerBlock - 1) / kPerBlock;
    }
    std::size_t filed_all = 0;
    while (segment < end_segment || (segment == end_segment && position < end_position)) {
      const BlockList<SmallNumber>& owners = *level.owners[static_cast<std::size_t>(segment)];
      const std::size_t stop = segment == end_segment ? end_position : owners.size();
      BlockList<SmallNumber>::Reader read(owners, position);
      for (; position < stop; ++position) {
        const int o = small_number_value(read.next());
        if (position % kCheckpoint == 0) give_back_passed();
        const int count = small_number_value(counts[o].next_ahead());
        taken[o] += static_cast<std::size_t>(count);
        for (int c = count; c > 0; --c) {
          const std::uint32_t p = children[o].next_ahead();
          const int to = owner_of(p);
          if (filed_all % kCheckpoint == 0) {
            next_checkpoints.insert(next_checkpoints.end(), filed, filed + k);
          }
          if (!out.to_bucket[to].push_ahead(p) || !out.owners.push(static_cast<SmallNumber>(to))) {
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

// Counts an event that may have made work ready, and wakes the threads that
// sleep. A sleeper counts itself before it looks at the events for the last
// time, under the lock, so either it sees this event or this sees it.
void ParallelSearch::wake() noexcept {
  events_.fetch_add(1, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) > 0) {
    { std::lock_guard lock(sleep_mutex_); }
    woken_.notify_all();
  }
}

// Waits for an event after `seen`: a while on the spot, then giving up the
// core to others a few times, then asleep.
void ParallelSearch::wait_for_event(std::uint64_t seen) {
  constexpr int kSpins = 4096;
  constexpr int kYields = 32;
  for (int i = 0; i < kSpins; ++i) {
    if (events_.load(std::memory_order_relaxed) != seen) return;
    cpu_relax();
  }
  for (int i = 0; i < kYields; ++i) {
    if (events_.load(std::memory_order_relaxed) != seen) return;
    std::this_thread::yield();
  }
  std::unique_lock lock(sleep_mutex_);
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
  while (events_.load(std::memory_order_seq_cst) == seen) woken_.wait(lock);
  sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace racetrack::detail
