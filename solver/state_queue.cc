/*
 * Manages the blocks behind push() and pop(): a full tail gets a new block, a drained front block
 * is freed.
 */
#include "solver/state_queue.h"

namespace racetrack {

bool StateQueue::grow() {
  auto* block = static_cast<CarState*>(std::malloc(kBlockBytes));
  if (block == nullptr) return false;
  try {
    blocks_.push_back(block);
  } catch (const std::bad_alloc&) {
    // The index could not grow, so nothing else holds the block; the tail is still unchanged.
    std::free(block);
    return false;
  }
  tail_block_ = block;
  tail_ = 0;
  if (head_block_ptr_ == nullptr) head_block_ptr_ = block;
  return true;
}

void StateQueue::release_front() {
  std::free(blocks_[head_block_]);
  blocks_[head_block_] = nullptr;
  ++head_block_;
  head_ = 0;
  // pop() calls this only while states remain, so a next block exists.
  head_block_ptr_ = blocks_[head_block_];
  // Drop released entries from the index once they are most of it.
  if (head_block_ >= 64 && head_block_ * 2 >= blocks_.size()) {
    blocks_.erase(blocks_.begin(), blocks_.begin() + static_cast<std::ptrdiff_t>(head_block_));
    head_block_ = 0;
  }
}

void StateQueue::release_all() {
  for (std::size_t i = head_block_; i < blocks_.size(); ++i) std::free(blocks_[i]);
  blocks_.clear();
  blocks_.shrink_to_fit();
  head_block_ = 0;
  head_ = 0;
  head_block_ptr_ = nullptr;
  tail_block_ = nullptr;
  // Reads as full, so the next push() calls grow() before using the null tail.
  tail_ = kPerBlock;
}

}  // namespace racetrack
