#include "solver/plane_threads.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace racetrack::planes {

namespace {

// The stack of each helper: a job's frames take a few KiB, and the programs
// promise to work with 32 KiB of stack.
constexpr std::size_t kHelperStack = std::size_t{32} << 10;
// A helper waits on the spot this long after a run, then sleeps: the search
// by levels does a few hundred microseconds of its own work between two
// plane levels of a large map. On the spot, not giving up its core: beside
// a busy program on every core, a helper that yielded came back a whole
// time slice later. Measured on 15 cores beside a busy loop on each, the
// far corner of the open 255 x 255 map took 0.061 s against 0.077 s with
// 3 ms of yielding, the whole state space 0.055 s against 0.123 s; alone,
// the same.
constexpr std::chrono::microseconds kAwake{1000};
// The caller waits this many times on the spot at the meeting, then sleeps
// until the last helper leaves the job.
constexpr int kMeetingSpins = 4096;

int g_forced_threads = 0;
PlaneThreadsReport g_report;

// A hint to the core that this thread waits on the spot.
inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

PlaneThreads::PlaneThreads() { g_report = {}; }

PlaneThreads::~PlaneThreads() {
  if (started_ == 1) return;
  {
    std::lock_guard lock(sleep_mutex_);
    stop_.store(true, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_seq_cst);
  }
  woken_.notify_all();
  for (int i = 1; i < started_; ++i) helpers_[i - 1].thread.join();
}

int PlaneThreads::threads_for(std::size_t words) {
  if (!held_) {
    held_ = true;
    // Under a limit on the address space, every helper's stack is taken from
    // the first plane level on, started or not: what the search may still
    // have is then the same on any number of CPUs, and so is its answer.
    if (platform::address_space_limit() != std::numeric_limits<std::size_t>::max()) {
      for (int i = started_; i < kMostThreads; ++i) helpers_[i - 1].thread.hold(kHelperStack);
    }
  }
  int wanted = g_forced_threads;
  if (wanted == 0) wanted = words < kMinSharedWords ? 1 : platform::usable_cpus();
  wanted = std::min(wanted, kMostThreads);
  if (wanted > started_) start(wanted);
  const int threads = wanted > 1 ? started_ : 1;
  if (threads > 1) {
    g_report.smallest_shared_words = std::min(g_report.smallest_shared_words, words);
  } else {
    g_report.largest_unshared_words = std::max(g_report.largest_unshared_words, words);
  }
  return threads;
}

void PlaneThreads::start(int threads) {
  for (int i = started_; i < threads; ++i) {
    Helper& h = helpers_[i - 1];
    h.pool = this;
    h.index = i;
    // A thread that cannot be started leaves fewer threads (and its stack
    // held again where it was).
    const bool held = h.thread.held();
    if (!h.thread.start(&PlaneThreads::helper_main, &h, kHelperStack)) {
      if (held) h.thread.hold(kHelperStack);
      break;
    }
    started_ = i + 1;
  }
}

// Waits until a run after generation `seen` has begun (or the threads end):
// on the spot for kAwake, then asleep.
void PlaneThreads::wait_for_run(std::uint32_t seen, bool asleep) {
  if (asleep) {
    sleep_until_run(seen);
    return;
  }
  const auto until = std::chrono::steady_clock::now() + kAwake;
  for (int i = 0;; ++i) {
    if (generation_.load(std::memory_order_acquire) != seen) return;
    cpu_relax();
    if (i % 64 == 63 && std::chrono::steady_clock::now() > until) break;
  }
  sleep_until_run(seen);
}

// A sleeper counts itself before it looks at the generation for the last
// time, under the lock, so either it sees the next run or run() sees it.
void PlaneThreads::sleep_until_run(std::uint32_t seen) {
  std::unique_lock lock(sleep_mutex_);
  sleepers_.fetch_add(1, std::memory_order_seq_cst);
  while (generation_.load(std::memory_order_seq_cst) == seen) woken_.wait(lock);
  sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

void PlaneThreads::helper_main(void* helper) {
  const Helper& h = *static_cast<Helper*>(helper);
  PlaneThreads& pool = *h.pool;
  std::uint32_t seen = 0;
  // Asleep until the first run: starting the others takes a while (0.4 to
  // 0.9 ms for ten), and waiting on the spot meanwhile would only take
  // cores from it.
  for (bool first = true;; first = false) {
    pool.wait_for_run(seen, first);
    seen = pool.generation_.load(std::memory_order_acquire);
    if (pool.stop_.load(std::memory_order_acquire)) return;
    // A helper takes part only while the run is open: one that comes when
    // every item is done, and run() may have returned, leaves the job alone.
    pool.inside_.fetch_add(1, std::memory_order_seq_cst);
    if (pool.open_.load(std::memory_order_seq_cst)) pool.job_(pool.arg_, h.index);
    // The last one out wakes the caller if it sleeps at the meeting. It
    // touches the pool after the caller may have gone on: the pool outlives
    // every helper, as its destructor joins them.
    if (pool.inside_.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
        pool.meeting_asleep_.load(std::memory_order_seq_cst)) {
      { std::lock_guard lock(pool.sleep_mutex_); }
      pool.met_.notify_one();
    }
  }
}

void PlaneThreads::run(int threads, void (*job)(void*, int), void* arg) {
  if (threads <= 1) {
    job(arg, 0);
    return;
  }
  ++g_report.shared_levels;
  g_report.threads = threads;
  job_ = job;
  arg_ = arg;
  open_.store(true, std::memory_order_seq_cst);
  generation_.fetch_add(1, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) > 0) {
    { std::lock_guard lock(sleep_mutex_); }
    woken_.notify_all();
  }
  // The caller takes items too; when it is done, every item is taken.
  job(arg, 0);
  // The meeting: no helper is still inside the job. A helper counts itself
  // inside before it looks whether the run is open, and this closes the run
  // before it counts them, so a helper either is counted here or finds the
  // run closed. After a while the wait sleeps, for a helper that the system
  // has taken its core from, until the last helper out wakes it.
  open_.store(false, std::memory_order_seq_cst);
  for (int i = 0; inside_.load(std::memory_order_seq_cst) != 0; ++i) {
    if (i < kMeetingSpins) {
      cpu_relax();
      continue;
    }
    std::unique_lock lock(sleep_mutex_);
    meeting_asleep_.store(true, std::memory_order_seq_cst);
    while (inside_.load(std::memory_order_seq_cst) != 0) met_.wait(lock);
    meeting_asleep_.store(false, std::memory_order_relaxed);
    break;
  }
}

void force_plane_threads(int threads) { g_forced_threads = threads; }

PlaneThreadsReport last_plane_threads() { return g_report; }

void reset_plane_threads_report() { g_report = {}; }

}  // namespace racetrack::planes
