#ifndef RACETRACK_SOLVER_PLANE_THREADS_H_
#define RACETRACK_SOLVER_PLANE_THREADS_H_

// The threads that share the plane levels of one search. They are started at
// the first level large enough to share and then wait between levels; a
// level is one run of a job on every thread, and the run's end is the one
// meeting of the level. What each thread writes is the job's affair
// (plane_level.cc splits the levels by target plane).
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "base/platform.h"

namespace racetrack::planes {

// A level is shared only when its planes span this many words of rows or
// more (0.5 to 1 ms on one thread). Measured level by level through solve,
// in a fresh process: below 16,384 words eleven threads took two to four
// and a half times one thread's time (their start, the helpers' wake-up and
// the meeting cost more than the level), from 16,384 to 65,536 about as
// long, above it 1.6 to 4 times less; two threads 1.3 to 1.4 times less
// above it. No level of a real track spans as many (the most is 44,558
// words), so a real track starts no thread (docs/search.md).
inline constexpr std::size_t kMinSharedWords = std::size_t{1} << 16;

class PlaneThreads {
 public:
  // At most this many threads.
  static constexpr int kMostThreads = 32;

  PlaneThreads();
  ~PlaneThreads();
  PlaneThreads(const PlaneThreads&) = delete;
  PlaneThreads& operator=(const PlaneThreads&) = delete;

  // The threads to share a level among, for a level that spans `words`
  // words of rows: 1 for a level too small to pay for them, else as many as
  // the process may use CPUs (or as a test forces), starting them at the
  // first such level; fewer when threads cannot be started. Every level
  // shared in one search is shared among all the threads it started.
  int threads_for(std::size_t words);

  // Runs job(arg, i) for i = 0 .. threads - 1, 0 on the calling thread, and
  // returns once every one has returned; threads is what threads_for gave.
  void run(int threads, void (*job)(void*, int), void* arg);

 private:
  struct Helper {
    PlaneThreads* pool = nullptr;
    int index = 0;
    platform::Thread thread;
  };
  static void helper_main(void* helper);
  void wait_for_run(std::uint32_t seen, bool asleep);
  void sleep_until_run(std::uint32_t seen);
  void start(int threads);

  int started_ = 1;    // threads, this one included
  bool held_ = false;  // the helpers' stacks taken where a limit asks it
  Helper helpers_[kMostThreads - 1];

  // The job of the current run; a new run counts one up in generation_, and
  // so does the end of the threads (with stop_).
  void (*job_)(void*, int) = nullptr;
  void* arg_ = nullptr;
  std::atomic<std::uint32_t> generation_{0};
  std::atomic<bool> stop_{false};
  // Whether the current run's items may still be taken, and the helpers
  // inside its job.
  std::atomic<bool> open_{false};
  std::atomic<int> inside_{0};
  // Helpers asleep until the next run.
  std::atomic<int> sleepers_{0};
  std::mutex sleep_mutex_;
  std::condition_variable woken_;
  // The caller asleep at the meeting, until the last helper leaves the job.
  std::atomic<bool> meeting_asleep_{false};
  std::condition_variable met_;
};

// For tests and benchmarks: from now on every search shares every plane
// level, however small, among exactly `threads` threads (fewer when threads
// cannot be started); 0 restores the choice by the level's size and the
// CPUs.
void force_plane_threads(int threads);

// For tests: what the plane threads of the last search did.
struct PlaneThreadsReport {
  int threads = 1;        // threads the shared levels ran on
  int shared_levels = 0;  // plane levels shared among them
  // The words of rows of the smallest plane level shared and of the largest
  // kept on one thread (none: the largest std::size_t, and 0).
  std::size_t smallest_shared_words = static_cast<std::size_t>(-1);
  std::size_t largest_unshared_words = 0;
};
PlaneThreadsReport last_plane_threads();
// Starts the report afresh, for a search that may start no pool.
void reset_plane_threads_report();

}  // namespace racetrack::planes

#endif  // RACETRACK_SOLVER_PLANE_THREADS_H_
