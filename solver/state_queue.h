#ifndef RACETRACK_SOLVER_STATE_QUEUE_H_
#define RACETRACK_SOLVER_STATE_QUEUE_H_

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "solver/state_space.h"

namespace racetrack {

// A first-in first-out queue of states kept in blocks of 4096 bytes. Growing
// never moves a queued state; a block is released as soon as the front has
// passed it, and everything is released when the queue is destroyed.
class StateQueue {
 public:
  static constexpr std::size_t kBlockBytes = 4096;
  static constexpr std::size_t kPerBlock = kBlockBytes / sizeof(CarState);

  StateQueue() = default;
  ~StateQueue() {
    for (std::size_t i = head_block_; i < blocks_.size(); ++i) std::free(blocks_[i]);
  }
  StateQueue(const StateQueue&) = delete;
  StateQueue& operator=(const StateQueue&) = delete;

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }

  // Appends a state; false when memory for a new block cannot be had.
  bool push(const CarState& s) {
    if (tail_ == kPerBlock) {
      if (!grow()) return false;
    }
    tail_block_[tail_++] = s;
    ++count_;
    return true;
  }

  // The state i places behind the front when it lies in the front block,
  // otherwise nullptr; reads nothing that is not queued.
  const CarState* peek_in_front_block(std::size_t i) const {
    const std::size_t at = head_ + i;
    return at < kPerBlock && i < count_ ? head_block_ptr_ + at : nullptr;
  }

  // Calls f on every queued state, front first; with a stride, on every
  // stride-th one.
  template <typename F>
  void for_each(F f, std::size_t stride = 1) const {
    for (std::size_t i = 0; i < count_; i += stride) {
      const std::size_t at = head_ + i;
      f(blocks_[head_block_ + at / kPerBlock][at % kPerBlock]);
    }
  }

  // Takes the front state; requires a non-empty queue.
  CarState pop() {
    CarState s = head_block_ptr_[head_++];
    --count_;
    if (count_ == 0) {
      release_all();
    } else if (head_ == kPerBlock) {
      release_front();
    }
    return s;
  }

 private:
  bool grow();
  void release_front();
  void release_all();

  std::vector<CarState*> blocks_;  // the index; entries before head_block_ are released
  std::size_t head_block_ = 0;
  CarState* head_block_ptr_ = nullptr;  // blocks_[head_block_], or none
  std::size_t head_ = 0;                // next state to take, in blocks_[head_block_]
  CarState* tail_block_ = nullptr;      // blocks_.back(), or none
  std::size_t tail_ = kPerBlock;  // next free place in tail_block_; kPerBlock when full or none
  std::size_t count_ = 0;
};

}  // namespace racetrack

#endif  // RACETRACK_SOLVER_STATE_QUEUE_H_
