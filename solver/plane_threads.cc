#include "solver/plane_threads.h"

#include <algorithm>
#include <thread>

namespace racetrack::planes {

namespace {

// A level is shared only when its planes span this many words of rows or
// more: below, one thread expands it in less time than waking the others
// and meeting them takes (measured: docs/search.md).
constexpr std::size_t kMinSharedWords = std::size_t{1} << 14;
// The stack of each helper: a job's frames take a few KiB, and the programs
// promise to work with 32 KiB of stack.
constexpr std::size_t kHelperStack = std::size_t{32} << 10;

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
    generation_.fetch_add(1, std::memory_order_release);
  }
  woken_.notify_all();
  for (int i = 1; i < started_; ++i) helpers_[i - 1].thread.join();
}

int PlaneThreads::threads_for(std::size_t words) {
  int wanted = g_forced_threads;
  if (wanted == 0) {
    if (words < kMinSharedWords) return 1;
    wanted = platform::usable_cpus();
  }
  wanted = std::min(wanted, kMostThreads);
  if (wanted > started_) start(wanted);
  return started_;
}

void PlaneThreads::start(int threads) {
  for (int i = started_; i < threads; ++i) {
    Helper& h = helpers_[i - 1];
    h.pool = this;
    h.index = i;
    // A thread that cannot be started leaves fewer threads.
    if (!h.thread.start(&PlaneThreads::helper_main, &h, kHelperStack)) break;
    started_ = i + 1;
  }
}

void PlaneThreads::helper_main(void* helper) {
  const Helper& h = *static_cast<Helper*>(helper);
  PlaneThreads& pool = *h.pool;
  std::uint32_t seen = 0;
  for (;;) {
    // Waits for the next run: a while on the spot (the next level comes a
    // few microseconds after this one), then giving up the core a few times,
    // then asleep.
    constexpr int kSpins = 4096;
    constexpr int kYields = 32;
    for (int i = 0; i < kSpins && pool.generation_.load(std::memory_order_acquire) == seen; ++i) {
      cpu_relax();
    }
    for (int i = 0; i < kYields && pool.generation_.load(std::memory_order_acquire) == seen; ++i) {
      std::this_thread::yield();
    }
    if (pool.generation_.load(std::memory_order_acquire) == seen) {
      std::unique_lock lock(pool.sleep_mutex_);
      pool.sleepers_.fetch_add(1, std::memory_order_seq_cst);
      while (pool.generation_.load(std::memory_order_seq_cst) == seen) pool.woken_.wait(lock);
      pool.sleepers_.fetch_sub(1, std::memory_order_relaxed);
    }
    seen = pool.generation_.load(std::memory_order_acquire);
    if (pool.stop_.load(std::memory_order_relaxed)) return;
    pool.job_(pool.arg_, h.index);
    pool.busy_.fetch_sub(1, std::memory_order_acq_rel);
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
  busy_.store(threads - 1, std::memory_order_relaxed);
  // A sleeper counts itself before it looks at the generation for the last
  // time, under the lock, so either it sees this run or this sees it.
  generation_.fetch_add(1, std::memory_order_seq_cst);
  if (sleepers_.load(std::memory_order_seq_cst) > 0) {
    { std::lock_guard lock(sleep_mutex_); }
    woken_.notify_all();
  }
  job(arg, 0);
  // The meeting: every helper has returned from the job. The wait gives up
  // the core after a while, for a helper that the system has taken it from.
  for (int i = 0; busy_.load(std::memory_order_acquire) != 0; ++i) {
    if (i < 4096)
      cpu_relax();
    else
      std::this_thread::yield();
  }
}

void force_plane_threads(int threads) { g_forced_threads = threads; }

PlaneThreadsReport last_plane_threads() { return g_report; }

}  // namespace racetrack::planes
