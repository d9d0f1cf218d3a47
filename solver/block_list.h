#ifndef RACETRACK_SOLVER_BLOCK_LIST_H_
#define RACETRACK_SOLVER_BLOCK_LIST_H_

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace racetrack {

// Blocks of 4096 bytes shared by the lists of one search, from any thread: a
// list takes its blocks from here and gives back those it is done with, so
// the lists of a level reuse the memory of the level before. Everything is
// released when the pool is destroyed.
class BlockPool {
 public:
  static constexpr std::size_t kBlockBytes = 4096;

  BlockPool() = default;
  ~BlockPool() {
    for (void* block : free_) std::free(block);
  }
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  // A block, or nullptr when no memory can be had.
  void* take() {
    {
      std::lock_guard lock(mutex_);
      if (!free_.empty()) {
        void* block = free_.back();
        free_.pop_back();
        return block;
      }
    }
    return std::malloc(kBlockBytes);
  }

  void give(void* block) {
    std::lock_guard lock(mutex_);
    try {
      free_.push_back(block);
    } catch (const std::bad_alloc&) {
      std::free(block);
    }
  }

 private:
  std::mutex mutex_;
  std::vector<void*> free_;
};

// An append-only list of small values of trivial type, in blocks from a
// pool. Growing never moves a value. Clearing gives every block back, and so
// does giving up the blocks that a reader has passed.
template <typename T>
class BlockList {
 public:
  static constexpr std::size_t kPerBlock = BlockPool::kBlockBytes / sizeof(T);

  explicit BlockList(BlockPool& pool) : pool_(&pool) {}
  ~BlockList() { clear(); }
  BlockList(const BlockList&) = delete;
  BlockList& operator=(const BlockList&) = delete;

  // Appends v; false when memory for a new block cannot be had.
  bool push(T v) {
    if (tail_ == end_) [[unlikely]] {
      if (!next_block()) return false;
    }
    *tail_++ = v;
    return true;
  }

  std::size_t size() const {
    return blocks_.empty() ? 0
                           : (blocks_.size() - 1) * kPerBlock +
                                 static_cast<std::size_t>(tail_ - (end_ - kPerBlock));
  }

  void clear() {
    for (T* block : blocks_) {
      if (block != nullptr) pool_->give(block);
    }
    blocks_.clear();
    tail_ = end_ = nullptr;
  }

  // Gives back the block that holds the values [b * kPerBlock, (b + 1) *
  // kPerBlock), which may not be read again. Other blocks may be read
  // meanwhile by other threads; the list must not grow.
  void give_back(std::size_t b) {
    pool_->give(blocks_[b]);
    blocks_[b] = nullptr;
  }

  // Reads the values one after another from a position up to size(); the
  // list must not grow meanwhile.
  class Reader {
   public:
    Reader() = default;
    Reader(const BlockList& list, std::size_t at)
        : blocks_(list.blocks_.data()), block_(at / kPerBlock), i_(at % kPerBlock) {}
    T next() {
      if (i_ == kPerBlock) {
        ++block_;
        i_ = 0;
      }
      return blocks_[block_][i_++];
    }

   private:
    T* const* blocks_ = nullptr;
    std::size_t block_ = 0;
    std::size_t i_ = 0;
  };

 private:
  bool next_block() {
    auto* block = static_cast<T*>(pool_->take());
    if (block == nullptr) return false;
    try {
      blocks_.push_back(block);
    } catch (const std::bad_alloc&) {
      pool_->give(block);
      return false;
    }
    tail_ = block;
    end_ = block + kPerBlock;
    return true;
  }

  BlockPool* pool_;
  std::vector<T*> blocks_;  // nullptr for a block given back
  T* tail_ = nullptr;       // next free place in the last block
  T* end_ = nullptr;
};

}  // namespace racetrack

#endif  // RACETRACK_SOLVER_BLOCK_LIST_H_
