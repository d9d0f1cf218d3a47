#ifndef RACETRACK_SOLVER_PHASE_BARRIER_H_
#define RACETRACK_SOLVER_PHASE_BARRIER_H_

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace racetrack {

// Where the threads of the search meet at the end of each phase of a level:
// the last to arrive runs the completion while the others wait, then all go
// on. Built on a mutex and a condition variable: std::barrier, which rests
// on atomic waiting, left the threads of the Windows build waiting for ever
// now and then (about one run in three of a track that shares its last
// levels, under wine).
template <typename Completion>
class PhaseBarrier {
 public:
  PhaseBarrier(int threads, Completion completion) : threads_(threads), completion_(completion) {}

  void arrive_and_wait() {
    std::unique_lock lock(mutex_);
    const std::uint64_t phase = phase_;
    if (++arrived_ == threads_) {
      completion_();
      arrived_ = 0;
      ++phase_;
      lock.unlock();
      next_phase_.notify_all();
      return;
    }
    next_phase_.wait(lock, [&] { return phase_ != phase; });
  }

 private:
  const int threads_;
  Completion completion_;
  std::mutex mutex_;
  std::condition_variable next_phase_;
  int arrived_ = 0;
  std::uint64_t phase_ = 0;
};

}  // namespace racetrack

#endif  // RACETRACK_SOLVER_PHASE_BARRIER_H_
